// The colour adapter's text mode, the console library over it, and the
// terminal mirror.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/signals.h"
#include "host/terminal.h"
#include "pc/cp437.h"
#include "system/conio.h"
#include "system_fixture.h"

namespace {

using namespace foundation_test;
namespace con = vorn::con;

class Console : public testing::Test {
 protected:
  Console() : machine_(machine_for({})) {
    con::setvideomode(3);
    con::settextcolor(7);
    con::setbkcolor(0);
  }
  pc::TextConsole& screen() { return machine_.console(); }
  pc::Machine machine_;
};

struct FormatCase {
  std::string text;
  std::string expected;
};

TEST_F(Console, FormattedPrintConversions) {
  con::printf("%d|%lu|%s|%02hx|%02hx|%5d|%-3s|%%", -42, 4294967295ul, "abc", static_cast<unsigned short>(0x7),
              static_cast<unsigned short>(0xAB), 17, "x");
  EXPECT_EQ(screen().row_text(0), "-42|4294967295|abc|07|ab|   17|x  |%");
}

TEST_F(Console, WrittenTextAndPrintShareOneCursor) {
  con::outtext("Joystick...");
  con::printf("found.\n");
  con::printf("next");
  EXPECT_EQ(screen().row_text(0), "Joystick...found.");
  EXPECT_EQ(screen().row_text(1), "next");
  EXPECT_EQ(screen().cursor_row(), 1);
  EXPECT_EQ(screen().cursor_column(), 4);
  EXPECT_EQ(vorn::dpmi::cursor_row(), 1);
}

TEST_F(Console, TextTakesTheCurrentColours) {
  con::settextcolor(15);
  con::setbkcolor(1);
  con::outtext("A");
  con::settextcolor(1);
  con::setbkcolor(0);
  con::printf("B");
  EXPECT_EQ(screen().attribute(0, 0), 0x1F);
  EXPECT_EQ(screen().attribute(0, 1), 0x01);
}

TEST_F(Console, TextPositionIsCountedFromOne) {
  con::printf("Vorn_3d_Engine: Loading global maps [");
  con::printf("2 Percent]. 60000 KByte remainig.\n");
  con::settextposition(1, 38);
  con::printf("5 Percent]. 9999 KByte remainig.\n");
  // Nothing clears the rest of the row: the longer line's end stays.
  EXPECT_EQ(screen().row_text(0), "Vorn_3d_Engine: Loading global maps [5 Percent]. 9999 KByte remainig..");
  EXPECT_EQ(screen().cursor_row(), 1);
}

TEST_F(Console, WrapsAtColumn80AndScrollsAtTheBottom) {
  con::settextrows(50);
  con::printf("%s", std::string(85, 'x').c_str());
  EXPECT_EQ(screen().row_text(0), std::string(80, 'x'));
  EXPECT_EQ(screen().row_text(1), "xxxxx");
  for (int i = 2; i < 50; ++i) con::printf("\nline %d", i);
  EXPECT_EQ(screen().row_text(49), "line 49");
  con::printf("\nlast");
  // One row scrolled off; it stays in the transcript.
  EXPECT_EQ(screen().row_text(0), "xxxxx");
  EXPECT_EQ(screen().row_text(49), "last");
  auto t = screen().transcript();
  ASSERT_EQ(t.size(), 51u);
  EXPECT_EQ(t.front(), std::string(80, 'x'));
  EXPECT_EQ(t.back(), "last");
}

TEST_F(Console, ModeThreeClearsAndHomesButKeepsTheTranscript) {
  con::settextrows(50);
  con::settextcolor(14);
  con::printf("report\n");
  con::setvideomode(3);
  EXPECT_EQ(screen().rows(), 25);
  EXPECT_EQ(screen().row_text(0), "");
  EXPECT_EQ(screen().attribute(0, 0), 0x07);
  EXPECT_EQ(screen().cursor_row(), 0);
  EXPECT_EQ(screen().cursor_column(), 0);
  con::printf("after\n");
  EXPECT_EQ(screen().transcript(), (std::vector<std::string>{"report", "after"}));
}

TEST_F(Console, ControlBytesOfATextStream) {
  con::printf("ab\rc\td\be\a!");
  // DOS writes a tab as blanks up to the next multiple of 8.
  EXPECT_EQ(screen().row_text(0), "c       e!");
}

TEST_F(Console, BorderColour) {
  vorn::dpmi::set_border_colour(0);
  EXPECT_EQ(screen().border(), 0);
}

TEST(Cp437, ReportGlyphsBecomeUtf8) {
  EXPECT_EQ(pc::cp437_to_utf8("\xB0\xB1\xB2\xBA\xFB"), "░▒▓║√");
  EXPECT_EQ(pc::cp437_to_utf8("Az ~"), "Az ~");
  EXPECT_EQ(pc::cp437_utf8(0x80), "Ç");
  EXPECT_EQ(pc::cp437_utf8(0xE1), "ß");
  EXPECT_EQ(pc::cp437_utf8(0xFF), "\u00A0");
}

// ---- Terminal mirror -------------------------------------------------------

class Mirror : public Console {
 protected:
  std::string mirrored(bool ansi, void (*show)()) {
    std::FILE* f = std::tmpfile();
    {
      host::TerminalMirror mirror(machine_, f, ansi);
      show();
      mirror.finish(machine_, 0);
    }
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
};

void progress_lines() {
  con::printf("maps [");
  for (int p : {2, 5}) {
    int row = vorn::dpmi::cursor_row();
    con::printf("%d%%]\n", p);
    con::settextposition(row + 1, 7);
  }
  con::printf("\ndone \xFB\n");
}

TEST_F(Mirror, PlainStreamWritesRewrittenLinesAgain) {
  EXPECT_EQ(mirrored(false, progress_lines), "maps [2%]\nmaps [5%]\ndone √\n");
}

TEST_F(Mirror, TerminalMovesItsCursorAndShowsColours) {
  std::string text = mirrored(true, [] {
    con::settextcolor(15);
    con::setbkcolor(1);
    con::outtext("T\n");
    con::settextcolor(7);
    con::setbkcolor(0);
    progress_lines();
    con::printf("\nlow");
    con::settextposition(4, 2);
    con::printf("up");
  });
  // White on blue, then light grey on black, the terminal's own colours at
  // each line end; back along the row to rewrite it, back up a row to write
  // above the cursor.
  EXPECT_EQ(text,
            "\x1b[0;97;44mT\x1b[0m\n\x1b[0;37;40mmaps [2%]\r\x1b[6C5%]\x1b[0m\n\x1b[0;37;40mdone √"
            "\x1b[0m\n\n\x1b[0;37;40mlow\x1b[1A\r\x1b[1Cup\x1b[0m\n\n");
}

}  // namespace

namespace {

// A line of the host's while the show writes to the same terminal (a
// screenshot's path) is a line of its own; the show's row goes on below it,
// written again from its start.
TEST_F(Mirror, AHostLineIsOneOfItsOwnAndTheShowGoesOnBelowIt) {
  std::FILE* f = std::tmpfile();
  {
    host::TerminalMirror mirror(machine_, f, true);
    con::printf("complete.");
    mirror.say(f, "screenshot saved as x.png");
    con::printf(" next");
    mirror.finish(machine_, 0);
  }
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(text,
            "\x1b[0;37;40mcomplete.\x1b[0m\nvorn: screenshot saved as x.png\n"
            "\x1b[0;37;40mcomplete. next\x1b[0m\n");
}

TEST_F(Mirror, FirstInterruptHoldsEscapeForTheShow) {
  machine_.set_vector(0x09, {vorn::int9, 0x0177});
  vorn::key = 255;
  std::FILE* f = std::tmpfile();
  host::signals::install();
  {
    host::TerminalMirror mirror(machine_, f, false);
    ::raise(SIGINT);
    machine_.delivery_point();  // the host looks at Ctrl+C here
    machine_.wait_ms(10);
    EXPECT_EQ(vorn::key, 0x01);
    machine_.wait_ms(250);
    EXPECT_EQ(vorn::key, 0x01) << "held until the show ends";
    // A show that looks for no Escape within the grace is ended for it, in
    // a wait: never between the steps of its own shutdown, which has none.
    std::this_thread::sleep_for(std::chrono::milliseconds(host::EndRequest::kGraceMs));
    EXPECT_NO_THROW(machine_.delivery_point());
    EXPECT_THROW(machine_.wait_ms(1), pc::ProcessExit);
  }
  host::signals::reset();
  std::fclose(f);
}

TEST(MirrorDeathTest, SecondInterruptLeavesAtOnce) {
  EXPECT_EXIT(
      {
        host::signals::install();
        pc::Machine machine(machine_for({}));
        std::FILE* f = std::tmpfile();
        host::TerminalMirror mirror(machine, f, true);
        ::raise(SIGINT);
        ::raise(SIGINT);
        std::exit(0);
      },
      testing::ExitedWithCode(130), "");
}

}  // namespace

namespace {

TEST_F(Console, RectanglesPaintTheGraphicsPicture) {
  con::setcolor(8);
  con::rectangle(true, 335, 314, 330, 244);  // corners in any order, both inside
  con::setcolor(3);
  con::rectangle(false, 10, 10, 12, 12);
  EXPECT_EQ(con::graphics_pixel(330, 244), 8);
  EXPECT_EQ(con::graphics_pixel(335, 314), 8);
  EXPECT_EQ(con::graphics_pixel(336, 314), 0);
  EXPECT_EQ(con::graphics_pixel(330, 243), 0);
  EXPECT_EQ(con::graphics_pixel(10, 11), 3);
  EXPECT_EQ(con::graphics_pixel(11, 11), 0);  // an outline only
  con::rectangle(true, -5, -5, 2000, -1);     // clipped away
  EXPECT_EQ(con::graphics_pixel(0, 0), 0);
}

}  // namespace
