#include "sound/modplay_card.h"

#include <cstdlib>

#include "sound/modplay_mixer.h"
#include "system/dpmi.h"
#include "system/ports.h"

namespace vorn {

uint16_t CardPort = 0;
uint8_t CardIrq = 0;
uint8_t CardDma = 0;
uint8_t PollMode = 0;
uint8_t Playing = 0;
LowMemoryBlock LowBlock{};

namespace {

// The selector of the program's code segment, for the vectors it installs.
constexpr uint16_t kCodeSelector = 0x0177;

// DSP ports, offsets from CardPort.
constexpr uint16_t kDspReset = 0x06;
constexpr uint16_t kDspReadData = 0x0A;
constexpr uint16_t kDspWrite = 0x0C;
constexpr uint16_t kDspStatus = 0x0E;
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr int kResetAttempts = 64;
constexpr int kResetDelayReads = 256;
constexpr int kResetWaitReads = 1024;
constexpr int kWriteWaitReads = 65536;

// Interrupt controllers.
constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr uint8_t kEoi = 0x20;

// The DMA controller's channel ports.
constexpr uint16_t kDmaMask = 0x0A, kDmaFlipFlop = 0x0C;
constexpr uint16_t count_port(uint8_t channel) { return static_cast<uint16_t>(2 * channel + 1); }

// ---- interrupt probe ---------------------------------------------------------

constexpr uint8_t kProbeLines[] = {2, 3, 5, 7, 10};
constexpr int kProbeChecks = 65536;
volatile uint8_t g_found_line = 0;  // written by the probe handler

template <uint8_t kLine>
void probe_handler() {
  g_found_line = kLine;
  inp(static_cast<uint16_t>(CardPort + kDspStatus));
  if (kLine >= 8) outp(kSlaveCommand, kEoi);
  outp(kMasterCommand, kEoi);
}
constexpr pc::Isr kProbeHandlers[] = {probe_handler<2>, probe_handler<3>, probe_handler<5>, probe_handler<7>,
                                      probe_handler<10>};

uint16_t read_masks() {
  uint8_t slave = inp(kSlaveMask);
  uint8_t master = inp(kMasterMask);
  return static_cast<uint16_t>(master | slave << 8);
}

// Returns the line the card interrupted on, or 0.
uint8_t probe_irq() {
  constexpr int kCount = sizeof kProbeLines;
  // The lines are masked again afterwards; those that were open before
  // (line 2, the cascade, at power-on) are opened again, or a card on line
  // 10 could never interrupt.
  uint16_t found_masks = read_masks();
  pc::FarPtr previous[kCount];
  for (int i = 0; i < kCount; ++i) {
    previous[i] = SetIrqVector(kProbeLines[i], {kProbeHandlers[i], kCodeSelector});
    SetIrqMask(kProbeLines[i], false);
  }
  g_found_line = 0;
  DspWrite(0xF2);
  for (int i = 0; i < kProbeChecks && g_found_line == 0; ++i) {
  }
  for (int i = kCount - 1; i >= 0; --i) {
    SetIrqMask(kProbeLines[i], true);
    SetIrqVector(kProbeLines[i], previous[i]);
  }
  for (uint8_t line : kProbeLines)
    if (!(found_masks >> line & 1)) SetIrqMask(line, false);
  return g_found_line;
}

// ---- output ------------------------------------------------------------------

pc::FarPtr g_previous_card{};
pc::FarPtr g_previous_timer{};

constexpr uint32_t kMixBufferOffset = 0, kClipTableOffset = 2048, kRingOffset = 4096;
constexpr uint32_t kVolumeAfterRing = 5120;          // first candidate behind the ring
constexpr uint32_t kMovedRingOffset = 4096 + 16896;  // 20992: behind the volume table
constexpr uint32_t round_up_256(uint32_t address) { return (address + 255) & ~uint32_t{255}; }

// The timer: channel 0, low then high byte, square wave.
constexpr uint16_t kPitControl = 0x43, kPitChannel0 = 0x40;
constexpr uint8_t kPitChannel0Mode3 = 0x36;
constexpr uint16_t kMixTimerDivisor = 52;  // about 22946 Hz: a poll every 1 or 2 samples

uint8_t time_constant(uint16_t rate) {
  // 256 - 10^6 / rate, kept to a byte as the DSP takes it.
  return static_cast<uint8_t>(256 - 1000000 / rate);
}

uint16_t read_count() {
  uint8_t low = inp(count_port(CardDma));
  uint8_t high = inp(count_port(CardDma));
  return static_cast<uint16_t>(low | high << 8);
}

}  // namespace

// ---- card primitives ---------------------------------------------------------

bool DspReset() {
  uint16_t reset = static_cast<uint16_t>(CardPort + kDspReset);
  for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
    outp(reset, 1);
    for (int i = 0; i < kResetDelayReads; ++i) inp(reset);
    outp(reset, 0);
    for (int i = 0; i < kResetWaitReads; ++i)
      if (inp(static_cast<uint16_t>(CardPort + kDspStatus)) & kReady) break;
    if (inp(static_cast<uint16_t>(CardPort + kDspReadData)) == kResetAnswer) return true;
  }
  return false;
}

