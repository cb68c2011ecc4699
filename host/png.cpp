#include "host/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace host {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by a jump back to the setjmp of the calling step; the
// steps below hold no object with a destructor across it.
struct ErrorSlot {
  char message[200] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
  std::snprintf(slot->message, sizeof slot->message, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

size_t row_bytes(const PngImage& image) {
  switch (image.kind) {
    case PngKind::bilevel: return (static_cast<size_t>(image.width) + 7) / 8;
    case PngKind::grey: return static_cast<size_t>(image.width);
    case PngKind::rgb: return static_cast<size_t>(image.width) * 3;
  }
  return 0;
}

bool encode(png_structp png, png_infop info, std::FILE* file, const PngImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  int depth = image.kind == PngKind::bilevel ? 1 : 8;
  int type = image.kind == PngKind::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), depth, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.per_unit_x > 0 && image.per_unit_y > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.per_unit_x), static_cast<png_uint_32>(image.per_unit_y),
                 PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  size_t stride = row_bytes(image);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixels.data() + stride * static_cast<size_t>(y));
  png_write_end(png, nullptr);
  return true;
}

// Reads the header, sets the expansions and gives the shape; then the rows.
bool decode_header(png_structp png, png_infop info, std::FILE* file, PngImage* image, int* channels, size_t* stride) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);  // palettes and low bit depths to 8 bits
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    image->per_unit_x = static_cast<int>(x);
    image->per_unit_y = static_cast<int>(y);
  }
  *channels = png_get_channels(png, info);
  *stride = png_get_rowbytes(png, info);
  return true;
}

bool decode_rows(png_structp png, uint8_t* pixels, int height, size_t stride) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < height; ++y) png_read_row(png, pixels + stride * static_cast<size_t>(y), nullptr);
  png_read_end(png, nullptr);
  return true;
}

std::string system_error(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + std::strerror(errno);
}

}  // namespace

void write_png(const std::filesystem::path& path, const PngImage& image) {
  std::string name = path.string();
  if (image.pixels.size() != row_bytes(image) * static_cast<size_t>(image.height))
    throw std::logic_error("picture size does not match its pixels");
  File file(std::fopen(name.c_str(), "wb"));
  if (!file) throw std::runtime_error(system_error("cannot write", name));
  ErrorSlot slot;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &slot, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && encode(png, info, file.get(), image);
  const int error = errno;  // a failed write's, where libpng gave up on one
  png_destroy_write_struct(&png, &info);
  if (!ok && std::ferror(file.get()) && error != 0)
    throw std::runtime_error("cannot write " + name + ": " + std::strerror(error));
  if (!ok) throw std::runtime_error("cannot write " + name + ": " + slot.message);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw std::runtime_error(system_error("cannot write", name));
  if (std::fclose(file.release()) != 0) throw std::runtime_error(system_error("cannot write", name));
}

PngImage read_png(const std::filesystem::path& path) {
  std::string name = path.string();
  File file(std::fopen(name.c_str(), "rb"));
  if (!file) throw std::runtime_error(system_error("cannot read", name));
  ErrorSlot slot;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &slot, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PngImage image;
  int channels = 0;
  size_t stride = 0;
  bool ok = info && decode_header(png, info, file.get(), &image, &channels, &stride);
  if (ok) {
    image.kind = channels >= 3 ? PngKind::rgb : PngKind::grey;
    image.pixels.resize(stride * static_cast<size_t>(image.height));
    ok = decode_rows(png, image.pixels.data(), image.height, stride);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw std::runtime_error("cannot read " + name + ": " + (slot.message[0] ? slot.message : "not a PNG"));
  return image;
}

}  // namespace host
