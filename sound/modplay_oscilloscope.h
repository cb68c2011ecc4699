// A small activity display of voices 0..3 for a graphics screen larger than
// 320 x 200: one bar per voice at x 330..375, y 244..314, that jumps to the
// voice's mix volume while it plays and sinks a pixel a call when it does not.
// The show never calls it.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kScopeVoices = 4;
constexpr int kScopeHeight = 70;

extern uintptr_t voice[kScopeVoices];  // each voice's position at the last call
extern int32_t voice2[kScopeVoices];   // bar heights in pixels, 0..70

void drawos();  // once per frame

}  // namespace vorn
