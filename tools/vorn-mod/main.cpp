// vorn-mod: plays tracker modules (31 samples; 4, 6 or 8 channels) the way
// the show plays its music: the show's loader, sequencer and mixer feed the
// emulated Sound Blaster through its DMA ring, here in polling mode (the
// player's MODPOLL) so that the machine needs no fast timer.
//
//   vorn-mod FILE...                   through the audio device, one after the other
//   vorn-mod FILE... --wav OUT...      the card's byte stream as 8-bit mono WAV,
//                                      in virtual time, as fast as the machine allows
//   vorn-mod --info FILE...            what the module holds, without playing
//
// One pass ends where playback comes back to an order position and row it
// has played; its length comes from stepping the sequencer alone beforehand.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/audio.h"
#include "host/options.h"
#include "pc/audio_sink.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "sound/modplay_card.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_module.h"
#include "sound/soundmod_setup.h"
#include "system/dpmi.h"
#include "tools/vorn-mod/interrupt.h"
#include "tools/vorn-mod/module_facts.h"
#include "tools/vorn-mod/output_file.h"
#include "tools/vorn-mod/pass.h"

namespace {

namespace fs = std::filesystem;
using vorn_mod::kRate;

constexpr int kDefaultVolume = 140;  // the show's music volume
constexpr double kMaxSeconds = 24 * 3600;
constexpr uint64_t kMaxSamples = static_cast<uint64_t>(kMaxSeconds) * kRate;
// The card plays the ring's initial silence once round before it reaches
// the first half that a refill has filled.
constexpr size_t kLeadInBytes = 1024;
// Virtual time moves in steps shorter than half a ring (23 ms), so a poll
// falls into every half the card plays and each half is refilled before
// the card gets there.
constexpr int kStepMs = 20;
constexpr int kRealStepMs = 2;
constexpr int kProgressEvery = 50;  // steps between progress lines

// kInterrupted: a signal cut the run, which then ends by that signal.
enum Status { kOk = 0, kFailed = 1, kBadUsage = 64, kInterrupted = 128 };

const char kUsage[] =
    "Usage: vorn-mod [OPTION]... FILE...\n"
    "Plays tracker modules on the show's player over an emulated Sound Blaster.\n"
    "\n"
    "Options:\n"
    "  --wav OUT, --wav=OUT\n"
    "      write the card's output as 8-bit unsigned mono WAV at 22222 Hz instead\n"
    "      of playing it, in virtual time, as fast as the machine allows; give one\n"
    "      --wav per FILE, or one folder (an existing one, or a name ending in /)\n"
    "      that gets NAME.wav for each FILE; OUT - (or a name of standard output,\n"
    "      such as /dev/stdout) writes to standard output, never a terminal, with\n"
    "      the header's sizes 0xFFFFFFFF, which readers of a stream take as up to\n"
    "      its end\n"
    "  --seconds N, --seconds=N\n"
    "      play or write N seconds of each module instead of one pass (at most\n"
    "      86400, the 24-hour cap)\n"
    "  --volume V, --volume=V\n"
    "      music volume 0 to 255 (default 140, the show's)\n"
    "  --info\n"
    "      show title, signature, channels, song length, patterns, samples, the\n"
    "      length of one pass and what this player leaves out; plays nothing\n"
    "  -q, --quiet\n"
    "      leave out the line naming what this player leaves out, and the\n"
    "      progress line\n"
    "  --version\n"
    "      show the version and end\n"
    "  -h, --help\n"
    "      show this text and end\n"
    "\n"
    "Modules of 31 samples with the signature M.K., FLT4, 6CHN or 8CHN play, one\n"
    "after the other, mixed at 22222 Hz. One pass ends where playback comes back\n"
    "to an order position and row it has already played. Without a WAV output\n"
    "each module plays through the audio device, with a progress line. FILE and\n"
    "OUT are host file names, used as they stand.\n"
    "\n"
    "A WAV file is written under a hidden temporary name (.vorn-mod-XXXXXX.part)\n"
    "in the folder of OUT and renamed over OUT only when whole, so an earlier OUT\n"
    "stays as it was unless the new one is complete. A write error (a full disk)\n"
    "stops that file at once and removes it; the next module still plays.\n"
    "Standard output, a device or a pipe gets the bytes as they come. An OUT that\n"
    "is one of the modules (the same file, under any name or link) is refused.\n"
    "\n"
    "Ctrl+C, SIGTERM or SIGHUP stops the module that is playing or being written,\n"
    "with a line naming it and how far it got, removes its partial WAV file (on\n"
    "standard output the WAV ends there) and plays no more; a second one ends\n"
    "vorn-mod at once.\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 a file could not be played, read or written (the others still\n"
    "  play); 64 bad usage, before anything plays; after Ctrl+C, SIGTERM or\n"
    "  SIGHUP vorn-mod ends by that signal, which shells show as 130, 143 or 129.\n";

struct Options {
  std::vector<std::string> files;
  std::vector<std::string> wavs;
  std::optional<double> seconds;
  int volume = kDefaultVolume;
  bool info = false;
  bool quiet = false;
};

struct Usage {
  std::string message;  // empty: --help
};
struct Version {};

double parse_seconds(const std::string& v) {
  char* end = nullptr;
  double s = std::strtod(v.c_str(), &end);
  if (v.empty() || *end || !(s > 0) || s > kMaxSeconds)
    throw Usage{"--seconds: expected a number above 0, at most 86400 (the 24-hour cap)"};
  return s;
}

Options parse(int argc, char** argv) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      o.files.emplace_back(a);
      continue;
    }
    // The value as --name=value or as the next argument.
    auto value_of = [&](std::string_view name) -> std::optional<std::string> {
      if (a == name) {
        if (i + 1 >= argc) throw Usage{std::string(name) + " needs a value"};
        return std::string(argv[++i]);
      }
      if (a.size() > name.size() && a.rfind(name, 0) == 0 && a[name.size()] == '=')
        return std::string(a.substr(name.size() + 1));
      return std::nullopt;
    };
    if (a == "--") {
      options_end = true;
    } else if (a == "-h" || a == "--help") {
      throw Usage{};
    } else if (a == "--version") {
      throw Version{};
    } else if (a == "--info") {
      o.info = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (auto v = value_of("--wav")) {
      if (v->empty()) throw Usage{"--wav needs a file or folder name"};
      o.wavs.push_back(*v);
    } else if (auto v = value_of("--seconds")) {
      o.seconds = parse_seconds(*v);
    } else if (auto v = value_of("--volume")) {
      long long n = 0;
      if (!host::parse_number(*v, 0, 255, n, 10)) throw Usage{"--volume: expected 0 to 255"};
      o.volume = static_cast<int>(n);
    } else {
      throw Usage{"unknown option " + std::string(a) + " (see --help)"};
    }
  }
  if (o.files.empty()) throw Usage{"no module given (see --help)"};
  if (o.info && (!o.wavs.empty() || o.seconds))
    throw Usage{"--info plays nothing: it goes without --wav and --seconds"};
  return o;
}

