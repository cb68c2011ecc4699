// The text console mirrored to the terminal: colours as ANSI escapes and code
// page 437 as UTF-8 when standard output is a terminal; a plain stream of
// lines otherwise (a rewritten line is written again as a new line).
//
// Ctrl+C, SIGTERM and SIGHUP end the show as closing the window does
// (host/end_request.h): Escape pressed and held until the show ends; a
// second one leaves at once (host/signals.h).
#pragma once

#include <cstdio>
#include <string>

#include "host/end_request.h"
#include "host/session.h"
#include "pc/text_console.h"

namespace host {

// Whether an ending signal (Ctrl+C, TERM, HUP) has come (any thread).
bool interrupted();

// "vorn: TEXT" on standard error while the show runs, on the show's thread,
// through the run's terminal mirror when there is one (TerminalMirror::say).
void say_line(const std::string& text);

class TerminalMirror : public Service, public pc::ConsoleListener {
 public:
  // Writes to `out`; colours when `ansi`. A null `out` mirrors nothing and
  // only keeps Ctrl+C (the console shown elsewhere, or nowhere).
  TerminalMirror(pc::Machine& machine, std::FILE* out, bool ansi);
  // Standard output, with colours when it is a terminal.
  explicit TerminalMirror(pc::Machine& machine);
  ~TerminalMirror() override;

  void on_put(int row, int column, uint8_t character, uint8_t attribute) override;
  void on_scroll() override { --row_, --lowest_; }
  void on_clear() override;
  void finish(pc::Machine& machine, int status) override;
  // Ends the line the terminal's cursor is on and resets its colours, so
  // that a message starts on a fresh line.
  void end_line();
  // "vorn: TEXT" and a line end on `to`. When that is the terminal the
  // console goes to, the line is one of its own, and the console goes on
  // below it, writing the row it is on again from its start.
  void say(std::FILE* to, const std::string& text);

 private:
  void move_to(int row, int column);
  void new_line();
  void set_attribute(uint8_t attribute);
  void poll();

  pc::Machine& machine_;
  std::FILE* out_;
  bool ansi_;
  int row_ = 0, column_ = 0;  // where the terminal's cursor is, in console cells
  int lowest_ = -1;           // the lowest row written to
  int attribute_ = -1;        // the colours the terminal has now; -1 its defaults
  bool dirty_ = false;
  int poll_hook_ = -1;
  EndRequest end_;
};

}  // namespace host
