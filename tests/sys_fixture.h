// Stand-ins for every call the script makes: each call is written to a log
// as one short word, DrawWorld returns clock values the test chooses, and
// aktkey reports Escape from a chosen call on. Time is counted by the
// stand-in waits and frames, so the trace has definite times.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "sys.h"

namespace show_test {

// A run step as the script table writes one.
inline vorn::show::Step run_of(int end, vorn::show::Kind kind, std::vector<vorn::show::Caption> captions = {},
                               bool opening = false) {
  vorn::show::Step s{.op = vorn::show::Op::run, .a = end, .kind = kind, .captions = std::move(captions)};
  s.shown_before_test = opening;
  return s;
}

// Thrown by the stand-in ende: the show ended with this status.
struct Ended {
  int code;
};

class StandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    self = this;
    saved_ = vorn::show::calls;
    vorn::show::calls = stand_ins();
    vorn::show::globals_reset();
    vorn::show::set_trace(&trace);
  }
  void TearDown() override {
    vorn::show::globals_reset();
    vorn::show::calls = saved_;
    self = nullptr;
  }

  // The log as one string, words separated by blanks.
  std::string log_text() const {
    std::string s;
    for (const std::string& w : log) s += (s.empty() ? "" : " ") + w;
    return s;
  }
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(trace.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Runs one step; returns the status if it ended the show, else -1.
  int step(const vorn::show::Step& s) {
    try {
      vorn::show::run_step(s);
    } catch (const Ended& e) {
      return e.code;
    }
    return -1;
  }

 public:
  std::vector<std::string> log;
  std::deque<int32_t> clocks;  // DrawWorld's results; when empty it returns 1 << 30
  int escape_from_test = -1;   // the Escape test with this number (from 0) and later see Escape
  int tests_seen = 0;
  int64_t now = 0;  // ms: delays add theirs, each counted frame 10
  std::ostringstream trace;

  static inline StandIns* self = nullptr;

 protected:
  static vorn::show::Calls stand_ins() {
    using vorn::show::Calls;
    return Calls{
        .TARQinit = [] { self->log.push_back("TARQinit"); },
        .InitGrafix = [] { self->log.push_back("InitGrafix"); },
        .inithrc = [] { self->log.push_back("inithrc"); },
        .LoadWorld = [](int n) { self->log.push_back("LoadWorld" + std::to_string(n)); },
        .DrawWorld =
            [] {
              self->log.push_back("draw");
              if (self->clocks.empty()) return int32_t{1 << 30};
              int32_t c = self->clocks.front();
              self->clocks.pop_front();
              return c;
            },
        .scene_clock = [] { return self->clocks.empty() ? int32_t{1 << 30} : self->clocks.front(); },
        .starttimer = [](int n) { self->log.push_back("start" + std::to_string(n)); },
        .DirectModifier = [](int m) { self->log.push_back("modifier" + std::to_string(m)); },
        .setaspect = [](int a) { self->log.push_back("aspect" + std::to_string(a)); },
        .clearvs = [](int c) { self->log.push_back("clear" + std::to_string(c)); },
        .showvs = [] { self->log.push_back("show"); },
        .PaintTexts =
            [](int x, int y, int p) {
              self->log.push_back("paint" + std::to_string(p) + "@" + std::to_string(x) + "," + std::to_string(y));
            },
        .open = [](const char* path) { return self->log.push_back(std::string("open:") + path), 7; },
        .pmod = [](int h) { return self->log.push_back("pmod" + std::to_string(h)), 0; },
        .modend = [] { self->log.push_back("modend"); },
        .MODSetSVolume = [](int v) { self->log.push_back("svol" + std::to_string(v)); },
        .MODSetMVolume = [](int v) { self->log.push_back("mvol" + std::to_string(v)); },
        .timer = [] { self->log.push_back("timer"); },
        .aktkey =
            [] {
              self->log.push_back("esc?");
              bool pressed = self->escape_from_test >= 0 && self->tests_seen >= self->escape_from_test;
              ++self->tests_seen;
              return uint16_t{pressed ? uint16_t{1} : uint16_t{255}};
            },
        .incframe = [] { self->log.push_back("count"), self->now += 10; },
        .delay = [](unsigned ms) { self->log.push_back("delay" + std::to_string(ms)), self->now += ms; },
        .ende = [](uint8_t code) -> void { throw Ended{code}; },
        .now_ms = [] { return self->now; },
    };
  }

  vorn::show::Calls saved_{};
};

}  // namespace show_test
