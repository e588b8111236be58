// The day cycle and the weather, driven by the frame time the test gives.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/sky/PSkyScape.h"
#include "platform/win/Random.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using testsupport::TempFolder;
using namespace gfx;

class SkyDayCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    SkySunPosition = D3DXVECTOR3(0, 0, 0);
    win::srand(1);
    // A renderer without a device keeps the colours the sky hands it.
    render_ = new CPRender();
  }
  void TearDown() override {
    SkySunPosition = D3DXVECTOR3(0, 0, 0);
    render_ = nullptr;
    for (int i = 0; i < 4; ++i) CollectGarbage();
  }

  // Three grey keyframes of the given durations and `billboards` billboards;
  // the weather file holds `weather` (entry texts).
  skytest::Description Sky(std::vector<float> durations, int billboards = 0) {
    skytest::Description d;
    float level = 10;
    for (float duration : durations) {
      d.keyframes.push_back(skytest::Grey(level, 3, billboards, duration));
      level += 10;
    }
    d.billboards.resize(static_cast<size_t>(billboards));
    d.fields = {"a.txt", "b.txt"};
    return d;
  }

  void Load(CPSkyScape& sky, const skytest::Description& d, const std::string& weather) {
    skytest::WriteClouds(folder_, "sky.txt", d.Text());
    const std::string field =
        "O 1 2 3\nV 0\nN 0\nV 0 0 0\nV 0\nClouds 1\nSet set.txt\nAt 10 0 0\nS 1\nA 0\nW 1\n";
    skytest::WriteClouds(folder_, "a.txt", field);
    skytest::WriteClouds(folder_, "b.txt", field);
    skytest::WriteClouds(folder_, "weather.txt", weather);
    sky.Load("sky.txt");
    ASSERT_TRUE(sky.IsLoaded());
  }

  static std::string Fair(float fade = 2, const std::string& field = "a.txt") {
    return "N 1\n" + skytest::WeatherEntryText(fade, 100, 0.5f, field, 0, 1);
  }

  TempFolder folder_;
  CPSmartPtr<CPRender> render_;
};

TEST_F(SkyDayCycle, KeyframesFollowEachOtherAndSwitchOnlyPastTheirDuration) {
  CPSkyScape sky;
  Load(sky, Sky({1, 1, 1}), Fair());
  std::vector<int> seen;
  for (int frame = 0; frame < 9; ++frame) {
    sky.Render(0.5f);
    seen.push_back(sky.keyframeIndex);
  }
  // 0.5 + 0.5 equals the duration and is not enough: a switch every third frame.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 0}));
}

TEST_F(SkyDayCycle, ValuesMoveByTheirRatesAndColoursClamp) {
  skytest::Description d = Sky({10, 10, 10});
  d.keyframes[0].bright = 1;
  d.keyframes[0].sun = {200, 100, 50};
  d.keyframes[1].bright = 1;
  d.keyframes[1].sun = {200, 100, 50};
  d.keyframes[0].alpha = 100;
  d.keyframes[1].alpha = 200;
  CPSkyScape sky;
  Load(sky, d, Fair());
  // Gradient 10 -> 20 over 10 seconds.
  EXPECT_FLOAT_EQ(sky.rates.gradient[1].r, 1.0f);
  EXPECT_FLOAT_EQ(sky.rates.alpha, 10.0f);
  // The fog colours are equal in both keyframes: exactly no change.
  EXPECT_EQ(sky.rates.fogColour.r, 0.0f);
  EXPECT_EQ(sky.rates.fogColour.g, 0.0f);
  sky.Render(2.0f);
  EXPECT_NEAR(sky.current.gradient[1].r, 12.0f, 1e-4f);
  EXPECT_NEAR(sky.current.alpha, 120.0f, 1e-3f);
  // The doubled sun of (400, 200, 100) shows clamped.
  EXPECT_FLOAT_EQ(sky.current.sunColour.r, 255);
  EXPECT_FLOAT_EQ(sky.current.sunColour.g, 200);
  EXPECT_FLOAT_EQ(sky.keyframeClock, 2.0f);
}

