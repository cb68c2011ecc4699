// --start=ROW in virtual time, for every row of the script: from the row on
// the run is the whole run's, its trace (the times shifted by one constant),
// the first frame of each of the row's runs (its golden digest) and the
// card's sound, byte for byte at the same moments of the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/text_file.h"
#include "sys.h"

namespace fs = std::filesystem;

namespace {

using test_support::contents;
using test_support::lines_of;

std::vector<std::string> golden(const std::string& name) {
  return lines_of(contents(fs::path(VORN_SOURCE_DIR) / "tests" / "golden" / name));
}

int64_t began(const std::string& line) { return std::stoll(line.substr(0, line.find(' '))); }
std::string step_of(const std::string& line) { return line.substr(line.find(' ') + 1); }

// Where each row's steps begin in a whole run's trace, which has one line
// a step: the row's first line, and one past its last.
struct RowSpan {
  std::string label;
  size_t first, end;
};

std::vector<RowSpan> row_spans() {
  std::vector<RowSpan> spans;
  size_t line = 0;
  for (const vorn::show::Row& row : vorn::show::script()) {
    spans.push_back({row.label, line, line + row.steps.size()});
    line += row.steps.size();
  }
  return spans;
}

// The card's rate in the show, 1000000 / (256 - 211), for a moment in ms as
// a byte of the sound.
size_t sample_at_ms(int64_t ms) { return static_cast<size_t>(ms * 22222 / 1000); }

// vorn_first_frames in a folder of its own: the first frames, the trace and
// the sound.
class StartedRun {
 public:
  StartedRun(const std::string& name, std::vector<std::string> options) : dir_(make_dir(name)) {
    std::vector<std::string> args = {VORN_FIRST_FRAMES_PROGRAM, (dir_ / "frames").string(), "--display=none",
                                     "--time=virtual", "--trace=" + (dir_ / "trace").string()};
    args.insert(args.end(), options.begin(), options.end());
    process_ = std::make_unique<test_support::Process>(test_support::Command{
        args, VORN_BINARY_DIR, {{"VORN_FIRST_FRAMES_SOUND", (dir_ / "sound").string()}}, test_support::Output::keep});
  }
  ~StartedRun() { fs::remove_all(dir_); }

  void wait() {
    test_support::Finished f = process_->wait();
    status = f.status;
    err = f.err;
    frames = lines_of(contents(dir_ / "frames"));
    trace = lines_of(contents(dir_ / "trace"));
    sound = contents(dir_ / "sound");
  }

  int status = -1;
  std::string err, sound;
  std::vector<std::string> frames, trace;

 private:
  static fs::path make_dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("vorn_start_" + std::to_string(getpid()) + "_" + name);
    fs::create_directories(dir);
    return dir;
  }
  fs::path dir_;
  std::unique_ptr<test_support::Process> process_;
};

// The options of a run from `row` that ends by Escape soon after the next
// row has begun in a whole run with this trace (the last row runs to the end).
std::vector<std::string> from_row(const RowSpan& row, const std::vector<std::string>& whole_trace,
                                  const std::string& card) {
  std::vector<std::string> options = {"--start=" + row.label, "--card=" + card, "--audio=none"};
  if (row.end < whole_trace.size())
    options.push_back("--press=esc@" + std::to_string(began(whole_trace[row.end]) / 1000.0 + 0.05));
  return options;
}

// The row's trace lines from the run started there, against the whole
// run's: the same steps, the times one constant apart.
void expect_row_trace(const RowSpan& row, const std::vector<std::string>& whole, const std::vector<std::string>& got) {
  ASSERT_GE(got.size(), row.end - row.first) << row.label;
  const int64_t shift = began(got[0]) - began(whole[row.first]);
  for (size_t i = row.first; i < row.end; ++i) {
    const std::string& line = got[i - row.first];
    ASSERT_EQ(step_of(line), step_of(whole[i])) << row.label << ", step " << i - row.first;
    ASSERT_EQ(began(line) - began(whole[i]), shift) << row.label << ": " << line << " / " << whole[i];
  }
}

