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
// Physics source (object files whose name ends in "p3d"): the mesh
// statements object, vertex, triangle, end and transform, and in an object:
//   place x y z qx qy qz qw       its position and rotation quaternion
//   mass a b c m                  its mass shape and mass
//   geometry box a b c x y z qx qy qz qw m
//                                 a box standing on (x, y, z), sizes a b c
//   geometry cylinder length radius x y z qx qy qz qw m
//
// Frame source (one frame file of an animated render object): object,
// end, place, mass and geometry as above, and in an object:
//   box a b c x y z qx qy qz qw m its box (used when m is above 0)
//   frametime seconds             the time of each of its frames
//   frame                         opens a frame; vertex and triangle
//                                 statements that follow belong to it
// A frame file holds exactly one root object.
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

inline bool ParseVertex(const std::vector<std::string>& w, SPVertex& v) {
  float f[10] = {};
  if ((w.size() != 9 && w.size() != 11) || !ToFloats(w, 1, w.size() - 1, f)) return false;
  v = SPVertex{f[0], f[1], f[2], f[3], f[4], f[5], objectfile::kVertexColour, 0, f[6], f[7], f[8], f[9]};
  return true;
}

// Appends the triangle's three indices, each one of the vertices'.
inline bool ParseTriangle(const std::vector<std::string>& w, size_t vertexCount, std::vector<uint16_t>& indices) {
  if (w.size() != 4) return false;
  for (size_t i = 1; i < 4; ++i) {
    size_t used = 0;
    unsigned long index = 0;
    try {
      index = std::stoul(w[i], &used);
    } catch (...) {
      used = 0;
    }
    if (used != w[i].size() || index >= vertexCount) return false;
    indices.push_back(static_cast<uint16_t>(index));
  }
  return true;
}

// A "vertex" or "triangle" statement of a mesh; an error text, or "".
inline std::string ParseVertexOrTriangle(const std::vector<std::string>& w, std::vector<SPVertex>& vertices,
                                         std::vector<uint16_t>& indices) {
  SPVertex v;
  if (w[0] == "vertex") {
    if (!ParseVertex(w, v)) return "vertex takes x y z nx ny nz u v [u2 v2]";
    vertices.push_back(v);
  } else if (!ParseTriangle(w, vertices.size(), indices)) {
    return "triangle takes three indices of the vertices before it";
  }
  return "";
}

// "a b c x y z qx qy qz qw m" from word `first` on.
inline bool ParseBoxRecord(const std::vector<std::string>& w, size_t first, objectfile::SPGeometryRecord& r) {
  float f[11];
  if (w.size() != first + 11 || !ToFloats(w, first, 11, f)) return false;
  r.kind = 0;
  r.size[0] = f[0], r.size[1] = f[1], r.size[2] = f[2];
  r.position = gfx::D3DXVECTOR3(f[3], f[4], f[5]);
  r.rotation = gfx::D3DXQUATERNION(f[6], f[7], f[8], f[9]);
  r.mass = f[10];
  return true;
}

// "geometry box ..." or "geometry cylinder length radius x y z qx qy qz qw m".
inline bool ParseGeometry(const std::vector<std::string>& w, objectfile::SPGeometryRecord& r) {
  if (w.size() >= 2 && w[1] == "box") return ParseBoxRecord(w, 2, r);
  float f[10];
  if (w.size() != 12 || w[1] != "cylinder" || !ToFloats(w, 2, 10, f)) return false;
  r.kind = 1;
  r.size[1] = f[0];
  r.radius = f[1];
  r.position = gfx::D3DXVECTOR3(f[2], f[3], f[4]);
  r.rotation = gfx::D3DXQUATERNION(f[5], f[6], f[7], f[8]);
  r.mass = f[9];
  return true;
}

// "transform <name> <twelve numbers>" appended; an error text, or "".
inline std::string ParseTransform(const std::vector<std::string>& w,
                                  std::vector<objectfile::SPNamedTransform>& transforms) {
  objectfile::SPNamedTransform entry;
  if (w.size() < 2 || !ToMatrix(w, 2, entry.transform)) return "transform takes a name and twelve numbers";
  entry.name = w[1];
  transforms.push_back(entry);
  return "";
}

inline bool ParsePlace(const std::vector<std::string>& w, gfx::D3DXVECTOR3& p, gfx::D3DXQUATERNION& q) {
  float f[7];
  if (w.size() != 8 || !ToFloats(w, 1, 7, f)) return false;
  p = gfx::D3DXVECTOR3(f[0], f[1], f[2]);
  q = gfx::D3DXQUATERNION(f[3], f[4], f[5], f[6]);
  return true;
}

inline bool ParseMass(const std::vector<std::string>& w, objectfile::SPGeometryRecord& r) {
  float f[4];
  if (w.size() != 5 || !ToFloats(w, 1, 4, f)) return false;
  r.size[0] = f[0], r.size[1] = f[1], r.size[2] = f[2];
  r.mass = f[3];
  return true;
}

}  // namespace detail

