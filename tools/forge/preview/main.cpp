// forge-preview ROOT OUT_DIR [SCENE...]: draws frames of the forged scenes
// with the show's engine, as the monochrome display shows them, so that the
// looks of a scene can be judged without running the show. For every run of
// the script it writes one PNG of six frames spread over the run, and prints
// the share of lit pixels of each frame.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "host/png.h"
#include "pc/machine.h"
#include "tools/forge/script_runs.h"

namespace {

constexpr int kCols = 3, kRows = 2, kW = 320, kH = 200;

// Polygons on the screen whose texture coefficients leave the 32-bit range:
// the rasteriser then paints them with a broken texture frame.
int broken_frames(const vorn::World& w) {
  int broken = 0;
  const double f = vorn::aspect;
  for (int i = 0; i < w.polycount; ++i) {
    if (w.projpoly[i].nvert < 3) continue;
    const vorn::Vertex* p = w.campoly[i].v;
    auto comp = [&](const vorn::Vertex& v) {
      return std::array<double, 3>{double(float(v.x * f)), double(float(v.z + f)), double(float(v.y * f))};
    };
    auto o = comp(p[0]), a = comp(p[1]), b = comp(p[3]);
    for (int k = 0; k < 3; ++k) a[k] -= o[k], b[k] -= o[k];
    auto cross = [](const std::array<double, 3>& u, const std::array<double, 3>& v, double s) {
      return std::array<double, 3>{(u[1] * v[2] - u[2] * v[1]) / s, (u[2] * v[0] - u[0] * v[2]) / s,
                                   (u[0] * v[1] - u[1] * v[0]) / s};
    };
    bool bad = false;
    for (const auto& c : {cross(o, b, 10), cross(o, a, 10), cross(a, b, 1280)})
      for (double x : c) bad = bad || std::fabs(x) >= 2147483648.0;
    if (bad && std::getenv("FORGE_PREVIEW_DEBUG")) std::printf(" [%d]", i);
    broken += bad;
  }
  return broken;
}

int preview(const std::filesystem::path& root, const std::filesystem::path& out, const std::set<int>& only) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.root = root;
  pc::Machine machine(config);
  vorn::InitMemory();
  vorn::InitGrafix();
  for (int scene = 0; scene < 38; ++scene)
    if (scene != 4) vorn::LoadWorld(scene);
  std::filesystem::create_directories(out);
  const int original = vorn::lworld[5].srcpoly[0].texture;
  // An overview of every run: its first, middle and last frame at half size.
  constexpr int kOverCols = 3 * 3;
  int runs = static_cast<int>(forge::script_runs().size());
  host::PngImage overview{kOverCols * (kW / 2 + 2), (runs + 2) / 3 * (kH / 2 + 2), host::PngKind::grey, {}};
  overview.pixels.assign(static_cast<size_t>(overview.width) * overview.height, 128);
  int index = 0;
  for (const forge::ScriptRun& r : forge::script_runs()) {
    ++index;
    if (!only.empty() && !only.count(r.scene)) continue;
    vorn::lworld[5].srcpoly[0].texture = r.modified ? 14 : original;
    vorn::setaspect(r.aspect);
    vorn::starttimer(r.scene);
    host::PngImage sheet{kCols * (kW + 4), kRows * (kH + 4), host::PngKind::grey, {}};
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 128);
    std::printf("run %2d scene %2d:", index, r.scene);
    int clock = 0;
    for (int f = 0; f < kCols * kRows; ++f) {
      int first = forge::first_frame(r);
      int at = first + (r.to - first) * f / (kCols * kRows - 1);
      for (; clock < at; ++clock) vorn::move_world();
      vorn::DrawWorld();
      int lit = 0;
      int ox = (f % kCols) * (kW + 4), oy = (f / kCols) * (kH + 4);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          bool on = vorn::vs[y * kW + x] > 10;
          lit += on;
          sheet.pixels[static_cast<size_t>(oy + y) * sheet.width + ox + x] = on ? 255 : 0;
        }
      if (f == 0 || f == 2 || f == kCols * kRows - 1) {
        int slot = (index - 1) * 3 + (f == 0 ? 0 : f == 2 ? 1 : 2);
        int qx = (slot % kOverCols) * (kW / 2 + 2), qy = (slot / kOverCols) * (kH / 2 + 2);
        for (int y = 0; y < kH / 2; ++y)
          for (int x = 0; x < kW / 2; ++x)
            overview.pixels[static_cast<size_t>(qy + y) * overview.width + qx + x] =
                vorn::vs[(2 * y) * kW + 2 * x] > 10 ? 255 : 0;
      }
      int broken = broken_frames(vorn::lworld[r.scene]);
      std::printf(" %5d:%3d%%", at, lit * 100 / (kW * kH));
      if (broken) std::printf("!%d", broken);
    }
    // Between the pictures: the darkest and brightest frame of the run, every 200 ticks.
    int lo = 100, hi = 0, lo_at = 0, hi_at = 0;
    vorn::starttimer(r.scene);
    clock = 0;
    for (int at = forge::first_frame(r); at <= r.to; at += 200) {
      for (; clock < at; ++clock) vorn::move_world();
      vorn::DrawWorld();
      int lit = 0;
      for (int i = 0; i < kW * kH; ++i) lit += vorn::vs[i] > 10;
      int share = lit * 100 / (kW * kH);
      if (share < lo) lo = share, lo_at = at;
      if (share > hi) hi = share, hi_at = at;
    }
    std::printf("   range %d%% at %d .. %d%% at %d\n", lo, lo_at, hi, hi_at);
    char name[64];
    std::snprintf(name, sizeof name, "run%02d_scene%02d.png", index, r.scene);
    host::write_png(out / name, sheet);
  }
  if (only.empty()) host::write_png(out / "overview.png", overview);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: forge-preview ROOT OUT_DIR [SCENE...]\n");
    return 64;
  }
  std::set<int> only;
  for (int i = 3; i < argc; ++i) only.insert(std::atoi(argv[i]));
  try {
    return preview(argv[1], argv[2], only);
  } catch (const pc::ProcessExit& e) {
    std::fprintf(stderr, "forge-preview: the data set was refused (status %d)\n", e.status);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forge-preview: %s\n", e.what());
    return 1;
  }
}
