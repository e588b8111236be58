// The audio system: the sound device of the main window with its primary
// format from the settings ("channels", "frequency", "bitrate"), the 3D
// listener, the sound bank and the named sounds of "Data\Sounds\Sounds.dat";
// sound and listener positions, and the sound and music volumes.
//
// Without a device (Init not called, as in the launcher, or failed) there is
// no sound bank and every sound request yields an empty pointer, which
// callers treat as silence. A machine without a sound output still gets a
// device: a silent one, so the game runs the same without sound.
//
// Sounds.dat: one line per sound, "name;file;mode" (quoted fields allowed).
// The file is relative to "Data\Sounds" and must be a loose file; the mode
// "3d" (any case) makes a 3D sound, anything else or nothing a 2D one. A
// later line of the same name replaces the earlier sound.
#pragma once

#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/sound/NSound.h"
#include "platform/sound/DirectSound.h"
#include "platform/win/Messages.h"

class CNSoundBank;
class CNAudio;

extern CNAudio* g_pAudio;
extern CNSoundBank* g_pSoundBank;

// The audio system singleton, or null; no reference is taken.
CNAudio* GetAudio();

class CNAudio {
 public:
  using SoundMap = CPNameHashMap<CPSmartPtr<CNSound>>;

  CNAudio();
  // Releases the named sounds, then Shutdown.
  virtual ~CNAudio();
  CNAudio(const CNAudio&) = delete;
  CNAudio& operator=(const CNAudio&) = delete;

  // Applies the configured volumes, opens the device for the window, makes
  // the sound bank, sets the primary format, takes the listener and loads
  // the named sounds. A failing step is reported and ends Init with its
  // result; the steps behind it do not run.
  HRESULT Init(win::HWND window, const char* soundList = "Data\\Sounds\\Sounds.dat");
  // Releases the listener, deletes the sound bank, releases the device.
  void Shutdown();

  // The named sound, or empty. Asking for a name enters it (empty) when it
  // is not there. Never loads a file.
  CPSmartPtr<CNSound> GetSound(const std::string& name);
  // A new sound of a file under "Data\Sounds" from the sound bank; empty
  // without a bank.
  CPSmartPtr<CNSound> LoadSound(const std::string& fileName, DWORD flags, bool reload);

  // A 3D sound's position and velocity, or its minimum and maximum
  // distance; a 2D or empty sound is left alone.
  void SetSoundPosition(CPSmartPtr<CNSound> sound, const snd::D3DVECTOR& position,
                        const snd::D3DVECTOR& velocity);
  void SetSoundDistances(CPSmartPtr<CNSound> sound, float minDistance, float maxDistance);
  void SetListenerPosition(const snd::D3DVECTOR& position, const snd::D3DVECTOR& velocity);
  HRESULT SetListenerOrientation(const snd::D3DVECTOR& top, const snd::D3DVECTOR& front);

  // Stores the volume as "soundVolume" and makes it the master volume.
  void SetSoundVolume(float volume);
  // Stores the volume as "musicVolume" and gives it to the music task.
  void SetMusicVolume(float volume);

  // The named sounds; the game's teardown empties them, the racing game
  // walks them to stop every sound.
  SoundMap& GetSounds() { return m_Sounds; }
  snd::IDirectSound8* GetDevice() const { return m_pDevice; }
  CNSoundBank* GetSoundBank() const { return m_pSoundBank; }
  snd::IDirectSound3DListener* GetListener() const { return m_pListener; }
  const snd::DS3DLISTENER& GetListenerParameters() const { return m_ListenerParameters; }

 private:
  void LoadSoundList(const char* soundList);

  win::HWND m_hWindow = nullptr;
  snd::IDirectSound8* m_pDevice = nullptr;
  CNSoundBank* m_pSoundBank = nullptr;
  snd::IDirectSound3DListener* m_pListener = nullptr;
  snd::DS3DLISTENER m_ListenerParameters;
  SoundMap m_Sounds{100};
};

// Makes sounds of files under "Data\Sounds" on one device. Every LoadSound
// makes a new sound with a buffer of its own, so two sounds of one file can
// play over each other.
class CNSoundBank {
 public:
  struct Entry {
    std::string fileName;
    CPSmartPtr<CNSound> sound;
  };

  explicit CNSoundBank(snd::IDirectSound8* device);
  virtual ~CNSoundBank();
  CNSoundBank(const CNSoundBank&) = delete;
  CNSoundBank& operator=(const CNSoundBank&) = delete;

  // A new sound of "Data\Sounds\<fileName>"; a 3D sound gets the minimum
  // and maximum distances 10 and 20 (the launcher: 1 and 1000). The game
  // returns a sound that cannot play all the same (silent); the launcher
  // returns empty then.
  CPSmartPtr<CNSound> LoadSound(const std::string& fileName, DWORD flags, bool reload);
  // Stops and drops every kept entry.
  void ReleaseAll();

  const std::vector<Entry>& GetEntries() const { return m_Entries; }

 private:
  std::vector<Entry> m_Entries;
  snd::IDirectSound8* m_pDevice;
};
