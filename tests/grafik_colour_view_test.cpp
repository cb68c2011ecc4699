// The colour view: the VGA's picture memory and colour table as ports and
// memory drive them, showvs and the colour table in the show, the host's
// colour outputs, and the monochrome side left exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "grafik/animation.h"
#include "grafik/hrc.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/texts.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "host/capture.h"
#include "host/monitor.h"
#include "host/options.h"
#include "host/png.h"
#include "host/show_trace.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/vga_dac.h"
#include "support/run_command.h"
#include "sys.h"
#include "tests/grafik_fixture.h"

namespace fs = std::filesystem;

namespace {

// An 8-bit RGB colour as the host's pictures hold it. The defaulted equality is what EXPECT_EQ
// compares with, and the stream operator below prints a mismatch.
struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

// The casts to int are needed because a uint8_t would be streamed as a character rather than a
// number.
std::ostream& operator<<(std::ostream& out, const Colour& c) {
  return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Reads one pixel from packed RGB rows that are exactly kWidth pixels wide, so it suits VGA-sized
// pictures only. Pixel (1, 1) starts at byte (320 + 1) * 3 = 963.
Colour pixel_of(const std::vector<uint8_t>& rgb, int x, int y) {
  size_t i = (static_cast<size_t>(y) * pc::vga::kWidth + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The vector must hold exactly kRgbBytes, because the span passed to picture() has a fixed extent.
std::vector<uint8_t> vga_picture(pc::Machine& m) {
  std::vector<uint8_t> rgb(pc::vga::kRgbBytes);
  m.vga().picture(std::span<uint8_t, pc::vga::kRgbBytes>(rgb.data(), rgb.size()));
  return rgb;
}

// Virtual time keeps the runs independent of the real clock. The root matters only to tests that
// load files; the others leave it at the current folder.
pc::MachineConfig view_config(pc::View view, const fs::path& root = ".") {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.view = view;
  c.root = root;
  return c;
}

// ---- The device ---------------------------------------------------------------

struct Write {
  uint16_t port;
  uint8_t value;
};
struct Poke {
  int x, y;
  uint8_t index;
};
struct Seen {
  int x, y;
  Colour colour;
};
// One scenario: the port writes go first, then the pokes into picture memory, and only then is the
// picture taken and compared with `seen`.
struct DeviceCase {
  const char* name;
  std::vector<Write> writes;
  std::vector<Poke> pokes;
  std::vector<Seen> seen;
};

// The expected colours are six-bit values widened to eight as v << 2 | v >> 4: 32 gives 128 | 2 =
// 130, and 50 gives 200 | 3 = 203. Values above 63 are masked first, so 0x40 counts as 0 and 0xC1
// as 1.
TEST(Vga, PortWritesAndPictureMemoryGiveTheseColours) {
  const DeviceCase cases[] = {
      {"one colour, red green blue in that order",
       {{0x3C8, 7}, {0x3C9, 63}, {0x3C9, 0}, {0x3C9, 32}},
       {{0, 0, 7}},
       {{0, 0, {255, 0, 130}}, {1, 0, {0, 0, 0}}}},
      {"the index moves on after blue",
       {{0x3C8, 200}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}, {0x3C9, 4}, {0x3C9, 5}, {0x3C9, 6}},
       {{10, 0, 200}, {11, 0, 201}},
       {{10, 0, {4, 8, 12}}, {11, 0, {16, 20, 24}}}},
      {"after 255 comes 0",
       {{0x3C8, 255}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}, {0x3C9, 40}, {0x3C9, 50}, {0x3C9, 60}},
       {{0, 1, 255}, {1, 1, 0}},
       {{0, 1, {40, 81, 121}}, {1, 1, {162, 203, 243}}}},
      {"a new write index starts a colour afresh",
       {{0x3C8, 9}, {0x3C9, 63}, {0x3C8, 9}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}},
       {{5, 5, 9}},
       {{5, 5, {4, 8, 12}}}},
      {"only six bits of a value count",
       {{0x3C8, 3}, {0x3C9, 0xFF}, {0x3C9, 0x40}, {0x3C9, 0xC1}},
       {{0, 0, 3}},
       {{0, 0, {255, 0, 4}}}},
      {"memory is row-major, 320 bytes a row, from 0xA0000",
       {{0x3C8, 1}, {0x3C9, 63}, {0x3C9, 63}, {0x3C9, 63}},
       {{319, 0, 1}, {0, 199, 1}, {319, 199, 1}},
       {{319, 0, {255, 255, 255}},
        {0, 199, {255, 255, 255}},
        {319, 199, {255, 255, 255}},
        {318, 199, {0, 0, 0}},
        {0, 1, {0, 0, 0}}}},
      {"reading the table back leaves the write index alone",
       {{0x3C8, 4}, {0x3C9, 8}, {0x3C7, 4}, {0x3C9, 16}, {0x3C9, 24}},
       {{0, 0, 4}},
       {{0, 0, {32, 65, 97}}}},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own machine: the expected black pixels rely on a colour table and
    // picture memory that no earlier case has written.
    pc::Machine m;
    for (const Write& w : c.writes) m.outp(w.port, w.value);
    // A row takes 320 bytes, so the poke at (319, 199) lands at offset 63999, the last byte of the
    // picture.
    for (const Poke& p : c.pokes) m.real(0xA0000)[320 * p.y + p.x] = p.index;
    std::vector<uint8_t> rgb = vga_picture(m);
    for (const Seen& s : c.seen) EXPECT_EQ(pixel_of(rgb, s.x, s.y), s.colour) << "at " << s.x << "," << s.y;
    // Kept as it is held (as a video queues it), the picture shows the same.
    std::vector<uint8_t> held(pc::vga::kIndexedBytes), shown(pc::vga::kRgbBytes);
    // picture_of below gets nothing but this buffer, so the buffer has to carry the colours along
    // with the pixel indices.
    m.vga().indexed(std::span<uint8_t, pc::vga::kIndexedBytes>(held.data(), held.size()));
    pc::Vga::picture_of(std::span<const uint8_t, pc::vga::kIndexedBytes>(held.data(), held.size()),
                        std::span<uint8_t, pc::vga::kRgbBytes>(shown.data(), shown.size()));
    EXPECT_EQ(shown, rgb);
  }
}

// Traced for 16: 16 << 2 is 64, 16 >> 4 is 1, together 65. A plain shift would leave 63 at 252
// instead of 255.
TEST(Vga, SixBitValuesFillTheEightBitRange) {
  // 0 is black, 63 full; the low two bits repeat the top ones.
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {15, 60},  {16, 65},
                                               {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  pc::Machine m;
  // The index is set once. Each group of three data writes then fills one entry and moves on, so
  // the eight cases land in entries 0 to 7 and pixel i can show entry i.
  m.outp(0x3C8, 0);
  for (auto [six, eight] : cases) {
    m.outp(0x3C9, six);
    // Green stays 0 so that a value put in the wrong channel shows up in the comparison.
    m.outp(0x3C9, 0);
    m.outp(0x3C9, six);
  }
  for (int i = 0; i < 8; ++i) m.real(0xA0000)[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> rgb = vga_picture(m);
  for (int i = 0; i < 8; ++i) {
    auto [six, eight] = cases[i];
    EXPECT_EQ(pixel_of(rgb, i, 0), (Colour{eight, 0, eight})) << int(six);
  }
}

// ---- The show's side ------------------------------------------------------------

std::vector<uint8_t> page_of(pc::Machine& m) {
  // Copies the 32768 bytes out, so the page can still be compared after its machine is gone.
  const uint8_t* p = m.real(0xB0000);
  return {p, p + 32768};
}

// Fills vs with a repeatable pattern: the same seed gives the same bytes, and the arithmetic wraps
// at 32 bits. The top byte is used because the low bits of such a generator repeat after short
// periods.
void fill_vs(uint32_t seed) {
  for (auto& p : vorn::vs) {
    seed = seed * 1664525 + 1013904223;
    p = static_cast<uint8_t>(seed >> 24);
  }
}

// Both showvs calls work from the same filled vs, so a difference between the two pages can come
// only from the view.
TEST(ColourView, ShowvsPutsTheFrameOnTheVgaAndTheSamePageAsInMono) {
  fill_vs(7);
  pc::Machine mono(view_config(pc::View::mono));
  vorn::showvs();
  std::vector<uint8_t> mono_page = page_of(mono);
  const uint8_t* mono_vga = mono.real(0xA0000);
  EXPECT_TRUE(std::all_of(mono_vga, mono_vga + 64000, [](uint8_t b) { return b == 0; })) << "mono leaves the VGA";

  // The mono machine is still alive here, yet the next showvs has to reach this one, the machine
  // made last.
  pc::Machine colour(view_config(pc::View::colour));
  // Offset 64000 is 320 * 200, the first byte after the picture. The marker would be overwritten
  // if showvs copied one row too many.
  colour.real(0xA0000)[64000] = 0x5A;  // past the picture
  vorn::showvs();
  EXPECT_EQ(page_of(colour), mono_page);
  EXPECT_EQ(std::memcmp(colour.real(0xA0000), vorn::vs, 64000), 0) << "rows 0..199, a byte a pixel";
  EXPECT_EQ(colour.real(0xA0000)[64000], 0x5A) << "row 200 of vs is not shown";
}

// DAC accesses in the port log of the machine.
int dac_writes(pc::Machine& m) {
  return static_cast<int>(std::count_if(m.bus().log().begin(), m.bus().log().end(), [](const pc::PortAccess& a) {
    return a.write && (a.port == pc::dac::kWriteIndex || a.port == pc::dac::kData);
  }));
}

TEST(ColourView, TheDisplayStartLoadsTheColourTableOnlyInColour) {
  for (pc::View view : {pc::View::mono, pc::View::colour}) {
    SCOPED_TRACE(view == pc::View::colour ? "colour" : "mono");
    pc::Machine m(view_config(view));
    // The multiplier differs by channel, so swapped channels are noticed, and the products wrap at
    // 256. Entry 100 becomes 100, 200 and 300 - 256 = 44, which the table must hold as red 11,
    // green 50, blue 25.
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) vorn::palette[i][c] = static_cast<uint8_t>(i * (c + 1));
    m.bus().record(true);
    vorn::show::real_calls().inithrc();
    EXPECT_TRUE(m.hercules().showing_graphics());
    if (view == pc::View::mono) {
      EXPECT_EQ(dac_writes(m), 0);
      continue;
    }
    // Each of the 256 colours costs four writes, one for the index and three for its components.
    EXPECT_EQ(dac_writes(m), 256 * 4);
    const auto& table = m.dac().colours();
    for (int i : {0, 1, 100, 255}) {
      uint8_t r = vorn::palette[i][2] >> 2, g = vorn::palette[i][1] >> 2, b = vorn::palette[i][0] >> 2;
      EXPECT_EQ(table[i], (pc::DacColour{r, g, b})) << i;
    }
  }
  // The palette is a global that outlives the machines, so it is zeroed here to keep the test
  // pattern out of later tests.
  std::memset(vorn::palette, 0, sizeof vorn::palette);
}

// ---- A forged scene in both views -----------------------------------------------

fs::path forged(const std::string& name) { return fs::path(VORN_BINARY_DIR) / "data" / name; }

// A file that cannot be opened gives an empty string, not an error. Callers therefore check for
// the file, or for the size of the result, before they index into it.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the colour display must show for index i: the texture file's palette
// entry (blue, green, red, unused at byte 54 + 4 i) at full brightness, six
// bits kept, widened again by the monitor.
std::vector<Colour> expected_colours(int set) {
  // Takes the palette from the set's first texture file, which must be at least 54 + 1024 bytes
  // long.
  std::string file = file_bytes(forged("tex" + std::to_string(set) + "1.raw"));
  std::vector<Colour> out;
  auto widen = [](uint8_t c) {
    int six = c >> 2;
    return static_cast<uint8_t>(six << 2 | six >> 4);
  };
  for (int i = 0; i < 256; ++i) {
    // Viewed as unsigned bytes, because a plain char may be negative from 128 up and would widen
    // wrongly. Entry 1 starts at byte 58.
    const auto* e = reinterpret_cast<const uint8_t*>(file.data()) + 54 + 4 * i;
    out.push_back({widen(e[2]), widen(e[1]), widen(e[0])});
  }
  return out;
}

// One frame of scene 1 with a caption over it, shown by the show's own calls
// on a machine of the given view whose files are the forged data set.
class ForgedFrame {
 public:
  // Scene numbers count from 0 while file names count from 1, so scene 1 is scene2.wrl.
  static constexpr int kScene = 1, kClock = 300, kCaption = 1;

  // machine_ is built before this body runs, so the engine calls below already find it. The order
  // matters: globals are reset before memory and tables are set up, the timer starts before the
  // ticks, and the caption is painted after DrawWorld so that the scene does not cover it. showvs
  // comes last and shows the finished frame.
  explicit ForgedFrame(pc::View view) : machine_(view_config(view, VORN_BINARY_DIR)) {
    vorn::grafik_globals_reset();
    vorn::InitMemory();
    vorn::InitGrafix();
    vorn::LoadTexts(kCaption + 1);
    vorn::LoadWorld(kScene);
    vorn::show::real_calls().inithrc();
    vorn::setaspect(128);
    vorn::starttimer(kScene);
    for (int i = 0; i < kClock; ++i) vorn::move_world();
    vorn::DrawWorld();
    vorn::PaintTexts(20, 20, kCaption);
    vorn::showvs();
  }
  // The body runs before machine_ is destroyed, so the globals are reset while the machine still
  // exists.
  ~ForgedFrame() { vorn::grafik_globals_reset(); }
  pc::Machine& machine() { return machine_; }

 private:
  pc::Machine machine_;
};

TEST(ColourView, EveryDumpedPixelIsThePaletteColourOfItsFrameIndex) {
  if (!fs::exists(forged("scene2.wrl"))) GTEST_SKIP() << "no forged data set";
  std::vector<uint8_t> mono_page;
  {
    // Kept in its own scope because the destructor resets the engine's globals. Ending later, it
    // would wipe the state of the colour frame, which is compared with vs further down.
    ForgedFrame mono(pc::View::mono);
    mono_page = page_of(mono.machine());
  }
  ForgedFrame frame(pc::View::colour);
  EXPECT_EQ(page_of(frame.machine()), mono_page) << "the monochrome page is the same in both views";

  // The process number keeps test processes running at the same time from sharing a dump file.
  fs::path dump = fs::temp_directory_path() / ("vorn_colour_dump_" + std::to_string(getpid()) + ".png");
  host::ScreenDump(dump).finish(frame.machine(), 0);
  host::PngImage image = host::read_png(dump);
  // Removed before the assertions, since a failing ASSERT leaves the test at once.
  fs::remove(dump);
  ASSERT_EQ(image.kind, host::PngKind::rgb);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);

  const std::vector<Colour> want = expected_colours(vorn::lworld[ForgedFrame::kScene].texset);
  std::set<uint8_t> indices;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t index = vorn::vs[320 * y + x];
      indices.insert(index);
      // ASSERT stops at the first wrong pixel; EXPECT could report up to 64000 of them.
      ASSERT_EQ(pixel_of(image.pixels, x, y), want[index]) << "at " << x << "," << y << ", index " << int(index);
    }
  EXPECT_GE(indices.size(), 10u) << "a frame of many colours, not a blank one";
}

