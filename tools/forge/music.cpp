#include "tools/forge/forge.h"

namespace forge {

void write_music(const std::filesystem::path&) {}

}  // namespace forge
