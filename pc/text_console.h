// The colour adapter in text mode: 80 columns by 25 or 50 rows of character
// and attribute, kept where the adapter keeps them, in real memory at 0xB8000
// (two bytes a cell: code page 437 character, then attribute). The monochrome
// graphics page at 0xB0000 ends below it, so both adapters live side by side
// as in a two-monitor machine.
//
//   attribute bits  7     6-4         3-0
//                   blink background  foreground (CGA colour numbers)
//
// Written text goes through the teletype: it advances the cursor, wraps at
// column 80 and scrolls at the bottom row. A mode set clears the page to blanks
// in light grey on black and homes the cursor. What scrolls off the top or is
// cleared by a mode set is kept as history, so that the whole session can be
// written out as a transcript.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class Machine;

// Told of every change the screen goes through, in order (the terminal
// mirror). Cursor moves without writing are not told: a listener catches up
// at the next character.
class ConsoleListener {
 public:
  virtual ~ConsoleListener() = default;
  virtual void on_put(int row, int column, uint8_t character, uint8_t attribute) = 0;
  virtual void on_scroll() = 0;  // every row moved up by one
  virtual void on_clear() = 0;   // mode set
};

class TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr uint32_t kPageAddress = 0xB8000;
  static constexpr uint8_t kDefaultAttribute = 0x07;  // light grey on black

  explicit TextConsole(Machine& machine);
  ~TextConsole();

  // Mode 3: 80-column colour text, 25 rows, cleared, cursor home. Other modes
  // are graphics modes the show never sets; they clear the text page too.
  void set_mode(int mode);
  void set_rows(int rows);  // 25 or 50; the page is kept, the cursor clamped
  int rows() const { return rows_; }

  // Teletype output of one byte: \n goes to the start of the next row (text
  // streams of DOS turn it into CR LF), \r to the start of the row, \b one
  // column back, \t to the next multiple of 8; \a is silent; every other byte
  // is a character.
  void write(uint8_t byte, uint8_t attribute);
  void write(const std::string& bytes, uint8_t attribute);

  // Cursor, counted from 0.
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  void set_cursor(int row, int column);  // clamped to the screen

  uint8_t character(int row, int column) const;
  uint8_t attribute(int row, int column) const;
  // One row as code page 437 bytes, trailing blanks dropped.
  std::string row_text(int row) const;

  // Everything shown since power-on: rows that scrolled off or were cleared,
  // then the screen down to its last used row. Code page 437 bytes.
  std::vector<std::string> transcript() const;

  uint8_t border() const { return border_; }
  void set_border(uint8_t colour) { border_ = colour; }

  void add_listener(ConsoleListener* listener) { listeners_.push_back(listener); }
  void remove_listener(ConsoleListener* listener);

 private:
  static constexpr int kMaxRows = 50;
  uint8_t* cell(int row, int column);
  const uint8_t* cell(int row, int column) const;
  int last_used_row() const;
  void put(uint8_t character, uint8_t attribute);
  void new_line();
  void scroll();
  void clear_rows(int from, int to);

  Machine& machine_;
  int rows_ = 25;
  int row_ = 0, column_ = 0;
  uint8_t border_ = 0;
  std::vector<std::string> history_;
  std::vector<ConsoleListener*> listeners_;
};

}  // namespace pc
