// The frame pipeline on a busy scene: 320 textured quads at random depths and
// tilts, together covering the frame about four times over, against the cost
// of clearing vs and resetting the depth buffer alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/raster.h"
#include "grafik/tables.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "pc/machine.h"

namespace {

struct BusyScene {
  static constexpr int kQuads = 320;
  std::vector<vorn::Polygon> arrays[5];
  std::vector<std::vector<uint8_t>> textures;
  uint32_t seed = 12345;

  double uniform(double lo, double hi) {
    seed = seed * 1664525 + 1013904223;
    return lo + (hi - lo) * (seed >> 8) / double(1 << 24);
  }

  BusyScene() {
    vorn::InitGrafix();
    vorn::setaspect(128);
    for (int k = 0; k < 8; ++k) {
      std::vector<uint8_t> t(vorn::kTexBlockBytes);
      for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c) t[128 * r + c] = static_cast<uint8_t>((r / 8 + c / 8 + k) % 2 ? 200 + k : 20 + k);
      textures.push_back(std::move(t));
      vorn::tex.ref[0][k] = textures.back().data();
    }
    vorn::tex.loaded[0] = 1;
    for (auto& a : arrays) a.resize(kQuads);
    for (int i = 0; i < kQuads; ++i) {
      // About 30 x 30 pixels on the screen at any depth, tilted about x and y.
      const double z = uniform(40, 900), half = 15 * (z + 128) / 128;
      const double cx = uniform(-150, 150) * (z + 128) / 128, cy = uniform(-90, 90) * (z + 128) / 128;
      const double tx = uniform(-0.6, 0.6), ty = uniform(-0.6, 0.6);
      const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      vorn::Polygon& p = arrays[0][i];
      p.nvert = 4;
      p.texture = i % 8;
      for (int j = 0; j < 4; ++j) {
        const double u = corner[j][0] * half, v = corner[j][1] * half;
        p.v[j] = {static_cast<int32_t>(cx + u * std::cos(ty)), static_cast<int32_t>(cy + v * std::cos(tx)),
                  static_cast<int32_t>(z + u * std::sin(ty) + v * std::sin(tx))};
      }
    }
    vorn::World& w = vorn::lworld[0];
    w = {};
    w.texcount = 8;
    w.polycount = kQuads;
    vorn::Polygon** slots[5] = {&w.srcpoly, &w.movpoly, &w.campoly, &w.clippoly, &w.projpoly};
    for (int a = 0; a < 5; ++a) *slots[a] = arrays[a].data();
    vorn::bi = 0;
    vorn::block = {};
  }
};

// Share of the frame's pixels the scene's polygons cover, counted over all
// polygons (so more than 1 where they overlap), and the pixels that end lit.
void count_cover(benchmark::State& state) {
  vorn::World& w = vorn::lworld[0];
  double area = 0;
  for (int i = 0; i < w.polycount; ++i) {
    const vorn::Polygon& p = w.projpoly[i];
    double a = 0;
    for (int j = 0; j < p.nvert; ++j) {
      const vorn::Vertex &s = p.v[j], &e = p.v[(j + 1) % p.nvert];
      a += double(s.x) * e.y - double(e.x) * s.y;
    }
    area += std::abs(a) / 2;
  }
  state.counters["cover"] = area / 64000;
  state.counters["filled"] =
      double(std::count_if(vorn::vs, vorn::vs + 64000, [](uint8_t c) { return c != 0; })) / 64000;
}

// What every frame pays before any polygon: the clear and the depth reset.
void clear_and_reset() {
  vorn::clearvs(0);
  std::fill(std::begin(vorn::zbuffer), std::end(vorn::zbuffer), vorn::kFarDepth);
  benchmark::ClobberMemory();
}

// Seconds one call of `work` takes, over `n` calls.
template <typename Work>
double seconds_each(int n, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_DrawWorldBusyScene(benchmark::State& state) {
  BusyScene scene;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorn::DrawWorld());
    benchmark::ClobberMemory();
  }
  const double frame =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
  count_cover(state);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // The frame against the clear and reset alone, timed right after it.
  state.counters["x_clear"] = frame / seconds_each(2000, clear_and_reset);
}
BENCHMARK(BM_DrawWorldBusyScene);

// The same with the fast loop limited to AVX2, as on processors without
// AVX-512.
void BM_DrawWorldBusySceneWideLanes(benchmark::State& state) {
  vorn::UseLanes(vorn::Lanes::wide);
  BM_DrawWorldBusyScene(state);
  vorn::UseLanes(vorn::Lanes::widest);
}
BENCHMARK(BM_DrawWorldBusySceneWideLanes);

// The same with the fast loop in 128-bit lanes, as on processors without
// AVX2 and in the web build.
void BM_DrawWorldBusySceneNarrowLanes(benchmark::State& state) {
  vorn::UseLanes(vorn::Lanes::narrow);
  BM_DrawWorldBusyScene(state);
  vorn::UseLanes(vorn::Lanes::widest);
}
BENCHMARK(BM_DrawWorldBusySceneNarrowLanes);

// A scene of the data set (the forge writes it into the build folder), as
// the show draws it three seconds in; skipped without the data set.
void BM_DrawWorldDataScene(benchmark::State& state) {
  const int scene = static_cast<int>(state.range(0));
  const std::filesystem::path root = VORN_BINARY_DIR;
  if (!std::filesystem::exists(root / ("data/scene" + std::to_string(scene + 1) + ".wrl"))) {
    state.SkipWithError("no data set in the build folder");
    return;
  }
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.root = root;
  pc::Machine machine(config);
  vorn::InitMemory();
  vorn::tex = {};
  vorn::LoadWorld(scene);
  vorn::InitGrafix();
  vorn::setaspect(128);
  vorn::starttimer(scene);
  for (int t = 0; t < 3000; ++t) vorn::move_world();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorn::DrawWorld());
    benchmark::ClobberMemory();
  }
  state.counters["polygons"] = vorn::lworld[scene].polycount;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  vorn::start = 0;
  vorn::lworld[scene] = {};
  vorn::tex = {};
}
BENCHMARK(BM_DrawWorldDataScene)->Arg(0)->Arg(11)->Arg(36);

void BM_ClearAndDepthReset(benchmark::State& state) {
  for (auto _ : state) clear_and_reset();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndDepthReset);

}  // namespace
