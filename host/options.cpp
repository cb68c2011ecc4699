#include "host/options.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "host/config.h"
#include "host/data_set.h"
#include "host/host_keys.h"
#include "host/monitor.h"
#include "pc/cmos.h"

namespace host {
namespace {

std::string ok() { return {}; }

std::vector<std::string>& script_rows() {
  static std::vector<std::string> rows;
  return rows;
}

std::string set_start(Settings& s, std::string_view v) {
  const auto& rows = script_rows();
  if (v.empty()) return "expected a row of the script, such as 4.1";
  if (!rows.empty() && std::find(rows.begin(), rows.end(), v) == rows.end())
    return "the script has no row " + std::string(v) + " (its rows run from " + rows.front() + " to " + rows.back() +
           ")";
  s.start = std::string(v);
  return ok();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parse_flag(std::string_view text, bool& out) {
  if (text == "1" || text == "yes" || text == "on") return out = true, true;
  if (text == "0" || text == "no" || text == "off") return out = false, true;
  return false;
}

// MAJ.MIN (or AL.AH) as two decimal bytes; a missing minor part is 0.
bool parse_pair(std::string_view text, uint8_t& major, uint8_t& minor) {
  auto parts = split(text, '.');
  if (parts.size() > 2) return false;
  long long a = 0, b = 0;
  if (!parse_number(parts[0], 0, 255, a, 10)) return false;
  if (parts.size() == 2 && !parse_number(parts[1], 0, 255, b, 10)) return false;
  major = static_cast<uint8_t>(a);
  minor = static_cast<uint8_t>(b);
  return true;
}

// A handler for a value that is one of a few names, each standing for an
// enumerator of the field.
template <typename E>
std::function<std::string(Settings&, std::string_view)> choice(E Settings::*field,
                                                               std::vector<std::pair<std::string_view, E>> names) {
  return [=](Settings& s, std::string_view v) {
    for (const auto& [name, value] : names)
      if (v == name) return s.*field = value, ok();
    std::string expected = "expected ";
    for (size_t i = 0; i < names.size(); ++i)
      expected += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i].first);
    return expected;
  };
}

// ---- --machine ------------------------------------------------------------

struct MachineKey {
  std::string_view name;
  std::string_view syntax;
  std::function<bool(pc::MachineConfig&, std::string_view)> set;
};

template <typename T>
std::function<bool(pc::MachineConfig&, std::string_view)> number(T pc::MachineConfig::*field, long long lo,
                                                                 long long hi, int base = 10) {
  return [=](pc::MachineConfig& c, std::string_view v) {
    long long n = 0;
    if (!parse_number(v, lo, hi, n, base)) return false;
    c.*field = static_cast<T>(n);
    return true;
  };
}

std::function<bool(pc::MachineConfig&, std::string_view)> flag(bool pc::MachineConfig::*field) {
  return [=](pc::MachineConfig& c, std::string_view v) { return parse_flag(v, c.*field); };
}

const std::vector<MachineKey>& machine_keys() {
  static const std::vector<MachineKey> keys = {
      {"mem_kb", "1024..66559", number(&pc::MachineConfig::mem_kb, pc::Cmos::kBelowExtendedKb, pc::Cmos::kMaxTotalKb)},
      {"dpmi_kb", "0..4194303", number(&pc::MachineConfig::dpmi_kb, 0, 4194303)},
      {"cpu", "pentium|486",
       [](pc::MachineConfig& c, std::string_view v) {
         if (v != "pentium" && v != "486") return false;
         c.pentium = v == "pentium";
         return true;
       }},
      {"fpu", "0|1", flag(&pc::MachineConfig::fpu)},
      {"svga", "0|1", flag(&pc::MachineConfig::svga)},
      {"mouse", "none|BUTTONS",
       [](pc::MachineConfig& c, std::string_view v) {
         long long n = 0;
         if (v == "none") return c.mouse = pc::MachineConfig::kNoMouse, true;
         if (!parse_number(v, 0, 0xFFFF, n, 10)) return false;
         c.mouse = static_cast<int>(n);
         return true;
       }},
      {"joystick", "0|1", flag(&pc::MachineConfig::joystick)},
      {"windows", "AL.AH",
       [](pc::MachineConfig& c, std::string_view v) { return parse_pair(v, c.windows_al, c.windows_ah); }},
      {"sb_port", "hex port", number(&pc::MachineConfig::sb_port, 0x200, 0x3F0, 16)},
      {"sb_irq", "0..15", number(&pc::MachineConfig::sb_irq, 0, 15)},
      {"sb_dma", "0..7", number(&pc::MachineConfig::sb_dma, 0, 7)},
      {"dsp", "MAJ.MIN",
       [](pc::MachineConfig& c, std::string_view v) { return parse_pair(v, c.dsp_major, c.dsp_minor); }},
  };
  return keys;
}

std::string set_machine(Settings& s, std::string_view value) {
  for (std::string_view item : split(value, ',')) {
    size_t eq = item.find('=');
    std::string_view name = item.substr(0, eq);
    auto& keys = machine_keys();
    auto key = std::find_if(keys.begin(), keys.end(), [&](const MachineKey& k) { return k.name == name; });
    if (key == keys.end()) return "unknown machine setting '" + std::string(name) + "'";
    std::string_view v = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (!key->set(s.machine, v))
      return "bad value '" + std::string(v) + "' for " + std::string(name) + " (" + std::string(key->syntax) + ")";
  }
  return ok();
}

// ---- --press ---------------------------------------------------------------

std::string add_press(Settings& s, std::string_view value) {
  size_t at = value.find('@');
  if (at == std::string_view::npos) return "expected KEY@SECONDS";
  std::string name(value.substr(0, at));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  auto key = pc::key_by_name(name);
  if (!key) return "unknown key '" + name + "' (esc, space, enter, a-z, up, down, left, right)";
  std::string seconds(value.substr(at + 1));
  char* end = nullptr;
  double t = seconds.empty() ? -1 : std::strtod(seconds.c_str(), &end);
  if (seconds.empty() || *end || !std::isfinite(t) || t < 0 || t > 1e6) return "bad time '" + seconds + "'";
  s.presses.push_back({*key, static_cast<pc::Ticks>(std::llround(t * pc::kPitHz))});
  return ok();
}

// ---- --camera --------------------------------------------------------------

std::string set_camera(Settings& s, std::string_view value) {
  auto parts = split(value, ',');
  if (parts.size() != 6) return "expected X,Y,Z,A,B,C";
  std::array<int32_t, 6> camera{};
  for (size_t i = 0; i < parts.size(); ++i) {
    long long n = 0;
    const bool angle = i >= 3;
    // A position as the scene file's 32-bit numbers; angles within the
    // engine's tables.
    if (!parse_number(parts[i], angle ? 0 : INT32_MIN, angle ? 36000 : INT32_MAX, n, 10))
      return "bad " + std::string(angle ? "angle" : "coordinate") + " '" + std::string(parts[i]) +
             (angle ? "' (0 to 36000)" : "'");
    camera[i] = static_cast<int32_t>(n);
  }
  s.camera = camera;
  return ok();
}

}  // namespace

