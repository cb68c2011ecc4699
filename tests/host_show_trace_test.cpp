// The host's views of the script: the trace file and the contact sheet.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "grafik/hrc.h"
#include "grafik/vscreen.h"
#include "host/options.h"
#include "host/show_trace.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "support/text_file.h"
#include "tests/sys_fixture.h"

namespace fs = std::filesystem;
using namespace vorn::show;

namespace {

fs::path temp_file(const std::string& name) {
  return fs::temp_directory_path() / ("vorn_show_" + std::to_string(getpid()) + "_" + name);
}

using test_support::contents;
}  // namespace

using HostViews = show_test::StandIns;

TEST_F(HostViews, TheTraceFileHoldsEveryFinishedStepWhenEscapeEndsTheShow) {
  fs::path path = temp_file("trace.txt");
  std::ofstream(path) << "an earlier trace\n";
  {
    host::ScriptTrace trace(path);
    set_trace(&trace.stream());  // as the program wires it
    escape_from_test = 1;
    EXPECT_EQ(step({.op = Op::wait, .a = 100}), -1);
    EXPECT_EQ(step({.op = Op::hold, .a = 1, .b = 30}), -1);
    EXPECT_EQ(step({.op = Op::hold, .a = 5, .b = 30}), 0);
    set_trace(nullptr);
    // The earlier file stays until the new one is whole, at the end.
    EXPECT_EQ(contents(path), "an earlier trace\n");
    pc::MachineConfig config;
    config.time = pc::TimeMode::virtual_;
    pc::Machine machine(config);
    trace.finish(machine, 0);
    EXPECT_EQ(contents(path), "0 wait 100\n100 hold 1 30\n");
  }
  fs::remove(path);
}

TEST(HostOptions, TraceAndContactSheetTakeAFile) {
  host::Settings s = host::parse_command_line({"--trace=t.txt", "--contact-sheet=c.png"});
  EXPECT_EQ(s.trace, "t.txt");
  EXPECT_EQ(s.contact_sheet, "c.png");
  EXPECT_EQ(s.machine.time, pc::TimeMode::virtual_);  // the sheet is made in virtual time
  EXPECT_EQ(host::parse_command_line({"--contact-sheet=c.png", "--time=real"}).machine.time, pc::TimeMode::virtual_)
      << "whatever comes after it";
  EXPECT_THROW(host::parse_command_line({"--trace="}), host::UsageError);
  EXPECT_THROW(host::parse_command_line({"--trace"}), host::UsageError);
}

TEST(ContactSheetImage, ThumbnailsAtHalfSizeUnderTheirLabels) {
  // Two frames: the first lit in its left half, the second in a 2 x 2 check
  // that gives a mid grey at half size.
  host::ContactSheet::Thumb left{"1.1/1", std::vector<uint8_t>(320 * 200, 0)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) left.pixels[y * 320 + x] = 255;
  host::ContactSheet::Thumb check{"4.10/2", std::vector<uint8_t>(320 * 200, 0)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) check.pixels[y * 320 + x] = (x + y) % 2 ? 255 : 0;
  host::PngImage image = host::contact_sheet_image({left, check});
  ASSERT_EQ(image.kind, host::PngKind::grey);
  // Eight to a row, 160 x 100 each with an 18-row label strip, 8 apart.
  EXPECT_EQ(image.width, 8 * 168 + 8);
  EXPECT_EQ(image.height, 126 + 8);
  auto at = [&](int x, int y) { return image.pixels[y * image.width + x]; };
  int top = 8 + 18;
  EXPECT_EQ(at(8, top), 255);
  EXPECT_EQ(at(8 + 79, top + 99), 255);
  EXPECT_EQ(at(8 + 80, top), 0);
  EXPECT_EQ(at(8 + 168 + 40, top + 50), 127);
  EXPECT_EQ(at(4, top), 96);  // the ground between thumbnails
  // Some ink in each label strip, none in the ground above it.
  auto ink = [&](int x0) {
    int n = 0;
    for (int y = 8; y < top; ++y)
      for (int x = x0; x < x0 + 160; ++x) n += at(x, y) == 255;
    return n;
  };
  EXPECT_GT(ink(8), 0);
  EXPECT_GT(ink(8 + 168), ink(8));  // "4.10/2" has one glyph more than "1.1/1"
}