// The display is never started here, so whatever reaches the colour table comes from LoadWorld
// alone.
TEST(ColourView, ATextureSetLoadLoadsItsPaletteIntoTheColourTable) {
  if (!fs::exists(forged("scene2.wrl"))) GTEST_SKIP() << "no forged data set";
  for (pc::View view : {pc::View::mono, pc::View::colour}) {
    SCOPED_TRACE(view == pc::View::colour ? "colour" : "mono");
    pc::Machine m(view_config(view, VORN_BINARY_DIR));
    vorn::grafik_globals_reset();
    vorn::InitMemory();
    m.bus().record(true);
    vorn::LoadWorld(ForgedFrame::kScene);
    std::string file = file_bytes(forged("tex" + std::to_string(vorn::lworld[ForgedFrame::kScene].texset) + "1.raw"));
    if (view == pc::View::mono) {
      EXPECT_EQ(dac_writes(m), 0);
    } else {
      for (int i = 0; i < 256; ++i) {
        // The inner cast has to come before the shift. Where char is signed, the byte 0xF0 is -16,
        // and shifting that by 2 gives 252 after conversion instead of 60.
        auto c = [&](int k) { return static_cast<uint8_t>(static_cast<uint8_t>(file[54 + 4 * i + k]) >> 2); };
        ASSERT_EQ(m.dac().colours()[i], (pc::DacColour{c(2), c(1), c(0)})) << i;
      }
    }
    vorn::grafik_globals_reset();
  }
}

