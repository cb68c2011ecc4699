// Composite pieces that several scenes share: rooms, islands, trees, plates.
#pragma once

#include "tools/forge/shapes.h"

namespace forge {

// A room seen from inside, its floor at y = floor_y, walls tiled in squares of `tile`.
int room(Scene& s, V3 centre_floor, V3 size, double tile, int floor_tex, int wall_tex, int ceiling_tex);

// A flat field of tiles at height y, centred on (cx, cz).
int field_of(Scene& s, double y, double cx, double cz, int nx, int nz, double tile, const TileTex& tex);

// A floating island: a block whose top face carries `top`, sides `side`.
int island(Scene& s, V3 top_centre, V3 size, int top, int side);

// A tree: a trunk and two crossed panels of leaves.
int tree(Scene& s, V3 base, double height, int trunk_tex, int leaves_tex);

// The sky all round: a ring of upright panels of radius r about c, seen from
// inside, from y = bottom up to y = top; tex(angle in degrees, row).
int sky_ring(Scene& s, V3 c, double r, double bottom, double top, int around, int rows,
             const std::function<int(double angle_deg, int row)>& tex);

// An upright panel facing -z (toward a camera looking along +z), centred at c.
int panel(Scene& s, V3 c, double w, double h, int tex);
// The same panel turned about the vertical axis by yaw degrees.
int panel_turned(Scene& s, V3 c, double w, double h, double yaw, int tex);
// A flat panel lying in the plane y = c.y.
int flat(Scene& s, V3 c, double w, double d, int tex);

}  // namespace forge
