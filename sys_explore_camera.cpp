#include "sys_explore_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::explore {

namespace {

// Rows are the camera's axes in world space: camera = M (world - position).
using Mat = std::array<Vec3, 3>;

double radians(double table_angle) { return table_angle * kTablePi / (kTurn / 2); }

Mat product(const Mat& a, const Mat& b) {
  Mat m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// The engine's three turns (grafik/camera.cpp): about x y' = y c - z s,
// about y x' = x c + z s, about z x' = x c - y s.
Mat about_x(double r) { return {{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}}; }
Mat about_y(double r) { return {{{std::cos(r), 0, std::sin(r)}, {0, 1, 0}, {-std::sin(r), 0, std::cos(r)}}}; }
Mat about_z(double r) { return {{{std::cos(r), -std::sin(r), 0}, {std::sin(r), std::cos(r), 0}, {0, 0, 1}}}; }

// The engine turns about x first: M = Rz Ry Rx.
Mat engine_matrix(const Vec3& a) {
  return product(about_z(radians(a[2])), product(about_y(radians(a[1])), about_x(radians(a[0]))));
}

// A walker yaws about the world's vertical first, then pitches and rolls:
// M = Rz(roll) Rx(pitch) Ry(yaw).
Mat walker_matrix(const Heading& h) { return product(about_z(h.roll), product(about_x(h.pitch), about_y(h.yaw))); }

constexpr double kGimbal = 1e-9;

}  // namespace

double table_angle(double radians) {
  constexpr double kTwoPi = 2 * 3.14159265358979323846;
  if (!std::isfinite(radians)) return 0;
  double r = std::fmod(radians, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;  // -1e-20 + 2 pi rounds to 2 pi
  return r * (kTurn / 2) / kTablePi;
}

Axes axes_of(const Vec3& angles) {
  const Mat m = engine_matrix(angles);
  return {m[0], m[1], m[2]};
}

Heading heading_of(const Vec3& angles) {
  const Mat m = engine_matrix(angles);
  // Row 2 of Rz Rx Ry is (-cos p sin y, sin p, cos p cos y); row 0 of it
  // with no roll (cos y, 0, sin y).
  const double pitch = std::asin(std::clamp(m[2][1], -1.0, 1.0));
  if (std::cos(pitch) < kGimbal) return {std::atan2(m[0][2], m[0][0]), std::clamp(pitch, -kMaxPitch, kMaxPitch), 0};
  return {std::atan2(-m[2][0], m[2][2]), std::clamp(pitch, -kMaxPitch, kMaxPitch), std::atan2(-m[0][1], m[1][1])};
}

Vec3 angles_of(const Heading& heading) {
  const Mat m = walker_matrix(heading);
  // Row 2 of Rz Ry Rx is (-sin y, cos y sin x, cos y cos x); column 0 holds
  // cos y (cos z, sin z).
  const double y = std::asin(std::clamp(-m[2][0], -1.0, 1.0));
  if (std::cos(y) < kGimbal) return {table_angle(std::atan2(-m[1][2], m[1][1])), table_angle(y), 0};
  return {table_angle(std::atan2(m[2][1], m[2][2])), table_angle(y), table_angle(std::atan2(m[1][0], m[0][0]))};
}

Box bounds_of(const World& w) {
  constexpr double big = std::numeric_limits<double>::max();
  Box b{{big, big, big}, {-big, -big, -big}};
  for (int i = 0; i < w.polycount; ++i)
    for (int j = 0; j < w.srcpoly[i].nvert; ++j) {
      const Vertex& v = w.srcpoly[i].v[j];
      const double c[3] = {double(v.x), double(v.y), double(v.z)};
      for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], c[k]), b.hi[k] = std::max(b.hi[k], c[k]);
    }
  if (b.lo[0] > b.hi[0]) return {{0, 0, 0}, {0, 0, 0}};  // no vertices: the origin
  return b;
}

Box reach_of(const Box& scene) {
  double side = 0;
  for (int k = 0; k < 3; ++k) side = std::max(side, scene.hi[k] - scene.lo[k]);
  // From anywhere in the box grown by m on each side, no vertex of the scene
  // lies further than sqrt(3) (side + m) away; a unit spare for the
  // truncations of the camera transform.
  const double room = std::max(0.0, (kExactReach - 1) / std::sqrt(3.0) - side);
  const double m = std::min(std::max(side, 1000.0), room);
  Box r = scene;
  for (int k = 0; k < 3; ++k) r.lo[k] -= m, r.hi[k] += m;
  return r;
}

Vec3 clamp_to(const Vec3& pos, const Box& reach) {
  Vec3 p;
  for (int k = 0; k < 3; ++k) p[k] = std::isfinite(pos[k]) ? std::clamp(pos[k], reach.lo[k], reach.hi[k]) : reach.lo[k];
  return p;
}

}  // namespace vorn::explore
