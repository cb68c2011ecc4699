#include "host/chapters.h"

#include <SDL.h>

namespace host {

std::optional<ChapterKey> chapter_key(int sdl_scancode) {
  switch (sdl_scancode) {
    case SDL_SCANCODE_PAGEDOWN: return ChapterKey::next;
    case SDL_SCANCODE_PAGEUP: return ChapterKey::previous;
    case SDL_SCANCODE_HOME: return ChapterKey::first;
  }
  return std::nullopt;
}

int chapter_target(ChapterKey key, int from, int rows) {
  switch (key) {
    case ChapterKey::next: return from + 1 < rows ? from + 1 : -1;
    case ChapterKey::previous: return from >= 1 ? from - 1 : -1;
    case ChapterKey::first: return 0;
  }
  return -1;
}

std::string chapter_line(const std::string& label) { return label.empty() ? "START" : "ROW " + label; }

}  // namespace host
