/*
 * Reads and writes the vertex-animation field, picks the frame for a time, and keeps the animation
 * cache's name map in step. Each animation puts itself into the map when it is constructed and
 * takes itself out when it is destroyed. The cache does not own the animations: Get finds or makes
 * the animation of a name and then loads the field into it every time. While no cache exists,
 * animations neither enter nor leave any map.
 */
#include "engine/scene/PAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"

using gfx::D3DXVECTOR3;

CPAnimationCache* g_pAnimationCache = nullptr;

namespace {

// The bounds start inverted; the asymmetric maxima keep the boxes of the
// original data.
using objectfile::kBoundsMaxXZ;
using objectfile::kBoundsMaxY;
using objectfile::kBoundsMin;
// The smallest frame: its two counts.
constexpr int32_t kMinFrameSize = 8;

}  // namespace

namespace vertexanimation {

// The frame time is written as stored, in units of 1/2400 s. The reader numbers the frames by
// their position.
void WriteVertexAnimation(CPDataFileWriter& out, float storedFrameTime,
                          const std::vector<SPAnimationFrame>& frames) {
  out.WriteInt(static_cast<int32_t>(frames.size()));
  objectfile::WriteFloat(out, storedFrameTime);
  for (const SPAnimationFrame& frame : frames) {
    out.WriteInt(static_cast<int32_t>(frame.vertices.size()));
    for (const SPVertex& v : frame.vertices) objectfile::WriteVertex(out, v);
    out.WriteInt(static_cast<int32_t>(frame.indices.size()));
    for (uint16_t i : frame.indices) objectfile::WriteIndex(out, i);
  }
}

}  // namespace vertexanimation

// The box stays zero until Load. A newer animation of the same name takes over the map entry, and
// the older one keeps living.
CPAnimation::CPAnimation(const std::string& animationName)
    : m_Name(animationName), m_Box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)) {
  if (g_pAnimationCache) g_pAnimationCache->m_Map[m_Name] = this;
}

CPAnimation::~CPAnimation() {
  if (!g_pAnimationCache) return;
  CPAnimation** entry = g_pAnimationCache->m_Map.Find(m_Name);
  // This check stops a replaced animation from erasing its successor's entry.
  if (entry && *entry == this) g_pAnimationCache->m_Map.Erase(m_Name);
}

bool CPAnimation::Load(CPDataFile& file) {
  const int32_t start = file.GetPosition();
  const int32_t count = file.ReadInt();
  // For example, a stored value of 100 gives 100/2400, about 0.0417 s.
  m_fFrameTime = file.ReadFloat() * vertexanimation::kFrameTimeUnit;
  const uint32_t colour = GetResourceManager() ? GetResourceManager()->GetVertexColour()
                                               : CPResourceManager::kDefaultVertexColour;

  D3DXVECTOR3 minimum(kBoundsMin, kBoundsMin, kBoundsMin);
  D3DXVECTOR3 maximum(kBoundsMaxXZ, kBoundsMaxY, kBoundsMaxXZ);
  m_Frames.clear();
  // Bytes left in the file. After an overrun it is 0, so every count check below rejects any
  // positive count.
  auto left = [&file] { return file.HasOverrun() ? 0 : file.GetSize() - file.GetPosition(); };
  const char* damage = file.HasOverrun() ? "it ends before the frame count" : nullptr;
  // A frame takes at least 8 bytes, which caps the reservation. For example, a count of a billion
  // with 80 bytes left reserves 10.
  if (!damage && count > 0) m_Frames.reserve(std::min(count, left() / kMinFrameSize));
  for (int32_t k = 0; !damage && k < count; ++k) {
    SPAnimationFrame frame;
    frame.number = k;
    const int32_t vertices = file.ReadInt();
    // Comparing by division cannot overflow. For example, 100 bytes left allow at most 2 vertices
    // of 48 bytes.
    if (file.HasOverrun() || vertices < 0 || vertices > left() / objectfile::kVertexSize) {
      damage = "a frame's vertices reach beyond the data";
      break;
    }
    frame.vertices.resize(static_cast<size_t>(vertices));
    for (SPVertex& v : frame.vertices) {
      v = objectfile::ReadVertex(file);
      v.diffuse = colour;
    }
    const int32_t indices = file.ReadInt();
    if (file.HasOverrun() || indices < 0 || indices > left() / objectfile::kIndexSize) {
      damage = "a frame's indices reach beyond the data";
      break;
    }
    frame.indices.resize(static_cast<size_t>(indices));
    for (uint16_t& i : frame.indices) {
      i = objectfile::ReadIndex(file);
      // The remaining indices are still read. The damaged frame is then dropped before it widens
      // the bounds.
      if (i >= frame.vertices.size()) damage = "a frame's index leaves its vertices";
    }
    if (damage) break;
    for (const SPVertex& v : frame.vertices) {
      minimum = D3DXVECTOR3(std::min(minimum.x, v.x), std::min(minimum.y, v.y), std::min(minimum.z, v.z));
      maximum = D3DXVECTOR3(std::max(maximum.x, v.x), std::max(maximum.y, v.y), std::max(maximum.z, v.z));
    }
    m_Frames.push_back(std::move(frame));
  }
  // The length counts only the frames kept. For example, 4 frames of 0.25 s give a length of 1.0
  // s.
  m_fLength = static_cast<float>(m_Frames.size()) * m_fFrameTime;
  m_Box = objectfile::VertexBoundsBox(minimum, maximum);
  // The frames read whole remain in place, and Get ignores this result.
  if (damage) {
    LogPrint(GetLog(), 0,
             "Vertex animation \"%s\" in %s at offset %d is damaged: %s; %zu of %d frames kept\n",
             m_Name.c_str(), file.GetName().c_str(), start, damage, m_Frames.size(), count);
    return false;
  }
  return true;
}