// Records that nest: statements open and close them, each closed record
// going to its parent or to the top list.
template <class Record, class Statement>
bool ParseNested(const std::string& text, std::vector<Record>& top, std::string& error, Statement statement) {
  std::vector<Record> open;
  const bool ok = detail::ForEachStatement(text, [&](const std::vector<std::string>& w, int line) {
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    };
    if (w[0] == "object") {
      if (w.size() != 2) return fail("object takes a name");
      open.emplace_back();
      open.back().name = w[1];
    } else if (w[0] == "end") {
      if (open.empty()) return fail("end without object");
      Record done = std::move(open.back());
      open.pop_back();
      (open.empty() ? top : open.back().children).push_back(std::move(done));
    } else {
      const std::string why = statement(w, open.empty() ? nullptr : &open.back());
      if (!why.empty()) return fail(why);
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

inline bool ParseMesh(const std::string& text, std::vector<objectfile::SPMeshRecord>& objects,
                      std::vector<objectfile::SPNamedTransform>& transforms, std::string& error) {
  using objectfile::SPMeshRecord;
  return ParseNested<SPMeshRecord>(text, objects, error, [&](const std::vector<std::string>& w,
                                                             SPMeshRecord* o) -> std::string {
    const std::string& op = w[0];
    if (op == "transform") return detail::ParseTransform(w, transforms);
    if (!o) return op + " outside an object";
    float f[6];
    if (op == "vertex" || op == "triangle") {
      return detail::ParseVertexOrTriangle(w, o->vertices, o->indices);
    } else if (op == "box") {
      if (w.size() != 7 || !detail::ToFloats(w, 1, 6, f)) return "box takes cx cy cz hx hy hz";
      o->boxes.push_back({gfx::D3DXVECTOR4(f[0], f[1], f[2], 0), gfx::D3DXVECTOR4(f[3], f[4], f[5], 0)});
    } else {
      return "unknown statement " + op;
    }
    return "";
  });
}

inline bool ParsePhysics(const std::string& text, std::vector<objectfile::SPPhysicsRecord>& objects,
                         std::vector<objectfile::SPNamedTransform>& transforms, std::string& error) {
  using objectfile::SPPhysicsRecord;
  return ParseNested<SPPhysicsRecord>(text, objects, error, [&](const std::vector<std::string>& w,
                                                                SPPhysicsRecord* o) -> std::string {
    const std::string& op = w[0];
    if (op == "transform") return detail::ParseTransform(w, transforms);
    if (!o) return op + " outside an object";
    objectfile::SPGeometryRecord g;
    if (op == "vertex" || op == "triangle") {
      return detail::ParseVertexOrTriangle(w, o->vertices, o->indices);
    } else if (op == "place") {
      if (!detail::ParsePlace(w, o->position, o->rotation)) return "place takes x y z qx qy qz qw";
    } else if (op == "mass") {
      if (!detail::ParseMass(w, o->mass)) return "mass takes a b c m";
    } else if (op == "geometry") {
      if (!detail::ParseGeometry(w, g)) return "geometry takes box a b c x y z qx qy qz qw m, or cylinder "
                                                "length radius x y z qx qy qz qw m";
      o->geometries.push_back(g);
    } else {
      return "unknown statement " + op;
    }
    return "";
  });
}

inline bool ParseFrame(const std::string& text, objectfile::SPAnimatedRecord& root, std::string& error) {
  using objectfile::SPAnimatedRecord;
  std::vector<SPAnimatedRecord> top;
  const bool ok = ParseNested<SPAnimatedRecord>(text, top, error, [&](const std::vector<std::string>& w,
                                                                     SPAnimatedRecord* o) -> std::string {
    const std::string& op = w[0];
    if (!o) return op + " outside an object";
    objectfile::SPGeometryRecord g;
    float seconds = 0;
    if (op == "frame") {
      if (w.size() != 1) return "frame takes nothing";
      o->frames.emplace_back();
      o->frames.back().number = static_cast<int32_t>(o->frames.size() - 1);
    } else if (op == "vertex" || op == "triangle") {
      if (o->frames.empty()) return op + " outside a frame";
      return detail::ParseVertexOrTriangle(w, o->frames.back().vertices, o->frames.back().indices);
    } else if (op == "frametime") {
      if (w.size() != 2 || !detail::ToFloats(w, 1, 1, &seconds)) return "frametime takes seconds";
      o->storedFrameTime = seconds / vertexanimation::kFrameTimeUnit;
    } else if (op == "place") {
      if (!detail::ParsePlace(w, o->position, o->rotation)) return "place takes x y z qx qy qz qw";
    } else if (op == "mass") {
      if (!detail::ParseMass(w, o->mass)) return "mass takes a b c m";
    } else if (op == "box") {
      if (!detail::ParseBoxRecord(w, 1, o->box)) return "box takes a b c x y z qx qy qz qw m";
    } else if (op == "geometry") {
      if (!detail::ParseGeometry(w, g)) return "geometry takes box ... or cylinder ...";
      o->geometries.push_back(g);
    } else {
      return "unknown statement " + op;
    }
    return "";
  });
  if (!ok) return false;
  if (top.size() != 1) {
    error = "a frame file holds one root object, not " + std::to_string(top.size());
    return false;
  }
  root = std::move(top.front());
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
