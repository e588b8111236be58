/*
 * Runs the game's DirectSound output. Init builds its parts in order: the device in exclusive mode
 * for the window, then the sound bank (which registers itself in g_pSoundBank), then the primary
 * buffer's format, then the 3D listener, then the map of named sounds read from the sound list.
 * Shutdown releases them in reverse. The sound bank makes each sound on the device. The 3D setters
 * read a sound's or the listener's settings from the device, change two fields and send them back
 * at once. Volume changes are written to the settings and passed on to the master sound volume and
 * the music task.
 */
#include "engine/sound/NAudio.h"

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/sound/NReport.h"
#include "engine/sound/PMusic.h"

using namespace snd;

// The constructors set these globals, and the destructors clear them only while they still point
// at the object being destroyed, so an older instance's teardown does not unhook a newer one.
CNAudio* g_pAudio = nullptr;
CNSoundBank* g_pSoundBank = nullptr;

CNAudio* GetAudio() {
  return g_pAudio;
}

CNAudio::CNAudio() {
  g_pAudio = this;
}

CNAudio::~CNAudio() {
  // The map's references are dropped before Shutdown, so sounds held only here release their
  // buffers while the device still exists.
  m_Sounds.Clear();
  Shutdown();
  if (g_pAudio == this) g_pAudio = nullptr;
}

HRESULT CNAudio::Init(win::HWND window, const char* soundList) {
  // The volumes are applied before any device exists; each sound made later takes the master
  // volume in its own constructor.
  SetMasterSoundVolume(cfg::soundVolume);
  if (g_pMusic != nullptr) g_pMusic->SetVolume(cfg::musicVolume);
  m_hWindow = window;

  HRESULT hr = DirectSoundCreate8(&m_pDevice);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    m_pDevice = nullptr;
    return hr;
  }
  hr = m_pDevice->SetCooperativeLevel(window, DSSCL_EXCLUSIVE);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }

  // The bank keeps the raw device pointer without a reference of its own, so it has to be deleted
  // before the device is released, as Shutdown does.
  m_pSoundBank = new CNSoundBank(m_pDevice);

  DSBUFFERDESC desc;
  desc.dwSize = DSBUFFERDESC_SIZE;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  hr = m_pDevice->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }

  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(cfg::channels);
  format.nSamplesPerSec = static_cast<DWORD>(cfg::frequency);
  format.wBitsPerSample = static_cast<WORD>(cfg::bitrate);
  // Example: 2 channels of 16 bits give a block of 4 bytes, and at 44100 samples per second that
  // is 176400 bytes per second.
  format.nBlockAlign = static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8));
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  hr = primary->SetFormat(&format);
  // The format stays on the device; the buffer is released before hr is checked so it is not kept
  // on failure either.
  primary->Release();
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    LogPrint(GetLog(), 0,
             "Sound: the output format of %d channels, %d samples per second and %d bits is refused; "
             "no sound\n",
             cfg::channels, cfg::frequency, cfg::bitrate);
    return hr;
  }

  // A second primary buffer, this time with 3D control, is made only to get the listener
  // interface; it is released once the listener is taken, and the query gave the listener its own
  // reference.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  hr = m_pDevice->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }
  hr = primary->QueryInterface(&m_pListener);
  primary->Release();
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    m_pListener = nullptr;
    return hr;
  }

  m_ListenerParameters.dwSize = DS3DLISTENER_SIZE;
  // This fills the cached listener settings, so the later setters start from the device's values.
  hr = m_pListener->GetAllParameters(&m_ListenerParameters);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }

  // The list is read only after every step above succeeded, and it does not change Init's result:
  // Init returns the result of the listener read.
  LoadSoundList(soundList);
  return hr;
}

void CNAudio::LoadSoundList(const char* soundList) {
  CPDataFile file(soundList);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Sound: \"%s\" cannot be read; there are no named sounds\n", soundList);
    return;
  }
  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line;
  while (stream.ReadLine(line)) {
    CPTokenizer tokenizer(line, ";", true);
    std::string name, fileName, mode;
    tokenizer.NextToken(name);
    tokenizer.NextToken(fileName);
    tokenizer.NextToken(mode);
    ToLower(mode);
    // A line without a file is still entered: its name maps to whatever LoadSound makes of an
    // empty file name.
    if (fileName.empty())
      LogPrint(GetLog(), 0, "Sound: the line \"%s\" of \"%s\" names no file; \"%s\" is silent\n",
               line.c_str(), soundList, name.c_str());
    // Only "3d" after lowering selects SOUND_3D, so "3D" and "3d" match, while "stereo" or an
    // empty mode give SOUND_2D.
    const DWORD flags = mode == "3d" ? SOUND_3D : SOUND_2D;
    // Because reload is true, the bank never hands back a kept sound here, and each line gets a
    // sound of its own.
    m_Sounds[name] = LoadSound(fileName, flags, true);
  }
}