bool is_folder_name(const std::string& wav) {
  std::error_code ec;
  return wav.back() == '/' || fs::is_directory(wav, ec);
}

// The file a name would make: its folder found as the system finds it.
std::string where_made(const std::string& name) {
  if (name == "-") return name;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(name, ec);
  return ec ? fs::absolute(name, ec).lexically_normal().string() : p.string();
}

// One output per input: the --wav values in order, or NAME.wav in one folder.
// Two inputs never write one file, and no output overwrites an input.
std::vector<std::string> wav_outputs(const Options& o) {
  std::vector<std::string> out;
  if (o.wavs.empty()) return out;
  if (o.wavs.size() == 1 && is_folder_name(o.wavs[0])) {
    for (const std::string& f : o.files) out.push_back((fs::path(o.wavs[0]) / fs::path(f).stem()).string() + ".wav");
  } else if (o.wavs.size() == o.files.size()) {
    out = o.wavs;
  } else {
    throw Usage{std::to_string(o.files.size()) + " modules but " + std::to_string(o.wavs.size()) +
                " --wav outputs: give one per module, or one folder"};
  }
  // Files compared as the system knows them (device and inode), so that a
  // hard or symbolic link is no way round; names that lead nowhere yet by
  // where they would be made.
  std::set<vorn_mod::FileId> modules, written_files;
  std::set<std::string> written_names;
  for (const std::string& f : o.files)
    if (auto id = vorn_mod::file_id(f)) modules.insert(*id);
  for (const std::string& w : out) {
    std::optional<vorn_mod::FileId> id = vorn_mod::output_id(w);
    if (id && modules.count(*id)) throw Usage{w + " is one of the modules; it is not written over"};
    if ((id && !written_files.insert(*id).second) || !written_names.insert(where_made(w)).second)
      throw Usage{w + " would be written twice"};
    if (vorn_mod::is_standard_output(w) && ::isatty(STDOUT_FILENO))
      throw Usage{"standard output is a terminal; --wav - writes to a file or a pipe"};
  }
  return out;
}

