#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"

using gfx::D3DXMATRIX;

namespace {

D3DXMATRIX AtX(float x) {
  D3DXMATRIX m;
  gfx::D3DXMatrixTranslation(&m, x, 0, 0);
  return m;
}

// Counts the end notifications instead of telling a script.
class Target : public CPGameObject {
 public:
  Target() : CPGameObject("target") {}
  void OnAnimationEnd() override { ++ends; }
  int ends = 0;
};

class PartAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    // Keys at x = 0, 10, 20, 30, one second apart.
    animation->SetKeys({AtX(0), AtX(10), AtX(20), AtX(30)}, {1, 1, 1, 1});
    animation->target = target.Get();
  }
  void TearDown() override {
    g_FrameDelta = 0.0f;
    animation = nullptr;
    target = nullptr;
    CollectGarbage();
    SetProgram(EProgram::Game);
  }
  void Step(float seconds) {
    g_FrameDelta = seconds;
    animation->Update();
  }
  float X() const { return target->localMatrix._41; }

  CPSmartPtr<Target> target{new Target};
  CPSmartPtr<CPPartAnimation> animation{new CPPartAnimation};
};

TEST_F(PartAnimation, IsALevelTaskOfEachProgramsSize) {
  EXPECT_EQ(animation->GetSize(), 64);
  EXPECT_EQ(animation->GetDescription(), "CPPartAnimation");
  EXPECT_EQ(animation->GetTaskType(), TASK_LEVEL);
  EXPECT_EQ(animation->GetPriority(), 5000);
  SetProgram(EProgram::Launcher);
  EXPECT_EQ(animation->GetSize(), 56);
}

TEST_F(PartAnimation, PlacesItsTargetOnTheBlendOfTheCurrentKeys) {
  target->verticesFixed = true;
  Step(0.5f);
  EXPECT_FLOAT_EQ(X(), 5);
  EXPECT_TRUE(target->placed);
  EXPECT_FALSE(target->verticesFixed);
  EXPECT_FLOAT_EQ(target->worldMatrix._41, 5);  // the transform was updated
  Step(1.5f);                                   // 2.0 s exactly: still the segment ending on key 2
  EXPECT_FLOAT_EQ(X(), 20);
  EXPECT_EQ(animation->GetIndex(), 1);
  EXPECT_EQ(target->ends, 0);
}

TEST_F(PartAnimation, WithoutLoopItEndsOnceStopsAndBlendsPastTheSegment) {
  ASSERT_TRUE(animation->Start());
  Step(2.1f);
  EXPECT_EQ(target->ends, 1);
  EXPECT_TRUE(animation->IsDead());
  EXPECT_FALSE(animation->IsRunning());
  EXPECT_EQ(animation->GetIndex(), 2);
  EXPECT_NEAR(X(), 21, 1e-4);  // keys 2 and 3 at s = 0.1

  // Run again without a restart it stays on its last segment.
  Step(5.0f);
  EXPECT_EQ(animation->GetIndex(), 2);
  EXPECT_EQ(target->ends, 2);
}

TEST_F(PartAnimation, WithLoopItStartsOverAndReportsEachRound) {
  animation->loop = true;
  Step(2.1f);
  EXPECT_EQ(target->ends, 1);
  EXPECT_EQ(animation->GetIndex(), 0);
  EXPECT_NEAR(animation->GetTime(), 0.1f, 1e-5);
  EXPECT_NEAR(X(), 1, 1e-4);
  EXPECT_FALSE(animation->IsDead());

  Step(4.4f);  // 4.5 s into the round: two more rounds, then half of segment 0
  EXPECT_EQ(target->ends, 3);
  EXPECT_EQ(animation->GetIndex(), 0);
  EXPECT_NEAR(X(), 5, 1e-3);
}

TEST_F(PartAnimation, RestartGoesBackToTheFirstKeyWithoutNotice) {
  Step(1.5f);
  animation->Restart(0);
  EXPECT_EQ(animation->GetIndex(), 0);
  EXPECT_EQ(animation->GetTime(), 0);
  EXPECT_FLOAT_EQ(X(), 15);  // no placement until the next update
  Step(0.25f);
  EXPECT_FLOAT_EQ(X(), 2.5f);
  EXPECT_EQ(target->ends, 0);

  animation->Restart(1.5f);
  EXPECT_EQ(animation->GetIndex(), 1);
  animation->Restart(2.5f);  // past the end: reported and stopped
  EXPECT_EQ(target->ends, 1);
  EXPECT_TRUE(animation->IsDead());
}

// A looping animation started far into its play (a formation's staggered
// offsets) lands where the time falls in its two-second cycle, at once; a
// time that is no number starts at the beginning.
TEST_F(PartAnimation, ARestartFarIntoALoopLandsInItsCycle) {
  animation->loop = true;
  animation->Restart(4.5f);
  EXPECT_EQ(animation->GetIndex(), 0);
  EXPECT_FLOAT_EQ(animation->GetTime(), 0.5f);
  animation->Restart(1e30f);
  EXPECT_LE(animation->GetTime(), 2.0f);
  animation->Restart(INFINITY);
  EXPECT_EQ(animation->GetTime(), 0.0f);
  animation->Restart(NAN);
  EXPECT_EQ(animation->GetTime(), 0.0f);
  EXPECT_EQ(target->ends, 0);
}

TEST_F(PartAnimation, CopyFromTakesKeysAndLoopButNotTargetOrTime) {
  animation->loop = true;
  Step(0.5f);
  CPSmartPtr<CPPartAnimation> copy(new CPPartAnimation);
  copy->CopyFrom(animation);
  EXPECT_EQ(copy->GetKeys().size(), 4u);
  EXPECT_EQ(copy->GetDurations(), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_TRUE(copy->loop);
  EXPECT_EQ(copy->target, nullptr);
  EXPECT_EQ(copy->GetTime(), 0);
  EXPECT_TRUE(copy->IsPlayable());
}

struct BadKeys {
  const char* name;
  int keys;
  std::vector<float> durations;
};

class UnplayableKeys : public PartAnimation, public ::testing::WithParamInterface<BadKeys> {};

// Keys read from files that cannot be played are ignored: no placement, no
// read past the lists, no endless loop.
TEST_P(UnplayableKeys, AreIgnored) {
  const BadKeys& c = GetParam();
  std::vector<D3DXMATRIX> keys;
  for (int i = 0; i < c.keys; ++i) keys.push_back(AtX(float(i + 1)));
  animation->SetKeys(keys, c.durations);
  animation->loop = true;
  EXPECT_FALSE(animation->IsPlayable());
  Step(3.0f);
  animation->Restart(3.0f);
  Step(3.0f);
  EXPECT_FALSE(target->placed);
  EXPECT_EQ(target->ends, 0);
}

INSTANTIATE_TEST_SUITE_P(PartAnimation, UnplayableKeys,
                         ::testing::Values(BadKeys{"NoKeys", 0, {}}, BadKeys{"OneKey", 1, {1}},
                                           BadKeys{"TwoKeys", 2, {1, 1}},
                                           BadKeys{"FewerKeysThanDurations", 3, {1, 1, 1, 1}},
                                           BadKeys{"NoTimeToPlay", 3, {0, 0, 0}},
                                           BadKeys{"NegativeDuration", 3, {1, -1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
