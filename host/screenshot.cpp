#include "host/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "host/output_file.h"

namespace host {
namespace fs = std::filesystem;
namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// XDG_PICTURES_DIR="$HOME/Pictures" (or an absolute path) from user-dirs.dirs.
fs::path listed_pictures(const fs::path& list, const char* home) {
  std::ifstream in(list);
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (!home || !*home) return {};
      value = home + value.substr(5);
    }
    return value.empty() || value[0] != '/' ? fs::path{} : fs::path(value);
  }
  return {};
}

}  // namespace

fs::path pictures_folder(const char* pictures_dir, const char* home, const char* config_home) {
  if (pictures_dir && is_folder(pictures_dir)) return pictures_dir;
  fs::path config = config_home && *config_home ? fs::path(config_home)
                    : home && *home             ? fs::path(home) / ".config"
                                                : fs::path{};
  if (!config.empty())
    if (fs::path listed = listed_pictures(config / "user-dirs.dirs", home); is_folder(listed)) return listed;
  return ".";
}

fs::path pictures_folder() {
  return pictures_folder(std::getenv("XDG_PICTURES_DIR"), std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
}

fs::path screenshot_path(const fs::path& folder, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "vorn-%Y-%m-%d-%H-%M-%S", &local);
  std::error_code ec;
  fs::path path = folder / (std::string(stamp) + ".png");
  for (int n = 2; fs::exists(path, ec); ++n) path = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
  return path;
}

void save_screenshot(const PngImage& image, const fs::path& path) {
  OutputFile(path).write([&](const fs::path& to) { write_png(to, image); });
}

}  // namespace host
