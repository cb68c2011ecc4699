// The byte layouts of the picture files the show reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/forge/picture.h"

namespace forge {

// Texture files: a top-down 8-bit bitmap of 128 x 129 whose colour table sits at
// byte 54 and whose pixels start at byte 1125, where the show reads them.
constexpr int kTexSize = 128;
constexpr int kTexRows = 129;
constexpr std::size_t kTexPaletteAt = 54;
constexpr std::size_t kTexPixelsAt = 1125;
constexpr std::size_t kTexFileSize = kTexPixelsAt + kTexSize * kTexRows;

// Text pictures: a binary greymap whose header, padded by a comment, ends at
// byte 997, where the show reads the 128 x 64 picture.
constexpr int kTextW = 128;
constexpr int kTextH = 64;
constexpr std::size_t kTextPixelsAt = 997;
constexpr std::size_t kTextFileSize = kTextPixelsAt + kTextW * kTextH;

std::vector<std::uint8_t> texture_file(const Picture& tex128, const std::string& note);
std::vector<std::uint8_t> text_file(const Picture& text, const std::string& note);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace forge
