// CPRenderBlock: collects the geometry of scene objects by material. For
// every material it meets it keeps one geometry block (CPIVBlock) for its
// whole life; all of them share the render block's vertex and index buffers,
// so a frame's geometry is written with one lock and drawn with one indexed
// draw per material.
//
// A block rebuilt every frame (the renderer's own): AddObject during the
// kernel pass, then in the renderer's frame Flush (it is pending from the
// previous Submit), Submit, drawing and Clear. A block with static content
// (a level section): CreateBuffers, AddObject once per object, then Submit
// every frame; it is written at its first flush and again only after a
// device loss.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Render/PDeviceResource.h"
#include "Render/PIVBlock.h"
#include "Render/PIVertexBuffer.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"

class CPGameObject;
class CPMaterial;

class CPRenderBlock : public CPObject, public CPDeviceResource {
 public:
  CPRenderBlock() = default;
  // Releases the cached materials and blocks, then the buffer.
  ~CPRenderBlock() override;

  int GetSize() const override { return 68; }
  std::string GetDescription() const override { return "CPRenderBlock"; }

  // A new buffer pair (the previous one is released) made with Create's
  // arguments; false, leaving the block without buffer, when it fails.
  bool CreateBuffers(int flag, int vertexCapacity, int indexCapacity);
  // Files a visible object's geometry under its material. Objects without
  // a material, and every object while the block has no buffer, are skipped.
  void AddObject(CPSmartPtr<CPGameObject> object);
  // The object, and when it is visible its children's trees in order.
  void AddObjectTree(CPSmartPtr<CPGameObject> object);
  // When dirty: writes the frame's unwritten geometry blocks into the buffer
  // with one lock, in the order their materials first came this frame. A
  // block that does not fit is left unwritten (and is not drawn).
  void Flush();
  // Pending at the renderer until its next flush, and every geometry block
  // of the frame queued at its material.
  void Submit();
  // Drops the frame's geometry; the blocks stay cached for the next frame.
  void Clear();

  void OnLostDevice() override { m_bDirty = true; }
  void OnResetDevice() override {}

  CPIVertexBuffer* GetBuffer() const { return m_pBuffer.Get(); }
  bool IsDirty() const { return m_bDirty; }
  // The frame's block of a material, or null.
  CPIVBlock* GetFrameBlock(CPMaterial* material) const;
  // The cached block of a material (in the frame or not), or null.
  CPIVBlock* GetCachedBlock(CPMaterial* material) const;
  size_t GetFrameBlockCount() const { return m_Frame.size(); }
  size_t GetCachedBlockCount() const { return m_Cache.size(); }

 private:
  struct SPEntry {
    CPSmartPtr<CPMaterial> material;  // the cache's reference on its key
    CPSmartPtr<CPIVBlock> block;
    bool inFrame = false;
  };

  CPSmartPtr<CPIVertexBuffer> m_pBuffer;
  // The frame map, in the order the materials came; entries of the cache.
  std::vector<SPEntry*> m_Frame;
  // One block per material met, kept for the block's life.
  std::unordered_map<const CPMaterial*, SPEntry> m_Cache;
  bool m_bDirty = true;
};
