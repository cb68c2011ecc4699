// Fuzzes the fast rasteriser against the plain one: the input is a list of
// projected polygons with their camera-space corners, painted over each
// other once by the reference span loop and by the fast one in each width
// of its lanes (the processor's widest, AVX2's, and the 128-bit ones the
// web build uses); all must leave the same vs and zbuffer. A mismatch aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "grafik/raster.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"

namespace {

// A coordinate of one of four reaches: on the screen, around it, far off,
// or the whole 32-bit range, where the products wrap.
int32_t coordinate(FuzzInput& in, uint8_t reach) {
  const int32_t w = static_cast<int32_t>(in.word());
  switch (reach & 3) {
    case 0: return w % 200;
    case 1: return w % 3000;
    case 2: return w % 1000000;
    default: return w;
  }
}

struct Painted {
  std::vector<uint8_t> vs;
  std::vector<int32_t> zb;
};

Painted paint(const std::vector<vorn::Polygon>& proj, const std::vector<vorn::Polygon>& cam,
              const std::vector<uint8_t>& texels, int32_t f, vorn::Paint how) {
  vorn::ResetDepth();
  std::memset(vorn::vs, 0, sizeof vorn::vs);
  for (size_t i = 0; i < proj.size(); ++i) vorn::PaintPolygon(proj[i], cam[i], texels.data(), f, how);
  return {{std::begin(vorn::vs), std::end(vorn::vs)}, {std::begin(vorn::zbuffer), std::end(vorn::zbuffer)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The header: the focal distance, and whether the texels are opaque
  // (then the fast loop is told so) or every seventh is transparent.
  const int32_t f = 1 + in.byte() % 400;
  const bool opaque = in.byte() & 1;
  std::vector<uint8_t> texels(vorn::kTexBlockBytes);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(opaque || i % 7 ? 1 + i % 251 : 0);

  std::vector<vorn::Polygon> proj, cam;
  while (!in.done() && proj.size() < 64) {
    vorn::Polygon p{}, c{};
    const uint8_t shape = in.byte();
    p.nvert = 3 + shape % 3;
    for (int j = 0; j < p.nvert; ++j) {
      const uint8_t reach = in.byte();
      p.v[j] = {coordinate(in, reach), coordinate(in, reach >> 2), coordinate(in, reach >> 4)};
    }
    c.nvert = 4;
    for (int j = 0; j < 4; ++j) {
      const uint8_t reach = in.byte();
      c.v[j] = {coordinate(in, reach), coordinate(in, reach >> 2), coordinate(in, reach >> 4)};
    }
    proj.push_back(p);
    cam.push_back(c);
  }
  const Painted plain = paint(proj, cam, texels, f, vorn::Paint::plain);
  for (vorn::Lanes lanes : {vorn::Lanes::widest, vorn::Lanes::wide, vorn::Lanes::narrow}) {
    vorn::UseLanes(lanes);
    const Painted fast = paint(proj, cam, texels, f, opaque ? vorn::Paint::fast_opaque : vorn::Paint::fast);
    if (plain.vs != fast.vs || plain.zb != fast.zb) std::abort();
  }
  vorn::UseLanes(vorn::Lanes::widest);
  return 0;
}
