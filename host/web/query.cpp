#include "host/web/query.h"

#include <algorithm>

#include "host/options.h"

namespace host::web {
namespace {

enum class Goes { option, max_fps, background, tail, screen_dump, status };

struct QueryKey {
  std::string_view name;
  Goes goes;
};

// A new page option is one row here (and one in the desktop's table).
constexpr QueryKey kKeys[] = {
    {"time", Goes::option},     {"card", Goes::option},
    {"phosphor", Goes::option}, {"fps", Goes::option},
    {"press", Goes::option},    {"machine", Goes::option},
    {"view", Goes::option},     {"start", Goes::option},
    {"max-fps", Goes::max_fps}, {"background", Goes::background},
    {"tail", Goes::tail},       {"screen-dump", Goes::screen_dump},
    {"status", Goes::status},   {"explore", Goes::option},
    {"camera", Goes::option},   {"paused", Goes::option},
    {"frame", Goes::option},
};

std::string key_list() {
  std::string list;
  for (const QueryKey& k : kKeys) list += (list.empty() ? "" : ", ") + std::string(k.name);
  return list;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At most kMostShownChars characters of `text` (UTF-8), then an ellipsis if
// it was longer.
std::string clipped(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && chars++ == kMostShownChars) return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

void split_words(std::string_view text, std::vector<std::string>& out) {
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
}

}  // namespace

bool decode_component(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      int hi = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return true;
}

std::string clip_quoted(std::string_view message) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t open = message.find('\'', at);
    size_t close = open == std::string_view::npos ? open : message.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    out.append(message.substr(at, open + 1 - at)).append(clipped(message.substr(open + 1, close - open - 1)));
    out += '\'';
    at = close + 1;
  }
  return out.append(message.substr(at));
}

PageRequest parse_query(std::string_view query) {
  if (query.size() > kMostQueryChars)
    throw UsageError("the address is " + std::to_string(query.size()) + " characters long; the page takes at most " +
                     std::to_string(kMostQueryChars));
  PageRequest request;
  std::vector<std::string> tail;
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = std::min(query.find('&', at), query.size());
    std::string_view item = query.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    bool has_value = eq != std::string_view::npos;
    std::string name, value;
    if (!decode_component(item.substr(0, eq), name) || (has_value && !decode_component(item.substr(eq + 1), value)))
      throw UsageError("a broken %-escape in the address: " + clipped(item));
    auto key = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const QueryKey& k) { return k.name == name; });
    if (key == std::end(kKeys))
      throw UsageError("unknown option '" + clipped(name) + "' in the address (" + key_list() + ")");
    switch (key->goes) {
      case Goes::option: request.words.push_back("--" + name + (has_value ? "=" + value : "")); break;
      // 0 is the page's own; any other value is checked as the desktop's.
      case Goes::max_fps:
        if (has_value && value == "0")
          request.max_fps = kFlatOut;
        else
          request.words.push_back("--" + name + (has_value ? "=" + value : ""));
        break;
      case Goes::background:
        if (value != "play" && value != "pause")
          throw UsageError("background in the address: expected play or pause, not '" + clipped(value) + "'");
        request.background_play = value == "play";
        break;
      case Goes::tail: split_words(value, tail); break;
      case Goes::screen_dump:
      case Goes::status:
        if (!value.empty() && value != "1") throw UsageError(name + " in the address takes no value");
        (key->goes == Goes::status ? request.status : request.screen_dump) = true;
        break;
    }
  }
  if (!tail.empty()) {
    request.words.push_back("--");
    request.words.insert(request.words.end(), tail.begin(), tail.end());
  }
  return request;
}

Settings page_settings(std::string_view query, PageRequest& request) {
  request = parse_query(query);
  Settings settings;
  try {
    settings = parse_command_line(request.words);
  } catch (const UsageError& e) {
    throw UsageError(clip_quoted(e.what()));
  }
  settings.machine.root = "/";  // the data set is packed at /data
  // The page holds each frame back itself, waiting for the browser: the
  // machine's own hold would wait busily, the page's thread being the show's.
  if (settings.machine.max_fps > 0) request.max_fps = settings.machine.max_fps;
  settings.machine.max_fps = 0;
  return settings;
}

}  // namespace host::web
