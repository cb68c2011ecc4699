// The program's outputs under faults: a full disk, a missing folder, a
// failing ffmpeg, signals in a terminal, two runs at once. Each output is
// finished whole or leaves the earlier file as it was, with one line and
// the status that says so.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "support/golden.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder, removed at the end; a small file system of its own when asked (root only).
struct Folder {
  fs::path root;
  bool mounted = false;
  explicit Folder(const std::string& name) {
    static int serial = 0;
    root = fs::temp_directory_path() /
           ("vorn_outputs_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  bool mount_small_disk() {
    mounted = ::geteuid() == 0 && ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=4m") == 0;
    return mounted;
  }
  ~Folder() {
    if (mounted) ::umount(root.c_str());
    fs::remove_all(root);
  }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file and folder below `root` (dot files too) with its contents.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(root))
    all[fs::relative(e.path(), root).string()] = e.is_regular_file() ? slurp(e.path()) : "(folder)";
  return all;
}

// Fills the file system `folder` is on to the last byte.
void fill_disk(const fs::path& folder) {
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(1 << 16, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
}

std::string real_ffmpeg() {
  auto ffmpeg = host::find_program("ffmpeg");
  return ffmpeg ? ffmpeg->string() : std::string();
}

// A fake ffmpeg in `bin` with the shell `body`.
void fake_ffmpeg(const fs::path& bin, const std::string& body) {
  fs::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << body << "\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
}

const std::vector<std::string> kShort = {VORN_PROGRAM, "--display=none", "--audio=none", "--time=virtual",
                                         "--press=esc@3"};

// Whether a video decodes whole: ffmpeg reads every packet without an error.
bool decodes_cleanly(const fs::path& video, std::string* errors) {
  auto run = test_support::run_captured({real_ffmpeg(), "-v", "error", "-i", video.string(), "-f", "null", "-"},
                                        fs::temp_directory_path());
  *errors = run.err;
  return run.status == 0 && run.err.empty();
}

// ---- The table of faults -------------------------------------------------------

enum class Fault {
  full_disk,        // the output's file system has no byte left
  missing_folder,   // the output's folder is not there
  failing_encoder,  // ffmpeg takes some frames, says why on its stderr and fails
  failing_join,     // the join exits 3, under a parent that ignores SIGCHLD
};

struct FaultCase {
  const char* name;
  const char* option;
  const char* output;  // below the test's folder
  Fault fault;
  int status;
  // The whole command for another program's output; none: a short run of
  // vorn with --OPTION=OUTPUT.
  std::vector<std::string> (*command)(const std::string& output) = nullptr;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class OutputFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OutputFault, IsOneLineAndLeavesTheEarlierFileAsItWas) {
  const FaultCase& c = GetParam();
  const bool video = std::string(c.output).ends_with(".mp4");
  if ((video || c.fault == Fault::failing_join) && real_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder("fault"), tools("fault_bin");
  if (c.fault == Fault::full_disk && !folder.mount_small_disk())
    GTEST_SKIP() << "a small file system of its own needs root";
  // What an earlier run left: the file of that name, or a folder recording's frame and sound.
  const fs::path output = folder.root / c.output;
  if (c.fault != Fault::missing_folder) {
    if (std::string(c.output) == "frames") {
      fs::create_directories(output);
      std::ofstream(output / "000000.png") << "an earlier frame";
      std::ofstream(output / "audio.wav") << "an earlier track";
    } else {
      std::ofstream(output) << "an earlier file";
    }
  } else {
    std::ofstream(folder.root / "kept") << "an earlier file";
  }
  if (c.fault == Fault::full_disk) fill_disk(folder.root);
  const auto before = tree(folder.root);

  std::map<std::string, std::string> env;
  if (c.fault == Fault::failing_encoder)
    fake_ffmpeg(tools.root, "head -c 100000 >/dev/null; echo 'the encoder broke' >&2; exit 1");
  if (c.fault == Fault::failing_join)
    fake_ffmpeg(tools.root,
                "case \"$*\" in *concat*) echo 'the join broke' >&2; exit 3;; esac\nexec " + real_ffmpeg() + " \"$@\"");
  if (c.fault == Fault::failing_encoder || c.fault == Fault::failing_join)
    env["PATH"] = tools.root.string() + ":" + std::getenv("PATH");
  std::vector<std::string> words = kShort;
  words.push_back(std::string("--") + c.option + "=" + output.string());
  if (c.command) words = c.command(output.string());
  // An ignored SIGCHLD is handed on to the program, whose children's statuses
  // would be lost with it.
  if (c.fault == Fault::failing_join) ::signal(SIGCHLD, SIG_IGN);
  test_support::Process run({words, folder.root, env, test_support::Output::keep});
  if (c.fault == Fault::failing_join) ::signal(SIGCHLD, SIG_DFL);
  const test_support::Finished r = run.wait();

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("vorn: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("recorded"), std::string::npos) << "never reported as done: " << r.err;
  if (c.fault == Fault::full_disk) {
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << "the line says why: " << r.err;
  }
  EXPECT_EQ(tree(folder.root), before) << "nothing left behind, the earlier file untouched";
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, OutputFault,
    ::testing::Values(
        FaultCase{"record_frames_full_disk", "record", "frames", Fault::full_disk, 1},
        FaultCase{"record_video_full_disk", "record", "show.mp4", Fault::full_disk, 1},
        FaultCase{"screen_dump_full_disk", "screen-dump", "shot.png", Fault::full_disk, 1},
        FaultCase{"console_dump_full_disk", "console-dump", "console.txt", Fault::full_disk, 1},
        FaultCase{"trace_full_disk", "trace", "trace.txt", Fault::full_disk, 1},
        FaultCase{"contact_sheet_full_disk", "contact-sheet", "sheet.png", Fault::full_disk, 1},
        FaultCase{"record_frames_missing_folder", "record", "missing/frames", Fault::missing_folder, 64},
        FaultCase{"record_video_missing_folder", "record", "missing/show.mp4", Fault::missing_folder, 64},
        FaultCase{"screen_dump_missing_folder", "screen-dump", "missing/x.png", Fault::missing_folder, 64},
        FaultCase{"console_dump_missing_folder", "console-dump", "missing/x.txt", Fault::missing_folder, 64},
        FaultCase{"trace_missing_folder", "trace", "missing/x.txt", Fault::missing_folder, 64},
        FaultCase{"contact_sheet_missing_folder", "contact-sheet", "missing/x.png", Fault::missing_folder, 64},
        FaultCase{"record_video_failing_encoder", "record", "show.mp4", Fault::failing_encoder, 1},
        FaultCase{"record_video_failing_join_with_sigchld_ignored", "record", "show.mp4", Fault::failing_join, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// One failing output never keeps the others from being finished.
TEST(OutputFaults, AFailingDumpLeavesTheRecordingWhole) {
  Folder folder("others");
  std::vector<std::string> words = kShort;
  for (const std::string& o : {std::string("--console-dump=/dev/full"), "--record=" + (folder.root / "frames").string(),
                               "--trace=" + (folder.root / "trace.txt").string()})
    words.push_back(o);
  const test_support::Finished r = test_support::run_captured(words, folder.root);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("vorn: cannot write /dev/full"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(folder.root / "frames" / "000100.png"));
  EXPECT_NE(slurp(folder.root / "trace.txt"), "");
}

// ---- Names that are not options, protocols or URLs to ffmpeg -------------------------

TEST(OutputNames, ReachFfmpegAsFilesOnly) {
  if (real_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder("names");
  for (std::string name : {"-x.mp4", "rec-12:30.mp4", "pipe:1.mp4"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> words = {VORN_PROGRAM, "--display=none", "--audio=none", "--press=esc@1",
                                      "--record=" + name};
    const test_support::Finished r = test_support::run_captured(words, folder.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("ftyp"), std::string::npos) << "no video on standard output";
    std::string errors;
    EXPECT_TRUE(decodes_cleanly(folder.root / name, &errors)) << errors;
  }
}

// ---- Signals in a terminal -------------------------------------------------------

struct Ended {
  int status = -1;
  std::string screen;  // all the terminal showed
};

// Runs the program in a pseudo-terminal of its own, its foreground process
// group, and does `interrupt` to it (given its pid and the terminal) after
// `after`; once more after `again` when that is not zero.
Ended run_in_terminal(const std::vector<std::string>& words, const fs::path& cwd,
                      const std::function<void(pid_t, int)>& interrupt, std::chrono::milliseconds after,
                      std::chrono::milliseconds again = {}) {
  std::vector<char*> argv;
  std::vector<std::string> copies(words);
  for (auto& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) == 0) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ended e;
  if (pid < 0) return e;
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;  // the program and its terminal are gone
      e.screen.append(buffer, static_cast<size_t>(n));
    }
    const auto now = std::chrono::steady_clock::now() - start;
    if ((done == 0 && now >= after) || (done == 1 && again.count() > 0 && now >= after + again)) {
      interrupt(pid, terminal);
      ++done;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return e;
}

void control_c(pid_t, int terminal) {
  // The terminal's interrupt character: SIGINT to its whole foreground process group.
  [[maybe_unused]] ssize_t n = ::write(terminal, "\x03", 1);
}
void terminate(pid_t pid, int) { ::kill(pid, SIGTERM); }

// The terminal's colours are its own again after the last line the show coloured.
bool colours_restored(const std::string& screen) {
  const size_t coloured = screen.rfind("\x1b[0;");
  return coloured == std::string::npos || screen.find("\x1b[0m", coloured) != std::string::npos;
}

// What a terminal shows of `text`: without its escape sequences and carriage returns.
std::string visible(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] != '\x1b') {
      shown += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      ++i;  // ESC 7, ESC 8
    }
  }
  return shown;
}

struct SignalCase {
  const char* name;
  void (*interrupt)(pid_t, int);
  bool twice;
  int status;
  bool whole;          // a whole video; else nothing at all
  bool record = true;  // else the show alone, in real time
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalInTerminal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalInTerminal, EndsTheRecordingWholeOrLeavesNothing) {
  const SignalCase& c = GetParam();
  if (c.record && real_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder("signal");
  const fs::path video = folder.root / "show.mp4";
  std::vector<std::string> words = {VORN_PROGRAM, "--display=none", "--audio=none"};
  if (c.record) words.insert(words.end(), {"--fps=10", "--record=" + video.string()});
  const Ended e = run_in_terminal(words, VORN_BINARY_DIR, c.interrupt, std::chrono::milliseconds(2500),
                                  c.twice ? std::chrono::milliseconds(700) : std::chrono::milliseconds(0));
  EXPECT_EQ(e.status, c.status) << e.screen;
  EXPECT_TRUE(colours_restored(e.screen)) << e.screen;
  EXPECT_TRUE(e.screen.ends_with("\r\n")) << "the cursor on a fresh line: " << e.screen;
  if (!c.record) {
    EXPECT_NE(e.screen.find("Thanks for watching"), std::string::npos) << "the show's own ending";
  } else if (c.whole) {
    EXPECT_NE(e.screen.find("Thanks for watching"), std::string::npos) << "the show's own ending";
    std::string errors;
    EXPECT_TRUE(decodes_cleanly(video, &errors)) << errors;
    EXPECT_EQ(tree(folder.root).size(), 1u) << "the video alone";
  } else {
    EXPECT_TRUE(tree(folder.root).empty()) << "no part left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTerminal,
                         ::testing::Values(SignalCase{"ctrl_c", control_c, false, 0, true},
                                           SignalCase{"sigterm", terminate, false, 0, true},
                                           SignalCase{"ctrl_c_twice", control_c, true, 130, false},
                                           SignalCase{"sigterm_twice", terminate, true, 128 + SIGTERM, false},
                                           SignalCase{"sigterm_in_real_time", terminate, false, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An error that stops the show is a line of its own below the show's last,
// with the terminal's colours back.
TEST(ErrorInTerminal, StartsOnAFreshLineWithTheColoursReset) {
  Folder folder("error_line"), tools("error_line_bin");
  fake_ffmpeg(tools.root, "head -c 100000 >/dev/null; exit 1");
  const std::string path = tools.root.string() + ":" + std::getenv("PATH");
  const Ended e = run_in_terminal(
      {"/usr/bin/env", "PATH=" + path, VORN_PROGRAM, "--display=none", "--audio=none",
       "--record=" + (folder.root / "show.mp4").string()},
      VORN_BINARY_DIR, [](pid_t, int) {}, std::chrono::hours(1));
  EXPECT_EQ(e.status, 1) << e.screen;
  const size_t line = e.screen.find("vorn: ffmpeg could not encode");
  ASSERT_NE(line, std::string::npos) << e.screen;
  const std::string before = e.screen.substr(0, line);
  EXPECT_EQ(visible(before.substr(before.rfind('\n') + 1)), "") << "nothing before it on its line: " << e.screen;
  EXPECT_TRUE(colours_restored(before)) << e.screen;
  EXPECT_TRUE(tree(folder.root).empty());
}

// A run refused before the show (here a trace's name too long) leaves an
// earlier recording's frames in the folder as they were.
TEST(RefusedRun, LeavesTheEarlierFramesAlone) {
  Folder folder("refused");
  fs::create_directories(folder.root / "frames");
  std::ofstream(folder.root / "frames" / "000000.png") << "an earlier frame";
  const auto before = tree(folder.root);
  std::vector<std::string> words = kShort;
  words.push_back("--record=" + (folder.root / "frames").string());
  words.push_back("--trace=" + (folder.root / std::string(256, 't')).string());
  const test_support::Finished r = test_support::run_captured(words, folder.root);
  EXPECT_EQ(r.status, 64) << r.err;
  EXPECT_EQ(tree(folder.root), before);
}

// ---- Two runs at once ---------------------------------------------------------------

TEST(TwoRuns, RecordingToOneFileNeverGiveABrokenVideoWithStatus0) {
  if (real_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder("two");
  const fs::path video = folder.root / "same.mp4";
  std::vector<std::string> words = kShort;
  words.push_back("--record=" + video.string());
  test_support::Process first({words, folder.root, {}, test_support::Output::keep});
  test_support::Process second({words, folder.root, {}, test_support::Output::keep});
  const test_support::Finished a = first.wait(), b = second.wait();
  ASSERT_TRUE(a.status == 0 || b.status == 0) << a.err << b.err;
  std::string errors;
  EXPECT_TRUE(decodes_cleanly(video, &errors)) << errors;
  EXPECT_EQ(tree(folder.root).size(), 1u) << "the video alone";
}

// ---- The trace is the show's alone ----------------------------------------------------

TEST(TraceWithOtherOutputs, IsTheSameAsAlone) {
  Folder folder("trace");
  auto trace_of = [&](const std::vector<std::string>& more) {
    std::vector<std::string> words = kShort;
    const fs::path trace = folder.root / ("trace" + std::to_string(more.size()) + ".txt");
    words.push_back("--time=virtual");
    words.push_back("--trace=" + trace.string());
    words.insert(words.end(), more.begin(), more.end());
    const test_support::Finished r = test_support::run_captured(words, VORN_BINARY_DIR);
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(trace);
  };
  const std::string alone = trace_of({});
  ASSERT_NE(alone, "");
  EXPECT_EQ(trace_of({"--record=" + (folder.root / "frames").string()}), alone);
  EXPECT_EQ(trace_of({"--contact-sheet=" + (folder.root / "sheet.png").string(), "--time=real"}), alone)
      << "the sheet in virtual time whatever came after it";
}

// ---- A data set as copied from a DOS disk -----------------------------------------------

TEST(DataSetInUpperCase, PlaysTheGoldenTrace) {
  Folder folder("upper");
  fs::create_directories(folder.root / "DATA");
  for (const auto& e : fs::directory_iterator(fs::path(VORN_BINARY_DIR) / "data")) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    fs::create_symlink(e.path(), folder.root / "DATA" / name);
  }
  const fs::path trace = folder.root / "trace.txt";
  const test_support::Finished r =
      test_support::run_captured({VORN_PROGRAM, "--display=none", "--audio=none", "--time=virtual", "--card=sb",
                                  "--data=" + folder.root.string(), "--trace=" + trace.string()},
                                 "/");
  ASSERT_EQ(r.status, 0) << r.err;
  test_support::expect_golden("show_trace_card.txt", slurp(trace));
}

}  // namespace
