#include "tools/vorn-mod/module_facts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace vorn_mod {

namespace {

// The file layout: a 1084-byte header, the patterns, then the sample data.
// 16-bit values are big-endian and count 2-byte words.
constexpr unsigned kHeaderSize = 1084;
constexpr unsigned kTitleSize = 20;
constexpr unsigned kSampleHeaders = 20, kSampleHeaderSize = 30, kSampleNameSize = 22;
constexpr unsigned kSongLengthAt = 950, kRestartAt = 951, kOrdersAt = 952, kSignatureAt = 1080;
constexpr unsigned kOrderSlots = 128;  // also the pattern slots the player holds
constexpr unsigned kRows = 64;
constexpr unsigned kMaxChannels = 8;

// The signatures the show's loader takes, all of the 31-sample layout.
struct Signature {
  const char* tag;
  int channels;
};
constexpr Signature kSignatures[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}};

unsigned word(const uint8_t* at) { return (at[0] << 8) | at[1]; }

// Names and titles come from the file: no control bytes reach the terminal.
std::string printable(const uint8_t* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && bytes[i]; ++i) s += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string escaped(const uint8_t* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
      s += char(bytes[i]);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", bytes[i]);
      s += hex;
    }
  }
  return s;
}

std::string format(const char* pattern, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, pattern, values...);
  return line;
}

void count_effects(ModuleFacts& f, const std::vector<uint8_t>& bytes) {
  std::set<unsigned> played;
  for (unsigned i = 0; i < std::min(f.song_length, kOrderSlots); ++i) played.insert(f.orders[i]);
  size_t pattern_bytes = static_cast<size_t>(f.channels) * 4 * kRows;
  for (unsigned p : played) {
    size_t at = kHeaderSize + p * pattern_bytes;
    for (size_t c = at; c + 4 <= at + pattern_bytes && c + 4 <= bytes.size(); c += 4) {
      unsigned command = bytes[c + 2] & 0x0F, param = bytes[c + 3];
      if (command == 0xE) ++f.extended[param >> 4];
      if (command == 0x8) ++f.panning;
      if (command == 0xD && param != 0) ++f.breaks_to_row;
    }
  }
}

}  // namespace

uintmax_t ModuleFacts::patterns_end() const {
  return kHeaderSize + uintmax_t{pattern_count} * static_cast<unsigned>(channels) * 4 * kRows;
}

uintmax_t ModuleFacts::samples_end() const {
  uintmax_t end = patterns_end();
  for (int n = 1; n <= 31; ++n) end += samples[n].length;
  return end;
}

bool read_facts(const std::filesystem::path& file, ModuleFacts& f, std::string& error) {
  f = ModuleFacts{};
  std::error_code ec;
  f.file_bytes = std::filesystem::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) {
    error = std::strerror(ec ? ec.value() : errno);
    return false;
  }
  // The header and at most 128 patterns of 8 channels: never the whole of a
  // file that may be anything.
  constexpr uintmax_t kMostRead = kHeaderSize + kOrderSlots * kMaxChannels * 4 * kRows;
  size_t want = static_cast<size_t>(std::min(f.file_bytes, kMostRead));
  std::vector<uint8_t> bytes(want);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(want));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() < kHeaderSize) {
    f.file_bytes = std::max<uintmax_t>(f.file_bytes, bytes.size());
    return true;
  }
  const uint8_t* h = bytes.data();
  f.header_complete = true;
  f.title = printable(h, kTitleSize);
  f.signature = escaped(h + kSignatureAt, 4);
  for (const Signature& s : kSignatures)
    if (std::memcmp(h + kSignatureAt, s.tag, 4) == 0) f.channels = s.channels;
  f.song_length = h[kSongLengthAt];
  f.restart = h[kRestartAt];
  std::copy_n(h + kOrdersAt, kOrderSlots, f.orders.begin());
  f.pattern_count = 1u + *std::max_element(f.orders.begin(), f.orders.end());
  for (int n = 1; n <= 31; ++n) {
    const uint8_t* s = h + kSampleHeaders + kSampleHeaderSize * (n - 1);
    SampleFacts& sample = f.samples[n];
    sample.name = printable(s, kSampleNameSize);
    sample.length = 2 * word(s + 22);
    sample.finetune = (s[24] & 0x0F) >= 8 ? (s[24] & 0x0F) - 16 : (s[24] & 0x0F);
    sample.volume = s[25];
    sample.loop_start = 2 * word(s + 26);
    sample.loop_length = 2 * word(s + 28);
  }
  if (f.channels != 0) count_effects(f, bytes);
  return true;
}

