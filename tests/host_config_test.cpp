// The configuration file: where it is, what its lines say, and that the
// command line wins over it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/options.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

TEST(ConfigFile, IsFoundAsTheXdgBaseDirectoriesSay) {
  const struct {
    const char *xdg, *home, *expected;
  } cases[] = {
      {"/etc/me", "/home/me", "/etc/me/vorn/vorn.conf"},
      {nullptr, "/home/me", "/home/me/.config/vorn/vorn.conf"},
      {"", "/home/me", "/home/me/.config/vorn/vorn.conf"},
      {"relative/dir", "/home/me", "/home/me/.config/vorn/vorn.conf"},  // not absolute: ignored
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::config_path(c.xdg, c.home), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
}

host::Settings from(const std::string& text, const std::vector<std::string>& words = {}) {
  return host::parse_settings(host::parse_config(text, "vorn.conf"), "vorn.conf", words);
}

TEST(ConfigFile, LinesSetOptionsAndTheCommandLineWins) {
  host::Settings s = from(
      "# a comment\n"
      "\n"
      "  fps = 25  \n"
      "phosphor=amber\r\n"
      "press = esc@2\n"
      "start = 4.1\n",
      {"--fps=30", "--press=q@1"});
  EXPECT_EQ(s.machine.fps, 30);
  EXPECT_EQ(s.phosphor, host::Phosphor::amber);
  EXPECT_EQ(s.start, "4.1");
  // A repeatable option adds to what the file gave.
  ASSERT_EQ(s.presses.size(), 2u);
  EXPECT_EQ(s.presses[0].key.make, 0x01);
  EXPECT_EQ(s.presses[1].key.make, 0x10);
  // A capture in the file still makes the run virtual, whatever the command line says of time.
  EXPECT_EQ(from("record = out.mkv\n", {"--time=real"}).machine.time, pc::TimeMode::virtual_);
}

// Every bad line names the file and its line.
TEST(ConfigFile, ABadLineIsAUsageErrorNamingItsLine) {
  host::set_script_rows({"1.1", "1.2", "6.1"});
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"fps = 0\n", "vorn.conf, line 1: --fps: expected a number from 1 to 1000"},
      {"# ok\nframes = 3\n", "vorn.conf, line 2: unknown option --frames"},
      {"\n\nphosphor\n", "vorn.conf, line 3: --phosphor needs a value"},
      {"--fps = 30\n", "vorn.conf, line 1: write the option's name without its dashes"},
      {"just some words\n", "vorn.conf, line 1: expected name = value"},
      {"= 3\n", "vorn.conf, line 1: expected name = value"},
      {"help\n", "vorn.conf, line 1: help belongs on the command line only"},
      {"no-config = yes\n", "vorn.conf, line 1: no-config belongs on the command line only"},
      {"start = 7.1\n", "vorn.conf, line 1: --start: the script has no row 7.1 (its rows run from 1.1 to 6.1)"},
  };
  for (const auto& c : cases) {
    try {
      from(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const host::UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  host::set_script_rows({});
}

// The program itself: the file in a configuration folder of the test's own.
class ConfigProgram : public ::testing::Test {
 protected:
  ConfigProgram() : home_(fs::temp_directory_path() / ("vorn_config_" + std::to_string(getpid()))) {
    fs::create_directories(home_ / "vorn");
  }
  ~ConfigProgram() override { fs::remove_all(home_); }

  void write(const std::string& text) { std::ofstream(home_ / "vorn" / "vorn.conf") << text; }
  test_support::Finished run(std::vector<std::string> words) {
    words.insert(words.begin(), VORN_PROGRAM);
    return test_support::run_captured(words, VORN_BINARY_DIR, {{"XDG_CONFIG_HOME", home_.string()}});
  }

  fs::path home_;
};

TEST_F(ConfigProgram, ABadLineGivesOneMessageAndStatus64UnlessSkipped) {
  write("display = none\nfps = many\n");
  test_support::Finished f = run({"--version"});
  EXPECT_EQ(f.status, 64);
  EXPECT_EQ(f.err,
            "vorn: " + (home_ / "vorn" / "vorn.conf").string() + ", line 2: --fps: expected a number from 1 to 1000\n");
  EXPECT_EQ(run({"--no-config", "--version"}).status, 0);
}

TEST_F(ConfigProgram, ItsSettingsReachTheShow) {
  // A 486 fails the start-up check (status 1); the command line can put the Pentium back.
  write("display = none\ntime = virtual\naudio = none\nmachine = cpu=486\n");
  EXPECT_EQ(run({}).status, 1);
  EXPECT_EQ(run({"--machine=cpu=pentium", "--press=esc@1.05"}).status, 0);
  EXPECT_EQ(run({"--no-config", "--display=none", "--time=virtual", "--press=esc@1.05"}).status, 0);
}

}  // namespace
