#include "host/web/query.h"

#include <algorithm>

#include "host/options.h"

namespace host::web {
namespace {

enum class Goes { option, tail, screen_dump, status };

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
    {"tail", Goes::tail},       {"screen-dump", Goes::screen_dump},
    {"status", Goes::status},   {"explore", Goes::option},
    {"camera", Goes::option},   {"paused", Goes::option},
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

PageRequest parse_query(std::string_view query) {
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
      throw UsageError("a broken %-escape in the address: " + std::string(item));
    auto key = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const QueryKey& k) { return k.name == name; });
    if (key == std::end(kKeys)) throw UsageError("unknown option '" + name + "' in the address (" + key_list() + ")");
    switch (key->goes) {
      case Goes::option: request.words.push_back("--" + name + (has_value ? "=" + value : "")); break;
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

}  // namespace host::web
