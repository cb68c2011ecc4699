#include "host/session.h"

#include <fstream>
#include <stdexcept>

#include "host/audio.h"
#include "host/capture.h"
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
// opened at the end, so that a run refused by a later service leaves an
// earlier dump of that name as it was.
class ConsoleDump : public Service {
 public:
  explicit ConsoleDump(const std::filesystem::path& path) : path_(path) {}
  void finish(pc::Machine& machine, int) override {
    std::ofstream out(path_, std::ios::binary);
    for (const std::string& line : machine.console().transcript()) out << pc::cp437_to_utf8(line) << '\n';
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  std::filesystem::path path_;
};

void schedule_presses(pc::Machine& machine, const std::vector<Press>& presses) {
  for (const Press& p : presses) machine.keyboard().press_at(p.at, p.key, kPressHold);
}

}  // namespace

namespace {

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
  try {
    show();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  }
  for (auto& service : services_) service->finish(*machine_, status);
  return status;
}

void attach_services(Session& session) {
  const Settings& s = session.settings();
  pc::Machine& m = session.machine();
  schedule_presses(m, s.presses);
  session.attach(std::make_unique<TerminalMirror>(m));
  if (!s.console_dump.empty()) session.attach(std::make_unique<ConsoleDump>(s.console_dump));
  if (s.display == Display::window)
    if (auto window = Window::open(m, s.phosphor)) {
      if (session.before_start()) window->hold_picture();
      session.attach(std::move(window));
    }
  if (!s.record.empty()) {
    auto capture = std::make_unique<Capture>(m, s.record, s.phosphor);
    if (session.before_start()) capture->wait_for_start();
    session.attach(std::move(capture));
  }
  // The device only plays in real time, which a run started part-way
  // reaches at its row.
  if (s.audio == AudioOutput::device) session.attach_at_start([&m] { return AudioDevice::open(m); });
  if (!s.screen_dump.empty()) session.attach(std::make_unique<ScreenDump>(s.screen_dump));
  if (!s.trace.empty()) session.attach(std::make_unique<ScriptTrace>(s.trace));
  if (!s.contact_sheet.empty()) session.attach(std::make_unique<ContactSheet>(m, s.contact_sheet));
}

}  // namespace host
