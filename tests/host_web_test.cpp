// The web page's host pieces that are not the browser: the address as a
// command line, the keys by KeyboardEvent code, and the PNG writer that
// needs no compression library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/png.h"
#include "host/web/keys.h"
#include "host/web/png_encode.h"
#include "host/web/query.h"

namespace {

using Words = std::vector<std::string>;

struct QueryCase {
  const char* query;
  Words words;
  bool screen_dump = false, status = false;
  int max_fps = host::web::kEveryRefresh;
  bool background_play = false;
};

TEST(WebQuery, BecomesTheDesktopsWords) {
  const QueryCase cases[] = {
      {"", {}},
      {"time=virtual&press=esc@30", {"--time=virtual", "--press=esc@30"}},
      {"press=esc%4030&press=up@1", {"--press=esc@30", "--press=up@1"}},
      {"machine=cpu%3D486%2Csb_irq%3D7", {"--machine=cpu=486,sb_irq=7"}},
      {"phosphor=amber&&fps=25&", {"--phosphor=amber", "--fps=25"}},
      {"view=colour", {"--view=colour"}},
      {"explore&paused", {"--explore", "--paused"}},
      {"explore=12&camera=-1%2C2%2C3%2C0%2C0%2C36000", {"--explore=12", "--camera=-1,2,3,0,0,36000"}},
      {"start=4.1", {"--start=4.1"}},
      {"frame=picture&view=colour", {"--frame=picture", "--view=colour"}},
      {"time", {"--time"}},  // the parser says what it needs
      // The tail's words come after "--": they can never become options.
      {"tail=3+--record%3D%2Ftmp&card=none", {"--card=none", "--", "3", "--record=/tmp"}},
      {"screen-dump&status=1&time=virtual", {"--time=virtual"}, true, true},
      // Flat out is the page's own; other rates are checked by the desktop's parser.
      {"max-fps=0", {}, false, false, host::web::kFlatOut},
      {"max-fps=30", {"--max-fps=30"}},
      {"background=play", {}, false, false, host::web::kEveryRefresh, true},
      {"background=pause", {}},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.query);
    host::web::PageRequest r = host::web::parse_query(c.query);
    EXPECT_EQ(r.words, c.words);
    EXPECT_EQ(r.screen_dump, c.screen_dump);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.max_fps, c.max_fps);
    EXPECT_EQ(r.background_play, c.background_play);
  }
}

