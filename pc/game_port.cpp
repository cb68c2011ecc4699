#include "pc/game_port.h"

namespace pc {

GamePort::GamePort(Machine&) {}
GamePort::~GamePort() = default;

}  // namespace pc
