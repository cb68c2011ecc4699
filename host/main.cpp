// vorn: the show, on an emulated PC, with the host's window, sound and
// terminal around it.
#include <cstdio>
#include <exception>

#include "host/options.h"
#include "host/session.h"
#include "sys.h"

int main(int argc, char** argv) {
  host::Settings settings;
  try {
    settings = host::parse_command_line(argc, argv);
  } catch (const host::UsageError& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 64;
  }
  if (settings.help) return std::fputs(host::help_text().c_str(), stdout), 0;
  if (settings.version) return std::fputs(host::version_text().c_str(), stdout), 0;
  try {
    host::Session session(settings);
    host::attach_services(session);
    return session.run(vorn::main);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 1;
  }
}
