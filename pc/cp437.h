// Code page 437, the character set of the PC's text-mode character generator:
// every byte shows a glyph (the control range as the ROM draws it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The glyph of a byte as UTF-8.
std::string_view cp437_utf8(uint8_t byte);

// A string of code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace pc
