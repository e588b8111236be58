#include "racing/world/PLevelFile.h"

#include <algorithm>
#include <cstring>

#include "engine/files/PDataFile.h"

namespace racelevel {
namespace {

int32_t Left(const CPDataFile& in) {
  return std::max(in.GetSize() - in.GetPosition(), 0);
}

bool Fail(const CPDataFile& in, std::string& error, const std::string& what) {
  error = what + " at byte " + std::to_string(in.GetPosition());
  return false;
}

// A count that `minSize` bytes per item must fit in what is left.
bool ReadCount(CPDataFile& in, const char* what, int32_t minSize, int32_t& count, std::string& error) {
  if (Left(in) < 4) return Fail(in, error, std::string("the data ends before the ") + what);
  const int32_t position = in.GetPosition();
  count = in.ReadInt();
  if (count < 0 || (minSize > 0 && count > Left(in) / minSize)) {
    error = std::string("bad ") + what + " " + std::to_string(count) + " at byte " + std::to_string(position);
    return false;
  }
  return true;
}

bool ReadText(CPDataFile& in, const char* what, std::string& text, std::string& error) {
  int32_t length = 0;
  if (!ReadCount(in, what, 1, length, error)) return false;
  text.assign(static_cast<size_t>(length), '\0');
  in.Read(text.data(), length);
  // The engine's strings stop at a zero byte.
  text.resize(std::strlen(text.c_str()));
  return true;
}

bool ReadFloats(CPDataFile& in, float* out, int32_t count, const char* what, std::string& error) {
  if (Left(in) / 4 < count) return Fail(in, error, std::string("the data ends inside ") + what);
  for (int32_t i = 0; i < count; ++i) out[i] = in.ReadFloat();
  return true;
}

void WriteFloat(CPDataFileWriter& out, float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  out.WriteInt(bits);
}

}  // namespace

bool ReadLevelFile(CPDataFile& in, SPLevelFileData& out, std::string& error) {
  out = SPLevelFileData();
  if (!ReadFloats(in, out.header.data(), kHeaderFloats, "the header", error)) return false;

  // The further records are counted against what is left after the first.
  if (Left(in) < 4) return Fail(in, error, "the data ends before the light count");
  const int32_t lightPosition = in.GetPosition();
  out.lightCount = in.ReadInt();
  if (out.lightCount < 0 || (out.lightCount > 0 && Left(in) < kFirstLightSize) ||
      (out.lightCount > 1 && out.lightCount - 1 > (Left(in) - kFirstLightSize) / kExtraLightSize)) {
    error = "bad light count " + std::to_string(out.lightCount) + " at byte " + std::to_string(lightPosition);
    return false;
  }
  if (out.lightCount > 0) {
    out.lightField = static_cast<uint32_t>(in.ReadInt());
    for (float& f : out.lightTransform) f = in.ReadFloat();
    out.extraLights.resize(static_cast<size_t>(out.lightCount - 1) * kExtraLightSize);
    if (!out.extraLights.empty()) in.Read(out.extraLights.data(), static_cast<int32_t>(out.extraLights.size()));
  }

  int32_t objects = 0;
  if (!ReadCount(in, "object count", kMinObjectSize, objects, error)) return false;
  out.objects.resize(static_cast<size_t>(objects));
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
    std::vector<uint8_t> extra(static_cast<size_t>(level.lightCount - 1) * kExtraLightSize);
    std::copy_n(level.extraLights.begin(), std::min(extra.size(), level.extraLights.size()), extra.begin());
    out.Write(extra.data(), static_cast<int32_t>(extra.size()));
  }
  out.WriteInt(static_cast<int32_t>(level.objects.size()));
  for (const SPLevelObject& object : level.objects) {
    out.WriteString(object.name);
    for (float f : object.values) WriteFloat(out, f);
  }
  out.WriteInt(static_cast<int32_t>(level.splines.size()));
  for (const SPSplineRecord& spline : level.splines) spline.Write(out);
}

}  // namespace racelevel
