// Start-up loading: the text pictures (files, slots, short and missing
// files, painting) and the preloading of the scenes (progress line rewritten
// in place, the 500 KB floor), on fresh machines with small data folders
// made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grafik/texts.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "pc/machine.h"
#include "pc/text_console.h"
#include "sys.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/system.h"
#include "tests/sys_missing_files.h"

namespace fs = std::filesystem;

namespace {

int run_program(auto body) {
  try {
    body();
  } catch (const pc::ProcessExit& e) {
    return e.status;
  }
  return -1;
}

// A data folder of its own for each test.
struct DataFolder {
  fs::path root;
  DataFolder() {
    static int serial = 0;
    root = fs::temp_directory_path() / ("vorn_show_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(root / "data");
  }
  ~DataFolder() { fs::remove_all(root); }
  // A text picture file: a 997-byte header of 'H', then `bytes` bytes of
  // the picture, byte i being (seed + i) % 251 + 1, never 0.
  void text_file(int number, size_t bytes, int seed) const {
    std::ofstream out(root / "data" / ("text" + std::to_string(number) + ".raw"), std::ios::binary);
    out << std::string(997, 'H');
    for (size_t i = 0; i < bytes; ++i) out.put(static_cast<char>((seed + i) % 251 + 1));
  }
  pc::MachineConfig config() const {
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = root;
    return c;
  }
};

uint8_t picture_byte(int seed, int row, int column) {
  return static_cast<uint8_t>((seed + row * 128 + column) % 251 + 1);
}

void clear_texts() { std::memset(vorn::texts, 0, sizeof vorn::texts); }

}  // namespace

// ---- Text pictures ---------------------------------------------------------

TEST(LoadTexts, SlotKHoldsFileKPlusOneFromByte997) {
  DataFolder data;
  for (int n = 1; n <= 3; ++n) data.text_file(n, 8192, 10 * n);
  pc::Machine machine(data.config());
  clear_texts();
  vorn::LoadTexts(3);
  for (int k = 0; k < 3; ++k)
    for (int r : {0, 17, 63})
      for (int c : {0, 64, 127}) EXPECT_EQ(vorn::texts[k][r * 128 + c], picture_byte(10 * (k + 1), r, c));
  EXPECT_EQ(vorn::texts[3][0], 0);
}

TEST(LoadTexts, AShortFileFillsOnlyWhatItHas) {
  DataFolder data;
  data.text_file(1, 128, 5);         // row 0 only
  data.text_file(2, 8192 + 300, 9);  // longer than a picture: row 64 is never filled
  pc::Machine machine(data.config());
  clear_texts();
  vorn::LoadTexts(2);
  for (int c = 0; c < 128; ++c) EXPECT_EQ(vorn::texts[0][c], picture_byte(5, 0, c));
  for (int i = 128; i < 8320; ++i) ASSERT_EQ(vorn::texts[0][i], 0) << i;
  EXPECT_EQ(vorn::texts[1][63 * 128 + 127], picture_byte(9, 63, 127));
  for (int c = 0; c < 128; ++c) ASSERT_EQ(vorn::texts[1][64 * 128 + c], 0);
}

TEST(LoadTexts, AMissingFileEndsWithStatus1AfterTheOnesBefore) {
  DataFolder data;
  for (int n = 1; n <= 121; ++n)
    if (n != 57) data.text_file(n, 8192, n);
  pc::Machine machine(data.config());
  clear_texts();
  vorn::con::settextrows(50);
  vorn::con::printf("report line\n");
  EXPECT_EQ(run_program([] { vorn::LoadTexts(121); }), 1);
  EXPECT_EQ(vorn::texts[55][0], picture_byte(56, 0, 0));  // file 56 was loaded
  EXPECT_EQ(vorn::texts[56][0], 0);                       // nothing after it
  // Text mode 3 (25 rows, cleared) with the message on top.
  pc::TextConsole& console = machine.console();
  EXPECT_EQ(console.rows(), 25);
  EXPECT_EQ(console.row_text(0), "0: I/O Error. Install program again.");
  auto transcript = console.transcript();
  EXPECT_NE(std::find(transcript.begin(), transcript.end(), "Vorn_Memory: DPMI cleared. Ready for OutJump."),
            transcript.end());
}

TEST(PaintTexts, CopiesTheWholeRectangleAtXY) {
  clear_texts();
  for (int i = 0; i < 64 * 128; ++i) vorn::texts[7][i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 200 + i % 50);
  std::memset(vorn::vs, 0x55, sizeof vorn::vs);
  vorn::PaintTexts(20, 30, 7);
  for (int row = 0; row < 201; ++row)
    for (int col = 0; col < 320; ++col) {
      bool inside = row >= 30 && row < 94 && col >= 20 && col < 148;
      uint8_t want = inside ? vorn::texts[7][(row - 30) * 128 + (col - 20)] : 0x55;
      ASSERT_EQ(vorn::vs[row * 320 + col], want) << row << "," << col;
    }
}

TEST(PaintTexts, TheFarthestPlaceEndsOnTheLastRowOfTheScreen) {
  clear_texts();
  std::memset(vorn::texts[120], 0xEE, 64 * 128);
  std::memset(vorn::vs, 0, sizeof vorn::vs);
  vorn::PaintTexts(192, 137, 120);
  EXPECT_EQ(vorn::vs[200 * 320 + 319], 0xEE);
  EXPECT_EQ(vorn::vs[137 * 320 + 191], 0);
  EXPECT_EQ(vorn::vs[137 * 320 + 192], 0xEE);
}

// ---- Scene preloading -----------------------------------------------------

namespace {

struct Preload : ::testing::Test {
  void SetUp() override {
    saved = vorn::show::calls;
    loaded.clear();
    heading_lines.clear();
    free_kb.clear();
  }
  void TearDown() override { vorn::show::calls = saved; }

