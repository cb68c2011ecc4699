#include "grafik/pipeline.h"

#include <algorithm>

#include "grafik/animation.h"
#include "grafik/arith.h"
#include "grafik/camera.h"
#include "grafik/clip.h"
#include "grafik/morph.h"
#include "grafik/project.h"
#include "grafik/raster.h"
#include "grafik/view.h"
#include "grafik/vscreen.h"

namespace vorn {

const FreeCamera* free_camera = nullptr;

namespace {

void apply_morphs(World& w) {
  ublock = block;  // count and storage reference; the entries stay shared
  for (int e = 0; e < ublock.count; ++e) {
    // The entry is read afresh for every polygon: the tick may rewrite it.
    for (int32_t p = ublock.entry[e].first; p <= ublock.entry[e].last; ++p) {
      const MorphEntry& m = ublock.entry[e];
      // Entries the last tick made for the previous scene can outlast a
      // scene change until the next tick; they never reach past this one.
      if (p < 0 || p >= w.polycount) continue;
      MorfObj(trunc_i32(m.ang[0]), trunc_i32(m.ang[1]), trunc_i32(m.ang[2]), trunc_i32(m.off[0]), trunc_i32(m.off[1]),
              trunc_i32(m.off[2]), trunc_i32(m.pivot[0]), trunc_i32(m.pivot[1]), trunc_i32(m.pivot[2]), p, w);
    }
  }
}

}  // namespace

int32_t DrawWorld() {
  World& w = lworld[bi];
  clearvs(0);
  ResetDepth();
  const float* ang = free_camera ? free_camera->ang : w.film.ang;
  const float* pos = free_camera ? free_camera->pos : w.film.pos;
  for (int k = 0; k < 3; ++k) w.camang[k] = trunc_i32(ang[k]);
  for (int k = 0; k < 3; ++k) w.campos[k] = trunc_i32(pos[k]);
  // InitWorld and MoveWorld in one pass, the copy made after the depth reset
  // and the camera rather than before: no tick can come between them (ticks
  // arrive at the machine's delivery points, and there is none in a frame),
  // so the copy reads the textures the tick left, as it did.
  PlaceWorld(w);
  apply_morphs(w);
  ViewWorld(w);  // RotateWorld, ClipWorld, ProjectWorld
  PaintWorld(w);
  return clock;
}

}  // namespace vorn
