// From world space into camera space: the frame's copy of the polygons,
// moved relative to the camera and turned by its angles.
#pragma once

#include <cstdint>

#include "grafik/world.h"

namespace vorn {

// Turns a point about x by ax, then y by ay, then z by az (hundredths of a
// degree, already within the tables); each new coordinate is truncated before
// the next step uses it.
void RotatePoint(Vertex& p, int32_t ax, int32_t ay, int32_t az);

// RotatePoint with its table values looked up once, for the many points a
// frame turns by the same angles.
class Rotation {
 public:
  Rotation(int32_t ax, int32_t ay, int32_t az);
  void apply(Vertex& p) const;
  void apply(Vertex& p, Vertex& q) const;  // both, two at a time where the processor can
  // The table values, about x, y and z.
  double sine(int axis) const { return s_[axis]; }
  double cosine(int axis) const { return c_[axis]; }

 private:
  double s_[3], c_[3];
};

void InitWorld(World& w);    // movpoly = srcpoly
void MoveWorld(World& w);    // movpoly -= campos
void PlaceWorld(World& w);   // InitWorld and MoveWorld in one pass
void RotateWorld(World& w);  // campoly = movpoly turned by camang

// RotateWorld's work on one polygon: d = s turned.
void RotatePolygon(const Polygon& s, Polygon& d, const Rotation& turn);

}  // namespace vorn