void set_script_rows(std::vector<std::string> labels) { script_rows() = std::move(labels); }

bool is_video_path(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp4" || ext == ".mkv";
}

bool parse_number(std::string_view text, long long lo, long long hi, long long& out, int base) {
  if (text.empty()) return false;
  if (base == 0) {
    base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, text.remove_prefix(2);
  } else if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  long long n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
  if (ec != std::errc{} || ptr != text.data() + text.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"time", "real|virtual", "the machine's clock; virtual runs as fast as the host can, repeatably",
       [](Settings& s, std::string_view v) {
         if (v == "real") return s.machine.time = pc::TimeMode::real, ok();
         if (v == "virtual") return s.machine.time = pc::TimeMode::virtual_, ok();
         return std::string("expected real or virtual");
       }},
      {"fps", "N", "frame period of virtual time and of a capture, 1 to 1000 (default 60)",
       [](Settings& s, std::string_view v) {
         long long n = 0;
         if (!parse_number(v, 1, 1000, n, 10)) return std::string("expected a number from 1 to 1000");
         s.machine.fps = static_cast<int>(n);
         return ok();
       }},
      {"max-fps", "N", "real time: draw at most N frames a second, 1 to 10000 (default: as fast as the host can)",
       [](Settings& s, std::string_view v) {
         long long n = 0;
         if (!parse_number(v, 1, 10000, n, 10)) return std::string("expected a number from 1 to 10000");
         s.machine.max_fps = static_cast<int>(n);
         return ok();
       }},
      {"press", "KEY@SECONDS",
       "press KEY (esc, space, enter, a-z, up, down, left, right) at that machine time and release it 0.2 s "
       "later; repeatable",
       add_press},
      {"machine", "KEY=VALUE,...",
       "the emulated machine: mem_kb, dpmi_kb, cpu (pentium|486), fpu, svga, mouse (none|2|3), joystick, "
       "windows (AL.AH), sb_port (hex), sb_irq, sb_dma, dsp (MAJ.MIN)",
       set_machine},
      {"audio", "device|none",
       "where the card's sound goes: the audio device (default), or none; without a device the card still "
       "plays at its real rate, silently",
       choice(&Settings::audio, {{"device", AudioOutput::device}, {"none", AudioOutput::none}})},
      {"card", "sb|none", "whether the machine has a Sound Blaster (default sb)",
       [](Settings& s, std::string_view v) {
         if (v != "sb" && v != "none") return std::string("expected sb or none");
         s.machine.sound_card = v == "sb";
         return ok();
       }},
      {"display", "window|none", "a window showing the monochrome monitor (default), or none",
       choice(&Settings::display, {{"window", Display::window}, {"none", Display::none}})},
      {"view", "mono|colour",
       "the monochrome page (default, as the original), or the frames in colour through the VGA and the "
       "show's own colour table; the window, screen dump, recording and contact sheet show that view",
       [](Settings& s, std::string_view v) {
         if (v == "mono") return s.machine.view = pc::View::mono, ok();
         if (v == "colour") return s.machine.view = pc::View::colour, ok();
         return std::string("expected mono or colour");
       }},
      {"phosphor", "white|green|amber",
       "the colour of the monitor's phosphor in the window and a video (default green)",
       [](Settings& s, std::string_view v) {
         std::optional<Phosphor> phosphor = phosphor_by_name(v);
         if (!phosphor) return std::string("expected white, green or amber");
         s.phosphor = *phosphor;
         return ok();
       }},
      {"console", "window|terminal|both|none",
       "where the colour text console (the start-up report and the closing lines) is shown: in the window "
       "beside the monochrome monitor, on standard output (in colour when it is a terminal), both, or "
       "neither; by default in the window, and on standard output too when that is a terminal; without a "
       "window, window and the default mean standard output",
       choice(&Settings::console, {{"window", ConsoleOutput::window},
                                   {"terminal", ConsoleOutput::terminal},
                                   {"both", ConsoleOutput::both},
                                   {"none", ConsoleOutput::none}})},
      {"frame", "page|picture",
       "what the window, screenshots, --screen-dump, --record and --contact-sheet show of the monochrome page: the "
       "whole 720 x 348 page "
       "as the monitor showed it (default), or only its 640 x 200 picture "
       "area at the aspect it had there",
       choice(&Settings::frame, {{"page", Frame::page}, {"picture", Frame::picture}})},
      {"afterglow", "MS",
       "the green phosphor's slow decay: a pixel that goes dark fades out over MS milliseconds, 0 to 5000 "
       "(default 0, off); only the window and a video show it",
       [](Settings& s, std::string_view v) {
         long long n = 0;
         if (!parse_number(v, 0, 5000, n, 10)) return std::string("expected a number from 0 to 5000");
         s.afterglow_ms = static_cast<int>(n);
         return ok();
       }},
      {"exit-at-end", "",
       "leave as soon as the show ends; without it a window in real time keeps showing both monitors with "
       "the closing lines until a key, a click or closing it",
       [](Settings& s, std::string_view) { return s.exit_at_end = true, ok(); }},
      {"paused", "",
       "start paused, as the pause key does (with the window only: without one the show plays at once); with "
       "--explore, with the scene clock stopped, which Space lets go on",
       [](Settings& s, std::string_view) { return s.paused = true, ok(); }},
      {"screen-dump", "FILE",
       "at the end, what the display shows as a PNG: the 720 x 348 page, one bit a pixel (in the colour view the "
       "VGA's 320 x 200 picture in colour)",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a file name");
         s.screen_dump = std::string(v);
         return ok();
       }},
      {"console-dump", "FILE", "at the end, the text console's transcript as UTF-8, one line per row",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a file name");
         s.console_dump = std::string(v);
         return ok();
       }},
      {"record", "PATH",
       "capture in virtual time, one frame each 1/fps s: a PATH ending in .mp4 or .mkv is a video made by "
       "ffmpeg (H.264: the page at twice its size, 1440 x 696 shown 4:3, sharp, in the phosphor colour, with "
       "the card's sound; encoded in segments by several ffmpeg at once); any other PATH a "
       "folder of PNG frames 000000.png, 000001.png, ... that are the 720 x 348 page, one bit a pixel, with "
       "the card's sound in audio.wav (the frames and sound of an earlier recording there are replaced once the new "
       "recording is whole)",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a folder or a .mp4 or .mkv file");
         s.record = std::string(v);
         s.machine.time = pc::TimeMode::virtual_;
         return ok();
       }},
      {"trace", "FILE",
       "one line per finished step of the show's script: the time in ms since the start at which the step "
       "began, then the step (music FILE, start N, wait MS, hold K MS, run END KIND frames=F clock=T, ...)",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a file name");
         s.trace = std::string(v);
         return ok();
       }},
      {"contact-sheet", "FILE",
       "at the end, one PNG with a thumbnail of the first frame each run of the script showed, labelled "
       "ROW/RUN; runs in virtual time",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a file name");
         s.contact_sheet = std::string(v);
         s.machine.time = pc::TimeMode::virtual_;
         return ok();
       }},
      {"explore", "[=N]",
       "look around scene N of the data set (1 to 38, default 1) instead of watching the show: the show's "
       "engine draws it, with its textures, cycling and moving objects on the scene clock, from a camera "
       "you steer (keys below)",
       [](Settings& s, std::string_view v) {
         long long n = 1;
         if (!v.empty() && !parse_number(v, 1, 38, n, 10)) return std::string("expected a scene from 1 to 38");
         s.explore = static_cast<int>(n);
         return ok();
       }},
      {"camera", "X,Y,Z,A,B,C",
       "with --explore, the first camera: its position in the scene's units and its angles about x, y and z "
       "in hundredths of a degree (0 to 36000), as a scene file writes them; a position outside the scene's "
       "reach is brought inside it",
       set_camera},
      {"start", "ROW",
       "start at a row of the script, 1.1 to 6.1 (4.1 is the fourth section's first row): the machine runs "
       "from the start in virtual time, showing nothing, up to the row, so that everything stands as in a whole "
       "run, and plays on from there in the chosen time; the window, sound and recording begin at the row",
       set_start},
      {"data", "DIR",
       "the folder that holds the show's data/ folder; without it the data set is looked for as said below",
       [](Settings& s, std::string_view v) {
         if (v.empty()) return std::string("expected a folder");
         if (!holds_data_set(v)) return "no data set in " + std::string(v) + " (no data/scene1.wrl there)";
         s.data = std::string(v);
         return ok();
       }},
      {"no-config", "", "do not read the configuration file (see Configuration file below)",
       [](Settings&, std::string_view) { return ok(); }},
      {"help", "", "this text", [](Settings& s, std::string_view) { return s.help = true, ok(); }, 'h'},
      {"version", "", "the program's version", [](Settings& s, std::string_view) { return s.version = true, ok(); },
       'v'},
  };
  return table;
}

