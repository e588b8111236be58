// The DirectSound-like device on a loopback output: the mixed samples are
// read back and measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/sound/DirectSound.h"
#include "platform/sound/Output.h"

namespace {

using namespace snd;

constexpr int kRate = 44100;

template <typename T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser<T>>;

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
    ASSERT_EQ(DirectSoundCreate8(output_, &device), DS_OK);
    device_.reset(device);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  }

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
    Fill(buffer.get(), samples.data(), desc.dwBufferBytes);
    return buffer;
  }

  static void Fill(IDirectSoundBuffer* b, const void* bytes, DWORD size) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, size, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, size);
    std::memcpy(p1, bytes, n1);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(RenderLoopback(*output_, out.data(), frames));
    return out;
  }

  // RMS of each channel over `frames` frames, after `skip` frames of settling.
  Channels Measure(int frames, int skip = 2048) {
    Render(skip);
    auto out = Render(frames);
    Channels c;
    for (int i = 0; i < frames; ++i) {
      c.left += out[2 * i] * out[2 * i];
      c.right += out[2 * i + 1] * out[2 * i + 1];
    }
    c.left = std::sqrt(c.left / frames);
    c.right = std::sqrt(c.right / frames);
    return c;
  }

  // Upward zero crossings of the left channel per second.
  double Frequency(int frames) {
    auto out = Render(frames);
    int crossings = 0;
    for (int i = 1; i < frames; ++i)
      if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
    return crossings * static_cast<double>(kRate) / frames;
  }

  std::shared_ptr<Output> output_;
  Ref<IDirectSound8> device_;
};

TEST_F(Loopback, PlaysWhatWasWrittenAndStopsAtTheEnd) {
  auto buffer = MakeBuffer(Sine(441, kRate, kRate / 10), kRate, DSBCAPS_CTRLVOLUME);
  DWORD status = 99;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_LT(Measure(1024, 0).left, 1e-6);

  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  Channels c = Measure(2205, 0);
  EXPECT_GT(c.left, 0.05);
  EXPECT_NEAR(c.left, c.right, 1e-4);  // a 2D sound sits in the middle

  Render(kRate / 10);
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_LT(Measure(1024, 0).left, 1e-6);
}

}  // namespace
