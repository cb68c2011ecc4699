// The frame output onto the monochrome page, the adapter's mode switches and
// pixels, and the colour table load.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "grafik/hrc.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "pc/vga_dac.h"

namespace {

// Start of the adapter's first page in the machine's memory; the second starts 32768 bytes higher,
// at 0xB8000, as the mode cases further down expect.
constexpr uint32_t kPage = 0xB0000;

// The page format written out: pixel (x, y) in bank y mod 4, 90 bytes a row,
// leftmost pixel in bit 7.
bool lit(const uint8_t* page, int x, int y) { return page[8192 * (y % 4) + 90 * (y / 4) + x / 8] >> (7 - x % 8) & 1; }

// Scans all 32768 bytes and returns the offsets that are not 0, in ascending order. Comparing the
// result with a one-element vector therefore also proves that nothing else on the page is lit.
std::vector<uint32_t> set_bytes(const uint8_t* page) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < 32768; ++i)
    if (page[i]) out.push_back(i);
  return out;
}

class Display : public ::testing::Test {
 protected:
  // The machine is new for each test, but vs is a global that outlives it, so pixels of an earlier
  // test must be wiped here, row 200 included.
  Display() { std::memset(vorn::vs, 0, sizeof vorn::vs); }
  uint8_t* page() { return m.real(kPage); }
  pc::Machine m;
};

TEST_F(Display, OneFramePixelLightsTwoPageBits) {
  struct Case {
    int row, col;
    uint32_t byte;
    uint8_t bits;
  };
  // Frame column c covers page columns 40 + 2c and 41 + 2c. For row 199, column 319: bank 199 % 4
  // = 3, row 199 / 4 = 49 in that bank, byte 678 / 8 = 84, and columns 678 and 679 are its two
  // lowest bits, 0x03.
  const Case cases[] = {
      {0, 0, 5, 0xC0},                            // page columns 40 and 41
      {1, 0, 8192 + 5, 0xC0},                     // next bank
      {4, 0, 90 + 5, 0xC0},                       // next row of bank 0
      {199, 319, 8192 * 3 + 90 * 49 + 84, 0x03},  // page columns 678 and 679
      {0, 1, 5, 0x30},
      {2, 3, 2 * 8192 + 5, 0x03},
      {3, 4, 3 * 8192 + 6, 0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
    // Only the frame is cleared between cases, not the page, so showvs must also darken the byte
    // that the previous case lit.
    vorn::clearvs(0);
    vorn::vs[320 * c.row + c.col] = 11;
    vorn::showvs();
    EXPECT_EQ(set_bytes(page()), std::vector<uint32_t>{c.byte});
    EXPECT_EQ(page()[c.byte], c.bits);
  }
}

TEST_F(Display, ColoursUpToTenStayDark) {
  struct Case {
    uint8_t colour;
    bool lit;
  };
  // 128 and 255 would be negative as signed bytes and stay dark, so they pin the comparison with
  // 10 as unsigned.
  for (Case c : {Case{0, false}, {10, false}, {11, true}, {255, true}, {128, true}}) {
    SCOPED_TRACE(int(c.colour));
    vorn::vs[320 * 7 + 100] = c.colour;
    vorn::showvs();
    EXPECT_EQ(lit(page(), 40 + 200, 7), c.lit);
    EXPECT_EQ(lit(page(), 41 + 200, 7), c.lit);
  }
}

TEST_F(Display, WholePageMatchesThePixelRule) {
  // Every page pixel of a pseudo-random frame against the rule taken pixel
  // by pixel: column x shows frame column (x - 40) / 2 inside 40..679. Both
  // ways of packing the page, on a processor that has the wide one.
  uint32_t seed = 12345;
  for (auto& p : vorn::vs) {
    // The seed wraps modulo 2^32, which is well defined for unsigned values. The result is taken
    // from bit 16 up because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245 + 12345;
    p = static_cast<uint8_t>(seed >> 16) % 24;  // about half dark, half lit
  }
  vorn::vs[5] = 255;  // the top of the unsigned range is lit as well
  vorn::vs[6] = 128;
  for (vorn::PageLanes lanes : {vorn::PageLanes::widest, vorn::PageLanes::narrow}) {
    SCOPED_TRACE(lanes == vorn::PageLanes::widest ? "widest" : "narrow");
    vorn::UsePageLanes(lanes);
    // The page starts with every other pixel lit, so a border or lower row that showvs fails to
    // write as dark is counted as wrong.
    std::memset(page(), 0xAA, 32768);
    vorn::showvs();
    // The lane choice outlives the call, so it is put back before the ASSERT below can leave the
    // test early.
    vorn::UsePageLanes(vorn::PageLanes::widest);
    int wrong = 0;
    for (int y = 0; y < 348; ++y)
      for (int x = 0; x < 720; ++x) {
        // The range checks come first so that vs is indexed only with rows 0..199 and frame
        // columns 0..319.
        bool want = y < 200 && x >= 40 && x < 680 && vorn::vs[320 * y + (x - 40) / 2] > 10;
        // Offsets from 32000 up still hold 0xAA and are left out of the count. They begin in bank
        // 3: 24576 + 90 * 82 + 44 = 32000, which is row 331 from column 352 on.
        bool in_tail = 8192 * (y % 4) + 90 * (y / 4) + x / 8 >= 32000;
        if (!in_tail && lit(page(), x, y) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // The last 768 bytes of the page are never written.
    for (int i = 32000; i < 32768; ++i) ASSERT_EQ(page()[i], 0xAA) << i;
  }
}

TEST_F(Display, RowTwoHundredNeverReachesThePage) {
  // If row 200 were shown, it would land in bank 0, row 50, and light bytes 4505 to 4584.
  std::memset(vorn::vs + 320 * 200, 255, 320);
  vorn::showvs();
  EXPECT_TRUE(set_bytes(page()).empty());
}

TEST_F(Display, ShowvsLeavesTheFrameAsItWas) {
  vorn::vs[320 * 50 + 50] = 200;
  std::vector<uint8_t> before(vorn::vs, vorn::vs + sizeof vorn::vs);
  vorn::showvs();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), vorn::vs));
}

