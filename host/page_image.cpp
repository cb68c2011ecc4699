// The monochrome page as a picture for PNG files. Apart from the writer
// itself (libpng on the desktop), so that every host makes the same pixels.
#include <cstring>

#include "host/png.h"
#include "pc/hercules.h"

namespace host {

PngImage page_image(const uint8_t* page) {
  using namespace pc::hgc;
  PngImage image{kWidth, kHeight, PngKind::bilevel, std::vector<uint8_t>(kRowBytes * kHeight)};
  // A page row is already a one-bit PNG row: 90 bytes, leftmost pixel in bit 7.
  for (int y = 0; y < kHeight; ++y) std::memcpy(&image.pixels[kRowBytes * y], page + byte_of(0, y), kRowBytes);
  return image;
}

}  // namespace host
