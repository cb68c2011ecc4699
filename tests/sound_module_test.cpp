// The module loader: signatures, pattern counts, cell conversion, sample
// pointers and loops, and refusal of short or out-of-range files.
#include "sound/soundmod_module.h"

#include "tests/sound_fixture.h"

namespace {

using player_test::FileSample;
using player_test::ModuleBuilder;
using vorn::ModuleRecord;

// Each test builds a module image in memory, writes it below the machine's file root, opens it and
// hands the handle to MODLoadModule, then compares the returned record with the fields it set. The
// builder packs cells and sample headers into the file layout, so the expected values show the
// loader's unpacking undoing that packing. The tests never close a handle themselves, because the
// loader closes it on success and on refusal alike. A record that was loaded goes back through
// MODFreeModule, and the refusal test measures the memory pool around that.
class ModuleLoader : public player_test::PlayerFixture {
 protected:
  // The handle is dropped here, so tests that check whether the file was closed open it
  // themselves. A refused module comes back as null.
  ModuleRecord* load(const ModuleBuilder& b) { return vorn::MODLoadModule(open_bytes(b.bytes())); }
};

TEST_F(ModuleLoader, CellPeriodsBecomeTableNotes) {
  // The first table period at or below the cell period: the nearest note at
  // or above its pitch; periods below 28 are no note.
  struct Case {
    uint16_t period;
    uint8_t note;
  };
  // 428 is a table period, so 428 to 430 give 37, while 427 is already below it and moves on to
  // 38. 4000 lies above the whole table and takes its first note. 856 is twice 428, an octave
  // lower, hence 25, twelve notes less than 37.
  const Case cases[] = {{0, 0},    {27, 0},   {28, 84},  {430, 37}, {428, 37},
                        {4000, 1}, {3424, 1}, {429, 37}, {427, 38}, {856, 25}};
  ModuleBuilder b;
  for (size_t i = 0; i < std::size(cases); ++i) b.cell(0, static_cast<int>(i), 0).period = cases[i].period;
  ModuleRecord* m = load(b);
  ASSERT_NE(m, nullptr);
  // Cells lie row after row in one flat array, and the builder's default is four channels, so row
  // i starts at index i * 4.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(m->patterns[0][i * 4].note, cases[i].note) << "period " << cases[i].period;
  vorn::MODFreeModule(m);
}

TEST_F(ModuleLoader, CellFieldsAreUnpacked) {
  struct Case {
    uint8_t sample, command, param;
    uint8_t want_sample;
  };
  // The file splits the sample number over two bytes: 0x1F travels as 1 beside the period's top
  // bits and F beside the command. 0x10 and 0x01 test each half alone, and 0x20 is 32, the first
  // number out of range.
  const Case cases[] = {
      {0x1F, 0x0C, 0x7F, 31},                                                // both sample nibbles
      {0x10, 0x0F, 0x20, 16}, {0x01, 0x03, 0x00, 1}, {0x20, 0x0A, 0x0F, 0},  // above 31: no sample
      {0xFF, 0x0E, 0x12, 0},
  };
  ModuleBuilder b;
  // The period stays at 428 in each row, so a sample nibble leaking into the period bits would
  // change the note from 37.
  for (size_t i = 0; i < std::size(cases); ++i)
    b.cell(0, static_cast<int>(i), 0) = {428, cases[i].sample, cases[i].command, cases[i].param};
  ModuleRecord* m = load(b);
  ASSERT_NE(m, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vorn::Cell& c = m->patterns[0][i * 4];  // row i, channel 0
    EXPECT_EQ(c.note, 37) << i;
    EXPECT_EQ(c.sample, cases[i].want_sample) << i;
    EXPECT_EQ(c.command, cases[i].command) << i;
    EXPECT_EQ(c.param, cases[i].param) << i;
  }
  vorn::MODFreeModule(m);
}

TEST_F(ModuleLoader, PatternCountComesFromTheWholeOrderTable) {
  // Song length 1 with order entry 5 at position 100: six patterns in the
  // file, and the sample data right behind them.
  ModuleBuilder b;
  b.orders[100] = 5;
  b.pattern_count = 6;
  b.samples[1].data = {1, 2, 3, 4};
  ModuleRecord* m = load(b);
  ASSERT_NE(m, nullptr);
  for (int p = 0; p < 6; ++p) EXPECT_NE(m->patterns[p], nullptr) << p;
  EXPECT_EQ(m->patterns[6], nullptr);
  // Unset cells are written as zero bytes, so a loader that counted too few patterns would find
  // zeros here instead of 1 to 4.
  EXPECT_EQ(m->sampleStart[1][0], 1);
  EXPECT_EQ(m->sampleStart[1][3], 4);
  vorn::MODFreeModule(m);

  // Order entry 5 still asks for six patterns, 6144 bytes, but only 5120 bytes of patterns and 4
  // of samples follow the header.
  b.pattern_count = 5;  // one pattern short: the samples are short now
  EXPECT_EQ(load(b), nullptr);
}

TEST_F(ModuleLoader, AllOrdersZeroReadsOnePattern) {
  ModuleBuilder b;
  // Three positions all name pattern 0, so the count must follow the highest order entry plus one,
  // not the song length.
  b.song_length = 3;
  b.samples[2].data = {7, 8};
  ModuleRecord* m = load(b);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->patterns[0], nullptr);
  EXPECT_EQ(m->patterns[1], nullptr);
  EXPECT_EQ(m->songLength, 3);
  EXPECT_EQ(m->sampleStart[2][0], 7);
  vorn::MODFreeModule(m);
}

