// Helpers for the tests of the start-up, the services and the host: a machine
// made from command-line words, and the built program run as a separate
// process.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/machine.h"
#include "pc/text_console.h"
#include "support/run_command.h"
#include "system/system.h"

namespace foundation_test {

// The machine that `vorn --time=virtual WORDS...` would build in the build
// folder.
inline pc::MachineConfig machine_for(std::vector<std::string> words) {
  words.insert(words.begin(), "--time=virtual");
  pc::MachineConfig config = host::parse_command_line(words).machine;
  config.root = VORN_BINARY_DIR;  // the build's data set, wherever the tests run
  return config;
}

// Runs `body` as the show's program: returns the exit status it ended with
// (-1 when it returned instead of ending the process).
template <typename Body>
int run_program(Body body) {
  try {
    body();
  } catch (const pc::ProcessExit& e) {
    return e.status;
  }
  return -1;
}

// The start-up followed by a normal end, on a fresh machine.
struct StartupRun {
  int status;
  std::vector<std::string> transcript;  // code page 437
  bool completed;                       // TARQinit returned
};

inline StartupRun run_startup(const pc::MachineConfig& config) {
  pc::Machine machine(config);
  vorn::system_globals_reset();
  bool completed = false;
  int status = run_program([&] {
    vorn::TARQinit();
    completed = true;
    vorn::ende(0);
  });
  return {status, machine.console().transcript(), completed};
}

// A test name made of a case's words: letters, digits and '_' only.
inline std::string case_name(const std::string& words) {
  std::string name;
  for (char c : words) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- The built program ---------------------------------------------------

struct ProgramRun {
  int status;
  std::string out, err;
};

// The program run from the build folder, whose data/ it reads, wherever the
// tests run.
inline ProgramRun run_vorn_raw(const std::vector<std::string>& args) {
  std::vector<std::string> words{VORN_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  test_support::CapturedRun run = test_support::run_captured(words, VORN_BINARY_DIR);
  return {run.status, run.out, run.err};
}

// The program in virtual time, without window and audio device once the
// build has the options for them.
inline ProgramRun run_vorn(std::vector<std::string> args) {
  static const std::string help = run_vorn_raw({"--help"}).out;
  args.insert(args.begin(), "--time=virtual");
  for (const char* quiet : {"--display=none", "--audio=none"}) {
    std::string name(quiet, std::string(quiet).find('='));
    if (help.find(name + "=") != std::string::npos) args.insert(args.begin(), quiet);
  }
  return run_vorn_raw(args);
}

}  // namespace foundation_test
