// The scene file reader: the number reader, the record it fills, and the
// files it refuses.
#include <algorithm>

#include "grafik_fixture.h"
#include "pc/text_console.h"

namespace {

using engine_test::EngineTest;

class SceneReader : public EngineTest {};

// Every number the reader gives for `bytes`, up to `count` of them.
std::vector<int32_t> numbers(const engine_test::DataDir& dir, const std::string& bytes, int count) {
  dir.write("n.txt", bytes);
  vorn::dpmi::File* f = vorn::dpmi::fopen("n.txt", "rb");
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(vorn::getnumber(f));
  vorn::dpmi::fclose(f);
  return out;
}

TEST_F(SceneReader, NumberReaderTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int32_t> expect;
  };
  const Case cases[] = {
      {"comma separates", "12,34", {12, 34, 0}},
      {"blank joins digits", "1 2,3", {12, 3, 0}},
      {"comment after number", "12#note\n,34", {12, 34, 0}},
      {"comment between digits", "1#x\n2,3", {12, 3, 0}},
      {"minus", "-5,", {-5, 0}},
      {"minus ends a number", "5-3,", {5, 3, 0}},
      {"lone minus", "-,5", {0, 5}},
      {"plus is a stray", "+5", {0, 5}},
      {"empty field", "3,,4", {3, 0, 4}},
      {"short file gives zeros", "7,", {7, 0, 0, 0}},
      {"comment at end without line feed", "7,#end", {7, 0, 0}},
      {"carriage return is white space", "1\r\n2,3\r\n", {12, 3, 0}},
      {"end-of-text mark separates",
       "4\x1a"
       "5,",
       {4, 5, 0}},
      {"tabs and form feeds", "\t9\f,\v8", {9, 8}},
      {"32-bit wrap", "4294967297,-2147483648,", {1, INT32_MIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbers(dir, c.bytes, static_cast<int>(c.expect.size())), c.expect);
  }
}

TEST_F(SceneReader, NextcharGives255AtTheEndThenZero) {
  dir.write("n.txt", " a");
  vorn::dpmi::File* f = vorn::dpmi::fopen("n.txt", "rb");
  EXPECT_EQ(vorn::nextchar(f), 'a');
  EXPECT_EQ(vorn::nextchar(f), 255);
  EXPECT_EQ(vorn::nextchar(f), 0);
  vorn::dpmi::fclose(f);
}

// texcount 2, set 3, camera (1,2,3) angles (100,200,300); two polygons; two moves.
const char kScene[] =
    "2,3,\n"
    "1,2,3, 100,200,300,\n"
    "2,\n"
    "4,1, 0,0,10, 10,0,10, 10,10,10, 0,10,10,\n"
    "3,0, -1,-2,-3, 4,5,6, 7,8,9,\n"
    "2,\n"
    "0,100,0, 2000,0,0, 200,0,0, 0,0,0, 0,0,0,\n"
    "5,50,2, 0,1,10, 0,0,0, 0,0,0, 1,0,0,\n";

TEST_F(SceneReader, LoadsRecordAndTextures) {
  dir.write("data/scene3.wrl", kScene);
  write_set(3, 2, 20);
  const uint64_t before = machine.memory().pool_used();
  vorn::clock = 77;
  vorn::LoadWorld(2);
  const vorn::World& w = vorn::lworld[2];
  EXPECT_EQ(vorn::clock, 0);
  EXPECT_EQ(w.texcount, 2);
  EXPECT_EQ(w.texset, 3);
  EXPECT_EQ(w.polycount, 2);
  EXPECT_EQ(w.film.pos[2], 3.0f);
  EXPECT_EQ(w.film.ang[0], 100.0f);
  EXPECT_EQ(w.srcpoly[0].nvert, 4);
  EXPECT_EQ(w.srcpoly[0].v[3].y, 10);
  EXPECT_EQ(w.srcpoly[1].nvert, 3);
  EXPECT_EQ(w.srcpoly[1].v[0].z, -3);
  EXPECT_EQ(w.srcpoly[1].v[2].z, 9);
  ASSERT_EQ(w.film.movecount, 2);
  EXPECT_EQ(w.film.moves[1].from, 5);
  EXPECT_EQ(w.film.moves[1].par[9], 1);
  for (const vorn::Move& m : w.film.moves)
    EXPECT_TRUE(std::all_of(std::begin(m.acc), std::end(m.acc), [](int32_t a) { return a == 0; }));
  EXPECT_EQ(std::memcmp(&w.film, &w.film0, sizeof w.film), 0);
  // Five polygon arrays and two texture blocks from the pool.
  EXPECT_GT(machine.memory().pool_used(), before + 5 * 2 * sizeof(vorn::Polygon) + 2 * 16512);
  EXPECT_EQ(vorn::tex.loaded[3], 1);
  ASSERT_NE(vorn::tex.ref[3][1], nullptr);
  EXPECT_EQ(vorn::tex.ref[3][0][0], 20);
  EXPECT_EQ(vorn::tex.ref[3][1][16511], 21);  // row 128 is read as well
  EXPECT_EQ(vorn::tex.ref[3][2], nullptr);
  EXPECT_EQ(vorn::palette[255][3], 0x40);
}

TEST_F(SceneReader, SceneNumbersNameFilesFromOne) {
  const std::string tiny = "1,0, 0,0,0, 0,0,0, 1, 4,0, 0,0,0, 1,0,0, 1,1,0, 0,1,0, 0";
  dir.write("data/scene1.wrl", tiny);
  dir.write("data/scene38.wrl", tiny);
  write_set(0, 1);
  vorn::LoadWorld(0);
  vorn::LoadWorld(37);
  EXPECT_EQ(vorn::lworld[0].polycount, 1);
  EXPECT_EQ(vorn::lworld[37].polycount, 1);
}

TEST_F(SceneReader, SharedSetLoadsOnce) {
  dir.write("data/scene1.wrl", "2,5, 0,0,0,0,0,0, 1, 4,1, 0,0,0,1,0,0,1,1,0,0,1,0, 0");
  dir.write("data/scene2.wrl", "2,5, 0,0,0,0,0,0, 1, 4,0, 0,0,0,1,0,0,1,1,0,0,1,0, 0");
  write_set(5, 2);
  vorn::LoadWorld(0);
  uint8_t* first = vorn::tex.ref[5][0];
  // The second scene must not read the files again: remove them.
  std::filesystem::remove(dir.root / "data/tex51.raw");
  std::filesystem::remove(dir.root / "data/tex52.raw");
  vorn::palette[0][0] = 0x99;
  vorn::LoadWorld(1);
  EXPECT_EQ(vorn::tex.ref[5][0], first);
  EXPECT_EQ(vorn::palette[0][0], 0x99);
  EXPECT_EQ(vorn::lworld[1].texset, 5);
}

TEST_F(SceneReader, ShortTextureFileFillsWhatItHolds) {
  dir.write("data/scene1.wrl", "1,1, 0,0,0,0,0,0, 1, 4,0, 0,0,0,1,0,0,1,1,0,0,1,0, 0");
  std::string t = texture_file(7);
  dir.write("data/tex11.raw", t.substr(0, 1125 + 100));
  vorn::LoadWorld(0);
  EXPECT_EQ(vorn::tex.ref[1][0][99], 7);
  EXPECT_EQ(vorn::tex.ref[1][0][100], 0);
}

// A run of LoadWorld that is expected to end the program: the status and
// the console line of the error.
struct Ending {
  int status;
  std::string line;
};

class SceneRefusal : public EngineTest {
 protected:
  Ending load(const std::string& scene_text) {
    dir.write("data/scene1.wrl", scene_text);
    int status = status_of([] { vorn::LoadWorld(0); });
    std::string found;
    for (const std::string& line : machine.console().transcript())
      if (line.find("I/O Error") != std::string::npos) found = line;
    return {status, found};
  }
};

TEST_F(SceneRefusal, MissingFiles) {
  write_set(2, 1);
  const std::string scene = "2,2, 0,0,0,0,0,0, 1, 4,0, 0,0,0,1,0,0,1,1,0,0,1,0, 0";
  Ending e = load(scene);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.line.rfind("3: I/O Error. Install program again.", 0), 0u) << e.line;

