// The program as a user installs and starts it: where it finds its data set,
// the output paths it refuses before the show starts, the short options, and
// an install into a fresh prefix that plays from another folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/png.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder, removed at the end.
struct TempTree {
  fs::path root;
  explicit TempTree(const std::string& name) {
    static int serial = 0;
    root = fs::temp_directory_path() /
           ("vorn_install_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempTree() { fs::remove_all(root); }
};

// A data set like the built one, as links, without the file `missing`.
void make_data_set(const fs::path& folder, const std::string& missing) {
  fs::create_directories(folder / "data");
  for (const auto& e : fs::directory_iterator(fs::path(VORN_BINARY_DIR) / "data"))
    if (e.path().filename() != missing) fs::create_symlink(e.path(), folder / "data" / e.path().filename());
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// ---- Where the data set is found -------------------------------------------------

// Every place holds a data set that lacks a different file, so the show's own
// message on the console tells which one it read.
enum Place { option, env, beside, installed };
constexpr const char* kMissing[] = {"text57.raw", "scene12.wrl", "Voices.bnk", "tex01.raw"};
constexpr const char* kMessage[] = {"0: I/O Error. Install program again.", "1: I/O Error. Install program again.",
                                    "Vorn_Sound_system: I/O Error. Install program again.",
                                    "2: I/O Error. Install program again."};

struct SearchCase {
  const char* name;
  std::vector<Place> holding;  // the places that hold a data set
  bool pass_data, set_env;     // --data and VORN_DATA name their folders
  int status;
  int read = -1;  // the place whose set the show read; -1: none started
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class DataSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DataSearch, TakesTheFirstPlaceThatHoldsADataSet) {
  const SearchCase& c = GetParam();
  TempTree tree("search");
  // A prefix of its own: PREFIX/bin/vorn, its data beside it in bin/, the
  // installed set where an install puts it.
  const fs::path bin = tree.root / "prefix" / "bin";
  const fs::path folders[] = {tree.root / "option", tree.root / "env", bin,
                              (bin / VORN_DATA_FROM_BIN).lexically_normal()};
  for (const fs::path& f : folders) fs::create_directories(f);
  fs::copy_file(VORN_PROGRAM, bin / "vorn");
  for (Place p : c.holding) make_data_set(folders[p], kMissing[p]);
  const fs::path elsewhere = tree.root / "elsewhere";
  fs::create_directories(elsewhere);

  std::vector<std::string> words = {(bin / "vorn").string(), "--display=none", "--time=virtual", "--card=sb",
                                    "--audio=none"};
  if (c.pass_data) words.push_back("--data=" + folders[option].string());
  std::map<std::string, std::string> environment = {{"VORN_DATA", c.set_env ? folders[env].string() : ""}};
  test_support::CapturedRun r = test_support::run_captured(words, elsewhere, environment);

  EXPECT_EQ(r.status, c.status) << r.err;
  // A VORN_DATA passed over for another place is said, in one line.
  const bool passed_over = c.set_env && !c.pass_data && c.read > env;
  EXPECT_EQ(r.err.find("VORN_DATA=" + folders[env].string() + " holds no data set") != std::string::npos, passed_over)
      << r.err;
  if (c.read >= 0) {
    EXPECT_NE(r.out.find(kMessage[c.read]), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(one_line(r.err)) << r.err;
  }
  if (c.status == 1 && c.read < 0) {
    EXPECT_NE(r.err.find("no data set found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bin.string()), std::string::npos) << "names where it looked: " << r.err;
    EXPECT_NE(r.err.find("--data"), std::string::npos) << "says how to pass one: " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, DataSearch,
    ::testing::Values(SearchCase{"data_option_first", {option, env, beside, installed}, true, true, 1, option},
                      SearchCase{"then_vorn_data", {env, beside, installed}, false, true, 1, env},
                      SearchCase{"then_beside_the_program", {beside, installed}, false, true, 2, beside},
                      SearchCase{"vorn_data_without_a_set_is_passed_over", {beside, installed}, false, true, 2, beside},
                      SearchCase{"then_the_installed_folder", {installed}, false, false, 1, installed},
                      SearchCase{"data_option_without_a_set_is_a_bad_value", {env, beside, installed}, true, true, 64},
                      SearchCase{"nowhere_is_one_line_and_status_1", {}, false, false, 1},
                      SearchCase{"nowhere_with_vorn_data_naming_an_empty_folder", {}, false, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Output paths, checked before the show starts ---------------------------------

struct PathCase {
  const char* name;
  const char* option;
  std::string path;  // below the test's folder, which holds a file "file"
  // Another option and its path below the folder, written by the same run.
  const char* other_option = nullptr;
  std::string other_path = {};
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class OutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPath, ThatCannotBeWrittenIsOneLineAndStatus64) {
  TempTree tree("paths");
  std::ofstream(tree.root / "file") << "kept";
  const std::string value = (tree.root / GetParam().path).string();
  std::vector<std::string> words = {VORN_PROGRAM, "--display=none", "--time=virtual"};
  // A data set of its own, its files hard links that a wrong write could not change.
  if (GetParam().other_option && GetParam().other_option == std::string_view("data")) {
    fs::create_directories(tree.root / GetParam().other_path / "DATA");
    for (const auto& e : fs::directory_iterator(fs::path(VORN_BINARY_DIR) / "data")) {
      std::string name = e.path().filename().string();
      if (name == "scene1.wrl") name = "Scene1.wrl";
      fs::create_hard_link(e.path(), tree.root / GetParam().other_path / "DATA" / name);
    }
  }
  if (GetParam().other_option)
    words.push_back(std::string("--") + GetParam().other_option + "=" + (tree.root / GetParam().other_path).string());
  words.push_back(std::string("--") + GetParam().option + "=" + value);
  test_support::CapturedRun r = test_support::run_captured(words, tree.root);
  EXPECT_EQ(r.status, 64) << r.err;
  EXPECT_EQ(r.out, "") << "the show did not start";
  EXPECT_TRUE(one_line(r.err)) << r.err;
  EXPECT_NE(r.err.find(std::string("--") + GetParam().option), std::string::npos) << r.err;
  EXPECT_EQ(slurp(tree.root / "file"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Options, OutputPath,
    ::testing::Values(PathCase{"screen_dump_missing_folder", "screen-dump", "missing/x.png"},
                      PathCase{"console_dump_missing_folder", "console-dump", "missing/x.txt"},
                      PathCase{"trace_missing_folder", "trace", "missing/x.txt"},
                      PathCase{"contact_sheet_missing_folder", "contact-sheet", "missing/x.png"},
                      PathCase{"record_video_missing_folder", "record", "missing/show.mp4"},
                      PathCase{"record_frames_missing_parent", "record", "missing/frames"},
                      PathCase{"screen_dump_below_a_file", "screen-dump", "file/x.png"},
                      PathCase{"record_frames_at_a_file", "record", "file"},
                      PathCase{"trace_at_a_folder", "trace", "."},
                      PathCase{"trace_name_too_long", "trace", std::string(256, 't')},
                      PathCase{"record_folder_name_too_long", "record", std::string(300, 'r') + "/frames", "trace",
                               "t.txt"},
                      PathCase{"path_too_long", "screen-dump", std::string(4100 / 101 * 101, 'd') + ".png"},
                      PathCase{"one_file_for_two_outputs", "trace", "same.txt", "console-dump", "same.txt"},
                      PathCase{"one_file_through_two_spellings", "trace", "./same.txt", "console-dump", "same.txt"},
                      PathCase{"a_frame_of_the_recording", "screen-dump", "frames/000001.png", "record", "frames"},
                      PathCase{"an_input_of_the_show", "console-dump", "set/DATA/Scene1.wrl", "data", "set"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the checks must let through: a file that is there (a device too), a
// new file in a folder that is there, and a file in the folder a recording
// is about to make.
TEST(OutputPaths, WritablePathsAreTaken) {
  TempTree tree("writable");
  const std::string root = tree.root.string();
  const std::vector<std::vector<std::string>> cases = {
      {"--console-dump=/dev/null"},
      {"--trace=" + root + "/trace.txt", "--console-dump=console.txt"},
      {"--record=" + root + "/frames", "--screen-dump=" + root + "/frames/last.png"},
      {"--record=" + root + "/slash/", "--screen-dump=" + root + "/slash/last.png"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options.front());
    std::vector<std::string> words = {VORN_PROGRAM, "--display=none", "--time=virtual", "--card=none", "--press=esc@1"};
    words.insert(words.end(), options.begin(), options.end());
    test_support::CapturedRun r = test_support::run_captured(words, tree.root);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_TRUE(fs::is_regular_file(tree.root / "console.txt")) << "relative to the folder the program started in";
  EXPECT_TRUE(fs::is_regular_file(tree.root / "frames" / "last.png"));
}

TEST(OutputPaths, AFolderWithoutWritePermissionIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  TempTree tree("readonly");
  fs::create_directories(tree.root / "ro");
  fs::permissions(tree.root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  test_support::CapturedRun r = test_support::run_captured(
      {VORN_PROGRAM, "--display=none", "--time=virtual", "--trace=" + (tree.root / "ro" / "t").string()}, tree.root);
  fs::permissions(tree.root / "ro", fs::perms::owner_all);
  EXPECT_EQ(r.status, 64) << r.err;
  EXPECT_TRUE(one_line(r.err)) << r.err;
}

// A run refused after the path checks (here: a video without ffmpeg) leaves
// an earlier console dump of the same name as it was.
TEST(OutputPaths, ARefusedRunLeavesAnEarlierDumpAlone) {
  TempTree tree("kept");
  const fs::path dump = tree.root / "console.txt";
  std::ofstream(dump) << "an earlier run";
  test_support::CapturedRun r = test_support::run_captured(
      {VORN_PROGRAM, "--display=none", "--console-dump=" + dump.string(), "--record=" + (tree.root / "v.mp4").string()},
      tree.root, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(slurp(dump), "an earlier run");
}

// ---- -h and -v ---------------------------------------------------------------------

TEST(ShortOptions, AreHelpAndVersionAndNeverTheTail) {
  struct Case {
    std::vector<std::string> words;
    bool help, version;
    std::string tail;
  };
  const Case cases[] = {
      {{"-h"}, true, false, ""},           {{"-v"}, false, true, ""},
      {{"3", "-h"}, true, false, " 3"},    {{"-x", "3"}, false, false, " -x 3"},  // other one-dash words stay words
      {{"--", "-h"}, false, false, " -h"},                                        // after "--" everything is the tail
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    host::Settings s = host::parse_command_line(c.words);
    EXPECT_EQ(s.help, c.help);
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(s.machine.command_tail, c.tail);
  }
}

TEST(ShortOptions, TheProgramAnswersThemAtOnce) {
  struct Case {
    const char* word;
    const char* starts;
  };
  for (const Case& c : {Case{"-h", "Usage: vorn"}, Case{"-v", "vorn " VORN_VERSION "\n"}}) {
    test_support::CapturedRun r = test_support::run_captured({VORN_PROGRAM, c.word}, "/");
    EXPECT_EQ(r.status, 0) << c.word;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(ShortOptions, ATailOfThreeStillSelectsDmaThree) {
  test_support::CapturedRun r = test_support::run_captured(
      {VORN_PROGRAM, "--display=none", "--time=virtual", "--audio=none", "--press=esc@1", "3"}, "/");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Assuming DMA as 0x03."), std::string::npos) << r.out;
}

// ---- An install --------------------------------------------------------------------

struct InstallCase {
  const char* name;
  bool staged;  // DESTDIR with --prefix /usr, as a package is made
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class Install : public ::testing::TestWithParam<InstallCase> {};

TEST_P(Install, PutsEveryFileInItsPlaceAndPlaysFromAnotherFolder) {
  TempTree tree("prefix");
  const fs::path stage = tree.root / "stage";
  const fs::path prefix = GetParam().staged ? stage / "usr" : tree.root / "prefix";
  std::map<std::string, std::string> environment = {{"DESTDIR", GetParam().staged ? stage.string() : ""}};
  test_support::CapturedRun install = test_support::run_captured(
      {VORN_CMAKE, "--install", VORN_BINARY_DIR, "--prefix", GetParam().staged ? "/usr" : prefix.string()}, tree.root,
      environment);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  for (const char* file :
       {"bin/vorn", "bin/vorn-mod", "share/vorn/data/scene1.wrl", "share/vorn/data/Voices.bnk",
        "share/applications/vorn.desktop", "share/icons/hicolor/48x48/apps/vorn.png",
        "share/icons/hicolor/256x256/apps/vorn.png", "share/man/man6/vorn.6", "share/man/man1/vorn-mod.1",
        "share/doc/vorn/README.md", "share/doc/vorn/LICENSE", "share/doc/vorn/FIDELITY.md"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "share/vorn/data/.forged")) << "the build's stamp stays in the build";
  EXPECT_EQ(host::read_png(prefix / "share/icons/hicolor/48x48/apps/vorn.png").width, 48);

  const fs::path elsewhere = tree.root / "elsewhere";
  fs::create_directories(elsewhere);
  test_support::CapturedRun show =
      test_support::run_captured({(prefix / "bin/vorn").string(), "--display=none", "--time=virtual", "--press=esc@30"},
                                 elsewhere, {{"VORN_DATA", ""}});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("TARQ: Initiation complete."), std::string::npos) << show.out;
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Install,
                         ::testing::Values(InstallCase{"prefix", false}, InstallCase{"staged_with_destdir", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
