// The sun's lens flare of a race: the layer it is drawn in, and each
// frame's decision whether the sun is seen and where it stands on the
// screen, made by the race rules from the race camera of RaceFrameTest
// (from (5, -10, 0) along +y, a 64 x 64 screen).
#include <gtest/gtest.h>

#include <string>

#include "engine/config/PConfig.h"
#include "engine/interface/PLensFlare.h"
#include "engine/interface/PWindow.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PRenderObject.h"
#include "engine/sky/PSkyScape.h"
#include "platform/win/Files.h"
#include "racing/world/PLevel.h"
#include "tests/racing/RaceFrameTest.h"

using gfx::D3DXVECTOR3;

namespace {

// The race display's screens are drawn in layer 200 and the menu's in 201;
// the flare lies over both.
constexpr int32_t kFlareLayer = 398;
// A sentinel a piece's window never takes when the flare is placed.
constexpr float kUnplaced = -999.0f;

class SunFlare : public racingtest::RaceFrameTest {
 protected:
  void SetUp() override {
    RaceFrameTest::SetUp();
    // One piece, on the light itself.
    folder_.Write("Data/Interface/lensflare2.int", "flare.tga\t0\t1\t1\t16777215\t64\t64\t0\t0\n");
    win::ClearPathCache();
    savedSun_ = SkySunPosition;
  }
  void TearDown() override {
    SkySunPosition = savedSun_;
    RaceFrameTest::TearDown();
  }

  CPLensFlare* Flare() const { return dynamic_cast<CPLensFlare*>(level_->lensFlare.Get()); }

  D3DXVECTOR3 savedSun_;
};

TEST_F(SunFlare, TheFlareIsDrawnOverTheRaceDisplayAndTheMenu) {
  level_->SetLensFlare();
  CPLensFlare* flare = Flare();
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->name, "lensflare2");
  ASSERT_EQ(flare->GetPieces().size(), 1u);
  ASSERT_NE(flare->GetQuads(), nullptr);
  const CPMaterial* material = flare->GetQuads()->GetMaterial().Get();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetLayer(), kFlareLayer);
}

TEST_F(SunFlare, TheSunIsSeenWhenOnTheScreenAboveTheGroundAndAheadOfTheLook) {
  level_->SetLensFlare();
  CPLensFlare* flare = Flare();
  ASSERT_NE(flare, nullptr);
  ASSERT_EQ(flare->GetWindowList().size(), 1u);
  CPWindow& piece = *flare->GetWindowList()[0];
  const int32_t halfWidth = flare->GetPieces()[0].halfWidth;
  const int32_t halfHeight = flare->GetPieces()[0].halfHeight;
  // One frame drawn from the race camera: the renderer knows its view.
  renderer_.render->Update();

  struct Case {
    const char* what;
    D3DXVECTOR3 sun;
    int32_t lensflare;
    bool before, seen;
    // The light's place afterwards; (7, 9) is where it stood before.
    int32_t x, y;
    bool drawn;
  };
  const Case cases[] = {
      // 60 ahead and 10 up: x on the centre line, y 32 - 32 x 0.2436.
      {"ahead and up", {5, 50, 10}, 1, false, true, 32, 24, true},
      // 5 ahead of the eye but behind the world's origin as seen along the
      // look: placed on the screen all the same, and hidden.
      {"behind the origin", {5, -5, 0.5f}, 1, true, false, 32, 27, true},
      {"on the horizon", {5, 50, 0}, 1, true, false, 7, 9, true},
      // The camera sees +x on its left.
      {"off the left edge", {200, 50, 10}, 1, true, false, 7, 9, true},
      {"off the right edge", {-190, 50, 10}, 1, true, false, 7, 9, true},
      {"above the screen", {5, 50, 100}, 1, true, false, 7, 9, true},
      {"flares off", {5, 50, 10}, 0, false, false, 7, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkySunPosition = c.sun;
    cfg::lensflare = c.lensflare;
    flare->SetLightVisible(c.before);
    flare->SetLightPosition(7, 9);
    piece.posX = piece.posY = kUnplaced;
    level_->UpdateRace();
    EXPECT_EQ(flare->IsLightVisible(), c.seen);
    if (c.drawn) {
      // The piece on the light: the light's place less its half size.
      EXPECT_EQ(piece.posX, static_cast<float>(c.x - halfWidth));
      EXPECT_EQ(piece.posY, static_cast<float>(c.y - halfHeight));
      EXPECT_EQ(flare->GetFade(), c.seen ? CPLensFlare::kFullFade : 0.0f);
    } else {
      EXPECT_EQ(piece.posX, kUnplaced);
      EXPECT_EQ(piece.posY, kUnplaced);
    }
  }
}

}  // namespace
