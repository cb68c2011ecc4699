// vorn in a web page: the same show on the same emulated machine, with the
// browser around it in place of SDL. The page (page.js) hands over its
// query string; the show runs on the page's thread and gives the browser its
// turn at delivery points (Asyncify unwinds and rewinds the stack around the
// wait).
//
// In real time the page paces the show: after each frame the show waits for
// the display's next refresh (or the next slot of max-fps), and the short
// sleeps of the machine's waits are sleeps on the browser's timer; flat out
// and in virtual time it only lets the browser in about once a display frame.
//
// What goes to the page at each turn: the monitor's picture in the phosphor
// colour, the text console's cells when they changed, and in real time the
// card's new bytes for Web Audio. Keys come back as KeyboardEvent codes.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/chapters.h"
#include "host/console_font.h"
#include "host/monitor.h"
#include "host/options.h"
#include "host/session.h"
#include "host/web/keys.h"
#include "host/web/query.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/hercules.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "pc/text_console.h"
#include "pc/vga.h"
#include "sys.h"

// The page's side of each call is in page.js (the object `page`).
EM_ASYNC_JS(void, page_turn, (int kind, double machine_seconds), { await Module.page.turn(kind, machine_seconds); });
EM_ASYNC_JS(void, page_sleep, (double ms), { await Module.page.sleep(ms); });
EM_JS(void, page_pacing, (int max_fps, int background_play, int paused),
      { Module.page.pacing(max_fps, background_play != 0, paused != 0); });
EM_JS(void, page_picture, (const uint8_t* rgba, int width, int height, int lit),
      { Module.page.picture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, lit != 0); });
EM_JS(void, page_console, (const uint8_t* cells, int rows),
      { Module.page.console(HEAPU8.subarray(cells, cells + rows * 160), rows); });
EM_JS(void, page_sound, (const uint8_t* bytes, int count, int rate, double first_sample, double now_seconds),
      { Module.page.sound(HEAPU8.slice(bytes, bytes + count), rate, first_sample, now_seconds); });
EM_JS(void, page_message, (const char* text), { Module.page.message(UTF8ToString(text)); });
EM_JS(void, page_ended,
      (int status, int status_hook, const uint8_t* sound, int sound_bytes, int rate, const char* screen_dump), {
        Module.page.ended(status, status_hook != 0, HEAPU8.slice(sound, sound + sound_bytes), rate,
                          screen_dump ? UTF8ToString(screen_dump) : "");
      });

namespace host::web {
namespace {

// The page's C library starts with a umask of 0777, under which every new
// file would be unwritable (the outputs read the umask as the program
// starts); a process starts with 022. Before the other constructors.
__attribute__((constructor(101))) void page_umask() { ::umask(022); }

constexpr double kTurnEveryMs = 16;  // about one display frame
// The card's bytes go to Web Audio in pieces of at least this much (the
// page's sound runs far enough behind the picture to wait for them): fewer
// pieces, less work for the browser.
constexpr int kSoundPieceMs = 30;

// What the page waits for at a turn (page.js has the same numbers).
enum class Turn { browser = 0, frame = 1 };
constexpr const char* kScreenDumpPath = "/screen-dump.png";

// The show's picture, console and sound on the page, and the page's keys
// into the machine.
class Page : public Service, public pc::ConsoleListener, public pc::AudioSink {
 public:
  Page(pc::Machine& machine, Phosphor phosphor, Frame frame, const PageRequest& request, pc::TimeMode chosen)
      : machine_(machine),
        view_(machine.config().view),
        lit_(phosphor_colour(phosphor)),
        screen_(screen_of(view_)),
        area_(frame_area(view_, frame)),
        held_(view_ == pc::View::colour ? pc::vga::kIndexedBytes : pc::hgc::kPageBytes),
        rgba_(static_cast<size_t>(area_.width) * area_.height * 4, 0xFF),
        eight_pixels_(eight_pixels_of(lit_)),
        real_time_(chosen == pc::TimeMode::real),
        paced_(real_time_ && request.max_fps != kFlatOut) {
    machine_.console().add_listener(this);
    if (pc::SoundBlaster* card = machine_.sound_blaster()) card->attach_sink(this);
    poll_hook_ = machine_.add_poll_hook([this] { poll(); });
    show();
  }
  ~Page() override {
    machine_.remove_poll_hook(poll_hook_);
    if (pc::SoundBlaster* card = machine_.sound_blaster()) card->detach_sink(this);
    machine_.console().remove_listener(this);
  }

