// A program's --help text turned into a manual page, so that the page and
// the help are one source. The help is read in the shape GNU programs use:
//
//   Usage: NAME ...                      the synopsis
//   text                                 the description
//   Heading:                             a section (OPTIONS, EXIT STATUS, ...)
//     -h, --name=VALUE                   an option, its text indented below
//         text                           (or after two blanks on its line)
//     text                               a paragraph of the section
#pragma once

#include <string>
#include <string_view>

namespace manpage {

struct Page {
  std::string name;  // the program, also the page's title
  int section = 1;
  std::string version;  // "vorn 0.1.0", the page's footer
  std::string summary;  // the NAME line after "name \-"
  std::string extra;    // roff appended as it is (FILES, SEE ALSO, ...)
};

std::string help_to_roff(std::string_view help, const Page& page);

// Text for roff: backslashes and hyphens escaped, a leading dot or quote
// kept from being read as a request.
std::string escape(std::string_view text);

}  // namespace manpage
