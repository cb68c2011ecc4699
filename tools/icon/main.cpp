// vorn-icon ROOT OUT_DIR SIZE...: the program's icon, drawn from the forged
// data set below ROOT by the show's own engine: a frame of the opening
// tunnel in green phosphor, the square at the middle of the 4:3 monitor,
// scaled down by averaging. Writes OUT_DIR/vorn-SIZE.png for each SIZE. The
// engine and the data are exact, so the icon is the same on every build.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "host/monitor.h"
#include "host/png.h"
#include "pc/machine.h"

namespace {

constexpr int kScene = 0;  // the opening tunnel
constexpr int kTick = 50;  // its first frame, as the script shows it
constexpr int kW = 320, kH = 200;
// A frame pixel is two page pixels of the 720 x 348 page on a 4:3 screen:
// (2 / 720 * 4) / (1 / 348 * 3) = 1.289 times as wide as it is tall, so a
// square of the screen is 200 rows of 155 frame pixels.
constexpr int kSquareW = 155;
constexpr int kSub = 8;  // samples per output pixel along each axis

void render_frame(const std::filesystem::path& root) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.root = root;
  pc::Machine machine(config);
  vorn::InitMemory();
  vorn::InitGrafix();
  vorn::LoadWorld(kScene);
  vorn::setaspect(128);
  vorn::starttimer(kScene);
  for (int t = 0; t < kTick; ++t) vorn::move_world();
  vorn::DrawWorld();
}

host::PngImage icon(int size) {
  const host::Rgb lit = host::phosphor_colour(host::Phosphor::green);
  host::PngImage image{size, size, host::PngKind::rgb, {}};
  image.pixels.resize(static_cast<size_t>(size) * size * 3);
  const int x0 = (kW - kSquareW) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int on = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          int fy = ((y * kSub + sy) * kH) / (size * kSub);
          int fx = x0 + ((x * kSub + sx) * kSquareW) / (size * kSub);
          on += vorn::vs[fy * kW + fx] > 10;  // indices 0 to 10 stay dark on the monochrome page
        }
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * size + x) * 3];
      p[0] = static_cast<uint8_t>(lit.r * on / (kSub * kSub));
      p[1] = static_cast<uint8_t>(lit.g * on / (kSub * kSub));
      p[2] = static_cast<uint8_t>(lit.b * on / (kSub * kSub));
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vorn-icon ROOT OUT_DIR SIZE...\n");
    return 64;
  }
  try {
    render_frame(argv[1]);
    std::filesystem::create_directories(argv[2]);
    for (int i = 3; i < argc; ++i) {
      int size = std::atoi(argv[i]);
      if (size < 16 || size > 1024) throw std::runtime_error(std::string("bad size ") + argv[i]);
      host::write_png(std::filesystem::path(argv[2]) / ("vorn-" + std::to_string(size) + ".png"), icon(size));
    }
    return 0;
  } catch (const pc::ProcessExit& e) {
    std::fprintf(stderr, "vorn-icon: the data set was refused (status %d)\n", e.status);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-icon: %s\n", e.what());
    return 1;
  }
}
