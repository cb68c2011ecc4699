/*
 * Builds picture files as byte vectors in memory, then writes them out. Both builders throw
 * logic_error on wrong picture dimensions before laying out a byte. Headers and notes are fitted
 * so that the pixels land at a fixed offset.
 */
#include "tools/forge/files.h"

#include <cstdio>
#include <stdexcept>

namespace forge {

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xff;
  b[at + 1] = (v >> 8) & 0xff;
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}

}  // namespace

std::vector<std::uint8_t> texture_file(const Picture& t, const std::string& note) {
  if (t.w != kTexSize || t.h != kTexSize) throw std::logic_error("texture is not 128 x 128");
  std::vector<std::uint8_t> b(kTexFileSize, 0);
  // File header and the 40-byte info header; a negative height means top-down.
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, kTexFileSize);
  put32(b, 10, kTexPixelsAt);
  put32(b, 14, 40);
  put32(b, 18, kTexSize);
  put32(b, 22, static_cast<std::uint32_t>(-kTexRows));
  put16(b, 26, 1);
  put16(b, 28, 8);
  put32(b, 34, kTexSize * kTexRows);
  put32(b, 38, 2835);  // 72 dpi
  put32(b, 42, 2835);
  put32(b, 46, 256);
  const Palette& pal = palette();
  // The 256 four-byte entries announced above end at byte 1077, hence the 1078 below. Stopping
  // after 46 characters leaves byte 1124 zero, so the note is always terminated.
  std::copy(pal.begin(), pal.end(), b.begin() + kTexPaletteAt);
  // The 47 bytes between colour table and pixels carry a readable note.
  for (std::size_t i = 0; i < note.size() && i < 46; ++i) b[1078 + i] = note[i];
  for (int y = 0; y < kTexRows; ++y)
    for (int x = 0; x < kTexSize; ++x)
      // Row 128 is never sampled; repeating row 0 keeps the picture tileable.
      b[kTexPixelsAt + y * kTexSize + x] = t.at(x, y % kTexSize);
  return b;
}

std::vector<std::uint8_t> text_file(const Picture& t, const std::string& note) {
  if (t.w != kTextW || t.h != kTextH) throw std::logic_error("text picture is not 128 x 64");
  std::string head = "P5\n# " + note;
  const std::string tail = "\n128 64\n255\n";
  if (head.size() + tail.size() > kTextPixelsAt) throw std::logic_error("note too long");
  // Spaces stretch the comment line until head and tail total 997 bytes. The opening takes 5 and
  // the tail 12, so a note may have up to 980; a newline in it would end the comment early.
  head.append(kTextPixelsAt - head.size() - tail.size(), ' ');
  head += tail;
  std::vector<std::uint8_t> b(head.begin(), head.end());
  b.insert(b.end(), t.px.begin(), t.px.end());
  return b;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes what is still buffered, so a full disk may show only here. fclose stands first
  // so that the file is closed even after a short write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace forge
