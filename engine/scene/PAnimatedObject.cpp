/*
 * Plays a vertex-animated mesh for its owner. The vertex count, the index count and the write each
 * ask ShownFrame for a frame, and ShownFrame goes through SelectFrame. SelectFrame picks a frame
 * only once for each value of g_TotalTime, so all three see the same frame. SetAnimation resets
 * the playing state and clears the selection, so the next of those calls picks again. Events go to
 * the request's script through the script manager and to the owner's creature hooks, and a hook
 * may itself start another animation in the middle of a choice.
 */
#include "engine/scene/PAnimatedObject.h"

#include <algorithm>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"

using gfx::D3DXMATRIX;

CPAnimatedObject::CPAnimatedObject() = default;

CPAnimatedObject::~CPAnimatedObject() = default;

void CPAnimatedObject::AddAnimation(const std::string& animationName, CPSmartPtr<CPAnimation> animation) {
  // A second animation under the same name replaces the first one. m_CurrentName stays empty here,
  // so a later SetAnimation of this name still plays it.
  m_Animations[animationName] = animation;
  if (!m_pCurrent && animation) {
    m_pCurrent = animation;
    m_bStopped = false;
    m_bSelected = false;
  }
}

void CPAnimatedObject::SetAnimation(const SPAnimationRequest& request, bool restart) {
  // A repeated request without restart keeps the running speed, loop count and script as they are.
  if (!restart && request.name == m_CurrentName) return;
  const CPSmartPtr<CPAnimation>* found = m_Animations.Find(request.name);
  if (!found) return;
  // SelectFrame compares this count before and after its owner's hooks to tell whether a hook
  // started a new animation.
  ++m_nRequests;
  m_CurrentName = request.name;
  m_pCurrent = *found;
  // For example, with g_TotalTime at 10.0 and a delay of 0.5, the start is 10.5. Until then t is
  // negative and the animation shows frame 0.
  m_fStartTime = static_cast<float>(g_TotalTime) + request.delay;
  m_nLoopLimit = request.loopLimit;
  m_nLoops = 0;
  m_nReportedFrame = kNoFrame;
  m_nReportFrame = request.reportFrame;
  m_fSpeed = request.speed;
  m_pNotifyScript = request.script;
  // With no previous frame, the first choice of the new animation cannot count as a wrap.
  m_nCurrentFrame = kNoFrame;
  m_bStopped = false;
  // Clearing the selection makes the next count or write choose again, even within this same pass.
  m_bSelected = false;
  if (modifiersOn)
    for (const auto& modifier : modifiers)
      if (modifier) modifier->Reset();
}

void CPAnimatedObject::CopyFrom(CPSmartPtr<CPAnimatedObject> source) {
  if (!source || source.Get() == this) return;
  const CPAnimatedObject& s = *source;
  // Merges into the existing map: this object's entries under other names stay.
  for (const auto& entry : s.m_Animations) m_Animations[entry.first] = entry.second;
  m_pCurrent = s.m_pCurrent;
  m_fStartTime = s.m_fStartTime;
  m_nLoopLimit = s.m_nLoopLimit;
  m_nLoops = s.m_nLoops;
  m_nReportedFrame = s.m_nReportedFrame;
  m_nReportFrame = s.m_nReportFrame;
  m_fSpeed = s.m_fSpeed;
  m_pNotifyScript = s.m_pNotifyScript;
  m_nCurrentFrame = s.m_nCurrentFrame;
  m_bStopped = s.m_bStopped;
  m_CurrentName = s.m_CurrentName;
  m_pMaterial = s.m_pMaterial;
  modifiersOn = s.modifiersOn;
  CloneTextureAnimations(s.modifiers, modifiers);
  // The copied state is chosen afresh on the next request, because the selection time is not
  // copied.
  m_bSelected = false;
}

void CPAnimatedObject::Notify(const char* command) {
  if (!m_pNotifyScript) return;
  // The argument is the script's own address written as decimal text.
  CPScriptManager::SendCommandByObject(m_pNotifyScript, command,
                                       std::to_string(reinterpret_cast<intptr_t>(m_pNotifyScript.Get())));
}

