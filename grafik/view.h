// From the camera-relative polygons to the screen in one pass: each polygon
// is turned, clipped and projected while its vertices are at hand, with the
// same results as RotateWorld, ClipWorld and ProjectWorld one after another.
#pragma once

#include "grafik/world.h"

namespace vorn {

// RotateWorld(w), ClipWorld(w), ProjectWorld(w): campoly, clippoly and
// projpoly written as those three write them.
void ViewWorld(World& w);

// The pass does a polygon of up to four vertices in vector lanes where the
// processor has AVX-512, otherwise step after step; the plain limit lets one
// machine check the two against each other. For the whole process; the
// default is widest.
enum class ViewLanes { widest, plain };
void UseViewLanes(ViewLanes limit);

}  // namespace vorn
