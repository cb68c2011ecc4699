// The show's own words. Each picture is 128 x 64; the page doubles every pixel
// horizontally, so the glyphs are rendered narrower to keep their proportions.
#include "tools/forge/texts.h"

#include <algorithm>
#include <sstream>

#include "tools/forge/files.h"
#include "tools/forge/font.h"

namespace forge {

namespace {

// Doubling makes a frame pixel about 1.3 times as wide as it is tall on a 4:3 monitor.
constexpr double kNarrow = 0.78;

// Cuts the words at each '/' and trims spaces, so "welcome to / the Vorn lounge" gives "welcome
// to" and "the Vorn lounge". An empty string gives no lines at all, a slash at the very end adds
// no line, and two slashes in a row leave an empty line between their neighbours.
std::vector<std::string> split_lines(const std::string& words) {
  std::vector<std::string> out;
  std::stringstream in(words);
  // The stream ends the loop: getline fails once nothing is left to read, which for an empty
  // string is at the first call.
  for (std::string line; std::getline(in, line, '/');) {
    // Only the space character counts as padding; a tab would stay in the line. For a blank piece
    // both searches give npos.
    auto b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
    // The test for npos has to come first, because substr throws when its start lies past the end
    // of the string. The length is e - b + 1 as both ends are inclusive: "welcome to " has b = 0
    // and e = 9, so 10 characters are kept.
    out.push_back(b == std::string::npos ? "" : line.substr(b, e - b + 1));
  }
  return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A picture's number is nothing but its position in the list.
const std::vector<TextPicture>& text_pictures() {
  // Number n is painted by the script as picture n; C = caption, S = text screen.
  static const std::vector<TextPicture> all = [] {
    // These stand for the value of TextPicture::screen, and keep each row of the table short.
    const bool C = false, S = true;
    // Order matters here: a row added or removed in the middle renumbers every picture after it,
    // while the script goes on asking for the old numbers. A row that is not wanted must therefore
    // keep its place. The numbers at the right are only comments and have to be kept in step by
    // hand.
    return std::vector<TextPicture>{
        // Section 2: the lounge.
        {"welcome to / the Vorn lounge", C},                     // 0
        {"VORN / a real-time / 3D show", S},                     // 1
        {"made by / the Vorn / port team", S},                   // 2
        {"objects turn / on their own / pivots", C},             // 3
        {"320 x 200 / pixels, a depth / buffer each frame", S},  // 4
        {"textures in / true / perspective", C},                 // 5
        {"one bit / per pixel / on green glass", S},             // 6
        {"take a seat / the band / plays on", C},                // 7
        {"the host's / corner", C},                              // 8
        {"look at / the painting", C},                           // 9
        {"an empty / landscape?", C},                            // 10
        {"wait for it", C},                                      // 11
        {"a texture / can change / on cue", S},                  // 12
        {"there he is: / the host", C},                          // 13
        {"last call / at the / lounge", S},                      // 14
        // Section 3: fire.
        {"the timer / moves it all, / not the frames", C},  // 15
        {"FIRE WALK", C},                                   // 16
        {"embers rise / on timed / paths", S},              // 17
        {"through / the furnace", C},                       // 18
        {"out of the fire / into / the sky", S},            // 19
        // Section 4: the journey, caption by caption.
        {"a journey / above / the clouds", C},     // 20
        {"the sky world / wakes up", C},           // 21
        {"follow / the light", C},                 // 22
        {"day one: / we leave / the ground", S},   // 23
        {"over the / cloud sea", C},               // 24
        {"islands / ahead", C},                    // 25
        {"the islands / float on / the wind", S},  // 26
        {"the island / of columns", C},            // 27
        {"marble / and gold", C},                  // 28
        {"the old / temple / of the sky", S},      // 29
        {"leaving / the temple", C},               // 30
        {"night falls / over / the clouds", S},    // 31
        {"under / the stars", C},                  // 32
        {"the moon / road", C},                    // 33
        {"first light", C},                        // 34
        {"the sun / rises", C},                    // 35
        {"day two: / the high / country", S},      // 36
        {"the sky / bridge", C},                   // 37
        {"a long way / down", C},                  // 38
        {"keep / walking", C},                     // 39
        {"the bridge / ends at / the falls", S},   // 40
        {"falls / of light", C},                   // 41
        {"the water / cycles its / pictures", C},  // 42
        {"behind / the falls", C},                 // 43
        {"a hidden / cave", C},                    // 44
        {"out into / the light", C},               // 45
        {"the crystal / fields / are near", S},    // 46
        {"the crystal / field", C},                // 47
        {"the gardens / of the air", C},           // 48
        {"leaves in / the wind", C},               // 49
        {"a tree / of clouds", C},                 // 50
        {"paths / everywhere", C},                 // 51
        {"which / way?", C},                       // 52
        {"the / signpost", C},                     // 53
        {"the rainbow / gate", C},                 // 54
        {"through / the gate", C},                 // 55
        {"the feather / forest", C},               // 56
        {"the great / sky road", C},               // 57
        {"faster", C},                             // 58
        {"the road / climbs", C},                  // 59
        {"clouds / rush by", C},                   // 60
        {"higher", C},                             // 61
        {"almost / there", C},                     // 62
        {"the cloud / harbour", C},                // 63
        {"ships / of the air", C},                 // 64
        {"we take / the last ship", C},            // 65
        {"sailing / through / the night", C},      // 66
        {"stars below / and above", C},            // 67
        {"land / ahead", C},                       // 68
        {"the far / islands", C},                  // 69
        {"towers / of white", C},                  // 70
        {"a city / in the sky", C},                // 71
        {"nobody / is home", C},                   // 72
        {"the empty / square", C},                 // 73
        {"the city / gate", C},                    // 74
        {"the sun / temple", C},                   // 75
        {"golden / rings", C},                     // 76
        {"the inner / hall", C},                   // 77
        {"the heart / of the sky", C},             // 78
        {"the sun / disc", C},                     // 79
        {"it turns / and turns / and turns", S},   // 80
        {"the stair / of clouds", C},              // 81
        {"step / by step", C},                     // 82
        {"at the top / the wind / is still", S},   // 83
        {"the still / lake", C},                   // 84
        {"reflections", C},                        // 85
        {"a cloud ship / sleeps", C},              // 86
        {"time to / go home", S},                  // 87
        {"the way / back", C},                     // 88
        {"down through / the layers", C},          // 89
        {"past the / islands", C},                 // 90
        {"past the / temple", C},                  // 91
        {"(this page / is never / shown)", S},     // 92
        {"the ground / is near", S},               // 93
        {"the last / clouds", C},                  // 94
        {"the sky / opens", C},                    // 95
        {"green land / below", C},                 // 96
        {"the home / valley", C},                  // 97
        {"our old / tracks", C},                   // 98
        {"the old / tower", C},                    // 99
        {"the bell / rings", C},                   // 100
        {"the travellers / return", C},            // 101
        {"the journey / ends here", C},            // 102
        {"the sky / remembers / us", S},           // 103
        {"one more / look up", C},                 // 104
        {"the clouds / close", S},                 // 105
        {"the light / dims", C},                   // 106
        {"the sky world / sleeps", C},             // 107
        {"goodbye, / sky", C},                     // 108
        {"last light", C},                         // 109
        {"end of / the journey", S},               // 110
        {"the sky / turns dark", C},               // 111
        {"now: / slow / down", S},                 // 112
        // Section 5: the beach and the lounge again.
        {"down / on the beach", C},           // 113
        {"the sound / system", C},            // 114
        {"easy / does it", C},                // 115
        {"the waves / keep time", C},         // 116
        {"one more / for the / offbeat", C},  // 117
        {"back to / the lounge", S},          // 118
        {"the host / says / goodbye", C},     // 119
        {"and now / the end", S},             // 120
    };
  }();
  return all;
}

// Works in three steps: try font sizes from large to small, draw the masks of the chosen size as
// one centred block, then add the rules or the frame. With no lines to draw, the first size fits
// at once and only the rules or frame appear.
Picture render_text(const TextPicture& t) {
  Picture p(kTextW, kTextH, 0);
  std::vector<std::string> lines = split_lines(t.words);
  // Text screens and captions differ in typeface as well as in starting size and border, all
  // decided by the same flag.
  const Font& font = t.screen ? serif_bold() : sans_bold();
  // The largest size at which every line fits inside the frame.
  std::vector<Mask> masks;
  // Screens start at 20 and captions at 17. If even size 8 is too large, the loop runs out with
  // the masks of size 8 still in the vector, and those are drawn as they are.
  for (int px = t.screen ? 20 : 17; px >= 8; --px) {
    // Without this the lines of every rejected size would stay in the vector and be drawn along
    // with the final ones.
    masks.clear();
    // Both start from zero for each size: h adds up the stacked lines, w keeps the widest. In a
    // picture of 128 x 64 the limits below come to 120 across and 54 down for a screen, 58 down
    // for a caption.
    int h = 0, w = 0;
    for (const std::string& l : lines) {
      // The fit is judged on the rendered masks themselves, so the sizes measured here are exactly
      // those drawn later.
      masks.push_back(font.render(l, px, kNarrow));
      h += masks.back().h;
      w = std::max(w, masks.back().w);
    }
    // Screens keep clear of their two rules; captions of their frame.
    if (w <= kTextW - 8 && h <= kTextH - (t.screen ? 10 : 6)) break;
  }
  // The height is summed again because h belongs to the loop body and is gone by now.
  int total = 0;
  for (const Mask& m : masks) total += m.h;
  // A screen of the full 54 rows starts at y = 5 and ends on row 58, clear of the rules on rows 1
  // and 62. When the spare space is odd, the extra row falls below the text.
  int y = (kTextH - total) / 2;
  for (const Mask& m : masks) {
    // Each line is centred by its own width, not by that of the block: a mask 51 wide starts at
    // (128 - 51) / 2 = 38.
    draw_mask(p, m, (kTextW - m.w) / 2, y, kTextInk);
    // Lines follow each other with no added gap. Any extra spacing would also have to go into h
    // and total, or the fit and the centring would no longer hold.
    y += m.h;
  }
  // Captions get a thin frame so they read as a card over the picture;
  // screens get two short rules above and below.
  if (t.screen) {
    // Columns 40 to 87 make a rule 48 pixels long with 40 free on either side. The bounds are
    // plain numbers, so they are centred only while the picture is 128 wide.
    for (int x = 40; x < 88; ++x) p.at(x, 1) = p.at(x, kTextH - 2) = kTextRule;
  } else {
    // The frame lies on the outermost pixels. A caption of the full 58 rows covers rows 3 to 60,
    // which leaves two clear rows at the top and at the bottom.
    for (int x = 0; x < kTextW; ++x) p.at(x, 0) = p.at(x, kTextH - 1) = kTextRule;
    // The corners are painted by both loops, in the same colour. The counter is called y2 since y
    // still holds the text position.
    for (int y2 = 0; y2 < kTextH; ++y2) p.at(0, y2) = p.at(kTextW - 1, y2) = kTextRule;
  }
  return p;
}

}  // namespace forge
