// The readable source of a shooter level, read into the record that the
// level file's writer (game/PLevelFile.h) turns into the binary file. One
// statement a line; "#" starts a comment; words are separated by blanks.
// Coordinates are written as the level file holds them: mirrored in x
// against the game's world (an object at x = 2 shows at x = -2).
//
//   light <red> <green> <blue>            the level light, colour bytes 0-255,
//         [t0 ... t11]                    shining along the transform's -z
//                                         (identity when left out)
//   object <name> <x> <y> <z>             a level object (mesh name without
//                                         ".rdf") placed with no rotation
//   object <name> matrix t0 ... t11       the same with a whole transform:
//                                         three rows of [rotation | translation]
//   path <description> open|closed        opens a path; the description is
//                                         mesh-count-spacing-speed-mode-step
//   segment x1 y1 z1 ... x4 y4 z4         a segment of the open path: start,
//                                         end, then the two handles
//   end                                   closes the path
//
// The object "endlevel" marks the end of the level, "player" is skipped by
// the game (the ship is loaded on its own).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "game/PLevelFile.h"

namespace levelsource {

namespace detail {

inline bool ToFloats(const std::vector<std::string>& words, size_t first, size_t count, float* out) {
  if (words.size() != first + count) return false;
  for (size_t i = 0; i < count; ++i) {
    const std::string& w = words[first + i];
    size_t used = 0;
    try {
      out[i] = std::stof(w, &used);
    } catch (...) {
      return false;
    }
    if (used != w.size()) return false;
  }
  return true;
}

}  // namespace detail

inline bool ParseLevel(const std::string& text, levelfile::SPLevelData& level, std::string& error) {
  level = levelfile::SPLevelData();
  levelfile::SPLevelPath* open = nullptr;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) continue;
    const std::string& key = words[0];
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (open && key != "segment" && key != "end") return fail("a path is open; \"end\" closes it");
    if (key == "light") {
      if (level.lightCount > 0) return fail("a second light");
      float f[15];
      const bool plain = detail::ToFloats(words, 1, 3, f);
      if (!plain && !detail::ToFloats(words, 1, 15, f))
        return fail("light <red> <green> <blue> [t0 ... t11]");
      uint32_t colour = 0;
      for (int i = 0; i < 3; ++i) {
        if (f[i] < 0 || f[i] > 255) return fail("a colour byte out of 0-255");
        colour = colour << 8 | static_cast<uint32_t>(f[i]);
      }
      level.lightCount = 1;
      level.light.colour = colour;
      level.light.transform = levelfile::Translation(0, 0, 0);
      if (!plain)
        for (int i = 0; i < 12; ++i) level.light.transform[i] = f[3 + i];
    } else if (key == "object") {
      if (words.size() < 2) return fail("object <name> ...");
      levelfile::SPLevelObject object;
      object.name = words[1];
      float f[12];
      if (words.size() > 2 && words[2] == "matrix") {
        if (!detail::ToFloats(words, 3, 12, f)) return fail("object <name> matrix t0 ... t11");
        for (int i = 0; i < 12; ++i) object.transform[i] = f[i];
      } else {
        if (!detail::ToFloats(words, 2, 3, f)) return fail("object <name> <x> <y> <z>");
        object.transform = levelfile::Translation(f[0], f[1], f[2]);
      }
      level.objects.push_back(object);
    } else if (key == "path") {
      if (words.size() != 3 || (words[2] != "open" && words[2] != "closed"))
        return fail("path <description> open|closed");
      level.paths.push_back({words[1], words[2] == "closed" ? 1 : 0, {}});
      open = &level.paths.back();
    } else if (key == "segment") {
      if (!open) return fail("a segment outside a path");
      std::array<float, 12> segment;
      if (!detail::ToFloats(words, 1, 12, segment.data())) return fail("segment x1 y1 z1 ... x4 y4 z4");
      open->segments.push_back(segment);
    } else if (key == "end") {
      if (!open || words.size() != 1) return fail("\"end\" without an open path");
      open = nullptr;
    } else {
      return fail("unknown statement \"" + key + "\"");
    }
  }
  if (open) {
    error = "the path \"" + open->description + "\" is not closed with \"end\"";
    return false;
  }
  return true;
}

}  // namespace levelsource
