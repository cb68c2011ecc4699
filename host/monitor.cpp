#include "host/monitor.h"

#include <algorithm>
#include <span>

#include "pc/hercules.h"
#include "pc/vga.h"

namespace host {

std::optional<Phosphor> phosphor_by_name(std::string_view name) {
  if (name == "white") return Phosphor::white;
  if (name == "green") return Phosphor::green;
  if (name == "amber") return Phosphor::amber;
  return std::nullopt;
}

Rgb phosphor_colour(Phosphor phosphor) {
  // Roughly the glow of the P4, P1 and P3 phosphors of the period's monitors.
  switch (phosphor) {
    case Phosphor::white: return {0xF0, 0xF0, 0xFF};
    case Phosphor::green: return {0x33, 0xFF, 0x33};
    case Phosphor::amber: return {0xFF, 0xB0, 0x00};
  }
  return {0xFF, 0xFF, 0xFF};
}

void page_to_rgb(const uint8_t* page, Rgb lit, uint8_t* out) {
  using namespace pc::hgc;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = page + byte_of(0, y);
    for (int x = 0; x < kWidth; ++x, out += 3) {
      bool on = row[x / 8] & bit_of(x);
      out[0] = on ? lit.r : 0;
      out[1] = on ? lit.g : 0;
      out[2] = on ? lit.b : 0;
    }
  }
}

Screen screen_of(pc::View view) {
  Screen s;
  s.width = view == pc::View::colour ? pc::vga::kWidth : pc::hgc::kWidth;
  s.height = view == pc::View::colour ? pc::vga::kHeight : pc::hgc::kHeight;
  s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
  return s;
}

namespace {

std::vector<uint8_t> displayed_page(pc::Machine& machine) {
  std::vector<uint8_t> page(pc::hgc::kPageBytes);
  machine.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(page.data(), page.size()));
  return page;
}

}  // namespace

void take_screen(pc::Machine& machine, pc::View view, Rgb lit, Screen& screen) {
  if (view == pc::View::colour) {
    machine.vga().picture(std::span<uint8_t, pc::vga::kRgbBytes>(screen.rgb.data(), screen.rgb.size()));
    return;
  }
  page_to_rgb(displayed_page(machine).data(), lit, screen.rgb.data());
}

PngImage screen_image(pc::Machine& machine, pc::View view) {
  if (view == pc::View::mono) return page_image(displayed_page(machine).data());
  Screen s = screen_of(view);
  take_screen(machine, view, {}, s);
  return {s.width, s.height, PngKind::rgb, std::move(s.rgb)};
}

FrameArea frame_area(pc::View view, Frame frame) {
  if (view == pc::View::colour) return {0, 0, pc::vga::kWidth, pc::vga::kHeight, 6, 5};
  // The show's 320 x 200 frame, each pixel two page pixels, from column 40.
  if (frame == Frame::picture) return {40, 0, 640, 200, 45, 29};
  return {0, 0, pc::hgc::kWidth, pc::hgc::kHeight, 45, 29};
}

PngImage framed(PngImage whole, const FrameArea& area) {
  whole.per_unit_x = area.per_unit_x;
  whole.per_unit_y = area.per_unit_y;
  if (area.width == whole.width && area.height == whole.height) return whole;
  const bool bits = whole.kind == PngKind::bilevel;
  const size_t pixel = whole.kind == PngKind::rgb ? 3 : 1;
  const size_t from_row = bits ? (whole.width + 7) / 8 : whole.width * pixel;
  const size_t row = bits ? area.width / 8 : area.width * pixel;
  const size_t left = bits ? area.x / 8 : area.x * pixel;
  PngImage part{area.width,      area.height,    whole.kind, std::vector<uint8_t>(row * area.height),
                area.per_unit_x, area.per_unit_y};
  for (int y = 0; y < area.height; ++y)
    std::copy_n(&whole.pixels[(area.y + y) * from_row + left], row, &part.pixels[y * row]);
  return part;
}

}  // namespace host
