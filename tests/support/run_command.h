// Runs a built program as a separate process, for the tests, benchmarks and
// tools that need it whole (vorn, the forge, vorn-mod, a virtual X server).
// No shell: every word reaches the program as given.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// Where the program's stdout and stderr go; its stdin is always empty.
enum class Output {
  keep,     // into Finished::out and Finished::err
  discard,  // to /dev/null
  inherit,  // ours, so that they show in the test's log
};

struct Command {
  std::vector<std::string> args;           // args[0] is the program's path
  std::filesystem::path cwd;               // empty: ours
  std::map<std::string, std::string> env;  // replaces variables of ours; an empty value removes one
  Output output = Output::keep;
};

struct Finished {
  int status = -1;  // the exit status, 128 + the signal that ended it, or -1 when it could not start
  std::string out, err;
  double seconds = 0;  // from start to end, wall time
  double peak_mb = 0;  // the program's peak resident memory
};

// A running program; several can run side by side.
class Process {
 public:
  explicit Process(const Command& command);
  ~Process();  // waits for it if nobody did
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number);
  Finished wait();

 private:
  Output output_;
  std::filesystem::path dir_;  // where kept output goes
  pid_t pid_ = -1;
  bool waited_ = false;
  double began_ = 0;
};

Finished run(const Command& command);

// The two common forms: output kept, and output shown with only the status
// wanted.
inline Finished run_captured(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                             const std::map<std::string, std::string>& env = {}) {
  return run({args, cwd, env, Output::keep});
}
inline int run_command(const std::vector<std::string>& args) { return run({args, {}, {}, Output::inherit}).status; }

using CapturedRun = Finished;

}  // namespace test_support