TEST_F(SkyDayCycle, AStartAtTheFinalKeyframeWrapsAndBillboardsKeepTurningForward) {
  skytest::Description d = Sky({10, 10, 4}, 1);
  d.start = 2;
  d.keyframes[2].billboards[0].angleDegrees = 350;
  d.keyframes[0].billboards[0].angleDegrees = 10;
  CPSkyScape sky;
  Load(sky, d, Fair());
  EXPECT_EQ(sky.keyframeIndex, 2);
  // Towards keyframe 0: gradient 30 -> 10.
  EXPECT_FLOAT_EQ(sky.rates.gradient[0].r, -5.0f);
  EXPECT_NEAR(sky.rates.billboardAngles[0] * 4.0f, 20.0f * 0.017453292f, 1e-5f);
  sky.Render(4.5f);
  EXPECT_EQ(sky.keyframeIndex, 0);
}

TEST_F(SkyDayCycle, AKeyframeWithoutDurationGivesWayAtTheNextFrameWithoutChange) {
  CPSkyScape sky;
  Load(sky, Sky({0, 5, 5}), Fair());
  EXPECT_EQ(sky.rates.gradient[0].r, 0.0f);
  sky.Render(0.0f);
  EXPECT_EQ(sky.keyframeIndex, 1);
  EXPECT_FLOAT_EQ(sky.current.gradient[0].r, 20);
}

TEST_F(SkyDayCycle, AWeatherDurationLiesWithinTheVarianceInTenthsOfASecond) {
  WeatherEntry e;
  e.baseDuration = 100;
  e.durationVariance = 0.5f;
  for (uint32_t seed : {1u, 7u, 12345u}) {
    win::srand(seed);
    const int r = win::rand();
    win::srand(seed);
    EXPECT_NEAR(CPSkyScape::WeatherDuration(e), 50.0f + 0.1f * static_cast<float>(r % 1000), 1e-3f);
  }
  for (int i = 0; i < 200; ++i) {
    const float duration = CPSkyScape::WeatherDuration(e);
    EXPECT_GE(duration, 50.0f);
    EXPECT_LE(duration, 149.91f);
  }
  // Too little spread: the shortest duration, no division by zero.
  e.durationVariance = 0.0001f;
  EXPECT_FLOAT_EQ(CPSkyScape::WeatherDuration(e), 100 - 0.01f);
}

TEST_F(SkyDayCycle, AnEntryOfProbabilityZeroIsTakenOnlyOnADrawOfZero) {
  // Entry 0 is in force; entry 1 may come only on a second draw of 0 mod
  // 100, entry 2 comes whenever the first draw names it. The program's
  // generator from a seed: r1 mod 3 names an entry, r2 mod 100 tries it.
  struct Case {
    unsigned seed;
    int chosen;
    int draws;  // taken by the choice
    const char* what;
  };
  const Case cases[] = {
      // 58 names 1, 6673 refuses it (73); 30119 names 2, 15745 takes it.
      {6, 2, 4, "entry 1 named first and refused"},
      // 175 names 1 and 400 is 0 mod 100.
      {42, 1, 2, "entry 1 named first and taken"},
      // 691 and 22360 name 1 and are refused (80, 71), 7386 names the entry
      // in force, 10711 names 1 and is refused (63); 3886 names 1 and 3200
      // takes it.
      {200, 1, 9, "entry 1 refused three times, then taken"},
  };
  for (const Case& c : cases) {
    CPSkyScape sky;
    Load(sky, Sky({10, 10, 10}),
         "N 3\n" + skytest::WeatherEntryText(2, 100, 0.5f, "a.txt", 0, 1) +
             skytest::WeatherEntryText(2, 100, 0.5f, "b.txt", 0, 0) +
             skytest::WeatherEntryText(2, 100, 0.5f, "b.txt", 0, 1));
    ASSERT_EQ(sky.weatherIndex, 0);
    win::srand(c.seed);
    sky.weatherClock = sky.weatherDuration;
    sky.SwitchWeather(1.0f);
    EXPECT_EQ(sky.weatherIndex, c.chosen) << c.what;
    EXPECT_EQ(sky.weatherClock, 0.0f) << c.what;
    // The new duration used the draw after the choice's: 50 to 149.9 by the
    // draw mod 1000 in tenths.
    win::srand(c.seed);
    for (int i = 0; i < c.draws; ++i) win::rand();
    EXPECT_NEAR(sky.weatherDuration, 50.0f + 0.1f * static_cast<float>(win::rand() % 1000), 1e-3f) << c.what;
  }
}

