// Near-plane clipping: keeps the part of every camera-space polygon with z >= 0.
#pragma once

#include "grafik/world.h"

namespace vorn {

// campoly -> clippoly; also writes the closing copy of vertex 0 into slot
// nvert of every campoly record, which the rasteriser's texture frame reads.
void ClipWorld(World& w);
// ClipWorld's work on one polygon: s -> out, with the closing copy in s.
void ClipPolygon(Polygon& s, Polygon& out);

}  // namespace vorn
