#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& machine) : machine_(machine) {}

Dos::~Dos() {
  for (auto& [handle, file] : files_) std::fclose(file);
}

namespace {

bool same_letters(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// The entry of `folder` called `name`: that very name if it exists, or else
// the first, in name order, that differs from it only in case.
std::optional<std::filesystem::path> entry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) return folder / name;
  std::optional<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path p = e.path();
    if (same_letters(p.filename().string(), name) && (!found || p < *found)) found = p;
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> Dos::find(const std::string& path) const {
  return find_below(machine_.config().root, path);
}

std::optional<std::filesystem::path> find_below(const std::filesystem::path& root, const std::string& path) {
  // The names between separators, ".." taking back the one before it.
  std::vector<std::string> names;
  size_t from = 0;
  while (from <= path.size()) {
    const size_t to = std::min(path.find_first_of("\\/", from), path.size());
    const std::string name = path.substr(from, to - from);
    from = to + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) return std::nullopt;  // above the root
      names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::filesystem::path at = root;
  for (const std::string& name : names) {
    const std::optional<std::filesystem::path> next = entry(at, name);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

int Dos::open(const std::string& path) {
  const std::optional<std::filesystem::path> file = find(path);
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return -1;
  std::FILE* f = std::fopen(file->c_str(), "rb");
  return f ? adopt(f) : -1;
}

int Dos::adopt(std::FILE* file) {
  int handle = next_handle_++;
  files_[handle] = file;
  return handle;
}

std::FILE* Dos::stream(int handle) const {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second;
}

void Dos::close(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  std::fclose(it->second);
  files_.erase(it);
}

const char* Dos::getenv(const std::string& name) const {
  for (auto& [key, value] : machine_.config().environment)
    if (same_letters(key, name)) return value.c_str();
  return nullptr;
}

const std::string& Dos::command_tail() const { return machine_.config().command_tail; }

namespace {
constexpr int32_t kCounterLimit = INT16_MAX;  // the counters are 16-bit registers
}  // namespace

void Dos::mouse_moved(int dx, int dy) {
  // Held at the register's limits rather than wrapped: a burst of motion
  // must not turn into motion the other way.
  mickeys_x_ = std::clamp<int64_t>(int64_t{mickeys_x_} + dx, -kCounterLimit, kCounterLimit);
  mickeys_y_ = std::clamp<int64_t>(int64_t{mickeys_y_} + dy, -kCounterLimit, kCounterLimit);
}

Dos::Motion Dos::read_mouse_motion() {
  Motion m{static_cast<int16_t>(mickeys_x_), static_cast<int16_t>(mickeys_y_)};
  mickeys_x_ = mickeys_y_ = 0;
  return m;
}

}  // namespace pc
