/*
 * Loads a WAVE file into one static DirectSound buffer per sound and plays it. The constructor
 * opens the file, makes a buffer sized to the sample data, fills it from the file's start and sets
 * up 3D mode. Only after that does the sound join g_SoundList, where SetMasterSoundVolume reaches
 * it; the destructor takes it off the list again. Play, FillBuffer and RestoreBuffer work together
 * to recover buffers the system has discarded: a restored buffer is refilled and rewound before it
 * plays. Volumes pass through VolumeCurve into hundredths of a decibel.
 */
#include "engine/sound/NSound.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/sound/NReport.h"

using namespace snd;

// The list holds raw pointers. A sound is added in its constructor and removed in its destructor,
// and copying is deleted, so every entry is a live sound.
std::list<CNSound*> g_SoundList;

namespace {

// Read both by SetMasterSoundVolume and by each new sound's constructor, so a sound made after a
// volume change starts at the new volume.
float g_fMasterSoundVolume = 0.0f;

// A discarded buffer is asked back this often, 10 ms apart, before the
// sound gives up for this time and stays silent.
constexpr int kRestoreTries = 5;

}  // namespace

LONG VolumeCurve(float volume) {
  // Example: a volume of 0.25 gives d = 0.75 and d^4 = 0.3164; times -7000 that is -2214.8,
  // truncated to -2214. Above 1, d turns negative and the fourth power bends the curve back down,
  // so 2 gives -7000.
  const float d = 1.0f - volume;
  const float hundredths = d * d * d * d * -7000.0f;
  // NaN and values past the integer range become the lowest value, which the
  // device refuses like any other value below its minimum.
  if (!(hundredths > static_cast<float>(INT32_MIN))) return INT32_MIN;
  return static_cast<LONG>(hundredths);
}

void SetMasterSoundVolume(float volume) {
  g_fMasterSoundVolume = volume;
  for (CNSound* sound : g_SoundList) sound->ApplyMasterVolume();
}

float GetMasterSoundVolume() {
  return g_fMasterSoundVolume;
}

CNSound::CNSound(IDirectSound8* device, const std::string& path, DWORD flags)
    : m_pWaveFile(std::make_unique<CNWaveFile>()), m_dwFlags(flags), m_Name(path) {
  // A file that cannot be opened leaves no buffer and no list entry, and m_bValid stays false.
  if (FAILED(m_pWaveFile->Open(path.c_str(), nullptr, WAVEFILE_READ))) {
    LogPrint(GetLog(), 0, "Sound: \"%s\" is missing or not a readable WAVE file; the sound is silent\n",
             path.c_str());
    return;
  }
  // With no device the file stays open, but the data size stays 0 and no buffer is made.
  if (device == nullptr) return;
  const SPWaveFormat* format = m_pWaveFile->GetFormat();
  m_dwDataSize = m_pWaveFile->GetSize();

  DSBUFFERDESC desc;
  desc.dwSize = DSBUFFERDESC_SIZE;
  desc.dwFlags = DSBCAPS_CTRLVOLUME;
  if (flags == SOUND_3D) desc.dwFlags |= DSBCAPS_CTRL3D;
  // Frequency control is added only in the launcher, where Play and SetFrequencyFactor use it.
  if (IsLauncher()) desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
  desc.dwBufferBytes = m_dwDataSize;
  desc.lpwfxFormat = &format->head;
  // The 3D algorithm follows the configured output bit depth: full HRTF for 16 bits, light for any
  // other value.
  if (flags == SOUND_3D) desc.guid3DAlgorithm = cfg::bitrate == 16 ? DS3DALG_HRTF_FULL : DS3DALG_HRTF_LIGHT;

  HRESULT hr = device->CreateSoundBuffer(&desc, &m_pBuffer, nullptr);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    LogPrint(GetLog(), 0, "Sound: \"%s\" (%u bytes of samples) cannot be played; the sound is silent\n",
             path.c_str(), m_dwDataSize);
    m_pBuffer = nullptr;
    return;
  }

  // The buffer is filled once, without repeating, and then set to its start so the first Play
  // begins at the first sample.
  FillBuffer(m_pBuffer, false);
  m_pBuffer->SetCurrentPosition(0);

  // This is asked for every buffer. A 2D buffer made without 3D control yields none, which is how
  // the 3D setters know to skip it.
  if (FAILED(m_pBuffer->QueryInterface(&m_p3DBuffer))) m_p3DBuffer = nullptr;
  if (flags == SOUND_3D && m_p3DBuffer != nullptr) {
    m_3DParameters.dwSize = DS3DBUFFER_SIZE;
    hr = m_p3DBuffer->GetAllParameters(&m_3DParameters);
    if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
    m_3DParameters.dwMode = DS3DMODE_NORMAL;
    hr = m_p3DBuffer->SetAllParameters(&m_3DParameters, DS3D_IMMEDIATE);
    if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  }

  // The sound joins the list only now that its buffer exists, and then takes the current master
  // volume.
  g_SoundList.push_back(this);
  m_bValid = true;
  ApplyMasterVolume();
}

