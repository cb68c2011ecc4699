// The explorer's camera: where it stands and which way it looks, steered as
// a walker looks about (turning about the world's vertical, tilting up and
// down), and handed to the engine as the three angles its camera transform
// takes (about x, then y, then z, in hundredths of a degree).
#pragma once

#include <array>

#include "grafik/world.h"

namespace vorn::explore {

using Vec3 = std::array<double, 3>;

// The engine's angle tables take pi as 3.142: a table angle a stands for
// a * kTablePi / 18000 radians, and the explorer converts with the same
// figure so that it moves along the axes the engine really draws.
constexpr double kTablePi = 3.142;
constexpr double kTurn = 36000;  // hundredths of a degree

// The table angle for an angle in radians, wrapped by whole turns first, so
// that a walker turning past north goes on smoothly: the tables' 36000 is
// 2 x 3.142 radians, a little more than a turn, so wrapping by 36000 would
// jump. The result lies in [0, 35991), every value a table index. Not a
// number gives 0.
double table_angle(double radians);

// The world-space directions of the camera's x (right), y (down) and z
// (forward) axes for the engine's angles.
struct Axes {
  Vec3 right, down, forward;
};
Axes axes_of(const Vec3& angles);

// How a walker holds the camera: yaw about the world's vertical, pitch up or
// down (positive looks down, as y grows downward), roll about the line of
// sight; radians.
struct Heading {
  double yaw, pitch, roll;
};
constexpr double kMaxPitch = 89 * 3.14159265358979323846 / 180;
Heading heading_of(const Vec3& angles);
// The engine's angles for a heading, each wrapped into [0, 36000).
Vec3 angles_of(const Heading& heading);

// A box in world space, lo <= hi on each axis.
struct Box {
  Vec3 lo, hi;
};
// What the loaded polygons of a scene span.
Box bounds_of(const World& w);

// How far from its polygons the camera may go. Keeping every camera-space
// coordinate of a loaded polygon below kExactReach keeps the texture frame's
// products (a coordinate times a focal distance of up to 300, and the
// differences of two such) below 2^24, where the rasteriser's single
// precision is exact, and far from the 32-bit wrap of the projection's
// products. The camera may go as far outside the scene as the scene is
// large, as long as the farthest polygon stays within that reach.
constexpr double kExactReach = (1 << 23) / 300.0;  // 27962 units
Box reach_of(const Box& scene);
Vec3 clamp_to(const Vec3& pos, const Box& reach);

}  // namespace vorn::explore
