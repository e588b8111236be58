// The music task on a loopback output: looping at the end within a frame,
// pieces that do not loop, the volume set before and while playing,
// replacing a piece, files that cannot play, and the task in the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/kernel/PKernel.h"
#include "engine/sound/PMusic.h"
#include "tests/engine/sound/SoundTestSupport.h"

namespace {

using namespace soundtest;

constexpr int kFrame = 2048;  // frames mixed between two task updates

class Music : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    music_ = new CPMusic;
  }
  void TearDown() override {
    music_ = nullptr;
    SoundTest::TearDown();
  }

  // Runs `frames` frames of the game: the task's update, then the mixer.
  // Returns the frames with sound.
  int RunFrames(int count) {
    int audible = 0;
    for (int i = 0; i < count; ++i) {
      music_->Update();
      audible += output_.Audible(kFrame);
    }
    return audible;
  }

  double RmsOverFrames(int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
      music_->Update();
      Channels c = output_.Measure(kFrame, 0);
      sum += c.left * c.left;
    }
    return std::sqrt(sum / count);
  }

  // Upward zero crossings per second of the left channel over `count` frames.
  double Frequency(int count) {
    int crossings = 0;
    float last = 0;
    for (int i = 0; i < count; ++i) {
      music_->Update();
      auto out = output_.Render(kFrame);
      for (int j = 0; j < kFrame; ++j) {
        if (last < 0 && out[2 * j] >= 0) ++crossings;
        last = out[2 * j];
      }
    }
    return crossings * static_cast<double>(kRate) / (count * kFrame);
  }

  CPSmartPtr<CPMusic> music_;
};

TEST_F(Music, TheTaskIsTheMusicSingleton) {
  EXPECT_EQ(g_pMusic, music_.Get());
  EXPECT_EQ(music_->GetDescription(), "CPMusic");
  EXPECT_EQ(music_->GetTaskType(), TASK_SYSTEM);
  EXPECT_EQ(music_->GetPriority(), CPTask::kDefaultPriority);
  EXPECT_FALSE(music_->IsLoaded());
  music_ = nullptr;
  CollectGarbage();
  EXPECT_EQ(g_pMusic, nullptr);
}

TEST_F(Music, ALoopingPieceStartsOnTheNextUpdateAndStartsAgainAtItsEnd) {
  // A fifth of a second of tone: five ends in one second.
  folder_.Write("Data/Music/short.wav", ToneWave(441, kRate / 5));
  music_->SetVolume(1.0f);
  ASSERT_EQ(music_->Play("short.wav", true), S_OK);
  EXPECT_TRUE(music_->IsLoaded());
  EXPECT_EQ(music_->GetFileName(), "short.wav");
  EXPECT_EQ(output_.Audible(kFrame), 0);  // Play itself starts nothing

  const int frames = 22;  // about a second
  const int audible = RunFrames(frames);
  // Each restart may lose up to one frame of mixing to the update that
  // notices the end.
  EXPECT_GT(audible, frames * kFrame - 6 * kFrame);
}

TEST_F(Music, APieceThatDoesNotLoopIsBuiltButNeverStartedByUpdate) {
  folder_.Write("Data/Music/short.wav", ToneWave(441, kRate / 5));
  ASSERT_EQ(music_->Play("short.wav", false), S_OK);
  EXPECT_TRUE(music_->IsLoaded());
  EXPECT_FALSE(music_->IsLooping());
  EXPECT_EQ(RunFrames(10), 0);

  // The task start runs it once, to its end.
  music_->SetVolume(1.0f);
  ASSERT_TRUE(music_->Start());
  EXPECT_NEAR(RunFrames(20), kRate / 5, 300);
  EXPECT_EQ(RunFrames(5), 0);
}

