// Ctrl+C, SIGTERM and SIGHUP end vorn-mod in order. The first is noted for
// the playing loop, which stops, gives up the file it was writing and says
// so; the program then ends by that same signal, as shells expect of a
// command they interrupted (status 128 + the signal: 130 for Ctrl+C). A
// second one ends it at once, still removing the temporary file.
#pragma once

#include <csignal>

namespace vorn_mod::interrupt {

// Catches the three signals, each unless it was ignored when vorn-mod
// started (nohup, a background job of a non-interactive shell).
void install();

// The first signal's number, or 0.
int received();

// The file a forced end removes (copied), or none for nullptr.
void remove_on_forced_end(const char* path);

// Holds the signals back for its lifetime: while a temporary file is made
// and noted for removal, so that none is left unnoted.
class Held {
 public:
  Held();
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t old_;
};

// Ends the process as `signal` does by default.
[[noreturn]] void end_by(int signal);

}  // namespace vorn_mod::interrupt
