/*
 * Reads clouds from text files and switches their visibility. CloudField::Load reads a field
 * header and, per cloud, a set name, offset, scale, angle and weight, then creates and loads a
 * CloudSet that reads its own file into puffs and bounds. Show sets the flags and fade values of
 * every set in a field.
 */
#include "engine/sky/CloudSet.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PLog.h"
#include "engine/sky/SkyText.h"

using namespace gfx;

void CloudSet::Load(const std::string& name, float scaleFactor, float turn) {
  // Stored before the file is opened, so a missing file still leaves them set.
  scale = scaleFactor;
  angle = turn;
  D3DXMATRIX rotation;
  D3DXMatrixRotationZ(&rotation, angle);
  sky::CPSkyText text(name);
  if (!text.Loaded()) return;

  // Each file vector is scaled, then turned about Z.
  auto placed = [&](const D3DXVECTOR3& v) {
    const D3DXVECTOR3 scaled(scale * v.x, scale * v.y, scale * v.z);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &scaled, &rotation);
    return out;
  };

  std::vector<D3DXVECTOR3> anchors(static_cast<size_t>(text.Count(text.LineInt(), 1, "anchor points")));
  for (D3DXVECTOR3& anchor : anchors) anchor = placed(text.LineVector());

  constexpr int kLinesPerPuff = 5;
  const int puffCount = text.Count(text.LineInt(), kLinesPerPuff, "puffs");
  // The box always holds the origin.
  D3DXVECTOR3 low(0, 0, 0), high(0, 0, 0);
  for (int i = 0; i < puffCount; ++i) {
    CloudPuff puff;
    // Five lines per puff: centre; two integers; a float; the anchor index; width and height.
    puff.centre = placed(text.LineVector());
    text.NextLine();
    puff.intA = text.Int();
    puff.intB = text.Int();
    puff.value = text.LineFloat();
    const int anchor = text.LineInt();
    text.NextLine();
    puff.width = scale * text.Float();
    puff.height = scale * text.Float();
    // Checked after all five lines are read, so a dropped puff keeps the reading in step.
    if (anchor < 0 || static_cast<size_t>(anchor) >= anchors.size()) {
      LogPrint(GetLog(), 0, "Cloud set %s: puff %d names anchor point %d of %zu; the puff is dropped\n",
               name.c_str(), i, anchor, anchors.size());
      continue;
    }
    const D3DXVECTOR3 away = puff.centre - anchors[static_cast<size_t>(anchor)];
    D3DXVec3Normalize(&puff.direction, &away);
    puff.owner = this;
    // A centre (10,0,0) with width 3 and height 4 gives r = 5: high.x becomes 15 while low.x stays
    // 0.
    const float r = std::sqrt(puff.width * puff.width + puff.height * puff.height);
    for (int axis = 0; axis < 3; ++axis) {
      const float c = (&puff.centre.x)[axis];
      (&low.x)[axis] = std::min((&low.x)[axis], c - r);
      (&high.x)[axis] = std::max((&high.x)[axis], c + r);
    }
    puffs.push_back(puff);
  }
  // Each extent is the farther side from the origin; halfHeight uses Z only.
  const float extX = std::max(std::fabs(low.x), std::fabs(high.x));
  const float extY = std::max(std::fabs(low.y), std::fabs(high.y));
  const float extZ = std::max(std::fabs(low.z), std::fabs(high.z));
  halfHeight = extZ * 0.5f;
  extent = std::max({extX, extY, extZ});

  // settingB comes before settingA in the file.
  settingB = text.LineFloat();
  settingA = text.LineFloat();
  for (float& shade : shades) shade = text.LineFloat();
}

void CloudField::Load(const std::string& name) {
  sky::CPSkyText text(name);
  if (!text.Loaded()) return;
  origin = text.LineVector();
  fieldValue1 = text.LineFloat();
  fieldCount1 = text.LineInt();
  fieldVector1 = text.LineVector();
  fieldValue2 = text.LineFloat();
  constexpr int kLinesPerCloud = 5;
  const int count = text.Count(text.LineInt(), kLinesPerCloud, "clouds");
  for (int i = 0; i < count; ++i) {
    const std::string setName = text.LineString();
    const D3DXVECTOR3 at = text.LineVector();
    const float setScale = text.LineFloat();
    const float setAngle = text.LineFloat();
    const float weight = text.LineFloat();
    // Owned through entries; the raw pointer kept in sets stays valid as the vectors grow.
    auto set = std::make_unique<CloudSet>();
    set->Load(setName, setScale, setAngle);
    set->worldPosition = at + origin;
    // The offset from the field origin is kept so the set can be re-placed when the field is
    // shown.
    set->position = at;
    sets.push_back(set.get());
    entries.emplace_back(std::move(set), weight);
  }
}

void CloudField::Show(bool on, bool resetFade) {
  shown = on;
  hidden = !on;
  for (auto& entry : entries) {
    CloudSet& set = *entry.first;
    set.hiding = !on;
    set.showing = on;
    if (resetFade) {
      // Showing starts fadeA at 255 and fadeB at 0; hiding the other way round.
      set.fadeA = on ? 255.0f : 0.0f;
      set.fadeB = on ? 0.0f : 255.0f;
    }
    set.changed = true;
    set.changedAgain = true;
  }
}

VolumeCloud::VolumeCloud() {
  LoadTexture("data/textures/cloud.tga");
  LoadEffect("data/effects/volume_cloud.fx");
}
