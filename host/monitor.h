// The monitor on the monochrome adapter: its phosphor colour and the page
// turned into colour pixels of that phosphor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

enum class Phosphor { white, green, amber };

struct Rgb {
  uint8_t r, g, b;
};

std::optional<Phosphor> phosphor_by_name(std::string_view name);  // white, green, amber
Rgb phosphor_colour(Phosphor phosphor);

// The 720 x 348 page (four banks) as rows of rgb triples, top to bottom:
// lit pixels in `lit`, the others black. `out` holds 720 * 348 * 3 bytes.
void page_to_rgb(const uint8_t* page, Rgb lit, uint8_t* out);

}  // namespace host
