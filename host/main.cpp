// vorn: the show, on an emulated PC, with the host's window, sound and
// terminal around it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "host/capture.h"
#include "host/data_set.h"
#include "host/options.h"
#include "host/session.h"
#include "host/show_trace.h"
#include "host/signals.h"
#include "host/window.h"
#include "sys.h"

namespace {

// The show's hooks, wired to the services that want them for as long as
// the show runs: the trace's lines, the contact sheet's first frames, and
// the show's length for the progress line.
class ShowHooks {
 public:
  explicit ShowHooks(host::Session& session) {
    sheet_ = session.find<host::ContactSheet>();
    // One progress line: the recording's, else the sheet's.
    auto* capture = session.find<host::Capture>();
    if (capture || sheet_) {
      const pc::MachineConfig& m = session.settings().machine;
      const auto length = pc::ticks_for_ms(vorn::show::length_ms({.frame_ms = 1000.0 / m.fps, .card = m.sound_card}));
      if (capture)
        capture->set_show_length(length);
      else
        sheet_->set_show_length(length);
    }
    if (auto* trace = session.find<host::ScriptTrace>()) vorn::show::set_trace(&trace->stream());
    if (sheet_)
      vorn::show::set_first_frame_observer([](const vorn::show::Row& row, int run) {
        sheet_->take(std::string(row.label) + "/" + std::to_string(run));
      });
  }
  ~ShowHooks() {
    vorn::show::set_trace(nullptr);
    vorn::show::set_first_frame_observer(nullptr);
    sheet_ = nullptr;
  }

 private:
  static inline host::ContactSheet* sheet_ = nullptr;  // the observer is a plain function
};

}  // namespace

int main(int argc, char** argv) {
  host::signals::install();
  host::Settings settings;
  try {
    settings = host::parse_command_line(argc, argv);
  } catch (const host::UsageError& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 64;
  }
  if (settings.help) return std::fputs(host::help_text().c_str(), stdout), 0;
  if (settings.version) return std::fputs(host::version_text().c_str(), stdout), 0;
  if (settings.data.empty()) {
    const auto places = host::data_places(std::getenv(host::kVornData), host::program_folder());
    const auto found = host::find_data_set(
        places, [](const std::string& warning) { std::fprintf(stderr, "vorn: %s\n", warning.c_str()); });
    if (!found) {
      std::fprintf(stderr, "vorn: %s\n", host::no_data_set_message(places).c_str());
      return 1;
    }
    settings.data = *found;
  }
  // With the data set known, so that no output is one of its files.
  try {
    host::check_output_paths(settings);
  } catch (const host::UsageError& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 64;
  }
  // The show's own names ("data/scene1.wrl") are opened below this folder.
  settings.machine.root = settings.data;
  int status = 1;
  try {
    host::Session session(settings);
    host::attach_services(session);
    if (settings.explore) {
      vorn::explore::set_start({.scene = settings.explore, .camera = settings.camera, .paused = settings.paused});
      return session.run(vorn::explore::main);
    }
    ShowHooks hooks(session);
    status = session.run(vorn::main);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
  }
  if (host::Window::connection_was_lost()) {
    std::fflush(nullptr);
    ::_exit(status);
  }
  return status;
}
