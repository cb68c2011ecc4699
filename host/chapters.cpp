#include "host/chapters.h"

namespace host {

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
