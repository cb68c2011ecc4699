#include "host/end_request.h"

#include "pc/keyboard.h"

namespace host {

void EndRequest::request() {
  if (requested_) return;
  requested_ = true;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
  machine_.keyboard().hold({pc::scan::kEscape});
}

void EndRequest::check() {
  if (requested_ && machine_.in_wait() && std::chrono::steady_clock::now() >= deadline_) machine_.exit_process(0);
}

}  // namespace host