std::string why_refused(const ModuleFacts& f) {
  if (!f.header_complete)
    return format("the file is %ju bytes, shorter than the %u-byte header of a module", f.file_bytes, kHeaderSize);
  if (f.channels == 0)
    return "signature \"" + f.signature +
           "\"; this player plays \"M.K.\", \"FLT4\", \"6CHN\" and \"8CHN\", all with 31 samples";
  if (f.song_length == 0) return "song length 0; a song plays 1 to 128 order positions";
  if (f.song_length > kOrderSlots)
    return format("song length %u; the order table holds %u positions", f.song_length, kOrderSlots);
  for (unsigned i = 0; i < kOrderSlots; ++i)
    if (f.orders[i] >= kOrderSlots)
      return format("order position %u%s names pattern %u; this player holds patterns 0 to %u", i,
                    i >= f.song_length ? " (behind the song length)" : "", f.orders[i], kOrderSlots - 1);
  if (f.file_bytes < f.patterns_end())
    return f.pattern_count == 1
               ? format("the file is %ju bytes, but its one pattern ends at byte %ju", f.file_bytes, f.patterns_end())
               : format("the file is %ju bytes, but its %u patterns end at byte %ju", f.file_bytes, f.pattern_count,
                        f.patterns_end());
  if (f.file_bytes < f.samples_end())
    return format("the file is %ju bytes, but its samples end at byte %ju", f.file_bytes, f.samples_end());
  return "";
}

std::vector<std::string> not_played(const ModuleFacts& f) {
  std::vector<std::string> out;
  std::string extended;
  for (int e = 0; e < 16; ++e)
    if (f.extended[e]) extended += format("%sE%Xx (%u)", extended.empty() ? "" : ", ", e, f.extended[e]);
  if (!extended.empty()) out.push_back("extended commands " + extended);
  if (f.panning) out.push_back(format("panning 8xx (%u)", f.panning));
  if (f.breaks_to_row) out.push_back(format("breaks to a row Dxx (%u; played as D00)", f.breaks_to_row));
  std::string finetuned;
  for (int n = 1; n <= 31; ++n)
    if (f.samples[n].length && f.samples[n].finetune) finetuned += format("%s%d", finetuned.empty() ? "" : ", ", n);
  if (!finetuned.empty()) out.push_back("finetune (samples " + finetuned + ")");
  // 127, or any position past the song, is the usual filler for "none".
  if (f.restart != 0 && f.restart < f.song_length)
    out.push_back(format("restart position %u (plays from 0)", f.restart));
  return out;
}

std::string notice(const ModuleFacts& f) {
  std::vector<std::string> items = not_played(f);
  if (items.empty()) return "";
  std::string line = "this player leaves out ";
  for (size_t i = 0; i < items.size(); ++i) line += (i ? "; " : "") + items[i];
  return line + "; timing or sound will differ from other players";
}

std::string minutes(double seconds) {
  int tenths = static_cast<int>(seconds * 10 + 0.5);
  return format("%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
}

std::string info_text(const std::string& file, const ModuleFacts& f, uint64_t pass_samples, bool pass_capped) {
  std::string s;
  s += "file:       " + file + "\n";
  s += "title:      " + f.title + "\n";
  s += format("signature:  %s (%d channels)\n", f.signature.c_str(), f.channels);
  bool restarts = f.restart != 0 && f.restart < f.song_length;
  s += format("song:       %u order positions, restart byte %u (%s)\n", f.song_length, f.restart,
              restarts ? "not played: this player restarts at 0" : "none");
  s += format("patterns:   %u in the file (1 + the highest order entry)\n", f.pattern_count);
  double seconds = static_cast<double>(pass_samples) / kRate;
  s += format("one pass:   %.1f s (%s)%s\n", seconds, minutes(seconds).c_str(),
              pass_capped ? ", stopped at the 24-hour cap" : "");
  s += "samples:    number, length in bytes, loop in bytes, volume, finetune, name\n";
  for (int n = 1; n <= 31; ++n) {
    const SampleFacts& x = f.samples[n];
    if (x.length == 0) continue;
    std::string loop = "no loop";
    if (x.loop_length > 2) {
      unsigned from = std::min(x.loop_start, x.length), to = std::min(x.loop_start + x.loop_length, x.length);
      loop = format("loop %u-%u", from, to);
      if (x.loop_start + x.loop_length > x.length)
        loop += format(" (cut from %u-%u)", x.loop_start, x.loop_start + x.loop_length);
    }
    s += format("  %2d %7u  %-24s volume %2u  finetune %+d  \"%s\"\n", n, x.length, loop.c_str(), x.volume, x.finetune,
                x.name.c_str());
  }
  std::string n = notice(f);
  s += "not played: " + (n.empty() ? std::string("nothing") : n) + "\n";
  return s;
}

}  // namespace vorn_mod
