// The readable sources of the demo meshes and part animations, read into
// the records that the engine's writers turn into the binary files. One
// statement a line; "#" starts a comment; words are separated by blanks.
//
// Mesh source:
//   object <name>                 opens an object, inside the open one if any
//   vertex x y z nx ny nz u v     a vertex of the open object (the colour is
//                                 white; u2 v2 may follow)
//   triangle a b c                indices into the open object's vertices
//   box cx cy cz hx hy hz         a collision box: centre and half-extents
//   end                           closes the open object
//   transform <name> m11 m12 m13 m21 m22 m23 m31 m32 m33 m41 m42 m43
//                                 a named transform: the rows of a row-vector
//                                 matrix, the fourth row the translation
//
// Animation source:
//   track <object name>           opens the track of an object
//   key <duration> m11 m12 m13 m21 m22 m23 m31 m32 m33 m41 m42 m43
//                                 a key of the open track
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/PAnimationFile.h"
#include "engine/scene/PObjectFile.h"

namespace meshsource {

namespace detail {

// Splits the text into lines of words, comments removed; calls
// handle(words, lineNumber) for each line with words, stopping at false.
template <class Handler>
bool ForEachStatement(const std::string& text, Handler handle) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (!words.empty() && !handle(words, number)) return false;
  }
  return true;
}

inline bool ToFloats(const std::vector<std::string>& words, size_t first, size_t count, float* out) {
  if (words.size() < first + count) return false;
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

// Twelve floats: three rows and the translation row.
inline bool ToMatrix(const std::vector<std::string>& words, size_t first, gfx::D3DXMATRIX& m) {
  float f[12];
  if (words.size() != first + 12 || !ToFloats(words, first, 12, f)) return false;
  gfx::D3DXMatrixIdentity(&m);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) m.m[row][column] = f[row * 3 + column];
  return true;
}

}  // namespace detail

inline bool ParseMesh(const std::string& text, std::vector<objectfile::SPMeshRecord>& objects,
                      std::vector<objectfile::SPNamedTransform>& transforms, std::string& error) {
  // The open objects, outermost first; each is added to its parent (or the
  // file) when it closes.
  std::vector<objectfile::SPMeshRecord> open;
  const bool ok = detail::ForEachStatement(text, [&](const std::vector<std::string>& w, int line) {
    const std::string& op = w[0];
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    };
    if (op == "object") {
      if (w.size() != 2) return fail("object takes a name");
      open.emplace_back();
      open.back().name = w[1];
    } else if (op == "end") {
      if (open.empty()) return fail("end without object");
      objectfile::SPMeshRecord done = std::move(open.back());
      open.pop_back();
      (open.empty() ? objects : open.back().children).push_back(std::move(done));
    } else if (op == "vertex") {
      float f[10] = {};
      if (open.empty()) return fail("vertex outside an object");
      if ((w.size() != 9 && w.size() != 11) || !detail::ToFloats(w, 1, w.size() - 1, f))
        return fail("vertex takes x y z nx ny nz u v [u2 v2]");
      SPVertex v{f[0], f[1], f[2], f[3], f[4], f[5], objectfile::kVertexColour, 0, f[6], f[7], f[8], f[9]};
      open.back().vertices.push_back(v);
    } else if (op == "triangle") {
      if (open.empty()) return fail("triangle outside an object");
      if (w.size() != 4) return fail("triangle takes three indices");
      for (size_t i = 1; i < 4; ++i) {
        size_t used = 0;
        unsigned long index = 0;
        try {
          index = std::stoul(w[i], &used);
        } catch (...) {
          used = 0;
        }
        if (used != w[i].size() || index >= open.back().vertices.size())
          return fail("triangle index " + w[i] + " is not one of the object's vertices");
        open.back().indices.push_back(static_cast<uint16_t>(index));
      }
    } else if (op == "box") {
      float f[6];
      if (open.empty()) return fail("box outside an object");
      if (w.size() != 7 || !detail::ToFloats(w, 1, 6, f)) return fail("box takes cx cy cz hx hy hz");
      open.back().boxes.push_back(
          {gfx::D3DXVECTOR4(f[0], f[1], f[2], 0), gfx::D3DXVECTOR4(f[3], f[4], f[5], 0)});
    } else if (op == "transform") {
      objectfile::SPNamedTransform entry;
      if (w.size() < 2 || !detail::ToMatrix(w, 2, entry.transform))
        return fail("transform takes a name and twelve numbers");
      entry.name = w[1];
      transforms.push_back(entry);
    } else {
      return fail("unknown statement " + op);
    }
    return true;
  });
  if (!ok) return false;
  if (!open.empty()) {
    error = "object " + open.back().name + " is not closed";
    return false;
  }
  return true;
}

inline bool ParseAnimation(const std::string& text, std::vector<animationfile::SPAnimationTrack>& tracks,
                           std::string& error) {
  return detail::ForEachStatement(text, [&](const std::vector<std::string>& w, int line) {
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    };
    if (w[0] == "track") {
      if (w.size() != 2) return fail("track takes an object name");
      tracks.push_back({w[1], {}});
    } else if (w[0] == "key") {
      animationfile::SPAnimationKey key;
      if (tracks.empty()) return fail("key outside a track");
      if (!detail::ToFloats(w, 1, 1, &key.duration) || !detail::ToMatrix(w, 2, key.transform))
        return fail("key takes a duration and twelve numbers");
      tracks.back().keys.push_back(key);
    } else {
      return fail("unknown statement " + w[0]);
    }
    return true;
  });
}

}  // namespace meshsource
