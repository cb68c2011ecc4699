#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_support {

namespace {

std::filesystem::path golden_path(const std::string& name) { return std::filesystem::path(VORN_GOLDEN_DIR) / name; }

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string line_at(const std::string& text, size_t begin) {
  size_t end = text.find('\n', begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A pixel as one number, whatever the kind: bilevel 0 or 255, grey its byte,
// rgb 0xRRGGBB (a bilevel file reads back as grey).
uint32_t pixel_value(const host::PngImage& image, int x, int y) {
  const size_t w = static_cast<size_t>(image.width);
  switch (image.kind) {
    case host::PngKind::bilevel: return (image.pixels[y * ((w + 7) / 8) + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    case host::PngKind::grey: return image.pixels[y * w + x];
    case host::PngKind::rgb: {
      const uint8_t* p = &image.pixels[3 * (y * w + x)];
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
  return 0;
}

}  // namespace

bool updating_golden() { return std::getenv("VORN_UPDATE_GOLDEN") != nullptr; }

void expect_golden(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = golden_path(name);
  if (updating_golden()) {
    std::ofstream(path, std::ios::binary) << bytes;
    std::printf("rewrote %s\n", path.c_str());
    return;
  }
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "no golden file " << path << " (scripts/update-golden.sh writes it)";
    return;
  }
  const std::string want = slurp(path);
  if (bytes == want) return;
  // The first line that differs, counted from 1.
  size_t begin = 0, line = 1;
  for (size_t i = 0; i < std::min(bytes.size(), want.size()) && bytes[i] == want[i]; ++i)
    if (bytes[i] == '\n') begin = i + 1, ++line;
  ADD_FAILURE() << path << " differs first at line " << line
                << ":\n  golden: " << (begin < want.size() ? line_at(want, begin) : "(end of file)")
                << "\n  now:    " << (begin < bytes.size() ? line_at(bytes, begin) : "(end of output)");
}

void expect_golden(const std::string& name, const host::PngImage& image) {
  const std::filesystem::path path = golden_path(name);
  if (updating_golden()) {
    host::write_png(path, image);
    std::printf("rewrote %s\n", path.c_str());
    return;
  }
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "no golden picture " << path << " (scripts/update-golden.sh writes it)";
    return;
  }
  const host::PngImage want = host::read_png(path);
  if (want.width != image.width || want.height != image.height) {
    ADD_FAILURE() << path << " is " << want.width << " x " << want.height << ", the picture now " << image.width
                  << " x " << image.height;
    return;
  }
  size_t differing = 0;
  int first_x = 0, first_y = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (pixel_value(image, x, y) != pixel_value(want, x, y) && differing++ == 0) first_x = x, first_y = y;
  if (differing == 0) return;
  ADD_FAILURE() << path << " differs in " << differing << (differing == 1 ? " pixel" : " pixels") << ", the first at x "
                << first_x << ", y " << first_y << ": golden " << pixel_value(want, first_x, first_y) << ", now "
                << pixel_value(image, first_x, first_y);
}

}  // namespace test_support
