// Finding the card (port scan and interrupt probe), the sound set-up's
// report and card settings, the FM chip's register writes, and the mixer
// reset at exit.
#include <numeric>

#include "pc/opl.h"
#include "pc/text_console.h"
#include "sound/soundmod_fm.h"
#include "system/conio.h"
#include "system/system.h"
#include "tests/sound_card_fixture.h"

namespace {

using card_test::TempRoot;
using card_test::virtual_machine;
using card_test::writes;

// ---- detection ---------------------------------------------------------------

TEST(CardDetect, FindsTheCardAt0x240AfterThreePortsFailed64TimesEach) {
  // The card sits at the fourth base the scan tries, so the scan must give up on 0x210, 0x220 and
  // 0x230 first.
  pc::MachineConfig c = virtual_machine();
  c.sb_port = 0x240;
  c.sb_irq = 7;
  pc::Machine m(c);
  vorn::sound_globals_reset();
  m.bus().record(true);
  uint16_t port = 0;
  uint8_t irq = 0, dma = 0;
  EXPECT_EQ(vorn::MODDetectCard(port, irq, dma), 0);
  EXPECT_EQ(port, 0x240);
  EXPECT_EQ(irq, 7);
  EXPECT_EQ(dma, 1);
  // A DSP reset writes 1 and then 0 to the port at base + 6, so counting only the ones counts each
  // attempt once.
  auto resets = [&](uint16_t p) {
    auto w = writes(m.bus().log(), {p});
    return std::count_if(w.begin(), w.end(), [](const pc::PortAccess& a) { return a.value == 1; });
  };
  EXPECT_EQ(resets(0x216), 64);
  EXPECT_EQ(resets(0x226), 64);
  EXPECT_EQ(resets(0x236), 64);
  // The card answers its first reset, so there is no second try here and the scan never goes on to
  // 0x250.
  EXPECT_EQ(resets(0x246), 1);
  EXPECT_EQ(resets(0x256), 0);
}

// What the detection returns for a card wired to card_line: 0 with that line in found, or -1 with
// found 0.
struct LineCase {
  uint8_t card_line;
  int result;
  uint8_t found;
};

TEST(CardDetect, ProbeFindsOnlyTheFiveCandidateLinesAndPutsBackVectorsAndMasks) {
  // On the AT bus a card set to line 2 interrupts on line 9, which the probe
  // does not open: such a card is not found either.
  const LineCase cases[] = {{3, 0, 3}, {5, 0, 5}, {7, 0, 7}, {10, 0, 10}, {2, -1, 0}, {9, -1, 0}, {11, -1, 0}};
  for (const LineCase& lc : cases) {
    SCOPED_TRACE(int{lc.card_line});
    pc::MachineConfig c = virtual_machine();
    c.sb_irq = lc.card_line;
    pc::Machine m(c);
    vorn::sound_globals_reset();
    std::vector<pc::FarPtr> vectors;
    // All 256 vectors are kept, not just those of the candidate lines, so a handler left behind
    // anywhere shows up in the comparison after the probe.
    for (int v = 0; v < 256; ++v) vectors.push_back(m.get_vector(static_cast<uint8_t>(v)));
    uint16_t masks = m.pic().mask();
    uint16_t port = 0;
    // 99 is neither a line nor a channel in the table, so it shows whether the detection really
    // stored its results, the 0 for an unfound line included.
    uint8_t irq = 99, dma = 99;
    EXPECT_EQ(vorn::MODDetectCard(port, irq, dma), lc.result);
    EXPECT_EQ(port, 0x220);
    EXPECT_EQ(irq, lc.found);
    EXPECT_EQ(dma, 1);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(m.get_vector(static_cast<uint8_t>(v)), vectors[v]) << v;
    EXPECT_EQ(m.pic().mask(), masks);
  }
}

TEST(CardDetect, NoCardAnswersAtAnyPort) {
  pc::MachineConfig c = virtual_machine();
  c.sound_card = false;
  pc::Machine m(c);
  vorn::sound_globals_reset();
  // The results start at 1 so that the zeros expected below must have been written by the failed
  // detection.
  uint16_t port = 1;
  uint8_t irq = 1, dma = 1;
  EXPECT_EQ(vorn::MODDetectCard(port, irq, dma), -1);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(irq, 0);
  EXPECT_EQ(dma, 0);
}

TEST(CardDetect, RefusesWhileTheOutputRuns) {
  pc::Machine m(virtual_machine());
  vorn::sound_globals_reset();
  ASSERT_TRUE(vorn::StartOutput(22222, 4, 0x220, 5, 1, 1));
  // Recording starts after the output is running, so its own set-up traffic is not in the log; the
  // refusal must come before the first port access, since a reset would disturb the playing card.
  m.bus().record(true);
  uint16_t port = 0;
  uint8_t irq = 0, dma = 0;
  EXPECT_EQ(vorn::MODDetectCard(port, irq, dma), -1);
  EXPECT_TRUE(m.bus().log().empty());
  vorn::StopOutput();
}

// ---- the set-up's report -------------------------------------------------------

// A voice bank whose byte i is i mod 251, so a record's bytes are known.
std::vector<uint8_t> bank() {
  std::vector<uint8_t> b(vorn::kBankBytes);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

// The outcome of one set-up: the status it ended the program with, and the screen's lines without
// trailing blanks.
struct SetupRun {
  int status;  // -1: returned
  std::vector<std::string> lines;
};

// Runs the whole set-up on a new machine with its own file root and returns what it said. The
// sound globals outlive the machine, so they are reset first, and a test can still read them
// afterwards. A program exit arrives as the exception ProcessExit; without one the status stays
// -1.
SetupRun run_setup(pc::MachineConfig c, bool with_bank = true) {
  TempRoot root;
  if (with_bank) root.write("data/Voices.bnk", bank());
  c.root = root.path();
  pc::Machine m(c);
  vorn::sound_globals_reset();
  int status = -1;
  try {
    vorn::vornsoundsetup();
  } catch (const pc::ProcessExit& e) {
    status = e.status;
  }
  auto lines = m.console().transcript();
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  // For a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased and compares equal to "".
  for (auto& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return {status, lines};
}

// As wide as "Vorn_Sound_System: ", so the further lines of the report start below the text after
// that prefix.
const std::string kIndent(19, ' ');

TEST(CardSetup, ReportsTheCardItFound) {
  pc::MachineConfig c = virtual_machine();
  c.environment["BLASTER"] = "A220 I5 D1 T6";
  SetupRun run = run_setup(c);
  EXPECT_EQ(run.status, -1);
  std::vector<std::string> expected = {
      "",
      "Vorn_Sound_System: SoundBlasterCard...found.",
      kIndent + "IRQ found at 0x05 this is similar to Interrupt 0x0d.",
      kIndent + "Assuming DMA as 0x01.",
      kIndent + "DSPVersion is 4.5. This device is SoundBlaster 16 or 32 AWE.",
      kIndent + "EnvironmentValue Blaster=A220 I5 D1 T6.",
      kIndent + "Resetting all devices...ready.",
      kIndent + "Setting Volumes [AUDIO:OFF;MIDI:0x22;FM:0xff;MOD:0xa0].",
      kIndent + "Loading MIDI Data (Header:PAS) .. ready.",
  };
  EXPECT_EQ(run.lines, expected);
  // sb is 0 once a card was found; the run without a card below leaves it at 1.
  EXPECT_EQ(vorn::sb, 0);
}

// One machine set-up and the four report lines it must give; the indexes count from 0, so they
// follow the blank line and the "found" line.
struct ReportCase {
  const char* name;
  uint8_t irq;
  uint8_t dsp_major;
  const char* tail;
  const char* blaster;                // null: not set
  std::vector<std::string> expected;  // lines 2 to 5 of the report
};

TEST(CardSetup, ReportLinesFollowLineVersionTailAndEnvironment) {
  const ReportCase cases[] = {
      {"line_10_shows_as_0x010",
       10,
       4,
       "",
       "x",
       {kIndent + "IRQ found at 0x010 this is similar to Interrupt 0x12.", kIndent + "Assuming DMA as 0x01.",
        kIndent + "DSPVersion is 4.5. This device is SoundBlaster 16 or 32 AWE.",
        kIndent + "EnvironmentValue Blaster=x."}},
      {"tail_3_selects_channel_3",
       5,
       1,
       " 3",
       "x",
       {kIndent + "IRQ found at 0x05 this is similar to Interrupt 0x0d.", kIndent + "Assuming DMA as 0x03.",
        kIndent + "DSPVersion is 1.5. This device is SoundBlaster.", kIndent + "EnvironmentValue Blaster=x."}},
      {"tail_1_keeps_channel_1",
       5,
       2,
       " 1",
       "x",
       {kIndent + "IRQ found at 0x05 this is similar to Interrupt 0x0d.", kIndent + "Assuming DMA as 0x01.",
        kIndent + "DSPVersion is 2.5. This device is SoundBlaster 2.0.", kIndent + "EnvironmentValue Blaster=x."}},
      {"tail_0_keeps_channel_1",
       5,
       3,
       " 0",
       "x",
       {kIndent + "IRQ found at 0x05 this is similar to Interrupt 0x0d.", kIndent + "Assuming DMA as 0x01.",
        kIndent + "DSPVersion is 3.5. This device is SoundBlaster Pro.", kIndent + "EnvironmentValue Blaster=x."}},
      {"no_blaster_continues_the_line",
       5,
       5,
       "",
       nullptr,
       {kIndent + "IRQ found at 0x05 this is similar to Interrupt 0x0d.", kIndent + "Assuming DMA as 0x01.",
        kIndent + "DSPVersion is 5.5. This device is SoundBlaster 16 or 32 AWE.",
        // 80 columns: the rest of the line wraps
        (kIndent + "EnvironmentValue Blaster=none." + kIndent + "Resetting all devices...ready.").substr(0, 80)}},
  };
  for (const ReportCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    pc::MachineConfig c = virtual_machine();
    c.sb_irq = rc.irq;
    c.dsp_major = rc.dsp_major;
    c.command_tail = rc.tail;
    // Set in lower case here and in upper case in the test above: the report finds the variable
    // either way.
    if (rc.blaster) c.environment["blaster"] = rc.blaster;
    SetupRun run = run_setup(c);
    // Stops the case before the iterators below could run past the end of a short report.
    ASSERT_GE(run.lines.size(), 6u);
    std::vector<std::string> middle(run.lines.begin() + 2, run.lines.begin() + 6);
    EXPECT_EQ(middle, rc.expected);
  }
  // The last case has no tail, so the channel is 1 again although an earlier case chose 3.
  EXPECT_EQ(vorn::DRQ, 1);
}

TEST(CardSetup, TailThreeSetsDrq) {
  pc::MachineConfig c = virtual_machine();
  c.command_tail = " 3";
  run_setup(c);
  EXPECT_EQ(vorn::DRQ, 3);
}

// Drives the machine itself instead of using run_setup, because it needs the port log and must
// call soundreset while the machine still exists.
TEST(CardSetup, WithoutACardSaysNotFoundAndNothingMore) {
  pc::MachineConfig c = virtual_machine();
  c.sound_card = false;
  TempRoot root;
  c.root = root.path();
  pc::Machine m(c);
  vorn::sound_globals_reset();
  m.bus().record(true);
  vorn::vornsoundsetup();
  auto lines = m.console().transcript();
  std::string said = lines[1].substr(0, lines[1].find_last_not_of(' ') + 1);
  EXPECT_EQ(said, "Vorn_Sound_System: SoundBlasterCard...not found.");
  // The transcript keeps its blank rows here, so every row after the message is checked to hold
  // nothing but spaces.
  for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].find_first_not_of(' '), std::string::npos) << i;
  EXPECT_EQ(vorn::sb, 1);
  // Neither the FM chip nor the mixer was touched, and the exit's reset is silent.
  EXPECT_TRUE(writes(m.bus().log(), {0x388, 0x389, 0x224, 0x225}).empty());
  // Recording anew empties the log, leaving only what soundreset does.
  m.bus().record(true);
  vorn::soundreset();
  EXPECT_TRUE(m.bus().log().empty());
}

// The set-up does not return without the bank: it prints the message and exits, which run_setup
// turns into the status.
TEST(CardSetup, MissingVoiceBankEndsWithStatus2) {
  SetupRun run = run_setup(virtual_machine(), false);
  EXPECT_EQ(run.status, 2);
  bool said = std::find(run.lines.begin(), run.lines.end(), "Vorn_Sound_system: I/O Error. Install program again.") !=
              run.lines.end();
  EXPECT_TRUE(said);
}

TEST(CardSetup, SetsTheMixerAndLoadsInstrument169IntoChannel0) {
  TempRoot root;
  root.write("data/Voices.bnk", bank());
  pc::MachineConfig c = virtual_machine();
  c.root = root.path();
  pc::Machine m(c);
  vorn::sound_globals_reset();
  m.bus().record(true);
  vorn::vornsoundsetup();
  auto mixer = writes(m.bus().log(), {0x224, 0x225});
  std::vector<uint8_t> values;
  for (auto& a : mixer) values.push_back(a.value);
  // The writes alternate between the register number at 0x224 and its value at 0x225: register
  // 0x00 gets 0x00, 0x26 gets 0x00, 0x04 gets 0xFF, and 0x26 then gets 0x22.
  EXPECT_EQ(values, (std::vector<uint8_t>{0x00, 0x00, 0x26, 0x00, 0x04, 0xFF, 0x26, 0x22}));
  // Record 169 is bytes 1859..1869 of the file.
  const uint8_t operator_registers[] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3};
  // A record is 11 bytes, so number 169 starts at 169 * 11 = 1859, where the bank holds 1859 % 251
  // = 102. The first ten bytes go in pairs to the channel's two operators, whose registers lie 3
  // apart; the eleventh goes to 0xC0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m.opl().reg(operator_registers[i]), (1859 + i) % 251) << i;
  EXPECT_EQ(m.opl().reg(0xC0), 1869 % 251);
  EXPECT_EQ(m.opl().reg(0xBD), 0x20);
  EXPECT_EQ(m.opl().reg(0x01), 0x20);