  // Stand-in loader: takes exactly `cost_kb` from the pool for each scene
  // (blocks whose headers count too) and notes the heading line and the
  // pool's free kilobytes while the scene loads.
  static void load(int scene) {
    loaded.push_back(scene);
    heading_lines.push_back(pc::machine().console().row_text(heading_row));
    pc::Memory& memory = pc::machine().memory();
    free_kb.push_back(static_cast<uint32_t>(memory.largest_free() >> 10));
    uint64_t target = memory.largest_free() - cost_kb * 1024;
    while (memory.largest_free() > target)
      vorn::dpmi::malloc(memory.largest_free() - target > 64 ? memory.largest_free() - target - 64 : 0);
  }
  // Prints the heading as the start-up does and runs the preloading.
  int preload(pc::Machine& machine, int rows_above) {
    vorn::con::settextrows(50);
    for (int i = 0; i < rows_above; ++i) vorn::con::printf("line %d\n", i);
    vorn::con::printf("\nVorn_3d_Engine: Loading global maps [");
    heading_row = machine.console().cursor_row();
    vorn::show::calls.LoadWorld = load;
    return run_program([] { vorn::Loadmap(); });
  }

  vorn::show::Calls saved{};
  static inline std::vector<int> loaded;
  static inline std::vector<std::string> heading_lines;
  static inline int heading_row = 0;
  static inline std::vector<uint32_t> free_kb;
  static inline size_t cost_kb = 0;
};

}  // namespace

TEST_F(Preload, RewritesOneLineWithEveryScenesPercentage) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.dpmi_kb = 10020;  // the figure loses a digit from the 22nd scene on
  pc::Machine machine(c);
  cost_kb = 1;
  EXPECT_EQ(preload(machine, 12), -1);

  std::vector<int> scenes;
  for (int i = 0; i <= 37; ++i)
    if (i != 4) scenes.push_back(i);
  EXPECT_EQ(loaded, scenes);
  const int percent[] = {2,  5,  7,  10, 15, 18, 21, 23, 26, 28, 31, 34, 36, 39, 42, 44, 47, 50, 52,
                         55, 57, 60, 63, 65, 68, 71, 73, 76, 78, 81, 84, 86, 89, 92, 94, 97, 100};
  ASSERT_EQ(heading_lines.size(), 37u);
  std::string previous;
  for (size_t n = 0; n < 37; ++n) {
    std::string line = "Vorn_3d_Engine: Loading global maps [" + std::to_string(percent[n]) + " Percent]. " +
                       std::to_string(free_kb[n]) + " KByte remainig.";
    // Nothing clears the line, so a shorter line leaves the end of a longer one.
    if (previous.size() > line.size()) line += previous.substr(line.size());
    EXPECT_EQ(heading_lines[n], line) << n;
    previous = line;
  }
  EXPECT_GE(free_kb.front(), 10000u);
  EXPECT_LT(free_kb.back(), 10000u);
  // The line of the first figure below 10000 keeps the last "." of the one before.
  EXPECT_NE(std::find_if(heading_lines.begin(), heading_lines.end(),
                         [](const std::string& l) { return l.ends_with("9999 KByte remainig.."); }),
            heading_lines.end());
  // The cursor stands after the "[" again, on the heading line.
  EXPECT_EQ(machine.console().cursor_row(), heading_row);
  EXPECT_EQ(machine.console().cursor_column(), 37);
  EXPECT_EQ(machine.console().row_text(heading_row + 1), "");
}