TEST_F(Music, TheVolumeSetBeforePlayAppliesToTheNextPiece) {
  folder_.Write("Data/Music/long.wav", ToneWave(441, kRate * 2));
  music_->SetVolume(1.0f);
  ASSERT_EQ(music_->Play("long.wav", true), S_OK);
  RunFrames(2);
  const double full = RmsOverFrames(5);
  ASSERT_GT(full, 0.1);

  music_->SetVolume(0.5f);  // while playing
  RunFrames(2);
  EXPECT_NEAR(RmsOverFrames(5) / full, std::pow(10.0, -437 / 2000.0), 0.01);

  music_->Close();
  EXPECT_FALSE(music_->IsLoaded());
  EXPECT_EQ(music_->SetVolume(0.25f), S_OK);  // no piece: stored only
  EXPECT_EQ(music_->GetVolume(), 0.25f);
  ASSERT_EQ(music_->Play("long.wav", true), S_OK);
  RunFrames(2);
  EXPECT_NEAR(RmsOverFrames(5) / full, std::pow(10.0, -2214 / 2000.0), 0.01);
}

TEST_F(Music, PlayReplacesThePieceAtOnce) {
  folder_.Write("Data/Music/low.wav", ToneWave(441, kRate * 2));
  folder_.Write("Data/Music/high.wav", ToneWave(882, kRate * 2));
  music_->SetVolume(1.0f);
  ASSERT_EQ(music_->Play("low.wav", true), S_OK);
  EXPECT_NEAR(Frequency(10), 441, 10);
  ASSERT_EQ(music_->Play("high.wav", true), S_OK);
  EXPECT_EQ(music_->GetFileName(), "high.wav");
  RunFrames(1);
  EXPECT_NEAR(Frequency(10), 882, 10);
}

TEST_F(Music, StopSilencesAndRewinds) {
  folder_.Write("Data/Music/long.wav", PcmWave(Tone(441, kRate / 2) + std::string(kRate * 2, '\0')));
  music_->SetVolume(1.0f);
  ASSERT_EQ(music_->Play("long.wav", false), S_OK);
  ASSERT_TRUE(music_->Start());
  EXPECT_TRUE(music_->IsRunning());
  RunFrames(4);
  music_->Stop();
  EXPECT_FALSE(music_->IsRunning());
  EXPECT_FALSE(music_->IsDead());
  EXPECT_EQ(RunFrames(4), 0);
  ASSERT_TRUE(music_->Start());
  EXPECT_GT(RunFrames(4), 3 * kFrame);  // from the start, where the tone is
}

TEST_F(Music, FilesThatCannotPlayLeaveTheMusicSilent) {
  folder_.Write("Data/Music/noise.txt", "not music at all");
  struct Case {
    std::string name;
    const char* logged;
  };
  const Case cases[] = {
      {"missing.ogg", "\"Data\\Music\\missing.ogg\" is missing or cannot be played"},
      {"noise.txt", "\"Data\\Music\\noise.txt\" is missing or cannot be played"},
      {std::string(260, 'x') + ".ogg", "is longer than 259 characters"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(music_->Play(c.name, true))) << c.logged;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_FALSE(music_->IsLoaded());
    EXPECT_EQ(RunFrames(3), 0);
    EXPECT_TRUE(music_->Start());
    music_->Stop();
  }
  // The longest path that fits is taken (and here simply not found).
  testing::internal::CaptureStderr();
  const std::string longest(259 - std::string("Data\\Music\\").size(), 'y');
  EXPECT_TRUE(FAILED(music_->Play(longest, true)));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("is missing"), std::string::npos);
}

TEST_F(Music, TheKernelRunsTheTaskEveryPass) {
  folder_.Write("Data/Music/short.wav", ToneWave(441, kRate / 5));
  CPKernel kernel;
  g_AppActive = true;
  music_->SetPriority(CPMusic::kPriority);
  ASSERT_TRUE(kernel.AddTask(music_));
  music_->SetVolume(1.0f);
  ASSERT_EQ(music_->Play("short.wav", true), S_OK);
  int audible = 0;
  for (int i = 0; i < 22; ++i) {
    ASSERT_TRUE(kernel.RunPass());
    audible += output_.Audible(kFrame);
  }
  EXPECT_GT(audible, 16 * kFrame);
  kernel.KillAllTasks();
  kernel.RunPass();
  EXPECT_TRUE(kernel.GetActiveTasks().empty());
  EXPECT_EQ(output_.Audible(kFrame), 0);  // the stop at the end
}

}  // namespace
