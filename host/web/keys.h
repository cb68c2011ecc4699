// The browser's keys as the PC keyboard sends them: a KeyboardEvent's `code`
// (the key's place, whatever the layout) to its scan code of set 1, and the
// keys held down, so that a release the show never saw pressed is not sent
// and keys still down when the page loses the focus can be let go.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host::web {

// The set-1 key for a KeyboardEvent code, or none for keys the keyboard of
// the time did not have or that the page keeps (F11: full screen).
std::optional<pc::KeyCode> scan_code_for(std::string_view code);

class KeyInput {
 public:
  // The bytes for the keyboard interface: make code (again while held, as
  // the keyboard's typematic did) or break code, after 0xE0 for the
  // extended keys; nothing for a key without a scan code or a release of a
  // key not held.
  std::vector<uint8_t> key(std::string_view code, bool pressed);
  // Break codes for every key still held.
  std::vector<uint8_t> release_all();

 private:
  std::set<std::string, std::less<>> held_;
};

}  // namespace host::web
