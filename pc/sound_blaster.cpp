#include "pc/sound_blaster.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "pc/dma8237.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Timed pacing hands its bytes on at least this often (11.5 ms at 22222 Hz),
// so that a capture's sound keeps up with its pictures.
constexpr int64_t kEventBytes = 256;
constexpr size_t kBatchBytes = 4096;

struct CommandInfo {
  uint8_t code;
  int args;
};
constexpr CommandInfo kCommands[] = {
    {sb::kDirectOutput, 1}, {sb::kOutput8, 2}, {sb::kTimeConstant, 1},   {sb::kSpeakerOn, 0},
    {sb::kSpeakerOff, 0},   {sb::kVersion, 0}, {sb::kForceInterrupt, 0},
};

// This model's levels after a mixer reset (register 0): voice, master and
// FM at the middle of their range, everything else off.
void power_on_levels(std::array<uint8_t, 256>& mixer) {
  mixer.fill(0);
  mixer[sb::kMixerVoice] = 0x99;
  mixer[sb::kMixerMaster] = 0x99;
  mixer[sb::kMixerFm] = 0x99;
}

// The AT bus wires a card's line 2 to the second controller's line 9.
int bus_line(int card_line) { return card_line == 2 ? 9 : card_line; }

}  // namespace

SoundBlaster::SoundBlaster(Machine& machine)
    : machine_(machine),
      base_(machine.config().sb_port),
      irq_(bus_line(machine.config().sb_irq)),
      dma_channel_(machine.config().sb_dma) {
  reset_mixer();
  ports_ = PortRange(machine.bus(), base_, sb::kPortCount,
                     {[this](uint16_t port) { return read(static_cast<uint16_t>(port - base_)); },
                      [this](uint16_t port, uint8_t v) { write(static_cast<uint16_t>(port - base_), v); }});
  machine.dma().set_before_access([this] { catch_up(machine_.now()); });
  machine.scheduler().add(this);
}

SoundBlaster::~SoundBlaster() {
  set_device_pacing(false);
  machine_.scheduler().remove(this);
  machine_.dma().set_before_access(nullptr);
}

bool SoundBlaster::attach_sink(AudioSink* sink) {
  for (auto& slot : sinks_) {
    AudioSink* empty = nullptr;
    if (slot.compare_exchange_strong(empty, sink)) return true;
  }
  return false;
}

void SoundBlaster::detach_sink(AudioSink* sink) {
  for (auto& slot : sinks_) {
    AudioSink* expected = sink;
    slot.compare_exchange_strong(expected, nullptr);
  }
  quiesce();
}

void SoundBlaster::set_device_pacing(bool on) {
  if (on == device_pacing()) return;
  if (on) catch_up(machine_.now());
  machine_.dma().set_concurrent(on);
  device_pacing_.store(on, std::memory_order_seq_cst);
  if (!on) {
    quiesce();
    // Timed pacing goes on from the present.
    epoch_ = machine_.now();
    index_ = 1;
  }
  retimed();
}

void SoundBlaster::quiesce() const {
  while (busy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

// ---- ports -----------------------------------------------------------------

uint8_t SoundBlaster::read(uint16_t offset) {
  switch (offset) {
    case sb::kMixerData: return mixer_[mixer_index_];
    case sb::kReadData:
      if (!answers_.empty()) {
        last_answer_ = answers_.front();
        answers_.pop_front();
      }
      return last_answer_;
    case sb::kWrite: return static_cast<uint8_t>(~sb::kBusy);
    case sb::kStatus:
      // Reading here acknowledges the 8-bit interrupt; the line is an edge
      // on the controller, so nothing is left to clear.
      return answers_.empty() ? static_cast<uint8_t>(~sb::kDataWaiting) : 0xFF;
    default: return 0xFF;
  }
}

void SoundBlaster::write(uint16_t offset, uint8_t value) {
  switch (offset) {
    case sb::kMixerIndex: mixer_index_ = value; break;
    case sb::kMixerData:
      if (mixer_index_ == sb::kMixerReset)
        reset_mixer();
      else
        mixer_[mixer_index_] = value;
      break;
    case sb::kReset:
      if (value & 1) {
        in_reset_ = true;
      } else if (in_reset_) {
        in_reset_ = false;
        reset_dsp();
      }
      break;
    case sb::kWrite: command_byte(value); break;
    default: break;
  }
}

void SoundBlaster::reset_mixer() { power_on_levels(mixer_); }

void SoundBlaster::reset_dsp() {
  catch_up(machine_.now());
  active_.store(false, std::memory_order_seq_cst);
  quiesce();
  mark_next_slot();
  remaining_.store(0);
  overrun_.store(0);
  overrun_armed_.store(false);
  speaker_.store(false);
  level_.store(sb::kSilence);
  args_needed_ = args_have_ = 0;
  answers_.assign(1, sb::kResetAnswer);
}

// ---- DSP commands ----------------------------------------------------------

void SoundBlaster::command_byte(uint8_t value) {
  if (args_have_ < args_needed_) {
    args_[args_have_++] = value;
    if (args_have_ == args_needed_) run_command();
    return;
  }
  const CommandInfo* info =
      std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandInfo& c) { return c.code == value; });
  if (info == std::end(kCommands)) return;
  command_ = value;
  args_needed_ = info->args;
  args_have_ = 0;
  if (args_needed_ == 0) run_command();
}

