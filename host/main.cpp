// vorn: the show, on an emulated PC, in a window.
#include <cstdio>

#include "pc/machine.h"
#include "sys.h"

int main() {
  pc::Machine machine;
  try {
    vorn::main();
  } catch (const pc::ProcessExit& e) {
    return e.status;
  }
}
