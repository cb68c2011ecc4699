// forge DIR: writes the show's data set into DIR.
#include <cstdio>
#include <exception>

#include "tools/forge/forge.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: forge DATA_DIR\n");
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
