// The data files whose absence the start-up reports, each with the message it
// leaves on top of the console: one table for the in-process start-up and the
// whole program.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace show_test {

struct MissingCase {
  const char* file;
  const char* message;
};

inline constexpr MissingCase kMissingFiles[] = {
    {"text57.raw", "0: I/O Error. Install program again."},
    {"scene12.wrl", "1: I/O Error. Install program again."},
};

// "text57.raw" names its row text57_raw.
inline std::string missing_name(const ::testing::TestParamInfo<MissingCase>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

inline void PrintTo(const MissingCase& m, std::ostream* os) { *os << m.file; }

}  // namespace show_test
