// Perspective projection with the focal distance aspect.
#pragma once

#include "grafik/world.h"

namespace vorn {

// clippoly -> projpoly: screen x = x f / (z + f), screen y = y f / (z + f),
// depth z kept.
void ProjectWorld(World& w);

}  // namespace vorn
