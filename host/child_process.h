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

// A child process started from an argument list (never a shell), with its
// standard input a pipe of ours when asked.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args, bool pipe_stdin);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Throws std::runtime_error when the child no longer takes input.
  void write(const uint8_t* bytes, size_t count);
  // Closes its input and waits; the exit status, or -1 when killed.
  int wait();

 private:
  std::string name_;  // for messages
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace host
