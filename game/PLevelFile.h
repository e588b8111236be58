// The shooter's level files under "Data\Levels": every number a little-endian
// 32-bit integer or float, a string a 32-bit byte count and that many bytes
// with no terminator.
//
//   file         int32 light count L
//                if L > 0: uint32 colour (red bits 16-23, green 8-15, blue
//                0-7; the top byte is not used) and a transform
//                if L > 1: L - 1 further light records of 28 bytes, not used
//                int32 object count N, N x { string name (no extension),
//                transform }
//                int32 path count P, P x path record
//   path record  string description, int32 closed flag, int32 segment count
//                S, S x 12 floats (per segment the points P1, P2, P3, P4:
//                start, end, then the two handles)
//   transform    12 floats t0..t11: the three rows of a 3x4 matrix
//                [rotation | translation], so t3, t7, t11 are x, y, z
//
// Nothing after the last path record is read. The files are authored
// mirrored in x against the game's world; the reader keeps the numbers as
// written and the level mirrors them as it places things.
//
// The reader checks every count and length against the bytes left, so a
// damaged file is refused with a message naming the place instead of being
// read as garbage or making a huge allocation. The writer below is the one
// definition of the format that the level tool and the tests write with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/D3DX9Math.h"

class CPDataFile;
class CPDataFileWriter;

namespace levelfile {

// The twelve floats of a transform in file order.
using SPTransform = std::array<float, 12>;

constexpr int32_t kTransformSize = 12 * 4;
// A further light record, skipped unread.
constexpr int32_t kExtraLightSize = 28;
// One segment: four points of three floats.
constexpr int32_t kSegmentSize = 12 * 4;
// The smallest object record (an empty name and a transform) and path
// record (an empty description, the flag and no segments).
constexpr int32_t kMinObjectSize = 4 + kTransformSize;
constexpr int32_t kMinPathSize = 4 + 4 + 4;

struct SPLevelLight {
  uint32_t colour = 0;
  SPTransform transform{};
};

struct SPLevelObject {
  std::string name;
  SPTransform transform{};
};

struct SPLevelPath {
  // "mesh-count-spacing-speed-mode-step", read by the path itself.
  std::string description;
  int32_t closed = 0;
  // Per segment P1 (x y z), P2, P3, P4 as written.
  std::vector<std::array<float, 12>> segments;
};

struct SPLevelData {
  // The first light record; lightCount says how many the file declares
  // (0: none, the level keeps its light).
  int32_t lightCount = 0;
  SPLevelLight light;
  std::vector<SPLevelObject> objects;
  std::vector<SPLevelPath> paths;
};

// The transform as a row-vector 4x4 matrix (position row last): rows
// (t0 t4 t8 0), (t1 t5 t9 0), (t2 t6 t10 0), (t3 t7 t11 1).
gfx::D3DXMATRIX ToMatrix(const SPTransform& t);
// The identity rotation with a translation.
SPTransform Translation(float x, float y, float z);

// Reads a whole level from the file's read position. False, with the reason
// and the byte offset in `error`, when a count is negative, a count or a
// length needs more bytes than are left, or the data ends inside a record;
// `out` is then unspecified.
bool ReadLevel(CPDataFile& in, SPLevelData& out, std::string& error);
// One path record, with the same checks.
bool ReadPath(CPDataFile& in, SPLevelPath& out, std::string& error);

void WriteFloat(CPDataFileWriter& out, float value);
void WritePath(CPDataFileWriter& out, const SPLevelPath& path);
// A whole level. lightCount records are declared; the first is `light`, the
// others are written as zero bytes (the reader skips them).
void WriteLevel(CPDataFileWriter& out, const SPLevelData& level);

}  // namespace levelfile
