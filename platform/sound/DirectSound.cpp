/*
 * Implements DirectSound-style device, primary-buffer and secondary-buffer objects on top of an
 * Output and OpenAL, or on a wall clock when there is no output. DeviceImpl makes a shared
 * DeviceCore that every buffer also holds, so the core outlives whichever object is released last.
 * The core's recursive mutex, taken through Guard together with the output's scope, serializes the
 * calls that change buffer state or reach OpenAL. Secondary buffers keep their samples in their
 * own vector and upload the whole vector to one AL buffer at creation and at each Unlock. They
 * also compare the output's generation and loss epoch to notice a reopened or lost output, while
 * the primary buffer stores only the format and listener and forwards rolloff changes to the
 * registered buffers.
 */
#include "platform/sound/DirectSound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/sound/AlOutput.h"

namespace snd {

// dB = volume / 100 and gain = 10^(dB / 20), hence volume / 2000: for example, -2000 gives 0.1,
// -6000 gives 0.001, -10000 gives 0.00001 and 0 gives 1.
float GainFromVolume(LONG volume) {
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

namespace {

using Clock = std::chrono::steady_clock;

// The size GetFormat reports and requires, whatever cbSize holds, since formats are stored without
// extra bytes.
constexpr DWORD kWaveFormatBytes = 18;
// Secondary buffers asking for any of these controls are refused with DSERR_CONTROLUNAVAIL;
// primary descriptions return before this check.
constexpr DWORD kUnsupportedControls = DSBCAPS_CTRLPAN | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY;

// Rejects NaN and infinite components before 3D vectors are stored or passed to OpenAL.
bool Finite(const D3DVECTOR& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// DirectSound's frame is left-handed (z ahead), OpenAL's right-handed (-z ahead).
void ToAl(const D3DVECTOR& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  // Only z flips: (1, 2, 3) becomes (1, 2, -3).
  out[2] = -v.z;
}

// Block align must be exactly one frame: 16-bit stereo needs 2 * 16 / 8 = 4. nAvgBytesPerSec is
// not checked here; PrimaryImpl::SetFormat checks it itself.
bool ValidPcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f.nSamplesPerSec <= DSBFREQUENCY_MAX && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// Assumes ValidPcm passed: any depth other than 8 maps to 16-bit and any channel count other than
// 1 to stereo.
ALenum AlFormat(const WAVEFORMATEX& f) {
  if (f.nChannels == 1) return f.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

class BufferImpl;

// What a device and its buffers share. Lives as long as any of them.
struct DeviceCore {
  // Null when sound is off; buffers then follow the clock instead of OpenAL.
  std::shared_ptr<Output> output;
  // Recursive because a guarded call can reach another Guard: CreateSoundBuffer releases a failed
  // buffer, whose destructor locks again.
  std::recursive_mutex mutex;
  // Cleared when the device's last reference goes; primary buffers then refuse SetFormat and
  // listener changes.
  bool alive = true;
  // Starts at 0, below DSSCL_NORMAL, so SetFormat fails with DSERR_PRIOLEVELNEEDED until
  // DSSCL_PRIORITY or higher is set.
  DWORD level = 0;
  // 8-bit stereo at 22050 Hz: 2-byte frames, 44100 bytes a second.
  WAVEFORMATEX primaryFormat{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
  // Its rolloff factor is read by each 3D buffer's Apply3D.
  DS3DLISTENER listener;
  // Added after Realize succeeds, removed by each buffer's destructor; walked to detach buffers
  // and forward rolloff changes.
  std::vector<BufferImpl*> buffers;
};

// The core's lock, then the output's context.
class Guard {
 public:
  // A silent device only locks. Members are destroyed in reverse order, so the output's scope ends
  // before the mutex is released.
  explicit Guard(DeviceCore& core) : lock_(core.mutex) {
    if (core.output) scope_.emplace(*core.output);
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  std::optional<Output::Scope> scope_;
};

// One secondary buffer that is also its own 3D interface; its COM-style count starts at 1, and it
// holds a share of the core.
class BufferImpl final : public IDirectSoundBuffer, public IDirectSound3DBuffer {
 public:
  // Takes an already validated description; the 3D algorithm is kept only for DSBCAPS_CTRL3D
  // buffers, and the samples start as silence for the format.
  BufferImpl(std::shared_ptr<DeviceCore> core, const DSBUFFERDESC& desc)
      : core_(std::move(core)),
        flags_(desc.dwFlags),
        size_(desc.dwBufferBytes),
        format_(*desc.lpwfxFormat),
        algorithm_(desc.dwFlags & DSBCAPS_CTRL3D ? desc.guid3DAlgorithm : DS3DALG_DEFAULT),
        data_(desc.dwBufferBytes, Silence()),
        frequency_(format_.nSamplesPerSec) {
    // Only the 18-byte head is kept and reported.
    format_.cbSize = 0;
    // A loss that happened before this buffer existed is not counted as its own.
    if (core_->output) lossSeen_ = core_->output->LossEpoch();
  }

  // Locked so deleting the AL objects and leaving the list cannot race with device Release or
  // listener changes walking that list.
  ~BufferImpl() override {
    Guard guard(*core_);
    DropAl();
    std::erase(core_->buffers, this);
  }

  // Makes the AL objects; false when the mixer has no room left.
  bool Realize() {
    Output* out = core_->output.get();
    // A silent device has nothing to make; the clock path is used instead.
    if (!out) return true;
    // Clears any stale error so the checks below see only these calls.
    alGetError();
    alGenBuffers(1, &buffer_);
    if (alGetError() != AL_NO_ERROR) {
      buffer_ = 0;
      return false;
    }
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer_);
      buffer_ = source_ = 0;
      return false;
    }
    // HasAl compares against this to tell whether the names still belong to the output.
    generation_ = out->Generation();
    // Pushes the loop flag, samples, gain, pitch and 3D settings, so a buffer rebuilt after the
    // output changed sounds as it did before.
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    Upload();
    ApplyGain();
    ApplyPitch();
    Apply3D();
    return true;
  }

  // The device was released: the buffer goes quiet for good.
  void Detach() {
    DropAl();
    // From now on the calls that check this return DSERR_UNINITIALIZED; samples and settings stay
    // in memory until the last Release.
    detached_ = true;
  }

  // IUnknown
  ULONG AddRef() override { return ++refs_; }
  // At zero the destructor unregisters the buffer and frees its AL objects.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDirectSoundBuffer
  HRESULT QueryInterface(IDirectSound3DBuffer** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Only DSBCAPS_CTRL3D buffers hand out the 3D interface, and it shares this object's count.
    if (!(flags_ & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
    AddRef();
    *out = this;
    return DS_OK;
  }
  HRESULT QueryInterface(IDirectSound3DListener** out) override {
    // A secondary buffer never has a listener.
    if (out) *out = nullptr;
    return DSERR_NOINTERFACE;
  }

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps) return DSERR_INVALIDPARAM;
    // Software location is always added to the creation flags; transfer rate and overhead are
    // reported as 0.
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = size_;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT Get3DAlgorithm(DS3DALG* algorithm) override {
    if (!algorithm) return DSERR_INVALIDPARAM;
    *algorithm = algorithm_;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD bytes, DWORD* written) override {
    // With no format, only the needed size is reported; otherwise 16 bytes fails, and 18 or more
    // copies the head.
    if (!format) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = kWaveFormatBytes;
      return DS_OK;
    }
    if (bytes < kWaveFormatBytes) return DSERR_INVALIDPARAM;
    *format = format_;
    if (written) *written = kWaveFormatBytes;
    return DS_OK;
  }
  // A secondary buffer's format is fixed at creation.
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    // A lost buffer reports only BUFFERLOST, and CheckLost has already stopped its source.
    if (CheckLost()) {
      *status = DSBSTATUS_BUFFERLOST;
      return DS_OK;
    }
    if (Playing()) *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }

  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    // Play and write cursors are the same here; either pointer may be null.
    DWORD position = Position();
    if (play) *play = position;
    if (write) *write = position;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    if (position >= size_) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    // Rounds down to a whole frame: 1003 with 4-byte frames becomes 1000.
    position -= position % format_.nBlockAlign;
    if (core_->output) {
      // When AL objects cannot be made, the call still succeeds with nothing moved.
      if (!EnsureAl()) return DS_OK;
      ALint state = SourceState();
      // Position reads a stopped or initial source's place from pendingPosition_, so it is kept
      // there as well as sent to the source.
      if (state != AL_PLAYING && state != AL_PAUSED) pendingPosition_ = position;
      alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position));
    } else {
      // Settles the clock, then measures the current run from the new position.
      UpdateClock();
      offPosition_ = offStartPosition_ = position;
      offStart_ = Clock::now();
    }
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    // Pointers go into data_ with wrap-around: with size 1000, offset 900 and 300 bytes, the first
    // part is 100 bytes at 900 and the second is 200 bytes at 0.
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    if (CheckLost()) return DSERR_BUFFERLOST;
    // The write cursor equals the play cursor in this implementation.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = Position();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
    // Checked after the flags so the cursor and the whole-buffer size replace the given values
    // first.
    if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;
    DWORD first = std::min(bytes, size_ - offset);
    DWORD rest = bytes - first;
    // A wrapped range needs a second pointer; without wrap, part2 is set to null.
    if (rest > 0 && !part2) return DSERR_INVALIDPARAM;
    *part1 = data_.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = rest ? data_.data() : nullptr;
    if (bytes2) *bytes2 = rest;
    // Only counted: Unlock needs one open lock but does not match pointers to a particular Lock.
    ++locks_;
    return DS_OK;
  }

  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    // Each part must be null with 0 bytes, or lie wholly inside data_.
    if (!Inside(part1, bytes1) || !Inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    if (locks_ == 0) return DSERR_INVALIDCALL;
    --locks_;
    // The whole buffer is uploaded, not only the locked parts; when the buffer is lost or AL
    // objects cannot be made, the bytes stay only in memory.
    if (core_->output && !CheckLost() && EnsureAl()) Reupload();
    return DS_OK;
  }

  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    // reserved must be 0, and a priority is accepted only on DSBCAPS_LOCDEFER buffers.
    if (reserved != 0 || (priority != 0 && !(flags_ & DSBCAPS_LOCDEFER))) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    bool looping = (flags & DSBPLAY_LOOPING) != 0;
    if (core_->output) {
      // Without AL objects this reports success, and nothing is heard.
      if (!EnsureAl()) return DS_OK;
      looping_ = looping;
      alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
      // On a playing source only the loop flag changes; otherwise the source resumes a pause or
      // starts at the offset set earlier, which uses up the pending position.
      if (SourceState() != AL_PLAYING) {
        alSourcePlay(source_);
        pendingPosition_ = 0;
      }
    } else {
      // Settles the clock under the old loop flag before changing it, then measures the run from
      // the current position.
      UpdateClock();
      looping_ = looping;
      offStartPosition_ = offPosition_;
      offStart_ = Clock::now();
      offPlaying_ = true;
    }
    return DS_OK;
  }