bool CPAnimation::IsTimed() const {
  // isfinite also rejects NaN.
  return !m_Frames.empty() && std::isfinite(m_fFrameTime) && m_fFrameTime > 0.0f &&
         std::isfinite(m_fLength) && m_fLength > 0.0f;
}

int32_t CPAnimation::SelectFrame(double t) const {
  // This also catches NaN and the delay period, when t is at or below 0, and both show frame 0.
  if (!IsTimed() || !(t > 0.0) || !std::isfinite(t)) return 0;
  const double length = m_fLength;
  // A time equal to the length is not reduced, so it shows the last frame.
  if (t > length) {
    // Whole passes off, as repeated subtraction would take them: a time of
    // exactly n lengths stays at the end of the last pass.
    t = std::fmod(t, length);
    // For example, with a length of 1.0 and a frame time of 0.25: t = 2.5 gives 0.5 and frame 2. t
    // = 2.0 gives 0, then 1.0, then 4, which is clamped to 3.
    if (t == 0.0) t = length;
  }
  const double k = std::floor(t / static_cast<double>(m_fFrameTime));
  const double last = static_cast<double>(m_Frames.size() - 1);
  // The clamp also absorbs rounding between the float length and the frame count.
  return static_cast<int32_t>(std::clamp(k, 0.0, last));
}

CPAnimationCache::CPAnimationCache() {
  // A newer cache replaces the global pointer. The older cache's destructor clears the pointer
  // only while it still points at that older cache.
  g_pAnimationCache = this;
}

CPAnimationCache::~CPAnimationCache() {
  // Only the names are dropped. Animations that outlive the cache find the pointer null and skip
  // the map.
  m_Map.Clear();
  if (g_pAnimationCache == this) g_pAnimationCache = nullptr;
}

CPAnimation* CPAnimationCache::Find(const std::string& name) const {
  CPAnimation* const* entry = m_Map.Find(name);
  return entry ? *entry : nullptr;
}

CPSmartPtr<CPAnimation> CPAnimationCache::Get(const std::string& name, CPDataFile& file) {
  CPSmartPtr<CPAnimation> animation = Find(name);
  // The constructor enters the new animation into the map.
  if (!animation) animation = new CPAnimation(name);
  // Loading replaces the frames of an existing animation for all its holders. A damaged field
  // keeps the frames read whole.
  animation->Load(file);
  return animation;
}
