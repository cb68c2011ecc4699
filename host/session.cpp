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

Session::Session(const Settings& settings)
    : settings_(settings), machine_(std::make_unique<pc::Machine>(settings.machine)) {}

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
    if (auto window = Window::open(m, s.phosphor, s.explore != 0)) session.attach(std::move(window));
  if (!s.record.empty()) session.attach(std::make_unique<Capture>(m, s.record, s.phosphor));
  if (s.audio == AudioOutput::device)
    if (auto audio = AudioDevice::open(m)) session.attach(std::move(audio));
  if (!s.screen_dump.empty()) session.attach(std::make_unique<ScreenDump>(s.screen_dump));
  if (!s.trace.empty()) session.attach(std::make_unique<ScriptTrace>(s.trace));
  if (!s.contact_sheet.empty()) session.attach(std::make_unique<ContactSheet>(m, s.contact_sheet));
}

}  // namespace host