TEST_F(Display, ClearvsTakesTheLowByteAndSparesRow200) {
  std::memset(vorn::vs, 0x77, sizeof vorn::vs);
  // 261 is 0x105, so its low byte is 5.
  vorn::clearvs(261);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(vorn::vs[i], 5) << i;
  for (int i = 64000; i < 64320; ++i) ASSERT_EQ(vorn::vs[i], 0x77) << i;
}

std::vector<pc::PortAccess> writes(std::initializer_list<std::pair<uint16_t, uint8_t>> list) {
  std::vector<pc::PortAccess> out;
  for (auto [port, value] : list) out.push_back({true, port, value});
  return out;
}

// Each register takes two writes, its number to 0x3B4 and then its value to 0x3B5. The log
// comparison fixes this order as well as the values.
std::vector<pc::PortAccess> crt_pairs(std::array<uint8_t, 16> table) {
  std::vector<pc::PortAccess> out;
  for (int r = 0; r < 16; ++r) {
    out.push_back({true, 0x3B4, static_cast<uint8_t>(r)});
    out.push_back({true, 0x3B5, table[r]});
  }
  return out;
}

// The position in the table is the register number, both for crt_pairs and for reading back
// through herc.crt.
constexpr std::array<uint8_t, 16> kGraphics = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57,
                                               0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kText = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                                           0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};

TEST_F(Display, InithrcAndClosehrcWriteTheirPortSequences) {
  // The configuration write must allow graphics before the mode asks for it. Mode 2 lacks the
  // display bit 8, so the picture is off while the registers change, and 0x0A turns it on at the
  // end.
  auto expect_init = writes({{0x3BF, 1}, {0x3B8, 2}});
  auto pairs = crt_pairs(kGraphics);
  expect_init.insert(expect_init.end(), pairs.begin(), pairs.end());
  expect_init.push_back({true, 0x3B8, 0x0A});

  auto expect_close = writes({{0x3B8, 0x20}});
  pairs = crt_pairs(kText);
  expect_close.insert(expect_close.end(), pairs.begin(), pairs.end());
  expect_close.push_back({true, 0x3B8, 0x28});

  m.bus().record(true);
  vorn::inithrc();
  EXPECT_EQ(m.bus().log(), expect_init);
  // Recording is started again so that the log holds the closing writes alone.
  m.bus().record(true);
  vorn::closehrc();
  EXPECT_EQ(m.bus().log(), expect_close);
}

TEST_F(Display, AdapterShowsThePageOnlyInGraphicsMode) {
  std::array<uint8_t, 32768> picture;
  // This byte is stored before graphics mode is on and is expected to show after inithrc, so
  // inithrc must not clear the page.
  page()[0] = 0x80;
  auto& herc = m.hercules();

  herc.picture(picture);
  EXPECT_EQ(picture[0], 0) << "text mode at power-on is dark";

  vorn::inithrc();
  herc.picture(picture);
  EXPECT_EQ(picture[0], 0x80);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(herc.crt(r), kGraphics[r]) << r;

  vorn::closehrc();
  herc.picture(picture);
  EXPECT_EQ(picture[0], 0);
  EXPECT_EQ(herc.crt(4), 0x19);
}

