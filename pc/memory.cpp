/*
 * Hands out conventional blocks from the emulated first megabyte and pool blocks from the host's
 * heap. Conventional blocks exist only as spans recorded by selector, while pool blocks are host
 * allocations charged against a fixed budget.
 */
#include "pc/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc {

Memory::Memory(uint64_t pool_bytes) : real_(kRealMemorySize, 0), pool_size_(pool_bytes) {}

Memory::~Memory() {
  for (auto& [block, size] : pool_blocks_) std::free(block);
}

std::optional<ConventionalBlock> Memory::alloc_conventional(uint16_t paragraphs) {
  if (paragraphs == 0) return std::nullopt;
  uint32_t candidate = kFirstSegment;
  // Spans sorted by segment, to find the first gap that fits.
  std::map<uint16_t, uint16_t> used;
  for (auto& [sel, span] : conventional_) used[span.segment] = span.paragraphs;
  for (auto& [seg, len] : used) {
    // With spans at 0x1000 and 0x1020, each 0x10 long, a request for 0x10 moves to 0x1010 and
    // stops there, as it ends exactly at 0x1020.
    if (candidate + paragraphs <= seg) break;
    candidate = std::max<uint32_t>(candidate, seg + len);
  }
  if (candidate + paragraphs > kEndSegment) return std::nullopt;
  uint16_t selector = next_selector_;
  next_selector_ = static_cast<uint16_t>(next_selector_ + 8);
  conventional_[selector] = {static_cast<uint16_t>(candidate), paragraphs};
  return ConventionalBlock{selector, static_cast<uint16_t>(candidate)};
}

bool Memory::free_conventional(uint16_t selector) { return conventional_.erase(selector) == 1; }

void* Memory::pool_alloc(size_t bytes, bool zeroed) {
  // Rounded up to 16 bytes plus the header: 20 bytes cost 32 + 16 = 48.
  size_t cost = ((bytes + 15) & ~size_t{15}) + kBlockOverhead;
  if (pool_used_ + cost > pool_size_) return nullptr;
  // An empty request still gets one byte, so null always means failure.
  void* block = zeroed ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  pool_used_ += cost;
  pool_blocks_[block] = cost;
  return block;
}

void Memory::pool_free(void* block) {
  auto it = pool_blocks_.find(block);
  // Null and unknown pointers are ignored, leaving the count unchanged.
  if (it == pool_blocks_.end()) return;
  pool_used_ -= it->second;
  std::free(block);
  pool_blocks_.erase(it);
}

}  // namespace pc
