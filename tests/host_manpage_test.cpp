// The manual pages are written from the programs' --help: the converter on
// small help texts of each shape, and the built pages against the options.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/options.h"
#include "tools/manpage/roff.h"

namespace {

const manpage::Page kPage{"prog", 1, "prog 1.0", "does things", ".SH SEE ALSO\nother(1)\n"};
const std::string kHead = ".TH PROG 1 \"\" \"prog 1.0\" \"User Commands\"\n.SH NAME\nprog \\- does things\n";

struct Case {
  const char* name;
  const char* help;
  const char* roff;  // between the head and the extra sections
};

TEST(ManPage, HelpShapesBecomeSections) {
  const Case cases[] = {
      {"headed sections, option text on the next lines",
       "Usage: prog [OPTION]...\nDoes things.\n\nOptions:\n  --time=real|virtual\n      the clock;\n      virtual "
       "is fast\n  -h, --help\n      this text\n\nExit status:\n  0 done, 64 bad usage.\n",
       ".SH SYNOPSIS\n.B prog\n[OPTION]...\n.SH DESCRIPTION\nDoes things.\n.SH OPTIONS\n.TP\n"
       "\\fB\\-\\-time\\fR=\\fIreal|virtual\\fR\nthe clock;\nvirtual is fast\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
       "this text\n.SH EXIT STATUS\n0 done, 64 bad usage.\n"},
      {"options after the description, text after two blanks, a closing paragraph",
       "Usage: prog FILE\nPlays FILE.\n\n  --wav OUT    write OUT\n               instead\n  --help       this\n\n"
       "Without --wav it plays.\n",
       ".SH SYNOPSIS\n.B prog\nFILE\n.SH DESCRIPTION\nPlays FILE.\n.SH OPTIONS\n.TP\n\\fB\\-\\-wav\\fR \\fIOUT\\fR\n"
       "write OUT\ninstead\n.TP\n\\fB\\-\\-help\\fR\nthis\n.PP\nWithout \\-\\-wav it plays.\n"},
      {"a value that may be left out", "Usage: prog\n\nOptions:\n  --explore[=N]\n      a scene\n",
       ".SH SYNOPSIS\n.B prog\n.SH OPTIONS\n.TP\n\\fB\\-\\-explore\\fR[=\\fIN\\fR]\na scene\n"},
      {"a paragraph line that starts with a dash stays in the paragraph",
       "Data:\n  The first of:\n  --data=DIR; then VORN_DATA.\n",
       ".SH DATA\nThe first of:\n\\-\\-data=DIR; then VORN_DATA.\n"},
      {"roff's own characters are escaped", "Usage: prog\n.hidden \\ 'quoted\n",
       ".SH SYNOPSIS\n.B prog\n.SH DESCRIPTION\n\\&.hidden \\e 'quoted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manpage::help_to_roff(c.help, kPage), kHead + c.roff + kPage.extra);
  }
}

std::string built(const char* name) {
  std::ifstream in(std::filesystem::path(VORN_BINARY_DIR) / "packaging" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ManPage, TheBuiltPageOfVornNamesEveryOption) {
  const std::string page = built("vorn.6");
  ASSERT_EQ(page.rfind(".TH VORN 6 ", 0), 0u) << "the build writes packaging/vorn.6";
  for (const host::Option& o : host::options())
    EXPECT_NE(page.find("\\fB\\-\\-" + manpage::escape(o.name) + "\\fR"), std::string::npos) << o.name;
  for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH DATA SET", ".SH EXIT STATUS", ".SH FILES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
}

TEST(ManPage, TheBuiltPageOfVornModHasItsSynopsisAndOptions) {
  const std::string page = built("vorn-mod.1");
  ASSERT_EQ(page.rfind(".TH VORN-MOD 1 ", 0), 0u) << "the build writes packaging/vorn-mod.1";
  EXPECT_NE(page.find(".SH SYNOPSIS\n.B vorn\\-mod\n"), std::string::npos);
  EXPECT_NE(page.find("\\fB\\-\\-help\\fR"), std::string::npos);
}

}  // namespace
