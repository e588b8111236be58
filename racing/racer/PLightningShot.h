// The arc shot: a glowing arc that grows from a fixed start point along its
// direction, drawn as a textured ribbon from the start to its moving head
// that always faces the race camera. Each step tests the new piece of its
// path against the racers; a strike throws the hit effect at the head and
// is reported, and so is the end of its growth. The arc deals no damage
// itself: the script that drives it decides what a strike does.
//
// Scripts make it with StartLighting and step it with UpdateTrasser; the
// templates file knows it as the class "lightning" (docs/racing-shots.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "racing/racer/PShot.h"

class CPLightningShot : public CPShot {
 public:
  // What FindTarget reports.
  enum EArcState : int32_t { ARC_EXPIRED = -1, ARC_STRUCK = 0, ARC_GROWING = 1 };

  // The arc ends once it has grown this far.
  static constexpr float kMaxLength = 20.0f;
  // The parameters Setup reads: target kind, speed, damage, half width,
  // texture, effect, material flags, hit effect, sound.
  static constexpr size_t kParameterCount = 9;

  explicit CPLightningShot(const std::string& shotName);
  ~CPLightningShot() override;

  std::string GetDescription() const override { return "CPLightningShot"; }
  // An arc cannot be copied: it is never the only instance of a template.
  CPSmartPtr<CPShot> Clone() override { return nullptr; }
  // One step; true while the arc still grows.
  bool Update() override;
  // False (nothing changed) for fewer than nine parameters or a speed or
  // width that is not a finite number.
  bool Setup(const std::vector<std::string>& parameters) override;
  // Restarts the arc at the position; a damage of 0 or more replaces the
  // arc's own. The owner and the extra pointer are not kept.
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction, float damage,
              CPSmartPtr<CPGameObject> owner, void* extra) override;
  // Grows the arc by one frame's step: ARC_EXPIRED once the grown length
  // passes kMaxLength (nothing else changes), ARC_STRUCK when the step's
  // piece of path meets a racer (whose root goes into `struck`; the head
  // stays), else ARC_GROWING with the head moved and the ribbon rebuilt.
  virtual int32_t FindTarget(CPSmartPtr<CPGameObject>& struck);

  float GetSpeed() const { return m_fSpeed; }
  float GetArcDamage() const { return m_fArcDamage; }
  float GetGrownLength() const { return m_fGrownLength; }
  float GetHalfWidth() const { return m_fHalfWidth; }
  const std::string& GetHitEffect() const { return m_HitEffect; }
  const std::string& GetTexture() const { return m_Texture; }
  const std::string& GetEffect() const { return m_Effect; }
  int32_t GetMaterialFlags() const { return m_nMaterialFlags; }
  const gfx::D3DXVECTOR3& GetStartPoint() const { return m_StartPoint; }
  const gfx::D3DXVECTOR3& GetHead() const { return m_LaunchPosition; }
  CPRenderObject* GetRibbon() const { return m_pRibbon.Get(); }

 private:
  // The ribbon's corners around the segment from the start to the head,
  // turned face-on to the eye.
  void PlaceRibbon(const gfx::D3DXVECTOR3& eye);

  float m_fSpeed = 0.0f;
  float m_fArcDamage = 0.0f;
  float m_fGrownLength = 0.0f;
  float m_fHalfWidth = 0.0f;
  std::string m_HitEffect;
  std::string m_Texture;
  std::string m_Effect;
  int32_t m_nMaterialFlags = 0;
  gfx::D3DXVECTOR3 m_StartPoint{0, 0, 0};
  CPSmartPtr<CPRenderObject> m_pRibbon;
};