  void on_put(int, int, uint8_t, uint8_t) override { console_changed_ = true; }
  void on_scroll() override { console_changed_ = true; }
  void on_clear() override { console_changed_ = true; }

  void play(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) override {
    track_.add(bytes, count, rate_hz, at);
  }

  // A run started at a row (start=ROW) shows and plays nothing of its way
  // there; at the row the machine goes on in the chosen time.
  void hold_until_start(pc::TimeMode chosen) {
    holding_ = true;
    chosen_ = chosen;
  }
  void start_reached(pc::Machine&) override {
    if (chosen_ == pc::TimeMode::real) machine_.clock().go_real();
    holding_ = false;
    // The sound from the row on, as the desktop's recording has it.
    track_ = AudioTrack{};
    track_.set_origin(machine_.now());
  }

  bool on_the_way() const { return holding_; }
  bool real_time() const { return real_time_; }  // as chosen, also on the way to a start row
  void key(std::string_view code, bool pressed) { feed(keys_.key(code, pressed)); }
  // The page's pause: the machine's time stands still (and with it the
  // card), while the page holds the show at its next turn.
  void pause(bool paused) { paused ? machine_.clock().pause() : machine_.clock().resume(); }
  // Pointer-locked or touch motion, for the explorer's mouse driver.
  void mouse(int dx, int dy) { machine_.dos().mouse_moved(dx, dy); }
  void release_keys() { feed(keys_.release_all()); }

  void finish(pc::Machine& machine, int) override {
    // The sound as a recording's track has it: silence up to the frame
    // after the last frame at or before the end.
    const int fps = machine.clock().fps();
    const pc::Ticks origin = track_.origin();
    int64_t frames = 0;
    while (origin + pc::ticks_for(frames, fps) <= machine.now()) ++frames;
    if (!track_.empty()) track_.pad_to(origin + pc::ticks_for(frames, fps));
    show(true);
  }

  const AudioTrack& track() const { return track_; }

 private:
  void feed(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) machine_.keyboard().feed(b);
  }

  void poll() {
    const bool due = emscripten_get_now() >= next_turn_ms_;
    if (paced_ && !holding_ && machine_.frames_counted() != frames_seen_) {
      frames_seen_ = machine_.frames_counted();
      show();
      turn(Turn::frame);
    } else if (due) {
      show();
      turn(Turn::browser);
    }
  }

  void turn(Turn kind) { page_turn(static_cast<int>(kind), static_cast<double>(machine_.now()) / pc::kPitHz); }

  void show(bool all_sound = false) {
    next_turn_ms_ = emscripten_get_now() + kTurnEveryMs;
    if (!holding_) show_picture();
    if (console_changed_) {
      console_changed_ = false;
      page_console(machine_.real(pc::TextConsole::kPageAddress), machine_.console().rows());
    }
    // In virtual time the sound runs ahead of the clock on the wall: it is
    // kept for the digest only.
    const size_t piece = static_cast<size_t>(track_.rate()) * kSoundPieceMs / 1000;
    if (!holding_ && machine_.clock().mode() == pc::TimeMode::real && track_.samples().size() > sent_ &&
        (all_sound || track_.samples().size() - sent_ >= piece)) {
      page_sound(track_.samples().data() + sent_, static_cast<int>(track_.samples().size() - sent_), track_.rate(),
                 static_cast<double>(sent_), static_cast<double>(machine_.now() - track_.origin()) / pc::kPitHz);
      sent_ = track_.samples().size();
    }
  }

  // What the display shows (the monochrome monitor, or the VGA in the
  // colour view), drawn again only when what the adapter holds changed, and
  // handed over as the canvas's own rgba pixels.
  void show_picture() {
    if (view_ == pc::View::colour)
      machine_.vga().indexed(std::span<uint8_t, pc::vga::kIndexedBytes>(held_.data(), held_.size()));
    else
      machine_.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(held_.data(), held_.size()));
    if (held_ == shown_) return;
    shown_ = held_;
    if (view_ == pc::View::mono) {
      page_to_rgba(held_.data());
    } else {
      take_screen(machine_, view_, lit_, screen_);
      for (size_t i = 0, j = 0; j < screen_.rgb.size(); i += 4, j += 3) std::copy_n(&screen_.rgb[j], 3, &rgba_[i]);
    }
    const std::vector<uint8_t>& shown = view_ == pc::View::mono ? held_ : screen_.rgb;
    const bool lit = std::any_of(shown.begin(), shown.end(), [](uint8_t b) { return b != 0; });
    page_picture(rgba_.data(), area_.width, area_.height, lit);
  }

