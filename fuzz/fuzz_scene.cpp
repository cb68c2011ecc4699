// Fuzzes the scene reader, and runs whatever it accepts through the tick and
// the frame pipeline for a few frames, so that every scene the reader lets
// through is one the engine can animate and draw without reading past a
// table. Refusals end the program through ende(1), seen here as ProcessExit.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fuzz_engine_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_engine::Rig rig("scene");
  rig.write("data/scene1.wrl", data, size);
  rig.run_scene();
  return 0;
}
