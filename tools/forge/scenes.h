// The scenes of the show, section by section. Scene n is written to scene<n+1>.wrl.
#pragma once

#include <vector>

#include "tools/forge/kit.h"
#include "tools/forge/textures.h"

namespace forge {

struct SceneEntry {
  int number;
  int ticks;   // how long the script shows it: the clock of its last frame
  int aspect;  // the focal distance the script sets for it
  Scene scene;
};
using Scenes = std::vector<SceneEntry>;

void opening_scenes(Scenes& out);  // section 1: scene 0, and the unused slot 4
void lounge_scenes(Scenes& out);   // section 2: scenes 1, 2, 3, 5
void fire_scenes(Scenes& out);     // section 3: scenes 6 to 9
void sky_scenes(Scenes& out);      // section 4: scenes 10 to 35
void beach_scenes(Scenes& out);    // section 5: scene 36
void ending_scenes(Scenes& out);   // section 6: scene 37

// Every scene, in scene-number order.
Scenes all_scenes();

}  // namespace forge
