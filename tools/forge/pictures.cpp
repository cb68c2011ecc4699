#include "tools/forge/forge.h"

namespace forge {

void write_pictures(const std::filesystem::path&) {}

}  // namespace forge
