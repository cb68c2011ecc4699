#include "host/session.h"

#include <fstream>
#include <stdexcept>

#include "host/terminal.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/text_console.h"

namespace host {
namespace {

// --console-dump: the console's transcript as UTF-8 at the end.
class ConsoleDump : public Service {
 public:
  explicit ConsoleDump(std::filesystem::path path) : path_(std::move(path)) {}
  void finish(pc::Machine& machine, int) override {
    std::ofstream out(path_, std::ios::binary);
    for (const std::string& line : machine.console().transcript()) out << pc::cp437_to_utf8(line) << '\n';
    if (!out) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  std::filesystem::path path_;
};

void schedule_presses(pc::Machine& machine, const std::vector<Press>& presses) {
  for (const Press& p : presses) machine.keyboard().press_at(p.at, p.key, pc::ticks_for(2, 10));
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
}

}  // namespace host