// The row's first-frame lines ("4.1/3 lit=... fnv=...") of a whole run.
std::vector<std::string> frames_of_row(const std::vector<std::string>& frames, const std::string& label) {
  std::vector<std::string> row;
  for (const std::string& f : frames)
    if (f.rfind(label + "/", 0) == 0) row.push_back(f);
  return row;
}

}  // namespace

// A sanitizer's build (several times slower) looks for what the sanitizer
// reports, not for the show's figures, which the release build holds: it
// starts at a few rows only, the whole run ending after the last of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::vector<std::string> kSomeRows = {"1.2", "2.4", "4.7"};
#else
const std::vector<std::string> kSomeRows = {};  // every row
#endif

TEST(StartRow, EveryRowStandsAsInAWholeRun) {
  const std::vector<RowSpan> all_rows = row_spans();
  const std::vector<std::string> trace_card = golden("show_trace_card.txt"), trace = golden("show_trace.txt");
  const std::vector<std::string> first_frames = golden("show_first_frames.txt");
  ASSERT_EQ(trace_card.size(), all_rows.back().end);
  ASSERT_EQ(trace.size(), all_rows.back().end);
  std::vector<RowSpan> rows;
  for (const RowSpan& r : all_rows)
    if (kSomeRows.empty() || std::find(kSomeRows.begin(), kSomeRows.end(), r.label) != kSomeRows.end())
      rows.push_back(r);

  // The whole run's sound, beside the runs from each row, as far as the
  // last of them goes.
  std::vector<std::string> whole_options = {"--card=sb", "--audio=none"};
  if (rows.back().end < trace_card.size())
    whole_options.push_back("--press=esc@" + std::to_string(began(trace_card[rows.back().end]) / 1000.0 + 0.05));
  StartedRun whole("whole", whole_options);
  constexpr size_t kAtOnce = 4;
  for (size_t wave = 0; wave < rows.size(); wave += kAtOnce) {
    std::vector<std::unique_ptr<StartedRun>> card, no_card;
    const size_t end = std::min(rows.size(), wave + kAtOnce);
    for (size_t i = wave; i < end; ++i) {
      card.push_back(std::make_unique<StartedRun>(rows[i].label + "_sb", from_row(rows[i], trace_card, "sb")));
      no_card.push_back(std::make_unique<StartedRun>(rows[i].label + "_none", from_row(rows[i], trace, "none")));
    }
    for (size_t i = wave; i < end; ++i) {
      const RowSpan& row = rows[i];
      SCOPED_TRACE("--start=" + row.label);
      StartedRun& with = *card[i - wave];
      StartedRun& without = *no_card[i - wave];
      with.wait();
      without.wait();
      ASSERT_EQ(with.status, 0) << with.err;
      ASSERT_EQ(without.status, 0) << without.err;
      expect_row_trace(row, trace_card, with.trace);
      expect_row_trace(row, trace, without.trace);
      const std::vector<std::string> got = frames_of_row(without.frames, row.label);
      EXPECT_EQ(got, frames_of_row(first_frames, row.label));
      // Nothing before the row is traced or observed.
      EXPECT_EQ(got.size(), without.frames.size());
      if (i == 0) whole.wait();
      ASSERT_EQ(whole.status, 0) << whole.err;
      // The row's sound, from its first step to the next row's.
      const size_t from = sample_at_ms(began(trace_card[row.first]));
      const size_t to = row.end < trace_card.size() ? sample_at_ms(began(trace_card[row.end])) : whole.sound.size();
      ASSERT_LE(to, with.sound.size());
      ASSERT_LE(to, whole.sound.size());
      EXPECT_TRUE(std::equal(with.sound.begin() + from, with.sound.begin() + to, whole.sound.begin() + from))
          << "the sound differs from byte " << from << " on";
    }
  }
}

