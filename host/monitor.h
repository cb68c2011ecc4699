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

// How much of the monochrome page a picture shows: the whole 720 x 348 page
// as the monitor showed it, or only the picture area the show draws into
// (page columns 40 to 679, rows 0 to 199) at the aspect it had there. The
// colour view's picture is the picture area already, for both.
enum class Frame { page, picture };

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

// The part of a view's screen (screen_of) that a frame shows, and the shape
// its pixels had on the monitor. The page was shown 4:3, so a page pixel is
// 29:45 as wide as tall (720 x 29 : 348 x 45 = 4 : 3); the VGA's 320 x 200
// picture was shown 4:3 too, its pixels 5:6.
struct FrameArea {
  int x, y, width, height;
  int per_unit_x, per_unit_y;  // pixels per unit across and down, as PNG's pHYs has it
  // The frame's shape as shown, width over height.
  double aspect() const { return static_cast<double>(width * per_unit_y) / (height * per_unit_x); }
};
FrameArea frame_area(pc::View view, Frame frame);

// The frame's part of a picture of the whole screen (screen_image, or a
// Screen's rgb), its pixels' shape in pHYs. Bilevel pictures are cut at
// whole bytes, which the picture area's columns are.
PngImage framed(PngImage whole, const FrameArea& area);

}  // namespace host
