// Authoring of scene files: polygons, object groups and timed moves, written
// in the text format the show reads (integers separated by commas, # comments).
//
// World space is the camera's: x right, y down, z ahead. Times are ticks of the
// scene clock, counted from the scene's start; a move acts on ticks from..to.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace forge {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline V3 operator*(double k, V3 a) { return a * k; }
double dot(V3 a, V3 b);
V3 cross(V3 a, V3 b);
double length(V3 a);
V3 normalized(V3 a);
// Rotations about the pivot by degrees, in the engine's order (x, then y, then z).
V3 rotated(V3 p, V3 deg, V3 pivot = {});

// The scene file's limits, which the show's reader relies on.
constexpr int kMaxMoves = 40;
constexpr int kMaxTextures = 40;
constexpr int kMaxSets = 30;

// A camera pose: position and where it looks, in degrees. Yaw turns toward +x,
// pitch raises the view (toward -y), roll turns the picture clockwise.
struct Pose {
  V3 pos;
  double yaw = 0, pitch = 0, roll = 0;
};
Pose look_at(V3 pos, V3 target, double roll = 0);

// A key of a camera flight: the pose the camera has reached at tick t.
struct Key {
  int t;
  Pose pose;
};

// Polygons numbered first..last that move together about a pivot.
struct Group {
  int first = 0, last = -1;
  V3 pivot;
};

class Scene {
 public:
  Scene(std::string title, int texset, int texcount);

  // A quad seen with its texture upright: top-left corner, the vector to the
  // top-right corner and the vector to the bottom-left corner. One copy of the
  // texture covers the parallelogram.
  int quad(V3 top_left, V3 right, V3 down, int tex);
  // The four corners in the engine's order: texture origin (top-right), then
  // top-left (across the columns), bottom-left, bottom-right (down the rows).
  int quad_raw(V3 p0, V3 p1, V3 p2, V3 p3, int tex);
  int count() const { return static_cast<int>(polys_.size()); }
  int texture_of(int poly) const { return polys_.at(poly).tex; }
  void set_texture(int poly, int tex) { polys_.at(poly).tex = tex; }
  // Polygons added since `first`, as a group turning about `pivot`.
  Group group_since(int first, V3 pivot) const;
  // A comment written before polygon `count()` in the file.
  void note(const std::string& text);

  // Camera: the still pose at tick 0, then flights through keys. The path
  // between keys is a smooth curve; each key interval becomes `pieces` timed
  // moves of constant speed. Headings turn the short way from key to key.
  void camera(const Pose& start);
  void fly(const std::vector<Key>& keys, int pieces = 1);
  // Kind 1: a fixed offset and turn (degrees) about the group's pivot.
  int place(const Group& g, int from, int to, V3 offset, V3 turn_deg);
  // Kind 3: a steady spin (degrees per 1000 ticks) and drift (units per
  // 1000 ticks); `takeover` continues from another kind-3 move's state.
  int spin(const Group& g, int from, int to, V3 deg_per_kt, V3 drift_per_kt = {}, int takeover = -1);
  // Kind 2: polygon `poly` steps through textures first..last every `period` ticks.
  int cycle(int poly, int from, int to, int first, int last, int period);
  int moves() const { return static_cast<int>(moves_.size()); }

  const std::string& title() const { return title_; }
  int texset() const { return texset_; }
  int texcount() const { return texcount_; }
  // The camera the engine holds after tick t, simulated as the engine runs it:
  // position and angles (hundredths of a degree) in single precision.
  struct Camera {
    std::array<float, 3> pos, ang;
  };
  Camera camera_at(int t) const;
  // The camera at ticks 0, step, 2 step, ... up to `end`.
  std::vector<Camera> camera_path(int end, int step) const;
  int last_tick() const;         // the last tick at which any move acts
  int last_camera_tick() const;  // the last tick of the camera's flights

  // The file text; throws std::logic_error if a limit of the format is broken.
  std::string text(int scene_number) const;

 private:
  struct Poly {
    int tex;
    std::array<std::array<int, 3>, 4> v;
  };
  struct Move {
    int from, to, kind;
    std::array<int, 12> par;
    std::string note;
  };
  int add_move(Move m);
  void check() const;

  std::string title_;
  int texset_, texcount_;
  std::vector<Poly> polys_;
  std::vector<std::pair<int, std::string>> notes_;
  std::vector<Move> moves_;
  std::array<int, 6> cam0_{};  // position x, y, z and engine angles
  bool has_camera_ = false;
  Camera sim_{};  // the camera after tick sim_t_, for chaining flights
  int sim_t_ = 0;
  std::array<double, 3> last_angles_{};  // the last key's angles, unwrapped
};

}  // namespace forge
