#include "tools/vorn-mod/interrupt.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace vorn_mod::interrupt {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_received = 0;
// Read by the handler: written only while the signals are blocked.
char g_temporary[PATH_MAX] = {};

extern "C" void on_signal(int signal) {
  if (g_received == 0) {
    g_received = signal;
    return;
  }
  if (g_temporary[0]) ::unlink(g_temporary);
  ::_exit(128 + signal);
}

sigset_t the_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void install() {
  for (int s : kSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    // A write to a pipe that a signal interrupts goes on rather than
    // failing as a write error.
    act.sa_flags = SA_RESTART;
    sigaction(s, &act, nullptr);
  }
}

int received() { return g_received; }

void remove_on_forced_end(const char* path) {
  Held held;
  if (path && std::strlen(path) < sizeof g_temporary)
    std::strcpy(g_temporary, path);
  else
    g_temporary[0] = 0;
}

Held::Held() {
  sigset_t set = the_signals();
  sigprocmask(SIG_BLOCK, &set, &old_);
}

Held::~Held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void end_by(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  ::_exit(128 + signal);  // should the signal not end it
}

}  // namespace vorn_mod::interrupt
