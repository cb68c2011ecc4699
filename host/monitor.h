// The monitor: what the machine's display shows, for the chosen view.
// - mono: the monochrome adapter's page in the phosphor colour (720 x 348,
//   shown stretched to 4:3);
// - colour: the VGA's 320 x 200 picture through its colour table.
// Every host output (window, screen dump, recording, contact sheet) takes its
// picture from here, never from the show's variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/png.h"
#include "pc/machine.h"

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

// The displayed picture as rows of rgb triples, top to bottom. Both views
// are shown at 4:3, whatever their pixel counts.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The picture size of a view: 720 x 348 or 320 x 200.
Screen screen_of(pc::View view);
// Fills `screen` (made by screen_of for `view`) with what the display shows
// now; `lit` is the phosphor of the monochrome monitor.
void take_screen(pc::Machine& machine, pc::View view, Rgb lit, Screen& screen);

// What the display shows as a picture file: the page one bit a pixel
// (mono) or the VGA picture in rgb (colour).
PngImage screen_image(pc::Machine& machine, pc::View view);

}  // namespace host