void SoundBlaster::run_command() {
  args_needed_ = args_have_ = 0;
  switch (command_) {
    case sb::kDirectOutput:
      level_.store(args_[0]);
      emit(args_, 1, machine_.now());
      break;
    case sb::kOutput8: start_output(static_cast<uint32_t>(args_[0] | args_[1] << 8) + 1); break;
    case sb::kTimeConstant: set_time_constant(args_[0]); break;
    case sb::kSpeakerOn: speaker_.store(true); break;
    case sb::kSpeakerOff: speaker_.store(false); break;
    case sb::kVersion:
      answers_.push_back(machine_.config().dsp_major);
      answers_.push_back(machine_.config().dsp_minor);
      break;
    case sb::kForceInterrupt: machine_.raise_irq(irq_); break;
    default: break;
  }
}

void SoundBlaster::set_time_constant(uint8_t tc) {
  Ticks now = machine_.now();
  catch_up(now);
  time_constant_.store(tc, std::memory_order_relaxed);
  epoch_ = now;
  index_ = 1;
  retimed();
}

void SoundBlaster::start_output(uint32_t length) {
  Ticks now = machine_.now();
  catch_up(now);
  if (device_pacing()) {
    // A transfer restarted while one runs: keep the audio thread out while
    // the length changes under it.
    active_.store(false, std::memory_order_seq_cst);
    quiesce();
  }
  // A restart from the interrupt of the transfer that just ended keeps the
  // sample clock going; a fresh start plays its first byte one period on.
  if (now > slot_time(index_)) {
    epoch_ = now;
    index_ = 1;
  }
  // Bytes the audio thread took ahead of this restart belong to it.
  uint32_t ahead = std::min(overrun_.exchange(0), length - 1);
  overrun_armed_.store(false, std::memory_order_relaxed);
  remaining_.store(length - ahead, std::memory_order_relaxed);
  active_.store(true, std::memory_order_seq_cst);
  retimed();
}

void SoundBlaster::retimed() {
  mark_next_slot();
  machine_.scheduler().retime(this);
}

void SoundBlaster::mark_next_slot() { next_slot_at_ = device_pacing() || !transferring() ? kNever : slot_time(index_); }

// ---- timed pacing ----------------------------------------------------------

int64_t SoundBlaster::slots_until(Ticks t) const {
  if (t < epoch_) return 0;
  // slot k is due when k * period * kPitHz / 10^6 < t - epoch + 1
  int64_t a = (256 - time_constant_.load(std::memory_order_relaxed)) * kPitHz;
  return ((t - epoch_ + 1) * kMicro + a - 1) / a;
}

Ticks SoundBlaster::next_event() const {
  if (device_pacing() || !transferring()) return kNever;
  int64_t ahead = std::min<int64_t>(remaining_.load(std::memory_order_relaxed), kEventBytes);
  return slot_time(index_ + ahead - 1);
}

void SoundBlaster::on_event(Ticks at) { catch_up(at); }

void SoundBlaster::play_due(Ticks t) {
  int64_t due = slots_until(t);
  uint8_t buffer[kBatchBytes];
  while (transferring() && index_ < due) {
    uint32_t remaining = remaining_.load(std::memory_order_relaxed);
    size_t want = static_cast<size_t>(std::min<int64_t>({due - index_, remaining, int64_t{kBatchBytes}}));
    size_t got = take(buffer, want);
    Ticks at = slot_time(index_);
    index_ += static_cast<int64_t>(want);  // a stalled channel lets its periods pass
    if (got > 0) {
      level_.store(buffer[got - 1], std::memory_order_relaxed);
      emit(buffer, got, at);
      remaining_.store(remaining - static_cast<uint32_t>(got), std::memory_order_relaxed);
    }
    if (remaining == got) {
      active_.store(false, std::memory_order_seq_cst);
      machine_.raise_irq(irq_);
    }
  }
  mark_next_slot();  // later than before: the scheduler asks again itself
}

// ---- device pacing ---------------------------------------------------------

