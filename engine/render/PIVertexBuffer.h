// CPIVertexBuffer: the vertex and index buffers a render block writes its
// geometry blocks into and the renderer draws them from.
//
// The game's form is one pair of fixed capacity, locked from the start once
// per flush and filled block after block. Indices are 16-bit and absolute:
// each writer adds the position of its first vertex, so draws use no base
// vertex and a pair never addresses more than 65536 vertices. A pair that is
// rewritten every frame (the renderer's own) is dynamic and locked with
// discard, so the frame's geometry streams into memory no pending draw reads
// and the device copies nothing; a pair written once (a level section) is
// managed.
//
// The launcher's form is a ring of dynamic pairs locked with discard, each
// lock cycle on the next pair, into which static parts are merged once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PVertex.h"
#include "engine/render/PDeviceResource.h"
#include "platform/gfx/D3D9.h"

class CPIVBlock;

class CPIVertexBuffer : public CPObject, public CPDeviceResource {
 public:
  static constexpr int32_t kDefaultVertexCapacity = 65536;
  static constexpr int32_t kDefaultIndexCapacity = 262144;

  CPIVertexBuffer() = default;
  // Unlocks and releases the buffers.
  ~CPIVertexBuffer() override;

  int GetSize() const override { return 80; }
  std::string GetDescription() const override { return "CPIVertexBuffer"; }

  // ---- the game's pair ----
  // What Create's flag says of the geometry.
  static constexpr int kEveryFrame = 0;   // rewritten at every flush: streamed
  static constexpr int kWrittenOnce = 1;  // written once, kept: managed

  // Creates both buffers on the renderer's device (capacity 0: 65536
  // vertices, 262144 indices), dynamic for kEveryFrame, managed for any
  // other flag. False when a buffer exists already (nothing changes) or a
  // buffer could not be made (the other is still made). A reset makes them
  // again of the same kind.
  bool Create(int flag, int vertexCapacity, int indexCapacity);
  // Locks both buffers from their starts for writing; a count of 0 locks the
  // whole buffer. Counts written start again at 0. False while locked.
  bool Lock(int vertexCount, int indexCount);
  // Writes the block's objects after what was written since the lock, with
  // their indices made absolute, and marks the block written. False, writing
  // nothing, when not locked or when the block does not fit the locked room.
  bool WriteBlock(CPIVBlock* block);
  // Unlocks both buffers when locked.
  void Unlock();

  // Unlocks and releases every buffer; after a reset they are made again
  // with the same capacities (their contents are gone).
  void OnLostDevice() override;
  void OnResetDevice() override;

  gfx::IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer; }
  gfx::IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_pIndexBuffer; }
  bool IsLocked() const { return m_bLocked; }
  bool IsStreamed() const { return m_bStreamed; }
  int32_t GetVertexCapacity() const { return m_nVertexCapacity; }
  int32_t GetIndexCapacity() const { return m_nIndexCapacity; }
  int32_t GetVerticesWritten() const { return m_nVerticesWritten; }
  int32_t GetIndicesWritten() const { return m_nIndicesWritten; }

  // ---- the launcher's ring ----
  // `count` pairs of dynamic default-pool buffers of these capacities (0:
  // the defaults above). False when a ring or a pair exists, or a buffer
  // could not be made (the ring is then released whole).
  bool CreateRing(int count, int vertexCapacity, int indexCapacity, bool noDiscard = false);
  // Locks the current pair (or first makes pair `bufferIndex` current, -1
  // keeps it) with discard unless no-discard is set; the vertex buffer only
  // when `lockVertices`. Counts of 0 lock whole buffers. Vertices are
  // written after those merged before, which the indices already count.
  bool Lock(int vertexCount, int indexCount, bool lockVertices, int bufferIndex);
  // Unlocks the current pair and moves on to the next one of the ring.
  void Unlock(bool unlockVertices);
  // Writes a part's geometry once, with `merged vertices` as its base index,
  // and remembers where. False for a part without vertices, a part written
  // before, or when the part does not fit what is locked. `Part` gives
  // GetVertexCount, GetIndexCount and WriteVertices(SPVertex*, uint16_t*, uint16_t).
  template <class Part>
  bool WritePart(Part* part);
  // Appends a merged part's own indices, shifted to where its vertices were
  // merged. False, writing nothing, for a part not merged or when the
  // indices do not fit what is locked.
  bool WriteMergedIndices(const void* part, const uint16_t* indices, int32_t count);

  int32_t GetRingCount() const { return static_cast<int32_t>(m_RingVertices.size()); }
  int32_t GetCurrent() const { return m_nCurrent; }
  // The pair the last lock cycle wrote (Unlock moves on to the next one).
  int32_t GetWrittenPair() const {
    return m_RingVertices.empty() ? 0 : (m_nCurrent + GetRingCount() - 1) % GetRingCount();
  }
  int32_t GetMergedVertices() const { return m_nMergedVertices; }
  // The first vertex of a merged part, or -1.
  int32_t FindPart(const void* part) const;
  gfx::IDirect3DVertexBuffer9* GetRingVertexBuffer(int i) const { return m_RingVertices[i]; }
  gfx::IDirect3DIndexBuffer9* GetRingIndexBuffer(int i) const { return m_RingIndices[i]; }

 private:
  void ReleasePair();
  void ReleaseRing();
  // Room left in the current lock for v more vertices and i more indices.
  bool Fits(int64_t v, int64_t i) const;

  // The game's pair.
  gfx::IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
  gfx::IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
  bool m_bLocked = false;
  bool m_bStreamed = false;
  int m_nFlag = kEveryFrame;
  int32_t m_nIndexCapacity = 0;
  int32_t m_nVertexCapacity = 0;
  SPVertex* m_pVertexWrite = nullptr;
  uint16_t* m_pIndexWrite = nullptr;
  int32_t m_nIndicesWritten = 0;
  int32_t m_nVerticesWritten = 0;
  // What the current lock opened, in vertices and indices.
  int32_t m_nLockedVertices = 0;
  int32_t m_nLockedIndices = 0;

  // The launcher's ring.
  std::unordered_map<const void*, int32_t> m_PartMap;
  int32_t m_nMergedVertices = 0;
  std::vector<gfx::IDirect3DVertexBuffer9*> m_RingVertices;
  std::vector<gfx::IDirect3DIndexBuffer9*> m_RingIndices;
  int32_t m_nCurrent = 0;
  bool m_bNoDiscard = false;
  bool m_bRingVerticesLocked = false;
  int32_t m_nRingCount = 0;  // pairs asked for, made again after a reset
};

template <class Part>
bool CPIVertexBuffer::WritePart(Part* part) {
  if (!part) return false;
  const int v = part->GetVertexCount();
  if (v <= 0) return false;
  if (m_PartMap.count(part)) return false;
  const int i = part->GetIndexCount();
  if (!m_bLocked || !m_bRingVerticesLocked || i < 0 || !Fits(v, i)) return false;
  m_PartMap[part] = m_nMergedVertices;
  part->WriteVertices(m_pVertexWrite, m_pIndexWrite, static_cast<uint16_t>(m_nMergedVertices));
  m_pVertexWrite += v;
  m_pIndexWrite += i;
  m_nIndicesWritten += i;
  m_nVerticesWritten += v;
  m_nMergedVertices += v;
  return true;
}
