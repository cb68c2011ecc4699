// The Sound Blaster: its DSP and mixer at the configured base port B, its
// interrupt line and its 8-bit DMA channel.
//
//   port    write                          read
//   B+0x04  mixer register index           -
//   B+0x05  mixer register value           mixer register value
//   B+0x06  reset: 1, then 0               -
//   B+0x0A  -                              DSP data (0xAA after a reset; the last byte again when empty)
//   B+0x0C  DSP command or argument        bit 7 = 1 busy (this DSP is always ready)
//   B+0x0E  -                              bit 7 = 1 data waiting; acknowledges the 8-bit interrupt
//
//   DSP command           arguments              does
//   0x10 direct output    sample                 plays one byte at once
//   0x14 8-bit output     length-1 low, high     single-cycle DMA output of length bytes
//   0x40 time constant    tc                     sample period 256 - tc microseconds
//   0xD1 / 0xD3           -                      speaker on / off
//   0xE1 version          -                      answers major, minor
//   0xF2 interrupt        -                      raises the line once
//   anything else is ignored.
//
// Playing: once an 8-bit output is running, the card takes one byte per
// sample period from its DMA channel; after `length` bytes it raises its
// line and stops until the next 0x14. A masked channel stalls it: the
// periods pass without bytes. There are two ways of pacing it:
//   timed   (virtual time; real time without an audio device): the card is a
//           Timed device and takes its bytes at their exact machine times, in
//           batches: at its events (every 256 bytes and at the end of each
//           transfer) and whenever the program touches the DMA controller,
//           so the count the program reads is always up to date;
//   device  (real time with an audio device): the host's audio callback
//           pulls the bytes on its own thread and the line is raised from
//           there (raise_irq_async). The program takes that interrupt only
//           at its next delivery point, so after a transfer's end the card
//           goes on taking bytes (up to 92 ms) and counts them against the
//           restart, as the original card's restart came within a sample.
//
// Late refills: a program that plays a ring by auto-initialising DMA
// refills one half while the card plays the other. The card keeps what it
// played of each half and counts a half that it plays again exactly as
// before: a refill that came too late. A half that holds one level
// throughout is not counted (silence refilled with silence sounds the same).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

class Machine;

namespace sb {
constexpr uint16_t kMixerIndex = 0x04;
constexpr uint16_t kMixerData = 0x05;
constexpr uint16_t kReset = 0x06;
constexpr uint16_t kReadData = 0x0A;
constexpr uint16_t kWrite = 0x0C;   // write: command; read: write status
constexpr uint16_t kStatus = 0x0E;  // read: data waiting, interrupt acknowledge
constexpr uint16_t kPortCount = 0x10;

constexpr uint8_t kBusy = 0x80;
constexpr uint8_t kDataWaiting = 0x80;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kSilence = 0x80;

constexpr uint8_t kDirectOutput = 0x10;
constexpr uint8_t kOutput8 = 0x14;
constexpr uint8_t kTimeConstant = 0x40;
constexpr uint8_t kSpeakerOn = 0xD1;
constexpr uint8_t kSpeakerOff = 0xD3;
constexpr uint8_t kVersion = 0xE1;
constexpr uint8_t kForceInterrupt = 0xF2;

constexpr uint8_t kMixerReset = 0x00;
constexpr uint8_t kMixerVoice = 0x04;
constexpr uint8_t kMixerMaster = 0x22;
constexpr uint8_t kMixerFm = 0x26;
}  // namespace sb

class SoundBlaster : public Timed {
 public:
  explicit SoundBlaster(Machine& machine);
  ~SoundBlaster() override;
  SoundBlaster(const SoundBlaster&) = delete;
  SoundBlaster& operator=(const SoundBlaster&) = delete;

  // Every byte the card plays goes to the attached sinks with its machine
  // time, on the thread that plays it (the program's in timed pacing, the
  // audio thread in device pacing). At most kMaxSinks at once.
  static constexpr int kMaxSinks = 4;
  bool attach_sink(AudioSink* sink);
  void detach_sink(AudioSink* sink);  // waits until the sink is no longer in use

