// One run of the show: the emulated machine built from the settings, the
// host services attached to it (terminal mirror, window, audio device,
// capture, dumps), the show run until it ends the process, and the services
// told of the end.
//
// A service attaches itself in its constructor (a console listener, a poll
// hook, an audio sink on the card) and does its closing work in finish().
// To add one, write a Service and add one line to attach_services().
#pragma once

#include <memory>
#include <vector>

#include "host/options.h"
#include "pc/machine.h"

namespace host {

class Service {
 public:
  virtual ~Service() = default;
  // The show has ended with `status`; the machine is still there.
  virtual void finish(pc::Machine& /*machine*/, int /*status*/) {}
};

class Session {
 public:
  explicit Session(const Settings& settings);
  ~Session();

  pc::Machine& machine() { return *machine_; }
  const Settings& settings() const { return settings_; }

  void attach(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }
  // The attached service of type T, or null.
  template <typename T>
  T* find() const {
    for (const auto& s : services_)
      if (auto* p = dynamic_cast<T*>(s.get())) return p;
    return nullptr;
  }

  // Runs the show until it ends the process; returns its exit status after
  // every service has finished, whatever failed before: the show's status,
  // or 1 at the first failure of the show or a service, each said in a line
  // of its own on standard error.
  int run(void (*show)());

 private:
  Settings settings_;
  std::unique_ptr<pc::Machine> machine_;
  std::vector<std::unique_ptr<Service>> services_;
};

// The services the settings ask for, in the order they are attached.
void attach_services(Session& session);

}  // namespace host