void CPAnimatedObject::SelectFrame() {
  if (!m_pCurrent || m_bStopped) return;
  // Exact equality is intended here: the same running-time value means the same kernel pass.
  if (m_bSelected && m_dSelectedAt == g_TotalTime) return;
  m_bSelected = true;
  m_dSelectedAt = g_TotalTime;

  const CPAnimation& animation = *m_pCurrent;
  const auto& frames = animation.GetFrames();
  if (frames.empty()) return;
  // For example, with a start of 2.0, a time of 3.5 and a speed of 2, t is 3.0 seconds into the
  // animation.
  const double t = (g_TotalTime - static_cast<double>(m_fStartTime)) * static_cast<double>(m_fSpeed);
  const int32_t k = animation.SelectFrame(t);
  const SPAnimationFrame& shown = frames[static_cast<size_t>(k)];

  // A wrap is a drop in frame number against the frame written last. With 10 frames, going from 9
  // to 1 counts one pass, but going from 3 to a later frame counts none, even if a whole length
  // passed in between. The range check covers a reloaded animation that now has fewer frames.
  const bool wrapped = m_nCurrentFrame >= 0 && m_nCurrentFrame < static_cast<int32_t>(frames.size()) &&
                       shown.number < frames[static_cast<size_t>(m_nCurrentFrame)].number;
  if (wrapped) {
    // Clearing the reported frame lets the report fire again in the new pass.
    m_nReportedFrame = kNoFrame;
    ++m_nLoops;
    // With a loop limit of 2, the second wrap stops the animation.
    if (m_nLoopLimit > 0 && m_nLoops >= m_nLoopLimit) {
      m_bStopped = true;
      // The frame before the final one stays shown; an animation of one
      // frame keeps that one.
      m_nCurrentFrame = std::max(static_cast<int32_t>(frames.size()) - 2, 0);
      // With the name cleared, a later request for the same animation plays it even without
      // restart.
      m_CurrentName.clear();
      Notify("animation_stopped");
      // A creature may start its next animation from here; that request
      // then stands, and nothing of the stopped one may touch it.
      const uint32_t requests = m_nRequests;
      // The snapshot has to be taken before the hook runs, because the hook may call SetAnimation.
      if (m_pOwner) m_pOwner->AnimateCreature();
      if (requests != m_nRequests) {
        // The new animation's first frame, chosen in this same call, so the
        // counts and the write of this pass agree.
        SelectFrame();
        return;
      }
    }
  }
  if (!m_bStopped) m_nCurrentFrame = k;
  // Fires at the first shown frame whose number is at or past the chosen one. For example, with
  // reportFrame 5 and frames that jump from 4 to 6, the report fires at 6. It fires once per pass.
  if (m_nReportFrame >= 0 && m_nReportedFrame < 0 && m_nReportFrame <= shown.number) {
    m_nReportedFrame = shown.number;
    Notify("animation_report");
    if (m_pOwner) m_pOwner->UpdateCreature();
  }
}

const SPAnimationFrame* CPAnimatedObject::ShownFrame() {
  // The write needs the owner's world matrix, so without an owner nothing is shown.
  if (!m_pOwner || !m_pCurrent) return nullptr;
  SelectFrame();
  const auto& frames = m_pCurrent->GetFrames();
  // The frame can still be kNoFrame, for example when the animation has no frames.
  if (m_nCurrentFrame < 0 || m_nCurrentFrame >= static_cast<int32_t>(frames.size())) return nullptr;
  return &frames[static_cast<size_t>(m_nCurrentFrame)];
}

int CPAnimatedObject::GetVertexCount() {
  // Asking through ShownFrame chooses the frame now, so the later write uses this same frame.
  const SPAnimationFrame* frame = ShownFrame();
  return frame ? static_cast<int>(frame->vertices.size()) : 0;
}

int CPAnimatedObject::GetIndexCount() {
  const SPAnimationFrame* frame = ShownFrame();
  return frame ? static_cast<int>(frame->indices.size()) : 0;
}

void CPAnimatedObject::WriteVertices(SPVertex* vertexOut, uint16_t* indexOut, uint16_t baseIndex) {
  const SPAnimationFrame* frame = ShownFrame();
  if (!frame) return;
  // ShownFrame returned a frame, so the owner is not null here.
  const D3DXMATRIX& w = m_pOwner->worldMatrix;
  const size_t n = frame->vertices.size();
  for (size_t i = 0; i < n; ++i) {
    // Each vertex is copied and then placed in world space in place.
    vertexOut[i] = frame->vertices[i];
    TransformVertex(vertexOut[i], w, vertexOut[i]);
  }
  // The modifiers work on the world-placed vertices, in the output buffer.
  if (modifiersOn) ApplyTextureAnimations(modifiers, vertexOut, vertexOut, static_cast<int>(n));

  // Indices are offset by baseIndex, and the triangles are turned when the world matrix mirrors.
  WriteTriangleIndices(frame->indices.data(), frame->indices.size(), IsMirroredMatrix(w), baseIndex,
                       indexOut);
}
