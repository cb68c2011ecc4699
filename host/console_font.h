// The text console's character generator as the host draws it: an 8 x 8
// glyph for every byte of code page 437, bit 7 the leftmost pixel, row 0 the
// top. The desktop window and the web page draw the console with it.
#pragma once

#include <cstdint>

namespace host {

extern const uint8_t kConsoleFont8x8[256][8];

// The eight rows of a byte's glyph.
inline const uint8_t* console_glyph(uint8_t code) { return kConsoleFont8x8[code]; }

}  // namespace host
