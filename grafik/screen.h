// The frame's geometry, shared by the rasteriser and the page output. Screen
// coordinates have their origin at the centre of projection, x growing to
// the right and y downward; the point (x, y) is row y - kScreenTop, column
// x - kScreenLeft of vs and of the zbuffer.
#pragma once

namespace vorn {

constexpr int kScreenLeft = -160, kScreenRight = 159;
constexpr int kScreenTop = -100, kScreenBottom = 100;
// The rows of y = kScreenTop .. kScreenBottom - 1 are shown; the last row is
// drawn into, never shown.
constexpr int kShownRows = kScreenBottom - kScreenTop;
// The page has one bit a pixel: colour indices up to this one stay dark,
// the ones above it are lit.
constexpr int kLastDarkColour = 10;

}  // namespace vorn