pc::MachineConfig default_machine() {
  pc::MachineConfig c;
  long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    long long kb = static_cast<long long>(pages) * page_size / 1024;
    c.mem_kb = static_cast<uint32_t>(std::clamp<long long>(kb, pc::Cmos::kBelowExtendedKb, pc::Cmos::kMaxTotalKb));
  }
  return c;
}

namespace {

// The environment a DOS machine with a Sound Blaster had from its start-up
// files: the card's settings, T giving its type by the DSP's version.
void set_blaster(pc::MachineConfig& c) {
  if (!c.sound_card) return;
  int type = c.dsp_major >= 4 ? 6 : c.dsp_major == 3 ? 4 : c.dsp_major == 2 && c.dsp_minor > 0 ? 3 : 1;
  char text[40];
  std::snprintf(text, sizeof text, "A%X I%d D%d T%d", c.sb_port, c.sb_irq, c.sb_dma, type);
  c.environment["BLASTER"] = text;
}

}  // namespace

namespace {

// One option by its long name; a bad name or value throws UsageError.
void apply_option(Settings& s, std::string_view name, bool has_value, std::string_view value) {
  auto& table = options();
  auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == name; });
  if (option == table.end()) throw UsageError("unknown option --" + std::string(name) + " (see --help)");
  const bool value_optional = option->syntax.starts_with('[');
  if (option->syntax.empty() && has_value) throw UsageError("--" + std::string(name) + " takes no value");
  if (!option->syntax.empty() && !value_optional && !has_value)
    throw UsageError("--" + std::string(name) + " needs a value: --" + std::string(name) + "=" +
                     std::string(option->syntax));
  if (std::string error = option->handle(s, value); !error.empty())
    throw UsageError("--" + std::string(name) + ": " + error);
}

