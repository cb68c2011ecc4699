// A fuzz target's input, read a field at a time; past its end every field
// reads 0, so that any input, however short, is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t word() {  // four bytes, the lowest first
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(byte()) << (8 * k);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};
