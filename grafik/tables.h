// The engine's set-up: the morph list's storage and the angle tables.
#pragma once

namespace vorn {

constexpr int kFullTurn = 36000;  // hundredths of a degree; also a valid table index

extern float sintbl[kFullTurn + 1];
extern float costbl[kFullTurn + 1];

// Reserves the storage of the morph list that the tick fills.
void InitMemory();
// Builds sintbl and costbl and makes scene 18 current.
void InitGrafix();

// The rule for every angle of the engine: above a full turn it is 0, below 0
// a full turn.
constexpr int angle_index(int a) { return a > kFullTurn ? 0 : (a < 0 ? kFullTurn : a); }

}  // namespace vorn
