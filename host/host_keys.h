// The keys the host keeps for itself: they work the window and never reach
// the emulated keyboard. One row a key, so that a new host key is one row
// here and one case where the window carries out its action; the --help
// text, the man page and the window's F1 list are all written from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class HostAction { pause, screenshot, fullscreen, help, next_row, previous_row, first_row };

struct HostKey {
  std::string_view sdl_name;  // the key's name as SDL gives it (SDL_GetScancodeName)
  bool alt;                   // only with Alt held
  std::string_view label;     // as the help shows it
  HostAction action;
};

struct HostActionHelp {
  HostAction action;
  std::string_view help;
};

std::span<const HostKey> host_keys();
std::span<const HostActionHelp> host_action_help();

// The host's action for a key, by SDL's name of it, or none.
std::optional<HostAction> host_action_for(std::string_view sdl_name, bool alt);

// Whether the window keeps the action's keys with --explore too (full
// screen, the screenshot); the explorer's program reads the others.
bool kept_in_explorer(HostAction action);

// One line an action: its keys, then what it does (--help and the F1 list).
std::string host_key_lines();

}  // namespace host
