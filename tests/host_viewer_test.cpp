// The desktop viewer's parts that need no display: the host's keys, where
// the two monitors go in the window, the console as the window draws it,
// the lines over the monitor, the frame's part of a picture, and where
// screenshots go.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/console_font.h"
#include "host/console_view.h"
#include "host/host_keys.h"
#include "host/layout.h"
#include "host/monitor.h"
#include "host/overlay.h"
#include "host/screenshot.h"

namespace fs = std::filesystem;

namespace {

TEST(ViewerKeys, EveryHostKeyIsAKeySdlKnowsAndHasItsAction) {
  for (const host::HostKey& k : host::host_keys())
    EXPECT_NE(SDL_GetScancodeFromName(std::string(k.sdl_name).c_str()), SDL_SCANCODE_UNKNOWN) << k.sdl_name;
  struct Case {
    SDL_Scancode key;
    bool alt;
    std::optional<host::HostAction> action;
  };
  const Case cases[] = {
      {SDL_SCANCODE_PAUSE, false, host::HostAction::pause},
      {SDL_SCANCODE_SPACE, false, host::HostAction::pause},
      {SDL_SCANCODE_F12, false, host::HostAction::screenshot},
      {SDL_SCANCODE_PRINTSCREEN, false, host::HostAction::screenshot},
      {SDL_SCANCODE_F11, false, host::HostAction::fullscreen},
      {SDL_SCANCODE_RETURN, true, host::HostAction::fullscreen},
      {SDL_SCANCODE_RETURN, false, std::nullopt},  // Enter alone is the show's
      {SDL_SCANCODE_F1, false, host::HostAction::help},
      {SDL_SCANCODE_PAGEDOWN, false, host::HostAction::next_row},
      {SDL_SCANCODE_PAGEUP, false, host::HostAction::previous_row},
      {SDL_SCANCODE_HOME, false, host::HostAction::first_row},
      {SDL_SCANCODE_ESCAPE, false, std::nullopt},
      {SDL_SCANCODE_A, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::host_action_for(SDL_GetScancodeName(c.key), c.alt), c.action)
        << SDL_GetScancodeName(c.key) << (c.alt ? " with Alt" : "");
}

TEST(ViewerKeys, TheKeyListNamesEveryActionOnce) {
  const std::string lines = host::host_key_lines();
  for (const host::HostActionHelp& h : host::host_action_help())
    EXPECT_NE(lines.find(std::string(h.help)), std::string::npos) << h.help;
  EXPECT_NE(lines.find("Pause, Space: pause"), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), std::ssize(host::host_action_help()));
}

constexpr double kPage = 4.0 / 3.0;

TEST(ViewerLayout, TheConsoleAtWholeMultiplesBesideTheLargestMonitor) {
  const double picture = host::frame_area(pc::View::mono, host::Frame::picture).aspect();
  struct Case {
    int w, h;
    double aspect;
    bool console;
    host::Layout layout;
  };
  const Case cases[] = {
      // The first window on a 1920 x 1080 desktop: 960 x 720 and the console once.
      {1600, 720, kPage, true, {{0, 0, 960, 720}, {960, 160, 640, 400}, 1}},
      // Room for twice the console and a monitor as high beside it.
      {2560, 1440, kPage, true, {{0, 240, 1280, 960}, {1280, 320, 1280, 800}, 2}},
      // Too small for the console's size and a monitor of its height: once, all the same.
      {800, 300, kPage, true, {{0, 90, 160, 120}, {160, -50, 640, 400}, 1}},
      // Wider than the pair needs: the pair centred.
      {2000, 720, kPage, true, {{200, 0, 960, 720}, {1160, 160, 640, 400}, 1}},
      // Without the console the monitor alone, centred.
      {1000, 600, kPage, false, {{100, 0, 800, 600}, {0, 0, 0, 0}, 0}},
      // The picture area is wide: bars above and below.
      {1000, 1000, picture, false, {{0, 257, 1000, 485}, {0, 0, 0, 0}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.console ? " with the console" : ""));
    EXPECT_EQ(host::window_layout(c.w, c.h, c.aspect, c.console), c.layout);
  }
}

TEST(ViewerLayout, TheFirstWindowHoldsBothMonitors) {
  EXPECT_EQ(host::window_size(1920, 1080, kPage, true), (host::Size{1600, 720}));
  // A small desktop: the console once, the monitor at its smallest beside it.
  EXPECT_EQ(host::window_size(1024, 768, kPage, true), (host::Size{960, 400}));
  // Without the console, as the monitor alone always was.
  EXPECT_EQ(host::window_size(1920, 1080, kPage, false), host::window_size(1920, 1080));
}

// A screen of blanks in light grey on black, as a mode set leaves it.
host::ConsoleCells blank_screen(int rows) {
  host::ConsoleCells c;
  c.rows = rows;
  for (size_t i = 0; i < c.cells.size(); i += 2) c.cells[i] = ' ', c.cells[i + 1] = 0x07;
  c.cursor_row = c.cursor_column = 10;
  return c;
}

void put(host::ConsoleCells& c, int row, int column, uint8_t character, uint8_t attribute) {
  c.cells[(row * 80 + column) * 2] = character;
  c.cells[(row * 80 + column) * 2 + 1] = attribute;
}

struct Pixels {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(640 * 400 * 3);
  host::Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool same(host::Rgb a, host::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(ViewerConsole, CellsInTheTextModesColoursWithTheirGlyphs) {
  EXPECT_TRUE(same(host::text_colour(1), {0x00, 0x00, 0xAA}));
  EXPECT_TRUE(same(host::text_colour(6), {0xAA, 0x55, 0x00})) << "brown, not dark yellow";
  EXPECT_TRUE(same(host::text_colour(15), {0xFF, 0xFF, 0xFF}));
  host::ConsoleCells c = blank_screen(50);
  put(c, 0, 0, 'A', 0x1F);     // white on blue, as the report's title
  put(c, 49, 79, 0xDB, 0x0E);  // the full block in yellow, the last cell
  Pixels p;
  host::draw_console(c, {false, true}, p.rgb.data());
  const uint8_t* glyph = host::console_glyph('A');
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_TRUE(same(p.at(x, y), host::text_colour(glyph[y] & (0x80 >> x) ? 15 : 1))) << x << ", " << y;
  EXPECT_TRUE(same(p.at(639, 399), host::text_colour(14)));
  EXPECT_TRUE(same(p.at(8, 0), host::text_colour(0))) << "the next cell is a blank on black";
}

TEST(ViewerConsole, TheCursorAndBlinkingCharactersFollowTheBlink) {
  host::ConsoleCells c = blank_screen(50);
  c.cursor_row = 2, c.cursor_column = 3;
  put(c, 0, 0, 0xDB, 0x8C);  // a blinking full block, light red on black
  struct Case {
    host::Blink blink;
    bool cursor_drawn, character_drawn;
  };
  for (Case k : {Case{{true, true}, true, true}, Case{{false, false}, false, false}}) {
    Pixels p;
    host::draw_console(c, k.blink, p.rgb.data());
    // The cursor: the two bottom lines of its cell, in the cell's foreground.
    EXPECT_EQ(same(p.at(3 * 8, 2 * 8 + 7), host::text_colour(7)), k.cursor_drawn);
    EXPECT_EQ(same(p.at(3 * 8 + 7, 2 * 8 + 6), host::text_colour(7)), k.cursor_drawn);
    EXPECT_TRUE(same(p.at(3 * 8, 2 * 8 + 5), host::text_colour(0))) << "above the cursor's lines";
    EXPECT_EQ(same(p.at(4, 4), host::text_colour(12)), k.character_drawn);
  }
  // The adapter's rates: the cursor toggles every 8 frames of 70 Hz, the
  // characters every 16.
  EXPECT_TRUE(host::blink_at(0).cursor && host::blink_at(0).characters);
  EXPECT_FALSE(host::blink_at(115).cursor);
  EXPECT_TRUE(host::blink_at(115).characters);
  EXPECT_FALSE(host::blink_at(230).characters);
}

TEST(ViewerConsole, TwentyFiveRowsFillTheSameAreaWithDoubledLines) {
  host::ConsoleCells c = blank_screen(25);
  put(c, 24, 0, 'A', 0x0F);
  Pixels p;
  host::draw_console(c, {false, true}, p.rgb.data());
  const uint8_t* glyph = host::console_glyph('A');
  for (int line = 0; line < 16; ++line)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(same(p.at(x, 24 * 16 + line), host::text_colour(15)), (glyph[line / 2] & (0x80 >> x)) != 0)
          << x << ", " << line;
}

TEST(ViewerOverlay, AMessageLastsItsTimeBesideTheStandingLineAndTheKeyList) {
  host::Overlay o;
  const auto now = host::Overlay::Clock::now();
  EXPECT_TRUE(o.lines(now).empty());
  o.message("Saved", std::chrono::milliseconds(500));
  o.set_standing("Paused");
  EXPECT_EQ(o.lines(now + std::chrono::milliseconds(100)), (std::vector<std::string>{"Paused", "Saved"}));
  EXPECT_EQ(o.lines(now + std::chrono::seconds(2)), std::vector<std::string>{"Paused"});
  o.toggle_help();
  const auto with_help = o.lines(now + std::chrono::seconds(2));
  EXPECT_EQ(with_help.size(), std::size(host::host_action_help()) + 3) << "a title, the actions, Escape, the pause";
  EXPECT_EQ(with_help.back(), "Paused");
  o.toggle_help();
  o.set_standing("");
  EXPECT_TRUE(o.lines(now + std::chrono::seconds(2)).empty());
}

TEST(ViewerOverlay, TheLinesAsGlyphsOnADarkBand) {
  host::TextPicture p = host::text_picture({"A", "AB"});
  ASSERT_EQ(p.width, 2 * 8 + 8);
  ASSERT_EQ(p.height, 2 * 8 + 8);
  const uint8_t* glyph = host::console_glyph('B');
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t pixel = p.argb[(4 + 8 + y) * p.width + 4 + 8 + x];
      EXPECT_EQ(pixel >> 24, glyph[y] & (0x80 >> x) ? 0xFFu : 0xC0u) << x << ", " << y;
    }
  EXPECT_EQ(p.argb[0], 0xC0000000u) << "the margin is the band";
  EXPECT_TRUE(host::text_picture({}).argb.empty());
}

TEST(ViewerOverlay, LongLinesAreWrappedAtBlanks) {
  struct Case {
    std::vector<std::string> in;
    size_t columns;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {{"short"}, 20, {"short"}},
      {{"one two three four"}, 9, {"one two", "three", "four"}},
      {{"  F12: save the picture"}, 12, {"  F12: save", "  the", "  picture"}},  // the indent kept
      {{"/a/very/long/path.png"}, 10, {"/a/very/lo", "ng/path.pn", "g"}},        // no blank: cut anywhere
  };
  for (const Case& c : cases) EXPECT_EQ(host::wrap_lines(c.in, c.columns), c.out) << c.in[0];
}

TEST(ViewerFrame, ThePictureAreaIsCutFromThePageWithItsShape) {
  // Frame pixel (x, y) is page pixels 40 + 2x and 41 + 2x of row y.
  std::vector<uint8_t> page(32768, 0);
  auto light = [&](int x, int y) { page[8192 * (y % 4) + 90 * (y / 4) + x / 8] |= 0x80 >> (x % 8); };
  light(40, 0), light(679, 199), light(39, 0), light(40, 200);  // two inside, two just outside
  host::PngImage cut =
      host::framed(host::page_image(page.data()), host::frame_area(pc::View::mono, host::Frame::picture));
  ASSERT_EQ(cut.width, 640);
  ASSERT_EQ(cut.height, 200);
  ASSERT_EQ(cut.pixels.size(), 80u * 200);
  EXPECT_EQ(std::count_if(cut.pixels.begin(), cut.pixels.end(), [](uint8_t b) { return b != 0; }), 2);
  EXPECT_EQ(cut.pixels[0], 0x80);
  EXPECT_EQ(cut.pixels[80 * 199 + 79], 0x01);
  // Shown as on the monitor: the page at 4:3, its picture area 464:225.
  struct Case {
    pc::View view;
    host::Frame frame;
    int ppu_x, ppu_y;
    double aspect;
  };
  for (Case c : {Case{pc::View::mono, host::Frame::page, 45, 29, 4.0 / 3.0},
                 Case{pc::View::mono, host::Frame::picture, 45, 29, 464.0 / 225.0},
                 Case{pc::View::colour, host::Frame::picture, 6, 5, 4.0 / 3.0}}) {
    host::FrameArea a = host::frame_area(c.view, c.frame);
    EXPECT_EQ(a.per_unit_x, c.ppu_x);
    EXPECT_EQ(a.per_unit_y, c.ppu_y);
    EXPECT_DOUBLE_EQ(a.aspect(), c.aspect);
  }
}

class ViewerScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn_viewer_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "home" / "Pictures");
    fs::create_directories(dir_ / "home" / ".config");
    fs::create_directories(dir_ / "elsewhere");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void list(const std::string& line) { std::ofstream(dir_ / "home" / ".config" / "user-dirs.dirs") << line << "\n"; }
  fs::path dir_;
};

