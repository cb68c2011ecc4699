// The show's six pieces, one per section.
#pragma once

#include "tools/forge/compose.h"

namespace forge::music {

compose::Song rcore();     // section 1: a fast, hard opening
compose::Song jazzy();     // section 2: swing with a walking bass
compose::Song firewalk();  // section 3: driving and warm, for the fire scenes
compose::Song heaven();    // section 4: the long, slow, airy journey
compose::Song reggae();    // section 5: offbeat and relaxed
compose::Song end();       // section 6: the calm close

}  // namespace forge::music
