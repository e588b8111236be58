// The shot base: the launch's position and orientation, the launch sound
// shared by a prototype and its clones, and its restart rule (at most once
// in ten frames).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/sound/NAudio.h"
#include "platform/win/Files.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/game/WeaponsTestSupport.h"

namespace {

using weaponstest::AsTest;
using weaponstest::CPTestShot;
using weaponstest::CPTestWeapons;

constexpr float kHalfPi = 1.5707964f;

TEST(ShotOrientation, TheNoseTurnsAlongTheDirection) {
  struct Case {
    gfx::D3DXVECTOR3 direction;
    float angle;
  };
  const float r = std::sqrt(0.5f);
  for (Case c : {Case{{0, 1, 0}, kHalfPi + kHalfPi}, Case{{0, -1, 0}, 0.0f}, Case{{1, 0, 0}, kHalfPi},
                 Case{{-1, 0, 0}, 3 * kHalfPi}, Case{{r, -r, 0}, kHalfPi / 2},
                 // A rounding step too long still has an angle.
                 Case{{1.0000001f, 0, 0}, kHalfPi}, Case{{-1.0000001f, 0, 0}, 3 * kHalfPi}}) {
    EXPECT_NEAR(CPShot::OrientationAngle(c.direction), c.angle, 1e-6f)
        << c.direction.x << "," << c.direction.y;
  }
}

TEST(ShotLaunch, StoresTheFlightAndTurnsTheLocalMatrix) {
  CPSmartPtr<CPTestShot> shot = new CPTestShot("laser");
  EXPECT_EQ(shot->GetWeaponName(), "laser");
  EXPECT_EQ(shot->GetDescription(), "CPRenderObject - CPShot");
  EXPECT_TRUE(shot->SetParams({"1", "-", "none"}));
  EXPECT_FALSE(shot->GetSound());
  EXPECT_EQ(shot->GetSoundName(), "none");

  shot->verticesFixed = true;
  shot->Launch(gfx::D3DXVECTOR3(1, 2, 3), gfx::D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(shot->GetPosition(), gfx::D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(shot->GetDirection(), gfx::D3DXVECTOR3(1, 0, 0));
  EXPECT_TRUE(shot->placed);
  EXPECT_FALSE(shot->verticesFixed);
  // The nose (local -y) points along +x.
  gfx::D3DXVECTOR3 nose;
  const gfx::D3DXVECTOR3 localNose(0, -1, 0);
  gfx::D3DXVec3TransformNormal(&nose, &localNose, &shot->localMatrix);
  EXPECT_NEAR(nose.x, 1, 1e-6f);
  EXPECT_NEAR(nose.y, 0, 1e-6f);

  // A second launch leaves nothing of the first.
  shot->Launch(gfx::D3DXVECTOR3(-4, 5, 0), gfx::D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(shot->GetPosition(), gfx::D3DXVECTOR3(-4, 5, 0));
  gfx::D3DXVec3TransformNormal(&nose, &localNose, &shot->localMatrix);
  EXPECT_NEAR(nose.x, 0, 1e-6f);
  EXPECT_NEAR(nose.y, 1, 1e-6f);
}

class ShotSoundTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    g_FrameCounter = 0;
    folder_.Write("Data/Sounds/tone.wav", soundtest::ToneWave(441, soundtest::kRate));
    folder_.Write("Data/Sounds/Sounds.dat", "");
    ASSERT_EQ(audio_->Init(nullptr), snd::DS_OK);
  }
  void TearDown() override {
    weapons_.reset();
    audio_.reset();
    g_FrameCounter = 0;
    SoundTest::TearDown();
  }

  void Start(const std::string& text) {
    folder_.Write("Data/weapons.dat", text);
    win::ClearPathCache();
    weapons_ = std::make_unique<CPTestWeapons>();
    ASSERT_TRUE(weapons_->Start());
  }

  CPSmartPtr<CNSound> SoundOf(const std::string& weapon) {
    return weapons_->FindPool(weapon)->front()->GetSound();
  }

  void Fire(const std::string& weapon, float x = 0) {
    weapons_->Fire(weapon, gfx::D3DXVECTOR3(x, 0, 0), gfx::D3DXVECTOR3(0, -1, 0));
  }

  std::unique_ptr<CNAudio> audio_ = std::make_unique<CNAudio>();
  std::unique_ptr<CPTestWeapons> weapons_;
};

TEST_F(ShotSoundTest, ThePrototypeLoadsItsSoundAndClonesShareIt) {
  Start(
      "laser test 5;-;tone.wav\n"
      "pulse test 5;-;tone.wav\n"
      "quiet test 5;-;none\n");
  CPSmartPtr<CNSound> sound = SoundOf("laser");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetFlags(), SOUND_3D);
  EXPECT_EQ(sound->m_dwLatestStartFrame, 0xFFFFFFFFu);
  EXPECT_EQ(weapons_->FindPool("laser")->front()->GetSoundName(), "tone.wav");
  // Two weapons naming one file have two sounds.
  ASSERT_TRUE(SoundOf("pulse"));
  EXPECT_NE(SoundOf("pulse"), sound);
  EXPECT_FALSE(SoundOf("quiet"));

  Fire("laser");
  Fire("laser");
  ASSERT_EQ(weapons_->GetLiveShots().size(), 2u);
  for (const CPSmartPtr<CPShot>& shot : weapons_->GetLiveShots()) {
    EXPECT_EQ(shot->GetSound(), sound);
    EXPECT_EQ(shot->GetSoundName(), "");  // only the prototype keeps the name
  }
}

// Firing every frame: the stamp starts at all bits set, so the first start
// comes at frame 9, then every tenth frame.
TEST_F(ShotSoundTest, AWeaponFiringEveryFrameRestartsItsSoundEveryTenthFrame) {
  Start("laser test 1;-;tone.wav\n");
  CPSmartPtr<CNSound> sound = SoundOf("laser");
  std::vector<int32_t> starts;
  for (g_FrameCounter = 0; g_FrameCounter < 40; ++g_FrameCounter) {
    const DWORD before = sound->m_dwLatestStartFrame;
    Fire("laser", static_cast<float>(g_FrameCounter));
    if (sound->m_dwLatestStartFrame != before) starts.push_back(g_FrameCounter);
    weapons_->Update();
  }
  EXPECT_EQ(starts, (std::vector<int32_t>{9, 19, 29, 39}));
  EXPECT_TRUE(sound->IsPlaying());
  // The position follows the newest launch, started or not.
  EXPECT_FLOAT_EQ(sound->Get3DParameters().vPosition.x, 39.0f);
}

TEST_F(ShotSoundTest, TwoLaunchesInOneFrameStartTheSoundOnce) {
  Start(
      "laser test 5;-;tone.wav\n"
      "pulse test 5;-;tone.wav\n");
  g_FrameCounter = 100;
  CPSmartPtr<CNSound> laser = SoundOf("laser"), pulse = SoundOf("pulse");
  Fire("laser", 1);
  EXPECT_EQ(laser->m_dwLatestStartFrame, 100u);
  EXPECT_TRUE(laser->IsPlaying());
  laser->Stop();
  Fire("laser", 2);
  EXPECT_FALSE(laser->IsPlaying());  // not restarted
  EXPECT_FLOAT_EQ(laser->Get3DParameters().vPosition.x, 2.0f);
  Fire("pulse", 3);  // the other weapon's own sound starts
  EXPECT_EQ(pulse->m_dwLatestStartFrame, 100u);
  EXPECT_TRUE(pulse->IsPlaying());
  // Ten frames after the start, not nine.
  g_FrameCounter = 109;
  Fire("laser", 4);
  EXPECT_EQ(laser->m_dwLatestStartFrame, 100u);
  g_FrameCounter = 110;
  Fire("laser", 5);
  EXPECT_EQ(laser->m_dwLatestStartFrame, 110u);
}

}  // namespace
