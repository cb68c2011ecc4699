#include "pc/dma8237.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint32_t pack(uint32_t address, uint32_t count) { return (address & 0xFFFF) | (count & 0xFFFF) << 16; }

// The page ports sit between 0x81 and 0x87; the ones between belong to no
// channel of this controller.
constexpr uint16_t kFirstPagePort = 0x81, kPagePortCount = 7;

int channel_of_page_port(uint16_t port) {
  for (int c = 0; c < dma::kChannels; ++c)
    if (dma::kPagePorts[c] == port) return c;
  return -1;
}

// A byte of memory that the program may be writing on its own thread: read
// through the aligned 8-byte word that holds it, as such memory is shared
// (a program writes a buffer played meanwhile in whole words).
uint8_t shared_byte(uint8_t* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  auto* word = reinterpret_cast<uint64_t*>(at & ~uintptr_t{7});
  const uint64_t w = std::atomic_ref<uint64_t>(*word).load(std::memory_order_relaxed);
  return static_cast<uint8_t>(w >> (at & 7) * 8);  // little-endian
}

}  // namespace

void Dma8237::copy_run(uint8_t* out, uint32_t page_base, uint32_t address, size_t run, bool down, bool concurrent) {
  Memory& memory = machine_.memory();
  if (!concurrent && !down && page_base + address + run <= kRealMemorySize) {
    std::memcpy(out, memory.real(page_base + address), run);
    return;
  }
  for (size_t i = 0; i < run; ++i) {
    uint32_t physical = page_base + static_cast<uint32_t>(down ? address - i : address + i);
    uint8_t byte = 0xFF;  // above the first megabyte nothing answers
    if (physical < kRealMemorySize) {
      uint8_t* p = memory.real(physical);
      byte = concurrent ? shared_byte(p) : *p;
    }
    out[i] = byte;
  }
}

Dma8237::Dma8237(Machine& machine) : machine_(machine) {
  low_ports_ =
      PortRange(machine.bus(), 0x00, 0x10,
                {[this](uint16_t port) { return read(port); }, [this](uint16_t port, uint8_t v) { write(port, v); }});
  page_ports_ =
      PortRange(machine.bus(), kFirstPagePort, kPagePortCount,
                {[this](uint16_t port) { return read(port); }, [this](uint16_t port, uint8_t v) { write(port, v); }});
}

Dma8237::~Dma8237() = default;

uint8_t Dma8237::read(uint16_t port) {
  if (before_access_) before_access_();
  if (port < 0x08) return read_register(port >> 1, port & 1);
  if (port == dma::kStatus) return status_.exchange(0);
  if (int c = channel_of_page_port(port); c >= 0) return ch_[c].page.load(std::memory_order_relaxed);
  return 0xFF;
}

void Dma8237::write(uint16_t port, uint8_t value) {
  if (before_access_) before_access_();
  int c = value & 3;
  if (port < 0x08) {
    write_register(port >> 1, port & 1, value);
  } else if (port == dma::kSingleMask) {
    set_mask(c, value & dma::kMaskBit);
  } else if (port == dma::kMode) {
    ch_[c].mode.store(value, std::memory_order_relaxed);
  } else if (port == dma::kFlipFlop) {
    flip_flop_high_ = false;
  } else if (port == dma::kMasterClear) {
    mask_.store(0x0F, std::memory_order_release);
    status_.store(0);
    flip_flop_high_ = false;
  } else if (port == dma::kClearMasks) {
    mask_.store(0, std::memory_order_release);
  } else if (port == dma::kAllMasks) {
    mask_.store(value & 0x0F, std::memory_order_release);
  } else if (int p = channel_of_page_port(port); p >= 0) {
    ch_[p].page.store(value, std::memory_order_relaxed);
  }
  if (after_write_) after_write_();
}

void Dma8237::set_mask(int channel, bool on) {
  uint8_t bit = static_cast<uint8_t>(1u << channel);
  if (on)
    mask_.fetch_or(bit, std::memory_order_acq_rel);
  else
    mask_.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_acq_rel);
}

uint8_t Dma8237::read_register(int channel, bool count) {
  uint32_t cur = ch_[channel].current.load(std::memory_order_acquire);
  uint16_t value = static_cast<uint16_t>(count ? cur >> 16 : cur & 0xFFFF);
  bool high = flip_flop_high_;
  flip_flop_high_ = !flip_flop_high_;
  return static_cast<uint8_t>(high ? value >> 8 : value & 0xFF);
}

void Dma8237::write_register(int channel, bool count, uint8_t value) {
  Channel& c = ch_[channel];
  bool high = flip_flop_high_;
  flip_flop_high_ = !flip_flop_high_;
  auto merge = [&](uint16_t old) {
    return static_cast<uint16_t>(high ? (old & 0x00FF) | value << 8 : (old & 0xFF00) | value);
  };
  // Base and current register take the byte together.
  auto& base = count ? c.base_count : c.base_address;
  base.store(merge(base.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  uint32_t cur = c.current.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    uint16_t address = static_cast<uint16_t>(cur & 0xFFFF), n = static_cast<uint16_t>(cur >> 16);
    next = count ? pack(address, merge(n)) : pack(merge(address), n);
  } while (!c.current.compare_exchange_weak(cur, next, std::memory_order_acq_rel));
}

size_t Dma8237::read_for_device(int channel, uint8_t* out, size_t n) {
  if (channel < 0 || channel >= dma::kChannels) return 0;  // 16-bit channels are not modelled
  Channel& c = ch_[channel];
  uint8_t mode = c.mode.load(std::memory_order_relaxed);
  if ((mode & dma::kTransferMask) != dma::kMemoryToDevice) return 0;
  bool down = mode & dma::kDown;
  bool concurrent = concurrent_.load(std::memory_order_acquire);
  uint32_t page_base = static_cast<uint32_t>(c.page.load(std::memory_order_relaxed)) << 16;
  size_t done = 0;
  while (done < n && !masked(channel)) {
    uint32_t cur = c.current.load(std::memory_order_acquire);
    uint32_t address = cur & 0xFFFF, count = cur >> 16;
    // A run ends at the terminal count or where the address wraps in its page.
    size_t run = std::min<size_t>(n - done, count + 1);
    run = std::min<size_t>(run, down ? address + 1 : 0x10000 - address);
    copy_run(out + done, page_base, address, run, down, concurrent);
    done += run;
    uint32_t next_address = down ? address - run : address + run;
    uint32_t next;
    bool terminal = run == count + 1;
    if (!terminal) {
      next = pack(next_address, count - run);
    } else if (mode & dma::kAutoInit) {
      next = pack(c.base_address.load(std::memory_order_relaxed), c.base_count.load(std::memory_order_relaxed));
    } else {
      next = pack(next_address, 0xFFFF);
    }
    // On another thread the program may have rewritten the registers
    // meanwhile: its values win. On the program's own thread it cannot have.
    bool stored = concurrent ? c.current.compare_exchange_strong(cur, next, std::memory_order_acq_rel)
                             : (c.current.store(next, std::memory_order_release), true);
    if (stored && terminal) {
      status_.fetch_or(static_cast<uint8_t>(1u << channel));
      if (!(mode & dma::kAutoInit)) set_mask(channel, true);
    }
  }
  return done;
}

}  // namespace pc
