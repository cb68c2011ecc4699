// Fuzzes the text-picture loader: the first byte chooses how many pictures
// are loaded (1 to 130), the second whether the last file is missing, the
// next two where the last picture is painted; the rest is every picture
// file, header and rows. A missing file ends the program through ende(1), seen here as
// ProcessExit.
#include <cstdint>
#include <string>

#include "fuzz_engine_rig.h"
#include "grafik/texts.h"
#include "grafik/vscreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_engine::Rig rig("texts");
  constexpr size_t kHeader = 4;
  if (size < kHeader) return 0;
  const int count = data[0] % vorn::kTextSlots + 1;
  const bool last_missing = data[1] & 1;
  for (int n = 1; n <= count; ++n) {
    const std::string name = "data/text" + std::to_string(n) + ".raw";
    if (last_missing && n == count)
      rig.remove(name);
    else
      rig.write(name, data + kHeader, size - kHeader);
  }
  try {
    vorn::LoadTexts(count);
    // Anywhere the show may place a picture: 0 <= x <= 192, 0 <= y <= 137.
    vorn::PaintTexts(data[2] % (vorn::kScreenWidth - vorn::kTextWidth + 1),
                     data[3] % (vorn::kScreenRows - vorn::kTextRows + 1), count - 1);
  } catch (const pc::ProcessExit&) {
    // The program would end here.
  }
  return 0;
}
