// The progress line of a long run in virtual time (--record, --contact-sheet):
// how much of the show is done and about how long is left, on standard error
// when it is a terminal, rewritten in place at most ten times a second.
#pragma once

#include <cstdint>
#include <string>

#include "pc/clock.h"

namespace host {

class ProgressLine {
 public:
  // `doing` names the work: "recording", "contact sheet".
  explicit ProgressLine(std::string doing);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The show's whole length in machine time; until it is known the line
  // shows only the time done.
  void set_length(pc::Ticks length) { length_ = length; }
  pc::Ticks length() const { return length_; }

  // The show has got to machine time `now`; shows the line when one is due.
  void update(pc::Ticks now);
  // Takes the line off the terminal; an early end leaves no half line.
  void clear();
  // Takes off whichever line is shown, so that a message has the line.
  static void clear_shown();

  // The line for `done` of `length` machine time (0: unknown) after
  // `elapsed_ms` of host time.
  static std::string text(const std::string& doing, pc::Ticks done, pc::Ticks length, int64_t elapsed_ms);

 private:
  std::string doing_;
  pc::Ticks length_ = 0;
  bool on_terminal_;
  bool shown_ = false;
  int64_t started_ms_;        // host time
  int64_t shown_at_ms_ = -1;  // host time of the last line
  pc::Ticks look_at_ = 0;     // machine time of the next look at the host's clock
};

}  // namespace host
