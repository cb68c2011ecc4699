// The colour adapter's text mode: 80 columns by 25 or 50 rows of character and attribute.
#pragma once

namespace pc {

class Machine;

class TextConsole {
 public:
  explicit TextConsole(Machine& machine);
  ~TextConsole();
};

}  // namespace pc
