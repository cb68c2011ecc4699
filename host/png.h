// PNG files through libpng: the monochrome page as a one-bit picture, and
// colour or grey pictures. Nothing in them depends on the time of writing,
// so the same picture always gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace host {

enum class PngKind { bilevel, grey, rgb };

struct PngImage {
  int width = 0, height = 0;
  PngKind kind = PngKind::grey;
  // Rows top to bottom, no padding: bilevel rows are (width + 7) / 8 bytes,
  // leftmost pixel in bit 7, 1 = white; grey one byte a pixel; rgb three.
  std::vector<uint8_t> pixels;
  // The shape of a pixel as shown, as the pHYs chunk gives it: pixels per
  // unit across and down (no unit). 0: no chunk, square pixels.
  int per_unit_x = 0, per_unit_y = 0;
};

// Throws std::runtime_error naming the file when it cannot be written.
void write_png(const std::filesystem::path& path, const PngImage& image);

// Reads any PNG, expanded to 8-bit grey (bilevel and grey files) or rgb.
// Throws std::runtime_error when the file is missing or not a PNG.
PngImage read_png(const std::filesystem::path& path);

// The page of the monochrome adapter (32768 bytes, four banks) as a
// 720 x 348 bilevel picture: the page's own rows in display order.
PngImage page_image(const uint8_t* page);

}  // namespace host
