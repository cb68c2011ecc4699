// Ending the show from outside, as a viewer would (closing the window,
// Ctrl+C in the terminal): Escape is pressed and held for the show, so that
// it ends through its own shutdown and closing lines at its next Escape test.
//
// The show looks for Escape only at fixed points; through its start-up and
// the one-second wait after it, and through a long plain wait, it looks for
// none. So that an end always comes within half a second, a request that
// the show has not answered after kGraceMs of host time ends the process
// itself at the next delivery point inside a wait: status 0, as for Escape,
// without the closing lines (only the show can print those). Only inside a
// wait, so that a show already on its way out through its own shutdown
// (which has no waits) is never cut short.
#pragma once

#include <chrono>
#include <cstdint>

#include "pc/machine.h"

namespace host {

class EndRequest {
 public:
  static constexpr int64_t kGraceMs = 450;

  explicit EndRequest(pc::Machine& machine) : machine_(machine) {}

  // On the show's thread. A second request changes nothing.
  void request();
  bool requested() const { return requested_; }
  // On the show's thread, at delivery points: ends the process when the
  // show has let the grace pass and waits.
  void check();

 private:
  pc::Machine& machine_;
  bool requested_ = false;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace host
