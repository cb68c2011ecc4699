// The monochrome graphics adapter (Hercules-compatible): a 6845 CRT
// controller, the display mode control and configuration ports, and page
// memory in the machine's real memory at 0xB0000.
//
//   port   access  register
//   0x3B4  write   CRT controller index (registers 0..17)
//   0x3B5  r/w     CRT controller data of the indexed register
//   0x3B8  write   display mode control
//                    bit 1 graphics   bit 3 display enabled
//                    bit 5 blinking   bit 7 second page (0xB8000)
//   0x3BF  write   configuration switch
//                    bit 0 graphics allowed   bit 1 second page allowed
//
// Graphics page, 720 x 348 pixels of one bit, 1 = lit, in four interleaved
// banks of 8192 bytes; pixel (x, y):
//
//   byte 8192*(y mod 4) + 90*(y div 4) + x div 8,  bit 7 - x mod 8
//
//   bank 0: rows 0, 4, 8 ...   bank 1: rows 1, 5, 9 ...   (87 rows a bank,
//   bank 2: rows 2, 6, 10 ...  bank 3: rows 3, 7, 11 ...   362 bytes unused)
//
// The card's lock-out works as on the original: a mode bit that the
// configuration switch does not allow has no effect.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/port_bus.h"

namespace pc {

class Machine;

namespace hgc {
constexpr uint16_t kCrtIndex = 0x3B4;
constexpr uint16_t kCrtData = 0x3B5;
constexpr uint16_t kModeControl = 0x3B8;
constexpr uint16_t kConfig = 0x3BF;

// Display mode control (0x3B8).
constexpr uint8_t kModeGraphics = 0x02;
constexpr uint8_t kModeEnable = 0x08;
constexpr uint8_t kModeBlink = 0x20;
constexpr uint8_t kModePage2 = 0x80;

// Configuration switch (0x3BF).
constexpr uint8_t kConfigAllowGraphics = 0x01;
constexpr uint8_t kConfigAllowPage2 = 0x02;

constexpr int kCrtRegisters = 18;  // R0..R15 timing and addresses, R16/R17 light pen

constexpr uint32_t kPage0 = 0xB0000;
constexpr uint32_t kPage1 = 0xB8000;
constexpr int kPageBytes = 32768;
constexpr int kBankBytes = 8192;
constexpr int kRowBytes = 90;
constexpr int kWidth = 720;
constexpr int kHeight = 348;

constexpr uint32_t byte_of(int x, int y) {
  return static_cast<uint32_t>(kBankBytes * (y % 4) + kRowBytes * (y / 4) + x / 8);
}
constexpr uint8_t bit_of(int x) { return static_cast<uint8_t>(0x80u >> (x % 8)); }
}  // namespace hgc

class Hercules {
 public:
  explicit Hercules(Machine& machine);
  ~Hercules();

  uint8_t crt(int reg) const { return crt_[reg]; }
  uint8_t mode() const { return mode_; }
  uint8_t config() const { return config_; }

  // What the monitor shows: graphics with the display enabled.
  bool showing_graphics() const;
  // The page the adapter scans out (the first or, if allowed, the second).
  uint32_t displayed_page() const;

  // The displayed picture in the page format: a copy of the page when
  // showing graphics, otherwise all dark. `out` holds kPageBytes.
  void picture(std::span<uint8_t, hgc::kPageBytes> out) const;

 private:
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port);

  Machine& machine_;
  std::array<uint8_t, hgc::kCrtRegisters> crt_{};
  uint8_t index_ = 0;
  uint8_t mode_ = 0;
  uint8_t config_ = 0;
  PortRange crt_ports_, mode_port_, config_port_;
};

// One pixel of a picture in the page format (1 = lit).
inline bool page_pixel(const uint8_t* page, int x, int y) { return (page[hgc::byte_of(x, y)] & hgc::bit_of(x)) != 0; }

}  // namespace pc