// ---- Captions in the forged palette -----------------------------------------------

double luminance(Colour c) {
  // Relative luminance: each channel is made linear and then weighted by how bright it looks.
  // Black gives 0 and white gives 1.
  auto lin = [](uint8_t v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

TEST(ColourView, EveryTextPictureIsLightOnDarkInThePalette) {
  if (!fs::exists(forged("text1.raw"))) GTEST_SKIP() << "no forged data set";
  // One palette serves every set, so the set does not matter; the caption
  // covers its whole rectangle, so the scene behind it does not either.
  const std::vector<Colour> shown = expected_colours(0);
  for (int n = 1; n <= 121; ++n) {
    SCOPED_TRACE("text" + std::to_string(n));
    std::string file = file_bytes(forged("text" + std::to_string(n) + ".raw"));
    ASSERT_GE(file.size(), 997u + 8192);
    // Both start at the far end of the range so that the first pixel of each kind replaces them.
    // The test then judges the worst pair in the picture, not an average.
    double darkest_lit = 1, brightest_dark = 0;
    for (size_t i = 997; i < 997 + 8192; ++i) {
      auto index = static_cast<uint8_t>(file[i]);
      double l = luminance(shown[index]);
      // Indices above 10 count as lettering, 0 to 10 as the dark ground.
      if (index > 10)
        darkest_lit = std::min(darkest_lit, l);
      else
        brightest_dark = std::max(brightest_dark, l);
    }
    // 7:1 is the contrast that small text needs to read easily.
    EXPECT_GE((darkest_lit + 0.05) / (brightest_dark + 0.05), 7.0);
  }
}

// ---- Host outputs ------------------------------------------------------------------

TEST(ColourView, TheOptionChoosesTheViewAndRefusesOthers) {
  EXPECT_EQ(host::parse_command_line(std::vector<std::string>{}).machine.view, pc::View::mono);
  EXPECT_EQ(host::parse_command_line({"--view=mono"}).machine.view, pc::View::mono);
  EXPECT_EQ(host::parse_command_line({"--view=colour"}).machine.view, pc::View::colour);
  // The value must match exactly: an empty or absent value, another spelling and a capital letter
  // are each refused.
  for (const char* bad : {"--view=", "--view", "--view=color", "--view=Colour"})
    EXPECT_THROW(host::parse_command_line({bad}), host::UsageError) << bad;
}

TEST(ColourView, TheScreenOfEachViewHasItsOwnSizeAndPixels) {
  pc::Machine m(view_config(pc::View::colour));
  vorn::inithrc();
  // The top bit of a byte is its leftmost pixel, so only (0, 0) is lit and (1, 0) stays black.
  m.real(0xB0000)[0] = 0x80;  // page pixel (0, 0)
  m.outp(0x3C8, 1);
  for (uint8_t v : {63, 0, 0}) m.outp(0x3C9, v);
  // Offset 321 is one row of 320 plus one pixel.
  m.real(0xA0000)[321] = 1;  // VGA pixel (1, 1)

  host::Screen mono = host::screen_of(pc::View::mono);
  // The machine is set to the colour view, yet its monochrome screen can be taken too: the view
  // argument decides, not the configuration. The colour {1, 2, 3} is what a lit pixel must come
  // out as.
  host::take_screen(m, pc::View::mono, {1, 2, 3}, mono);
  ASSERT_EQ(mono.width * mono.height, 720 * 348);
  EXPECT_EQ((Colour{mono.rgb[0], mono.rgb[1], mono.rgb[2]}), (Colour{1, 2, 3}));
  EXPECT_EQ((Colour{mono.rgb[3], mono.rgb[4], mono.rgb[5]}), (Colour{0, 0, 0}));

  host::Screen colour = host::screen_of(pc::View::colour);
  // The same lit-pixel colour is passed in, but here it must have no effect: the pixels come from
  // the VGA's own table.
  host::take_screen(m, pc::View::colour, {1, 2, 3}, colour);
  ASSERT_EQ(colour.width * colour.height, 320 * 200);
  EXPECT_EQ(pixel_of(colour.rgb, 1, 1), (Colour{255, 0, 0}));
  EXPECT_EQ(pixel_of(colour.rgb, 0, 0), (Colour{0, 0, 0}));

  EXPECT_EQ(host::screen_image(m, pc::View::mono).kind, host::PngKind::bilevel);
  host::PngImage png = host::screen_image(m, pc::View::colour);
  EXPECT_EQ(png.kind, host::PngKind::rgb);
  EXPECT_EQ(png.pixels, colour.rgb);
}

TEST(ColourView, TheContactSheetKeepsTheColoursOfItsThumbnails) {
  // The grey bytes are all 255 while the RGB bytes are dark red, so the sheet shows which of the
  // two it used.
  host::ContactSheet::Thumb red{"1.1/1", std::vector<uint8_t>(320 * 200, 255)};
  red.rgb.assign(320 * 200 * 3, 0);
  for (size_t i = 0; i < red.rgb.size(); i += 3) red.rgb[i] = 200;
  host::PngImage image = host::contact_sheet_image({red});
  ASSERT_EQ(image.kind, host::PngKind::rgb);
  // Uses the sheet's own width, which pixel_of could not, as it assumes a VGA row.
  auto at = [&](int x, int y) {
    size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
    return Colour{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
  };
  // This point lies well inside the thumbnail, while (4, 30) falls in the margin to its left.
  EXPECT_EQ(at(8 + 50, 8 + 18 + 50), (Colour{200, 0, 0}));
  EXPECT_EQ(at(4, 30), (Colour{96, 96, 96})) << "the ground stays grey";
}

// ---- The program in both views ------------------------------------------------------

struct ProgramRun {
  int status;
  std::string err, out, trace, console;
  fs::path dir;
};

// The built program from the build folder, its files in a folder of its own.
ProgramRun run_vorn(const std::string& name, std::vector<std::string> args) {
  // Two runs of one test share a process number, so the name must differ between them or they
  // would delete each other's files.
  fs::path dir = fs::temp_directory_path() / ("vorn_colour_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> words = {VORN_PROGRAM,
                                    "--display=none",
                                    "--audio=none",
                                    "--time=virtual",
                                    "--trace=" + (dir / "trace").string(),
                                    "--console-dump=" + (dir / "console").string()};
  words.insert(words.end(), args.begin(), args.end());
  // Lets a caller name files in a folder it does not know yet: in "--record=DIR/frames" the first
  // DIR becomes the run's folder.
  for (std::string& w : words) {
    auto at = w.find("DIR");
    if (at != std::string::npos) w.replace(at, 3, dir.string());
  }
  test_support::CapturedRun r = test_support::run_captured(words, VORN_BINARY_DIR);
  // The trace and console files are read only once the program has ended and written them.
  return {r.status, r.err, r.out, file_bytes(dir / "trace"), file_bytes(dir / "console"), dir};
}

bool have_show_data() { return fs::exists(forged("scene2.wrl")) && fs::exists(forged("rcore.dat")); }

TEST(ColourProgram, TheWholeShowRunsTheSameInBothViews) {
  if (!have_show_data()) GTEST_SKIP() << "no forged data set";
  // Side by side; without a card the whole show takes a few seconds.
  auto mono = std::async(std::launch::async, [] { return run_vorn("whole_mono", {"--card=none", "--view=mono"}); });
  ProgramRun colour = run_vorn("whole_colour", {"--card=none", "--view=colour"});
  // get() waits for the other run, so both sets of files are complete before they are compared.
  ProgramRun m = mono.get();
  ASSERT_EQ(m.status, 0) << m.err;
  ASSERT_EQ(colour.status, 0) << colour.err;
  // Without this, two empty traces would count as equal and the comparison would prove nothing.
  EXPECT_GT(std::count(m.trace.begin(), m.trace.end(), '\n'), 100);
  EXPECT_EQ(colour.trace, m.trace);
  EXPECT_EQ(colour.console, m.console);
  EXPECT_EQ(colour.out, m.out);
  fs::remove_all(m.dir);
  fs::remove_all(colour.dir);
}

TEST(ColourProgram, ARecordingWithTheCardHasColourFramesAndTheSameSound) {
  if (!have_show_data()) GTEST_SKIP() << "no forged data set";
  const std::vector<std::string> common = {"--fps=10", "--press=esc@20", "--record=DIR/frames",
                                           "--screen-dump=DIR/dump.png"};
  // The task below uses this lambda and `common` by reference, so both must outlive it; the get()
  // further down makes sure of that.
  auto with = [&](const char* view) {
    std::vector<std::string> a = common;
    a.push_back(view);
    return a;
  };
  auto mono = std::async(std::launch::async, [&] { return run_vorn("rec_mono", with("--view=mono")); });
  ProgramRun colour = run_vorn("rec_colour", with("--view=colour"));
  ProgramRun m = mono.get();
  ASSERT_EQ(m.status, 0) << m.err;
  ASSERT_EQ(colour.status, 0) << colour.err;
  EXPECT_EQ(colour.trace, m.trace);
  std::string sound = file_bytes(m.dir / "frames" / "audio.wav");
  // 44 bytes is the size of a plain WAV header, so a file with no sound in it fails here.
  EXPECT_GT(sound.size(), 44u + 10 * 11025) << "the music played";
  // EXPECT_TRUE on the comparison keeps a failure from printing two whole sound files.
  EXPECT_TRUE(file_bytes(colour.dir / "frames" / "audio.wav") == sound) << "the card's bytes are the same";

  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(colour.dir / "frames"))
    if (e.path().extension() == ".png") frames.push_back(e.path());
  // A directory is listed in no particular order. Without the sort, frames.back() need not be the
  // last frame, which is compared with the dump below.
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 150u);
  int coloured = 0;
  // Only one frame in 25 is decoded, to save time; the minimum of 150 frames still gives six
  // samples.
  for (size_t k = 0; k < frames.size(); k += 25) {
    host::PngImage f = host::read_png(frames[k]);
    ASSERT_EQ(f.kind, host::PngKind::rgb) << frames[k];
    ASSERT_EQ(f.width * f.height, 320 * 200) << frames[k];
    for (size_t i = 0; i + 2 < f.pixels.size(); i += 3)
      if (f.pixels[i] != f.pixels[i + 1] || f.pixels[i + 1] != f.pixels[i + 2]) {
        // The break after the first coloured pixel makes this a count of frames, not of pixels.
        ++coloured;
        break;
      }
  }
  EXPECT_GT(coloured, 0) << "some frame shows colours, not greys";
  EXPECT_EQ(host::read_png(frames.back()).pixels, host::read_png(colour.dir / "dump.png").pixels)
      << "the dump is the last frame";
  fs::remove_all(m.dir);
  fs::remove_all(colour.dir);
}

}  // namespace