// The card's bytes into a WAV file, from the first refilled half on. The
// header goes first with its sizes unknown (0xFFFFFFFF), which readers of a
// stream take as "up to the end", and again with the real sizes at the end
// where the output can go back to it.
class WavWriter : public pc::AudioSink {
 public:
  WavWriter(vorn_mod::OutputFile& out, size_t limit) : out_(out), limit_(limit) { write_header(std::nullopt); }
  void play(const uint8_t* bytes, size_t count, int, pc::Ticks) override {
    size_t skip = std::min(count, lead_in_);
    lead_in_ -= skip;
    bytes += skip;
    count -= skip;
    count = std::min(count, limit_ - written_);
    if (count && !error_ && std::fwrite(bytes, 1, count, out_.stream()) != count) error_ = errno ? errno : EIO;
    written_ += count;
  }
  bool full() const { return written_ >= limit_; }
  size_t written() const { return written_; }
  int error() const { return error_; }  // errno of the first write that failed, or 0
  // The header again with the sizes, where the output allows; false when
  // anything could not be written.
  bool finish() {
    if (!error_ && out_.rewind()) write_header(written_);
    return !error_;
  }

 private:
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

  void write_header(std::optional<size_t> data_bytes) {
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) { h[at] = static_cast<uint8_t>(v), h[at + 1] = static_cast<uint8_t>(v >> 8); };
    std::memcpy(h, "RIFF", 4);
    put32(4, data_bytes ? static_cast<uint32_t>(36 + *data_bytes) : kUnknownSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, kRate);
    put32(28, kRate);  // bytes a second
    put16(32, 1);      // bytes a sample
    put16(34, 8);      // bits
    std::memcpy(h + 36, "data", 4);
    put32(40, data_bytes ? static_cast<uint32_t>(*data_bytes) : kUnknownSize);
    if (!error_ && std::fwrite(h, 1, sizeof h, out_.stream()) != sizeof h) error_ = errno ? errno : EIO;
  }

  vorn_mod::OutputFile& out_;
  size_t limit_;
  size_t lead_in_ = kLeadInBytes;
  size_t written_ = 0;
  int error_ = 0;
};

// Counts what the card has played past its lead-in, on whichever thread
// plays it, so that live play ends where the pass does.
class PlayedCounter : public pc::AudioSink {
 public:
  void play(const uint8_t*, size_t count, int, pc::Ticks) override {
    bytes_.fetch_add(count, std::memory_order_relaxed);
  }
  uint64_t samples() const {
    uint64_t b = bytes_.load(std::memory_order_relaxed);
    return b > kLeadInBytes ? b - kLeadInBytes : 0;
  }

 private:
  std::atomic<uint64_t> bytes_{0};
};

void say(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "vorn-mod: %s: %s\n", file.c_str(), what.c_str());
}

std::string progress_line(const std::string& label, const vorn::PlayerState& s, double done, double total) {
  char line[200];
  std::snprintf(line, sizeof line, "\r%s  order %3d/%d  pattern %3d  row %2d  %s / %s  %s left ", label.c_str(),
                std::max(s.order, 0), static_cast<int>(vorn::SeqSongLength), std::max(s.pattern, 0), std::max(s.row, 0),
                vorn_mod::minutes(done).c_str(), vorn_mod::minutes(total).c_str(),
                vorn_mod::minutes(std::max(total - done, 0.0)).c_str());
  return line;
}

struct Job {
  std::string file;
  std::string wav;    // empty: play through the audio device
  std::string label;  // "[2/3] name" on the progress line
};

