// Perspective projection with the focal distance aspect.
#pragma once

#include "grafik/world.h"

namespace vorn {

// clippoly -> projpoly: screen x = x f / (z + f), screen y = y f / (z + f),
// depth z kept.
void ProjectWorld(World& w);
// ProjectWorld's work on one polygon, with the focal distance f.
void ProjectPolygon(const Polygon& c, Polygon& p, int32_t f);

}  // namespace vorn