  HRESULT Stop() override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    if (core_->output) {
      // Pauses rather than stops so the offset is kept and Play resumes there; a source from an
      // older generation is left alone.
      if (source_ && generation_ == core_->output->Generation() && SourceState() == AL_PLAYING)
        alSourcePause(source_);
    } else {
      UpdateClock();
      offPlaying_ = false;
    }
    return DS_OK;
  }

  HRESULT Restore() override {
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    Output* out = core_->output.get();
    // Nothing to do on a silent device or for a buffer that is not lost.
    if (!out || !CheckLost()) return DS_OK;
    // While the output itself is lost it must recover first; once it is back, only this buffer's
    // epoch needs to catch up.
    if (out->Lost() && !out->Recover()) return DSERR_BUFFERLOST;
    // Accepting the current epoch makes CheckLost stop reporting this loss.
    lossSeen_ = out->LossEpoch();
    // The caller must refill the samples; playback restarts from 0.
    std::fill(data_.begin(), data_.end(), Silence());
    pendingPosition_ = 0;
    // Current AL objects are rewound and given the silence; otherwise new objects are made with
    // it.
    if (source_ && generation_ == out->Generation()) {
      alSourceRewind(source_);
      Reupload();
    } else {
      EnsureAl();
    }
    return DS_OK;
  }

  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    volume_ = volume;
    // Without current AL objects the volume is only stored, and the next Realize applies it.
    if (HasAl()) ApplyGain();
    return DS_OK;
  }

  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = frequency_;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL (0) restores the data's own rate.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    // The clock is settled at the old rate before the new one applies, so each stretch of time
    // counts at its own rate: 1 s at 22050 Hz with 2-byte frames is 44100 bytes.
    UpdateClock();
    offStartPosition_ = offPosition_;
    offStart_ = Clock::now();
    frequency_ = frequency;
    if (HasAl()) ApplyPitch();
    return DS_OK;
  }

  // IDirectSound3DBuffer
  HRESULT GetAllParameters(DS3DBUFFER* parameters) override {
    // dwSize must equal DS3DBUFFER_SIZE; this is not refused after Detach.
    if (!parameters || parameters->dwSize != DS3DBUFFER_SIZE) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    *parameters = params_;
    return DS_OK;
  }
  HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override {
    if (!p || p->dwSize != DS3DBUFFER_SIZE || apply != DS3D_IMMEDIATE) return DSERR_INVALIDPARAM;
    // Everything is checked before storing, so a bad record changes nothing. The !(x > 0) forms
    // also reject NaN, and the inner cone angle may not exceed the outer one.
    if (!Finite(p->vPosition) || !Finite(p->vVelocity) || !Finite(p->vConeOrientation) ||
        !(p->flMinDistance > 0) || !(p->flMaxDistance > 0) || !std::isfinite(p->flMinDistance) ||
        !std::isfinite(p->flMaxDistance) || p->dwInsideConeAngle > 360 || p->dwOutsideConeAngle > 360 ||
        p->dwInsideConeAngle > p->dwOutsideConeAngle || p->lConeOutsideVolume < DSBVOLUME_MIN ||
        p->lConeOutsideVolume > DSBVOLUME_MAX || p->dwMode > DS3DMODE_DISABLE)
      return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    if (detached_) return DSERR_UNINITIALIZED;
    params_ = *p;
    if (HasAl()) Apply3D();
    return DS_OK;
  }

  // The listener's rolloff factor changed.
  void ListenerChanged() {
    if (HasAl()) Apply3D();
  }

 private:
  // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit is signed, with silence at 0.
  BYTE Silence() const { return format_.wBitsPerSample == 8 ? 0x80 : 0x00; }

  bool Inside(void* p, DWORD bytes) const {
    // Null is accepted only with 0 bytes; otherwise [p, p + bytes) must lie within data_.
    if (!p) return bytes == 0;
    auto* b = static_cast<BYTE*>(p);
    return b >= data_.data() && b + bytes <= data_.data() + data_.size();
  }

  // Names from an earlier generation are never used or deleted.
  bool HasAl() const { return core_->output && source_ && generation_ == core_->output->Generation(); }

  bool EnsureAl() {
    // Called before any AL use, so objects are remade on demand after the output changes; false
    // when the mixer is full.
    if (HasAl()) return true;
    source_ = buffer_ = 0;  // a reopened device took the old names with it
    return Realize();
  }

  void DropAl() {
    // Stale names are just forgotten.
    if (!HasAl()) {
      source_ = buffer_ = 0;
      return;
    }
    // The source is stopped and drops its buffer first, because OpenAL will not delete a buffer
    // still attached to a source.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    alDeleteBuffers(1, &buffer_);
    source_ = buffer_ = 0;
  }

  ALint SourceState() const {
    // AL_INITIAL is returned if the query leaves the value unwritten.
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }

  // A lost buffer stops; true while it stays lost.
  bool CheckLost() {
    Output* out = core_->output.get();
    if (!out) return false;
    // Lost while the output says so, or once its epoch has moved past the one last accepted, so a
    // loss the output has already recovered from still needs Restore.
    bool lost = out->Lost() || out->LossEpoch() != lossSeen_;
    if (lost && HasAl()) alSourceStop(source_);
    return lost;
  }

  bool Playing() {
    // A missing or stale source counts as not playing.
    if (core_->output) return HasAl() && SourceState() == AL_PLAYING;
    UpdateClock();
    return offPlaying_;
  }

  DWORD Position() {
    if (core_->output) {
      if (!HasAl()) return 0;
      ALint state = SourceState();
      // A stopped or initial source reports the place set for its next play.
      if (state != AL_PLAYING && state != AL_PAUSED) return pendingPosition_;
      ALint offset = 0;
      alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
      // Kept within [0, size - 1].
      return static_cast<DWORD>(std::clamp<ALint>(offset, 0, static_cast<ALint>(size_ - 1)));
    }
    UpdateClock();
    return offPosition_;
  }

  // Sound off: the play position follows the clock.
  void UpdateClock() {
    if (!offPlaying_) return;
    double seconds = std::chrono::duration<double>(Clock::now() - offStart_).count();
    // 0.5 s at 44100 Hz with 4-byte frames advances 88200 bytes.
    double bytes = seconds * frequency_ * format_.nBlockAlign;
    double position = offStartPosition_ + bytes;
    if (looping_) {
      // A loop wraps: a start of 900 plus 300 bytes in a 1000-byte buffer gives 200.
      position = std::fmod(position, static_cast<double>(size_));
    } else if (position >= size_) {
      // A one-shot run past its end stops and rewinds to 0.
      offPlaying_ = false;
      offPosition_ = 0;
      return;
    }
    offPosition_ = static_cast<DWORD>(position);
    offPosition_ -= offPosition_ % format_.nBlockAlign;
  }

  void Upload() {
    // Only whole frames go to OpenAL: a 1001-byte buffer of 4-byte frames uploads 1000. The rate
    // is always the data's own; SetFrequency works through pitch.
    DWORD bytes = size_ - size_ % format_.nBlockAlign;
    alBufferData(buffer_, AlFormat(format_), data_.data(), static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(format_.nSamplesPerSec));
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
  }

  // New bytes for the mixer: the source lets go of its buffer for the
  // upload and then goes on where it was.
  void Reupload() {
    ALint state = SourceState();
    DWORD position = pendingPosition_;
    if (state == AL_PLAYING || state == AL_PAUSED) {
      ALint offset = 0;
      alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
      // A playing or paused source's own offset takes precedence over the pending one.
      position = static_cast<DWORD>(std::max<ALint>(offset, 0));
    }
    // The source must release the AL buffer before alBufferData may replace its contents.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    Upload();
    // An offset at or past the end starts over at 0.
    pendingPosition_ = position < size_ ? position : 0;
    if (pendingPosition_ > 0) alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(pendingPosition_));
    // A paused source is left stopped, its place kept in pendingPosition_ for the next Play.
    if (state == AL_PLAYING) {
      alSourcePlay(source_);
      pendingPosition_ = 0;
    }
  }

  void ApplyGain() { alSourcef(source_, AL_GAIN, GainFromVolume(volume_)); }

  void ApplyPitch() {
    // Pitch is the requested rate over the data's rate: 44100 on 22050 Hz data gives 2.0.
    alSourcef(source_, AL_PITCH, static_cast<float>(frequency_) / static_cast<float>(format_.nSamplesPerSec));
  }

  void Apply3D() {
    float zero[3] = {0, 0, 0};
    // Non-3D buffers sit on the listener with no rolloff, so they play with no positional effect.
    if (!(flags_ & DSBCAPS_CTRL3D)) {
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcefv(source_, AL_POSITION, zero);
      alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
      return;
    }
    bool disabled = params_.dwMode == DS3DMODE_DISABLE;
    float position[3], velocity[3], direction[3];
    ToAl(params_.vPosition, position);
    ToAl(params_.vVelocity, velocity);
    ToAl(params_.vConeOrientation, direction);
    // Head-relative and disabled modes move with the listener; disabled also zeroes position,
    // velocity, direction and rolloff.
    alSourcei(source_, AL_SOURCE_RELATIVE, params_.dwMode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    alSourcefv(source_, AL_POSITION, disabled ? zero : position);
    alSourcefv(source_, AL_VELOCITY, disabled ? zero : velocity);
    alSourcef(source_, AL_REFERENCE_DISTANCE, params_.flMinDistance);
    // The max distance is never set below the min distance.
    alSourcef(source_, AL_MAX_DISTANCE, std::max(params_.flMinDistance, params_.flMaxDistance));
    // The rolloff is the listener's, which is why ListenerChanged reruns this.
    alSourcef(source_, AL_ROLLOFF_FACTOR, disabled ? 0.0f : core_->listener.flRolloffFactor);
    alSourcef(source_, AL_CONE_INNER_ANGLE, static_cast<float>(params_.dwInsideConeAngle));
    alSourcef(source_, AL_CONE_OUTER_ANGLE, static_cast<float>(params_.dwOutsideConeAngle));
    alSourcef(source_, AL_CONE_OUTER_GAIN, GainFromVolume(params_.lConeOutsideVolume));
    alSourcefv(source_, AL_DIRECTION, disabled ? zero : direction);
  }

  // Starts at 1 for the creator's reference.
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceCore> core_;
  const DWORD flags_;
  const DWORD size_;
  WAVEFORMATEX format_;
  const DS3DALG algorithm_;
  // Lock hands out pointers into this, and the shown code never resizes it.
  std::vector<BYTE> data_;
  // Hundredths of a decibel; 0 is full gain.
  LONG volume_ = 0;
  DWORD frequency_;
  DS3DBUFFER params_;
  bool looping_ = false;
  bool detached_ = false;
  // Open Lock calls not yet matched by Unlock.
  int locks_ = 0;
  // Also what Reupload restores after an upload.
  DWORD pendingPosition_ = 0;  // where a stopped source starts
  // The output loss epoch last accepted, at creation or in Restore.
  uint64_t lossSeen_ = 0;
  ALuint source_ = 0;
  ALuint buffer_ = 0;
  // The output generation that source_ and buffer_ belong to.
  uint64_t generation_ = 0;
  // Sound off.
  bool offPlaying_ = false;
  // The clock run's start time and start position, and the last position computed from them.
  Clock::time_point offStart_{};
  DWORD offStartPosition_ = 0;
  DWORD offPosition_ = 0;
};

