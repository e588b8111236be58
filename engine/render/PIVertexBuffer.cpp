/*
 * Owns the buffers that geometry blocks are written into, in one of two modes. The game uses a
 * single pair (Create, Lock, WriteBlock, Unlock), dynamic for per-frame data and managed
 * otherwise. The launcher uses a ring of dynamic pairs (CreateRing, ring Lock, Unlock), where each
 * Unlock moves on to the next pair. A lock resets the write counts and sets write pointers that
 * WriteBlock and WriteMergedIndices advance within the room Fits checks. Device loss releases
 * everything; reset rebuilds it with the kept sizes.
 */
#include "engine/render/PIVertexBuffer.h"

#include <algorithm>

#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PRenderDevice.h"
#include "engine/scene/PRenderPart.h"
#include "platform/gfx/DxErr.h"

namespace {

constexpr const char* kSourceFile = "Render\\PIVertexBuffer";
// Vertex stride: sizes and lock ranges are counts times this, and indices take 2 bytes each as
// 16-bit values.
constexpr UINT kVertexSize = sizeof(SPVertex);

void Report(int line, HRESULT hr) {
  LogPrint(GetLog(), 0, "%s", gfx::FormatDxError(kSourceFile, line, hr).c_str());
}

// Nulls the pointer after releasing, so a second call does nothing.
template <class T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

CPIVertexBuffer::~CPIVertexBuffer() {
  ReleasePair();
  ReleaseRing();
}

// The pair is unlocked first only when the pair, not a ring, holds the lock.
void CPIVertexBuffer::ReleasePair() {
  if (m_bLocked && m_RingIndices.empty()) Unlock();
  ReleaseCom(m_pVertexBuffer);
  ReleaseCom(m_pIndexBuffer);
}

// m_nCurrent returns to 0 so a rebuilt ring starts at its first pair.
void CPIVertexBuffer::ReleaseRing() {
  if (m_bLocked && !m_RingIndices.empty()) Unlock(m_bRingVerticesLocked);
  for (auto*& buffer : m_RingVertices) ReleaseCom(buffer);
  for (auto*& buffer : m_RingIndices) ReleaseCom(buffer);
  m_RingVertices.clear();
  m_RingIndices.clear();
  m_nCurrent = 0;
}

// ---- the game's pair -------------------------------------------------------------------

bool CPIVertexBuffer::Create(int flag, int vertexCapacity, int indexCapacity) {
  if (m_pVertexBuffer || m_pIndexBuffer) return false;
  m_nFlag = flag;
  // Only kEveryFrame pairs are dynamic default-pool buffers locked with discard; the others are
  // managed.
  m_bStreamed = flag == kEveryFrame;
  // Zero or negative capacities take the defaults, and the values are kept so OnResetDevice can
  // rebuild the same sizes.
  m_nIndexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndexCapacity;
  m_nVertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertexCapacity;
  m_nIndicesWritten = 0;
  m_nVerticesWritten = 0;
  gfx::IDirect3DDevice9* device = GetRenderDevice();
  if (!device) {
    LogPrint(GetLog(), 0, "CPIVertexBuffer: no device to create the buffers on\n");
    return false;
  }
  bool result = true;
  const DWORD usage = gfx::D3DUSAGE_WRITEONLY | (m_bStreamed ? gfx::D3DUSAGE_DYNAMIC : 0);
  const gfx::D3DPOOL pool = m_bStreamed ? gfx::D3DPOOL_DEFAULT : gfx::D3DPOOL_MANAGED;
  HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(m_nVertexCapacity) * kVertexSize,
                                          usage | gfx::D3DUSAGE_DONOTCLIP, SPVertex::kFormat, pool,
                                          &m_pVertexBuffer, nullptr);
  // After a failed vertex buffer the index buffer is still tried, but the result stays false.
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    m_pVertexBuffer = nullptr;
    result = false;
  }
  hr = device->CreateIndexBuffer(static_cast<UINT>(m_nIndexCapacity) * 2, usage, gfx::D3DFMT_INDEX16, pool,
                                 &m_pIndexBuffer, nullptr);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    m_pIndexBuffer = nullptr;
    return false;
  }
  return result;
}