  // Device pacing on or off (the host's audio device). Off again waits until
  // the audio thread has left the card.
  void set_device_pacing(bool on);
  bool device_pacing() const { return device_pacing_.load(std::memory_order_acquire); }
  // The audio thread: the next n output bytes. Where the card plays nothing
  // the output holds its last level, as the card's converter did.
  void pull(uint8_t* out, size_t n);

  // State, for tests and the host.
  int rate_hz() const { return 1000000 / (256 - time_constant_.load(std::memory_order_relaxed)); }
  bool speaker() const { return speaker_.load(std::memory_order_relaxed); }
  bool transferring() const { return active_.load(std::memory_order_acquire); }
  uint8_t mixer_register(uint8_t index) const { return mixer_[index]; }
  // Halves of an auto-initialising ring played again without a refill.
  uint64_t halves_played_again() const { return replays_.load(std::memory_order_relaxed); }

  Ticks next_event() const override;
  void on_event(Ticks at) override;

 private:
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
  void command_byte(uint8_t value);
  void run_command();
  void reset_dsp();
  void reset_mixer();
  void start_output(uint32_t length);
  void set_time_constant(uint8_t tc);

  // Timed pacing: slot k of the current grid is played at
  // epoch + k * (256 - tc) microseconds, in whole machine ticks.
  static constexpr int64_t kMicro = 1000000;
  Ticks slot_time(int64_t k) const {
    int64_t period = 256 - time_constant_.load(std::memory_order_relaxed);
    return epoch_ + k * period * kPitHz / kMicro;
  }
  int64_t slots_until(Ticks t) const;  // slots at or before t
  // Plays the bytes due by t. The program looks at the controller far more
  // often than a byte falls due, so that case is told apart here, inline.
  void catch_up(Ticks t) {
    if (t >= next_slot_at_) play_due(t);
  }
  void play_due(Ticks t);
  // After the grid or the transfer changed: where the next byte falls, and
  // the scheduler told that the card's event may have come earlier.
  void retimed();
  void mark_next_slot();

  // Takes up to n bytes from the DMA channel, watching the ring's halves.
  size_t take(uint8_t* out, size_t n);
  void watch_ring(uint16_t address, const uint8_t* bytes, size_t n);
  void finish_pass(int h);
  void emit(const uint8_t* bytes, size_t n, Ticks at);
  // Waits until the audio thread is out of pull().
  void quiesce() const;

  Machine& machine_;
  uint16_t base_;
  int irq_, dma_channel_;

  // DSP command state (the program's side).
  uint8_t command_ = 0;
  int args_needed_ = 0, args_have_ = 0;
  uint8_t args_[2] = {0, 0};
  bool in_reset_ = false;
  std::deque<uint8_t> answers_;
  uint8_t last_answer_ = 0xFF;
  uint8_t mixer_index_ = 0;
  std::array<uint8_t, 256> mixer_{};

  // Shared with the audio thread.
  std::atomic<uint8_t> time_constant_{0};
  std::atomic<bool> speaker_{false};
  std::atomic<bool> active_{false};
  std::atomic<uint32_t> remaining_{0};
  // Device pacing: bytes taken after a transfer's end while its restart is
  // on its way (at most kMaxOverrun, 92 ms), and whether that may happen.
  static constexpr uint32_t kMaxOverrun = 2048;
  std::atomic<uint32_t> overrun_{0};
  std::atomic<bool> overrun_armed_{false};
  std::atomic<uint8_t> level_{sb::kSilence};
  std::atomic<bool> device_pacing_{false};
  std::atomic<bool> busy_{false};
  std::array<std::atomic<AudioSink*>, kMaxSinks> sinks_{};

  // The ring's halves as last played, on the thread that plays (the
  // program's or the audio thread; never both at once).
  struct RingWatch {
    uint16_t base = 0;
    uint32_t half = 0;  // bytes; 0: no ring being watched
    std::vector<uint8_t> last[2], pass[2];
    bool have_last[2] = {false, false};
    int64_t filled[2] = {-1, -1};  // bytes of the pass so far, -1 when it began mid-way
  } watch_;
  std::atomic<uint64_t> replays_{0};

  // Timed pacing (the program's side only).
  Ticks epoch_ = 0;
  int64_t index_ = 0;            // next slot to play
  Ticks next_slot_at_ = kNever;  // its time; kNever while no byte can fall due here

  PortRange ports_;
};

}  // namespace pc
