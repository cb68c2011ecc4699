// PNG files in the browser's file system, without libpng.
#include <fstream>
#include <stdexcept>

#include "host/png.h"
#include "host/web/png_encode.h"

namespace host {

void write_png(const std::filesystem::path& path, const PngImage& image) {
  std::vector<uint8_t> bytes = web::encode_png(image);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace host
