// forge DIR: writes the show's data set into DIR.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/forge/forge.h"

namespace {

// Checks the command line, makes the target folder and writes the pictures, then the music. Any
// exception ends the run with a message and status 1, leaving the files already written in place.
constexpr const char* kUsage =
    "Usage: forge DATA_DIR\n"
    "Writes every file the show reads into DATA_DIR (made if missing): the scenes\n"
    "scene1.wrl to scene38.wrl, the texture sets tex<T><n>.raw (bitmaps), the text\n"
    "pictures text1.raw to text121.raw (greymaps), the six music modules and the\n"
    "FM voice bank. The same bytes on every run.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A leading dash is refused so that a mistyped option does not become a folder; ./-name still
  // works.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 64;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    forge::write_pictures(argv[1]);
    forge::write_music(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forge: %s\n", e.what());
    return 1;
  }
  return 0;
}