void DspWrite(uint8_t value) {
  uint16_t port = static_cast<uint16_t>(CardPort + kDspWrite);
  // A DSP that never gets ready is written to all the same.
  for (int i = 0; i < kWriteWaitReads; ++i)
    if (!(inp(port) & kReady)) break;
  outp(port, value);
}

pc::FarPtr SetIrqVector(uint8_t line, pc::FarPtr handler) {
  dpmi::Version v = dpmi::get_version();
  uint8_t vector = static_cast<uint8_t>(line < 8 ? v.master_base + line : v.slave_base + line - 8);
  pc::FarPtr previous = dpmi::getvect(vector);
  dpmi::setvect(vector, handler);
  return previous;
}

void SetIrqMask(uint8_t line, bool masked) {
  uint16_t masks = read_masks();
  uint16_t bit = static_cast<uint16_t>(1u << line);
  masks = static_cast<uint16_t>(masked ? masks | bit : masks & ~bit);
  outp(kMasterMask, static_cast<uint8_t>(masks & 0xFF));
  outp(kSlaveMask, static_cast<uint8_t>(masks >> 8));
}

uint16_t DmaPosition() {
  outp(kDmaFlipFlop, 0);
  // The count moves while it is read a byte at a time; two readings close
  // together are taken as one that was not torn.
  uint16_t last = read_count();
  for (;;) {
    uint16_t next = read_count();
    int difference = std::abs(static_cast<int>(next) - static_cast<int>(last));
    last = next;
    if (difference <= 16) break;
  }
  return static_cast<uint16_t>(1024 - last);
}

LowBlockLayout LayOutLowBlock(uint32_t linear) {
  LowBlockLayout layout{kMixBufferOffset, kClipTableOffset, kRingOffset, 0};
  uint32_t ring = linear + kRingOffset;
  if ((ring & 0xFFFF) + kDmaBufferBytes > 0xFFFF) {
    layout.volume_table = round_up_256(linear + kRingOffset) - linear;
    layout.dma_buffer = kMovedRingOffset;
  } else {
    layout.volume_table = round_up_256(linear + kVolumeAfterRing) - linear;
  }
  return layout;
}

void DmaSetup() {
  uint8_t d = CardDma;
  uint32_t address = LowBlock.linear + LayOutLowBlock(LowBlock.linear).dma_buffer;
  outp(kDmaMask, static_cast<uint8_t>(d + 4));
  outp(kDmaFlipFlop, 0);
  outp(0x0B, static_cast<uint8_t>(0x58 + d));  // single, auto-initialise, memory to card
  outp(static_cast<uint16_t>(2 * d), static_cast<uint8_t>(address & 0xFF));
  outp(static_cast<uint16_t>(2 * d), static_cast<uint8_t>(address >> 8 & 0xFF));
  outp(count_port(d), 0xFF);  // count 1023: the whole ring
  outp(count_port(d), 0x03);
  constexpr uint16_t kPagePorts[4] = {0x87, 0x83, 0x81, 0x82};
  outp(kPagePorts[d & 3], static_cast<uint8_t>(address >> 16 & 0xFF));
  outp(kDmaMask, d);
}

