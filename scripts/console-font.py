#!/usr/bin/env python3
"""Writes host/console_font.cpp: the 8 x 8 glyphs of code page 437, taken from
the VGA8 console fonts of Debian's console-setup-linux package (public domain,
as its copyright file says) through the Unicode tables those fonts carry.
FullGreek-VGA8 keeps the double-line box glyphs apart from the single ones
(Uni2-VGA8 folds them together); Uni2-VGA8 gives the few letters it lacks.

    scripts/console-font.py [FONT_FOLDER]   # default: /usr/share/consolefonts

Run it only to change the font; the table it writes is committed.
"""
import gzip
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT_FOLDER = "/usr/share/consolefonts"
FONTS = ["FullGreek-VGA8.psf.gz", "Uni2-VGA8.psf.gz"]  # the first that has a glyph gives it
# Shapes the font holds under a neighbouring code point.
SAME_SHAPE = {0x25BA: 0x25B6, 0x25C4: 0x25C0}
# The few that font lacks, drawn here in its style (bit 7 leftmost).
DRAWN = {
    0x20A7: bytes([0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7]),  # peseta
    0x2310: bytes([0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00]),  # reversed not
    0x221E: bytes([0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00]),  # infinity
    0x2229: bytes([0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00, 0x00]),  # intersection
    0x2261: bytes([0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00]),  # identical to
}


def read_psf1(path):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 8 or not mode & 0x02:
        sys.exit(f"{path}: needs 8-row glyphs and a Unicode table")
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + i * 8:12 + i * 8] for i in range(count)]
    table, pos = {}, 4 + count * 8
    for index in range(count):
        in_sequence = False
        while True:
            code = int.from_bytes(data[pos:pos + 2], "little")
            pos += 2
            if code == 0xFFFF:
                break
            if code == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(code, index)
    return glyphs, table


def cp437_glyphs():
    # The console's own table of what each byte shows.
    source = (ROOT / "pc/cp437.cpp").read_text(encoding="utf-8")
    body = source[source.index("kGlyphs = {"):source.index("};")]
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
    if len(strings) != 256:
        sys.exit(f"pc/cp437.cpp: {len(strings)} glyphs, not 256")
    return [s.encode().decode("unicode_escape").encode("latin-1").decode("utf-8") for s in strings]


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else FONT_FOLDER)
    fonts = [read_psf1(folder / name) for name in FONTS]
    rows = []
    for byte, text in enumerate(cp437_glyphs()):
        code = SAME_SHAPE.get(ord(text), ord(text))
        found = [glyphs[table[code]] for glyphs, table in fonts if code in table]
        if code in DRAWN:
            rows.append(DRAWN[code])
        elif found:
            rows.append(found[0])
        else:
            sys.exit(f"no glyph for byte {byte:#04x} (U+{code:04X}) in {folder}")
    lines = ["// Written by scripts/console-font.py from " + " and ".join(FONTS) + " (Debian's",
             "// console-setup-linux, public domain) and the few glyphs the script draws itself;",
             "// do not edit by hand.",
             '#include "host/console_font.h"', "", "namespace host {", "", "// clang-format off",
             "const uint8_t kConsoleFont8x8[256][8] = {"]
    for byte, rows8 in enumerate(rows):
        cells = ", ".join(f"0x{b:02x}" for b in rows8)
        lines.append(f"    {{{cells}}},  // {byte:#04x}")
    lines += ["};", "// clang-format on", "", "}  // namespace host", ""]
    (ROOT / "host/console_font.cpp").write_text("\n".join(lines), encoding="utf-8")


if __name__ == "__main__":
    main()