TEST_F(ViewerScreenshots, GoToThePicturesFolderElseTheCurrentOne) {
  const std::string home = (dir_ / "home").string();
  const std::string elsewhere = (dir_ / "elsewhere").string();
  EXPECT_EQ(host::pictures_folder(elsewhere.c_str(), home.c_str(), nullptr), elsewhere) << "the environment first";
  EXPECT_EQ(host::pictures_folder(nullptr, home.c_str(), nullptr), ".") << "no list";
  list("XDG_PICTURES_DIR=\"$HOME/Pictures\"");
  EXPECT_EQ(host::pictures_folder(nullptr, home.c_str(), nullptr), dir_ / "home" / "Pictures");
  EXPECT_EQ(host::pictures_folder((dir_ / "missing").c_str(), home.c_str(), nullptr), dir_ / "home" / "Pictures")
      << "a folder that is not there is passed over";
  list("XDG_PICTURES_DIR=\"" + elsewhere + "\"");
  EXPECT_EQ(host::pictures_folder(nullptr, home.c_str(), nullptr), elsewhere);
  list("XDG_PICTURES_DIR=\"$(touch " + (dir_ / "ran").string() + ")\"");
  EXPECT_EQ(host::pictures_folder(nullptr, home.c_str(), nullptr), ".") << "nothing but $HOME is expanded";
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
  EXPECT_EQ(host::pictures_folder(nullptr, nullptr, (dir_ / "home" / ".config").c_str()), ".")
      << "$HOME in the list, without HOME";
}

TEST_F(ViewerScreenshots, AreNamedByTheTimeAndNeverWriteOverOne) {
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 25, t.tm_hour = 17, t.tm_min = 5, t.tm_sec = 9;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const fs::path first = host::screenshot_path(dir_, when);
  EXPECT_EQ(first, dir_ / "vorn-2026-12-25-17-05-09.png");
  host::PngImage image{2, 1, host::PngKind::grey, {0, 255}, 45, 29};
  host::save_screenshot(image, first);
  const fs::path second = host::screenshot_path(dir_, when);
  EXPECT_EQ(second, dir_ / "vorn-2026-12-25-17-05-09-2.png");
  host::PngImage back = host::read_png(first);
  EXPECT_EQ(back.per_unit_x, 45);
  EXPECT_EQ(back.per_unit_y, 29);
  for (const fs::directory_entry& e : fs::directory_iterator(dir_))
    EXPECT_TRUE(e.is_directory() || e.path() == first) << "left behind: " << e.path();
  EXPECT_THROW(host::save_screenshot(image, dir_ / "missing" / "x.png"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
