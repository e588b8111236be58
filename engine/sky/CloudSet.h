// Volumetric clouds: a cloud set is one cloud (puffs around a few anchor
// points), a cloud field places several sets in the sky; the weather shows
// one field at a time. Both are read from text files under "Data\Clouds\".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sky/VertexObject.h"
#include "platform/gfx/D3DX9Math.h"

class CloudSet;

struct CloudPuff {
  gfx::D3DXVECTOR3 centre;
  int32_t intA = 0;
  int32_t intB = 0;
  float value = 0.0f;
  gfx::D3DXVECTOR3 direction;
  float width = 0.0f;
  float height = 0.0f;
  CloudSet* owner = nullptr;
};

class CloudSet {
 public:
  CloudSet() = default;
  virtual ~CloudSet() = default;

  // Stores scale and angle, then reads "Data\Clouds\" + name: anchor points
  // and puffs scaled and turned about Z, the extents, eight settings. A
  // missing file leaves the defaults; a puff naming an anchor the file does
  // not have is dropped (log line).
  void Load(const std::string& name, float scale, float angle);

  std::vector<CloudPuff> puffs;
  float fadeA = 0.0f;
  float fadeB = 255.0f;
  bool hiding = false;
  bool showing = false;
  float settingA = 20.0f;
  float settingB = 20.0f;
  float shades[6] = {128, 128, 128, 128, 128, 128};
  float halfHeight = 0.0f;
  float extent = 0.0f;
  gfx::D3DXVECTOR3 worldPosition;
  bool changed = false;
  float scale = 1.0f;
  float angle = 0.0f;
  gfx::D3DXVECTOR3 position;
  bool changedAgain = false;
};

class CloudField {
 public:
  CloudField() = default;
  virtual ~CloudField() = default;

  // Reads "Data\Clouds\" + name and loads its cloud sets; a missing file
  // leaves the field empty.
  void Load(const std::string& name);
  // Marks the field and every set shown (on) or hidden; with resetFade the
  // sets' fades restart.
  void Show(bool on, bool resetFade);

  std::vector<std::pair<std::unique_ptr<CloudSet>, float>> entries;
  std::vector<CloudSet*> sets;
  gfx::D3DXVECTOR3 origin;
  float fieldValue1 = 0.0f;
  int32_t fieldCount1 = 0;
  gfx::D3DXVECTOR3 fieldVector1;
  float fieldValue2 = 0.0f;
  bool shown = false;
  bool hidden = false;
};

// The volumetric cloud's texture and effect, loaded with the sky; no
// geometry is built from the cloud sets, so it is never drawn.
class VolumeCloud : public VertexObject {
 public:
  VolumeCloud();
};
