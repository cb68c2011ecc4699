// The page's address as a command line. The query string takes the desktop
// options that make sense in a page, with the same names and values, and
// turns them into the words the desktop's parser reads: time=virtual becomes
// --time=virtual. Nothing else of the address gets in: a key outside the
// table is a usage error, and the tail's words come after "--", so they can
// never become options.
//
//   key        goes to                 repeatable
//   time       --time=VALUE            no
//   card       --card=VALUE            no
//   phosphor   --phosphor=VALUE        no
//   fps        --fps=VALUE             no
//   press      --press=VALUE           yes
//   machine    --machine=VALUE         no
//   view       --view=VALUE            no
//   max-fps    --max-fps=VALUE, or 0: flat out (the page paces the frames itself)
//   background play: a hidden page goes on playing (pause: it pauses, the default)
//   explore    --explore or --explore=N no
//   camera     --camera=X,Y,Z,A,B,C    no
//   paused     --paused                no
//   tail       the show's command tail, words split at blanks
//   screen-dump, status                the page's test hooks (no value)
//
// A message quotes at most kMostShownChars of a value, and a query longer
// than kMostQueryChars is refused whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"

namespace host::web {

constexpr size_t kMostQueryChars = 4096;
constexpr size_t kMostShownChars = 80;

// How the page paces the show's frames in real time.
constexpr int kEveryRefresh = -1;  // at most one a display refresh (the default)
constexpr int kFlatOut = 0;        // as fast as they come, as the desktop by default

struct PageRequest {
  std::vector<std::string> words;  // for host::parse_command_line
  int max_fps = kEveryRefresh;     // or kFlatOut, or at most so many frames a second
  bool background_play = false;    // a hidden page goes on playing instead of pausing
  bool screen_dump = false;        // the final page as a PNG in <img id="screen-dump">
  bool status = false;             // the exit status and the sound's digest in <output>s
};

// `query` is the address's part after '?', without it, as the page has it
// (percent escapes, '+' for a blank). Throws host::UsageError.
PageRequest parse_query(std::string_view query);

// The show's settings for a query: parse_query, then the desktop's parser
// on its words, with the page's own parts taken out (the data set's place,
// the frame pacing). Throws host::UsageError, its message clipped.
Settings page_settings(std::string_view query, PageRequest& request);

// Every '...'-quoted part of a message longer than kMostShownChars cut to
// that many characters and an ellipsis.
std::string clip_quoted(std::string_view message);

// %XX escapes and '+' decoded; false for a broken escape.
bool decode_component(std::string_view text, std::string& out);

}  // namespace host::web
