// Vertex animations: an animation is a list of whole meshes, one per frame,
// played at a fixed frame time. They are shared by name through the
// animation cache, a singleton of the launcher (the game has none).
//
// The vertex-animation field of an object file, little-endian, field by
// field:
//   int32 frame count n, float frame time in units of 1/2400 s, n frames;
//   frame: int32 vertex count v, v vertex records (48 bytes, the diffuse
//   colour replaced on reading), int32 index count i, i 16-bit indices into
//   the frame's vertices.
// The reader keeps the frames read whole and stops at a frame that the data
// cannot hold or whose indices leave its vertices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PObb.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"

class CPDataFile;
class CPDataFileWriter;

struct SPAnimationFrame {
  std::vector<SPVertex> vertices;
  std::vector<uint16_t> indices;
  // Its place in the animation, from 0.
  int32_t number = 0;
};

namespace vertexanimation {

constexpr float kFrameTimeUnit = 0.00041666668f;  // 1/2400 s

// The field as the reader takes it; the frames' numbers are not written.
void WriteVertexAnimation(CPDataFileWriter& out, float storedFrameTime,
                          const std::vector<SPAnimationFrame>& frames);

}  // namespace vertexanimation

class CPAnimation : public CPObject {
 public:
  // Enters itself into the cache under the name (replacing an entry).
  explicit CPAnimation(const std::string& animationName);
  // Leaves the cache when its entry is this animation.
  ~CPAnimation() override;

  int GetSize() const override { return 484; }
  std::string GetDescription() const override { return "CPAnimation"; }

  // Reads the field at the file's position into new frames. False, with a
  // log line, when the field is damaged: the frames read whole are kept.
  bool Load(CPDataFile& file);

  // The frame shown t seconds into the animation (scaled by the speed
  // already): passes of the length are taken off, and the frame clamped
  // into the animation. An animation that cannot be timed (no frames, a
  // frame time or length of 0 or less, or not finite) shows frame 0 and
  // never loops.
  int32_t SelectFrame(double t) const;
  bool IsTimed() const;

  const std::string& GetName() const { return m_Name; }
  float GetLength() const { return m_fLength; }
  int32_t GetFrameCount() const { return static_cast<int32_t>(m_Frames.size()); }
  float GetFrameTime() const { return m_fFrameTime; }
  const std::vector<SPAnimationFrame>& GetFrames() const { return m_Frames; }
  const CPObb& GetBox() const { return m_Box; }

 private:
  std::string m_Name;
  float m_fLength = 0.0f;
  float m_fFrameTime = 0.0f;
  std::vector<SPAnimationFrame> m_Frames;
  CPObb m_Box;
};

class CPAnimationCache;
extern CPAnimationCache* g_pAnimationCache;
inline CPAnimationCache* GetAnimationCache() {
  return g_pAnimationCache;
}

// The names of the animations that exist. It owns none of them: the
// animated parts hold them, and each enters and leaves the map itself.
class CPAnimationCache {
 public:
  // Sets the global pointer.
  CPAnimationCache();
  // Clears the map and the global pointer.
  virtual ~CPAnimationCache();
  CPAnimationCache(const CPAnimationCache&) = delete;
  CPAnimationCache& operator=(const CPAnimationCache&) = delete;

  // The animation of the name (made when missing), loaded from the file at
  // its position in every case: the field replaces the frames of an
  // animation that existed. A new reference.
  CPSmartPtr<CPAnimation> Get(const std::string& name, CPDataFile& file);
  CPAnimation* Find(const std::string& name) const;
  size_t GetCount() const { return m_Map.Size(); }

 private:
  friend class CPAnimation;
  CPNameHashMap<CPAnimation*> m_Map{100};
};
