/*
 * Builds texture animations from description text and runs them over vertex arrays.
 * AddTextureAnimations splits a value into entries and hands each keyword and its parameters to
 * CreateTextureAnimation, which checks the parameter count and number format before building one
 * of five kinds. At draw time ApplyTextureAnimations chains a holder's list. Each Apply except the
 * environment one first advances its own state by g_FrameDelta, then rewrites coordinates or
 * colour. Clone copies the state too, so a clone carries on from where its source stood.
 */
#include "engine/scene/PTextureAnimation.h"

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/kernel/PGlobalTimer.h"
#include "platform/win/Random.h"

namespace {

// 1/255 as the nearest float: an alpha times a level (0..255) times this is
// the scaled alpha.
constexpr float kInverse255 = 0.003921569f;

// The colour white with the given alpha.
uint32_t WhiteWithAlpha(uint32_t alpha) {
  // Only the low byte of alpha survives: 0x80 gives 0x80FFFFFF, and 300 gives alpha 44.
  return (alpha & 0xFFu) << 24 | 0x00FFFFFFu;
}

// A parameter as atoi reads it: the leading decimal number, 0 without one,
// held to 32 bits.
int32_t ReadInteger(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll already saturates at the long long limits; the clamp then holds "99999999999" at
  // INT32_MAX instead of letting it wrap.
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A parameter as atof reads it, with "." as the decimal point whatever the
// locale; false when the number lies beyond the float range.
bool ReadFloat(const std::string& text, float* out) {
  // One C locale, built on first use and kept for the program's life, so "0.5" parses the same
  // under a locale whose decimal point is a comma.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const double value = strtod_l(text.c_str(), nullptr, cLocale);
  // Infinity, NaN and finite doubles beyond FLT_MAX (1e39, say) are refused, because casting them
  // to float is undefined; a tiny value such as 1e-50 passes and becomes 0.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return false;
  *out = static_cast<float>(value);
  return true;
}

std::unique_ptr<CPTextureAnimation> Refuse(const std::string& keyword, const char* reason) {
  // Returns null so that a caller can return the refusal directly.
  LogPrint(GetLog(), 0, "Texture animation \"%s\": %s; the entry is skipped\n", keyword.c_str(), reason);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The factory and the description entries

std::unique_ptr<CPTextureAnimation> CreateTextureAnimation(const std::string& keyword,
                                                           const std::vector<std::string>& parameters) {
  std::string kind = keyword;
  // The keyword is matched on a lowered copy; log lines still show it as written.
  ToLower(kind);

  size_t expected;
  if (kind == "anim" || kind == "flick") {
    expected = 3;
  } else if (kind == "movingtex") {
    expected = 2;
  } else if (kind == "fade") {
    expected = 1;
  } else if (kind == "environment") {
    if (!IsLauncher()) return Refuse(keyword, "the game has no environment mapping");
    expected = 1;
  } else {
    return Refuse(keyword, "unknown kind");
  }

  // The count is checked first, so the fixed indices read below are always in range.
  if (parameters.size() != expected) {
    LogPrint(GetLog(), 0,
             "Texture animation \"%s\": %zu parameters where %zu are needed; the entry is skipped\n",
             keyword.c_str(), parameters.size(), expected);
    return nullptr;
  }
  // Every parameter must pass IsNumber before any is parsed, including those later read as
  // integers.
  for (const std::string& parameter : parameters) {
    if (!IsNumber(parameter)) {
      LogPrint(GetLog(), 0,
               "Texture animation \"%s\": parameter \"%s\" is not a number; the entry is skipped\n",
               keyword.c_str(), parameter.c_str());
      return nullptr;
    }
  }

  // The float parameters: the frame rate of "anim" comes last, the others
  // first ("movingtex" has two).
  float values[2] = {0.0f, 0.0f};
  // "anim 4,2,12.5" reads 12.5 from index 2, "movingtex 0.5,-1" reads indices 0 and 1, and the
  // other kinds read index 0 only.
  const size_t first = kind == "anim" ? 2 : 0;
  const size_t floats = kind == "movingtex" ? 2 : 1;
  for (size_t i = 0; i < floats; ++i) {
    const std::string& parameter = parameters[first + i];
    if (!ReadFloat(parameter, &values[i])) {
      LogPrint(GetLog(), 0,
               "Texture animation \"%s\": parameter \"%s\" is out of range; the entry is skipped\n",
               keyword.c_str(), parameter.c_str());
      return nullptr;
    }
  }

  if (kind == "anim") {
    const int32_t columns = ReadInteger(parameters[0]);
    const int32_t rows = ReadInteger(parameters[1]);
    // The constructor would raise these to 1; refusing here keeps a 0-column entry from playing as
    // a single cell.
    if (columns < 1 || rows < 1) {
      LogPrint(GetLog(), 0,
               "Texture animation \"%s\": a grid of %d by %d has no frames; the entry is skipped\n",
               keyword.c_str(), columns, rows);
      return nullptr;
    }
    if (values[0] < 0.0f) return Refuse(keyword, "the frame rate is negative");
    return std::make_unique<CPTexAnimFrames>(columns, rows, values[0]);
  }
  if (kind == "flick") {
    // Levels keep only the integer's low byte: 300 becomes 44, and -1 becomes 255.
    const auto low = static_cast<uint8_t>(ReadInteger(parameters[1]));
    const auto high = static_cast<uint8_t>(ReadInteger(parameters[2]));
    return std::make_unique<CPTexAnimFlick>(values[0], low, high);
  }
  if (kind == "movingtex") return std::make_unique<CPTexAnimMoving>(values[0], values[1]);
  if (kind == "fade") return std::make_unique<CPTexAnimFade>(values[0]);
  // Only "environment" gets this far; every other kind has returned above.
  return std::make_unique<CPTexAnimEnvironment>(values[0]);
}

int AddTextureAnimations(const std::string& value,
                         std::vector<std::unique_ptr<CPTextureAnimation>>& animations) {
  int added = 0;
  CPTokenizer entries(value, ";", false);
  std::string entry;
  while (entries.NextToken(entry)) {
    // Empty entries are skipped without a log line.
    if (entry.empty()) continue;
    CPTokenizer words(entry, " ", false);
    std::string keyword, list, parameter;
    words.NextToken(keyword);
    words.NextToken(list);
    std::vector<std::string> parameters;
    CPTokenizer items(list, ",", false);
    while (items.NextToken(parameter)) parameters.push_back(parameter);
    // A refused entry adds nothing and does not stop the later entries; the count covers accepted
    // entries only.
    if (auto animation = CreateTextureAnimation(keyword, parameters)) {
      animations.push_back(std::move(animation));
      ++added;
    }
  }
  return added;
}

void ApplyTextureAnimations(const CPTextureAnimationList& animations, SPVertex* destination,
                            const SPVertex* source, int count) {
  // A count of zero or less writes nothing, not even the copy.
  if (count <= 0) return;
  bool first = true;
  for (const auto& animation : animations) {
    if (!animation) continue;
    // Only the first animation reads the source; each later one reads and writes the destination,
    // so it sees the output of the one before. Null entries are passed over and do not use up the
    // first place.
    animation->Apply(destination, first ? source : destination, count);
    first = false;
  }
  // With no non-null animation the source is copied as it is; when both pointers name the same
  // array nothing needs doing.
  if (first && destination != source) std::copy_n(source, count, destination);
}

void CloneTextureAnimations(const CPTextureAnimationList& from, CPTextureAnimationList& to) {
  // Null entries are dropped, so the copy can be shorter than the original.
  for (const auto& animation : from)
    if (animation) to.emplace_back(animation->Clone());
}

// ---------------------------------------------------------------------------
// "anim"

CPTexAnimFrames::CPTexAnimFrames(int32_t columns, int32_t rows, float framesPerSecond)
    : m_nColumns(std::max(columns, 1)),
      m_nRows(std::max(rows, 1)),
      m_fRate(framesPerSecond),
      m_fScaleU(1.0f / static_cast<float>(m_nColumns)),
      m_fScaleV(1.0f / static_cast<float>(m_nRows)),
      m_nFrameCount(static_cast<int64_t>(m_nColumns) * m_nRows) {}

float CPTexAnimFrames::GetOffsetU(int64_t frame) const {
  // With 4 columns and 2 rows, frame 6 is column 6 % 4 = 2 and row 6 / 4 = 1, which gives offsets
  // (0.5, 0.5).
  return static_cast<float>(frame % m_nColumns) * m_fScaleU;
}

float CPTexAnimFrames::GetOffsetV(int64_t frame) const {
  return static_cast<float>(frame / m_nColumns) * m_fScaleV;
}

void CPTexAnimFrames::Update(float seconds) {
  // The frame comes from the total time, not from stepping, so frames covered by one long time
  // step are skipped.
  m_fElapsed += seconds;
  const float played = m_fElapsed * m_fRate;
  // Time or rate beyond the float range leaves the frame where it was.
  if (!std::isfinite(played)) return;
  // With a 3 by 2 grid, a rate of 10 and 0.83 s elapsed: played is 8.3, truncated to 8, and 8 mod
  // 6 gives frame 2. Double keeps the modulo exact.
  double frame = std::fmod(std::trunc(static_cast<double>(played)), static_cast<double>(m_nFrameCount));
  // fmod keeps the sign of the dividend, so negative time would give a negative remainder; adding
  // the count turns -1 into 5.
  if (frame < 0) frame += static_cast<double>(m_nFrameCount);
  m_nCurrentFrame = std::clamp<int64_t>(static_cast<int64_t>(frame), 0, m_nFrameCount - 1);
}

void CPTexAnimFrames::Apply(SPVertex* destination, const SPVertex* source, int count) {
  // The frame is advanced before it is read, so the frame drawn already includes this frame's
  // time.
  Update(g_FrameDelta);
  const float offsetU = GetOffsetU(m_nCurrentFrame);
  const float offsetV = GetOffsetV(m_nCurrentFrame);
  for (int i = 0; i < count; ++i) {
    SPVertex vertex = source[i];
    // With 4 columns, u = 1.0 on frame 6 gives 0.25 * 1 + 0.5 = 0.75, the right edge of column 2.
    vertex.u = m_fScaleU * vertex.u + offsetU;
    vertex.v = m_fScaleV * vertex.v + offsetV;
    destination[i] = vertex;
  }
}

CPTextureAnimation* CPTexAnimFrames::Clone() const {
  return new CPTexAnimFrames(*this);
}

// ---------------------------------------------------------------------------
// "flick"

CPTexAnimFlick::CPTexAnimFlick(float frequency, uint8_t low, uint8_t high)
    : m_fFrequency(frequency),
      m_fPhaseTime(static_cast<float>(win::rand())),
      m_nMiddle(0),
      m_fAmplitude(static_cast<float>(high - low) * 0.5f) {
  // Middle is low plus the truncated amplitude. Low 50 and high 201 give amplitude 75.5 and middle
  // 125, so the level swings between about 49.5 and 200.5.
  m_nMiddle = static_cast<uint8_t>(static_cast<int32_t>(m_fAmplitude) + low);
}

void CPTexAnimFlick::Update(float seconds) {
  m_fPhaseTime += seconds;
  const float level = std::sin(m_fPhaseTime * m_fFrequency) * m_fAmplitude + static_cast<float>(m_nMiddle);
  // An infinite frequency or phase holds the middle level.
  m_nLevel = std::isfinite(level) ? static_cast<int32_t>(level) : m_nMiddle;
}

void CPTexAnimFlick::Apply(SPVertex* destination, const SPVertex* source, int count) {
  Update(g_FrameDelta);
  for (int i = 0; i < count; ++i) {
    SPVertex vertex = source[i];
    const int32_t alpha = static_cast<int32_t>(vertex.diffuse >> 24);
    // Vertex alpha 200 at level 128: 200 * 128 = 25600, times 1/255 is about 100.39, truncated to
    // 100. The vertex's RGB is dropped.
    const auto scaled = static_cast<int32_t>(static_cast<float>(alpha * m_nLevel) * kInverse255);
    vertex.diffuse = WhiteWithAlpha(static_cast<uint32_t>(scaled));
    destination[i] = vertex;
  }
}

CPTextureAnimation* CPTexAnimFlick::Clone() const {
  // The clone keeps the phase time, so unlike a new flicker it pulses in step with its source.
  return new CPTexAnimFlick(*this);
}

// ---------------------------------------------------------------------------
// "movingtex"

CPTexAnimMoving::CPTexAnimMoving(float speedU, float speedV) : m_fSpeedU(speedU), m_fSpeedV(speedV) {
  const auto start = static_cast<float>(win::rand());
  // Both offsets start at the same random time multiplied by their speed, as though the scroll had
  // already run that long; they are not wrapped until the first Update.
  m_fOffsetU = start * speedU;
  m_fOffsetV = start * speedV;
}

float CPTexAnimMoving::Wrap(float offset) {
  if (!std::isfinite(offset)) return 0.0f;
  // The fractional part of a float is exact, and equals what whole steps of
  // one would leave, one step at a time.
  if (offset > 1.0f) {
    const float rest = offset - std::floor(offset);
    // 2.25 gives 0.25 and 3.0 gives 1.0, not 0.
    return rest == 0.0f ? 1.0f : rest;
  }
  // -0.25 gives 0.75, and -3.0 gives 0.
  if (offset < 0.0f) return offset - std::floor(offset);
  return offset;
}

void CPTexAnimMoving::Update(float seconds) {
  m_fOffsetU = Wrap(m_fOffsetU + seconds * m_fSpeedU);
  m_fOffsetV = Wrap(m_fOffsetV + seconds * m_fSpeedV);
}

void CPTexAnimMoving::Apply(SPVertex* destination, const SPVertex* source, int count) {
  Update(g_FrameDelta);
  for (int i = 0; i < count; ++i) {
    SPVertex vertex = source[i];
    // The source coordinates themselves are not wrapped: u = 0.9 with offset 0.5 becomes 1.4.
    vertex.u += m_fOffsetU;
    vertex.v += m_fOffsetV;
    destination[i] = vertex;
  }
}

CPTextureAnimation* CPTexAnimMoving::Clone() const {
  return new CPTexAnimMoving(*this);
}

// ---------------------------------------------------------------------------
// "fade"

CPTexAnimFade::CPTexAnimFade(float speed) : m_fSpeed(speed) {}

void CPTexAnimFade::Update(float seconds) {
  m_fAlpha -= seconds * m_fSpeed;
  // The negated test also catches NaN, such as an infinite speed times a zero time step, and sets
  // it to 0.
  if (!(m_fAlpha >= 0.0f)) m_fAlpha = 0.0f;
  // A negative speed would carry the alpha past 255, where its low byte
  // starts again at 0: it stays opaque instead.
  if (m_fAlpha > 255.0f) m_fAlpha = 255.0f;
}

void CPTexAnimFade::Apply(SPVertex* destination, const SPVertex* source, int count) {
  Update(g_FrameDelta);
  // The cast truncates, so 127.9 gives alpha 127. Every vertex gets this one colour, replacing any
  // colour an earlier animation wrote.
  const uint32_t colour = WhiteWithAlpha(static_cast<uint32_t>(m_fAlpha));
  for (int i = 0; i < count; ++i) {
    SPVertex vertex = source[i];
    vertex.diffuse = colour;
    destination[i] = vertex;
  }
}

CPTextureAnimation* CPTexAnimFade::Clone() const {
  return new CPTexAnimFade(*this);
}

void CPTexAnimFade::Reset() {
  if (IsLauncher()) m_fAlpha = 255.0f;
}

// ---------------------------------------------------------------------------
// "environment"

void CPTexAnimEnvironment::Apply(SPVertex* destination, const SPVertex* source, int count) {
  for (int i = 0; i < count; ++i) {
    SPVertex vertex = source[i];
    // With scale 10, x = 5 and nx = 0.6 give u2 = 0.5 + 0.3 = 0.8. The first coordinates and the
    // colour pass through unchanged.
    vertex.u2 = vertex.x / m_fScale + vertex.nx * 0.5f;
    vertex.v2 = vertex.y / m_fScale + vertex.ny * 0.5f;
    destination[i] = vertex;
  }
}

CPTextureAnimation* CPTexAnimEnvironment::Clone() const {
  return new CPTexAnimEnvironment(*this);
}