CNSound::~CNSound() {
  if (m_p3DBuffer != nullptr) m_p3DBuffer->Release();
  if (m_pBuffer != nullptr) m_pBuffer->Release();
  // The wave file is closed after the buffers are released. Removal from the list does nothing for
  // a sound that never joined it.
  m_pWaveFile.reset();
  g_SoundList.remove(this);
}

int CNSound::GetSize() const {
  return IsLauncher() ? 112 : 100;
}

std::string CNSound::GetDescription() const {
  return IsLauncher() ? "CNSound_" + m_Name : "CNSound";
}

HRESULT CNSound::RestoreBuffer(IDirectSoundBuffer* buffer, bool* restored) {
  // The flag is set to false first, so every early return leaves it false.
  if (restored != nullptr) *restored = false;
  if (buffer == nullptr) return S_OK;
  DWORD status = 0;
  HRESULT hr = buffer->GetStatus(&status);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }
  // A buffer that was not discarded needs nothing. S_FALSE does not count as a failure for FAILED,
  // so FillBuffer goes on.
  if (!(status & DSBSTATUS_BUFFERLOST)) return S_FALSE;

  // Restore is called up to five times with a 10 ms wait between calls, so at most four waits or
  // 40 ms in all; any result other than DSERR_BUFFERLOST ends the loop early.
  for (int attempt = 0;; ++attempt) {
    hr = buffer->Restore();
    if (hr != DSERR_BUFFERLOST || attempt + 1 == kRestoreTries) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A buffer still lost after the last try is logged as a passing state; every Play calls
  // RestoreBuffer again.
  if (hr == DSERR_BUFFERLOST) {
    LogPrint(GetLog(), 0,
             "Sound: the buffer of \"%s\" could not be restored; the sound stays silent for now\n",
             m_Name.c_str());
    return hr;
  }
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }
  if (restored != nullptr) *restored = true;
  return S_OK;
}

