// A 64-bit FNV-1a digest, for outputs too large to keep whole in a golden
// file or a test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace test_support {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325u;

inline uint64_t fnv1a(const uint8_t* bytes, size_t count, uint64_t h = kFnvBasis) {
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001b3u;
  return h;
}

}  // namespace test_support
