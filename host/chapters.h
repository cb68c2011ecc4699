// Chapters: the rows of the show's script, reached from the window by host
// keys (host/host_keys.h) that never reach the emulated keyboard. PageDown goes to the next
// row, PageUp to the previous one, Home back to the show's beginning. The
// show is then started afresh at that row (--start), so that it stands
// there as in a whole run; the window names the row for a while.
#pragma once

#include <string>

namespace host {

enum class ChapterKey { next, previous, first };

// The row a key goes to from row `from` (an index; -1 before the first row
// has begun) of a script of `rows` rows: an index, or -1 where it goes
// nowhere (past the last row or before the first). Home gives 0, the
// show's beginning.
int chapter_target(ChapterKey key, int from, int rows);

// What the window says of a row for a while: "ROW 4.1", or "START" for the
// show's beginning (an empty label).
std::string chapter_line(const std::string& label);

}  // namespace host
