#include "host/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include "host/audio.h"
#include "host/capture.h"
#include "host/output_file.h"
#include "host/show_trace.h"
#include "host/terminal.h"
#include "host/window.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/text_console.h"

namespace host {
namespace {

// --console-dump: the console's transcript as UTF-8 at the end. Its folder
// is checked before the show starts (check_output_paths); the file is only
// written at the end, and put in place whole.
class ConsoleDump : public Service {
 public:
  explicit ConsoleDump(const std::filesystem::path& path) : path_(path) {}
  void finish(pc::Machine& machine, int) override {
    OutputFile(path_).write([&](const std::filesystem::path& to) {
      std::ofstream out(to, std::ios::binary);
      for (const std::string& line : machine.console().transcript()) out << pc::cp437_to_utf8(line) << '\n';
      out.close();
      if (!out) throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
    });
  }

 private:
  std::filesystem::path path_;
};

void schedule_presses(pc::Machine& machine, const std::vector<Press>& presses) {
  for (const Press& p : presses) machine.keyboard().press_at(p.at, p.key, kPressHold);
}

// The machine a session starts with: one started part-way runs in virtual
// time up to its row.
pc::MachineConfig first_machine(const Settings& s) {
  pc::MachineConfig c = s.machine;
  if (!s.start.empty()) c.time = pc::TimeMode::virtual_;
  return c;
}

}  // namespace

Session::Session(const Settings& settings)
    : settings_(settings),
      before_start_(!settings.start.empty()),
      machine_(std::make_unique<pc::Machine>(first_machine(settings))) {}

void Session::start_reached() {
  if (!before_start_) return;
  before_start_ = false;
  if (settings_.machine.time == pc::TimeMode::real) machine_->clock().go_real();
  for (auto& service : services_) service->start_reached(*machine_);
  for (auto& make : at_start_)
    if (auto service = make()) attach(std::move(service));
  at_start_.clear();
}

void Session::attach_at_start(std::function<std::unique_ptr<Service>()> make) {
  if (!before_start_) {
    if (auto service = make()) attach(std::move(service));
    return;
  }
  at_start_.push_back(std::move(make));
}

Session::~Session() {
  // Services hold on to the machine: they go first.
  services_.clear();
  machine_.reset();
}

int Session::run(void (*show)()) {
  int status = 0;
  std::string show_error;
  try {
    show();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  } catch (const std::exception& e) {
    show_error = e.what();
  }
  // Each failure is one line of its own, said once (a failing encoder stops
  // the show and its finish with one error); the first sets the status.
  std::set<std::string> said;
  auto fail = [&](const std::string& why) {
    if (status == 0) status = 1;
    if (said.insert(why).second) say_line(why);
  };
  if (!show_error.empty()) status = 1;
  // Every service finishes, whatever failed before it. The show's own
  // error is said once the terminal is put right.
  for (auto& service : services_) {
    try {
      service->finish(*machine_, status);
    } catch (const std::exception& e) {
      fail(e.what());
    }
    if (!show_error.empty() && dynamic_cast<TerminalMirror*>(service.get())) fail(std::exchange(show_error, {}));
  }
  if (!show_error.empty()) fail(show_error);
  return status;
}

void attach_services(Session& session) {
  const Settings& s = session.settings();
  pc::Machine& m = session.machine();
  schedule_presses(m, s.presses);
  const bool console_in_window =
      s.console == ConsoleOutput::usual || s.console == ConsoleOutput::window || s.console == ConsoleOutput::both;
  std::unique_ptr<Window> window;
  if (s.display == Display::window)
    window = Window::open(m, {.phosphor = s.phosphor,
                              .frame = s.frame,
                              .console = console_in_window && s.explore == 0,
                              .afterglow_ms = s.afterglow_ms,
                              .paused = s.paused && s.explore == 0,
                              .hold_at_end = !s.exit_at_end && s.explore == 0,
                              .explorer = s.explore != 0});
  // The console on standard output as asked, and where the window that
  // would show it is missing; the mirror keeps Ctrl+C either way.
  const bool on_terminal = ::isatty(STDOUT_FILENO) == 1;
  const bool mirrored = s.console == ConsoleOutput::terminal || s.console == ConsoleOutput::both ||
                        (s.console == ConsoleOutput::window && !window) ||
                        (s.console == ConsoleOutput::usual && (!window || on_terminal));
  session.attach(mirrored ? std::make_unique<TerminalMirror>(m) : std::make_unique<TerminalMirror>(m, nullptr, false));
  if (!s.console_dump.empty()) session.attach(std::make_unique<ConsoleDump>(s.console_dump));
  if (window) {
    if (session.before_start()) window->hold_picture();
    session.attach(std::move(window));
  }
  if (!s.record.empty()) {
    auto capture = std::make_unique<Capture>(m, s.record, s.phosphor, 0, s.frame, s.afterglow_ms);
    if (session.before_start()) capture->wait_for_start();
    session.attach(std::move(capture));
  }
  // The device only plays in real time, which a run started part-way
  // reaches at its row.
  if (s.audio == AudioOutput::device) session.attach_at_start([&m] { return AudioDevice::open(m); });
  if (!s.screen_dump.empty()) session.attach(std::make_unique<ScreenDump>(s.screen_dump, s.frame));
  if (!s.trace.empty()) session.attach(std::make_unique<ScriptTrace>(s.trace));
  if (!s.contact_sheet.empty()) session.attach(std::make_unique<ContactSheet>(m, s.contact_sheet, s.frame));
}

}  // namespace host
