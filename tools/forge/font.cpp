/*
 * Finds a font file, opens it with FreeType and turns a line of text into a one-bit mask that can
 * be painted onto a picture. Rendering takes two passes: the first loads the glyphs and measures
 * the line, the second sets their bits in a mask of the final size. Each render sets the size
 * anew, because the face is shared between calls.
 */
#include "tools/forge/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace forge {

namespace fs = std::filesystem;

fs::path find_font(const std::string& file) {
  static const char* const kDirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                                      "/usr/share/fonts/TTF", "/usr/local/share/fonts", "/usr/share/fonts"};
  for (const char* d : kDirs) {
    fs::path p = fs::path(d) / file;
    std::error_code ec;
    // The error_code form makes a missing folder count as no match instead of throwing.
    if (fs::is_regular_file(p, ec)) return p;
  }
  // Some systems keep fonts deeper; search in a fixed order so the choice is stable.
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it("/usr/share/fonts", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == file) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  if (found.empty())
    throw std::runtime_error("font " + file +
                             " not found (install the Debian package fonts-dejavu-core, "
                             "for example with scripts/deps.sh)");
  return found.front();
}

struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Font::Font(const std::string& file) : impl_(std::make_unique<Impl>()) {
  fs::path path = find_font(file);
  if (FT_Init_FreeType(&impl_->lib) != 0) throw std::runtime_error("cannot start FreeType");
  if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face) != 0)
    throw std::runtime_error("cannot read font " + path.string());
}

Font::~Font() {
  // The face goes first, since closing the library also frees the faces it still owns.
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
}

Mask Font::render(std::string_view line, int height, double x_scale) const {
  FT_Face face = impl_->face;
  // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel. Height 20 with x_scale 0.5
  // gives 640 by 1280, or 10 by 20 pixels per em.
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(height * x_scale * 64), height * 64, 72, 72);
  struct Placed {
    int x, top, w, h, pitch;
    std::vector<std::uint8_t> rows;
  };
  std::vector<Placed> glyphs;
  int pen = 0, ascent = 0, descent = 0;
  for (unsigned char c : line) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    Placed p{pen + g->bitmap_left,
             g->bitmap_top,
             static_cast<int>(b.width),
             static_cast<int>(b.rows),
             b.pitch < 0 ? -b.pitch : b.pitch,
             {}};
    // The next FT_Load_Char overwrites the glyph slot, so the bits are copied out now.
    p.rows.assign(b.buffer, b.buffer + static_cast<size_t>(p.pitch) * p.h);
    ascent = std::max(ascent, p.top);
    descent = std::max(descent, p.h - p.top);
    pen += static_cast<int>(g->advance.x >> 6);
    glyphs.push_back(std::move(p));
  }
  // Line height from the face's metrics, so lines of one size stack evenly.
  int asc = std::max(ascent, static_cast<int>(face->size->metrics.ascender >> 6));
  int desc = std::max(descent, static_cast<int>(-(face->size->metrics.descender >> 6)));
  Mask m;
  m.w = std::max(pen, 1);
  // Ink may reach past the last advance, as with a slanted stroke, so the mask grows to hold it.
  for (const Placed& p : glyphs) m.w = std::max(m.w, p.x + p.w);
  m.h = asc + desc;
  m.baseline = asc;
  m.ink.assign(static_cast<size_t>(m.w) * m.h, 0);
  // Each row is packed with the leftmost pixel in the high bit: x = 10 tests 0x20 in byte 1. With
  // asc 15 and top 9, a glyph's first row lands on mask row 6. Ink left of column 0 is dropped.
  for (const Placed& p : glyphs)
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.rows[static_cast<size_t>(y) * p.pitch + x / 8] & (0x80 >> (x % 8))) {
          int mx = p.x + x, my = asc - p.top + y;
          if (mx >= 0 && mx < m.w && my >= 0 && my < m.h) m.ink[my * m.w + mx] = 1;
        }
  return m;
}

const Font& sans_bold() {
  // Opened on the first call; if that throws, the next call tries again.
  static const Font f("DejaVuSans-Bold.ttf");
  return f;
}

const Font& serif_bold() {
  static const Font f("DejaVuSerif-Bold.ttf");
  return f;
}

void draw_mask(Picture& p, const Mask& m, int x, int y, std::uint8_t colour) {
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i)
      if (m.ink[j * m.w + i]) p.set(x + i, y + j, colour);
}

}  // namespace forge