bool CPIVertexBuffer::Lock(int vertexCount, int indexCount) {
  if (m_bLocked) return false;
  m_nIndicesWritten = 0;
  m_nVerticesWritten = 0;
  // Without both buffers nothing can be written (a failed creation or a lost device).
  if (!m_pVertexBuffer || !m_pIndexBuffer) return false;
  // A count of 0 or less locks the whole capacity, and larger requests are clamped: with capacity
  // 4096, a request for 5000 locks 4096.
  vertexCount = vertexCount > 0 ? std::min(vertexCount, m_nVertexCapacity) : m_nVertexCapacity;
  indexCount = indexCount > 0 ? std::min(indexCount, m_nIndexCapacity) : m_nIndexCapacity;
  // Every lock starts writing from the start again: what the buffer held is
  // not kept, so a streamed pair need not wait for the draws still reading it.
  const DWORD flags = m_bStreamed ? gfx::D3DLOCK_DISCARD : 0;
  void* data = nullptr;
  HRESULT hr = m_pVertexBuffer->Lock(0, static_cast<UINT>(vertexCount) * kVertexSize, &data, flags);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    return false;
  }
  m_pVertexWrite = static_cast<SPVertex*>(data);
  // m_nIndicesWritten was just reset, so the index lock also starts at offset 0.
  hr = m_pIndexBuffer->Lock(static_cast<UINT>(m_nIndicesWritten) * 2, static_cast<UINT>(indexCount) * 2,
                            &data, flags);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    m_pVertexBuffer->Unlock();
    m_pVertexWrite = nullptr;
    return false;
  }
  m_pIndexWrite = static_cast<uint16_t*>(data);
  // These locked counts are the room that Fits checks writes against.
  m_nLockedVertices = vertexCount;
  m_nLockedIndices = indexCount;
  m_bLocked = true;
  return true;
}

// The 64-bit sums keep large counts from wrapping before the comparison.
bool CPIVertexBuffer::Fits(int64_t v, int64_t i) const {
  return m_nIndicesWritten + i <= m_nLockedIndices && m_nVerticesWritten + v <= m_nLockedVertices;
}

bool CPIVertexBuffer::WriteBlock(CPIVBlock* block) {
  if (!m_bLocked || !block || !m_pVertexWrite || !m_pIndexWrite) return false;
  // The totals taken when the objects were added decide; an object whose
  // geometry grew since must not write past the room either.
  int64_t vertices = 0, indices = 0;
  // The launcher's render parts go after the objects; baked ones draw from
  // the mesh cache.
  auto count = [&](auto& part) {
    vertices += std::max(part->GetVertexCount(), 0);
    indices += std::max(part->GetIndexCount(), 0);
  };
  for (const auto& object : block->GetParts()) count(object);
  for (const auto& part : block->GetRenderParts())
    if (!part->IsBaked()) count(part);
  // Both the AddPart totals and the recount must fit, so objects that changed size since being
  // added are never written past the lock.
  if (!Fits(block->vertexCount, block->indexCount) || !Fits(vertices, indices)) return false;
  // With 10 vertices already written, a block of objects with 4 and 6 vertices gets firstVertex
  // 10; the first object's indices are offset by 10 and the second's by 14.
  block->firstIndex = m_nIndicesWritten;
  block->firstVertex = m_nVerticesWritten;
  auto write = [&](auto& part, auto writer) {
    const int i = std::max(part->GetIndexCount(), 0);
    const int v = std::max(part->GetVertexCount(), 0);
    ((*part).*writer)(m_pVertexWrite, m_pIndexWrite, static_cast<uint16_t>(m_nVerticesWritten));
    m_pVertexWrite += v;
    m_pIndexWrite += i;
    m_nIndicesWritten += i;
    m_nVerticesWritten += v;
  };
  for (const auto& object : block->GetParts()) write(object, &CPGameObject::WriteGeometry);
  for (const auto& part : block->GetRenderParts())
    if (!part->IsBaked()) write(part, &CPRenderPart::WriteVertices);
  // Drawn with what was written.
  block->vertexCount = static_cast<int32_t>(vertices);
  block->indexCount = static_cast<int32_t>(indices);
  block->written = true;
  return true;
}

