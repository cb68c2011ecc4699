// vorn: the show, on an emulated PC, with the host's window, sound and
// terminal around it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "host/capture.h"
#include "host/chapters.h"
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
    session_ = &session;
    if (!session.settings().start.empty())
      vorn::show::set_start(vorn::show::row_index(session.settings().start), [] { session_->start_reached(); });
    sheet_ = session.find<host::ContactSheet>();
    if (sheet_)
      vorn::show::set_first_frame_observer([](const vorn::show::Row& row, int run) {
        sheet_->take(std::string(row.label) + "/" + std::to_string(run));
      });
    // One progress line: the recording's, else the sheet's. The walk that
    // foretells the length writes to no trace and calls no observer.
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
  }
  ~ShowHooks() {
    vorn::show::set_start(0, nullptr);
    session_ = nullptr;
    vorn::show::set_trace(nullptr);
    vorn::show::set_first_frame_observer(nullptr);
    sheet_ = nullptr;
  }

 private:
  // The observer and the start's call are plain functions.
  static inline host::ContactSheet* sheet_ = nullptr;
  static inline host::Session* session_ = nullptr;
};

// The script's rows, for --start.
void tell_the_host_the_rows() {
  std::vector<std::string> labels;
  for (const vorn::show::Row& row : vorn::show::script()) labels.emplace_back(row.label);
  host::set_script_rows(std::move(labels));
}

// A chapter key's way out of the show: the row to start at afresh (empty:
// the show's beginning), and whether the window was full screen, as the
// next one is to be.
struct ChapterJump {
  std::string label;
  bool fullscreen;
};

// Throws ChapterJump where the key leads somewhere. On the way to a start
// row the keys count from that row, not from the rows passed on the way.
void go_to_chapter(const host::Session& session, const host::Settings& settings, host::ChapterKey key) {
  const auto& rows = vorn::show::script();
  const int from = session.before_start() ? vorn::show::row_index(settings.start) : vorn::show::current_row();
  const int to = host::chapter_target(key, from, static_cast<int>(rows.size()));
  if (to < 0) return;
  const host::Window* window = session.find<host::Window>();
  throw ChapterJump{key == host::ChapterKey::first ? std::string() : std::string(rows[to].label),
                    window && window->fullscreen()};
}

// Runs the show, or the explorer, until it ends; a chapter key ends the
// show where it is and starts it afresh at the row chosen, in a machine of
// its own.
int play(host::Settings settings) {
  std::optional<ChapterJump> jumped;
  for (;;) {
    try {
      host::Session session(settings);
      host::attach_services(session);
      if (settings.explore) {
        vorn::explore::set_start({.scene = settings.explore, .camera = settings.camera, .paused = settings.paused});
        return session.run(vorn::explore::main);
      }
      ShowHooks hooks(session);
      if (auto* window = session.find<host::Window>()) {
        if (!settings.start.empty() || jumped) window->show_line(host::chapter_line(settings.start));
        if (jumped && jumped->fullscreen) window->toggle_fullscreen();
        // In virtual time the show runs ahead of anyone watching: no chapters there.
        if (settings.machine.time == pc::TimeMode::real)
          window->on_chapter_key(
              [&session, &settings](host::ChapterKey key) { go_to_chapter(session, settings, key); });
      }
      return session.run(vorn::main);
    } catch (const ChapterJump& jump) {
      settings.start = jump.label;
      settings.paused = false;
      jumped = jump;
    }
    vorn::reset_show();
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::signals::install();
  host::Settings settings;
  try {
    tell_the_host_the_rows();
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
    status = play(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
  }
  // Xlib's lock is held for good by a presenter parked after a lost
  // connection: the library's finalisers at exit would wait on it.
  if (host::Window::connection_was_lost()) {
    std::fflush(nullptr);
    ::_exit(status);
  }
  return status;
}
