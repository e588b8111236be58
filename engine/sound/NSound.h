// One sound effect: the samples of one WAVE file in a static sound buffer,
// 2D or 3D, under the master sound volume.
//
// Every sound whose buffer exists is on the live-sound list; the master
// volume reaches all of them at once. A sound whose file cannot be read or
// whose buffer cannot be made stays silent for its whole life: every
// operation on it does nothing and returns 0 (false).
//
// The launcher's build (engine/core/PProgram.h) adds frequency control, a
// volume of the sound's own, the sound's name and a validity flag.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/core/PObject.h"
#include "engine/sound/NWave.h"
#include "platform/sound/DirectSound.h"

class CNSound;

// Every sound whose buffer was made, in order of creation; no references.
extern std::list<CNSound*> g_SoundList;

// Sound flags.
constexpr DWORD SOUND_2D = 0;
constexpr DWORD SOUND_3D = 1;

// The volume curve of sounds and music: (1 - v)^4 x -7000 hundredths of a
// decibel, truncated toward zero. 1 gives 0, 0.5 gives -437, 0 gives -7000.
// Values the device cannot take (below -10000) stay below its minimum, so
// that it refuses them.
LONG VolumeCurve(float volume);

// Stores the master sound volume (0..1) and applies it to every live sound.
void SetMasterSoundVolume(float volume);
// 0 until set.
float GetMasterSoundVolume();

class CNSound : public CPObject {
 public:
  // Reads the file at `path` (a data path) and makes its buffer on `device`
  // with 3D control when flags is SOUND_3D. Failures leave a silent sound.
  CNSound(snd::IDirectSound8* device, const std::string& path, DWORD flags);
  ~CNSound() override;
  CNSound(const CNSound&) = delete;
  CNSound& operator=(const CNSound&) = delete;

  int GetSize() const override;
  // "CNSound"; in the launcher "CNSound_" and the name.
  std::string GetDescription() const override;

  // Restores and refills a buffer the system discarded, then plays;
  // flags DSBPLAY_LOOPING loops. A playing sound goes on from where it is.
  HRESULT Play(DWORD priority, DWORD flags);
  HRESULT Stop();
  // The play position back to the start.
  HRESULT Rewind();
  bool IsPlaying();

  // The master volume on this sound's buffer.
  HRESULT ApplyMasterVolume();
  // Launcher: this sound's own volume (0..1), until the master volume
  // changes again.
  HRESULT SetVolume(float volume);
  // Launcher: the playback rate as the file's rate times `factor`, until
  // the next Play.
  HRESULT SetFrequencyFactor(float factor);

  // Fills the whole buffer from the file's start (silence where the file
  // has nothing); `repeat` fills the rest with the file again instead.
  HRESULT FillBuffer(snd::IDirectSoundBuffer* buffer, bool repeat);
  // Restores a discarded buffer; `restored` tells whether it was restored
  // (its contents are then gone). S_FALSE when it was not discarded.
  HRESULT RestoreBuffer(snd::IDirectSoundBuffer* buffer, bool* restored);

  snd::IDirectSoundBuffer* GetBuffer() const { return m_pBuffer; }
  // Null for a 2D sound.
  snd::IDirectSound3DBuffer* Get3DBuffer() const { return m_p3DBuffer; }
  // The sound's copy of its 3D settings.
  snd::DS3DBUFFER& Get3DParameters() { return m_3DParameters; }
  DWORD GetFlags() const { return m_dwFlags; }
  DWORD GetDataSize() const { return m_dwDataSize; }
  // Launcher: the path the sound was made from, its rate and whether its
  // buffer exists.
  const std::string& GetName() const { return m_Name; }
  DWORD GetBaseFrequency() const { return m_dwBaseFrequency; }
  bool IsValid() const { return m_bValid; }

  // The kernel frame in which a shot last started this sound; all bits set
  // at first.
  DWORD m_dwLatestStartFrame = 0xFFFFFFFFu;

 private:
  snd::IDirectSoundBuffer* m_pBuffer = nullptr;
  DWORD m_dwDataSize = 0;
  std::unique_ptr<CNWaveFile> m_pWaveFile;
  DWORD m_dwFlags = 0;
  DWORD m_dwBaseFrequency = 0;
  std::string m_Name;
  bool m_bValid = false;
  snd::IDirectSound3DBuffer* m_p3DBuffer = nullptr;
  snd::DS3DBUFFER m_3DParameters;
};
