// Preloading of the scenes, so that no file is read while frames are drawn.
#include "sys.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/system.h"

namespace vorn {

namespace {
constexpr int kLastScene = 37;
constexpr int kNeverShown = 4;      // the show never starts scene 4
constexpr uint32_t kFloorKb = 500;  // below this nothing more is loaded
constexpr int kAfterBracket = 38;   // column after the "[" of the 37-character heading
}  // namespace

void Loadmap() {
  int heading_row = dpmi::cursor_row();  // counted from 0
  dpmi::MemInfo info{};
  for (int i = 0; i <= kLastScene; ++i) {
    if (i == kNeverShown) continue;
    dpmi::get_free_memory_info(info);
    uint32_t free_kb = info.largest_free >> 10;
    con::printf("%d Percent]. %lu KByte remainig.\n", (i + 1) * 100 / (kLastScene + 1),
                static_cast<unsigned long>(free_kb));
    // Tested after the line is printed, so the failing scene's line is seen.
    if (free_kb < kFloorKb) {
      con::printf("Fatal Error: Out of Memory\n");
      ende(1);
    }
    show::calls.LoadWorld(i);
    // Nothing clears the line: the next figure overwrites this one in place.
    con::settextposition(heading_row + 1, kAfterBracket);
  }
}

}  // namespace vorn
