// vorn: the show, on an emulated PC, with the host's window, sound and
// terminal around it.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/data_set.h"
#include "host/options.h"
#include "host/session.h"
#include "sys.h"

int main(int argc, char** argv) {
  host::Settings settings;
  try {
    settings = host::parse_command_line(argc, argv);
    if (!settings.help && !settings.version) host::check_output_paths(settings);
  } catch (const host::UsageError& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 64;
  }
  if (settings.help) return std::fputs(host::help_text().c_str(), stdout), 0;
  if (settings.version) return std::fputs(host::version_text().c_str(), stdout), 0;
  if (settings.data.empty()) {
    const auto places = host::data_places(std::getenv("VORN_DATA"), host::program_folder());
    const auto found = host::find_data_set(places);
    if (!found) {
      std::fprintf(stderr, "vorn: %s\n", host::no_data_set_message(places).c_str());
      return 1;
    }
    settings.data = *found;
  }
  // The show's own names ("data/scene1.wrl") are opened below this folder.
  settings.machine.root = settings.data;
  try {
    host::Session session(settings);
    host::attach_services(session);
    return session.run(vorn::main);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 1;
  }
}
