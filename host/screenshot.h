// Screenshots from the window (F12, PrintScreen): the monitor's picture as
// the window shows it, as a PNG named by the date and time, with the
// pixels' shape as shown in its pHYs chunk.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "host/png.h"

namespace host {

// Where screenshots go: XDG_PICTURES_DIR when it names a folder, from the
// environment or else from the user's folder list ($XDG_CONFIG_HOME, or
// ~/.config, /user-dirs.dirs, where only $HOME is expanded, as its format
// allows); else the current folder. Null arguments stand for unset
// variables.
std::filesystem::path pictures_folder(const char* pictures_dir, const char* home, const char* config_home);
std::filesystem::path pictures_folder();  // from this process's environment

// vorn-YYYY-MM-DD-HH-MM-SS.png in `folder` at the local time `when`, with
// -2, -3, ... before .png for a name already taken.
std::filesystem::path screenshot_path(const std::filesystem::path& folder, std::time_t when);

// Writes `image` under a temporary name beside `path` and renames it when
// whole. Throws std::runtime_error naming the file.
void save_screenshot(const PngImage& image, const std::filesystem::path& path);

}  // namespace host
