// The card output: plays the mixer's 1024-byte ring as 8-bit mono through a
// Sound Blaster by auto-initialising DMA, restarts the DSP from the card's
// interrupt, and hooks the timer interrupt so that the mixer's poll runs.
// Also the card primitives and the card detection of the set-up.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace vorn {

extern uint16_t CardPort;
extern uint8_t CardIrq;   // 2, 3, 5, 7 or 10 after detection
extern uint8_t CardDma;   // 0..3
extern uint8_t PollMode;  // 0: the poll runs from the timer interrupt; else from MODPOLL
extern uint8_t Playing;   // 1 while the output runs

// The low-memory block: 22016 bytes of conventional memory holding the
// mixer's buffers and the ring.
constexpr uint16_t kLowBlockParagraphs = 0x560;
constexpr uint32_t kLowBlockBytes = kLowBlockParagraphs * 16u;
struct LowMemoryBlock {
  uint16_t selector;  // to free it
  uint32_t linear;    // where it lies; linear = physical below 1 MB
};
extern LowMemoryBlock LowBlock;

// Where the buffers lie, as offsets from the block's start.
struct LowBlockLayout {
  uint32_t mix_buffer, clip_table, dma_buffer, volume_table;
};
// The ring must not reach a 64 KB boundary (the DMA controller's address
// counter does not carry into the page), so a ring that would is moved
// behind the volume table.
LowBlockLayout LayOutLowBlock(uint32_t linear);

// Start and stop, for the sequencer.
bool StartOutput(uint16_t rate, uint8_t voices, uint16_t port, uint8_t irq, uint8_t dma, uint8_t pollMode);
void StopOutput();

// Card primitives.
bool DspReset();
void DspWrite(uint8_t value);
pc::FarPtr SetIrqVector(uint8_t line, pc::FarPtr handler);  // returns the previous one
void SetIrqMask(uint8_t line, bool masked);
uint16_t DmaPosition();  // 1..1024 in the ring; below 512: the first half plays

// The steps of the output start, and the two interrupt handlers.
void DmaSetup();
void DspStart(uint16_t rate);
void CardInterrupt();
void TimerInterrupt();

// The card scan and interrupt probe: 0 when a card was found, -1 otherwise.
// The out-parameters are always written (not meaningful while the output
// runs).
int MODDetectCard(uint16_t& port, uint8_t& irq, uint8_t& dma);

}  // namespace vorn
