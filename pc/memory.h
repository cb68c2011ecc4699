// Memory of the emulated machine.
//
// - Real memory: the first megabyte, byte-addressed by linear address. The
//   DOS extender hands out conventional blocks from it (DPMI 0100h/0101h) with
//   their linear addresses, which the DMA controller reads; the VGA's
//   picture lives at 0xA0000, the monochrome page at 0xB0000.
// - The extender pool: the protected-mode heap. Allocations are real host
//   memory, but every byte is counted against the pool's size, so that the
//   free-memory figures fall as the show loads and the start-up floors bite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pc {

constexpr uint32_t kRealMemorySize = 0x100000;

struct ConventionalBlock {
  uint16_t selector;  // to free it
  uint16_t segment;   // linear address = segment * 16
  uint32_t linear() const { return static_cast<uint32_t>(segment) << 4; }
};

class Memory {
 public:
  explicit Memory(uint64_t pool_bytes);
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Real memory. The caller keeps linear + length within the first megabyte.
  uint8_t* real(uint32_t linear) { return real_.data() + linear; }
  const uint8_t* real(uint32_t linear) const { return real_.data() + linear; }

  // Conventional blocks, first fit between segment 0x1000 and 0xA000.
  std::optional<ConventionalBlock> alloc_conventional(uint16_t paragraphs);
  bool free_conventional(uint16_t selector);

  // The extender pool.
  void* pool_alloc(size_t bytes, bool zeroed);
  void pool_free(void* block);
  uint64_t pool_size() const { return pool_size_; }
  uint64_t pool_used() const { return pool_used_; }
  // The largest block the extender could still hand out, in bytes.
  uint64_t largest_free() const { return pool_used_ < pool_size_ ? pool_size_ - pool_used_ : 0; }

 private:
  static constexpr uint16_t kFirstSegment = 0x1000, kEndSegment = 0xA000;
  static constexpr size_t kBlockOverhead = 16;  // the extender's own header

  std::vector<uint8_t> real_;
  struct Span {
    uint16_t segment, paragraphs;
  };
  std::map<uint16_t, Span> conventional_;  // by selector
  uint16_t next_selector_ = 0x100;

  uint64_t pool_size_;
  uint64_t pool_used_ = 0;
  std::map<void*, size_t> pool_blocks_;
};

}  // namespace pc
