#include "host/config.h"

#include <fstream>
#include <sstream>

namespace host {
namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-') return false;
  return true;
}

}  // namespace

std::filesystem::path config_path(const char* xdg_config_home, const char* home) {
  std::filesystem::path base;
  if (xdg_config_home && *xdg_config_home && std::filesystem::path(xdg_config_home).is_absolute())
    base = xdg_config_home;
  else if (home && *home)
    base = std::filesystem::path(home) / ".config";
  else
    return {};
  return base / "vorn" / "vorn.conf";
}

std::vector<ConfigEntry> parse_config(std::string_view text, const std::string& name) {
  std::vector<ConfigEntry> entries;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    const std::string_view key = trimmed(line.substr(0, eq));
    auto bad = [&](const std::string& why) {
      return UsageError(name + ", line " + std::to_string(number) + ": " + why);
    };
    if (key.starts_with("--")) throw bad("write the option's name without its dashes: " + std::string(key.substr(2)));
    if (!is_name(key)) throw bad("expected name = value, as the long options are named (phosphor = green)");
    ConfigEntry e{number, std::string(key), {}, eq != std::string_view::npos};
    if (e.has_value) e.value = std::string(trimmed(line.substr(eq + 1)));
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<ConfigEntry> read_config(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || std::filesystem::is_directory(path, ec))
    throw UsageError("cannot read the configuration file " + path.string());
  return parse_config(text.str(), path.string());
}

}  // namespace host
