// scripts/check-includes.sh on small trees of one file each: the includes
// each folder may and may not have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

// Each case builds a throwaway source tree holding one file with one include and runs the include
// checker on it as a separate process. The table pairs the file's place in the tree with the
// directive, so a case tests one direction between folders. An allowed include must give exit
// status 0, a forbidden one status 1 and a message naming the file and line.
struct IncludeCase {
  const char* name;
  const char* file;
  const char* include;  // the whole directive
  bool allowed;
};
// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the struct's raw bytes.
void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }

class IncludeCheck : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeCheck, AllowsOnlyTheArchitecturesDirections) {
  const IncludeCase& c = GetParam();
  // The process id and the case name keep test processes running side by side out of each other's
  // trees.
  const fs::path root = fs::temp_directory_path() / ("vorn_includes_" + std::to_string(getpid()) + "_" + c.name);
  fs::create_directories((root / c.file).parent_path());
  // The directive lands on the third line, after a comment and a harmless system include; the ":3:
  // " looked for below depends on that.
  std::ofstream(root / c.file) << "// a file\n#include <vector>\n" << c.include << "\n";
  test_support::Finished r =
      test_support::run_captured({std::string(VORN_SOURCE_DIR) + "/scripts/check-includes.sh", root.string()});
  fs::remove_all(root);
  EXPECT_EQ(r.status, c.allowed ? 0 : 1) << r.err;
  if (!c.allowed) {
    EXPECT_NE(r.err.find(std::string(c.file) + ":3: "), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, IncludeCheck,
    ::testing::Values(IncludeCase{"PcOwn", "pc/a.cpp", "#include \"pc/machine.h\"", true},
                      IncludeCase{"PcShow", "pc/a.cpp", "#include \"system/ports.h\"", false},
                      IncludeCase{"PcScript", "pc/a.h", "#include \"sys.h\"", false},
                      IncludeCase{"PcHostInAngles", "pc/a.h", "#include <host/png.h>", false},
                      IncludeCase{"HostPc", "host/a.cpp", "#include \"pc/hercules.h\"", true},
                      IncludeCase{"HostShow", "host/a.cpp", "#include \"grafik/vscreen.h\"", false},
                      IncludeCase{"HostScript", "host/a.h", "#include \"sys.h\"", false},
                      IncludeCase{"MainStartsTheShow", "host/main.cpp", "#include \"sys.h\"", true},
                      IncludeCase{"MainOnlyTheScript", "host/main.cpp", "#include \"sound/modplay_card.h\"", false},
                      IncludeCase{"ShowHost", "grafik/a.cpp", "#include \"host/png.h\"", false},
                      IncludeCase{"ScriptHost", "sys_a.cpp", "#include  \"host/options.h\"", false},
                      IncludeCase{"ShowPc", "sound/a.cpp", "#include \"pc/machine.h\"", true},
                      IncludeCase{"SystemHeader", "pc/a.cpp", "#include <sys/wait.h>", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
