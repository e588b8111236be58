// A DirectSound 8-like sound device over OpenAL Soft: the calls the engine's
// sound buffers and audio system make, with DirectSound's names, records and
// numeric values.
//
// - One device per output (Output.h), on the default playback device unless
//   told otherwise. When no device can be opened the sound is off: the device
//   and its buffers still exist and every call succeeds, keeping all values,
//   but nothing is heard; a buffer "plays" for as long as its samples would
//   take.
// - Static secondary buffers hold 8- or 16-bit PCM, mono or stereo, in our
//   memory; Unlock hands the bytes to the mixer. One OpenAL source each.
// - Volumes are hundredths of a decibel (DSBVOLUME_MIN -10000 .. 0); the gain
//   is 10^(volume / 2000).
// - 3D: DirectSound's left-handed coordinates (x right, y up, z ahead) and its
//   distance rule: no attenuation inside the minimum distance, -6 dB per
//   doubling of distance times the listener's rolloff factor, nothing more
//   beyond the maximum distance. The listener's distance factor (metres per
//   unit) sets the speed of sound for the Doppler shift.
// - The 3D algorithm of a buffer (DS3DALG_*) is kept and reported; every
//   algorithm mixes with OpenAL's own panning.
// - Settings apply at once (DS3D_IMMEDIATE); deferred settings are refused.
// - Every interface is reference counted like COM: Release the objects you
//   were given. Releasing the device stops its buffers; their later calls
//   return DSERR_UNINITIALIZED.
#pragma once

#include "platform/win/Com.h"

#include <memory>

#include "platform/win/WinTypes.h"

namespace snd {

class Output;

using ::ULONG;

// Result codes.
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_CTRLFX = 0x00000200;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x00040000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;

constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;
constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = DSBVOLUME_MAX;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;

// 3D algorithms (DirectSound names them by GUID).
enum DS3DALG : DWORD {
  DS3DALG_DEFAULT = 0,
  DS3DALG_NO_VIRTUALIZATION = 1,
  DS3DALG_HRTF_FULL = 2,
  DS3DALG_HRTF_LIGHT = 3,
};

constexpr WORD WAVE_FORMAT_PCM = 1;

// The records' dwSize values, as DirectSound's own records measure.
constexpr DWORD DSBUFFERDESC_SIZE = 36;
constexpr DWORD DSBUFFERDESC1_SIZE = 20;
constexpr DWORD DS3DBUFFER_SIZE = 64;
constexpr DWORD DS3DLISTENER_SIZE = 64;

struct D3DVECTOR {
  float x = 0, y = 0, z = 0;
};

// The 18-byte head of a wave format; extra format bytes (cbSize of them)
// are not read here: buffers take PCM only.
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

struct DSBUFFERDESC {
  DWORD dwSize = DSBUFFERDESC_SIZE;
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;
  DWORD dwReserved = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;
  DS3DALG guid3DAlgorithm = DS3DALG_DEFAULT;
};

struct DSBCAPS {
  DWORD dwSize = 20;
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;
  DWORD dwUnlockTransferRate = 0;
  DWORD dwPlayCpuOverhead = 0;
};

struct DS3DBUFFER {
  DWORD dwSize = DS3DBUFFER_SIZE;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  DWORD dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
  DWORD dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
  D3DVECTOR vConeOrientation{0, 0, 1};
  LONG lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
  float flMinDistance = DS3D_DEFAULTMINDISTANCE;
  float flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
  DWORD dwMode = DS3DMODE_NORMAL;
};

struct DS3DLISTENER {
  DWORD dwSize = DS3DLISTENER_SIZE;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront{0, 0, 1};
  D3DVECTOR vOrientTop{0, 1, 0};
  float flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
  float flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
  float flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
};

// The gain DirectSound gives a volume in hundredths of a decibel.
float GainFromVolume(LONG volume);

class IDirectSound3DBuffer;
class IDirectSound3DListener;

using win::IUnknown;

class IDirectSoundBuffer : public IUnknown {
 public:
  // The 3D interface of a secondary buffer made with DSBCAPS_CTRL3D, the
  // listener of a primary buffer made with DSBCAPS_CTRL3D; E_NOINTERFACE
  // otherwise.
  virtual HRESULT QueryInterface(IDirectSound3DBuffer** out) = 0;
  virtual HRESULT QueryInterface(IDirectSound3DListener** out) = 0;

  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  // The 3D algorithm the buffer was made with.
  virtual HRESULT Get3DAlgorithm(DS3DALG* algorithm) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD bytes, DWORD* written) = 0;
  // Primary buffer only: the output format (PCM, 1 or 2 channels, 8 or 16
  // bits, DSBFREQUENCY_MIN..MAX samples per second, consistent alignment).
  // Its rate becomes the mixing rate of a real device; a loopback output
  // keeps the format its maker chose.
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;

  virtual HRESULT GetStatus(DWORD* status) = 0;
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  // Stops where it is; Play goes on from there.
  virtual HRESULT Stop() = 0;
  // Gives a lost buffer its memory back (silence: refill it) once the device
  // is back; DSERR_BUFFERLOST while it is not.
  virtual HRESULT Restore() = 0;

  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT GetFrequency(DWORD* frequency) = 0;
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
};

class IDirectSound3DBuffer : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
};

class IDirectSound3DListener : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
};

class IDirectSound8 : public IUnknown {
 public:
  // Any window is accepted; the level is kept (SetFormat needs
  // DSSCL_PRIORITY or higher).
  virtual HRESULT SetCooperativeLevel(void* window, DWORD level) = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                    void* outer) = 0;
  // True when sound is off (no output device).
  virtual bool IsSilent() const = 0;
};

// A device on the default playback device. When it cannot be opened the
// device is made all the same, silent (logged once): DS_OK either way.
HRESULT DirectSoundCreate8(IDirectSound8** device);
// A device on the given output; a null output makes a silent device.
HRESULT DirectSoundCreate8(std::shared_ptr<Output> output, IDirectSound8** device);

}  // namespace snd
