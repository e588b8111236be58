// The race level files under "Data\Levels": every number a little-endian
// 32-bit integer or float, a string a 32-bit byte count and that many bytes
// with no terminator.
//
//   file          4 floats header (not used: the level area is fixed)
//                 int32 light count L
//                 if L > 0: a 4-byte field and 12 floats (a 3x4 transform)
//                 if L > 1: L - 1 further light records of 28 bytes
//                 int32 object count M, M x object record
//                 int32 spline count K, K x spline record
//   object        string name, 10 floats f0..f9 (position, rotation
//                 quaternion x y z w, scale; what they mean depends on the
//                 name, see CPLevel::Load)
//   spline        the path spline's record (SPSplineRecord): string name,
//                 int32 closed flag, int32 segment count S, S x 12 floats
//
// None of the light records' values is used; they are kept so that a file
// read and written again comes out the same. Nothing after the last spline
// record is read.
//
// The reader is the one way the loader reads the file: it checks every
// count and length against the bytes left before it allocates or reads, so
// a damaged or cut-short file is refused whole with a message naming the
// place. The writer is the one definition of the format that the track tool
// and the tests write with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/PSpline.h"

class CPDataFile;
class CPDataFileWriter;

namespace racelevel {

constexpr int32_t kHeaderFloats = 4;
constexpr int32_t kObjectFloats = 10;
// The first light record: a 4-byte field and a 3x4 transform.
constexpr int32_t kFirstLightSize = 4 + 12 * 4;
// A further light record, kept as raw bytes.
constexpr int32_t kExtraLightSize = 28;
// The smallest object record (an empty name) and spline record (an empty
// name, the flag and no segments), and one segment.
constexpr int32_t kMinObjectSize = 4 + kObjectFloats * 4;
constexpr int32_t kMinSplineSize = 4 + 4 + 4;
constexpr int32_t kSegmentSize = 12 * 4;

struct SPLevelObject {
  std::string name;
  std::array<float, kObjectFloats> values{};
};

struct SPLevelFileData {
  std::array<float, kHeaderFloats> header{};
  // How many light records the file declares (0: none).
  int32_t lightCount = 0;
  // The first record's field and transform.
  uint32_t lightField = 0;
  std::array<float, 12> lightTransform{};
  // The further records, (lightCount - 1) x 28 bytes.
  std::vector<uint8_t> extraLights;
  std::vector<SPLevelObject> objects;
  std::vector<SPSplineRecord> splines;
};

// Reads a whole level from the file's read position. False, with the
// reason and the byte offset in `error`, when a count is negative, a count
// or a length needs more bytes than are left, or the data ends inside a
// record; `out` is then unspecified.
bool ReadLevelFile(CPDataFile& in, SPLevelFileData& out, std::string& error);

// A whole level. The further light records are written from extraLights,
// padded with zeros (or cut) to lightCount - 1 records.
void WriteLevelFile(CPDataFileWriter& out, const SPLevelFileData& level);

}  // namespace racelevel
