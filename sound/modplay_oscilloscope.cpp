/*
 * Compares each voice's play position with the one kept from the previous call, refilling its bar
 * on a change and otherwise letting it shrink.
 */
#include "sound/modplay_oscilloscope.h"

#include <algorithm>

#include "sound/modplay_mixer.h"
#include "system/conio.h"

namespace vorn {

uintptr_t voice[kScopeVoices];
int32_t voice2[kScopeVoices];

namespace {
constexpr int kLeft = 330, kPitch = 10, kWidth = 5, kBottom = 314, kTop = 244;
constexpr int kBackground = 8, kLevel = 3;
}  // namespace

void drawos() {
  for (int k = 0; k < kScopeVoices; ++k) {
    // A voice whose position moved since the last call is playing.
    uintptr_t now = reinterpret_cast<uintptr_t>(_voicepos[k]);
    if (voice[k] != now) {
      // The cap keeps the bar's top at or below kTop: 314 - 70 = 244.
      voice2[k] = std::min(_voicevolume[k], int32_t{kScopeHeight});
      voice[k] = now;
    }
    // Runs after a refill too, so volume 64 draws 63 high.
    if (voice2[k] > 0) --voice2[k];
    int x = kLeft + kPitch * k;
    // Clears the full column first, or a shrinking bar would leave its old top behind.
    con::setcolor(kBackground);
    con::rectangle(true, x, kBottom, x + kWidth, kTop);
    con::setcolor(kLevel);
    con::rectangle(true, x, kBottom, x + kWidth, kBottom - voice2[k]);
  }
}

}  // namespace vorn
