// manpage OUT NAME SECTION VERSION SUMMARY EXTRA PROGRAM [ARG...]: runs
// PROGRAM with its arguments (no shell), takes what it prints as its help
// and writes the manual page OUT, with the roff file EXTRA appended.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/manpage/roff.h"

extern char** environ;

namespace {

// The program's standard output, or nothing when it fails.
bool output_of(std::vector<char*> argv, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (started != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: manpage OUT NAME SECTION VERSION SUMMARY EXTRA PROGRAM [ARG...]\n");
    return 64;
  }
  std::string help;
  if (!output_of(std::vector<char*>(argv + 7, argv + argc), help) || help.empty()) {
    std::fprintf(stderr, "manpage: %s gave no help text\n", argv[7]);
    return 1;
  }
  std::ifstream extra_file(argv[6], std::ios::binary);
  if (!extra_file) {
    std::fprintf(stderr, "manpage: cannot read %s\n", argv[6]);
    return 1;
  }
  manpage::Page page{argv[2], std::atoi(argv[3]), argv[4], argv[5],
                     std::string(std::istreambuf_iterator<char>(extra_file), {})};
  std::ofstream out(argv[1], std::ios::binary);
  out << manpage::help_to_roff(help, page);
  out.close();
  if (!out) {
    std::fprintf(stderr, "manpage: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
