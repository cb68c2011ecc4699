#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {
namespace {

void eoi_master() { machine().outp(0x20, Pic::kEoi); }

void eoi_slave() {
  machine().outp(0xA0, Pic::kEoi);
  machine().outp(0x20, Pic::kEoi);
}

void bios_timer() {
  machine().call_vector(0x1C);
  eoi_master();
}

void bios_keyboard() {
  Machine& m = machine();
  m.inp(0x60);  // the BIOS keyboard buffer is not modelled: nothing reads it
  uint8_t b = m.inp(0x61);
  m.outp(0x61, b | 0x80);
  m.outp(0x61, b & 0x7F);
  eoi_master();
}

void bios_user_tick() {}

}  // namespace

void install_bios_vectors(Machine& m) {
  for (int line = 0; line < 8; ++line)
    m.set_vector(static_cast<uint8_t>(Pic::kMasterBase + line), {eoi_master, 0xF000});
  for (int line = 0; line < 8; ++line) m.set_vector(static_cast<uint8_t>(Pic::kSlaveBase + line), {eoi_slave, 0xF000});
  m.set_vector(Pic::kMasterBase + 0, {bios_timer, 0xF000});
  m.set_vector(Pic::kMasterBase + 1, {bios_keyboard, 0xF000});
  m.set_vector(0x1C, {bios_user_tick, 0xF000});
}

}  // namespace pc
