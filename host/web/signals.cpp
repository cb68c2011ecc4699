// The page's side of host/signals.h: a page gets no signals, and nothing
// ends it in the middle of writing its in-memory files, so there is nothing
// to note, kill or tidy; the outputs' temporaries and their putting in place
// need only the objects.
#include "host/signals.h"

namespace host::signals {

void install() {}
int received() { return 0; }
void reset() {}
void set_colours_on_stdout(bool) {}

Temporary::Temporary(const std::filesystem::path&, bool) {}
Temporary::~Temporary() = default;
Temporary& Temporary::operator=(Temporary&& other) noexcept {
  slot_ = other.slot_;
  other.slot_ = -1;
  return *this;
}

PuttingInPlace::PuttingInPlace() = default;
PuttingInPlace::~PuttingInPlace() = default;

void add_child(pid_t) {}
void remove_child(pid_t) {}

}  // namespace host::signals
