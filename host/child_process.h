// Other programs run from the host (ffmpeg for videos): found on PATH and
// started from an argument list, never through a shell.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The full path of an executable found on PATH.
std::optional<std::filesystem::path> find_program(const std::string& name);

// A file's name as ffmpeg takes it: an absolute path with the file:
// protocol, so that no name is taken for an option ("-x.mp4"), another
// protocol ("rec-12:30.mp4", "pipe:1.mp4") or a URL.
std::string ffmpeg_file(const std::filesystem::path& path);

// A child process started from an argument list (never a shell), with its
// standard input a pipe of ours when asked, in a process group of its own
// (the terminal's signals are vorn's to answer; host/signals.h).
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args, bool pipe_stdin);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Throws std::runtime_error when the child no longer takes input.
  void write(const uint8_t* bytes, size_t count);
  // Closes its input and waits; the exit status, or -1 when killed or
  // when its status cannot be had.
  int wait();
  // The last line the child wrote on its standard error, which is kept for
  // the message of a failure rather than shown, so that each failure is
  // one line: ": LINE", or empty.
  std::string last_words() const;

 private:
  std::string name_;  // for messages
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stderr_ = -1;  // a file in memory
};

}  // namespace host