TEST_F(SkyDayCycle, WithoutAnotherAcceptableEntryTheWeatherStays) {
  CPSkyScape single;
  Load(single, Sky({10, 10, 10}), Fair());
  single.weatherClock = single.weatherDuration;
  single.Render(1.0f);
  EXPECT_EQ(single.weatherIndex, 0);
  EXPECT_EQ(single.weatherClock, 0.0f);

  CPSkyScape refused;
  Load(refused, Sky({10, 10, 10}),
       "N 2\n" + skytest::WeatherEntryText(2, 10, 0.5f, "a.txt", 0, 1) +
           skytest::WeatherEntryText(2, 10, 0.5f, "b.txt", 0, -1));
  refused.weatherClock = refused.weatherDuration;
  refused.SwitchWeather(1.0f);
  EXPECT_EQ(refused.weatherIndex, 0);
  EXPECT_EQ(refused.activeFields.size(), 1u);
}

TEST_F(SkyDayCycle, TheOvercastColourFollowsOneChannel) {
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({200, 150, 90}, 1).r, 130);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({200, 150, 90}, 1).g, 130);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({200, 150, 90}, 1).b, 150);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({200, 150, 90}, 2).r, 70);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({200, 150, 90}, 2).b, 90);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({20, 150, 90}, 0).g, 0);
  EXPECT_FLOAT_EQ(CPSkyScape::Overcast({20, 150, 90}, 0).b, 20);
}

TEST_F(SkyDayCycle, AnOvercastFadeBlendsTheColoursAndFadesTheBillboards) {
  CPSkyScape sky;
  Load(sky, Sky({100, 100, 100}, 2),
       "N 2\n" + skytest::WeatherEntryText(1, 100, 0.5f, "a.txt", 1, 1) +
           skytest::WeatherEntryText(1, 100, 0.5f, "b.txt", 0, 1));
  // Keyframe fog (100, 110, 120), overcast from blue: (100, 100, 120).
  sky.Render(0.5f);
  EXPECT_EQ(render_->GetFogColour(), 0xFF000000u | 100u << 16 | 105u << 8 | 120u);
  EXPECT_EQ(sky.billboards[0]->vertices[0].diffuse >> 24, 155u);
  EXPECT_EQ(sky.billboards[1]->vertices[0].diffuse >> 24, 127u);
  sky.Render(2.0f);
  EXPECT_FLOAT_EQ(sky.weatherFade, 1.0f);
  EXPECT_EQ(render_->GetFogColour(), 0xFF646478u);
  EXPECT_EQ(sky.billboards[0]->vertices[0].diffuse >> 24, 55u);
  EXPECT_EQ(sky.billboards[1]->vertices[0].diffuse >> 24, 0u);

  // A fade time of 0 counts as a full fade from the start.
  CPSkyScape instant;
  Load(instant, Sky({100, 100, 100}, 1),
       "N 2\n" + skytest::WeatherEntryText(0, 100, 0.5f, "a.txt", 1, 1) +
           skytest::WeatherEntryText(0, 100, 0.5f, "b.txt", 0, 1));
  instant.Render(0.1f);
  EXPECT_EQ(render_->GetFogColour(), 0xFF646478u);
  EXPECT_EQ(instant.billboards[0]->vertices[0].diffuse >> 24, 55u);
}

