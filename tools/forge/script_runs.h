// The runs of kind scene in the show's script: which scene, at which focal
// distance, from which clock value to which. A run's first frame follows a
// start or the run before it in a chain. After a start the script always
// waits 100 ms before it draws (a still frame or the run's first frame), which
// is about 50 ticks while music plays and 100 without: kFirstTick.
// Used to check and preview that every run shows a picture throughout.
#pragma once

#include <vector>

namespace forge {

struct ScriptRun {
  int scene, aspect, from, to;
  bool modified = false;  // polygon 0 of scene 5 shows texture 14 by then
};

constexpr int kFirstTick = 50;

// The clock of the first frame of a run.
inline int first_frame(const ScriptRun& r) { return r.from == 0 ? kFirstTick : r.from; }

inline const std::vector<ScriptRun>& script_runs() {
  static const std::vector<ScriptRun> runs = {
      {0, 128, 0, 22400},      {1, 128, 0, 13000},      {2, 128, 0, 4000},       {3, 128, 0, 3500},
      {5, 128, 0, 7000},       {5, 128, 0, 6990, true}, {6, 128, 0, 15000},      {7, 128, 0, 8900},
      {8, 128, 0, 6000},       {9, 128, 0, 8100},       {10, 128, 0, 8200},      {10, 128, 10000, 14100},
      {10, 128, 18000, 24000}, {10, 128, 27000, 31000}, {10, 128, 37000, 46000}, {11, 250, 0, 20970},
      {12, 128, 0, 23980},     {13, 250, 0, 4800},      {14, 128, 0, 22900},     {15, 250, 0, 4990},
      {16, 250, 0, 3800},      {17, 128, 0, 4990},      {18, 128, 0, 2900},      {19, 250, 0, 30000},
      {20, 128, 0, 7900},      {21, 250, 0, 5960},      {22, 250, 0, 12000},     {23, 250, 0, 27000},
      {24, 300, 0, 14000},     {25, 250, 0, 6000},      {26, 250, 0, 8000},      {27, 250, 0, 4000},
      {28, 250, 0, 12000},     {29, 250, 0, 22000},     {30, 250, 0, 11000},     {31, 250, 0, 24000},
      {32, 250, 0, 6000},      {33, 250, 0, 13000},     {34, 250, 0, 5000},      {35, 250, 0, 4000},
      {36, 250, 0, 15000},     {5, 128, 0, 7000, true}, {37, 128, 0, 30000},
  };
  return runs;
}

}  // namespace forge
