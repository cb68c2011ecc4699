/*
 * Keeps an 80-column text page in the machine's memory, with a cursor over it. Bytes enter through
 * write, which acts on control codes and hands the rest to put; a full row leads on to new_line,
 * and from the bottom row to scroll. Rows with text are copied to history_ before they are lost,
 * and transcript joins that with what is still on screen.
 */
#include "pc/text_console.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

TextConsole::TextConsole(Machine& machine) : machine_(machine) { clear_rows(0, kMaxRows); }

TextConsole::~TextConsole() = default;

uint8_t* TextConsole::cell(int row, int column) {
  return machine_.real(kPageAddress + static_cast<uint32_t>((row * kColumns + column) * 2));
}

const uint8_t* TextConsole::cell(int row, int column) const {
  return machine_.memory().real(kPageAddress + static_cast<uint32_t>((row * kColumns + column) * 2));
}

uint8_t TextConsole::character(int row, int column) const { return cell(row, column)[0]; }
uint8_t TextConsole::attribute(int row, int column) const { return cell(row, column)[1]; }

void TextConsole::clear_rows(int from, int to) {
  for (int r = from; r < to; ++r)
    for (int c = 0; c < kColumns; ++c) {
      cell(r, c)[0] = ' ';
      cell(r, c)[1] = kDefaultAttribute;
    }
}

std::string TextConsole::row_text(int row) const {
  std::string text;
  for (int c = 0; c < kColumns; ++c) text += static_cast<char>(character(row, c));
  // On an all-blank row the search gives npos, and npos + 1 is 0, so the whole string goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int TextConsole::last_used_row() const {
  // With the cursor at column 0 its own row counts only if it holds text. A blank screen with the
  // cursor home gives -1, so the callers' loops do not run.
  int last = column_ > 0 ? row_ : row_ - 1;
  for (int r = rows_ - 1; r > last; --r)
    if (!row_text(r).empty()) return r;
  return last;
}

void TextConsole::set_mode(int) {
  // Must come before rows_ changes, as last_used_row searches up from rows_ - 1.
  for (int r = 0; r <= last_used_row(); ++r) history_.push_back(row_text(r));
  rows_ = 25;
  clear_rows(0, kMaxRows);
  row_ = column_ = 0;
  for (auto* l : listeners_) l->on_clear();
}

void TextConsole::set_rows(int rows) {
  rows_ = rows >= kMaxRows ? kMaxRows : 25;
  // Rows that no longer fit are gone from the screen, not from the history.
  for (int r = rows_; r < kMaxRows; ++r)
    if (!row_text(r).empty()) history_.push_back(row_text(r));
  clear_rows(rows_, kMaxRows);
  set_cursor(row_, column_);
}

void TextConsole::set_cursor(int row, int column) {
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, kColumns - 1);
}

void TextConsole::scroll() {
  history_.push_back(row_text(0));
  // The target starts before the source, so a forward copy handles the overlap; with 25 rows it
  // moves 24 * 160 = 3840 bytes.
  std::copy(cell(1, 0), cell(rows_ - 1, 0) + kColumns * 2, cell(0, 0));
  clear_rows(rows_ - 1, rows_);
  for (auto* l : listeners_) l->on_scroll();
}

void TextConsole::new_line() {
  column_ = 0;
  if (row_ == rows_ - 1)
    scroll();
  else
    ++row_;
}

void TextConsole::put(uint8_t character, uint8_t attribute) {
  cell(row_, column_)[0] = character;
  cell(row_, column_)[1] = attribute;
  // Told before the cursor moves on, so listeners get the character ahead of any scroll it causes.
  for (auto* l : listeners_) l->on_put(row_, column_, character, attribute);
  if (++column_ == kColumns) new_line();
}

void TextConsole::write(uint8_t byte, uint8_t attribute) {
  switch (byte) {
    case '\n': new_line(); break;
    case '\r': column_ = 0; break;
    case '\b':
      if (column_ > 0) --column_;
      break;
    case '\a': break;
    case '\t':
      // From column 77 this writes three blanks; the wrap then leaves column_ at 0, which ends the
      // loop.
      do put(' ', attribute);
      while (column_ % 8 != 0);
      break;
    default: put(byte, attribute); break;
  }
}

void TextConsole::write(const std::string& bytes, uint8_t attribute) {
  for (char c : bytes) write(static_cast<uint8_t>(c), attribute);
}

std::vector<std::string> TextConsole::transcript() const {
  std::vector<std::string> lines = history_;
  for (int r = 0; r <= last_used_row(); ++r) lines.push_back(row_text(r));
  return lines;
}

void TextConsole::remove_listener(ConsoleListener* listener) { std::erase(listeners_, listener); }

}  // namespace pc
