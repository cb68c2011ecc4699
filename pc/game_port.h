// The game port at 0x201.
#pragma once

namespace pc {

class Machine;

class GamePort {
 public:
  explicit GamePort(Machine& machine);
  ~GamePort();
};

}  // namespace pc
