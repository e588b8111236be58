// The render part: what a launcher game object holds in place of geometry of
// its own. The render block files a part under its GetMaterial; the geometry
// block adds the counts of every part that is not baked; the buffer ring asks
// the counts again and lets the part write exactly that many vertices, in
// world coordinates, and indices plus the base index it is given.
//
// The kinds a game object keeps beside its part (CPGameObject::kind):
// 0 CPRenderObject, 1 CPAnimatedObject, 2 CPLight (held in the same place but
// not a render part), 3 CPSprite, 4 particle system, 5 nothing drawn.
#pragma once

#include <cstdint>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/render/PMaterial.h"

enum ERenderPartKind : int32_t {
  RENDER_PART_MESH = 0,
  RENDER_PART_ANIMATED = 1,
  RENDER_PART_LIGHT = 2,
  RENDER_PART_SPRITE = 3,
  RENDER_PART_PARTICLES = 4,
  RENDER_PART_NONE = 5,
};

class CPRenderPart : public CPObject {
 public:
  // Baked geometry lives in the renderer's mesh cache: it is neither counted
  // nor written.
  virtual bool IsBaked() const = 0;
  virtual void SetBaked(bool baked) = 0;
  // What the next WriteVertices writes. Not const: a sprite decides its
  // visibility, an animated part its frame, when asked.
  virtual int GetVertexCount() = 0;
  virtual int GetIndexCount() = 0;
  // GetVertexCount vertices in world coordinates and GetIndexCount indices,
  // each plus baseIndex in 16-bit arithmetic.
  virtual void WriteVertices(SPVertex* vertices, uint16_t* indices, uint16_t baseIndex) = 0;
  // The part's own indices, unshifted, with the first and the final one.
  virtual void WriteIndices(uint8_t* destination, uint16_t& first, uint16_t& final) = 0;
  // A new reference to the material, or null.
  virtual CPSmartPtr<CPMaterial> GetMaterial() const = 0;
};