// The pool as the preloading finds it, and after which scene the floor stops
// it: the percentage line of the scene that fails is still printed.
struct FloorCase {
  uint32_t pool_kb;
  size_t cost_kb;
  int scenes_loaded;
  const char* last_line;
};
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.pool_kb << " KB pool, " << c.cost_kb << " KB a scene"; }

class PreloadFloor : public Preload, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(PreloadFloor, StopsBelow500KBWithStatus1) {
  const FloorCase& f = GetParam();
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.dpmi_kb = f.pool_kb;
  pc::Machine machine(c);
  cost_kb = f.cost_kb;
  int status = preload(machine, 3);
  EXPECT_EQ(static_cast<int>(loaded.size()), f.scenes_loaded);
  if (f.scenes_loaded == 37) {
    EXPECT_EQ(status, -1);
    return;
  }
  EXPECT_EQ(status, 1);
  auto transcript = machine.console().transcript();
  auto heading = std::find_if(transcript.begin(), transcript.end(), [](const std::string& l) {
    return l.find("Loading global maps [") != std::string::npos;
  });
  ASSERT_NE(heading, transcript.end());
  EXPECT_EQ(*heading, std::string("Vorn_3d_Engine: Loading global maps [") + f.last_line);
  ASSERT_LT(heading + 1, transcript.end());
  EXPECT_EQ(*(heading + 1), "Fatal Error: Out of Memory");
}

INSTANTIATE_TEST_SUITE_P(
    Pools, PreloadFloor,
    ::testing::Values(FloorCase{499, 0, 0, "2 Percent]. 499 KByte remainig."}, FloorCase{500, 0, 37, ""},
                      // 600 KB, 20 KB a scene: the sixth scene (number 6) sees 500, the seventh 480.
                      FloorCase{600, 20, 6, "21 Percent]. 480 KByte remainig."},
                      // The first figure had four digits: its last "." stays behind.
                      FloorCase{1000, 400, 2, "7 Percent]. 200 KByte remainig.."}),
    [](const auto& info) {
      return "pool_" + std::to_string(info.param.pool_kb) + "_kb_scene_" + std::to_string(info.param.cost_kb) + "_kb";
    });

// The whole start-up with the built data set, on a pool just above the
// start-up floor of 12000 KB: each scene takes its real memory and, to
// bring the floor within reach of a small data set, 400 KB more.
TEST(StartUpPreload, StopsAtTheFloorAfterPrintingThatScenesLine) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.sound_card = false;
  c.dpmi_kb = 12000;
  c.root = VORN_BINARY_DIR;
  pc::Machine machine(c);
  vorn::show::Calls saved = vorn::show::calls;
  vorn::show::calls.LoadWorld = [](int scene) {
    vorn::LoadWorld(scene);
    vorn::dpmi::malloc(400 * 1024);
  };
  int status = run_program([] { vorn::TARQinit(); });
  vorn::show::calls = saved;
  EXPECT_EQ(status, 1);
  auto transcript = machine.console().transcript();
  auto heading = std::find_if(transcript.begin(), transcript.end(), [](const std::string& l) {
    return l.rfind("Vorn_3d_Engine: Loading global maps [", 0) == 0;
  });
  ASSERT_NE(heading, transcript.end());
  unsigned percent = 0;
  unsigned long kb = 0;
  ASSERT_EQ(std::sscanf(heading->c_str(), "Vorn_3d_Engine: Loading global maps [%u Percent]. %lu KByte", &percent, &kb),
            2)
      << *heading;
  EXPECT_LT(kb, 500u);
  EXPECT_LT(percent, 100u);
  ASSERT_LT(heading + 1, transcript.end());
  EXPECT_EQ(*(heading + 1), "Fatal Error: Out of Memory");
  EXPECT_EQ(std::find(transcript.begin(), transcript.end(), "                Loading Texts."), transcript.end());
}

// The real start-up over the built data set without one file: the console
// goes back to text mode 3 (25 rows, cleared) with the loader's message on
// top, and the program ends with status 1.
class StartUpMissing : public ::testing::TestWithParam<show_test::MissingCase> {};

TEST_P(StartUpMissing, EndsInTextModeWithTheMessageOnTop) {
  DataFolder data;
  for (const auto& e : fs::directory_iterator(fs::path(VORN_BINARY_DIR) / "data"))
    if (e.path().filename() != GetParam().file) fs::create_symlink(e.path(), data.root / "data" / e.path().filename());
  pc::MachineConfig c = data.config();
  c.sound_card = false;
  pc::Machine machine(c);
  clear_texts();
  EXPECT_EQ(run_program([] { vorn::TARQinit(); }), 1);
  EXPECT_EQ(machine.console().rows(), 25);
  EXPECT_EQ(machine.console().row_text(0), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, StartUpMissing, ::testing::ValuesIn(show_test::kMissingFiles), show_test::missing_name);