  // The frame's part of the page (the monitor's 720 x 348, four banks) in
  // the phosphor's colour, the others black, as page_to_rgb but a byte's
  // eight pixels at once (the picture area's columns are whole bytes).
  void page_to_rgba(const uint8_t* page) {
    uint8_t* out = rgba_.data();
    for (int y = area_.y; y < area_.y + area_.height; ++y) {
      const uint8_t* row = page + pc::hgc::byte_of(area_.x, y);
      for (int x = 0; x < area_.width / 8; ++x, out += 32) std::memcpy(out, eight_pixels_[row[x]].data(), 32);
    }
  }

  // The rgba of the eight pixels of each page byte, bit 7 the leftmost.
  static std::vector<std::array<uint8_t, 32>> eight_pixels_of(Rgb lit) {
    std::vector<std::array<uint8_t, 32>> table(256);
    for (int byte = 0; byte < 256; ++byte)
      for (int x = 0; x < 8; ++x) {
        const bool on = byte & pc::hgc::bit_of(x);
        const uint8_t pixel[4] = {on ? lit.r : uint8_t{0}, on ? lit.g : uint8_t{0}, on ? lit.b : uint8_t{0}, 0xFF};
        std::memcpy(&table[byte][4 * x], pixel, 4);
      }
    return table;
  }

  pc::Machine& machine_;
  pc::View view_;
  Rgb lit_;
  Screen screen_;
  FrameArea area_;                     // what the canvas shows of the screen (the colour view's is all of it)
  std::vector<uint8_t> held_, shown_;  // the picture as the adapter holds it: now, and as last drawn
  std::vector<uint8_t> rgba_;
  std::vector<std::array<uint8_t, 32>> eight_pixels_;
  bool console_changed_ = true;
  AudioTrack track_;
  size_t sent_ = 0;
  KeyInput keys_;
  const bool real_time_;
  const bool paced_;  // a turn after every frame
  uint64_t frames_seen_ = 0;
  double next_turn_ms_ = 0;
  int poll_hook_ = -1;
  bool holding_ = false;
  pc::TimeMode chosen_ = pc::TimeMode::real;
};

Page* g_page = nullptr;
int g_start_row = -1;         // start=ROW's index in the script, for the chapter keys on the way there
double g_aspect = 4.0 / 3.0;  // of the query vorn_web_check last took

// The script's rows, for start=ROW, before a query is read.
void tell_the_rows() {
  static const bool told = [] {
    std::vector<std::string> rows;
    for (const vorn::show::Row& row : vorn::show::script()) rows.emplace_back(row.label);
    set_script_rows(std::move(rows));
    return true;
  }();
  (void)told;
}

int run(const char* query) {
  Settings settings;
  PageRequest request;
  try {
    tell_the_rows();
    settings = page_settings(query ? query : "", request);
  } catch (const UsageError& e) {
    page_message((std::string("vorn: ") + e.what()).c_str());
    page_ended(64, 0, nullptr, 0, 0, nullptr);
    return 64;
  }
  int status = 0;
  try {
    pc::MachineConfig config = settings.machine;
    if (!settings.start.empty()) config.time = pc::TimeMode::virtual_;  // up to the row
    pc::Machine machine(config);
    for (const Press& p : settings.presses) machine.keyboard().press_at(p.at, p.key, kPressHold);
    Page page(machine, settings.phosphor, settings.frame, request, settings.machine.time);
    std::optional<ScreenDump> dump;
    if (request.screen_dump) dump.emplace(kScreenDumpPath, settings.frame);
    g_page = &page;
    g_start_row = settings.start.empty() ? -1 : vorn::show::row_index(settings.start);
    if (!settings.start.empty()) {
      page.hold_until_start(settings.machine.time);
      vorn::show::set_start(vorn::show::row_index(settings.start), [] { g_page->start_reached(pc::machine()); });
    }
    // --paused starts the show paused, as the pause key would (the explorer's
    // own --paused stops its scene clock instead).
    page_pacing(request.max_fps, request.background_play, settings.paused && !settings.explore);
    try {
      if (settings.explore) {
        vorn::explore::set_start({.scene = settings.explore, .camera = settings.camera, .paused = settings.paused});
        vorn::explore::main();
      } else {
        vorn::main();
      }
    } catch (const pc::ProcessExit& e) {
      status = e.status;
    }
    g_page = nullptr;
    vorn::show::set_start(0, nullptr);
    page.finish(machine, status);
    if (dump) dump->finish(machine, status);
    const std::vector<uint8_t>& sound = page.track().samples();
    page_ended(status, request.status, sound.data(), static_cast<int>(sound.size()), page.track().rate(),
               dump ? kScreenDumpPath : nullptr);
  } catch (const std::exception& e) {
    g_page = nullptr;
    page_message((std::string("vorn: ") + e.what()).c_str());
    page_ended(1, request.status, nullptr, 0, 0, nullptr);
    return 1;
  }
  return status;
}

}  // namespace
}  // namespace host::web

