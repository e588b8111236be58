/*
 * Reads and writes the level layout declared in the header. ReadLevelFile resets its output, then
 * reads the header floats, the light records, the object records and the spline records in that
 * order, checking each count against the bytes left before it sizes a vector. WriteLevelFile emits
 * the same fields in the same order, taking the counts from the data.
 */
#include "racing/world/PLevelFile.h"

#include <algorithm>

#include "engine/files/PDataFile.h"
#include "engine/files/PDataFileChecks.h"
#include "engine/scene/PObjectFile.h"

namespace racelevel {
namespace {

using datacheck::BytesLeft;
using datacheck::Fail;
using datacheck::ReadCount;
using datacheck::ReadFloats;
using datacheck::ReadText;
using objectfile::WriteFloat;

}  // namespace

bool ReadLevelFile(CPDataFile& in, SPLevelFileData& out, std::string& error) {
  // The output is reset first, so a read never starts from an earlier level's data.
  out = SPLevelFileData();
  if (!ReadFloats(in, out.header.data(), kHeaderFloats, "the header", error)) return false;

  // The further records are counted against what is left after the first.
  if (BytesLeft(in) < 4) return Fail(in, error, "the data ends before the light count");
  const int32_t lightPosition = in.GetPosition();
  out.lightCount = in.ReadInt();
  // Example with 100 bytes left after the count: L = 2 needs 52 + 28 = 80 bytes and passes, while
  // L = 3 needs 108 and fails. Subtracting before dividing means a huge L is never multiplied, so
  // nothing overflows.
  if (out.lightCount < 0 || (out.lightCount > 0 && BytesLeft(in) < kFirstLightSize) ||
      (out.lightCount > 1 && out.lightCount - 1 > (BytesLeft(in) - kFirstLightSize) / kExtraLightSize)) {
    error = "bad light count " + std::to_string(out.lightCount) + " at byte " + std::to_string(lightPosition);
    return false;
  }
  if (out.lightCount > 0) {
    out.lightField = static_cast<uint32_t>(in.ReadInt());
    for (float& f : out.lightTransform) f = in.ReadFloat();
    // The size fits, because the check above bounded lightCount - 1 by the bytes left.
    out.extraLights.resize(static_cast<size_t>(out.lightCount - 1) * kExtraLightSize);
    if (!out.extraLights.empty()) in.Read(out.extraLights.data(), static_cast<int32_t>(out.extraLights.size()));
  }

  int32_t objects = 0;
  if (!ReadCount(in, "object count", kMinObjectSize, objects, error)) return false;
  out.objects.resize(static_cast<size_t>(objects));
  // Each name and its ten floats are read in turn; the first record that fails ends the whole
  // read.
  for (SPLevelObject& object : out.objects) {
    if (!ReadText(in, "object name length", object.name, error)) return false;
    if (!ReadFloats(in, object.values.data(), kObjectFloats, "an object record", error)) return false;
  }

  int32_t splines = 0;
  if (!ReadCount(in, "spline count", kMinSplineSize, splines, error)) return false;
  out.splines.resize(static_cast<size_t>(splines));
  for (SPSplineRecord& spline : out.splines)
    if (!spline.ReadChecked(in, error)) return false;
  return true;
}

void WriteLevelFile(CPDataFileWriter& out, const SPLevelFileData& level) {
  for (float f : level.header) WriteFloat(out, f);
  out.WriteInt(level.lightCount);
  if (level.lightCount > 0) {
    out.WriteInt(static_cast<int32_t>(level.lightField));
    for (float f : level.lightTransform) WriteFloat(out, f);
    // The buffer is sized from lightCount, not from extraLights, so the bytes written always match
    // the count written above.
    std::vector<uint8_t> extra(static_cast<size_t>(level.lightCount - 1) * kExtraLightSize);
    std::copy_n(level.extraLights.begin(), std::min(extra.size(), level.extraLights.size()), extra.begin());
    out.Write(extra.data(), static_cast<int32_t>(extra.size()));
  }
  // The object and spline counts come from the vector sizes, so they always agree with the records
  // that follow.
  out.WriteInt(static_cast<int32_t>(level.objects.size()));
  for (const SPLevelObject& object : level.objects) {
    out.WriteString(object.name);
    for (float f : object.values) WriteFloat(out, f);
  }
  out.WriteInt(static_cast<int32_t>(level.splines.size()));
  for (const SPSplineRecord& spline : level.splines) spline.Write(out);
}

}  // namespace racelevel