void DspStart(uint16_t rate) {
  DspWrite(0xD1);
  DspWrite(0x40);
  DspWrite(time_constant(rate));
  // Single-cycle output of 65536 bytes: the DMA controller goes round the
  // ring by itself; the length only sets when the card interrupts.
  DspWrite(0x14);
  DspWrite(0xFF);
  DspWrite(0xFF);
}

void CardInterrupt() {
  if (CardIrq >= 8) outp(kSlaveCommand, kEoi);
  outp(kMasterCommand, kEoi);
  inp(static_cast<uint16_t>(CardPort + kDspStatus));
  DspWrite(0x14);
  DspWrite(0xFF);
  DspWrite(0xFF);
}

void TimerInterrupt() {
  if (PollOutput() == PollResult::waiting_in_first_half) {
    // The previous handler (the system's tick) acknowledges the interrupt.
    if (g_previous_timer.handler) g_previous_timer.handler();
    return;
  }
  outp(kMasterCommand, kEoi);
}

bool StartOutput(uint16_t rate, uint8_t voices, uint16_t port, uint8_t irq, uint8_t dma, uint8_t pollMode) {
  if (Playing != 0) return false;
  // A rate of 0 would divide by zero in the time constant.
  if (rate == 0) return false;
  PollMode = pollMode;
  MixRate = rate;
  MixVoices = voices;
  CardPort = port;
  CardIrq = irq;
  CardDma = dma;
  if (!DspReset()) return false;
  InitMixer();

  uint16_t selector = 0;
  uint32_t linear = 0;
  if (!dpmi::alloc_dos_memory(kLowBlockParagraphs, selector, linear)) return false;
  LowBlock = {selector, linear};
  LowBlockLayout layout = LayOutLowBlock(linear);
  uint8_t* block = dpmi::linear(linear);
  MixBuffer = reinterpret_cast<int32_t*>(block + layout.mix_buffer);
  ClipTable = block + layout.clip_table;
  DmaBuffer = block + layout.dma_buffer;
  VolumeTable = reinterpret_cast<int8_t*>(block + layout.volume_table);
  RingPosition = DmaPosition;
  BuildMixTables();

  DmaSetup();
  g_previous_card = SetIrqVector(CardIrq, {CardInterrupt, kCodeSelector});
  SetIrqMask(CardIrq, false);
  DspStart(rate);
  if (PollMode == 0) {
    g_previous_timer = SetIrqVector(0, {TimerInterrupt, kCodeSelector});
    outp(kPitControl, kPitChannel0Mode3);
    outp(kPitChannel0, static_cast<uint8_t>(kMixTimerDivisor & 0xFF));
    outp(kPitChannel0, static_cast<uint8_t>(kMixTimerDivisor >> 8));
  }
  Playing = 1;
  return true;
}

void StopOutput() {
  if (Playing != 1) return;
  if (PollMode == 0) {
    outp(kPitControl, kPitChannel0Mode3);
    outp(kPitChannel0, 0x00);  // divisor 65536: the standard 18.2 Hz
    outp(kPitChannel0, 0x00);
    SetIrqVector(0, g_previous_timer);
  }
  DspReset();
  DspWrite(0xD3);
  SetIrqMask(CardIrq, true);
  SetIrqVector(CardIrq, g_previous_card);
  outp(kDmaMask, static_cast<uint8_t>(CardDma + 4));
  dpmi::free_dos_memory(LowBlock.selector);
  Playing = 0;
}

int MODDetectCard(uint16_t& port, uint8_t& irq, uint8_t& dma) {
  if (Playing) {
    port = CardPort;
    irq = CardIrq;
    dma = CardDma;
    return -1;
  }
  constexpr uint16_t kPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  bool found = false;
  for (uint16_t p : kPorts) {
    CardPort = p;
    if (DspReset()) {
      found = true;
      break;
    }
  }
  if (!found) {
    port = 0;
    irq = 0;
    dma = 0;
    return -1;
  }
  uint8_t line = probe_irq();
  port = CardPort;
  irq = line;
  dma = 1;
  return line ? 0 : -1;
}

}  // namespace vorn