  std::filesystem::remove(dir.root / "data/tex21.raw");
  reset_and_reinit();
  e = load(scene);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.line.rfind("2: I/O Error. Install program again.", 0), 0u) << e.line;

  std::filesystem::remove(dir.root / "data/scene1.wrl");
  reset_and_reinit();
  EXPECT_EQ(status_of([] { vorn::LoadWorld(0); }), 1);
}

TEST_F(SceneRefusal, LimitsOfTheFormat) {
  write_set(0, 2);
  write_set(29, 1);
  const std::string quad = "4,0, 0,0,0,1,0,0,1,1,0,0,1,0,";
  auto scene = [&](const std::string& head, const std::string& polys, const std::string& moves) {
    return head + polys + moves;
  };
  const std::string head = "2,0, 0,0,0,0,0,0, 2,";
  const std::string two = quad + quad;
  auto move = [](const std::string& fields) { return "1, " + fields + ","; };
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"valid", scene(head, two, move("0,9,3, 0,0,0, 0,0,0, 0,0,0, 0,1,-1")), false},
      {"five vertices", scene(head, "5,0, 0,0,0,1,0,0,1,1,0,0,1,0,0,0,0," + quad, "0"), true},
      {"negative vertex count", scene(head, "-1,0," + quad, "0"), true},
      {"41 moves", scene(head, two, "41"), true},
      {"negative move count", scene(head, two, "-1"), true},
      {"41 textures", scene("41,0, 0,0,0,0,0,0, 2,", two, "0"), true},
      {"no textures", scene("0,0, 0,0,0,0,0,0, 2,", two, "0"), true},
      {"set 29", scene("1,29, 0,0,0,0,0,0, 2,", two, "0"), false},
      {"set 30", scene("1,30, 0,0,0,0,0,0, 2,", two, "0"), true},
      {"negative set", scene("1,-1, 0,0,0,0,0,0, 2,", two, "0"), true},
      {"negative polygon count", scene("2,0, 0,0,0,0,0,0, -2,", "", "0"), true},
      {"texture at the count", scene(head, quad + "4,2, 0,0,0,1,0,0,1,1,0,0,1,0,", "0"), true},
      {"negative texture", scene(head, quad + "4,-1, 0,0,0,1,0,0,1,1,0,0,1,0,", "0"), true},
      {"kind 1 last polygon outside", scene(head, two, move("0,9,1, 0,0,0, 0,0,0, 0,0,0, 0,2,0")), true},
      {"kind 3 first polygon negative", scene(head, two, move("0,9,3, 0,0,0, 0,0,0, 0,0,0, -1,1,-1")), true},
      {"kind 3 takeover of a missing move", scene(head, two, move("0,9,3, 0,0,0, 0,0,0, 0,0,0, 0,1,1")), true},
      {"kind 2 polygon outside", scene(head, two, move("0,9,2, 0,1,5, 0,0,0, 0,0,0, 2,0,0")), true},
      {"kind 2 period 0", scene(head, two, move("0,9,2, 0,1,0, 0,0,0, 0,0,0, 1,0,0")), true},
      {"kind 2 period 1", scene(head, two, move("0,9,2, 0,1,1, 0,0,0, 0,0,0, 1,0,0")), false},
      {"kind 2 texture beyond the set", scene(head, two, move("0,9,2, 0,2,5, 0,0,0, 0,0,0, 1,0,0")), true},
      {"kind 0 ignores polygon fields", scene(head, two, move("0,9,0, 0,0,0, 0,0,0, 0,0,0, 99,99,99")), false},
      {"unknown kind ignores everything", scene(head, two, move("0,9,7, 0,0,0, 0,0,0, 0,0,0, 99,99,99")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_and_reinit();
    Ending e = load(c.text);
    if (c.refused) {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.line.rfind("1: I/O Error. Install program again.", 0), 0u) << e.line;
    } else {
      EXPECT_EQ(e.status, -1);
    }
  }
}

TEST_F(SceneRefusal, LaterSceneOfASetIsHeldToTheFirstCount) {
  write_set(4, 1);
  dir.write("data/scene2.wrl", "1,4, 0,0,0,0,0,0, 1, 4,0, 0,0,0,1,0,0,1,1,0,0,1,0, 0");
  vorn::LoadWorld(1);
  // Claims three textures, but set 4 holds one: texture 2 was never filled.
  Ending e = load("3,4, 0,0,0,0,0,0, 1, 4,2, 0,0,0,1,0,0,1,1,0,0,1,0, 0");
  EXPECT_EQ(e.status, 1);
}

}  // namespace

namespace {

TEST_F(SceneRefusal, PolygonArraysBeyondThePoolEndTheProgram) {
  write_set(0, 1);
  dir.write("data/scene1.wrl", "1,0, 0,0,0,0,0,0, 100000000,");
  EXPECT_EQ(status_of([] { vorn::LoadWorld(0); }), 1);
  const std::vector<std::string> t = machine.console().transcript();
  EXPECT_NE(std::find(t.begin(), t.end(), "Fatal Error: Out of Memory"), t.end());
}

}  // namespace
