// Writes the scenes, texture sets and text pictures of the data set.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/forge/files.h"
#include "tools/forge/forge.h"
#include "tools/forge/scenes.h"
#include "tools/forge/texts.h"

namespace forge {

Scenes all_scenes() {
  Scenes s;
  opening_scenes(s);
  lounge_scenes(s);
  fire_scenes(s);
  sky_scenes(s);
  beach_scenes(s);
  ending_scenes(s);
  // Sorted first so that one pass finds a gap or a duplicate: numbers 0, 1, 1, 3 fail at position
  // 2.
  std::sort(s.begin(), s.end(), [](const SceneEntry& a, const SceneEntry& b) { return a.number < b.number; });
  for (int i = 0; i < static_cast<int>(s.size()); ++i)
    if (s[i].number != i) throw std::logic_error("scene " + std::to_string(i) + " is missing or twice");
  if (s.size() != 38) throw std::logic_error("the show has 38 scene files");
  return s;
}

namespace {

void write_textures(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const TextureSet& set : texture_sets()) {
    if (set.textures.empty() || set.textures.size() > kMaxTextures)
      throw std::logic_error("texture set " + set.name + " has a bad size");
    for (size_t n = 1; n <= set.textures.size(); ++n) {
      // No separator stands between the numbers, so set 1 file 11 and set 11 file 1 would both be
      // tex111.raw.
      std::string name = "tex" + std::to_string(set.number) + std::to_string(n) + ".raw";
      // Names are the set and file numbers run together; two sets must never meet.
      if (!names.insert(name).second) throw std::logic_error("two textures named " + name);
      // The note counts textures from 0, as the texture numbers in scenes do, while the file name
      // counts from 1.
      std::string note =
          "vorn texture set " + std::to_string(set.number) + " (" + set.name + ") number " + std::to_string(n - 1);
      write_file(dir / name, texture_file(set.textures[n - 1], note));
    }
  }
}

void write_texts(const std::filesystem::path& dir) {
  const auto& all = text_pictures();
  if (all.size() != 121) throw std::logic_error("the show has 121 text pictures");
  for (size_t n = 0; n < all.size(); ++n) {
    std::string note = "vorn text picture " + std::to_string(n) + ": " + all[n].words;
    // File names count from 1 and the notes from 0: picture 0 goes to text1.raw.
    write_file(dir / ("text" + std::to_string(n + 1) + ".raw"), text_file(render_text(all[n]), note));
  }
}

void write_scenes(const std::filesystem::path& dir) {
  std::map<int, size_t> set_size;
  for (const TextureSet& set : texture_sets()) set_size[set.number] = set.textures.size();
  // all_scenes() has checked the numbering before the first scene file is written, but a differing
  // texture count is found scene by scene, after earlier files are out.
  for (const SceneEntry& e : all_scenes()) {
    // Every scene of a set declares the whole set, so loading order never matters.
    auto it = set_size.find(e.scene.texset());
    if (it == set_size.end() || static_cast<int>(it->second) != e.scene.texcount())
      throw std::logic_error(e.scene.title() + ": texture count differs from its set");
    // text() checks the scene and throws on a bad one before write_file() is entered, so no file
    // is written for it.
    write_file(dir / ("scene" + std::to_string(e.number + 1) + ".wrl"), e.scene.text(e.number));
  }
}

}  // namespace

void write_pictures(const std::filesystem::path& dir) {
  write_textures(dir);
  write_texts(dir);
  write_scenes(dir);
}

}  // namespace forge
