// WAVE files made in the test, and a loopback output whose mixed samples
// the sound tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "platform/sound/Output.h"
#include "tests/support/TempFolder.h"

namespace soundtest {

constexpr int kRate = 44100;

inline void Put16(std::string& f, uint32_t v) {
  for (int i = 0; i < 2; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
}
inline void Put32(std::string& f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
}

// One chunk: id, size, body (and a pad byte for an odd body). `claimed`
// replaces the size written when not negative.
inline std::string Chunk(const char* id, const std::string& body, int64_t claimed = -1) {
  std::string c(id, 4);
  Put32(c, claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(body.size()));
  c += body;
  if (body.size() & 1) c.push_back('\0');
  return c;
}

inline std::string Riff(const std::string& form, const std::string& chunks) {
  return Chunk("RIFF", form + chunks);
}

// The 16 bytes of a PCM format.
inline std::string PcmFormat(int channels, int rate, int bits) {
  std::string f;
  const int align = channels * bits / 8;
  Put16(f, 1);
  Put16(f, static_cast<uint32_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  Put32(f, static_cast<uint32_t>(rate * align));
  Put16(f, static_cast<uint32_t>(align));
  Put16(f, static_cast<uint32_t>(bits));
  return f;
}

// A whole PCM WAVE file of the given sample bytes.
inline std::string PcmWave(const std::string& samples, int channels = 1, int rate = kRate, int bits = 16) {
  return Riff("WAVE", Chunk("fmt ", PcmFormat(channels, rate, bits)) + Chunk("data", samples));
}

// Mono 16-bit sine samples as bytes.
inline std::string Tone(double hz, int frames, int rate = kRate, double amplitude = 0.5) {
  std::string bytes;
  for (int i = 0; i < frames; ++i) {
    const auto s =
        static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    Put16(bytes, static_cast<uint16_t>(s));
  }
  return bytes;
}

inline std::string ToneWave(double hz, int frames, int rate = kRate) {
  return PcmWave(Tone(hz, frames, rate), 1, rate, 16);
}

struct Channels {
  double left = 0, right = 0;
  double Both() const { return std::sqrt(left * left + right * right); }
};

// A stereo loopback output made the program's default output, so that the
// code under test, which opens the default output, plays into it.
class LoopbackOutput {
 public:
  LoopbackOutput() {
    output_ = snd::OpenLoopbackOutput(kRate, 2);
    if (output_) snd::UseAsDefaultOutput(output_);
  }
  ~LoopbackOutput() { snd::UseAsDefaultOutput(nullptr); }

  bool Ok() const { return output_ != nullptr; }
  snd::Output& Get() { return *output_; }

  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(snd::RenderLoopback(*output_, out.data(), frames));
    return out;
  }

  // RMS of each channel over `frames` frames, after `settle` frames in
  // which a change of gain or position glides in.
  Channels Measure(int frames, int settle = 2048) {
    if (settle > 0) Render(settle);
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

  // Frames with sound in the left channel.
  int Audible(int frames) {
    auto out = Render(frames);
    int n = 0;
    for (int i = 0; i < frames; ++i)
      if (std::fabs(out[2 * i]) > 1e-3f) ++n;
    return n;
  }

 private:
  std::shared_ptr<snd::Output> output_;
};

// Each test: its own folder, the game's settings and program, and the
// objects it released collected at its end.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    cfg::ResetToDefaults();
    ASSERT_TRUE(output_.Ok());
  }
  void TearDown() override {
    CollectGarbage();
    SetProgram(EProgram::Game);
    cfg::ResetToDefaults();
  }

  testsupport::TempFolder folder_;
  LoopbackOutput output_;
};

}  // namespace soundtest
