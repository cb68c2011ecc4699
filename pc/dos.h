// DOS, BIOS and extender services of the emulated machine that are not
// devices: files (opened below the machine's root folder), environment and
// command line, and the answers of the mouse driver and Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pc {

class Machine;

// Where a DOS name leads below `root`, as the machine's DOS opens it: '\\'
// or '/' between folders, each name matched without regard to case (the
// very name first, else the first in name order that differs only in
// case), ".." never above the root. The host path, or nothing.
std::optional<std::filesystem::path> find_below(const std::filesystem::path& root, const std::string& path);

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();

  // Files, read-only binary: the handle of the open file, or -1. Names are
  // DOS's: '\\' or '/' between folders, each name matched without regard to
  // case, and always below the machine's root folder (a leading separator
  // starts there; ".." never climbs above it).
  int open(const std::string& path);
  // A file the host opened itself, named on the host's terms (a tool given
  // a host file name), handed to the program as a handle that it closes.
  int adopt(std::FILE* file);
  std::FILE* stream(int handle) const;
  void close(int handle);

  // The environment: value of a variable, names compared without regard
  // to case, or null.
  const char* getenv(const std::string& name) const;
  const std::string& command_tail() const;

  // The mouse driver's motion counters (int 33h, AX = 000Bh): mickeys moved
  // since the last read, right and down positive, each within 16 bits. The
  // host adds motion as it sees it; reading empties them.
  void mouse_moved(int dx, int dy);
  struct Motion {
    int16_t dx, dy;
  };
  Motion read_mouse_motion();

 private:
  // Where a DOS name leads below the machine's root: the host path of the
  // file or folder it names, or nothing if there is none or it lies outside.
  std::optional<std::filesystem::path> find(const std::string& path) const;

  Machine& machine_;
  std::map<int, std::FILE*> files_;
  int next_handle_ = 5;  // 0 to 4 are DOS's own
  int32_t mickeys_x_ = 0, mickeys_y_ = 0;
};

}  // namespace pc
