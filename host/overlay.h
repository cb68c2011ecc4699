// Lines of text over the monochrome monitor in the window ("on-screen
// display"): a message shown for a while (a screenshot's path, a chapter's
// name), a standing line (the pause), and the list of the host's keys that
// F1 turns on and off. Drawn in the console's 8 x 8 font, light on a dark
// band, so that it reads over any picture.
//
// Any thread may change it; the presenter asks for what to draw.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class Overlay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMessageTime{2000};

  // Shows `text` (code page 437 bytes, one line) for `how_long`, in place
  // of the message before.
  void message(std::string text, std::chrono::milliseconds how_long = kMessageTime);
  // A line that stays until it is set again; empty: none.
  void set_standing(std::string text);
  void toggle_help();
  bool help_shown() const;

  // What to draw at `now`, top line first: the key list, the standing line,
  // the message. Empty: nothing over the picture.
  std::vector<std::string> lines(Clock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::string message_, standing_;
  Clock::time_point message_until_{};
  bool help_ = false;
};

// The lines as a picture of 32-bit ARGB pixels (0xAARRGGBB), one glyph
// pixel a pixel: light grey glyphs on a three-quarter-opaque black band
// with a margin of 4 pixels, as wide as the longest line.
struct TextPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};
TextPicture text_picture(const std::vector<std::string>& lines);

// The lines broken at blanks (or, for a longer word, anywhere) so that none
// is longer than `columns`; a line's leading blanks go on each of its parts.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, size_t columns);

}  // namespace host
