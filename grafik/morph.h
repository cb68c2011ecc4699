// Rigid object transforms: a rotation about a pivot, then a translation,
// applied afresh to the loaded shape in every frame.
#pragma once

#include <cstdint>

#include "grafik/world.h"

namespace vorn {

// Transforms the vertices of w.movpoly[p] (camera-relative) in place.
void MorfObj(int32_t ax, int32_t ay, int32_t az, int32_t tx, int32_t ty, int32_t tz, int32_t px, int32_t py, int32_t pz,
             int32_t p, World& w);
// Makes the working position of polygon p its loaded shape.
void WriteBackObj(int16_t p, World& w);

}  // namespace vorn
