// Crisp one-bit text from a Debian TrueType font (FreeType in monochrome mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/forge/picture.h"

namespace forge {

// One line of text as ink bits; `baseline` is the row of the baseline.
struct Mask {
  int w = 0, h = 0, baseline = 0;
  std::vector<std::uint8_t> ink;  // 1 where a glyph pixel is set
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink[y * w + x]; }
};

class Font {
 public:
  // `file` is a font file name such as "DejaVuSans-Bold.ttf", looked up in the
  // usual font folders; throws with an installation hint when it is missing.
  explicit Font(const std::string& file);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Renders one line at `height` pixels per em; `x_scale` narrows the glyphs,
  // which the show's doubled-width page widens again.
  Mask render(std::string_view line, int height, double x_scale = 1.0) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::filesystem::path find_font(const std::string& file);

// The forge's two faces, opened once.
const Font& sans_bold();
const Font& serif_bold();

// Paints the mask onto the picture with its top-left at (x, y).
void draw_mask(Picture& p, const Mask& m, int x, int y, std::uint8_t colour);

}  // namespace forge