TEST_F(SkyDayCycle, TheFadeFallsDuringTheFinalFadeTimeOfAnEntry) {
  CPSkyScape sky;
  Load(sky, Sky({100, 100, 100}), Fair(5));
  sky.Render(5.0f / 4.0f);
  EXPECT_TRUE(sky.weatherFadeRising);
  sky.weatherClock = sky.weatherDuration - 5.0f;
  sky.Render(0.0f);
  EXPECT_FALSE(sky.weatherFadeRising);
  const float before = sky.weatherFade;
  sky.Render(0.5f);
  EXPECT_NEAR(sky.weatherFade, before - 0.5f, 1e-5f);
}

TEST_F(SkyDayCycle, TheSunIsPublishedAFrameLateAndBecomesTheLight) {
  skytest::Description d = Sky({100, 100, 100}, 1);
  for (auto& k : d.keyframes) k.sun = {200, 200, 200};
  CPSkyScape sky;
  Load(sky, d, Fair());
  // The first frame: the billboard has not been placed, no sun yet.
  sky.Render(0.0f);
  EXPECT_FLOAT_EQ(SkySunPosition.x, 0);
  EXPECT_FLOAT_EQ(SkySunPosition.z, 0);
  sky.billboards[0]->radius = 0;
  sky.Render(0.0f);
  sky.billboards[0]->position = D3DXVECTOR3(0, 0, 500);
  sky.Render(0.0f);
  EXPECT_FLOAT_EQ(SkySunPosition.z, 50000);
  const D3DLIGHT9& light = SkySunLightRecord();
  EXPECT_FLOAT_EQ(light.Direction.z, -1);
  // 200 / 255 as a byte is 200, and 200 / 256 is the light.
  EXPECT_FLOAT_EQ(light.Diffuse.r, 200.0f / 256.0f);
  EXPECT_FLOAT_EQ(light.Specular.b, 200.0f / 256.0f);
  EXPECT_FLOAT_EQ(light.Diffuse.a, 0);
  // It joined the renderer's list, and the list was applied and emptied.
  EXPECT_FLOAT_EQ(render_->GetDirectionalLight().Direction.z, -1);
  EXPECT_EQ(render_->lightCount, 0);
}

TEST_F(SkyDayCycle, ASwitchShowsTheNewFieldAndFadesTheOldOne) {
  CPSkyScape sky;
  Load(sky, Sky({100, 100, 100}), Fair());
  CloudField* a = sky.cloudFields.at("a.txt").get();
  CloudField* b = sky.cloudFields.at("b.txt").get();
  sky.weather.cloudFieldName = "b.txt";
  sky.weatherFade = 3;
  sky.SwitchCloudField();
  EXPECT_EQ(sky.activeFields, (std::vector<CloudField*>{a, b}));
  EXPECT_FLOAT_EQ(sky.weatherFade, 0);
  EXPECT_TRUE(a->hidden && !a->shown);
  EXPECT_TRUE(a->sets[0]->hiding);
  EXPECT_TRUE(b->shown);
  EXPECT_FLOAT_EQ(b->sets[0]->fadeA, 255);
  EXPECT_FLOAT_EQ(b->sets[0]->worldPosition.x, 11);
  // An unknown field keeps what is shown and adds no map entry.
  sky.weather.cloudFieldName = "nowhere.txt";
  sky.SwitchCloudField();
  EXPECT_EQ(sky.activeFields, (std::vector<CloudField*>{a, b}));
  EXPECT_EQ(sky.cloudFields.size(), 2u);
  // The field in force again: it stays alone.
  sky.weather.cloudFieldName = "b.txt";
  sky.SwitchCloudField();
  EXPECT_EQ(sky.activeFields, (std::vector<CloudField*>{b}));
}

}  // namespace