HRESULT CNSound::FillBuffer(IDirectSoundBuffer* buffer, bool repeat) {
  if (buffer == nullptr) return S_OK;
  // A lost buffer cannot be locked, so it is restored first.
  HRESULT hr = RestoreBuffer(buffer, nullptr);
  if (FAILED(hr)) return hr;

  void* area = nullptr;
  void* area2 = nullptr;
  DWORD size = 0;
  DWORD size2 = 0;
  // The whole data size is locked from offset 0. A lock from the start of a buffer of that size
  // does not wrap, so only the first area is filled.
  hr = buffer->Lock(0, m_dwDataSize, &area, &size, &area2, &size2, 0);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }

  BYTE* bytes = static_cast<BYTE*>(area);
  const SPWaveFormat* format = m_pWaveFile->GetFormat();
  // 8-bit samples are unsigned, with silence at 128; other bit depths are signed, with silence at
  // 0.
  const int silence = format != nullptr && format->head.wBitsPerSample == 8 ? 128 : 0;
  // Each call rewinds the file to its sample data, so a repeated fill copies the file again from
  // its first sample.
  auto readFromStart = [&](DWORD at) -> DWORD {
    DWORD read = 0;
    if (FAILED(m_pWaveFile->ResetToData()) || FAILED(m_pWaveFile->Read(bytes + at, size - at, &read))) {
      LogPrint(GetLog(), 0, "Sound: the samples of \"%s\" cannot be read; the sound plays silence\n",
               m_Name.c_str());
      return 0;
    }
    return read;
  };

  DWORD filled = readFromStart(0);
  // If the first read yields nothing, the whole area is filled with silence.
  if (filled == 0) {
    std::memset(bytes, silence, size);
  } else if (filled < size) {
    if (repeat) {
      // Example: with an area of 1000 bytes and a first read of 600, the next read at 600 asks for
      // 400 and completes the area. A read of 0 stops the loop, which could otherwise spin.
      while (filled < size) {
        const DWORD read = readFromStart(filled);
        if (read == 0) break;
        filled += read;
      }
    }
    if (filled < size) std::memset(bytes + filled, silence, size - filled);
  }

  hr = buffer->Unlock(area, size, area2, size2);
  if (FAILED(hr)) {
    REPORT_SOUND_ERROR(hr);
    return hr;
  }
  if (IsLauncher()) {
    // In the launcher the buffer's rate is recorded after every fill, as the base that Play and
    // SetFrequencyFactor use.
    hr = buffer->GetFrequency(&m_dwBaseFrequency);
    if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  }
  return S_OK;
}

HRESULT CNSound::Play(DWORD priority, DWORD flags) {
  if (m_pBuffer == nullptr) return S_OK;
  bool restored = false;
  // The result of the restore is not checked here. A restored buffer has lost its samples, so it
  // is refilled and set back to its start.
  RestoreBuffer(m_pBuffer, &restored);
  if (restored) {
    FillBuffer(m_pBuffer, false);
    Rewind();
  }
  if (IsLauncher()) {
    // This reset on every Play is what ends a change made by SetFrequencyFactor.
    HRESULT hr = m_pBuffer->SetFrequency(m_dwBaseFrequency);
    if (FAILED(hr)) {
      REPORT_SOUND_ERROR(hr);
      return hr;
    }
  }
  return m_pBuffer->Play(0, priority, flags);
}

HRESULT CNSound::Stop() {
  if (m_pBuffer == nullptr) return S_OK;
  return m_pBuffer->Stop();
}

HRESULT CNSound::Rewind() {
  if (m_pBuffer == nullptr) return S_OK;
  return m_pBuffer->SetCurrentPosition(0);
}

bool CNSound::IsPlaying() {
  if (m_pBuffer == nullptr) return false;
  DWORD status = 0;
  // A status that cannot be read counts as not playing.
  if (FAILED(m_pBuffer->GetStatus(&status))) return false;
  return (status & DSBSTATUS_PLAYING) != 0;
}

HRESULT CNSound::ApplyMasterVolume() {
  if (m_pBuffer == nullptr) return S_OK;
  // Every listed sound gets the same master volume, so a launcher SetVolume is overwritten by the
  // next SetMasterSoundVolume.
  HRESULT hr = m_pBuffer->SetVolume(VolumeCurve(g_fMasterSoundVolume));
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  return hr;
}

HRESULT CNSound::SetVolume(float volume) {
  if (m_pBuffer == nullptr) return S_OK;
  HRESULT hr = m_pBuffer->SetVolume(VolumeCurve(volume));
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  return hr;
}

HRESULT CNSound::SetFrequencyFactor(float factor) {
  if (m_pBuffer == nullptr) return S_OK;
  // Example: a base rate of 22050 and a factor of 1.5 give 33075. The product is taken in double,
  // so a large base times the factor does not overflow before the range check.
  const double rate = static_cast<double>(m_dwBaseFrequency) * factor;
  // A rate no buffer can take (negative, NaN or beyond 32 bits) is refused
  // like any rate outside the device's range.
  HRESULT hr = rate >= 0 && rate <= UINT32_MAX ? m_pBuffer->SetFrequency(static_cast<DWORD>(rate))
                                               : DSERR_INVALIDPARAM;
  if (FAILED(hr)) REPORT_SOUND_ERROR(hr);
  return hr;
}
