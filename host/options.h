// The command line of vorn. Options start with "--"; every other word goes to
// the show as its command tail. The options are one table: a row gives the
// name, the value's syntax, the help line and the handler that stores the
// value in Settings. A device's owner adds its option by adding a row.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/monitor.h"
#include "pc/keyboard.h"
#include "pc/machine_config.h"

namespace host {

// How long a pressed key is held before its release, as a hand would.
constexpr pc::Ticks kPressHold = pc::ticks_for(2, 10);

// A key pressed by the command line (--press), in machine time since the
// program started.
struct Press {
  pc::KeyCode key;
  pc::Ticks at;
};

enum class Display { window, none };
enum class AudioOutput { device, none };
// Where the colour text console is shown: in the window beside the
// monochrome monitor, mirrored to standard output, both, or neither. The
// usual place is the window, and standard output as well where that is a
// terminal someone watches, or where there is no window.
enum class ConsoleOutput { usual, window, terminal, both, none };

struct Settings {
  pc::MachineConfig machine;
  std::filesystem::path data;          // --data; empty: looked for (host/data_set.h)
  std::filesystem::path console_dump;  // empty: none
  std::vector<Press> presses;
  // For the options of the window, audio, capture and trace.
  Display display = Display::window;
  AudioOutput audio = AudioOutput::device;
  std::filesystem::path record, screen_dump, trace;
  std::filesystem::path contact_sheet;
  Phosphor phosphor = Phosphor::green;
  // --explore: the scene to look around in (1 to 38) instead of the show; 0
  // for the show. --camera: its first camera (X, Y, Z, then the angles).
  int explore = 0;
  std::optional<std::array<int32_t, 6>> camera;
  ConsoleOutput console = ConsoleOutput::usual;
  Frame frame = Frame::page;
  int afterglow_ms = 0;      // the phosphor's fade in the window and a video; 0: none
  bool exit_at_end = false;  // leave as the show ends instead of keeping the window
  bool paused = false;       // the clock (the show's, or the explorer's scene clock) starts stopped, as the pause key
  std::string start;         // --start: the label of the script's row to start at; empty: the beginning
  bool help = false;
  bool version = false;
};

// A bad command line: one line for standard error, exit status 64.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Option {
  std::string_view name;  // without the leading "--"
  // Of the value, as --help shows it; empty for a flag; in brackets, "[=N]",
  // for a value that may be left out.
  std::string_view syntax;
  std::string_view help;
  // Stores the value (empty for a flag); returns what is wrong with it, or
  // an empty string.
  std::function<std::string(Settings&, std::string_view value)> handle;
  char short_name = 0;  // a one-letter form, "-h" for help; 0 for none
};

const std::vector<Option>& options();

// The labels of the show's script rows ("1.1" ... "6.1"), which --start
// takes. The host knows nothing of the show: its starter tells it before
// parsing; until then --start takes any label.
void set_script_rows(std::vector<std::string> labels);

// The machine as it stands by default: figures from the host where it has
// them, everything else chosen so that every start-up check passes.
pc::MachineConfig default_machine();

// One setting of the configuration file (host/config.h): `name = value`,
// or a flag's name alone, on line `line`.
struct ConfigEntry {
  int line;
  std::string name, value;
  bool has_value;
};

// Throws UsageError. The first form is the program's own: it reads the
// configuration file first, unless the words hold --no-config.
Settings parse_command_line(int argc, const char* const* argv);
Settings parse_command_line(const std::vector<std::string>& words);
// The file's settings, then the words, which win; an error in the file
// names `config_name` and the line.
Settings parse_settings(const std::vector<ConfigEntry>& config, const std::string& config_name,
                        const std::vector<std::string>& words);

// Every file and folder the settings write: its folder must be there and
// writable, so that a run that cannot keep its output is refused before the
// show starts. Nothing is created or truncated. Throws UsageError.
void check_output_paths(const Settings& settings);

std::string help_text();
std::string version_text();

// Whether a --record PATH names a video (.mp4 or .mkv, in any case) rather
// than a folder of frames.
bool is_video_path(const std::filesystem::path& path);

// Value parsers for handlers: decimal or 0x-hexadecimal in [lo, hi].
bool parse_number(std::string_view text, long long lo, long long hi, long long& out, int base = 0);

}  // namespace host
