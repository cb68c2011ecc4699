#include "grafik/tables.h"

#include <cmath>

#include "grafik/animation.h"
#include "grafik/world.h"

namespace vorn {

float sintbl[kFullTurn + 1];
float costbl[kFullTurn + 1];

void InitMemory() { block.entry = static_cast<MorphEntry*>(dpmi::calloc(kMaxMoves, sizeof(MorphEntry))); }

void InitGrafix() {
  bi = 18;
  // Degrees to radians with pi taken as 3.142: the tables miss the exact
  // quarter values on purpose, and every rotation of the show uses them so.
  for (int i = 0; i <= kFullTurn; ++i) {
    const double a = i / 100.0 * 0.5 * 3.142 / 90.0;
    sintbl[i] = static_cast<float>(std::sin(a));
    costbl[i] = static_cast<float>(std::cos(a));
  }
}

}  // namespace vorn
