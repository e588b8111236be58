// CPIVBlock: a geometry block, the unit of one draw call. It holds the
// objects that one render block collected for one material in this frame,
// and where the buffer flush wrote them in the render block's vertex and
// index buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/render/PDeviceResource.h"

class CPGameObject;
class CPIVertexBuffer;
class CPRenderPart;

class CPIVBlock : public CPObject, public CPDeviceResource {
 public:
  // Counts 0, not written, no objects, drawn from `buffer`.
  explicit CPIVBlock(CPIVertexBuffer* buffer = nullptr);
  ~CPIVBlock() override;

  int GetSize() const override;
  std::string GetDescription() const override { return "CPIVBlock"; }

  // Lists the object and adds its index and vertex counts to the totals.
  void AddPart(CPSmartPtr<CPGameObject> object);
  // The launcher's entries: lists the render part and, unless it is baked
  // (its geometry lives in the renderer's mesh cache), adds its counts.
  void AddPart(CPSmartPtr<CPRenderPart> part);
  // Counts 0, not written, no objects or parts; the buffer stays.
  void Clear();

  // The geometry in the buffers is gone with the device: not written.
  void OnLostDevice() override { written = false; }
  void OnResetDevice() override {}

  CPIVertexBuffer* GetBuffer() const { return m_pBuffer.Get(); }
  void SetBuffer(CPIVertexBuffer* buffer);
  const std::vector<CPSmartPtr<CPGameObject>>& GetParts() const { return m_Parts; }
  const std::vector<CPSmartPtr<CPRenderPart>>& GetRenderParts() const { return m_RenderParts; }

  // Where the flush wrote the block (indices already include firstVertex),
  // the totals of the objects added since the last Clear, and whether the
  // block is in the buffers and may be drawn.
  int32_t firstVertex = 0;
  int32_t firstIndex = 0;
  int32_t indexCount = 0;
  int32_t vertexCount = 0;
  bool written = false;

 private:
  CPSmartPtr<CPIVertexBuffer> m_pBuffer;
  std::vector<CPSmartPtr<CPGameObject>> m_Parts;
  std::vector<CPSmartPtr<CPRenderPart>> m_RenderParts;
};
