// Fuzzes the text-picture loader: the first byte chooses how many pictures
// are loaded (1 to 130), the second whether the last file is missing, the
// next two where the last picture is painted; the rest is every picture
// file, header and rows. A missing file ends the program through ende(1),
// seen here as ProcessExit.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_engine_rig.h"
#include "grafik/texts.h"
#include "grafik/vscreen.h"

namespace {

std::string text_file(int n) { return "data/text" + std::to_string(n) + ".raw"; }

// Every picture file is a hard link to the first, so that an input is
// written once, not up to 130 times.
struct Rig : fuzz_engine::Rig {
  Rig() : fuzz_engine::Rig("texts") {
    write(text_file(1), nullptr, 0);
    for (int n = 2; n <= vorn::kTextSlots; ++n)
      std::filesystem::create_hard_link(path(text_file(1)), path(text_file(n)));
  }
  // File n taken away, and put back as a link to another.
  void unlink(int n) { remove(text_file(n)); }
  void relink(int n) { std::filesystem::create_hard_link(path(text_file(n == 1 ? 2 : 1)), path(text_file(n))); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  constexpr size_t kHeader = 4;
  if (size < kHeader) return 0;
  const int count = data[0] % vorn::kTextSlots + 1;
  const bool last_missing = data[1] & 1;
  rig.write(text_file(1), data + kHeader, size - kHeader);
  if (last_missing) rig.unlink(count);
  try {
    vorn::LoadTexts(count);
    // Anywhere the show may place a picture: 0 <= x <= 192, 0 <= y <= 137.
    vorn::PaintTexts(data[2] % (vorn::kScreenWidth - vorn::kTextWidth + 1),
                     data[3] % (vorn::kScreenRows - vorn::kTextRows + 1), count - 1);
  } catch (const pc::ProcessExit&) {
    // The program would end here.
  }
  if (last_missing) rig.relink(count);
  return 0;
}