  m.bus().record(true);
  vorn::soundreset();
  // Not filtered by port, so the exit's reset may write to the mixer and nowhere else.
  auto reset = writes(m.bus().log());
  std::vector<pc::PortAccess> expected = {
      {true, 0x224, 0x00}, {true, 0x225, 0x96}, {true, 0x224, 0x26}, {true, 0x225, 0x96}};
  EXPECT_EQ(reset, expected);
}

// ---- FM --------------------------------------------------------------------------

// The register/value pairs of a run of WriteFM calls.
std::vector<std::pair<uint8_t, uint8_t>> fm_writes(const std::vector<pc::PortAccess>& log) {
  // A write to 0x388 selects a register and one to 0x389 gives its value, so each value is paired
  // with the register selected last. The status reads between them are dropped by writes().
  std::vector<std::pair<uint8_t, uint8_t>> out;
  uint8_t reg = 0;
  for (auto& a : writes(log, {0x388, 0x389})) {
    if (a.port == 0x388)
      reg = a.value;
    else
      out.push_back({reg, a.value});
  }
  return out;
}

// Puts the sound switch on, since the FM calls write nothing while it is off, and starts recording
// last, so a test's log holds only its own calls.
class CardFm : public ::testing::Test {
 protected:
  CardFm() {
    vorn::sound_globals_reset();
    vorn::sb = vorn::kSoundOn;
    m_.bus().record(true);
  }
  pc::Machine m_{virtual_machine()};
};

