// The configuration file: $XDG_CONFIG_HOME/vorn/vorn.conf, or
// ~/.config/vorn/vorn.conf where XDG_CONFIG_HOME is not set. It holds the
// long options without their dashes, one a line:
//
//   # the green monitor, at most 60 frames a second
//   phosphor = green
//   max-fps = 60
//
// Blank lines and lines starting with # are left out; a flag is its name
// alone (or name = yes|no). The file is read before the command line,
// which wins; --no-config leaves it unread; a missing file is no error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"

namespace host {

// Where the file is for these environment values (null or empty: unset).
// A relative XDG_CONFIG_HOME is ignored, as the XDG base directories ask.
// Empty when neither gives a place.
std::filesystem::path config_path(const char* xdg_config_home, const char* home);

// The settings of a file's text; a line that is not one throws UsageError
// naming `name` and the line.
std::vector<ConfigEntry> parse_config(std::string_view text, const std::string& name);

// The settings of the file at `path`: none when there is no file; throws
// UsageError when it cannot be read or a line is bad.
std::vector<ConfigEntry> read_config(const std::filesystem::path& path);

}  // namespace host
