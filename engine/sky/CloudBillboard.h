// The sky's textured quads (the sun first, then the cloud layers): each
// travels on a circle around the viewer, always turned towards the viewer,
// cycling through its textures, drawn with one of two effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sky/VertexObject.h"

class CloudBillboard : public VertexObject {
 public:
  static constexpr gfx::D3DCOLOR kQuadColour = 0xFF000014u;

  CloudBillboard();
  ~CloudBillboard() override = default;

  void SetEffectNames(const std::string& a, const std::string& b);
  void AddTexture(const std::string& name);
  // The quad of half size h in the XZ plane facing +Y; loads the current
  // texture (none without texture names) and effect B.
  void BuildQuad(float halfSize);
  // Loads effect 0 or 1; any other index is ignored.
  void SetEffectIndex(int32_t index);
  // The next texture, wrapping to the first, read from its file again.
  void NextTexture();
  // The alpha of the quad's colour; uploaded by the next Render.
  void SetAlpha(int32_t alpha);
  // Places the quad on its circle, turns it to the viewer, uploads and
  // draws it.
  virtual void Render(float unused);

  gfx::D3DXVECTOR3 axis{0, 0, 1};
  // Where the latest Render placed the centre; the origin before the first.
  gfx::D3DXVECTOR3 position{0, 0, 0};
  float radius = 0.0f;
  std::string effectNames[2];
  int32_t effectIndex = 0;
  float startAngle = 0.0f;
  float currentAngle = 0.0f;
  float scale = 0.0f;
  std::vector<std::string> textureNames;
  int32_t textureIndex = 0;
  gfx::D3DXMATRIX baseOrientation;

 private:
  // Places the quad and builds its transform (no drawing).
  gfx::D3DXMATRIX Place();
};