TEST_F(CardFm, ResetWritesEveryRegisterThenWaveformsAndRhythm) {
  vorn::FMReset();
  auto w = fm_writes(m_.bus().log());
  // 245 zeros for registers 1 to 245, then two more writes that set 0x01 and 0xBD again, so their
  // order matters: zeros written later would undo them.
  ASSERT_EQ(w.size(), 247u);
  for (int r = 1; r <= 245; ++r) EXPECT_EQ(w[r - 1], std::make_pair(uint8_t(r), uint8_t(0)));
  EXPECT_EQ(w[245], std::make_pair(uint8_t(0x01), uint8_t(0x20)));
  EXPECT_EQ(w[246], std::make_pair(uint8_t(0xBD), uint8_t(0x20)));
}

TEST_F(CardFm, EachWriteWaitsWithStatusReads) {
  vorn::WriteFM(0x20, 0x01);
  const auto& log = m_.bus().log();
  // The register number is followed by 6 reads and the value by 35. The reads serve as the delay
  // the chip needs before its next access, and it needs longer after a value than after a register
  // number.
  ASSERT_EQ(log.size(), 1u + 6 + 1 + 35);
  EXPECT_EQ(log[0], (pc::PortAccess{true, 0x388, 0x20}));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(log[i].port, 0x388) << i;
  EXPECT_EQ(log[7], (pc::PortAccess{true, 0x389, 0x01}));
  for (size_t i = 8; i < log.size(); ++i) EXPECT_FALSE(log[i].write);
}

