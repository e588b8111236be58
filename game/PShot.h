// CPShot: the common part of every projectile and explosion of the shooter.
// A shot belongs to a named weapon (the key of its pool in the weapons
// system); it is made once as the weapon's prototype from its line of the
// weapons file, cloned from that prototype when the pool is empty, launched
// at a position in a direction, updated once per frame until its Update
// says it is finished, and then waits in its weapon's pool for the next
// launch. Shots never enter the scene: the weapons system draws them.
//
// The base keeps the weapon name, the position and direction of the
// current flight and the launch sound. The sound object belongs to the
// prototype and is shared by all its clones; a launch restarts it at most
// once in any ten frames, however many shots of the prototype are launched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/sound/NSound.h"
#include "platform/gfx/D3DX9Math.h"

class CPShot : public CPGameObject {
 public:
  // Frames a launch waits after the sound's previous start before it
  // starts the sound again.
  static constexpr uint32_t kSoundRestartFrames = 10;
  // The final parameter token that stands for "no launch sound".
  static constexpr const char* kNoSound = "none";

  explicit CPShot(const std::string& weaponName);
  ~CPShot() override;

  // A new shot of the same kind made from this prototype.
  virtual CPSmartPtr<CPShot> Clone() = 0;
  // One frame of flight; true while the shot lives on.
  virtual bool Update() = 0;
  virtual const std::string& GetWeaponName() const { return m_WeaponName; }
  // Takes the weapon's parameter tokens. The base reads the final token as
  // the sound file name ("none": no sound; no token at all counts as
  // "none") and always returns true. Each kind reads its own tokens first.
  virtual bool SetParams(const std::vector<std::string>& tokens);
  // Starts a flight: stores position and direction, turns the object's
  // nose (local -y) along the direction about z and marks its transform to
  // be rebuilt, then places and, by the restart rule, starts the sound.
  virtual void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction);

  // Gives the clone this prototype's sound (the clone's previous one is
  // released).
  void CopySound(CPShot* clone) const;

  const gfx::D3DXVECTOR3& GetPosition() const { return m_vPosition; }
  const gfx::D3DXVECTOR3& GetDirection() const { return m_vDirection; }
  const CPSmartPtr<CNSound>& GetSound() const { return m_pSound; }
  const std::string& GetSoundName() const { return m_SoundName; }

  // The angle about z that turns the local -y axis along a unit direction
  // in x and y.
  static float OrientationAngle(const gfx::D3DXVECTOR3& direction);

 protected:
  gfx::D3DXVECTOR3 m_vPosition{0, 0, 0};
  gfx::D3DXVECTOR3 m_vDirection{0, 0, 0};

 private:
  void StartSound();

  std::string m_WeaponName;
  CPSmartPtr<CNSound> m_pSound;
  std::string m_SoundName;
};
