/*
 * AddPart lists a block's objects and adds up the counts the vertex buffer checks when writing;
 * Clear resets the counts and lists each frame but keeps the buffer.
 */
#include "engine/render/PIVBlock.h"

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/scene/PRenderPart.h"

CPIVBlock::CPIVBlock(CPIVertexBuffer* buffer) : m_pBuffer(buffer) {}

CPIVBlock::~CPIVBlock() {
  m_Parts.clear();
  m_RenderParts.clear();
  m_pBuffer = nullptr;
}

int CPIVBlock::GetSize() const {
  return IsLauncher() ? 72 : 56;
}

void CPIVBlock::AddPart(CPSmartPtr<CPGameObject> object) {
  if (!object) return;
  // These totals are taken now; WriteBlock recounts at write time and refuses the block if either
  // total no longer fits.
  indexCount += object->GetIndexCount();
  vertexCount += object->GetVertexCount();
  m_Parts.push_back(std::move(object));
}

void CPIVBlock::AddPart(CPSmartPtr<CPRenderPart> part) {
  if (!part) return;
  // Baked parts are listed for drawing but take no room in the buffers.
  if (!part->IsBaked()) {
    indexCount += part->GetIndexCount();
    vertexCount += part->GetVertexCount();
  }
  m_RenderParts.push_back(std::move(part));
}

void CPIVBlock::Clear() {
  vertexCount = 0;
  indexCount = 0;
  written = false;
  m_Parts.clear();
  m_RenderParts.clear();
}

void CPIVBlock::SetBuffer(CPIVertexBuffer* buffer) {
  m_pBuffer = buffer;
}