TEST_F(CardFm, SetVoiceOnChannel4UsesOperatorOffset9) {
  // Instrument 7 starts at byte 11 * 7 = 77 of the bank; the rising values from 0xA0 show which
  // byte reaches which register.
  for (int i = 0; i < vorn::kInstrumentBytes; ++i) vorn::Inst[11 * 7 + i] = static_cast<uint8_t>(0xA0 + i);
  vorn::FMSetVoice(4, 7);
  auto w = fm_writes(m_.bus().log());
  // Channel 4's operators are at offsets 9 and 9 + 3 = 12, hence 0x29 and 0x2C, while the last
  // register counts by channel: 0xC0 + 4.
  const uint8_t regs[] = {0x29, 0x2C, 0x49, 0x4C, 0x69, 0x6C, 0x89, 0x8C, 0xE9, 0xEC, 0xC4};
  ASSERT_EQ(w.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(w[i], std::make_pair(regs[i], uint8_t(0xA0 + i))) << i;
}

TEST_F(CardFm, KeyOnOffAndVolume) {
  vorn::FMKeyOn(0, 0x2AE, 4);
  vorn::FMKeyOff(3);
  vorn::FMVoiceVolume(2, 0x3F);
  // The pitch 0x2AE is split: 0xAE goes to 0xA0, and its upper bits 2 join the octave 4 << 2 =
  // 0x10 and the key-on bit 0x20 to make 0x32 in 0xB0. Key-off clears the whole of 0xB3, the
  // octave and upper pitch bits included.
  std::vector<std::pair<uint8_t, uint8_t>> expected = {{0xA0, 0xAE}, {0xB0, 0x32}, {0xB3, 0x00}, {0x42, 0x3F}};
  EXPECT_EQ(fm_writes(m_.bus().log()), expected);
}

// Not even the status reads may appear, so each of these calls has to check the switch before it
// touches a port.
TEST_F(CardFm, SoundOffWritesNothing) {
  vorn::sb = vorn::kSoundOff;
  vorn::FMReset();
  vorn::FMSetVoice(0, 169);
  vorn::FMKeyOn(0, 0x2AE, 4);
  EXPECT_TRUE(m_.bus().log().empty());
}

}  // namespace
