// The readable source of a race track, read into the record that the race
// level file's writer (racing/world/PLevelFile.h) turns into the binary
// file. One statement a line; "#" starts a comment; words are separated by
// blanks.
//
//   header <h0> <h1> <h2> <h3>            the file's four header floats
//                                         (zeros when left out)
//   lights <count>                        light records to declare, written
//                                         as zeros (none when left out)
//   object <name> <x> <y> <z>             an object record: the position,
//          [<qx> <qy> <qz> <qw>           the rotation quaternion (0 0 0 1
//          [<sx> <sy> <sz>]]              when left out) and the scale
//                                         (1 1 1 when left out)
//   spline <name> open|closed             opens a spline
//   segment <start> <control1>            a Bezier segment of the open
//           <control2> <end>              spline, four points of x y z
//   end                                   closes the spline
//   circle <name> <cx> <cy> <z> <radius>  a closed spline of four segments
//                                         round the centre from the point
//                                         at +x, driven counter-clockwise
//                                         (so built clockwise)
//
// A race drives a path against the order its points are written in: the
// track lines' "next" links and their angles lead from each line to the
// one built before it. A segment list is therefore written in the reverse
// of the way of travel.
//
// The record names carry their meaning as the loader reads them: "player",
// "enemy...", "che<model>...,<seconds>", "chk<n>_<model>", "src_<key>",
// "stolb_start_left" and "stolb_start_right", any other name a model; the
// splines the race keeps are "c_path", "left" and "right".
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "racing/world/PLevelFile.h"
#include "tools/zrvmesh/MeshSource.h"

namespace tracksource {

namespace detail {

using meshsource::detail::ToFloats;

// The cubic Bezier handle length of a quarter circle, as a share of the
// radius.
constexpr float kQuarterHandle = 0.55228475f;

inline SPSplineRecord Circle(const std::string& name, float cx, float cy, float z, float radius) {
  SPSplineRecord spline;
  spline.name = name;
  spline.closed = true;
  const float h = radius * kQuarterHandle;
  // The quarter points clockwise from +x: the race drives them the other
  // way round.
  const float px[] = {1, 0, -1, 0}, py[] = {0, -1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    SPBezierSegment s;
    s.p0 = gfx::D3DXVECTOR3(cx + radius * px[i], cy + radius * py[i], z);
    s.p3 = gfx::D3DXVECTOR3(cx + radius * px[j], cy + radius * py[j], z);
    // The clockwise tangent at (x, y) on the circle is (y, -x).
    s.p1 = s.p0 + gfx::D3DXVECTOR3(py[i] * h, -px[i] * h, 0);
    s.p2 = s.p3 - gfx::D3DXVECTOR3(py[j] * h, -px[j] * h, 0);
    spline.segments.push_back(s);
  }
  return spline;
}

}  // namespace detail

inline bool ParseTrack(const std::string& text, racelevel::SPLevelFileData& level, std::string& error) {
  level = racelevel::SPLevelFileData();
  SPSplineRecord* open = nullptr;
  const bool read = meshsource::detail::ForEachStatement(text, [&](const std::vector<std::string>& words, int number) {
    const std::string& key = words[0];
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (open && key != "segment" && key != "end") return fail("a spline is open; \"end\" closes it");
    if (key == "header") {
      if (words.size() != 5 || !detail::ToFloats(words, 1, 4, level.header.data()))
        return fail("header <h0> <h1> <h2> <h3>");
    } else if (key == "lights") {
      float count = 0;
      if (words.size() != 2 || !detail::ToFloats(words, 1, 1, &count) || count < 0 || count > 1000 ||
          count != std::floor(count))
        return fail("lights <count of 0 to 1000>");
      level.lightCount = static_cast<int32_t>(count);
      level.lightTransform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    } else if (key == "object") {
      const size_t n = words.size();
      racelevel::SPLevelObject object;
      object.values = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
      if ((n != 5 && n != 9 && n != 12) || !detail::ToFloats(words, 2, n - 2, object.values.data()))
        return fail("object <name> <x> <y> <z> [<qx> <qy> <qz> <qw> [<sx> <sy> <sz>]]");
      object.name = words[1];
      level.objects.push_back(object);
    } else if (key == "spline") {
      if (words.size() != 3 || (words[2] != "open" && words[2] != "closed"))
        return fail("spline <name> open|closed");
      SPSplineRecord spline;
      spline.name = words[1];
      spline.closed = words[2] == "closed";
      level.splines.push_back(spline);
      open = &level.splines.back();
    } else if (key == "segment") {
      if (!open) return fail("a segment outside a spline");
      float f[12];
      if (words.size() != 13 || !detail::ToFloats(words, 1, 12, f))
        return fail("segment <start> <control1> <control2> <end>, each x y z");
      SPBezierSegment s;
      s.p0 = gfx::D3DXVECTOR3(f[0], f[1], f[2]);
      s.p1 = gfx::D3DXVECTOR3(f[3], f[4], f[5]);
      s.p2 = gfx::D3DXVECTOR3(f[6], f[7], f[8]);
      s.p3 = gfx::D3DXVECTOR3(f[9], f[10], f[11]);
      open->segments.push_back(s);
    } else if (key == "end") {
      if (!open || words.size() != 1) return fail("\"end\" without an open spline");
      open = nullptr;
    } else if (key == "circle") {
      float f[4];
      if (words.size() != 6 || !detail::ToFloats(words, 2, 4, f) || !(f[3] > 0.0f))
        return fail("circle <name> <cx> <cy> <z> <radius above 0>");
      level.splines.push_back(detail::Circle(words[1], f[0], f[1], f[2], f[3]));
    } else {
      return fail("unknown statement \"" + key + "\"");
    }
    return true;
  });
  if (!read) return false;
  if (open) {
    error = "the spline \"" + open->name + "\" is not closed with \"end\"";
    return false;
  }
  return true;
}

}  // namespace tracksource
