// Fuzzes the texture-set loader: the first byte chooses how many textures
// the scene names (1 to 40) and whether the set's last file is missing; the
// rest is every texture file of the set. Accepted sets are painted with.
#include <cstdint>
#include <string>

#include "fuzz_engine_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_engine::Rig rig("texture");
  if (size < 1) return 0;
  const int count = data[0] % 40 + 1;
  const bool last_missing = data[0] & 0x80;
  for (int n = 1; n <= 40; ++n) {
    const std::string name = "data/tex7" + std::to_string(n) + ".raw";
    if (n > count || (last_missing && n == count))
      rig.remove(name);
    else
      rig.write(name, data + 1, size - 1);
  }
  // One quad per texture, side by side, facing the camera.
  std::string scene = std::to_string(count) + ",7, 0,0,0, 0,0,0, " + std::to_string(count) + ",";
  for (int k = 0; k < count; ++k) {
    const int x = -200 + 10 * k;
    scene += "4," + std::to_string(k) + "," + std::to_string(x) + ",-50,100," + std::to_string(x + 60) + ",-50,100," +
             std::to_string(x + 60) + ",50,120," + std::to_string(x) + ",50,120,";
  }
  scene += "0";
  rig.write("data/scene1.wrl", reinterpret_cast<const uint8_t*>(scene.data()), scene.size());
  rig.run_scene();
  return 0;
}
