// Included before every file of the web build. Debian's emscripten ships a
// C++ library that lacks std::atomic_ref; the machine uses it for the bytes
// of the card's ring that the desktop's audio thread shares. The page runs
// on one thread, so the loads and stores below need only the compiler's
// atomic builtins.
#pragma once

#ifdef __cplusplus
#include <atomic>
#include <version>

#if !defined(__cpp_lib_atomic_ref)
namespace std {
template <typename T>
class atomic_ref {
 public:
  explicit atomic_ref(T& object) : object_(&object) {}
  T load(memory_order order = memory_order_seq_cst) const { return __atomic_load_n(object_, static_cast<int>(order)); }
  void store(T value, memory_order order = memory_order_seq_cst) const {
    __atomic_store_n(object_, value, static_cast<int>(order));
  }

 private:
  T* object_;
};
}  // namespace std
#endif
#endif
