#include "host/layout.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr int kPictureWidth = 960, kPictureHeight = 720;  // 4:3, the largest window
constexpr int kConsoleWidth = 640, kConsoleHeight = 400;

// The largest rectangle of shape `aspect` within w x h, centred in it.
Rect fit(int x, int y, int w, int h, double aspect) {
  int fw = w, fh = static_cast<int>(std::lround(w / aspect));
  if (fh > h) fh = h, fw = static_cast<int>(std::lround(h * aspect));
  return {x + (w - fw) / 2, y + (h - fh) / 2, fw, fh};
}

}  // namespace

Size window_size(int usable_width, int usable_height) {
  // Whole steps of 4 x 3 within 90 % of the area.
  int step = std::min(usable_width * 9 / 10 / 4, usable_height * 9 / 10 / 3);
  step = std::clamp(step, 80, kPictureWidth / 4);
  return {step * 4, step * 3};
}

Size window_size(int usable_width, int usable_height, double aspect, bool console) {
  if (!console && std::abs(aspect - 4.0 / 3.0) < 1e-6) return window_size(usable_width, usable_height);
  const int w = usable_width * 9 / 10, h = usable_height * 9 / 10;
  const int beside = console ? kConsoleWidth : 0;
  Rect m = fit(0, 0, std::clamp(w - beside, 320, static_cast<int>(kPictureHeight * aspect)),
               std::clamp(h, 240, kPictureHeight), aspect);
  return {m.width + beside, std::max(m.height, console ? kConsoleHeight : 0)};
}

Layout window_layout(int width, int height, double aspect, bool console) {
  if (!console) return {fit(0, 0, width, height, aspect), {0, 0, 0, 0}, 0};
  int k = 1;
  while (kConsoleHeight * (k + 1) <= height && kConsoleWidth * (k + 1) + kConsoleHeight * (k + 1) * aspect <= width)
    ++k;
  const int console_width = kConsoleWidth * k, console_height = kConsoleHeight * k;
  Rect monitor = fit(0, 0, std::max(width - console_width, 0), height, aspect);
  // The pair centred across, each centred down.
  const int left = std::max(0, (width - monitor.width - console_width) / 2);
  monitor.x = left;
  Rect text{left + monitor.width, (height - console_height) / 2, console_width, console_height};
  return {monitor, text, k};
}

}  // namespace host