void CPIVertexBuffer::Unlock() {
  // Unlocks only the game's pair; a ring is unlocked by Unlock(bool).
  if (!m_bLocked || !m_RingIndices.empty()) return;
  if (m_pVertexBuffer) m_pVertexBuffer->Unlock();
  if (m_pIndexBuffer) m_pIndexBuffer->Unlock();
  m_pVertexWrite = nullptr;
  m_pIndexWrite = nullptr;
  m_bLocked = false;
}

void CPIVertexBuffer::OnLostDevice() {
  ReleasePair();
  ReleaseRing();
  // Merged geometry is gone with the ring: parts are merged again.
  m_PartMap.clear();
  m_nMergedVertices = 0;
}

void CPIVertexBuffer::OnResetDevice() {
  // A ring is rebuilt if one existed. Otherwise a pair is rebuilt from the kept capacities, which
  // stay 0 until Create has run.
  if (m_nRingCount > 0) {
    CreateRing(m_nRingCount, m_nVertexCapacity, m_nIndexCapacity, m_bNoDiscard);
  } else if (m_nVertexCapacity > 0 && m_nIndexCapacity > 0) {
    Create(m_nFlag, m_nVertexCapacity, m_nIndexCapacity);
  }
}

// ---- the launcher's ring ------------------------------------------------------------------

bool CPIVertexBuffer::CreateRing(int count, int vertexCapacity, int indexCapacity, bool noDiscard) {
  if (count <= 0 || !m_RingVertices.empty() || m_pVertexBuffer || m_pIndexBuffer) return false;
  gfx::IDirect3DDevice9* device = GetRenderDevice();
  if (!device) {
    LogPrint(GetLog(), 0, "CPIVertexBuffer: no device to create the buffers on\n");
    return false;
  }
  m_nIndexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndexCapacity;
  m_nVertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertexCapacity;
  m_nRingCount = count;
  m_bNoDiscard = noDiscard;
  m_nCurrent = 0;
  const DWORD usage = gfx::D3DUSAGE_WRITEONLY | gfx::D3DUSAGE_DYNAMIC;
  for (int k = 0; k < count; ++k) {
    gfx::IDirect3DVertexBuffer9* vb = nullptr;
    gfx::IDirect3DIndexBuffer9* ib = nullptr;
    HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(m_nVertexCapacity) * kVertexSize, usage,
                                            SPVertex::kFormat, gfx::D3DPOOL_DEFAULT, &vb, nullptr);
    if (SUCCEEDED(hr))
      hr = device->CreateIndexBuffer(static_cast<UINT>(m_nIndexCapacity) * 2, usage, gfx::D3DFMT_INDEX16,
                                     gfx::D3DPOOL_DEFAULT, &ib, nullptr);
    // On any failure the pairs made so far are released as well, leaving no ring.
    if (FAILED(hr)) {
      Report(__LINE__, hr);
      ReleaseCom(vb);
      ReleaseCom(ib);
      ReleaseRing();
      return false;
    }
    m_RingVertices.push_back(vb);
    m_RingIndices.push_back(ib);
  }
  return true;
}

