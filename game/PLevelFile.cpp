/*
 * Reads and writes the level format described in the header. ReadLevel walks the light block, the
 * object records and the path records in that order through the datacheck helpers, which check
 * each count and length against the bytes left and put the reason in error; reading stops at the
 * first failure. WriteLevel emits the same fields in the same order, with the further light
 * records as zero bytes, so ReadLevel can read its output.
 */
#include "game/PLevelFile.h"

#include <cstring>

#include "engine/files/PDataFile.h"
#include "engine/files/PDataFileChecks.h"

namespace levelfile {
namespace {

using datacheck::BytesLeft;
using datacheck::Fail;
using datacheck::ReadCount;
using datacheck::ReadFloats;
using datacheck::ReadText;

}  // namespace

gfx::D3DXMATRIX ToMatrix(const SPTransform& t) {
  gfx::D3DXMATRIX m;
  gfx::D3DXMatrixIdentity(&m);
  // Row 3 collects t3, t7 and t11, so the translation lands in the position row, and column 3
  // keeps the identity's 0, 0, 0, 1. For example, m[3][1] reads t[1 * 4 + 3], which is t7, the y
  // translation.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) m.m[row][column] = t[column * 4 + row];
  return m;
}

SPTransform Translation(float x, float y, float z) {
  // In file order these are the rows (1 0 0 x), (0 1 0 y) and (0 0 1 z).
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
}

bool ReadPath(CPDataFile& in, SPLevelPath& out, std::string& error) {
  if (!ReadText(in, "path description length", out.description, error)) return false;
  if (BytesLeft(in) < 4) return Fail(in, error, "the data ends before a path's closed flag");
  // The flag is kept as written; nothing limits it to 0 or 1.
  out.closed = in.ReadInt();
  int32_t count = 0;
  if (!ReadCount(in, "segment count", kSegmentSize, count, error)) return false;
  // The segments are sized from the checked count before any of them is read, so a failure partway
  // leaves the remaining segments zero-filled.
  out.segments.assign(static_cast<size_t>(count), {});
  for (auto& segment : out.segments)
    if (!ReadFloats(in, segment.data(), 12, "a path segment", error)) return false;
  return true;
}

bool ReadLevel(CPDataFile& in, SPLevelData& out, std::string& error) {
  // Reset first so that the lists and light of an earlier read cannot survive when this file has
  // fewer records.
  out = SPLevelData();
  // A level without a light record (a count of 0, or below it) keeps the
  // light of the level before.
  if (BytesLeft(in) < 4) return Fail(in, error, "the data ends before the light count");
  const int32_t lights = in.ReadInt();
  out.lightCount = lights;
  if (lights > 0) {
    if (BytesLeft(in) < 4) return Fail(in, error, "the data ends before the light colour");
    out.light.colour = static_cast<uint32_t>(in.ReadInt());
    if (!ReadFloats(in, out.light.transform.data(), 12, "the light transform", error)) return false;
    // The check divides instead of multiplying, so (lights - 1) * 28 cannot overflow. For example,
    // three lights need 2 * 28 = 56 bytes; with 50 left, 50 / 28 = 1 < 2 and the read fails.
    if ((lights - 1) > BytesLeft(in) / kExtraLightSize)
      return Fail(in, error, "the data ends inside the " + std::to_string(lights - 1) + " further lights");
    std::vector<uint8_t> skipped(static_cast<size_t>(lights - 1) * kExtraLightSize);
    if (!skipped.empty()) in.Read(skipped.data(), static_cast<int32_t>(skipped.size()));
  }

  int32_t objects = 0;
  if (!ReadCount(in, "object count", kMinObjectSize, objects, error)) return false;
  out.objects.resize(static_cast<size_t>(objects));
  for (auto& object : out.objects) {
    if (!ReadText(in, "object name length", object.name, error)) return false;
    if (!ReadFloats(in, object.transform.data(), 12, "an object transform", error)) return false;
  }

  int32_t paths = 0;
  if (!ReadCount(in, "path count", kMinPathSize, paths, error)) return false;
  out.paths.resize(static_cast<size_t>(paths));
  for (auto& path : out.paths)
    if (!ReadPath(in, path, error)) return false;
  return true;
}

void WriteFloat(CPDataFileWriter& out, float value) {
  int32_t bits;
  // The float's bit pattern goes out as a 32-bit integer, with no conversion of its value.
  std::memcpy(&bits, &value, 4);
  out.WriteInt(bits);
}

void WritePath(CPDataFileWriter& out, const SPLevelPath& path) {
  out.WriteString(path.description);
  out.WriteInt(path.closed);
  out.WriteInt(static_cast<int32_t>(path.segments.size()));
  for (const auto& segment : path.segments)
    for (float f : segment) WriteFloat(out, f);
}

void WriteLevel(CPDataFileWriter& out, const SPLevelData& level) {
  out.WriteInt(level.lightCount);
  if (level.lightCount > 0) {
    out.WriteInt(static_cast<int32_t>(level.light.colour));
    for (float f : level.light.transform) WriteFloat(out, f);
    // With a single light this vector is empty and no padding follows.
    const std::vector<uint8_t> zeros(static_cast<size_t>(level.lightCount - 1) * kExtraLightSize);
    out.Write(zeros.data(), static_cast<int32_t>(zeros.size()));
  }
  out.WriteInt(static_cast<int32_t>(level.objects.size()));
  for (const auto& object : level.objects) {
    out.WriteString(object.name);
    for (float f : object.transform) WriteFloat(out, f);
  }
  out.WriteInt(static_cast<int32_t>(level.paths.size()));
  for (const auto& path : level.paths) WritePath(out, path);
}

}  // namespace levelfile