TEST_F(ModuleLoader, SignaturesSelectTheChannelCount) {
  struct Case {
    const char* signature;
    int channels;
  };
  const Case cases[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}};
  for (const Case& c : cases) {
    ModuleBuilder b;
    b.signature = c.signature;
    b.channels = c.channels;
    b.cell(0, 63, c.channels - 1).period = 428;  // the last cell of the pattern
    // A pattern takes 64 * channels * 4 bytes, 1024 for four channels and 2048 for eight. A wrong
    // channel count would start the sample at the wrong offset and miss these nines.
    b.samples[1].data = {9, 9};
    ModuleRecord* m = load(b);
    ASSERT_NE(m, nullptr) << c.signature;
    EXPECT_EQ(m->channels, c.channels);
    EXPECT_EQ(m->patterns[0][64 * c.channels - 1].note, 37) << c.signature;
    EXPECT_EQ(m->sampleStart[1][0], 9) << c.signature;
    vorn::MODFreeModule(m);
  }
}

TEST_F(ModuleLoader, SamplePointersAndLoops) {
  // Lengths and loops are words in the file, bytes in the record.
  struct Case {
    const char* what;
    uint16_t bytes, loop_start_words, loop_length_words;
    int want_end, want_loop;  // offsets from the sample's start
  };
  // The end is twice the sum of loop start and length, limited to the sample: (10 + 2) * 2 = 24,
  // while (40 + 20) * 2 = 120 is cut to 100. A loop pointer equal to the end means no loop, the
  // convention the mixer uses too.
  const Case cases[] = {
      {"no loop", 100, 0, 0, 100, 100},
      {"loop of one word plays to the full length", 100, 10, 1, 100, 100},
      {"loop of two words ends at loop start + 4", 100, 10, 2, 24, 20},
      {"ordinary loop", 2048, 512, 512, 2048, 1024},
      {"bytes behind the loop end are never played", 2048, 0, 256, 512, 0},
      {"loop reaching past the end is cut there", 100, 40, 20, 100, 80},
      {"loop starting past the end is no loop", 100, 60, 20, 100, 100},
  };
  for (const Case& c : cases) {
    ModuleBuilder b;
    b.samples[3] = FileSample{std::vector<int8_t>(c.bytes, 5), 40, c.loop_start_words, c.loop_length_words};
    ModuleRecord* m = load(b);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->sampleEnd[3] - m->sampleStart[3], c.want_end) << c.what;
    EXPECT_EQ(m->sampleLoop[3] - m->sampleStart[3], c.want_loop) << c.what;
    EXPECT_EQ(m->sampleVolume[3], 40) << c.what;
    vorn::MODFreeModule(m);
  }
}

