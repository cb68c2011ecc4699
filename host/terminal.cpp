#include "host/terminal.h"

#include <unistd.h>

#include <algorithm>

#include "host/progress.h"
#include "host/signals.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

// CGA colour numbers to ANSI colour numbers (red and blue swap places).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TerminalMirror* g_mirror = nullptr;  // the run's, on the show's thread

}  // namespace

bool interrupted() { return signals::received() != 0; }

void say_line(const std::string& text) {
  ProgressLine::clear_shown();  // the line is the message's; the progress comes back below it
  if (g_mirror)
    g_mirror->say(stderr, text);
  else
    std::fprintf(stderr, "vorn: %s\n", text.c_str());
}

TerminalMirror::TerminalMirror(pc::Machine& machine, std::FILE* out, bool ansi)
    : machine_(machine), out_(out), ansi_(ansi && out), end_(machine) {
  if (out_) machine.console().add_listener(this);
  poll_hook_ = machine.add_poll_hook([this] { poll(); });
  if (out == stdout) signals::set_colours_on_stdout(ansi);
  g_mirror = this;
}

TerminalMirror::TerminalMirror(pc::Machine& machine) : TerminalMirror(machine, stdout, isatty(STDOUT_FILENO) == 1) {}

TerminalMirror::~TerminalMirror() {
  if (g_mirror == this) g_mirror = nullptr;
  if (out_ == stdout) signals::set_colours_on_stdout(false);
  machine_.remove_poll_hook(poll_hook_);
  machine_.console().remove_listener(this);
}

void TerminalMirror::set_attribute(uint8_t attribute) {
  if (!ansi_ || attribute == attribute_) return;
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  std::fprintf(out_, "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + kAnsi[fg & 7], 40 + kAnsi[bg]);
  attribute_ = attribute;
}

void TerminalMirror::new_line() {
  // Back to the terminal's own colours first, so the new line is not filled
  // with the old background.
  if (ansi_ && attribute_ != -1) {
    std::fputs("\x1b[0m", out_);
    attribute_ = -1;
  }
  std::fputc('\n', out_);
  ++row_;
  column_ = 0;
}

// Brings the terminal's cursor to a console cell. Downward the terminal gets
// new lines; upward or backward an ANSI terminal moves its cursor, and a plain
// stream starts a new line and writes the row again up to that cell.
void TerminalMirror::move_to(int row, int column) {
  if (row == row_ && column == column_) return;
  auto& screen = machine_.console();
  bool back = row < row_ || (row == row_ && column < column_);
  if (back && ansi_) {
    if (row < row_) std::fprintf(out_, "\x1b[%dA", row_ - row);
    std::fprintf(out_, "\r");
    if (column > 0) std::fprintf(out_, "\x1b[%dC", column);
    row_ = row;
    column_ = column;
    return;
  }
  if (back) {
    if (column_ > 0) new_line();
    row_ = row;
    column_ = 0;
  }
  while (row_ < row) new_line();
  // Forward along the row: what the screen holds there.
  for (; column_ < column; ++column_) {
    set_attribute(screen.attribute(row, column_));
    std::fputs(std::string(pc::cp437_utf8(screen.character(row, column_))).c_str(), out_);
  }
}

void TerminalMirror::on_put(int row, int column, uint8_t character, uint8_t attribute) {
  move_to(row, column);
  set_attribute(attribute);
  std::string_view glyph = pc::cp437_utf8(character);
  std::fwrite(glyph.data(), 1, glyph.size(), out_);
  lowest_ = std::max(lowest_, row);
  if (++column_ == pc::TextConsole::kColumns) new_line();
  dirty_ = true;
}

void TerminalMirror::on_clear() {
  if (column_ > 0) new_line();
  while (row_ <= lowest_) new_line();
  row_ = column_ = 0;
  lowest_ = -1;
}

void TerminalMirror::poll() {
  if (dirty_) {
    std::fflush(out_);
    dirty_ = false;
  }
  if (signals::received()) end_.request();
  end_.check();
}

void TerminalMirror::end_line() {
  if (column_ > 0) new_line();
  if (ansi_ && attribute_ != -1) std::fputs("\x1b[0m", out_);
  attribute_ = -1;
  std::fflush(out_);
}

void TerminalMirror::say(std::FILE* to, const std::string& text) {
  const bool shared = out_ && (to == out_ || (ansi_ && ::isatty(::fileno(to)) == 1));
  if (shared) end_line();
  std::fprintf(to, "vorn: %s\n", text.c_str());
  std::fflush(to);
  if (!shared) return;
  row_ = machine_.console().cursor_row();
  column_ = 0;
}

void TerminalMirror::finish(pc::Machine& machine, int) {
  if (!out_) return;
  // Below everything written, so that what comes after starts on a new line.
  auto& screen = machine.console();
  int below = std::max(screen.cursor_row() + (screen.cursor_column() > 0 ? 1 : 0), lowest_ + 1);
  if (column_ > 0) new_line();
  while (row_ < below) new_line();
  end_line();
}

}  // namespace host