// Options that only make sense on the command line.
bool command_line_only(std::string_view name) { return name == "help" || name == "version" || name == "no-config"; }

// A flag in the file is its name alone, or its name = yes or no (1, on; 0, off).
void apply_config_entry(Settings& s, const ConfigEntry& e) {
  if (command_line_only(e.name)) throw UsageError(e.name + " belongs on the command line only");
  auto& table = options();
  auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == e.name; });
  const bool flag = option != table.end() && option->syntax.empty();
  if (flag && e.has_value) {
    bool on = false;
    if (!parse_flag(e.value, on)) throw UsageError(e.name + " is a flag: write it alone, or = yes or no");
    if (on) apply_option(s, e.name, false, {});
    return;
  }
  apply_option(s, e.name, e.has_value, e.value);
}

}  // namespace

Settings parse_command_line(const std::vector<std::string>& words) { return parse_settings({}, {}, words); }

Settings parse_settings(const std::vector<ConfigEntry>& config, const std::string& config_name,
                        const std::vector<std::string>& words) {
  Settings s;
  s.machine = default_machine();
  for (const ConfigEntry& e : config) {
    try {
      apply_config_entry(s, e);
    } catch (const UsageError& error) {
      throw UsageError(config_name + ", line " + std::to_string(e.line) + ": " + error.what());
    }
  }
  std::string tail;
  bool options_done = false;
  auto& table = options();
  for (const std::string& word : words) {
    // -h and -v are options, never words of the tail; other one-dash words
    // go to the show as before.
    auto short_option = std::find_if(table.begin(), table.end(), [&](const Option& o) {
      return o.short_name && word.size() == 2 && word[0] == '-' && word[1] == o.short_name;
    });
    if (!options_done && short_option != table.end()) {
      short_option->handle(s, {});
      continue;
    }
    if (options_done || word.rfind("--", 0) != 0) {
      tail += " " + word;
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    std::string_view arg(word);
    arg.remove_prefix(2);
    size_t eq = arg.find('=');
    apply_option(s, arg.substr(0, eq), eq != std::string_view::npos,
                 eq != std::string_view::npos ? arg.substr(eq + 1) : std::string_view{});
  }
  s.machine.command_tail = tail;
  if (s.camera && !s.explore) throw UsageError("--camera is for --explore");
  // What watches the show's script has nothing to watch in a scene.
  if (s.explore && !s.trace.empty()) throw UsageError("--trace is for the show, not --explore");
  if (s.explore && !s.contact_sheet.empty()) throw UsageError("--contact-sheet is for the show, not --explore");
  // A capture and a contact sheet are always in virtual time, whatever came after them.
  if (!s.record.empty() || !s.contact_sheet.empty()) s.machine.time = pc::TimeMode::virtual_;
  set_blaster(s.machine);
  return s;
}

namespace {

namespace fs = std::filesystem;

// What keeps a file from being written at `path` (or, with `folder_itself`,
// a folder from being made or filled there); empty when nothing does.
// `made` is a folder the run makes itself (that of a recording), which a
// file may be written into.
std::string cannot_write(fs::path path, bool folder_itself, fs::path made) {
  // "frames/" is the folder "frames".
  for (fs::path* p : {&path, &made})
    if (!p->empty() && !p->has_filename()) *p = p->parent_path();
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (folder_itself && exists) {
    if (!fs::is_directory(path, ec)) return path.string() + " is not a folder";
    if (::access(path.c_str(), W_OK | X_OK) != 0) return "cannot write in " + path.string();
    return {};
  }
  if (!folder_itself && fs::is_directory(path, ec)) return path.string() + " is a folder";
  // A device or a pipe that is there (/dev/stdout) is written in place: its
  // own permission counts. A file is replaced by a new one made in its
  // folder (host/output_file.h): the folder's permission counts.
  if (exists && !fs::is_regular_file(path, ec))
    return ::access(path.c_str(), W_OK) == 0 ? std::string{} : "cannot write " + path.string();
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (!made.empty() && folder.lexically_normal() == made.lexically_normal()) return {};
  if (!fs::exists(folder, ec)) return "no folder " + folder.string();
  if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write in " + folder.string();
  return {};
}

// What is too long in `path` for the file system: a name longer than its
// folder takes, or the whole path longer than a path may be; empty when
// nothing is.
std::string too_long(const fs::path& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec).lexically_normal();
  if (full.native().size() >= PATH_MAX)
    return "the path is longer than the system's " + std::to_string(PATH_MAX) + " bytes";
  // The longest name is the file system's: asked of the nearest folder that is there.
  fs::path folder = full.parent_path();
  while (!folder.empty() && !fs::is_directory(folder, ec) && folder != folder.root_path())
    folder = folder.parent_path();
  long most = ::pathconf(folder.empty() ? "/" : folder.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = 255;
  for (const fs::path& name : full)
    if (static_cast<long>(name.native().size()) > most)
      return "the name " + name.string().substr(0, 20) + "... is longer than the file system's " +
             std::to_string(most) + " bytes";
  return {};
}

// A file or folder as one thing whatever its spelling: the same file through
// a link or another path gives the same key.
std::string identity(const fs::path& path) {
  std::error_code ec;
  fs::path p = path;
  if (!p.empty() && !p.has_filename()) p = p.parent_path();
  const fs::path canonical = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return canonical.lexically_normal().string();
}

// The show's input files, the data set's data/ folder: none may be written.
std::vector<fs::path> input_files(const fs::path& data_root) {
  std::vector<fs::path> files;
  if (data_root.empty()) return files;
  std::error_code ec;
  const auto folder = data_folder(data_root);
  if (!folder) return files;
  for (const auto& e : fs::recursive_directory_iterator(*folder, ec))
    if (e.is_regular_file(ec)) files.push_back(e.path());
  return files;
}

// A file a folder recording writes: a frame NNNNNN.png or the sound track.
bool recording_file_name(const std::string& name) {
  if (name == "audio.wav") return true;
  return name.size() == 10 && name.ends_with(".png") &&
         std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void check_output_paths(const Settings& s) {
  const bool record_folder = !s.record.empty() && !is_video_path(s.record);
  const struct {
    std::string_view option;
    const fs::path& path;
    bool folder;
  } outputs[] = {
      // The recording first: the other files may go into the folder it makes.
      {"record", s.record, record_folder},       {"screen-dump", s.screen_dump, false},
      {"console-dump", s.console_dump, false},   {"trace", s.trace, false},
      {"contact-sheet", s.contact_sheet, false},
  };
  const std::vector<fs::path> inputs = input_files(s.data);
  std::map<std::string, std::string_view> taken;  // identity -> the option that writes it
  for (const auto& o : outputs) {
    if (o.path.empty()) continue;
    auto refuse = [&](const std::string& why) {
      throw UsageError("--" + std::string(o.option) + "=" + o.path.string() + ": " + why);
    };
    if (std::string why = too_long(o.path); !why.empty()) refuse(why);
    if (std::string why = cannot_write(o.path, o.folder, record_folder ? s.record : fs::path{}); !why.empty())
      refuse(why);
    std::error_code ec;
    for (const fs::path& input : inputs)
      if (fs::equivalent(o.path, input, ec)) refuse("that is the show's input " + input.string());
    // A device (/dev/null, /dev/stdout) may take several outputs.
    if (fs::exists(o.path, ec) && !fs::is_regular_file(o.path, ec) && !fs::is_directory(o.path, ec)) continue;
    const std::string key = identity(o.path);
    if (auto other = taken.find(key); other != taken.end())
      refuse("the same file as --" + std::string(other->second) + " writes");
    if (record_folder && o.option != "record" && identity(fs::path(key).parent_path()) == identity(s.record) &&
        recording_file_name(fs::path(key).filename().string()))
      refuse("a file the recording in " + s.record.string() + " writes");
    taken.emplace(key, o.option);
  }
}

Settings parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  // --no-config is looked for before the file is read; after "--" it is a word of the tail.
  const auto options_end = std::find(words.begin(), words.end(), "--");
  if (std::find(words.begin(), options_end, "--no-config") != options_end) return parse_command_line(words);
  const std::filesystem::path path = config_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return parse_settings(read_config(path), path.string(), words);
}

namespace {

// Words wrapped to lines of at most `width` columns, each after `indent`.
std::string wrap(std::string_view text, size_t indent, size_t width) {
  std::string out, line;
  for (std::string_view word : split(text, ' ')) {
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out.append(indent, ' ').append(line).append("\n");
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  return out.append(indent, ' ').append(line).append("\n");
}

}  // namespace

std::string help_text() {
  std::string text =
      "Usage: vorn [OPTION]... [WORD]...\n"
      "The Vorn real-time 3D show on an emulated PC. Words that are not options are\n"
      "handed to the show as its command tail (vorn 3 selects DMA channel 3).\n\n"
      "Options:\n";
  for (const Option& o : options()) {
    text += "  ";
    if (o.short_name) text += std::string{'-', o.short_name} + ", ";
    text += "--";
    text += o.name;
    if (!o.syntax.empty()) {
      if (!o.syntax.starts_with('[')) text += '=';
      text += o.syntax;
    }
    text += '\n';
    text += wrap(o.help, 6, 79);
  }
  text += "\nData set:\n";
  text += wrap(
      "The show reads its files (data/scene1.wrl, ...; names in any case, as DOS) below a folder that holds "
      "data/, the first of: "
      "the folder given by --data=DIR; the one in the environment variable VORN_DATA; the program's own "
      "folder (a build tree, where the build makes data/); PREFIX/share/vorn for a program installed as "
      "PREFIX/bin/vorn.",
      2, 79);
  text += "\nConfiguration file:\n";
  text += wrap(
      "Options may also stand in $XDG_CONFIG_HOME/vorn/vorn.conf (~/.config/vorn/vorn.conf where "
      "XDG_CONFIG_HOME is not set), one a line as name = value with the long option's name, such as "
      "phosphor = amber; a flag is its name alone. Blank lines and lines starting with # are left out. The file "
      "is read before the command line, which wins; --no-config leaves it unread. A bad line is one message "
      "naming the file and the line, and exit status 64.",
      2, 79);
  text += "\nKeys:\n";
  text += wrap(
      "Escape ends the show; so do closing the window, Ctrl+C and the signals TERM and HUP (but "
      "not one ignored when vorn started, as under nohup), which hold Escape down until the show has ended (within "
      "half a second), and every output is finished. A second "
      "Ctrl+C or signal leaves at once, removing the outputs not yet whole. The window keeps these keys for "
      "itself; the show never sees them:",
      2, 79);
  const std::string keys = host_key_lines();
  for (std::string_view line : split(keys, '\n')) {
    if (line.empty()) continue;
    text += '\n';  // a paragraph each, in the man page too
    text += wrap(line, 4, 79);
  }
  text += "\nKeys of --explore:\n";
  text += wrap(
      "The mouse looks about (the window takes it while it has the focus; a click takes it back); W, A, S, "
      "D or the arrow keys move forward, left, back and right; Q and E or Page Down and Page Up go down and "
      "up; Shift goes four times as fast; the wheel or + and - step the focal distance through 128, 250 "
      "and 300; Tab and Shift+Tab go to the next and previous scene; Space stops and restarts the scene "
      "clock; R hands the camera back to the scene's own path until the next move; F12 and PrintScreen save a "
      "screenshot as in the show; F1 shows the keys and the scene on the picture; "
      "Escape frees the mouse, and a second Escape leaves.",
      2, 79);
  text += "\nExit status:\n";
  text += wrap(
      "0 at the end, on Escape, on closing the window, on a first Ctrl+C, TERM or HUP; 1 when a check fails, "
      "no data set is found, a data file is missing or an output cannot be written; 2 without the voice bank; "
      "64 for a bad command line, a bad line in the configuration file or an output path that cannot be written, is "
      "too long, is named twice or is "
      "one of the show's files; 128 + N when a second signal N ends it at once (130 for Ctrl+C).",
      2, 79);
  return text;
}

std::string version_text() { return std::string("vorn ") + VORN_VERSION + "\n"; }

}  // namespace host