// The primary buffer: holds the output format and serves as the listener; it has no samples and
// refuses playback calls.
class PrimaryImpl final : public IDirectSoundBuffer, public IDirectSound3DListener {
 public:
  PrimaryImpl(std::shared_ptr<DeviceCore> core, DWORD flags) : core_(std::move(core)), flags_(flags) {}

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT QueryInterface(IDirectSound3DBuffer** out) override {
    if (out) *out = nullptr;
    return DSERR_NOINTERFACE;
  }
  HRESULT QueryInterface(IDirectSound3DListener** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Only a DSBCAPS_CTRL3D primary hands out the listener.
    if (!(flags_ & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
    AddRef();
    *out = this;
    return DS_OK;
  }

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps) return DSERR_INVALIDPARAM;
    // Exactly the creation flags, with no size.
    caps->dwFlags = flags_;
    caps->dwBufferBytes = 0;
    return DS_OK;
  }
  HRESULT Get3DAlgorithm(DS3DALG* algorithm) override {
    if (!algorithm) return DSERR_INVALIDPARAM;
    *algorithm = DS3DALG_DEFAULT;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD bytes, DWORD* written) override {
    if (!format) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = kWaveFormatBytes;
      return DS_OK;
    }
    if (bytes < kWaveFormatBytes) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    *format = core_->primaryFormat;
    if (written) *written = kWaveFormatBytes;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!format) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    // Checks run in order: device alive, level, format tag, then the rest.
    if (!core_->alive) return DSERR_UNINITIALIZED;
    if (core_->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (format->wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    // The byte rate must also match: 44100 Hz with 4-byte frames needs 176400.
    if (!ValidPcm(*format) || format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign)
      return DSERR_INVALIDPARAM;
    core_->primaryFormat = *format;
    core_->primaryFormat.cbSize = 0;
    // Only the rate reaches the output; channels and bits are stored and reported.
    if (core_->output) core_->output->SetMixingRate(static_cast<int>(format->nSamplesPerSec));
    return DS_OK;
  }

  // The primary buffer only carries the format and the listener here.
  HRESULT GetStatus(DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  // Refused with DSERR_PRIOLEVELNEEDED at every level.
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Stop() override { return DSERR_INVALIDCALL; }
  // Succeeds because there are no samples to lose.
  HRESULT Restore() override { return DS_OK; }
  HRESULT GetVolume(LONG*) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG) override { return DSERR_INVALIDCALL; }
  HRESULT GetFrequency(DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT SetFrequency(DWORD) override { return DSERR_INVALIDCALL; }

  // IDirectSound3DListener
  HRESULT GetAllParameters(DS3DLISTENER* parameters) override {
    // dwSize must equal DS3DLISTENER_SIZE.
    if (!parameters || parameters->dwSize != DS3DLISTENER_SIZE) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    *parameters = core_->listener;
    return DS_OK;
  }
  HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override {
    if (!p || p->dwSize != DS3DLISTENER_SIZE || apply != DS3D_IMMEDIATE) return DSERR_INVALIDPARAM;
    auto length = [](const D3DVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    const D3DVECTOR& f = p->vOrientFront;
    const D3DVECTOR& t = p->vOrientTop;
    // Front cross top; a near-zero length means the two are parallel and give no orientation.
    D3DVECTOR cross{f.y * t.z - f.z * t.y, f.z * t.x - f.x * t.z, f.x * t.y - f.y * t.x};
    // Rejects non-finite vectors, a zero-length front or top, a cross product under a millionth of
    // the product of their lengths, and a non-positive or non-finite distance factor. It also
    // rejects rolloff or Doppler factors outside their ranges; the !(x > 0) forms catch NaN too.
    if (!Finite(p->vPosition) || !Finite(p->vVelocity) || !Finite(f) || !Finite(t) || !(length(f) > 0) ||
        !(length(t) > 0) || !(length(cross) > 1e-6f * length(f) * length(t)) || !(p->flDistanceFactor > 0) ||
        !std::isfinite(p->flDistanceFactor) ||
        !(p->flRolloffFactor >= DS3D_MINROLLOFFFACTOR && p->flRolloffFactor <= DS3D_MAXROLLOFFFACTOR) ||
        !(p->flDopplerFactor >= DS3D_MINDOPPLERFACTOR && p->flDopplerFactor <= DS3D_MAXDOPPLERFACTOR))
      return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    if (!core_->alive) return DSERR_UNINITIALIZED;
    // Compared before the listener is overwritten.
    bool rolloffChanged = p->flRolloffFactor != core_->listener.flRolloffFactor;
    core_->listener = *p;
    if (core_->output) {
      Output::Listener l;
      ToAl(p->vPosition, l.position);
      ToAl(p->vVelocity, l.velocity);
      // Six floats: front, then top.
      ToAl(f, l.orientation);
      ToAl(t, l.orientation + 3);
      l.doppler = p->flDopplerFactor;
      // 343.3 metres per second divided by metres per unit gives units per second: a distance
      // factor of 0.01 gives 34330.
      l.speedOfSound = 343.3f / p->flDistanceFactor;
      core_->output->SetListener(l);
      // Rolloff is set on each source by Apply3D, so only a change in it needs the buffers
      // updated.
      if (rolloffChanged)
        for (BufferImpl* b : core_->buffers) b->ListenerChanged();
    }
    return DS_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceCore> core_;
  const DWORD flags_;
};

// The device object: makes the core and creates buffers on it.
class DeviceImpl final : public IDirectSound8 {
 public:
  explicit DeviceImpl(std::shared_ptr<Output> output) : core_(std::make_shared<DeviceCore>()) {
    core_->output = std::move(output);
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      {
        Guard guard(*core_);
        // Under the lock, the core is marked dead and every buffer detached before this object
        // goes; buffers and primaries keep the core alive through their own shares.
        core_->alive = false;
        for (BufferImpl* b : core_->buffers) b->Detach();
      }
      delete this;
    }
    return left;
  }

  HRESULT SetCooperativeLevel(void*, DWORD level) override {
    // Levels outside 1..4 are refused; the window is ignored.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    Guard guard(*core_);
    core_->level = level;
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // Both description sizes are accepted; an outer object is refused.
    if (!desc || outer || (desc->dwSize != DSBUFFERDESC_SIZE && desc->dwSize != DSBUFFERDESC1_SIZE))
      return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      // A primary description gives neither size nor format; each such call makes a new primary
      // object over the same core.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      *buffer = new PrimaryImpl(core_, desc->dwFlags);
      return DS_OK;
    }
    if (desc->dwFlags & kUnsupportedControls) return DSERR_CONTROLUNAVAIL;
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& f = *desc->lpwfxFormat;
    // A non-PCM tag is reported as DSERR_BADFORMAT before the other format checks.
    if (f.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (!ValidPcm(f)) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    // 3D sound comes from one point: mono only, as in DirectSound.
    if ((desc->dwFlags & DSBCAPS_CTRL3D) && f.nChannels != 1) return DSERR_INVALIDPARAM;

    DSBUFFERDESC copy = *desc;
    // The short description has no 3D algorithm field.
    if (desc->dwSize == DSBUFFERDESC1_SIZE) copy.guid3DAlgorithm = DS3DALG_DEFAULT;
    // Held so creation, Realize and registration happen as one step.
    Guard guard(*core_);
    auto* impl = new BufferImpl(core_, copy);
    if (!impl->Realize()) {
      LogLine("Sound: the mixer has no room for another sound buffer");
      // The destructor takes the recursive lock again and finds the buffer not yet listed.
      impl->Release();
      return DSERR_OUTOFMEMORY;
    }
    core_->buffers.push_back(impl);
    *buffer = impl;
    return DS_OK;
  }

  // Fixed for the device's life, since the output is set only at construction.
  bool IsSilent() const override { return core_->output == nullptr; }

 private:
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceCore> core_;
};

}  // namespace

HRESULT DirectSoundCreate8(IDirectSound8** device) {
  // Delegates to the overload below with the default output.
  return DirectSoundCreate8(OpenDefaultOutput(), device);
}

HRESULT DirectSoundCreate8(std::shared_ptr<Output> output, IDirectSound8** device) {
  // Only a null out pointer fails; the new device starts with a count of 1.
  if (!device) return DSERR_INVALIDPARAM;
  *device = new DeviceImpl(std::move(output));
  return DS_OK;
}

}  // namespace snd
