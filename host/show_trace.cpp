#include "host/show_trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>

#include "host/monitor.h"
#include "host/output_file.h"
#include "pc/hercules.h"

namespace host {

// ---- ScriptTrace -------------------------------------------------------------

ScriptTrace::ScriptTrace(const std::filesystem::path& path) : file_(path) {
  out_.open(file_.open(), std::ios::binary);
  if (!out_) throw std::runtime_error("cannot write " + path.string());
}

void ScriptTrace::finish(pc::Machine&, int) {
  out_.close();
  // The close writes what is left, and fails as the writes before it did.
  if (!out_) throw std::runtime_error("cannot write " + file_.target().string() + ": " + std::strerror(errno));
  file_.commit();
}

// ---- ContactSheet ------------------------------------------------------------

namespace {

constexpr int kFrameWidth = 320, kFrameHeight = 200;
constexpr int kFrameLeft = 40;                             // the page column of the frame's first pixel
constexpr int kThumbWidth = 160, kFrameThumbHeight = 100;  // half the frame
constexpr int kPageThumbHeight = 120;                      // a whole page at 4:3
constexpr int kColumns = 8;
constexpr int kMargin = 8, kLabelHeight = 18;
constexpr int kScale = 2;  // label glyphs are drawn twice their size
constexpr uint8_t kGround = 96, kInk = 255;

// A 5 x 7 font for the labels, five bits a row, leftmost pixel in bit 4.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

int channels(const PngImage& image) { return image.kind == PngKind::rgb ? 3 : 1; }

void draw_label(PngImage& image, int x, int y, const std::string& text) {
  const int ch = channels(image);
  for (char c : text) {
    if (const Glyph* g = glyph(c))
      for (int r = 0; r < 7 * kScale; ++r)
        for (int k = 0; k < 5 * kScale; ++k)
          if (g->rows[r / kScale] & (0x10 >> (k / kScale)))
            for (int i = 0; i < ch; ++i) image.pixels[((y + r) * image.width + x + k) * ch + i] = kInk;
    x += 6 * kScale;
  }
}

}  // namespace

ContactSheet::ContactSheet(pc::Machine& machine, std::filesystem::path path, Frame frame)
    : machine_(machine), path_(std::move(path)), frame_(frame) {}

ContactSheet::~ContactSheet() {
  if (poll_hook_ >= 0) machine_.remove_poll_hook(poll_hook_);
}

void ContactSheet::set_show_length(pc::Ticks length) {
  progress_.set_length(length);
  if (poll_hook_ < 0) poll_hook_ = machine_.add_poll_hook([this] { progress_.update(machine_.now()); });
}

void ContactSheet::take(const std::string& label) {
  std::vector<uint8_t> page(pc::hgc::kPageBytes);
  machine_.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(page.data(), page.size()));
  Thumb thumb{label, frame_of_page(page.data())};
  if (frame_ == Frame::page) thumb.page = page_at_four_to_three(page.data());
  // The colour view's display: the VGA picture, as the monitor shows it.
  if (machine_.config().view == pc::View::colour) {
    Screen screen = screen_of(pc::View::colour);
    take_screen(machine_, pc::View::colour, {}, screen);
    thumb.rgb = std::move(screen.rgb);
  }
  thumbs_.push_back(std::move(thumb));
}

void ContactSheet::finish(pc::Machine&, int) {
  progress_.clear();
  OutputFile(path_).write([&](const std::filesystem::path& to) { write_png(to, contact_sheet_image(thumbs_)); });
}

std::vector<uint8_t> frame_of_page(const uint8_t* page) {
  std::vector<uint8_t> frame(kFrameWidth * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      frame[y * kFrameWidth + x] = pc::page_pixel(page, kFrameLeft + 2 * x, y) ? 255 : 0;
  return frame;
}

std::vector<uint8_t> page_at_four_to_three(const uint8_t* page) {
  using namespace pc::hgc;
  // Twice the thumbnail's size, as the frame is.
  std::vector<uint8_t> out(size_t{kThumbWidth} * 2 * kPageThumbHeight * 2);
  for (int v = 0; v < kPageThumbHeight * 2; ++v)
    for (int u = 0; u < kThumbWidth * 2; ++u) {
      const int x0 = u * kWidth / (kThumbWidth * 2), x1 = (u + 1) * kWidth / (kThumbWidth * 2);
      const int y0 = v * kHeight / (kPageThumbHeight * 2), y1 = (v + 1) * kHeight / (kPageThumbHeight * 2);
      int lit = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) lit += pc::page_pixel(page, x, y);
      out[v * kThumbWidth * 2 + u] = static_cast<uint8_t>(lit * 255 / ((x1 - x0) * (y1 - y0)));
    }
  return out;
}

PngImage contact_sheet_image(const std::vector<ContactSheet::Thumb>& thumbs) {
  int rows = std::max<int>(1, (static_cast<int>(thumbs.size()) + kColumns - 1) / kColumns);
  PngImage image;
  const bool colour = std::any_of(thumbs.begin(), thumbs.end(), [](const auto& t) { return !t.rgb.empty(); });
  // Whole pages are shown at 4:3, a little higher than the frame.
  const bool pages =
      !colour && std::any_of(thumbs.begin(), thumbs.end(), [](const auto& t) { return !t.page.empty(); });
  const int thumb_height = pages ? kPageThumbHeight : kFrameThumbHeight;
  image.kind = colour ? PngKind::rgb : PngKind::grey;
  const int ch = channels(image);
  image.width = kColumns * (kThumbWidth + kMargin) + kMargin;
  image.height = rows * (kLabelHeight + thumb_height + kMargin) + kMargin;
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * ch, kGround);
  for (size_t n = 0; n < thumbs.size(); ++n) {
    int x0 = kMargin + static_cast<int>(n % kColumns) * (kThumbWidth + kMargin);
    int y0 = kMargin + static_cast<int>(n / kColumns) * (kLabelHeight + thumb_height + kMargin);
    draw_label(image, x0, y0, thumbs[n].label);
    const bool rgb = colour && !thumbs[n].rgb.empty();
    const std::vector<uint8_t>& p = rgb ? thumbs[n].rgb : pages ? thumbs[n].page : thumbs[n].pixels;
    const int pch = rgb ? 3 : 1;
    if (p.size() < size_t{kFrameWidth} * thumb_height * 2 * pch) continue;  // a frame among pages: none
    // Each thumbnail pixel is the mean of a 2 x 2 block of the frame.
    for (int y = 0; y < thumb_height; ++y)
      for (int x = 0; x < kThumbWidth; ++x)
        for (int c = 0; c < ch; ++c) {
          int i = (2 * y * kFrameWidth + 2 * x) * pch + c % pch;
          int sum = p[i] + p[i + pch] + p[i + kFrameWidth * pch] + p[i + (kFrameWidth + 1) * pch];
          image.pixels[((y0 + kLabelHeight + y) * image.width + x0 + x) * ch + c] = static_cast<uint8_t>(sum / 4);
        }
  }
  return image;
}

}  // namespace host
