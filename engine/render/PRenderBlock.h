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
//
// The launcher's form (chosen when the block is made) files render parts
// rather than objects, by their owner's kind: meshes, animated meshes and
// sprites under their part's material, lights into the renderer's light
// list. Its static blocks take merged geometry instead: MergeObjectTree
// writes a level's static meshes into the buffer ring once. How the
// launcher's blocks are flushed and drawn is the launcher renderer's.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PDeviceResource.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PIVertexBuffer.h"

class CPGameObject;
class CPMaterial;
class CPRenderObject;
class CPRenderPart;

class CPRenderBlock : public CPObject, public CPDeviceResource {
 public:
  CPRenderBlock();
  // Releases the cached materials and blocks, then the buffer.
  ~CPRenderBlock() override;

  int GetSize() const override { return 68; }
  std::string GetDescription() const override { return "CPRenderBlock"; }

  // A new buffer pair (the previous one is released) made with Create's
  // arguments; false, leaving the block without buffer, when it fails.
  bool CreateBuffers(int flag, int vertexCapacity, int indexCapacity);
  // The launcher's buffer: a ring of `count` dynamic pairs (Create's
  // capacities; `noDiscard` keeps their contents over locks); false,
  // leaving the block without buffer, when it fails.
  bool CreateRing(int count, int vertexCapacity, int indexCapacity, bool noDiscard = false);
  // Files a visible object's geometry under its material. Objects without
  // a material, and every object while the block has no buffer, are skipped.
  // The launcher files the object's render part by its kind: a mesh, an
  // animated mesh or a sprite under the part's material (a part without
  // material is skipped); a light is updated and queued in the renderer's
  // light list while that has room; grouping objects and particle systems
  // add nothing.
  void AddObject(CPSmartPtr<CPGameObject> object);
  // The object, and when it is visible its children's trees in order. A
  // launcher block that takes static geometry only skips an object that is
  // not static together with its whole subtree. A block over a ring takes
  // only meshes, and merges those it does not hold yet at its next flush.
  void AddObjectTree(CPSmartPtr<CPGameObject> object);
  // The launcher: files a render part that belongs to no object (the
  // particle emitters) under its material; one without material is skipped.
  void AddRenderPart(CPSmartPtr<CPRenderPart> part);
  // The launcher: writes a visible static mesh's geometry into the buffer
  // ring once (CPIVertexBuffer::WritePart). A merged mesh handed to the
  // block (or to a block that draws through it, SetMergedBlock) in a frame
  // is drawn from there: only its indices are written.
  void MergeObject(CPSmartPtr<CPGameObject> object);
  // The object, and when it is visible its children and its levels of
  // detail after the first, each with its own tree.
  void MergeObjectTree(CPSmartPtr<CPGameObject> object);
  // The launcher: meshes merged into that block's ring are handed on to it
  // rather than written here (the renderer's frame block and its static
  // block).
  void SetMergedBlock(CPSmartPtr<CPRenderBlock> block) { m_pMerged = std::move(block); }
  // The mesh's vertices are in this block's ring.
  bool HoldsMerged(const CPRenderObject* mesh) const;
  void SetStaticOnly(bool staticOnly) { m_bStaticOnly = staticOnly; }
  bool IsStaticOnly() const { return m_bStaticOnly; }
  // Made as the launcher's block.
  bool IsLauncherForm() const { return m_bLauncher; }
  // When dirty: writes the frame's unwritten geometry blocks into the buffer
  // with one lock, in the order their materials first came this frame. A
  // block that does not fit is left unwritten (and is not drawn).
  // Over a ring, the blocks' indices are laid out material by material,
  // pointing at the merged vertices; parts missing from the ring (after a
  // device loss, or filed without a merge) are merged first.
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

  // Keeps the new buffer when it was made, else drops it; returns `made`.
  bool KeepBufferIf(bool made);
  // The block of a material, entered into the frame when it is not yet.
  CPIVBlock* FrameBlock(CPMaterial* material);
  // Flush over a ring; false when the ring could not be locked.
  bool FlushMerged();
  // Files a mesh drawn from the ring in this frame under its material (one
  // without material is not drawn).
  void FileMerged(CPRenderObject* mesh);

  const bool m_bLauncher;
  bool m_bStaticOnly = false;
  CPSmartPtr<CPIVertexBuffer> m_pBuffer;
  // The block whose ring holds merged meshes handed to this one.
  CPSmartPtr<CPRenderBlock> m_pMerged;
  // Every mesh merged into the ring, merged again after a device loss.
  std::vector<CPSmartPtr<CPRenderObject>> m_Merged;
  // The frame map, in the order the materials came; entries of the cache.
  std::vector<SPEntry*> m_Frame;
  // One block per material met, kept for the block's life.
  std::unordered_map<const CPMaterial*, SPEntry> m_Cache;
  bool m_bDirty = true;
};
