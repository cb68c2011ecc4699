// The progress line of long virtual-time runs: the share done and the time left.
#include <gtest/gtest.h>

#include "host/progress.h"

namespace {

pc::Ticks seconds(double s) { return static_cast<pc::Ticks>(s * pc::kPitHz); }

TEST(ProgressLine, ShareDoneAndTimeLeft) {
  struct Case {
    double done_s, length_s;
    int64_t elapsed_ms;
    const char* line;
  };
  const Case cases[] = {
      // Length unknown: only the time done.
      {75, 0, 5000, "vorn: recording 1:15"},
      // Too early to tell how long the rest takes.
      {0, 1273, 0, "vorn: recording 0:00 of 21:13 (0 %)"},
      {10, 1273, 900, "vorn: recording 0:10 of 21:13 (0 %)"},
      // A quarter in 30 s: three quarters take 90 s more.
      {300, 1200, 30000, "vorn: recording 5:00 of 20:00 (25 %), about 1:30 left"},
      {600, 1200, 61000, "vorn: recording 10:00 of 20:00 (50 %), about 1:01 left"},
      // Whole per cent, never rounded up to one not reached.
      {1199, 1200, 100000, "vorn: recording 19:59 of 20:00 (99 %), about 0:00 left"},
      // Past a foretold length that fell short: 100 % until the end.
      {1280, 1273, 100000, "vorn: recording 21:20 of 21:13 (100 %), about 0:00 left"},
      // Hours when a run is that long.
      {1800, 7200, 60000, "vorn: recording 30:00 of 2:00:00 (25 %), about 3:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(host::ProgressLine::text("recording", seconds(c.done_s), seconds(c.length_s), c.elapsed_ms), c.line);
  }
}

}  // namespace