TEST_F(HostViews, TheContactSheetTakesTheFirstShownFrameOfEachRunFromThePage) {
  fs::path path = temp_file("sheet.png");
  pc::Machine machine;
  vorn::inithrc();  // the page is shown only in graphics mode
  {
    host::ContactSheet sheet(machine, path);
    // Wired as the program wires it.
    static host::ContactSheet* wired = nullptr;
    wired = &sheet;
    set_first_frame_observer(
        [](const Row& row, int run) { wired->take(std::string(row.label) + "/" + std::to_string(run)); });
    // Each stand-in frame paints vs with the frame's clock and shows it on
    // the page, so the sheet shows which frame it took.
    vorn::show::calls.DrawWorld = [] {
      int32_t c = self->clocks.front();
      self->clocks.pop_front();
      std::fill(std::begin(vorn::vs), std::end(vorn::vs), static_cast<uint8_t>(c));
      return c;
    };
    vorn::show::calls.clearvs = vorn::clearvs;
    vorn::show::calls.showvs = vorn::showvs;
    clocks = {20, 30, 5, 7, 40, 50};
    const std::vector<Row> rows = {
        {"2.1", {show_test::run_of(25, Kind::scene), show_test::run_of(10, Kind::scene)}},
        {"4.1", {{.op = Op::start}, show_test::run_of(6, Kind::hidden), show_test::run_of(45, Kind::text)}},
    };
    run(rows);
    ASSERT_EQ(sheet.thumbs().size(), 2u);
    EXPECT_EQ(sheet.thumbs()[0].label, "2.1/1");
    EXPECT_EQ(sheet.thumbs()[0].pixels, std::vector<uint8_t>(320 * 200, 255));  // colour 20 is lit
    EXPECT_EQ(sheet.thumbs()[1].label, "4.1/2");                                // the hidden run showed nothing
    EXPECT_EQ(sheet.thumbs()[1].pixels, std::vector<uint8_t>(320 * 200, 0));    // a text run clears the scene away
    sheet.finish(machine, 0);
  }
  EXPECT_EQ(contents(path).substr(1, 3), "PNG");
  fs::remove(path);
}

// With the page frame a thumbnail is the whole page at 4:3: 320 x 240
// before it is halved, each pixel the share of its page pixels lit.
TEST(ContactSheetFrame, TheWholePageAtFourToThree) {
  std::vector<uint8_t> page(pc::hgc::kPageBytes, 0);
  for (int y = 0; y < pc::hgc::kHeight; ++y)
    for (int x = 0; x < pc::hgc::kWidth; ++x)
      if (x < 360 || y == 347) page[pc::hgc::byte_of(x, y)] |= pc::hgc::bit_of(x);
  const std::vector<uint8_t> shown = host::page_at_four_to_three(page.data());
  ASSERT_EQ(shown.size(), 320u * 240);
  EXPECT_EQ(shown[100 * 320 + 159], 255) << "the left half of the page";
  EXPECT_EQ(shown[100 * 320 + 160], 0);
  EXPECT_EQ(shown[239 * 320 + 300], 127) << "page rows 346 and 347, one of them lit";
  host::ContactSheet::Thumb thumb{"1.1/1", std::vector<uint8_t>(320 * 200, 0)};
  thumb.page = shown;
  host::PngImage image = host::contact_sheet_image({thumb});
  EXPECT_EQ(image.height, 8 + 18 + 120 + 8) << "a thumbnail 160 x 120";
  EXPECT_EQ(image.pixels[(8 + 18 + 60) * image.width + 8 + 10], 255);
  EXPECT_EQ(image.pixels[(8 + 18 + 60) * image.width + 8 + 150], 0);
}

TEST(ContactSheetFrame, TheFrameIsReadBackFromItsPlaceInThePage) {
  // Corner and edge pixels of the frame, each alone on the page: every one
  // comes back where it was and nothing else is lit. The frame's pixel
  // (x, y) is the pair of page pixels from column 40 + 2x in row y.
  struct Case {
    int x, y;
  };
  for (const Case c : {Case{0, 0}, Case{319, 0}, Case{0, 199}, Case{319, 199}, Case{1, 1}, Case{160, 101}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    std::vector<uint8_t> page(pc::hgc::kPageBytes, 0);
    for (int k : {0, 1}) page[pc::hgc::byte_of(40 + 2 * c.x + k, c.y)] |= pc::hgc::bit_of(40 + 2 * c.x + k);
    std::vector<uint8_t> expected(320 * 200, 0);
    expected[c.y * 320 + c.x] = 255;
    EXPECT_EQ(host::frame_of_page(page.data()), expected);
  }
  // What lies outside the frame (columns 0..39 and 680.., rows 200..) is not in it.
  std::vector<uint8_t> page(pc::hgc::kPageBytes, 0);
  for (int y = 0; y < pc::hgc::kHeight; ++y)
    for (int x = 0; x < pc::hgc::kWidth; ++x)
      if (x < 40 || x >= 680 || y >= 200) page[pc::hgc::byte_of(x, y)] |= pc::hgc::bit_of(x);
  EXPECT_EQ(host::frame_of_page(page.data()), std::vector<uint8_t>(320 * 200, 0));
}