TEST_F(ModuleLoader, EmptySamplesStayNullAndVolumesAreLimited) {
  ModuleBuilder b;
  b.samples[1].volume = 64;  // empty sample: its volume is not taken
  b.samples[2] = FileSample{{1, 2}, 200};
  b.samples[3] = FileSample{{1, 2}, 65};
  b.samples[4] = FileSample{{1, 2}, 64};
  ModuleRecord* m = load(b);
  ASSERT_NE(m, nullptr);
  // Cells use sample 0 for none, so entry 0 has no data.
  EXPECT_EQ(m->sampleStart[0], nullptr);
  EXPECT_EQ(m->sampleStart[1], nullptr);
  EXPECT_EQ(m->sampleEnd[1], nullptr);
  EXPECT_EQ(m->sampleLoop[1], nullptr);
  EXPECT_EQ(m->sampleVolume[1], 0);
  EXPECT_EQ(m->sampleVolume[2], 64);
  EXPECT_EQ(m->sampleVolume[3], 64);
  EXPECT_EQ(m->sampleVolume[4], 64);
  vorn::MODFreeModule(m);
}

TEST_F(ModuleLoader, BadFilesAreRefusedWithNothingLeftBehind) {
  struct Case {
    const char* what;
    void (*spoil)(ModuleBuilder&);
  };
  // The whole file is 1084 + 1024 + 100 bytes, and each cut falls one byte short of completing its
  // part. The bad order entry sits at the last position, far behind a song length of 1, and is
  // still refused.
  const Case cases[] = {
      {"header short", [](ModuleBuilder& b) { b.cut_to = 1083; }},
      {"no signature", [](ModuleBuilder& b) { b.signature = "M!K!"; }},
      {"signature lower case", [](ModuleBuilder& b) { b.signature = "m.k."; }},
      {"pattern short", [](ModuleBuilder& b) { b.cut_to = 1084 + 1023; }},
      {"sample short", [](ModuleBuilder& b) { b.cut_to = 1084 + 1024 + 99; }},
      {"order entry above 127", [](ModuleBuilder& b) { b.orders[127] = 128; }},
      {"song length 0", [](ModuleBuilder& b) { b.song_length = 0; }},
      {"song length 129", [](ModuleBuilder& b) { b.song_length = 129; }},
  };
  // Taken before any load, so memory kept by a refusal at any stage shows as a difference.
  uint64_t before = pool_used();
  for (const Case& c : cases) {
    ModuleBuilder b;
    b.samples[1].data = std::vector<int8_t>(100, 1);
    c.spoil(b);
    int handle = open_bytes(b.bytes());
    EXPECT_EQ(vorn::MODLoadModule(handle), nullptr) << c.what;
    EXPECT_FALSE(is_open(handle)) << c.what;
    EXPECT_EQ(pool_used(), before) << c.what;
  }
  // The unspoilt module loads, and song length 128 is still a song.
  ModuleBuilder b;
  b.samples[1].data = std::vector<int8_t>(100, 1);
  b.song_length = 128;
  ModuleRecord* m = load(b);
  EXPECT_NE(m, nullptr);
  vorn::MODFreeModule(m);
  EXPECT_EQ(pool_used(), before);
}

TEST_F(ModuleLoader, AnUnopenedFileIsARefusal) {
  // Nothing was written to this test's fresh folder, so the result of the failed open goes
  // straight to the loader.
  EXPECT_EQ(vorn::MODLoadModule(vorn::dpmi::open("missing.dat")), nullptr);
  vorn::MODFreeModule(nullptr);  // does nothing
}

TEST_F(ModuleLoader, TheFileIsClosedAfterALoad) {
  ModuleBuilder b;
  int handle = open_bytes(b.bytes());
  ModuleRecord* m = vorn::MODLoadModule(handle);
  ASSERT_NE(m, nullptr);
  // Checked before the record is freed, so the closing is the load's own doing.
  EXPECT_FALSE(is_open(handle));
  vorn::MODFreeModule(m);
}

}  // namespace
