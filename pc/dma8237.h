// The first 8237 DMA controller: channels 0 to 3, byte transfers between
// real memory and a device.
//
//   port         write                                 read
//   0x00..0x07   channel n: 2n address, 2n+1 count     current address, current count
//                (low byte, then high byte, through the byte flip-flop)
//   0x08         command (ignored)                     status: bits 3-0 terminal count reached
//   0x09         request (ignored)                     -
//   0x0A         single mask: bits 1-0 channel, bit 2 = 1 masked
//   0x0B         mode: bits 1-0 channel                -
//                  bits 3-2 transfer (01 device to memory, 10 memory to device)
//                  bit 4 auto-initialise   bit 5 address counts down
//                  bits 7-6 mode (00 demand, 01 single, 10 block)
//   0x0C         clear the byte flip-flop              -
//   0x0D         master clear: all masked              -
//   0x0E         clear all mask bits                   -
//   0x0F         all mask bits (bits 3-0)              -
//   0x87 0x83 0x81 0x82   page register (address bits 23-16) of channels 0, 1, 2, 3
//
// Writing an address or a count sets both the base and the current register.
// A transfer steps the current address (within its 64 KB page: the page
// register never carries, as on the original) and counts the current count
// down; below zero it reaches the terminal count, and the channel either
// reloads its base registers (auto-initialise) or masks itself.
//
// The requesting device may run on the audio thread: the current address and
// count are one atomic value that the device advances, the memory is read
// through atomics, in the aligned 8-byte words that hold the bytes (a
// program stores a buffer that plays meanwhile in such words), and the
// program's register writes are atomics too.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/port_bus.h"

namespace pc {

class Machine;

namespace dma {
constexpr uint16_t kStatus = 0x08;
constexpr uint16_t kSingleMask = 0x0A;
constexpr uint16_t kMode = 0x0B;
constexpr uint16_t kFlipFlop = 0x0C;
constexpr uint16_t kMasterClear = 0x0D;
constexpr uint16_t kClearMasks = 0x0E;
constexpr uint16_t kAllMasks = 0x0F;
constexpr uint16_t kPagePorts[4] = {0x87, 0x83, 0x81, 0x82};

constexpr uint8_t kMaskBit = 0x04;       // single mask register
constexpr uint8_t kTransferMask = 0x0C;  // mode register
constexpr uint8_t kMemoryToDevice = 0x08;
constexpr uint8_t kAutoInit = 0x10;
constexpr uint8_t kDown = 0x20;

constexpr int kChannels = 4;
}  // namespace dma

class Dma8237 {
 public:
  explicit Dma8237(Machine& machine);
  ~Dma8237();

  // The device side. Takes up to n bytes of a memory-to-device transfer on
  // `channel` into `out` and returns how many it took: fewer when the
  // channel is masked, is not set for reading memory, or reaches its
  // terminal count without auto-initialise.
  size_t read_for_device(int channel, uint8_t* out, size_t n);

  // Set while a device reads on another thread: memory is then read byte by
  // byte through atomics instead of copied in blocks.
  void set_concurrent(bool on) { concurrent_.store(on, std::memory_order_release); }

  // Runs before every access of the program to the controller's ports, so
  // that a device that moves its bytes lazily (in virtual time) can catch
  // up to the present first and the program sees the count as it stands.
  void set_before_access(std::function<void()> hook) { before_access_ = std::move(hook); }
  // Runs after a register write (a device stalled on a masked channel may
  // start again).
  void set_after_write(std::function<void()> hook) { after_write_ = std::move(hook); }

  // The registers, for tests and the device.
  bool masked(int channel) const { return (mask_.load(std::memory_order_acquire) >> channel) & 1; }
  uint8_t mode(int channel) const { return ch_[channel].mode.load(std::memory_order_relaxed); }
  uint16_t current_address(int channel) const { return static_cast<uint16_t>(ch_[channel].current.load() & 0xFFFF); }
  uint16_t current_count(int channel) const { return static_cast<uint16_t>(ch_[channel].current.load() >> 16); }
  uint16_t base_address(int channel) const { return ch_[channel].base_address.load(std::memory_order_relaxed); }
  uint16_t base_count(int channel) const { return ch_[channel].base_count.load(std::memory_order_relaxed); }
  uint8_t page(int channel) const { return ch_[channel].page.load(std::memory_order_relaxed); }

 private:
  struct Channel {
    std::atomic<uint16_t> base_address{0}, base_count{0};
    // current address in bits 15-0, current count in bits 31-16
    std::atomic<uint32_t> current{0};
    std::atomic<uint8_t> page{0};
    std::atomic<uint8_t> mode{0};
  };

  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
  void write_register(int channel, bool count, uint8_t value);
  uint8_t read_register(int channel, bool count);
  void set_mask(int channel, bool on);
  void copy_run(uint8_t* out, uint32_t page_base, uint32_t address, size_t run, bool down, bool concurrent);

  Machine& machine_;
  std::array<Channel, dma::kChannels> ch_;
  std::atomic<uint8_t> mask_{0x0F};  // all channels masked at power-on
  std::atomic<uint8_t> status_{0};   // terminal count bits, cleared by a status read
  bool flip_flop_high_ = false;      // the program's side only
  std::atomic<bool> concurrent_{false};
  std::function<void()> before_access_, after_write_;
  PortRange low_ports_, page_ports_;
};

}  // namespace pc
