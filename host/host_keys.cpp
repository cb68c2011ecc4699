#include "host/host_keys.h"

namespace host {
namespace {

// clang-format off
constexpr HostKey kHostKeys[] = {
    {"Pause",       false, "Pause",     HostAction::pause},
    {"Space",       false, "Space",     HostAction::pause},
    {"F12",         false, "F12",       HostAction::screenshot},
    {"PrintScreen", false, "PrintScreen", HostAction::screenshot},
    {"F11",         false, "F11",       HostAction::fullscreen},
    {"Return",      true,  "Alt+Enter", HostAction::fullscreen},
    {"F1",          false, "F1",        HostAction::help},
    {"PageDown",    false, "PageDown",  HostAction::next_row},
    {"PageUp",      false, "PageUp",    HostAction::previous_row},
    {"Home",        false, "Home",      HostAction::first_row},
};

constexpr HostActionHelp kHelp[] = {
    {HostAction::pause,      "pause and go on: the machine's time, its pictures and its sound stop together"},
    {HostAction::screenshot, "save what the monitor shows as a PNG (named by date and time) in "
                             "$XDG_PICTURES_DIR, else the current folder"},
    {HostAction::fullscreen, "full screen on or off"},
    {HostAction::help,       "this list of keys on or off"},
    {HostAction::next_row,     "in real time, start the show afresh at the next row of its script (as --start does)"},
    {HostAction::previous_row, "in real time, start the show afresh at the previous row of its script"},
    {HostAction::first_row,    "in real time, start the show afresh at its beginning"},
};
// clang-format on

}  // namespace

bool kept_in_explorer(HostAction action) {
  return action == HostAction::fullscreen || action == HostAction::screenshot;
}

namespace {

std::string keys_of(HostAction action) {
  std::string keys;
  for (const HostKey& k : kHostKeys)
    if (k.action == action) keys += (keys.empty() ? "" : ", ") + std::string(k.label);
  return keys;
}

}  // namespace

std::span<const HostKey> host_keys() { return kHostKeys; }
std::span<const HostActionHelp> host_action_help() { return kHelp; }

std::optional<HostAction> host_action_for(std::string_view sdl_name, bool alt) {
  for (const HostKey& k : kHostKeys)
    if (k.sdl_name == sdl_name && (!k.alt || alt)) return k.action;
  return std::nullopt;
}

std::string host_key_lines() {
  std::string text;
  for (const HostActionHelp& h : kHelp) text += keys_of(h.action) + ": " + std::string(h.help) + "\n";
  return text;
}

}  // namespace host
