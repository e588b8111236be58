// CPAnimatedObject (kind 1): the render part of a vertex-animated mesh. It
// keeps its object's animations by frame name and plays one of them from the
// engine's running time (g_TotalTime) with a speed. It counts the passes,
// freezes after a loop limit (on the frame before the final one), and tells a
// script when the animation stopped ("animation_stopped") or reached a
// chosen frame once per pass ("animation_report"), each with the script's
// own address as decimal text; the owner's creature hooks hear the same.
//
// The frame is chosen once per kernel pass (per value of the running time),
// by whichever of the counts or the write asks first, so the counts are
// exactly what the write writes and every event comes once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PTextureAnimation.h"
#include "engine/script/PLuaScript.h"

class CPGameObject;

// What a script asks of an animated object (and of all its children).
struct SPAnimationRequest {
  std::string name;
  float speed = 1.0f;
  // Passes after which the animation stops; 0 or less: endless.
  int32_t loopLimit = 0;
  CPSmartPtr<CPLuaScript> script;
  // The frame to report once per pass; -1: none.
  int32_t reportFrame = -1;
  // Seconds before the animation starts (frame 0 shows meanwhile).
  float delay = 0.0f;
};

class CPAnimatedObject : public CPRenderPart {
 public:
  static constexpr int32_t kNoFrame = -1;

  CPAnimatedObject();
  ~CPAnimatedObject() override;

  int GetSize() const override { return 104; }
  std::string GetDescription() const override { return "CPAnimatedObject"; }

  bool IsBaked() const override { return false; }
  void SetBaked(bool) override {}
  // The shown frame's counts; 0 without owner or animation.
  int GetVertexCount() override;
  int GetIndexCount() override;
  // The shown frame placed by the owner's world matrix (through the
  // modifiers when they are on), its triangles turned when that matrix
  // mirrors.
  void WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) override;
  void WriteIndices(uint8_t*, uint16_t&, uint16_t&) override {}
  CPSmartPtr<CPMaterial> GetMaterial() const override { return m_pMaterial; }
  void SetMaterial(CPSmartPtr<CPMaterial> material) { m_pMaterial = std::move(material); }

  // Stores the animation under the name; the first one becomes current.
  void AddAnimation(const std::string& animationName, CPSmartPtr<CPAnimation> animation);
  // Plays the requested animation from now + its delay; nothing when the
  // name already plays and restart is clear, or when it is not here.
  void SetAnimation(const SPAnimationRequest& request, bool restart);
  // Takes the source's animations, playing state, material and modifiers
  // (cloned); the owner stays.
  virtual void CopyFrom(CPSmartPtr<CPAnimatedObject> source);

  void SetOwner(CPGameObject* owner) { m_pOwner = owner; }
  CPGameObject* GetOwner() const { return m_pOwner; }

  const CPSmartPtr<CPAnimation>& GetCurrentAnimation() const { return m_pCurrent; }
  const std::string& GetCurrentName() const { return m_CurrentName; }
  // The frame written most recently, or kNoFrame.
  int32_t GetCurrentFrame() const { return m_nCurrentFrame; }
  int32_t GetLoops() const { return m_nLoops; }
  bool IsStopped() const { return m_bStopped; }
  size_t GetAnimationCount() const { return m_Animations.Size(); }

  bool modifiersOn = false;
  CPTextureAnimationList modifiers;

 private:
  // Chooses the frame for the running time, once per value of it, with the
  // loop count, the stop and the events.
  void SelectFrame();
  // The frame the next write writes, or null.
  const SPAnimationFrame* ShownFrame();
  void Notify(const char* command);

  CPGameObject* m_pOwner = nullptr;
  CPSmartPtr<CPMaterial> m_pMaterial;
  CPNameHashMap<CPSmartPtr<CPAnimation>> m_Animations{100};
  CPSmartPtr<CPAnimation> m_pCurrent;
  float m_fStartTime = 0.0f;
  int32_t m_nLoopLimit = 0;
  int32_t m_nLoops = 0;
  int32_t m_nReportedFrame = kNoFrame;
  int32_t m_nReportFrame = kNoFrame;
  float m_fSpeed = 1.0f;
  CPSmartPtr<CPLuaScript> m_pNotifyScript;
  // An index into the current animation's frames, so a reload of the
  // animation cannot leave it dangling.
  int32_t m_nCurrentFrame = kNoFrame;
  bool m_bStopped = false;
  std::string m_CurrentName;
  // The running time the frame was last chosen for.
  double m_dSelectedAt = 0.0;
  bool m_bSelected = false;
  // Counts the requests played, so a frame choice can tell that its owner
  // started another animation from one of its events.
  uint32_t m_nRequests = 0;
};
