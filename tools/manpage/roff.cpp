#include "tools/manpage/roff.h"

#include <cctype>
#include <vector>

namespace manpage {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

size_t indent_of(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}

std::string_view trimmed(std::string_view line) {
  line.remove_prefix(indent_of(line));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// "Exit status:" alone on its line, not indented.
bool is_heading(std::string_view line) {
  return !line.empty() && line[0] != ' ' && line.back() == ':' && line.find(": ") == std::string_view::npos &&
         line.size() < 40;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "-h, --help" or "--wav=OUT" or "--wav OUT": names bold, values italic.
std::string option_term(std::string_view term) {
  std::string out;
  while (!term.empty()) {
    size_t comma = term.find(", ");
    std::string_view part = term.substr(0, comma);
    // A value that may be left out stands in brackets: --name[=VALUE].
    size_t value = part.find_first_of("[= ");
    const bool optional = value != std::string_view::npos && part[value] == '[' && part.back() == ']';
    out += "\\fB" + escape(part.substr(0, value)) + "\\fR";
    if (optional) {
      std::string_view inner = part.substr(value + 1, part.size() - value - 2);  // "=VALUE"
      out += '[';
      out += escape(inner.substr(0, 1));
      out += "\\fI";
      out += escape(inner.substr(1));
      out += "\\fR]";
    } else if (value != std::string_view::npos) {
      out += escape(part.substr(value, 1)) + "\\fI" + escape(part.substr(value + 1)) + "\\fR";
    }
    if (comma == std::string_view::npos) break;
    out += ", ";
    term.remove_prefix(comma + 2);
  }
  return out;
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string help_to_roff(std::string_view help, const Page& page) {
  std::string out = ".TH " + upper(page.name) + " " + std::to_string(page.section) + " \"\" \"" + page.version +
                    "\" \"" + (page.section == 6 ? "Games" : "User Commands") + "\"\n";
  out += ".SH NAME\n" + escape(page.name) + " \\- " + escape(page.summary) + "\n";
  std::vector<std::string_view> lines = lines_of(help);
  size_t i = 0;
  if (!lines.empty() && lines[0].rfind("Usage: ", 0) == 0) {
    std::string_view usage = lines[0].substr(7);
    size_t blank = usage.find(' ');
    out += ".SH SYNOPSIS\n.B " + escape(usage.substr(0, blank)) + "\n";
    if (blank != std::string_view::npos) out += escape(trimmed(usage.substr(blank))) + "\n";
    i = 1;
  }
  // in_text: the last line was a paragraph's, so a line starting with "-"
  // that follows it continues the paragraph and is no option.
  bool in_section = false, new_paragraph = false, in_option = false, in_text = false;
  bool in_description = false;  // options met there get a section of their own
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (trimmed(line).empty()) {
      new_paragraph = true, in_text = false;
      continue;
    }
    if (is_heading(line)) {
      out += ".SH " + upper(line.substr(0, line.size() - 1)) + "\n";
      in_section = true, new_paragraph = false, in_option = false, in_text = false, in_description = false;
      continue;
    }
    if (!in_section) {
      out += ".SH DESCRIPTION\n";
      in_section = true, new_paragraph = false, in_description = true;
    }
    const size_t indent = indent_of(line);
    if (!in_text && indent > 0 && indent <= 4 && line[indent] == '-') {
      if (in_description) out += ".SH OPTIONS\n", in_description = false;
      std::string_view item = line.substr(indent);
      size_t gap = item.find("  ");
      out += ".TP\n" + option_term(item.substr(0, gap)) + "\n";
      if (gap != std::string_view::npos) out += escape(trimmed(item.substr(gap))) + "\n";
      in_option = true, new_paragraph = false;
      continue;
    }
    if (in_option && indent > 2 && !new_paragraph) {
      out += escape(trimmed(line)) + "\n";
      continue;
    }
    if (new_paragraph || in_option) out += ".PP\n";
    out += escape(trimmed(line)) + "\n";
    in_option = false, new_paragraph = false, in_text = true;
  }
  out += page.extra;
  if (!page.extra.empty() && page.extra.back() != '\n') out += '\n';
  return out;
}

}  // namespace manpage
