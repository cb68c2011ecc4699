// The data forge: every file the show reads, made by code.
#pragma once

#include <filesystem>

namespace forge {

// Scenes, texture sets and text pictures.
void write_pictures(const std::filesystem::path& data_dir);
// The six music modules and the FM voice bank.
void write_music(const std::filesystem::path& data_dir);

}  // namespace forge
