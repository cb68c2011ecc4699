// PNG files without a compression library, for hosts that have none (the
// browser): the image data goes in deflate's stored blocks. The files are
// larger than libpng's, the pixels the same.
#pragma once

#include <cstdint>
#include <vector>

#include "host/png.h"

namespace host::web {

std::vector<uint8_t> encode_png(const PngImage& image);

}  // namespace host::web