void CNAudio::Shutdown() {
  if (m_pListener != nullptr) {
    m_pListener->Release();
    m_pListener = nullptr;
  }
  // Deleting a null pointer does nothing and each pointer is nulled after release, so calling
  // Shutdown again, as the destructor does, has no further effect.
  delete m_pSoundBank;
  m_pSoundBank = nullptr;
  if (m_pDevice != nullptr) {
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
}

CPSmartPtr<CNSound> CNAudio::GetSound(const std::string& name) {
  return m_Sounds[name];
}

CPSmartPtr<CNSound> CNAudio::LoadSound(const std::string& fileName, DWORD flags, bool reload) {
  // Without a bank (before Init, after Shutdown, or when Init stopped before making it) the caller
  // gets an empty pointer.
  if (m_pSoundBank == nullptr) return nullptr;
  return m_pSoundBank->LoadSound(fileName, flags, reload);
}

void CNAudio::SetSoundPosition(CPSmartPtr<CNSound> sound, const D3DVECTOR& position,
                               const D3DVECTOR& velocity) {
  if (!sound || sound->Get3DBuffer() == nullptr) return;
  DS3DBUFFER& parameters = sound->Get3DParameters();
  // Reading the device's settings first keeps the fields not set here at their current values; a
  // failed read is only reported, and the sound's stored copy is sent back instead.
  HRESULT hr = sound->Get3DBuffer()->GetAllParameters(&parameters);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  parameters.vPosition = position;
  parameters.vVelocity = velocity;
  hr = sound->Get3DBuffer()->SetAllParameters(&parameters, DS3D_IMMEDIATE);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
}

// Follows the same read, change and write steps as SetSoundPosition, for the two distance fields.
void CNAudio::SetSoundDistances(CPSmartPtr<CNSound> sound, float minDistance, float maxDistance) {
  if (!sound || sound->Get3DBuffer() == nullptr) return;
  DS3DBUFFER& parameters = sound->Get3DParameters();
  HRESULT hr = sound->Get3DBuffer()->GetAllParameters(&parameters);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  parameters.flMinDistance = minDistance;
  parameters.flMaxDistance = maxDistance;
  hr = sound->Get3DBuffer()->SetAllParameters(&parameters, DS3D_IMMEDIATE);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
}

void CNAudio::SetListenerPosition(const D3DVECTOR& position, const D3DVECTOR& velocity) {
  // Without a listener (no Init, or Init failed before taking it) nothing happens.
  if (m_pListener == nullptr) return;
  HRESULT hr = m_pListener->GetAllParameters(&m_ListenerParameters);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  m_ListenerParameters.vPosition = position;
  m_ListenerParameters.vVelocity = velocity;
  hr = m_pListener->SetAllParameters(&m_ListenerParameters, DS3D_IMMEDIATE);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
}

HRESULT CNAudio::SetListenerOrientation(const D3DVECTOR& top, const D3DVECTOR& front) {
  // Without a listener this reports success; otherwise it returns the result of the write, and a
  // failed read is only reported.
  if (m_pListener == nullptr) return S_OK;
  HRESULT hr = m_pListener->GetAllParameters(&m_ListenerParameters);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  m_ListenerParameters.vOrientFront = front;
  m_ListenerParameters.vOrientTop = top;
  hr = m_pListener->SetAllParameters(&m_ListenerParameters, DS3D_IMMEDIATE);
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  return hr;
}

void CNAudio::SetSoundVolume(float volume) {
  // The value is stored in the settings before it is applied, so a later Init applies the same
  // value again.
  cfg::soundVolume = volume;
  SetMasterSoundVolume(volume);
}

void CNAudio::SetMusicVolume(float volume) {
  cfg::musicVolume = volume;
  if (g_pMusic != nullptr) g_pMusic->SetVolume(volume);
}

CNSoundBank::CNSoundBank(IDirectSound8* device) : m_pDevice(device) {
  g_pSoundBank = this;
}

CNSoundBank::~CNSoundBank() {
  m_Entries.clear();
  if (g_pSoundBank == this) g_pSoundBank = nullptr;
}

CPSmartPtr<CNSound> CNSoundBank::LoadSound(const std::string& fileName, DWORD flags, bool reload) {
  // With reload false, a sound already kept under the exact same file name is returned and shared;
  // with reload true a new sound is always made.
  if (!reload) {
    for (const Entry& entry : m_Entries)
      if (entry.fileName == fileName) return entry.sound;
  }
  CPSmartPtr<CNSound> sound(new CNSound(m_pDevice, "Data\\Sounds\\" + fileName, flags));
  // In the launcher an invalid sound becomes an empty pointer; the game keeps it as a silent
  // sound.
  if (IsLauncher() && !sound->IsValid()) return nullptr;
  // Only the exact flag value SOUND_3D counts here. The distances go through g_pAudio, which skips
  // a sound that has no 3D buffer.
  if (flags == SOUND_3D && g_pAudio != nullptr) {
    if (IsLauncher())
      g_pAudio->SetSoundDistances(sound, 1.0f, 1000.0f);
    else
      g_pAudio->SetSoundDistances(sound, 10.0f, 20.0f);
  }
  return sound;
}

void CNSoundBank::ReleaseAll() {
  // Each sound is stopped before the list is cleared, since a sound still referenced elsewhere
  // keeps its buffer and would go on playing.
  for (Entry& entry : m_Entries)
    if (entry.sound) entry.sound->Stop();
  m_Entries.clear();
}
