#include "grafik/world.h"

#include <cstdio>
#include <cstring>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/texture.h"
#include "system/conio.h"
#include "system/system.h"

namespace vorn {

World lworld[kSceneSlots];
World world;
int32_t bi;

void grafik_globals_reset() {
  for (World& w : lworld) w = {};
  world = {};
  tex = {};
  std::memset(palette, 0, sizeof palette);
  bi = 0;
  clock = 0;
  start = 0;
  block = {};
  ublock = {};
  free_camera = nullptr;
}

namespace {

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

[[noreturn]] void scene_error(dpmi::File* f) {
  if (f) dpmi::fclose(f);
  con::setvideomode(3);
  con::printf("1: I/O Error. Install program again.\n");
  ende(1);
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The format's limits that keep every index inside the records and tables;
// a file that breaks one is refused like a missing one.
bool moves_valid(const Film& film, int32_t polycount) {
  for (int j = 0; j < film.movecount; ++j) {
    const Move& m = film.moves[j];
    const int32_t last_poly = polycount - 1;
    switch (m.kind) {
      case kTextureCycle:
        if (!in_range(m.par[9], 0, last_poly) || m.par[2] < 1) return false;
        break;
      case kFixedTransform:
      case kMovingTransform:
        if (!in_range(m.par[9], 0, last_poly) || !in_range(m.par[10], 0, last_poly)) return false;
        if (m.kind == kMovingTransform && m.par[11] >= film.movecount) return false;
        break;
      default: break;
    }
  }
  return true;
}

// Texture numbers must name a texture of the set: the count of the scene that
// loads it, or the count the set was loaded with by an earlier scene.
bool textures_valid(const World& w, int32_t count) {
  auto named = [count](int32_t k) { return in_range(k, 0, count - 1); };
  for (int i = 0; i < w.polycount; ++i)
    if (!named(w.srcpoly[i].texture)) return false;
  for (int j = 0; j < w.film.movecount; ++j) {
    const Move& m = w.film.moves[j];
    if (m.kind == kTextureCycle && (!named(m.par[0]) || !named(m.par[1]))) return false;
  }
  return true;
}

}  // namespace

void* reserve(size_t count, size_t size, dpmi::File* open_file) {
  void* p = dpmi::calloc(count, size);
  if (!p) {
    if (open_file) dpmi::fclose(open_file);
    con::printf("Fatal Error: Out of Memory\n");
    ende(1);
  }
  return p;
}

int nextchar(dpmi::File* file) {
  for (;;) {
    if (dpmi::feof(file)) return 0;
    int c;
    do {
      c = dpmi::fgetc(file) & 0xFF;  // the end of the file reads as 255
    } while (is_space(c));
    if (c != '#') return c;
    do {
      c = dpmi::fgetc(file);
    } while (c != '\n' && c != EOF);
  }
}

int32_t getnumber(dpmi::File* file) {
  int c = nextchar(file);
  uint32_t sign = 1;
  if (c == '-') {
    sign = static_cast<uint32_t>(-1);
    c = nextchar(file);
  }
  // Numbers beyond 32 bits wrap, as the original's int did.
  uint32_t value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + static_cast<uint32_t>(c - '0');
    c = nextchar(file);
  }
  return static_cast<int32_t>(value * sign);
}

void LoadWorld(int scene) {
  clock = 0;
  block.count = 0;

  char name[32];
  std::snprintf(name, sizeof name, "data/scene%d.wrl", scene + 1);
  dpmi::File* f = dpmi::fopen(name, "rb");
  if (!f) scene_error(nullptr);

  world.texcount = getnumber(f);
  const int32_t set = getnumber(f);
  for (float& p : world.film.pos) p = static_cast<float>(getnumber(f));
  for (float& a : world.film.ang) a = static_cast<float>(getnumber(f));
  world.polycount = getnumber(f);
  if (!in_range(world.texcount, 1, kSetTextures) || !in_range(set, 0, kTextureSets - 1) || world.polycount < 0)
    scene_error(f);

  const size_t n = static_cast<size_t>(world.polycount);
  for (Polygon** a : {&world.srcpoly, &world.movpoly, &world.campoly, &world.clippoly, &world.projpoly})
    *a = static_cast<Polygon*>(reserve(n, sizeof(Polygon), f));

  for (size_t i = 0; i < n; ++i) {
    Polygon& p = world.srcpoly[i];
    p.nvert = getnumber(f);
    p.texture = getnumber(f);
    if (!in_range(p.nvert, 0, kMaxFileVertices)) scene_error(f);
    for (int j = 0; j < p.nvert; ++j) {
      p.v[j].x = getnumber(f);
      p.v[j].y = getnumber(f);
      p.v[j].z = getnumber(f);
    }
  }

  Film& film = world.film;
  film.movecount = getnumber(f);
  if (!in_range(film.movecount, 0, kMaxMoves)) scene_error(f);
  for (int j = 0; j < film.movecount; ++j) {
    Move& m = film.moves[j];
    m.from = getnumber(f);
    m.to = getnumber(f);
    m.kind = getnumber(f);
    for (int32_t& par : m.par) par = getnumber(f);
    for (int32_t& acc : m.acc) acc = 0;
  }
  if (!moves_valid(film, world.polycount)) scene_error(f);
  dpmi::fclose(f);

  const int loaded = LoadedTextures(set);
  if (!textures_valid(world, loaded ? loaded : world.texcount)) scene_error(nullptr);
  LoadTextureSet(set, world.texcount);

  world.film0 = world.film;
  lworld[scene] = world;
}

}  // namespace vorn
