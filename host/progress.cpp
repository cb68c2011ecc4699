#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace host {
namespace {

constexpr int64_t kEveryMs = 100;
// The host's clock is read at most this often in machine time: update() may
// be called at every step of the machine.
constexpr pc::Ticks kLookEvery = pc::ticks_for_ms(10);

int64_t host_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// M:SS, or H:MM:SS from an hour on.
std::string clock_text(int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

ProgressLine* g_shown = nullptr;  // the line on the terminal; only the show's thread shows one

}  // namespace

ProgressLine::ProgressLine(std::string doing)
    : doing_(std::move(doing)), on_terminal_(::isatty(STDERR_FILENO) == 1), started_ms_(host_ms()) {}

ProgressLine::~ProgressLine() {
  if (g_shown == this) g_shown = nullptr;
}

void ProgressLine::clear_shown() {
  if (g_shown) g_shown->clear();
}

std::string ProgressLine::text(const std::string& doing, pc::Ticks done, pc::Ticks length, int64_t elapsed_ms) {
  std::string line = "vorn: " + doing + " " + clock_text(pc::ms_for(done) / 1000);
  if (length <= 0) return line;
  // The length is foretold: a show that runs past it is at 100 % until it ends.
  const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(length));
  char percent[16];
  std::snprintf(percent, sizeof percent, " (%d %%)", static_cast<int>(share * 100));
  line += " of " + clock_text(pc::ms_for(length) / 1000) + percent;
  if (done <= 0 || elapsed_ms < 1000) return line;  // too early to tell
  const double left_s = elapsed_ms / 1000.0 * (1 - share) / share;
  line += ", about " + clock_text(static_cast<int64_t>(left_s + 0.5)) + " left";
  return line;
}

void ProgressLine::update(pc::Ticks now) {
  if (!on_terminal_ || now < look_at_) return;
  look_at_ = now + kLookEvery;
  const int64_t at = host_ms();
  if (shown_at_ms_ >= 0 && at - shown_at_ms_ < kEveryMs) return;
  shown_at_ms_ = at;
  // Over the terminal's current line and back, so the console's own cursor
  // is where the mirror left it.
  std::fprintf(stderr, "\0337\r%s\033[K\0338", text(doing_, now, length_, at - started_ms_).c_str());
  std::fflush(stderr);
  shown_ = true;
  g_shown = this;
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\0337\r\033[K\0338", stderr);
  std::fflush(stderr);
  shown_ = false;
  if (g_shown == this) g_shown = nullptr;
}

}  // namespace host