// The module loaded by the show's loader on a machine of its own; on a
// refusal the tool reads the file itself to say why.
class LoadedModule {
 public:
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() { vorn::MODFreeModule(record_); }

  static std::unique_ptr<LoadedModule> load(const std::string& file, pc::TimeMode time) {
    fs::path path = fs::absolute(file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return say(file, "no such file"), nullptr;
    if (!fs::is_regular_file(path, ec)) return say(file, "not a regular file"), nullptr;
    vorn_mod::ModuleFacts facts;
    std::string error;
    if (!vorn_mod::read_facts(path, facts, error)) return say(file, "cannot read: " + error), nullptr;
    pc::MachineConfig config = host::default_machine();
    config.time = time;
    config.root = path.parent_path();
    std::unique_ptr<LoadedModule> m(new LoadedModule(config, facts));
    // Opened here by its host name as it stands, not by the emulated DOS's
    // rules for names (where a '\\' would part folders).
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return say(file, std::string("cannot open: ") + std::strerror(errno)), nullptr;
    m->record_ = vorn::MODLoadModule(m->machine().dos().adopt(stream));
    if (!m->record_) {
      std::string why = vorn_mod::why_refused(facts);
      say(file, "not a module this player plays: " + (why.empty() ? "the loader ran out of memory" : why));
      return nullptr;
    }
    return m;
  }

  pc::Machine& machine() { return machine_; }
  vorn::ModuleRecord* record() { return record_; }
  const vorn_mod::ModuleFacts& facts() const { return facts_; }

 private:
  LoadedModule(const pc::MachineConfig& config, const vorn_mod::ModuleFacts& facts) : machine_(config), facts_(facts) {}

  pc::Machine machine_;
  vorn_mod::ModuleFacts facts_;
  vorn::ModuleRecord* record_ = nullptr;
};

int show_info(const Job& job) {
  auto m = LoadedModule::load(job.file, pc::TimeMode::virtual_);
  if (!m) return kFailed;
  vorn_mod::Pass pass = vorn_mod::measure_pass(m->record(), kMaxSamples);
  std::fputs(vorn_mod::info_text(job.file, m->facts(), pass.samples, pass.capped).c_str(), stdout);
  return kOk;
}

// Makes the WAV whole, or gives it up when it was cut or could not be
// written, with one line saying which.
int finish_wav(const Job& job, vorn_mod::OutputFile& out, WavWriter& writer, const std::string& cut) {
  const std::string name = job.wav == "-" ? "standard output" : job.wav;
  const std::string left = out.replaces_whole() ? "; not written (an earlier file of that name is left as it was)" : "";
  std::string error;
  if (!writer.finish()) error = std::strerror(writer.error());
  if (error.empty() && cut.empty() && out.commit(error)) return kOk;
  if (!error.empty()) {
    out.discard();
    return say(name, "cannot write: " + error + left), kFailed;
  }
  // Cut: a file is removed; a stream ends where it was cut, its header
  // sizes true for what it holds where they could be written again.
  if (!out.replaces_whole() && !out.commit(error)) return say(name, cut + "; cannot write: " + error), kInterrupted;
  out.discard();
  return say(name, cut + (left.empty() ? "; the WAV ends there" : left)), kInterrupted;
}

int play_one(const Job& job, const Options& o) {
  bool render = !job.wav.empty();
  auto m = LoadedModule::load(job.file, render ? pc::TimeMode::virtual_ : pc::TimeMode::real);
  if (!m) return kFailed;
  if (!o.quiet) {
    std::string n = vorn_mod::notice(m->facts());
    if (!n.empty()) say(job.file, n);
  }
  vorn_mod::Pass pass = vorn_mod::measure_pass(m->record(), kMaxSamples);
  if (pass.capped && !o.seconds) say(job.file, "one pass is longer than the 24-hour cap; it stops there");
  uint64_t limit = o.seconds ? static_cast<uint64_t>(*o.seconds * kRate) : pass.samples;

  // The card where the machine has it, as a player told by the BLASTER
  // setting would take it (the show's port scan costs 64 failed resets at
  // 0x210 first).
  pc::Machine& machine = m->machine();
  uint16_t port = machine.config().sb_port;
  uint8_t irq = machine.config().sb_irq, dma = machine.config().sb_dma;
  vorn::sb = 0;

  std::unique_ptr<vorn_mod::OutputFile> output;
  std::unique_ptr<WavWriter> writer;  // goes before its output
  std::unique_ptr<host::AudioDevice> audio;
  PlayedCounter played;
  if (render) {
    std::string error;
    output = vorn_mod::OutputFile::open(job.wav, error);
    if (!output) return say(job.wav, "cannot write: " + error), kFailed;
    writer = std::make_unique<WavWriter>(*output, static_cast<size_t>(limit));
  } else {
    audio = host::AudioDevice::open(machine, "vorn-mod");  // says so when there is none
  }
  pc::AudioSink* sink = render ? static_cast<pc::AudioSink*>(writer.get()) : &played;
  machine.sound_blaster()->attach_sink(sink);

  if (vorn::MODPlayModule(m->record(), static_cast<uint8_t>(m->record()->channels), kRate, port, irq, dma, 1) != 0) {
    machine.sound_blaster()->detach_sink(sink);
    say(job.file, "the card output did not start");
    return kFailed;
  }
  vorn::MODSetSVolume(255);
  vorn::MODSetMVolume(o.volume);

  bool show_progress = !o.quiet && ::isatty(STDERR_FILENO);
  double total = static_cast<double>(limit) / kRate;
  uint64_t done = 0;
  for (int64_t steps = 1; !vorn_mod::interrupt::received(); ++steps) {
    machine.wait_ms(render ? kStepMs : kRealStepMs);
    vorn::MODPOLL();
    done = render ? writer->written() : played.samples();
    if (done >= limit || (render && writer->error())) break;
    if (show_progress && steps % kProgressEvery == 0)
      std::fputs(progress_line(job.label, vorn::CurrentPlayerState(), static_cast<double>(done) / kRate, total).c_str(),
                 stderr);
  }
  if (show_progress) std::fputs("\n", stderr);
  vorn::MODStopModule();
  machine.sound_blaster()->detach_sink(sink);
  std::string cut =
      vorn_mod::interrupt::received() && done < limit
          ? "interrupted at " + vorn_mod::minutes(static_cast<double>(done) / kRate) + " of " + vorn_mod::minutes(total)
          : "";
  if (render) return finish_wav(job, *output, *writer, cut);
  if (!cut.empty()) return say(job.file, cut), kInterrupted;
  return kOk;
}

int run(const Options& o) {
  std::vector<std::string> wavs = wav_outputs(o);
  if (o.wavs.size() == 1 && o.wavs[0].back() == '/') {
    // Without the trailing slash: the library would report its empty last
    // part as already there.
    fs::path folder = fs::path(o.wavs[0]).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return say(o.wavs[0], "cannot create the folder: " + ec.message()), kFailed;
  }
  vorn_mod::interrupt::install();
  // A full disk under a file size limit is a write error here, not the
  // end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = kOk;
  for (size_t i = 0; i < o.files.size() && status != kInterrupted; ++i) {
    if (vorn_mod::interrupt::received()) {
      say(o.files[i], "interrupted before it started");
      break;
    }
    Job job{o.files[i], wavs.empty() ? "" : wavs[i], fs::path(o.files[i]).filename().string()};
    if (o.files.size() > 1) {
      char count[32];
      std::snprintf(count, sizeof count, "[%zu/%zu] ", i + 1, o.files.size());
      job.label.insert(0, count);
    }
    try {
      int done = o.info ? show_info(job) : play_one(job, o);
      if (done != kOk) status = done == kInterrupted ? done : kFailed;
    } catch (const std::exception& e) {
      say(job.file, e.what());
      status = kFailed;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int status = run(parse(argc, argv));
    if (int signal = vorn_mod::interrupt::received()) vorn_mod::interrupt::end_by(signal);
    return status;
  } catch (const Usage& u) {
    if (u.message.empty()) return std::fputs(kUsage, stdout), kOk;
    std::fprintf(stderr, "vorn-mod: %s\n", u.message.c_str());
    return kBadUsage;
  } catch (const Version&) {
    std::printf("vorn-mod %s\n", VORN_VERSION);
    return kOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-mod: %s\n", e.what());
    return kFailed;
  }
}
