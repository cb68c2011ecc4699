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
//   explore    --explore or --explore=N no
//   camera     --camera=X,Y,Z,A,B,C    no
//   paused     --paused                no
//   tail       the show's command tail, words split at blanks
//   screen-dump, status                the page's test hooks (no value)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::web {

struct PageRequest {
  std::vector<std::string> words;  // for host::parse_command_line
  bool screen_dump = false;        // the final page as a PNG in <img id="screen-dump">
  bool status = false;             // the exit status and the sound's digest in <output>s
};

// `query` is the address's part after '?', without it, as the page has it
// (percent escapes, '+' for a blank). Throws host::UsageError.
PageRequest parse_query(std::string_view query);

// %XX escapes and '+' decoded; false for a broken escape.
bool decode_component(std::string_view text, std::string& out);

}  // namespace host::web