// A row the script does not have is refused before the show starts.
TEST(StartRow, AnUnknownRowIsAUsageError) {
  for (const char* row : {"7.1", "4.27", "0.1", "x"}) {
    test_support::Finished f =
        test_support::run_captured({VORN_PROGRAM, "--display=none", "--time=virtual", std::string("--start=") + row});
    EXPECT_EQ(f.status, 64) << row;
    EXPECT_NE(f.err.find("no row " + std::string(row)), std::string::npos) << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
  }
}

namespace {

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

}  // namespace

// A recording of a run started at row 1.2 holds that row and no more than
// the Escape's moment after it: frame 0 and the track's start are the row's.
TEST(StartRow, ARecordingBeginsAtTheRow) {
  const std::vector<RowSpan> rows = row_spans();
  const std::vector<std::string> trace_card = golden("show_trace_card.txt");
  const RowSpan& row = rows[static_cast<size_t>(vorn::show::row_index("1.2"))];
  const fs::path dir = fs::temp_directory_path() / ("vorn_start_record_" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::vector<std::string> args = {VORN_PROGRAM, "--display=none", "--record=" + dir.string()};
  for (const std::string& o : from_row(row, trace_card, "sb")) args.push_back(o);
  test_support::Finished f = test_support::run_captured(args, VORN_BINARY_DIR);
  ASSERT_EQ(f.status, 0) << f.err;
  size_t frames = 0;
  for (const auto& e : fs::directory_iterator(dir)) frames += e.path().extension() == ".png";
  const double row_s = (began(trace_card[row.end]) - began(trace_card[row.first])) / 1000.0;
  EXPECT_GE(frames, static_cast<size_t>(row_s * 60));
  EXPECT_LE(frames, static_cast<size_t>((row_s + 0.5) * 60)) << "the way to the row is not recorded";
  const std::string wav = contents(dir / "audio.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_NEAR(le32(wav, 40), frames / 60.0 * 22222, 1.0) << "the track starts with frame 0";
  fs::remove_all(dir);
}

// In real time the machine reaches the row in virtual time and goes on from
// the row's moment in real time: the row's steps come at the whole run's
// times (give or take the waits of real time), and a key pressed a second
// after the row's start ends the show.
TEST(StartRow, InRealTimeGoesOnFromTheRowsMoment) {
  const std::vector<RowSpan> rows = row_spans();
  const std::vector<std::string> trace_card = golden("show_trace_card.txt");
  const RowSpan& row = rows.back();
  const fs::path trace = fs::temp_directory_path() / ("vorn_start_real_" + std::to_string(getpid()));
  const double row_s = began(trace_card[row.first]) / 1000.0;
  test_support::Finished f =
      test_support::run_captured({VORN_PROGRAM, "--display=none", "--audio=none", "--start=" + row.label,
                                  "--trace=" + trace.string(), "--press=esc@" + std::to_string(row_s + 1)},
                                 VORN_BINARY_DIR);
  const std::vector<std::string> lines = lines_of(contents(trace));
  fs::remove(trace);
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_GE(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(step_of(lines[i]), step_of(trace_card[row.first + i]));
    EXPECT_NEAR(began(lines[i]), began(trace_card[row.first + i]), 50) << lines[i];
  }
}

// The show's length is foretold for a recording's progress line by walking
// the script: none of the walk's steps may reach the trace, which holds the
// run's own from the start (the whole run's first steps).
TEST(ProgramTrace, ARecordingsTraceHoldsOnlyTheRunsSteps) {
  const std::vector<std::string> trace_card = golden("show_trace_card.txt");
  const fs::path dir = fs::temp_directory_path() / ("vorn_record_trace_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  test_support::Finished f =
      test_support::run_captured({VORN_PROGRAM, "--display=none", "--record=" + (dir / "frames").string(),
                                  "--trace=" + (dir / "trace").string(), "--press=esc@3"},
                                 VORN_BINARY_DIR);
  const std::vector<std::string> lines = lines_of(contents(dir / "trace"));
  fs::remove_all(dir);
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_FALSE(lines.empty());
  ASSERT_LT(lines.size(), 10u);
  EXPECT_EQ(lines, std::vector<std::string>(trace_card.begin(), trace_card.begin() + lines.size()));
}
