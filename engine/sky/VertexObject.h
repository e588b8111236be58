// Everything the sky draws lives in vertex objects: one fixed-size vertex and
// index buffer in the managed pool, an untransformed and a transformed copy
// of the vertices, one texture and two effects. Beside them, the operations
// the sky uses each frame to hand its colours and sun light to the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/PDeviceResource.h"
#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/Effect.h"

struct SkyVertex {
  float x, y, z;
  float nx, ny, nz;
  gfx::D3DCOLOR diffuse;
  gfx::D3DCOLOR specular;
  float u, v;
  float u2, v2;
};
static_assert(sizeof(SkyVertex) == 48);

class VertexObject : public CPDeviceResource {
 public:
  static constexpr gfx::DWORD kFvf = 0x2D2;
  static constexpr uint32_t kMaxVertices = 20000;
  static constexpr uint32_t kMaxIndices = 60000;

  VertexObject() = default;
  VertexObject(const VertexObject&) = delete;
  VertexObject& operator=(const VertexObject&) = delete;
  ~VertexObject() override;

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Each releases its slot, then loads it from a data file on the renderer's
  // device: the reader's failure, or the creation's result (a failed
  // creation writes the DXError report).
  HRESULT LoadTexture(const std::string& name);
  HRESULT LoadEffect(const std::string& name);
  HRESULT LoadAltEffect(const std::string& name);

  // Stores the geometry (with keepTransformed the transformed copy stays)
  // and uploads it, creating the buffers on first use. Geometry larger than
  // the buffers is refused whole (E_FAIL, log line); without a device or
  // with a failed lock the arrays are kept and E_FAIL returned.
  HRESULT SetGeometry(const std::vector<SkyVertex>& source, const std::vector<uint16_t>& indexList,
                      bool keepTransformed);
  // vertices = sourceVertices with their positions transformed as points.
  HRESULT TransformVertices(const gfx::D3DXMATRIX& matrix);
  // Draws through the sky device, one indexed draw per pass of the effect
  // in use; E_FAIL without a device, with the alternative effect asked for
  // and missing, or with an effect of no pass.
  HRESULT Draw();

  std::vector<SkyVertex> vertices;
  std::vector<SkyVertex> sourceVertices;
  std::vector<uint16_t> indices;
  gfx::IDirect3DTexture9* texture = nullptr;
  gfx::ID3DXEffect* effect = nullptr;
  gfx::ID3DXEffect* altEffect = nullptr;
  bool useAltEffect = false;
  gfx::IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  gfx::IDirect3DIndexBuffer9* indexBuffer = nullptr;

 private:
  HRESULT LoadEffectInto(gfx::ID3DXEffect*& slot, const std::string& name);
};

// The device vertex objects draw through: the renderer's, from its creation
// until its release (null while there is none).
gfx::IDirect3DDevice9* SkyDevice();

// 0xFF000000 | R << 16 | G << 8 | B from colour floats of 0 to 255; each
// channel is the low eight bits of the float's integer part.
gfx::D3DCOLOR PackSkyColour(float r, float g, float b);
// A light channel of 0 to 1 as a byte: 255 from 1.0, 0 up to 0.0.
int SunLightByte(float value);

// The renderer's ambient light (the packed colour and the channels / 255)
// and fog colour, set on its device at once; nothing without a renderer.
void SetSkyAmbient(float r, float g, float b);
void SetSkyFogColour(float r, float g, float b);
// The level's light record gets the normalised direction and, as diffuse
// and specular, the colour's bytes x 1/256 with alpha 0; the record then
// joins the renderer's light list, and the renderer applies the list (the
// frame's one light application).
void SetSunLight(const gfx::D3DXVECTOR3& direction, const float colour[4]);
// The record SetSunLight writes: the race level points this at its own
// light; while it is null the sky writes a directional light of its own.
extern gfx::D3DLIGHT9* g_pSkyLevelLight;
gfx::D3DLIGHT9& SkySunLightRecord();
// Clears the sky device's depth buffer (nothing without a device).
void ClearSkyDepth();
