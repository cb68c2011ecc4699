// The 121 text pictures: captions over scenes and text screens on black.
#pragma once

#include <string>
#include <vector>

#include "tools/forge/picture.h"

namespace forge {

struct TextPicture {
  std::string words;  // lines separated by '/'
  bool screen;        // a text screen of its own rather than a caption
};

// Picture n of the show (file n + 1), n = 0..120.
const std::vector<TextPicture>& text_pictures();
Picture render_text(const TextPicture& t);

}  // namespace forge
