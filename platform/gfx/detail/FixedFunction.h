// The fixed-function pipeline as generated GLSL: a key taken from the
// device's states selects (and caches) one program. Private to platform/gfx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx::detail {

// Vertex attribute locations shared by every program the device binds
// (effect programs use the same ones).
enum AttribLocation : unsigned {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribDiffuse = 2,
  kAttribSpecular = 3,
  kAttribTexCoord0 = 4,  // .. 11
};

constexpr int kShaderLights = 32;
constexpr int kStages = 8;

enum class FogMode : uint8_t { kNone = 0, kExp = 1, kExp2 = 2, kLinear = 3, kFromSpecularAlpha = 4 };

// Everything the generated code depends on. Plain bytes, zero-filled, so
// that it compares and hashes as memory.
struct FFKey {
  uint32_t fvf;
  uint8_t lighting;  // lighting on (transformed vertices only)
  uint8_t specularEnable;
  uint8_t localViewer;
  uint8_t normalizeNormals;
  uint8_t diffuseSource;  // D3DMCS_*, already resolved against the vertex format
  uint8_t ambientSource;
  uint8_t specularSource;
  uint8_t emissiveSource;
  uint8_t fogMode;    // FogMode
  uint8_t fogRange;   // distance instead of depth
  uint8_t alphaFunc;  // D3DCMP_*, 0 = no alpha test
  uint8_t flatShade;
  uint8_t stageCount;  // stages before the first disabled colour operation
  uint8_t pad[3];
  struct Stage {
    uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t resultArg;
    uint8_t texType;         // 0 none (reads as opaque white), 1 2D, 2 cube
    uint8_t texCoordSet;     // vertex texture coordinate set
    uint8_t texGen;          // D3DTSS_TCI_* >> 16
    uint8_t transformCount;  // D3DTTFF count, 0 = no texture transform
    uint8_t projected;
    uint8_t pad[2];
  } stages[kStages];
};

bool operator==(const FFKey& a, const FFKey& b);
struct FFKeyHash {
  size_t operator()(const FFKey& key) const;
};

struct FFSource {
  std::string vertex;
  std::string fragment;
};

FFSource GenerateFixedFunction(const FFKey& key);

}  // namespace gfx::detail
