// The signals that end a run, and what is tidied when one forces the end.
//
// SIGINT (Ctrl+C), SIGTERM and SIGHUP end a run as closing the window does:
// the first is only noted, and the services that poll the machine ask the
// show to end through its own ending (host/end_request.h), so that every
// output is finished. A second one forces the exit at once, with status
// 128 + its number: the children are killed, the temporary files and
// folders named here are removed and the terminal's colours are reset.
// Everything the forced exit does is safe inside a signal handler.
//
// The children run in process groups of their own (host/child_process.h),
// so that the terminal's Ctrl+C reaches vorn alone, which ends them itself.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace host::signals {

// Once, at the start of the program: the handlers of the three signals
// (but of one ignored when the program started, which stays ignored), and
// SIGCHLD at its default (an ignored one would lose the children's exit
// statuses).
void install();

// The number of the first ending signal that came, or 0.
int received();

// The three signals at their defaults again and any that came forgotten,
// for a second run in one process (the tests).
void reset();

// Whether the forced exit resets the terminal's colours on standard output.
void set_colours_on_stdout(bool colours);

// A temporary file or folder (a folder is removed with the files in it)
// that a forced exit removes, for as long as the object lives.
class Temporary {
 public:
  Temporary() = default;
  explicit Temporary(const std::filesystem::path& path, bool folder = false);
  ~Temporary();
  Temporary(Temporary&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  Temporary& operator=(Temporary&& other) noexcept;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

 private:
  int slot_ = -1;
};

// While one lives, a forced exit waits for it: the steps that put a
// finished output in place (several renames) are never cut in two.
class PuttingInPlace {
 public:
  PuttingInPlace();
  ~PuttingInPlace();
  PuttingInPlace(const PuttingInPlace&) = delete;
  PuttingInPlace& operator=(const PuttingInPlace&) = delete;
};

// A child process group that a forced exit kills, while it runs.
void add_child(pid_t pid);
void remove_child(pid_t pid);

}  // namespace host::signals