TEST(WebQuery, ThePageKeepsThePacingAndTheMachineNeverHoldsAFrame) {
  const struct {
    const char* query;
    int max_fps;
  } cases[] = {{"", host::web::kEveryRefresh}, {"max-fps=0", host::web::kFlatOut}, {"max-fps=144", 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    host::web::PageRequest request;
    host::Settings settings = host::web::page_settings(c.query, request);
    EXPECT_EQ(request.max_fps, c.max_fps);
    EXPECT_EQ(settings.machine.max_fps, 0);
    EXPECT_EQ(settings.machine.root, "/");
  }
}

TEST(WebQuery, RefusesWhatTheDesktopWouldNotTake) {
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"record=/tmp/x",
       "unknown option 'record' in the address (time, card, phosphor, fps, press, machine, view, start, max-fps, "
       "background, tail, screen-dump, status, explore, camera, paused, frame)"},
      {"background=sometimes", "background in the address: expected play or pause, not 'sometimes'"},
      {"background", "background in the address: expected play or pause, not ''"},
      {"help", "unknown option 'help' in the address"},
      {"time=%zz", "a broken %-escape in the address: time=%zz"},
      {"press=esc%4", "a broken %-escape"},
      {"status=yes", "status in the address takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    try {
      host::web::parse_query(c.query);
      ADD_FAILURE() << "accepted";
    } catch (const host::UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(WebQuery, BadValuesGetTheDesktopsMessages) {
  auto message = [](const char* query) {
    try {
      host::parse_command_line(host::web::parse_query(query).words);
    } catch (const host::UsageError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message("time=sometimes"), "--time: expected real or virtual");
  EXPECT_EQ(message("fps=0"), "--fps: expected a number from 1 to 1000");
  EXPECT_EQ(message("press=esc"), "--press: expected KEY@SECONDS");
  EXPECT_EQ(message("max-fps=-5"), "--max-fps: expected a number from 1 to 10000");
  EXPECT_EQ(message("time=virtual&tail=3"), "");
}

// Whatever the address, the message stays one short line.
TEST(WebQuery, LongInputIsShownClipped) {
  auto message = [](const std::string& query) {
    try {
      host::web::PageRequest request;
      host::web::page_settings(query, request);
    } catch (const host::UsageError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  const std::string x80(80, 'x');
  EXPECT_EQ(message(std::string(4000, 'k')).rfind("unknown option '" + std::string(80, 'k') + "…' in the address (", 0),
            0u);
  EXPECT_EQ(message("press=esc@" + std::string(500, '9')), "--press: bad time '" + std::string(80, '9') + "…'");
  EXPECT_EQ(message("machine=sb_irq%3D" + std::string(200, '7')).find(std::string(81, '7')), std::string::npos);
  EXPECT_EQ(message("time=%zz" + x80), "a broken %-escape in the address: time=%zz" + x80.substr(0, 72) + "…");
  // Exactly at the limit a value is shown whole; a query over the limit is refused before anything else.
  EXPECT_EQ(message("press=esc@" + std::string(70, '9')), "--press: bad time '" + std::string(70, '9') + "'");
  std::string longest = "tail=" + std::string(host::web::kMostQueryChars - 5, 'a');
  EXPECT_EQ(message(longest), "accepted");
  EXPECT_EQ(message(longest + "a"), "the address is 4097 characters long; the page takes at most 4096");
  EXPECT_EQ(message("k=" + std::string(300000, '%')),
            "the address is 300002 characters long; the page takes at most 4096");
}

TEST(WebQuery, ClipsQuotedPartsAtWholeCharacters) {
  std::string e100, e80;
  for (int i = 0; i < 100; ++i) e100 += "é";
  for (int i = 0; i < 80; ++i) e80 += "é";
  EXPECT_EQ(host::web::clip_quoted("a '" + e100 + "' b '" + e80 + "' c"), "a '" + e80 + "…' b '" + e80 + "' c");
  EXPECT_EQ(host::web::clip_quoted("one ' unpaired"), "one ' unpaired");
}

TEST(WebKeys, SendSetOneCodes) {
  const struct {
    const char* code;
    bool pressed;
    std::vector<uint8_t> bytes;
  } steps[] = {
      {"Escape", true, {0x01}},
      {"Escape", false, {0x81}},
      {"KeyA", true, {0x1E}},
      {"KeyA", true, {0x1E}},  // held: the typematic repeats the make code
      {"KeyA", false, {0x9E}},
      {"KeyA", false, {}},  // a release not pressed is not sent
      {"ArrowUp", true, {0xE0, 0x48}},
      {"ArrowUp", false, {0xE0, 0xC8}},
      {"NumpadEnter", true, {0xE0, 0x1C}},
      {"Enter", true, {0x1C}},
      {"F11", true, {}},  // the page's full screen
      {"Pause", true, {}},
      {"NotAKey", true, {}},
  };
  host::web::KeyInput keys;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.code) + (s.pressed ? " down" : " up"));
    EXPECT_EQ(keys.key(s.code, s.pressed), s.bytes);
  }
  // Still down: Enter and the keypad's Enter, let go when the page loses the focus.
  std::vector<uint8_t> released = keys.release_all();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<uint8_t>{0x9C, 0x9C, 0xE0}));
  EXPECT_TRUE(keys.release_all().empty());
}

TEST(WebKeys, EveryLetterMatchesTheCommandLinesKey) {
  for (char c = 'a'; c <= 'z'; ++c) {
    auto web = host::web::scan_code_for(std::string("Key") + static_cast<char>(c - 'a' + 'A'));
    auto named = pc::key_by_name(std::string(1, c));
    ASSERT_TRUE(web && named) << c;
    EXPECT_EQ(web->make, named->make) << c;
  }
}

TEST(WebPng, ReadsBackAsTheSamePixels) {
  std::mt19937 random(7);
  const host::PngImage images[] = {
      {720, 348, host::PngKind::bilevel, std::vector<uint8_t>(90 * 348)},
      {13, 5, host::PngKind::bilevel, std::vector<uint8_t>(2 * 5)},
      {300, 250, host::PngKind::grey, std::vector<uint8_t>(300 * 250)},  // more than one stored block
      {7, 3, host::PngKind::rgb, std::vector<uint8_t>(7 * 3 * 3)},
  };
  const auto path = std::filesystem::temp_directory_path() / ("vorn-web-png-" + std::to_string(getpid()) + ".png");
  for (host::PngImage image : images) {
    SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(random());
    if (image.kind == host::PngKind::bilevel)  // the bits past the width are padding
      for (int y = 0; image.width % 8 && y < image.height; ++y)
        image.pixels[(y + 1) * ((image.width + 7) / 8) - 1] &= static_cast<uint8_t>(0xFF << (8 - image.width % 8));
    std::vector<uint8_t> bytes = host::web::encode_png(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    host::PngImage back = host::read_png(path);
    ASSERT_EQ(back.width, image.width);
    ASSERT_EQ(back.height, image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        if (image.kind == host::PngKind::bilevel) {
          bool on = image.pixels[y * ((image.width + 7) / 8) + x / 8] & (0x80 >> (x % 8));
          ASSERT_EQ(back.pixels[y * image.width + x], on ? 255 : 0) << x << "," << y;
        } else {
          const int n = image.kind == host::PngKind::rgb ? 3 : 1;
          for (int k = 0; k < n; ++k)
            ASSERT_EQ(back.pixels[(y * image.width + x) * n + k], image.pixels[(y * image.width + x) * n + k]);
        }
      }
  }
  std::filesystem::remove(path);
}

}  // namespace
