// The machine as the show's code reaches it: port input and output, the
// processor's flags, and the moments the machine sees besides port accesses.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace vorn {

inline uint8_t inp(uint16_t port) { return pc::machine().inp(port); }
inline void outp(uint16_t port, uint8_t value) { pc::machine().outp(port, value); }
inline void cli() { pc::machine().cli(); }
inline void sti() { pc::machine().sti(); }

// The flags register (pushfd / popfd); the identification flag toggles only
// on a Pentium-class processor.
constexpr uint32_t kIdFlag = pc::Machine::kIdFlag;
inline uint32_t flags() { return pc::machine().flags(); }
inline void set_flags(uint32_t value) { pc::machine().set_flags(value); }

// A store to the machine's memory that it sees as an instruction: time
// catches up there, devices run and interrupts are delivered.
inline void memory_written() { pc::machine().delivery_point(); }
// One more frame shown (in virtual time the clock moves by a frame period).
inline void frame_shown() { pc::machine().frame_counted(); }
// The machine's clock: milliseconds since it was switched on.
inline int64_t clock_ms() { return pc::ms_for(pc::machine().clock().now()); }

}  // namespace vorn