bool CPIVertexBuffer::Lock(int vertexCount, int indexCount, bool lockVertices, int bufferIndex) {
  if (m_bLocked || m_RingIndices.empty()) return false;
  // -1 keeps the current pair; any other index out of range fails before locking.
  if (bufferIndex != -1) {
    if (bufferIndex < 0 || bufferIndex >= GetRingCount()) return false;
    m_nCurrent = bufferIndex;
  }
  // With m_bNoDiscard the pair's earlier contents are kept across locks.
  const DWORD flags = gfx::D3DLOCK_NOSYSLOCK | (m_bNoDiscard ? 0 : gfx::D3DLOCK_DISCARD);
  m_nIndicesWritten = 0;
  m_nVerticesWritten = 0;
  vertexCount = vertexCount > 0 ? std::min(vertexCount, m_nVertexCapacity) : m_nVertexCapacity;
  indexCount = indexCount > 0 ? std::min(indexCount, m_nIndexCapacity) : m_nIndexCapacity;
  void* data = nullptr;
  m_pVertexWrite = nullptr;
  if (lockVertices) {
    HRESULT hr =
        m_RingVertices[m_nCurrent]->Lock(0, static_cast<UINT>(vertexCount) * kVertexSize, &data, flags);
    if (FAILED(hr)) {
      // Nothing stays locked behind a failed lock.
      Report(__LINE__, hr);
      return false;
    }
    // A second merge goes after the first: the base indices of both count
    // every vertex merged so far.
    m_pVertexWrite = static_cast<SPVertex*>(data) + std::min(m_nMergedVertices, vertexCount);
  }
  HRESULT hr = m_RingIndices[m_nCurrent]->Lock(0, static_cast<UINT>(indexCount) * 2, &data, flags);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    if (lockVertices) m_RingVertices[m_nCurrent]->Unlock();
    m_pVertexWrite = nullptr;
    return false;
  }
  m_pIndexWrite = static_cast<uint16_t*>(data);
  // The room left after the merged vertices: capacity 1000 with 300 merged writes from vertex 300
  // with room for 700. Without a vertex lock no vertices fit.
  m_nLockedVertices = lockVertices ? std::max(vertexCount - m_nMergedVertices, 0) : 0;
  m_nLockedIndices = indexCount;
  m_bRingVerticesLocked = lockVertices;
  m_bLocked = true;
  return true;
}

void CPIVertexBuffer::Unlock(bool unlockVertices) {
  if (!m_bLocked || m_RingIndices.empty()) return;
  // A vertex buffer that was locked is unlocked whatever the caller says.
  (void)unlockVertices;
  if (m_bRingVerticesLocked) m_RingVertices[m_nCurrent]->Unlock();
  m_RingIndices[m_nCurrent]->Unlock();
  // Each unlock advances the ring: with 3 pairs the locks go 0, 1, 2, 0, so a pair is written
  // again only after the others.
  m_nCurrent = (m_nCurrent + 1) % GetRingCount();
  m_pVertexWrite = nullptr;
  m_pIndexWrite = nullptr;
  m_bRingVerticesLocked = false;
  m_bLocked = false;
}

// Returns the base vertex recorded for a merged part, or -1 when the part has not been merged
// since the last device loss.
int32_t CPIVertexBuffer::FindPart(const void* part) const {
  auto it = m_PartMap.find(part);
  return it == m_PartMap.end() ? -1 : it->second;
}

// Writes a part's indices shifted by its merged base, so base 300 turns index 5 into 305. A part
// that was not merged, or one that does not fit, writes nothing and returns false.
bool CPIVertexBuffer::WriteMergedIndices(const void* part, const uint16_t* indices, int32_t count) {
  if (!m_bLocked || m_RingIndices.empty() || !m_pIndexWrite || count < 0 || !indices) return false;
  const int32_t base = FindPart(part);
  if (base < 0 || !Fits(0, count)) return false;
  for (int32_t k = 0; k < count; ++k) m_pIndexWrite[k] = static_cast<uint16_t>(indices[k] + base);
  m_pIndexWrite += count;
  m_nIndicesWritten += count;
  return true;
}
