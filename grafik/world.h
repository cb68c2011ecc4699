// The scene record and the scene file reader. A scene is one World: its
// polygons, the five polygon arrays every frame passes through, the camera,
// and its animation as a list of timed moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/dpmi.h"

namespace vorn {

constexpr int kMaxVertices = 5;      // vertex slots of a polygon record
constexpr int kMaxFileVertices = 4;  // slot nvert takes the closing copy when clipping
constexpr int kMaxMoves = 40;
constexpr int kSceneSlots = 39;

struct Vertex {
  int32_t x, y, z;
  bool operator==(const Vertex&) const = default;
};

struct Polygon {
  int32_t nvert;
  int32_t texture;  // number within the scene's texture set, from 0
  Vertex v[kMaxVertices];
};
static_assert(sizeof(Polygon) == 17 * 4);

// Kinds of Move.
constexpr int32_t kCameraFlight = 0, kFixedTransform = 1, kTextureCycle = 2, kMovingTransform = 3;

struct Move {
  int32_t from, to;  // ticks, both inclusive
  int32_t kind;
  int32_t par[12];
  int32_t acc[6];  // accumulators of a moving transform
};
static_assert(sizeof(Move) == 21 * 4);

// The animated state of a scene; restoring it restarts the animation.
struct Film {
  float pos[3];  // camera position
  float ang[3];  // camera angles, hundredths of a degree
  int32_t movecount;
  Move moves[kMaxMoves];
};

struct World {
  int32_t texcount;
  int32_t campos[3];  // film.pos truncated, for the frame being drawn
  int32_t camang[3];  // film.ang truncated
  int32_t polycount;
  Polygon* srcpoly;   // as loaded (world space)
  Polygon* movpoly;   // relative to the camera, objects transformed
  Polygon* campoly;   // camera space
  Polygon* clippoly;  // cut at the near plane
  Polygon* projpoly;  // on the screen
  Film film;          // live, advanced by the tick
  Film film0;         // as loaded
  int32_t texset;
};

// One object transform handed from the tick to the frame.
struct MorphEntry {
  int32_t first, last;  // polygon range, inclusive
  float off[3];
  float ang[3];
  float pivot[3];
};

struct MorphList {
  int32_t count;
  MorphEntry* entry;  // storage for kMaxMoves entries
};

extern World lworld[kSceneSlots];  // slot i holds data/scene<i+1>.wrl
extern World world;                // staging record of the loader
extern int32_t bi;                 // the current scene

// Reads data/scene<scene+1>.wrl and its texture set into lworld[scene].
// A missing file, or one that breaks the format's limits, ends the program.
void LoadWorld(int scene);

// Puts the scene store's, the textures' and the animation's globals back to
// their values at program start, for a second run in one process (the tests).
void grafik_globals_reset();
// Zeroed storage from the extender's pool for the scene and texture blocks;
// the program ends with "Fatal Error: Out of Memory" when the pool is spent
// (closing the file being read first).
void* reserve(size_t count, size_t size, dpmi::File* open_file = nullptr);

// The next integer of a scene file; white space and comments are invisible,
// any other non-digit ends a number and is consumed.
int32_t getnumber(dpmi::File* file);
// The next significant byte of a scene file, 255 once past its end, then 0.
int nextchar(dpmi::File* file);

}  // namespace vorn