void SoundBlaster::pull(uint8_t* out, size_t n) {
  busy_.store(true, std::memory_order_seq_cst);
  size_t done = 0;
  if (device_pacing_.load(std::memory_order_seq_cst)) {
    if (active_.load(std::memory_order_seq_cst)) {
      uint32_t remaining = remaining_.load(std::memory_order_relaxed);
      done = take(out, std::min<size_t>(n, remaining));
      remaining_.store(remaining - static_cast<uint32_t>(done), std::memory_order_relaxed);
      if (done > 0 && remaining == done) {
        active_.store(false, std::memory_order_seq_cst);
        overrun_armed_.store(true, std::memory_order_relaxed);
        machine_.raise_irq_async(irq_);
      }
    }
    // The original card's restart from its interrupt came within a sample;
    // here the program takes the interrupt at its next delivery point. Till
    // then the card goes on taking bytes, counted against the restart.
    if (done < n && !active_.load(std::memory_order_seq_cst) && overrun_armed_.load(std::memory_order_relaxed)) {
      uint32_t overrun = overrun_.load(std::memory_order_relaxed);
      size_t want = std::min<size_t>(n - done, kMaxOverrun - overrun);
      size_t got = take(out + done, want);
      overrun_.store(overrun + static_cast<uint32_t>(got), std::memory_order_relaxed);
      done += got;
    }
    if (done > 0) {
      level_.store(out[done - 1], std::memory_order_relaxed);
      emit(out, done, machine_.clock().now());
    }
  }
  std::fill(out + done, out + n, level_.load(std::memory_order_relaxed));
  if (!speaker()) std::fill(out, out + n, sb::kSilence);
  busy_.store(false, std::memory_order_seq_cst);
}

// ---- late refills ----------------------------------------------------------

size_t SoundBlaster::take(uint8_t* out, size_t n) {
  Dma8237& dma = machine_.dma();
  if (dma_channel_ < 0 || dma_channel_ >= dma::kChannels) return 0;
  uint16_t address = dma.current_address(dma_channel_);
  size_t got = dma.read_for_device(dma_channel_, out, n);
  watch_ring(address, out, got);
  return got;
}

void SoundBlaster::watch_ring(uint16_t address, const uint8_t* bytes, size_t n) {
  Dma8237& dma = machine_.dma();
  uint8_t mode = dma.mode(dma_channel_);
  uint32_t ring = dma.base_count(dma_channel_) + 1u;
  RingWatch& w = watch_;
  if (!(mode & dma::kAutoInit) || (mode & dma::kDown) || ring < 2 || ring % 2) {
    w.half = 0;
    return;
  }
  if (w.base != dma.base_address(dma_channel_) || w.half != ring / 2) {
    w = RingWatch{};
    w.base = dma.base_address(dma_channel_);
    w.half = ring / 2;
    for (int h = 0; h < 2; ++h) w.last[h].assign(w.half, 0), w.pass[h].assign(w.half, 0);
  }
  uint32_t offset = static_cast<uint16_t>(address - w.base);
  if (offset >= ring) return;  // outside the ring: the registers changed under us
  // Runs of bytes within one half, copied whole: the bytes played are only
  // looked at again when a half's pass is complete.
  while (n > 0) {
    int h = offset >= w.half ? 1 : 0;
    uint32_t k = offset - h * w.half;
    size_t run = std::min<size_t>(n, w.half - k);
    if (k == 0) w.filled[h] = 0;
    if (w.filled[h] == static_cast<int64_t>(k)) {
      std::memcpy(w.pass[h].data() + k, bytes, run);
      w.filled[h] += static_cast<int64_t>(run);
      if (w.filled[h] == static_cast<int64_t>(w.half)) finish_pass(h);
    } else {
      w.filled[h] = -1;  // began mid-way: this pass is not whole
    }
    bytes += run;
    n -= run;
    offset = offset + run == ring ? 0 : static_cast<uint32_t>(offset + run);
  }
}

// A whole pass over half h: counted when it is what that half played last
// time, unless it holds one level throughout.
void SoundBlaster::finish_pass(int h) {
  RingWatch& w = watch_;
  const auto& p = w.pass[h];
  // One level throughout: every byte equal to the one after it.
  if (w.have_last[h] && std::memcmp(p.data(), w.last[h].data(), w.half) == 0 &&
      std::memcmp(p.data(), p.data() + 1, w.half - 1) != 0)
    replays_.fetch_add(1, std::memory_order_relaxed);
  w.last[h].swap(w.pass[h]);
  w.have_last[h] = true;
  w.filled[h] = -1;
}

void SoundBlaster::emit(const uint8_t* bytes, size_t n, Ticks at) {
  uint8_t silence[kBatchBytes];
  if (!speaker()) {
    n = std::min(n, kBatchBytes);
    std::fill(silence, silence + n, sb::kSilence);
    bytes = silence;
  }
  int rate = rate_hz();
  for (auto& slot : sinks_)
    if (AudioSink* sink = slot.load(std::memory_order_acquire)) sink->play(bytes, n, rate, at);
}

}  // namespace pc
