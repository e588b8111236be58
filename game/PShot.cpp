/*
 * Implements the shot base: SetParams picks the launch sound from the final token and loads it as
 * a 3D sound, Launch stores the flight, turns the object about z and restarts the sound, and
 * CopySound hands the prototype's sound to a clone. Because clones share the prototype's sound
 * object, the frame limit in StartSound holds across all shots of one weapon.
 */
#include "game/PShot.h"

#include <algorithm>
#include <cmath>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/sound/NAudio.h"

CPShot::CPShot(const std::string& weaponName) : CPGameObject("CPShot"), m_WeaponName(weaponName) {}

CPShot::~CPShot() = default;

bool CPShot::SetParams(const std::vector<std::string>& tokens) {
  // An empty token list counts as "none"; a "none" sound returns before m_pSound is touched, so it
  // keeps whatever it held.
  m_SoundName = tokens.empty() ? std::string(kNoSound) : tokens.back();
  if (m_SoundName == kNoSound) return true;
  CNAudio* audio = GetAudio();
  // Without an audio system the sound stays empty and Launch plays nothing, yet SetParams still
  // reports success.
  m_pSound = audio != nullptr ? audio->LoadSound(m_SoundName, SOUND_3D, false) : CPSmartPtr<CNSound>();
  return true;
}

float CPShot::OrientationAngle(const gfx::D3DXVECTOR3& direction) {
  // A direction a rounding step longer than one must not give no angle.
  const double x = std::clamp(static_cast<double>(direction.x), -1.0, 1.0);
  // acos sees only x and gives 0 to pi; a negative y mirrors the angle, so (0, 1) and (0, -1) get
  // acos(0) with opposite signs before the fixed offset is added.
  double angle = std::acos(x);
  if (direction.y < 0.0f) angle = -angle;
  return static_cast<float>(angle + static_cast<double>(1.5707964f));
}

void CPShot::Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) {
  m_vPosition = position;
  m_vDirection = direction;
  gfx::D3DXMatrixRotationZ(&localMatrix, OrientationAngle(direction));
  verticesFixed = false;
  placed = true;
  if (m_pSound) StartSound();
}

void CPShot::StartSound() {
  CNAudio* audio = GetAudio();
  if (audio != nullptr) {
    snd::D3DVECTOR where{m_vPosition.x, m_vPosition.y, m_vPosition.z};
    // The position follows every launch, even one that then does not restart the sound.
    audio->SetSoundPosition(m_pSound, where, snd::D3DVECTOR{0, 0, 0});
  }
  const uint32_t frame = static_cast<uint32_t>(g_FrameCounter);
  // With a sound last started in frame 100, launches in frames 101 to 109 only move it, and frame
  // 110 restarts it.
  if (static_cast<uint32_t>(m_pSound->m_dwLatestStartFrame + kSoundRestartFrames) > frame) return;
  m_pSound->m_dwLatestStartFrame = frame;
  m_pSound->Stop();
  m_pSound->Rewind();
  m_pSound->Play(0, 0);
}

void CPShot::CopySound(CPShot* clone) const {
  if (clone != nullptr) clone->m_pSound = m_pSound;
}
