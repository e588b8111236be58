// The DirectSound-like device on a loopback output: the mixed samples are
// read back and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/sound/DirectSound.h"
#include "platform/sound/Output.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace snd;

// Frames per second of the loopback output; Frequency() turns crossing counts into hertz with it.
constexpr int kRate = 44100;

template <typename T>
struct Releaser {
  // Deleter for Ref: calls Release instead of delete, and does nothing for null, so destroying an
  // empty Ref calls nothing.
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
// Ref takes over the reference that a create or QueryInterface call hands out through its out
// pointer; it adds none of its own.
template <typename T>
using Ref = std::unique_ptr<T, Releaser<T>>;

// Block align is bytes per frame and the average rate bytes per second: Pcm(1, 11025, 16) gives 2
// and 22050, which the primary-buffer test reads back; Pcm(2, 22050, 12) gives 3.
WAVEFORMATEX Pcm(int channels, int rate, int bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

// A mono 16-bit sine of `hz` at amplitude `amp` (0..1), `frames` long.
std::vector<int16_t> Sine(double hz, int rate, int frames, double amp = 0.5) {
  // 441 Hz at 22050 frames per second is 50 frames per cycle, so one second holds exactly 441
  // cycles and loops without a jump.
  std::vector<int16_t> s(frames);
  for (int i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return s;
}

struct Channels {
  double left = 0, right = 0;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = OpenLoopbackOutput(kRate, 2);
    ASSERT_NE(output_, nullptr);
    IDirectSound8* device = nullptr;
    // A failed ASSERT in SetUp ends the test before its body runs, so test bodies use device_
    // without checking it.
    ASSERT_EQ(DirectSoundCreate8(output_, &device), DS_OK);
    device_.reset(device);
    // SetFormat on the primary buffer needs at least priority level; the primary-buffer test shows
    // it refused after dropping to DSSCL_NORMAL.
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  }

  // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions returning
  // void; a failed create returns an empty Ref without filling it.
  Ref<IDirectSoundBuffer> MakeBuffer(const std::vector<int16_t>& samples, int rate, DWORD flags) {
    WAVEFORMATEX f = Pcm(1, rate, 16);
    DSBUFFERDESC desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    Ref<IDirectSoundBuffer> buffer(b);
    if (!b) return buffer;
    // Filled once at creation; nothing sounds until a test calls Play.
    Fill(buffer.get(), samples.data(), desc.dwBufferBytes);
    return buffer;
  }

  static void Fill(IDirectSoundBuffer* b, const void* bytes, DWORD size) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking from offset 0 cannot wrap, so the whole size must come back in the first part; a
    // shorter n1 fails the test instead of writing only part of the samples.
    ASSERT_EQ(b->Lock(0, size, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, size);
    std::memcpy(p1, bytes, n1);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  std::vector<float> Render(int frames) {
    // Two floats per frame, left then right; each call advances the mix by `frames`, so playing
    // buffers move on between measurements.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(RenderLoopback(*output_, out.data(), frames));
    return out;
  }

  // RMS of each channel over `frames` frames, after `skip` frames of settling.
  Channels Measure(int frames, int skip = 2048) {
    // The skipped frames are mixed and thrown away; callers pass 0 when the window must start
    // right where the last render stopped, as at the start of playback.
    Render(skip);
    auto out = Render(frames);
    Channels c;
    for (int i = 0; i < frames; ++i) {
      c.left += out[2 * i] * out[2 * i];
      c.right += out[2 * i + 1] * out[2 * i + 1];
    }
    // Divided by frames, so the result does not depend on the window's length; the tests take
    // below 1e-6 as silent and above 0.05 as sounding.
    c.left = std::sqrt(c.left / frames);
    c.right = std::sqrt(c.right / frames);
    return c;
  }

  // Upward zero crossings of the left channel per second.
  double Frequency(int frames) {
    // Counts left-channel steps from below zero to zero or above, one per cycle: 441 Hz over kRate
    // / 2 frames gives about 220 crossings, and 220 · 44100 / 22050 = 440, so one crossing is
    // worth 2 Hz against the tests' tolerance of 4.
    auto out = Render(frames);
    int crossings = 0;
    for (int i = 1; i < frames; ++i)
      if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
    return crossings * static_cast<double>(kRate) / frames;
  }

  // Shared so it can outlive device_: ReleasingTheDeviceSilencesItsBuffers still renders from it
  // after the device is gone. Members are destroyed in reverse order, so device_ goes before
  // output_.
  std::shared_ptr<Output> output_;
  Ref<IDirectSound8> device_;
};

TEST_F(Loopback, PlaysWhatWasWrittenAndStopsAtTheEnd) {
  // kRate / 10 frames is 0.1 s, 4410 frames, and the buffer does not loop, so it should stop by
  // itself.
  auto buffer = MakeBuffer(Sine(441, kRate, kRate / 10), kRate, DSBCAPS_CTRLVOLUME);
  DWORD status = 99;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  // A new buffer is stopped, with status 0, and adds nothing to the mix.
  EXPECT_EQ(status, 0u);
  EXPECT_LT(Measure(1024, 0).left, 1e-6);

  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // 2205 frames from the start of playback, half the buffer, all inside the tone.
  Channels c = Measure(2205, 0);
  EXPECT_GT(c.left, 0.05);
  EXPECT_NEAR(c.left, c.right, 1e-4);  // a 2D sound sits in the middle

  // Another 0.1 s carries the mix past the buffer's end, 2205 + 4410 > 4410, so it must have
  // stopped and now reads silent.
  Render(kRate / 10);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_LT(Measure(1024, 0).left, 1e-6);
}

// DirectSound's volume: 10^(hundredths of dB / 2000), measured against full
// volume. The values are the engine's volume curve at 1, 0.75, 0.5, 0.25, 0.
TEST_F(Loopback, VolumeFollowsTheDecibelCurve) {
  // Worked values: -27 gives about 0.969 of full level, -437 gives 10^-0.2185, about 0.605, -2214
  // about 0.078 and -7000 about 0.0003, each checked as an RMS ratio to within 0.002.
  auto buffer = MakeBuffer(Sine(441, kRate, kRate / 10), kRate, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  double full = Measure(kRate / 10).left;
  ASSERT_GT(full, 0.05);
  for (LONG volume : {0, -27, -437, -2214, -7000}) {
    ASSERT_EQ(buffer->SetVolume(volume), DS_OK);
    LONG back = 1;
    ASSERT_EQ(buffer->GetVolume(&back), DS_OK);
    // The volume reads back exactly as set.
    EXPECT_EQ(back, volume);
    EXPECT_NEAR(Measure(kRate / 10).left / full, std::pow(10.0, volume / 2000.0), 0.002) << volume;
  }
}

TEST_F(Loopback, VolumeOutsideTheRangeIsRefusedAndKeepsTheOldValue) {
  auto buffer = MakeBuffer(Sine(441, kRate, 1000), kRate, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(buffer->SetVolume(-437), DS_OK);
  // The accepted range runs from DSBVOLUME_MIN to 0 with both ends included; one past either end
  // is refused.
  EXPECT_EQ(buffer->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetVolume(DSBVOLUME_MIN), DS_OK);
  LONG back = 0;
  ASSERT_EQ(buffer->GetVolume(&back), DS_OK);
  EXPECT_EQ(back, DSBVOLUME_MIN);

  // A buffer created without DSBCAPS_CTRLVOLUME or DSBCAPS_CTRLFREQUENCY refuses those controls
  // even for values in range.
  auto plain = MakeBuffer(Sine(441, kRate, 1000), kRate, 0);
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(Loopback, FrequencyChangesThePitch) {
  // 441 Hz written at 22050 samples per second.
  auto buffer = MakeBuffer(Sine(441, 22050, 22050), 22050, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
  // Before any SetFrequency the buffer reports its format's rate.
  DWORD frequency = 0;
  ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Rendered and dropped so the count below starts on a running tone.
  Render(1024);
  EXPECT_NEAR(Frequency(kRate / 2), 441, 4);

  // 33075 is 1.5 times the format's 22050, so the tone should rise to 441 · 1.5 = 661.5 Hz in the
  // output.
  ASSERT_EQ(buffer->SetFrequency(33075), DS_OK);
  ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 33075u);
  Render(1024);
  EXPECT_NEAR(Frequency(kRate / 2), 661.5, 4);

  // DSBFREQUENCY_ORIGINAL goes back to the format's rate and reads back as that rate, not as the
  // constant.
  ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
}

TEST_F(Loopback, StopKeepsThePositionAndSetCurrentPositionMovesIt) {
  // One second of silence, then one of tone.
  std::vector<int16_t> samples(2 * 22050, 0);
  // Positions are in bytes: the tone starts at frame 22050, byte 44100 of this 16-bit mono buffer.
  auto tone = Sine(441, 22050, 22050);
  std::copy(tone.begin(), tone.end(), samples.begin() + 22050);
  auto buffer = MakeBuffer(samples, 22050, DSBCAPS_CTRLVOLUME);

  ASSERT_EQ(buffer->SetCurrentPosition(22050 * 2), DS_OK);  // the tone's first byte
  DWORD play = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 44100u);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_GT(Measure(4410, 0).left, 0.05);

  ASSERT_EQ(buffer->Stop(), DS_OK);
  ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
  // 4410 output frames at 44100 per second is 0.1 s, which is 2205 source frames at 22050, or 4410
  // bytes, so the expected position is 44100 + 4410 = 48510, give or take 64 bytes.
  EXPECT_NEAR(play, 44100 + 2 * 4410 / 2, 64);  // 4410 output frames = 2205 source frames
  // After Stop the buffer stays put and adds nothing, even over the 2048 frames Measure skips.
  EXPECT_LT(Measure(1024).left, 1e-6);

  // Byte 0 lies in the silent first second, so playing from here reads silent; a buffer that
  // ignored the move would still read the tone.
  ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);  // the rewind
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_LT(Measure(4410, 0).left, 1e-6);
  // A position equal to the buffer's size, one past its last byte, is refused.
  EXPECT_EQ(buffer->SetCurrentPosition(static_cast<DWORD>(samples.size() * 2)), DSERR_INVALIDPARAM);
}

TEST_F(Loopback, PlayingAgainWhilePlayingGoesOn) {
  // Half a second of silence, then half a second of tone, at 22050 frames per second.
  std::vector<int16_t> samples(22050, 0);
  auto tone = Sine(441, 22050, 11025);
  std::copy(tone.begin(), tone.end(), samples.begin() + 11025);
  auto buffer = MakeBuffer(samples, 22050, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // kRate / 2 output frames cover the half second of silence; the extra 512 put the play position
  // into the tone.
  Render(kRate / 2 + 512);  // into the tone
  // Play while already playing is accepted and does not go back to byte 0, which would read
  // silent; it takes up the looping flag, which the status then reports.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_GT(Measure(2048, 0).left, 0.05);
  DWORD status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

// The game's 3D frame: the sound is heard from where it is, attenuated by
// DirectSound's rule (min / distance, clamped at min and max).
class Spatial : public Loopback {
 protected:
  // The listener comes from a primary buffer created with DSBCAPS_CTRL3D; the primary is released
  // at once, and the listener is expected to keep working on its own reference.
  void SetUp() override {
    Loopback::SetUp();
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(&listener), DS_OK);
    primary->Release();
    listener_.reset(listener);

    // Mono, since BufferDescriptionsAreChecked shows a stereo buffer with DSBCAPS_CTRL3D refused;
    // looping, so every Measure in these tests finds the tone playing.
    buffer_ = MakeBuffer(Sine(441, kRate, kRate / 10), kRate, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(buffer_->QueryInterface(&b3), DS_OK);
    buffer3d_.reset(b3);
    ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  }

  void Place(D3DVECTOR at, float minimum, float maximum) {
    // Read, change, write back, so the fields Place does not set keep their values; DS3D_IMMEDIATE
    // applies the change before the next render, and DS3D_DEFERRED is refused here.
    DS3DBUFFER p;
    ASSERT_EQ(buffer3d_->GetAllParameters(&p), DS_OK);
    p.vPosition = at;
    p.flMinDistance = minimum;
    p.flMaxDistance = maximum;
    ASSERT_EQ(buffer3d_->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
  }

  double Loudness() {
    Channels c = Measure(kRate / 10);
    return std::sqrt(c.left * c.left + c.right * c.right);
  }

  Ref<IDirectSound3DListener> listener_;
  Ref<IDirectSoundBuffer> buffer_;
  Ref<IDirectSound3DBuffer> buffer3d_;
};

TEST_F(Spatial, DefaultsAreDirectSounds) {
  DS3DBUFFER b;
  ASSERT_EQ(buffer3d_->GetAllParameters(&b), DS_OK);
  EXPECT_EQ(b.flMinDistance, DS3D_DEFAULTMINDISTANCE);
  EXPECT_EQ(b.flMaxDistance, DS3D_DEFAULTMAXDISTANCE);
  EXPECT_EQ(b.dwMode, DS3DMODE_NORMAL);
  DS3DLISTENER l;
  ASSERT_EQ(listener_->GetAllParameters(&l), DS_OK);
  EXPECT_EQ(l.flDistanceFactor, 1.0f);
  EXPECT_EQ(l.flRolloffFactor, 1.0f);
  EXPECT_EQ(l.flDopplerFactor, 1.0f);
  EXPECT_EQ(l.vOrientFront.z, 1.0f);
  EXPECT_EQ(l.vOrientTop.y, 1.0f);
}

TEST_F(Spatial, DistanceAttenuatesBetweenMinimumAndMaximum) {
  // Positions lie along +z, straight ahead in the default frame. The reference at 5 is inside the
  // minimum of 10, so it is at full level; then 12.5 gives 10 / 12.5 = 0.8, 15 gives 0.667, 20
  // gives 0.5, and beyond the maximum of 20 the level stays at 0.5.
  Place({0, 0, 5}, 10, 20);
  double reference = Loudness();
  ASSERT_GT(reference, 0.05);
  struct Case {
    float distance;
    double gain;
  };
  for (Case c : {Case{10, 1.0}, Case{12.5f, 0.8}, Case{15, 10.0 / 15}, Case{20, 0.5}, Case{40, 0.5},
                 Case{1000, 0.5}}) {
    Place({0, 0, c.distance}, 10, 20);
    EXPECT_NEAR(Loudness() / reference, c.gain, 0.01) << c.distance;
  }
}

TEST_F(Spatial, RolloffFactorScalesTheDecibelsLost) {
  // The reference at distance 1 is inside the minimum of 10, so at full level. At 20 the rule
  // gives 10 / 20, about 6 dB down; a rolloff factor of 2 doubles the decibels, 0.5² = 0.25, and a
  // factor of 0 takes none away.
  Place({0, 0, 1}, 10, 100);
  double reference = Loudness();
  DS3DLISTENER l;
  ASSERT_EQ(listener_->GetAllParameters(&l), DS_OK);
  l.flRolloffFactor = 2;
  ASSERT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);
  Place({0, 0, 20}, 10, 100);  // -6 dB twice
  EXPECT_NEAR(Loudness() / reference, 0.25, 0.01);
  l.flRolloffFactor = 0;
  ASSERT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);
  EXPECT_NEAR(Loudness() / reference, 1.0, 0.01);
}

TEST_F(Spatial, SidesAreHeardLeftAndRight) {
  struct Case {
    D3DVECTOR front, top, right;
  };
  // DirectSound's default frame, then the game's (front -y, top +z), where
  // +x is still on the right.
  for (Case c : {Case{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, Case{{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
                 Case{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}) {
    // Each case sets a listener frame and the vector that frame puts on the listener's right; the
    // last turns the front to +x, which puts the right at -z.
    DS3DLISTENER l;
    ASSERT_EQ(listener_->GetAllParameters(&l), DS_OK);
    l.vOrientFront = c.front;
    l.vOrientTop = c.top;
    ASSERT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);
    // Five units to the right, minimum 1: that side's channel must be more than three times the
    // other, and the mirrored position must give the same level on the other side within 0.01.
    Place({5 * c.right.x, 5 * c.right.y, 5 * c.right.z}, 1, 100);
    Channels right = Measure(kRate / 10);
    EXPECT_GT(right.right, 3 * right.left);
    Place({-5 * c.right.x, -5 * c.right.y, -5 * c.right.z}, 1, 100);
    Channels left = Measure(kRate / 10);
    EXPECT_GT(left.left, 3 * left.right);
    EXPECT_NEAR(left.left, right.right, 0.01);
  }
}

TEST_F(Spatial, ListenerPositionCountsAndHeadRelativeIgnoresIt) {
  // The sound at (100, 0, 1) and the listener at (100, 0, 0) are one unit apart, the minimum
  // distance, so `near` is full level only because the listener's position is subtracted.
  Place({100, 0, 1}, 1, 1000);
  DS3DLISTENER l;
  ASSERT_EQ(listener_->GetAllParameters(&l), DS_OK);
  l.vPosition = {100, 0, 0};
  ASSERT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DS_OK);
  double near = Loudness();  // one unit ahead
  DS3DBUFFER p;
  ASSERT_EQ(buffer3d_->GetAllParameters(&p), DS_OK);
  // Head-relative positions are taken from the listener: 10 units ahead with minimum 1 gives 1 /
  // 10, the 0.1 checked below.
  p.dwMode = DS3DMODE_HEADRELATIVE;
  p.vPosition = {0, 0, 10};  // ten units ahead of the listener, wherever it is
  ASSERT_EQ(buffer3d_->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
  EXPECT_NEAR(Loudness() / near, 0.1, 0.005);
  // No 3D processing: full volume in the middle, wherever the sound is.
  p.dwMode = DS3DMODE_DISABLE;
  // With 3D processing off, a sound 1000 units away is neither attenuated nor panned.
  p.vPosition = {1000, 0, 0};
  ASSERT_EQ(buffer3d_->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
  Channels c = Measure(kRate / 10);
  EXPECT_NEAR(c.left, c.right, 1e-4);
  EXPECT_GT(std::sqrt(c.left * c.left + c.right * c.right) / near, 0.8);
}

TEST_F(Spatial, BadParametersAreRefusedAndChangeNothing) {
  DS3DBUFFER good;
  ASSERT_EQ(buffer3d_->GetAllParameters(&good), DS_OK);
  // Each case changes one field of a copy of the accepted parameters, so a refusal is due to that
  // field alone.
  auto with = [&](auto change) {
    DS3DBUFFER p = good;
    change(p);
    return buffer3d_->SetAllParameters(&p, DS3D_IMMEDIATE);
  };
  // A wrong dwSize, a zero minimum, a negative maximum, a NaN position, a mode of 3 and an inside
  // cone angle over 360 are each refused, and so is DS3D_DEFERRED even with good values.
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.dwSize = 60; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.flMinDistance = 0; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.flMaxDistance = -1; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.vPosition.x = NAN; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.dwMode = 3; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(with([](DS3DBUFFER& p) { p.dwInsideConeAngle = 361; }), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer3d_->SetAllParameters(&good, DS3D_DEFERRED), DSERR_INVALIDPARAM);
  // The refused calls leave the stored parameters as they were.
  DS3DBUFFER back;
  ASSERT_EQ(buffer3d_->GetAllParameters(&back), DS_OK);
  EXPECT_EQ(back.flMinDistance, good.flMinDistance);

  DS3DLISTENER l;
  ASSERT_EQ(listener_->GetAllParameters(&l), DS_OK);
  DS3DLISTENER bad = l;
  // Top equal to front leaves no right-hand direction; a rolloff factor of 11 and a distance
  // factor of 0 are refused as well.
  bad.vOrientTop = bad.vOrientFront;  // no frame
  EXPECT_EQ(listener_->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  bad = l;
  bad.flRolloffFactor = 11;
  EXPECT_EQ(listener_->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  bad = l;
  bad.flDistanceFactor = 0;
  EXPECT_EQ(listener_->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
}

TEST_F(Loopback, PrimaryBufferTakesTheFormatAtPriorityLevel) {
  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* p = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
  Ref<IDirectSoundBuffer> primary(p);
  IDirectSound3DListener* listener = nullptr;
  // Without DSBCAPS_CTRL3D the primary buffer hands out no listener.
  EXPECT_EQ(primary->QueryInterface(&listener), DSERR_NOINTERFACE);  // no DSBCAPS_CTRL3D

  // "channels" 1, "frequency" 11025, "bitrate" 16.
  WAVEFORMATEX f = Pcm(1, 11025, 16);
  ASSERT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX back;
  DWORD written = 0;
  ASSERT_EQ(primary->GetFormat(&back, 18, &written), DS_OK);
  EXPECT_EQ(written, 18u);
  // Block align and average rate come back as 1 · 16 / 8 = 2 and 11025 · 2 = 22050.
  EXPECT_EQ(back.nBlockAlign, 2);
  EXPECT_EQ(back.nAvgBytesPerSec, 22050u);

  // 12 bits per sample is refused as a bad parameter, a non-PCM format tag as a bad format: the
  // two errors differ.
  WAVEFORMATEX bad = Pcm(2, 22050, 12);
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_INVALIDPARAM);
  bad = Pcm(2, 22050, 16);
  bad.wFormatTag = 2;
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);

  ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  // desc still carries DSBCAPS_PRIMARYBUFFER; a primary description with a nonzero dwBufferBytes
  // is refused.
  desc.dwBufferBytes = 100;
  EXPECT_EQ(device_->CreateSoundBuffer(&desc, &p, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(Loopback, BufferDescriptionsAreChecked) {
  WAVEFORMATEX mono = Pcm(1, 22050, 16);
  WAVEFORMATEX stereo = Pcm(2, 22050, 8);
  WAVEFORMATEX adpcm = Pcm(1, 22050, 4);
  adpcm.wFormatTag = 2;
  WAVEFORMATEX skewed = Pcm(1, 22050, 16);
  skewed.nBlockAlign = 4;
  struct Case {
    DWORD size, flags, bytes;
    const WAVEFORMATEX* format;
    HRESULT result;
  };
  // A 3D buffer must be mono: the stereo format passes without DSBCAPS_CTRL3D and is refused with
  // it. `skewed` claims a block align of 4 where 1 · 16 / 8 = 2. DSBCAPS_CTRLPAN is reported
  // unavailable, and a dwSize of 12 matches neither description size.
  for (Case c : {
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 1000, &mono, DS_OK},
           Case{DSBUFFERDESC1_SIZE, DSBCAPS_CTRLVOLUME, 1000, &mono, DS_OK},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, 1000, &mono, DS_OK},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 1000, &stereo, DS_OK},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRL3D, 1000, &stereo, DSERR_INVALIDPARAM},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 0, &mono, DSERR_INVALIDPARAM},  // empty data
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 1000, nullptr, DSERR_INVALIDPARAM},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 1000, &adpcm, DSERR_BADFORMAT},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME, 1000, &skewed, DSERR_INVALIDPARAM},
           Case{DSBUFFERDESC_SIZE, DSBCAPS_CTRLPAN, 1000, &mono, DSERR_CONTROLUNAVAIL},
           Case{12, DSBCAPS_CTRLVOLUME, 1000, &mono, DSERR_INVALIDPARAM},
       }) {
    DSBUFFERDESC desc;
    desc.dwSize = c.size;
    desc.dwFlags = c.flags;
    desc.dwBufferBytes = c.bytes;
    desc.lpwfxFormat = c.format;
    // Preset to a non-null marker so the check below sees whether a failed call writes null back.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), c.result) << c.flags << " " << c.bytes;
    if (c.result != DS_OK) {
      EXPECT_EQ(b, nullptr);
    }
    if (b) b->Release();
  }
}

TEST_F(Loopback, CapsAndAlgorithmAreReported) {
  WAVEFORMATEX f = Pcm(1, 22050, 8);
  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D;
  desc.dwBufferBytes = 500;
  desc.lpwfxFormat = &f;
  desc.guid3DAlgorithm = DS3DALG_HRTF_FULL;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  Ref<IDirectSoundBuffer> buffer(b);
  DSBCAPS caps;
  ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
  // Apart from DSBCAPS_LOCSOFTWARE, the reported flags must equal the expected mask exactly, and
  // the size must be the requested 500 bytes.
  EXPECT_EQ(caps.dwFlags & ~DSBCAPS_LOCSOFTWARE, 0x90u);
  EXPECT_EQ(caps.dwBufferBytes, 500u);
  DS3DALG algorithm = DS3DALG_DEFAULT;
  ASSERT_EQ(buffer->Get3DAlgorithm(&algorithm), DS_OK);
  EXPECT_EQ(algorithm, DS3DALG_HRTF_FULL);
  WAVEFORMATEX back;
  ASSERT_EQ(buffer->GetFormat(&back, 18, nullptr), DS_OK);
  EXPECT_EQ(back.wBitsPerSample, 8);
  // An 8-bit buffer starts silent (128), not at full negative swing.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The 2048 skipped frames come from the untouched buffer too, so the whole looping buffer is
  // expected silent.
  EXPECT_LT(Measure(1024).left, 1e-6);
}

TEST_F(Loopback, LockWrapsAroundTheEnd) {
  auto buffer = MakeBuffer(std::vector<int16_t>(100, 0), kRate, 0);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // From byte 150, 100 bytes run 50 to the end of the 200-byte buffer and 50 more from its start,
  // so the second pointer and size are filled.
  ASSERT_EQ(buffer->Lock(150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  EXPECT_NE(p2, nullptr);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  // The same wrapping lock is refused when there is no second pointer to take the part at the
  // start.
  EXPECT_EQ(buffer->Lock(150, 100, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // An offset of 200 equals the size, past the last byte; 201 bytes from 0 are more than the
  // buffer holds.
  EXPECT_EQ(buffer->Lock(200, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // DSBLOCK_ENTIREBUFFER ignores offset and size and hands out all 200 bytes in the first part.
  ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 200u);
  int outside = 0;
  // Unlock accepts only a pointer that Lock handed out, and only once per lock; the second Unlock
  // of the same pointer is refused as not locked.
  EXPECT_EQ(buffer->Unlock(&outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
  EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DSERR_INVALIDCALL);  // not locked
}

TEST_F(Loopback, LostBuffersStopAndComeBackSilentUntilRefilled) {
  auto samples = Sine(441, kRate, kRate / 10);
  auto buffer = MakeBuffer(samples, kRate, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_GT(Measure(1024).left, 0.05);

  // Loss stops the buffer: its status holds only the lost flag, the mix is silent, and Play and
  // Lock report the loss until Restore.
  SimulateDeviceLoss(*output_);
  DWORD status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_LT(Measure(1024).left, 1e-6);
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(buffer->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);

  // Restore gives the buffer back stopped, with status 0 and its memory empty, so it plays silence
  // until Fill writes the samples again; Restore on a buffer that is not lost still succeeds.
  ASSERT_EQ(buffer->Restore(), DS_OK);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_LT(Measure(1024).left, 1e-6);  // the memory was given back empty
  Fill(buffer.get(), samples.data(), static_cast<DWORD>(samples.size() * 2));
  EXPECT_GT(Measure(1024).left, 0.05);
  EXPECT_EQ(buffer->Restore(), DS_OK);  // nothing to restore
}

TEST_F(Loopback, ReleasingTheDeviceSilencesItsBuffers) {
  auto buffer = MakeBuffer(Sine(441, kRate, kRate / 10), kRate, DSBCAPS_CTRLVOLUME);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_GT(Measure(1024).left, 0.05);
  // The buffer outlives the device through its Ref, and output_ keeps the loopback alive for
  // Render; the buffer then answers DSERR_UNINITIALIZED to status and play.
  device_.reset();
  EXPECT_LT(Measure(1024).left, 1e-6);
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DSERR_UNINITIALIZED);
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_UNINITIALIZED);
}

// No device: everything succeeds, keeps its values, and nothing is heard.
TEST(SoundOff, EveryCallSucceedsSilently) {
  // No output by that name exists, so none is opened; DirectSoundCreate8 still makes a device for
  // the null output, one that reports itself silent.
  auto output = OpenNamedOutput("No Such Sound Device");
  EXPECT_EQ(output, nullptr);
  IDirectSound8* d = nullptr;
  ASSERT_EQ(DirectSoundCreate8(output, &d), DS_OK);
  Ref<IDirectSound8> device(d);
  EXPECT_TRUE(device->IsSilent());
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);

  DSBUFFERDESC pd;
  pd.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* p = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&pd, &p, nullptr), DS_OK);
  Ref<IDirectSoundBuffer> primary(p);
  WAVEFORMATEX f = Pcm(2, 22050, 8);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  IDirectSound3DListener* l = nullptr;
  ASSERT_EQ(primary->QueryInterface(&l), DS_OK);
  Ref<IDirectSound3DListener> listener(l);
  DS3DLISTENER lp;
  ASSERT_EQ(listener->GetAllParameters(&lp), DS_OK);
  lp.vPosition = {1, 2, 3};
  EXPECT_EQ(listener->SetAllParameters(&lp, DS3D_IMMEDIATE), DS_OK);

  // 0.05 s of sound.
  WAVEFORMATEX mono = Pcm(1, 22050, 16);
  // 2205 bytes hold 1102 whole 16-bit frames, one byte over; at 22050 that is 0.05 s.
  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY;
  desc.dwBufferBytes = 2205;
  desc.lpwfxFormat = &mono;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  Ref<IDirectSoundBuffer> buffer(b);
  void* p1 = nullptr;
  DWORD n1 = 0;
  ASSERT_EQ(buffer->Lock(0, 2205, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
  EXPECT_EQ(buffer->SetVolume(-437), DS_OK);
  // 44100 doubles the rate, so the 1102 frames take 1102 / 44100, about 25 ms; the timing check
  // below allows 24.
  EXPECT_EQ(buffer->SetFrequency(44100), DS_OK);
  IDirectSound3DBuffer* b3 = nullptr;
  ASSERT_EQ(buffer->QueryInterface(&b3), DS_OK);
  Ref<IDirectSound3DBuffer> buffer3d(b3);
  DS3DBUFFER bp;
  ASSERT_EQ(buffer3d->GetAllParameters(&bp), DS_OK);
  bp.flMinDistance = 10;
  EXPECT_EQ(buffer3d->SetAllParameters(&bp, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(buffer3d->GetAllParameters(&bp), DS_OK);
  // Values are kept and read back even though nothing is mixed.
  EXPECT_EQ(bp.flMinDistance, 10);

  // It "plays" as long as the samples would take (1102 frames at 44100 per
  // second), then stops; looping goes on past the end.
  const auto played = std::chrono::steady_clock::now();
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  DWORD status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // WaitUntil polls until the status drops to 0; the elapsed time is then checked against the
  // playing time of the frames.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return buffer->GetStatus(&status) == DS_OK && status == 0; }))
      << "still playing, status " << status;
  EXPECT_GE(std::chrono::steady_clock::now() - played, std::chrono::milliseconds(24));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD last = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    DWORD play = 0;
    // A position lower than the last one read means the play cursor came round past the end to the
    // start, which a buffer stopped at its end would not do.
    const bool wrapped = buffer->GetCurrentPosition(&play, nullptr) == DS_OK && play < last;
    last = play;
    return wrapped;
  })) << "the play position never came round to the start";
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(buffer->Stop(), DS_OK);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(buffer->Restore(), DS_OK);
  // The same checks as with sound on.
  EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
}

// Code that opens the default output plays into the output made the
// default, while it is held; then the default is a device of its own again.
TEST(DefaultOutput, AnOutputMadeTheDefaultIsUsedWhileHeld) {
  auto loopback = OpenLoopbackOutput(kRate, 2);
  ASSERT_NE(loopback, nullptr);
  // While registered, opening the default output returns this very output.
  UseAsDefaultOutput(loopback);
  EXPECT_EQ(OpenDefaultOutput(), loopback);

  IDirectSound8* d = nullptr;
  // DirectSoundCreate8 without an output opens the default, here the loopback, so the device is
  // not silent.
  ASSERT_EQ(DirectSoundCreate8(&d), DS_OK);
  Ref<IDirectSound8> device(d);
  ASSERT_FALSE(device->IsSilent());
  auto samples = Sine(441, kRate, kRate / 10);
  WAVEFORMATEX f = Pcm(1, kRate, 16);
  DSBUFFERDESC desc;
  desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  Ref<IDirectSoundBuffer> buffer(b);
  void* p1 = nullptr;
  DWORD n1 = 0;
  ASSERT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  std::memcpy(p1, samples.data(), n1);
  ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<float> out(2 * 4096);
  // The loopback is rendered directly; any sample above 0.1 shows the buffer reached it.
  ASSERT_TRUE(RenderLoopback(*loopback, out.data(), 4096));
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f);

  // Buffer and device go first; when the test's own pointer goes too the output is destroyed, so
  // the default registration does not keep it alive.
  buffer.reset();
  device.reset();
  std::weak_ptr<Output> gone = loopback;
  loopback.reset();
  EXPECT_TRUE(gone.expired());
  // With the registered output gone, opening the default gives an output of its own, not null.
  auto fresh = OpenDefaultOutput();  // the null device of the tests
  EXPECT_NE(fresh, nullptr);
  // Clears the registration so later tests in the same process open their own default.
  UseAsDefaultOutput(nullptr);
}

}  // namespace
