#include "host/overlay.h"

#include <algorithm>

#include "host/console_font.h"
#include "host/host_keys.h"

namespace host {
namespace {

constexpr int kMargin = 4;
constexpr uint32_t kInk = 0xFFE0E0E0, kBand = 0xC0000000;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

void Overlay::message(std::string text, std::chrono::milliseconds how_long) {
  std::lock_guard lock(mutex_);
  message_ = std::move(text);
  message_until_ = Clock::now() + how_long;
}

void Overlay::set_standing(std::string text) {
  std::lock_guard lock(mutex_);
  standing_ = std::move(text);
}

void Overlay::toggle_help() {
  std::lock_guard lock(mutex_);
  help_ = !help_;
}

bool Overlay::help_shown() const {
  std::lock_guard lock(mutex_);
  return help_;
}

std::vector<std::string> Overlay::lines(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (help_) {
    out.push_back("Keys of the window (F1 hides this list):");
    for (const std::string& line : split_lines(host_key_lines())) out.push_back("  " + line);
    out.push_back("  Escape: end the show");
  }
  if (!standing_.empty()) out.push_back(standing_);
  if (!message_.empty() && now < message_until_) out.push_back(message_);
  return out;
}

TextPicture text_picture(const std::vector<std::string>& lines) {
  TextPicture p;
  if (lines.empty()) return p;
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  p.width = static_cast<int>(longest) * 8 + 2 * kMargin;
  p.height = static_cast<int>(lines.size()) * 8 + 2 * kMargin;
  p.argb.assign(static_cast<size_t>(p.width) * p.height, kBand);
  for (size_t row = 0; row < lines.size(); ++row)
    for (size_t column = 0; column < lines[row].size(); ++column) {
      const uint8_t* glyph = console_glyph(static_cast<uint8_t>(lines[row][column]));
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (glyph[y] & (0x80 >> x))
            p.argb[static_cast<size_t>(kMargin + row * 8 + y) * p.width + kMargin + column * 8 + x] = kInk;
    }
  return p;
}

std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, size_t columns) {
  std::vector<std::string> out;
  columns = std::max<size_t>(columns, 8);
  for (const std::string& line : lines) {
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string lead(indent < columns / 2 ? indent : 0, ' ');
    std::string rest = line.substr(indent), part = lead;
    while (part.size() + rest.size() > columns) {
      const size_t room = columns - part.size();
      size_t cut = rest.rfind(' ', room);
      if (cut == std::string::npos || cut == 0) cut = room;
      out.push_back(part + rest.substr(0, cut));
      rest = rest.substr(cut + (cut < rest.size() && rest[cut] == ' ' ? 1 : 0));
      part = lead;
    }
    out.push_back(part + rest);
  }
  return out;
}

}  // namespace host
