#include "support/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

extern char** environ;

namespace test_support {

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Our environment with the command's changes. The user's own configuration
// file is never read: unless the command names one, the configuration
// folder is one that does not exist.
std::vector<std::string> environment(std::map<std::string, std::string> changes) {
  if (!changes.count("XDG_CONFIG_HOME"))
    changes["XDG_CONFIG_HOME"] = (std::filesystem::temp_directory_path() / "vorn-tests-have-no-config").string();
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (!changes.count(var.substr(0, var.find('=')))) vars.push_back(var);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) vars.push_back(name + "=" + value);
  return vars;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (auto& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

Process::Process(const Command& command) : output_(command.output) {
  if (command.args.empty()) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_ == Output::keep) {
    static std::atomic<int> serial{0};  // processes may be started from several threads
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn_run_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else if (output_ == Output::discard) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());
  std::vector<std::string> words = command.args, vars = environment(command.env);
  std::vector<char*> argv = pointers(words), envp = pointers(vars);
  began_ = now_s();
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  if (!waited_) wait();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void Process::signal(int number) {
  if (started() && !waited_) ::kill(pid_, number);
}

Finished Process::wait() {
  Finished f;
  if (started() && !waited_) {
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.seconds = now_s() - began_;
    f.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB on Linux
  }
  waited_ = true;
  if (output_ == Output::keep && !dir_.empty()) {
    f.out = slurp(dir_ / "out");
    f.err = slurp(dir_ / "err");
  }
  return f;
}

Finished run(const Command& command) { return Process(command).wait(); }

}  // namespace test_support
