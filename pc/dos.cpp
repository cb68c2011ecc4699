#include "pc/dos.h"

#include <algorithm>
#include <cctype>

#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& machine) : machine_(machine) {}

Dos::~Dos() {
  for (auto& [handle, file] : files_) std::fclose(file);
}

int Dos::open(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::FILE* f = std::fopen((machine_.config().root / name).c_str(), "rb");
  if (!f) return -1;
  int handle = next_handle_++;
  files_[handle] = f;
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
  auto same = [](const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) ==
                                                  std::toupper(static_cast<unsigned char>(y)); });
  };
  for (auto& [key, value] : machine_.config().environment)
    if (same(key, name)) return value.c_str();
  return nullptr;
}

const std::string& Dos::command_tail() const { return machine_.config().command_tail; }

}  // namespace pc