extern "C" {

// The C library's sleep (under std::this_thread::sleep_for) spins on a page,
// which has one thread; the build links this in its place (--wrap), so that
// the machine's waits sleep on the browser's timer and cost nothing.
void __wrap_emscripten_thread_sleep(double ms) { page_sleep(ms); }

// What is wrong with the query, as the one line the page shows; empty when
// the show can start. It also learns the monitor's shape (vorn_web_aspect).
EMSCRIPTEN_KEEPALIVE const char* vorn_web_check(const char* query) {
  static std::string message;
  message.clear();
  try {
    host::web::PageRequest request;
    host::web::tell_the_rows();
    const host::Settings settings = host::web::page_settings(query ? query : "", request);
    host::web::g_aspect = host::frame_area(settings.machine.view, settings.frame).aspect();
  } catch (const host::UsageError& e) {
    message = std::string("vorn: ") + e.what();
  }
  return message.c_str();
}

// The shape the monitor's canvas is shown at, width over height, for the
// query vorn_web_check last took: 4:3, or wider for the picture frame.
EMSCRIPTEN_KEEPALIVE double vorn_web_aspect() { return host::web::g_aspect; }

// The glyphs of code page 437 as UTF-8, one a line, for the page's console.
EMSCRIPTEN_KEEPALIVE const char* vorn_web_glyphs() {
  static const std::string glyphs = [] {
    std::string g;
    for (int b = 0; b < 256; ++b) g.append(pc::cp437_utf8(static_cast<uint8_t>(b))).append("\n");
    return g;
  }();
  return glyphs.c_str();
}

// The console's 8 x 8 glyphs, 8 bytes each, bit 7 the leftmost pixel.
EMSCRIPTEN_KEEPALIVE const uint8_t* vorn_web_font() { return &host::kConsoleFont8x8[0][0]; }

EMSCRIPTEN_KEEPALIVE void vorn_web_key(const char* code, int pressed) {
  if (host::web::g_page) host::web::g_page->key(code, pressed != 0);
}

EMSCRIPTEN_KEEPALIVE void vorn_web_mouse(int dx, int dy) {
  if (host::web::g_page) host::web::g_page->mouse(dx, dy);
}

EMSCRIPTEN_KEEPALIVE void vorn_web_pause(int paused) {
  if (host::web::g_page) host::web::g_page->pause(paused != 0);
}

// Where a chapter key (0 the next row, 1 the previous, 2 the beginning)
// leads from the row the show is in (on the way to a start row, from that
// row): the row's label ("" for the beginning), or null where it leads
// nowhere. The page then starts the show afresh there.
EMSCRIPTEN_KEEPALIVE const char* vorn_web_chapter(int key) {
  static std::string label;
  if (!host::web::g_page) return nullptr;
  // In virtual time the show runs ahead of anyone watching: no chapters there.
  if (!host::web::g_page->real_time()) return nullptr;
  const auto& rows = vorn::show::script();
  const auto chapter = static_cast<host::ChapterKey>(key);
  const int from = host::web::g_page->on_the_way() ? host::web::g_start_row : vorn::show::current_row();
  const int to = host::chapter_target(chapter, from, static_cast<int>(rows.size()));
  if (to < 0) return nullptr;
  label = chapter == host::ChapterKey::first ? std::string() : std::string(rows[to].label);
  return label.c_str();
}

EMSCRIPTEN_KEEPALIVE void vorn_web_release_keys() {
  if (host::web::g_page) host::web::g_page->release_keys();
}

}  // extern "C"

int main(int argc, char** argv) { return host::web::run(argc > 1 ? argv[1] : ""); }
