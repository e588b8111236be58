// The explosion of the weapons file's kind "s_explosion": a shot that does
// not move. A stack of square quads parallel to the x-y plane, each turned
// by a random angle, steps its texture through the pictures of a grid
// (row by row, frames-per-second pictures a second) while a coloured point
// light at the explosion fades from the base colour towards black. It ends
// after the last picture; at 0 frames per second it stays until the level
// stops.
//
// Parameter tokens: 0 the grid's texture, 1 columns, 2 rows, 3 frames per
// second, 4 size (half-size of the first quad; the light reaches three
// sizes), 5 quad count, 6 size step (each further quad is that much
// smaller), 7 depth step (and that much further along z), 8 the light
// colour "red,green,blue", final the sound.
//
// The light handed to the renderer each frame is the one faded in the frame
// before, so the renderer lights a picture with the previous fade.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/PShot.h"
#include "platform/gfx/D3D9Types.h"

class CPShotSExplosion : public CPShot {
 public:
  static constexpr int32_t kMaterialLayer = 11;
  static constexpr const char* kEffect = "light.fx";
  // The light reaches this many sizes; its linear attenuation is a third of
  // one over the size.
  static constexpr float kRangeScale = 3.0f;
  static constexpr float kAttenuationScale = 0.33333334f;
  // The light sits this far back along the direction the shot came from.
  static constexpr float kLightSetBack = 0.5f;
  // Limits that keep a damaged weapons line from asking for more pictures
  // or quads than memory or 16-bit indices hold.
  static constexpr int32_t kMaxFrames = 65536;
  static constexpr int32_t kMaxQuads = 65536 / 4;

  // A picture's texture rectangle.
  struct SPFrame {
    float left, top, right, bottom;
  };

  // Its quads turn and change pictures every frame: never part of a batch
  // of geometry written once.
  explicit CPShotSExplosion(const std::string& weaponName) : CPShot(weaponName) { staticGeometry = false; }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  // False (reported) for a grid without pictures (fewer than one column or
  // row, or beyond the limit): the explosion then ends at once.
  bool SetParams(const std::vector<std::string>& tokens) override;
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override;

  const gfx::D3DLIGHT9& GetLight() const { return m_Light; }
  const gfx::D3DCOLORVALUE& GetBaseColour() const { return m_BaseColour; }
  int32_t GetFrameCount() const { return m_nFrameCount; }
  float GetFramesPerSecond() const { return m_fFramesPerSecond; }
  int32_t GetFrameIndex() const { return m_nFrameIndex; }
  int32_t GetQuadCount() const { return m_nQuadCount; }
  const std::vector<SPFrame>& GetFrames() const { return m_Frames; }
  // False for a size of 0 or less: such an explosion sheds no light.
  bool HasLight() const { return m_bHasLight; }

 protected:
  // A new, empty explosion of this object's kind.
  virtual CPSmartPtr<CPShotSExplosion> NewOfKind() const;
  // Copies this kind's parameters (not the flight) into a clone.
  virtual void CopyParams(CPShotSExplosion& clone) const;
  // The drawn vertices show the picture.
  void ShowFrame(int32_t frame);

 private:
  gfx::D3DCOLORVALUE m_BaseColour{0, 0, 0, 1};
  gfx::D3DLIGHT9 m_Light{};
  bool m_bHasLight = false;
  int32_t m_nFrameCount = 0;
  float m_fFramesPerSecond = 0.0f;
  int32_t m_nFrameIndex = 0;
  float m_fElapsed = 0.0f;
  gfx::D3DXMATRIX m_Placement;
  int32_t m_nQuadCount = 0;
  std::vector<SPFrame> m_Frames;
};
