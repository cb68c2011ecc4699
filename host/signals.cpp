#include "host/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

namespace host::signals {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Fixed tables, so that the handler reads them without a lock or an
// allocation. A slot's state: 0 free, 1 being filled, 2 in use.
constexpr int kSlots = 64;
struct PathSlot {
  std::atomic<int> state{0};
  bool folder = false;
  char path[PATH_MAX] = "";
};
PathSlot g_paths[kSlots];
std::atomic<pid_t> g_children[kSlots];

std::atomic<int> g_first{0};
bool g_left_ignored[std::size(kEndingSignals)] = {};
std::atomic<int> g_putting{0};   // outputs being put in place
std::atomic<int> g_deferred{0};  // a forced exit waiting for them
std::atomic<bool> g_colours{false};
std::atomic<bool> g_stderr_terminal{false};

void say(int fd, const char* text) { [[maybe_unused]] ssize_t n = ::write(fd, text, std::strlen(text)); }

// The files in a folder (the temporary folders hold files only), then the folder.
void remove_folder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(dirent64) char buffer[4096];
    for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          ::unlinkat(fd, entry->d_name, 0);
        at += entry->d_reclen;
      }
    ::close(fd);
  }
  ::rmdir(path);
}

[[noreturn]] void force_exit(int number) {
  for (auto& child : g_children)
    if (const pid_t pid = child.load(); pid > 0) ::kill(-pid, SIGKILL);
  for (auto& slot : g_paths) {
    if (slot.state.load() != 2) continue;
    if (slot.folder)
      remove_folder(slot.path);
    else
      ::unlink(slot.path);
  }
  if (g_stderr_terminal.load()) say(STDERR_FILENO, "\r\x1b[K");  // a progress line
  if (g_colours.load()) say(STDOUT_FILENO, "\x1b[0m\n");
  say(STDERR_FILENO, "vorn: ended at once by a second signal; unfinished outputs removed\n");
  ::_exit(128 + number);
}

void on_signal(int number) {
  int none = 0;
  if (g_first.compare_exchange_strong(none, number)) return;
  g_deferred = number;
  if (g_putting.load() == 0) force_exit(number);
}

}  // namespace

void install() {
  std::signal(SIGCHLD, SIG_DFL);
  g_stderr_terminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);  // one handler at a time
  // One ignored at the start stays so: nohup's HUP, the INT of a job a
  // script put in the background.
  for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
    struct sigaction old {};
    g_left_ignored[k] = sigaction(kEndingSignals[k], nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    if (!g_left_ignored[k]) sigaction(kEndingSignals[k], &action, nullptr);
  }
}

void reset() {
  for (size_t k = 0; k < std::size(kEndingSignals); ++k)
    if (!g_left_ignored[k]) std::signal(kEndingSignals[k], SIG_DFL);
  g_first = 0;
}

int received() { return g_first.load(std::memory_order_relaxed); }

void set_colours_on_stdout(bool colours) { g_colours = colours; }

Temporary::Temporary(const std::filesystem::path& path, bool folder) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).string();
  if (ec || full.size() >= PATH_MAX) return;
  for (int k = 0; k < kSlots; ++k) {
    int free = 0;
    if (!g_paths[k].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(g_paths[k].path, full.c_str(), full.size() + 1);
    g_paths[k].folder = folder;
    g_paths[k].state.store(2);
    slot_ = k;
    return;
  }
}

Temporary::~Temporary() {
  if (slot_ >= 0) g_paths[slot_].state.store(0);
}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
  if (this != &other) {
    if (slot_ >= 0) g_paths[slot_].state.store(0);
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

PuttingInPlace::PuttingInPlace() { ++g_putting; }

PuttingInPlace::~PuttingInPlace() {
  if (--g_putting == 0)
    if (const int number = g_deferred.load()) force_exit(number);
}

void add_child(pid_t pid) {
  for (auto& child : g_children) {
    pid_t none = 0;
    if (child.compare_exchange_strong(none, pid)) return;
  }
}

void remove_child(pid_t pid) {
  for (auto& child : g_children) {
    pid_t was = pid;
    if (child.compare_exchange_strong(was, 0)) return;
  }
}

}  // namespace host::signals