TEST_F(Display, AdapterModeAndConfigurationBits) {
  struct Case {
    uint8_t config, mode;
    bool graphics;
    uint32_t page;
  };
  // Mode bit 0x02 asks for graphics and counts only with configuration bit 0x01; mode bit 0x80
  // asks for the second page and counts only with configuration bit 0x02.
  const Case cases[] = {
      {0x01, 0x0A, true, 0xB0000},  {0x01, 0x02, false, 0xB0000},  // display off
      {0x00, 0x0A, false, 0xB0000},                                // graphics not allowed by the switch
      {0x01, 0x8A, true, 0xB0000},                                 // second page not allowed
      {0x03, 0x8A, true, 0xB8000},  {0x03, 0x28, false, 0xB0000},  // text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.config) << " " << int(c.mode));
    m.outp(0x3BF, c.config);
    m.outp(0x3B8, c.mode);
    EXPECT_EQ(m.hercules().showing_graphics(), c.graphics);
    EXPECT_EQ(m.hercules().displayed_page(), c.page);
  }
}

TEST_F(Display, HrcputpixelSetsItsBitOnly) {
  struct Case {
    uint16_t x, y;
    uint32_t byte;
    uint8_t bit;
  };
  // Coordinates here are page pixels, without the frame's doubling or border. (9, 6) gives bank 2,
  // row 1, byte 9 / 8 = 1 and bit 7 - 1 = 6, which is 0x40.
  const Case cases[] = {
      {0, 0, 0, 0x80},
      {719, 347, 8192 * 3 + 90 * 86 + 89, 0x01},
      {9, 6, 8192 * 2 + 90 + 1, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::memset(page(), 0, 32768);
    vorn::hrcputpixel(c.x, c.y);
    vorn::hrcputpixel(c.x, c.y);  // twice: still lit
    EXPECT_EQ(set_bytes(page()), std::vector<uint32_t>{c.byte});
    EXPECT_EQ(page()[c.byte], c.bit);
  }
  page()[5] = 0x0F;
  vorn::hrcputpixel(40, 0);
  EXPECT_EQ(page()[5], 0x8F) << "bits already set stay set";
}

TEST_F(Display, SetpaletteClampsAndScales) {
  for (int i = 0; i < 256; ++i) {
    vorn::palette[i][0] = static_cast<uint8_t>(i);        // blue
    vorn::palette[i][1] = static_cast<uint8_t>(255 - i);  // green
    vorn::palette[i][2] = 255;                            // red
    // The fourth byte must not reach the DAC: the log allows just one index write and three
    // component writes per colour.
    vorn::palette[i][3] = 0x5A;
  }
  struct Case {
    // A percentage, limited to 0..100. Without the limit, 150 would turn 63 into 94, which does
    // not fit six bits. Level 33 also fixes the order of steps: scaling 255 before the shift would
    // give 84 >> 2 = 21, not 20.
    int level;
    int red;
    int green_of_0;
    int blue_of_200;
  };
  // red 255 >> 2 = 63; green of colour 0 is 255; blue of colour 200 is 200 >> 2 = 50.
  const Case cases[] = {
      {-5, 0, 0, 0},     {0, 0, 0, 0},      {50, 31, 31, 25},
      {100, 63, 63, 50}, {150, 63, 63, 50}, {33, 20, 20, 16},  // 63 * 33 / 100 = 20.79, 50 * 33 / 100 = 16.5: truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    m.bus().record(true);
    vorn::setpalette(c.level);
    const auto& log = m.bus().log();
    // Has to be an ASSERT, since the loop below indexes the log up to entry 1023.
    ASSERT_EQ(log.size(), 256u * 4);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(log[4 * i], (pc::PortAccess{true, 0x3C8, static_cast<uint8_t>(i)}));
      for (int k = 1; k < 4; ++k) ASSERT_EQ(log[4 * i + k].port, 0x3C9);
    }
    const auto& colours = m.dac().colours();
    EXPECT_EQ(colours[17].r, c.red);
    EXPECT_EQ(colours[0].g, c.green_of_0);
    EXPECT_EQ(colours[200].b, c.blue_of_200);
    if (c.level <= 0) {
      for (const auto& col : colours) ASSERT_EQ(col, (pc::DacColour{0, 0, 0}));
    }
  }
}

// The index moves on only after the third component, here from 255 to 0 and then to 1. Reading
// back through 0x3C7 must wrap in the same way.
TEST(VgaDac, IndexAdvancesAfterBlueAndWraps) {
  pc::Machine m;
  m.outp(0x3C8, 255);
  for (uint8_t v : {1, 2, 3, 4, 5, 0xFF}) m.outp(0x3C9, v);
  EXPECT_EQ(m.dac().colours()[255], (pc::DacColour{1, 2, 3}));
  EXPECT_EQ(m.dac().colours()[0], (pc::DacColour{4, 5, 0x3F})) << "six bits kept";
  EXPECT_EQ(m.inp(0x3C8), 1);

  m.outp(0x3C7, 255);
  EXPECT_EQ(m.inp(0x3C7), 3);
  std::vector<uint8_t> back;
  for (int i = 0; i < 6; ++i) back.push_back(m.inp(0x3C9));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0x3F}));
}

}  // namespace
