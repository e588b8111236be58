// What the weapon script functions draw in the launcher's frame: an arc
// shot stepped by UpdateTrasser shows in that frame only, and DrawLine's
// red debug line.
#include <gtest/gtest.h>

#include <memory>

#include "engine/kernel/PGlobalTimer.h"
#include "tests/racing/RaceFrameTest.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

using gfx::D3DXVECTOR3;

namespace {

// The race camera's frame with a script state of the racing tables. The
// arc's own texture is not in the folder: it shows the error texture, which
// is not black.
class WeaponDrawing : public racingtest::RaceFrameTest {
 protected:
  void SetUp() override {
    RaceFrameTest::SetUp();
    lua_ = std::make_unique<racingscripttest::RacingState>();
  }
  void TearDown() override {
    lua_.reset();
    RaceFrameTest::TearDown();
  }

  void Frame() {
    renderer_.render->Update();
    ++g_FrameCounter;
  }

  std::unique_ptr<racingscripttest::RacingState> lua_;
};

TEST_F(WeaponDrawing, AGrowingArcIsDrawnInTheFrameItWasSteppedIn) {
  ASSERT_EQ(lua_->Run("arc = StartLighting('bolt', 0, 0, 0, 1, 0, 0)"), "");
  CPObject* arc = static_cast<CPObject*>(lua_->Handle("arc"));
  ASSERT_NE(arc, nullptr);
  g_FrameDelta = 0.5f;
  EXPECT_EQ(lua_->Recorded("R(UpdateTrasser(arc))"), scripttest::Texts{"1"});  // the head at x = 5
  Frame();
  EXPECT_NE(Pixel(D3DXVECTOR3(2.5f, 0, 0)), 0u);
  EXPECT_EQ(Pixel(D3DXVECTOR3(7.5f, 0, 0)), 0u) << "ahead of the head";
  // Not stepped: not drawn.
  Frame();
  EXPECT_EQ(Pixel(D3DXVECTOR3(2.5f, 0, 0)), 0u);
  arc->Release();
}

TEST_F(WeaponDrawing, DrawLineDrawsARedLineInTheNextFrame) {
  ASSERT_EQ(lua_->Run("DrawLine(0, 0, 0, 10, 0, 0)"), "");
  Frame();
  EXPECT_EQ(Pixel(D3DXVECTOR3(5, 0, 0)), 0xFF0000u);
  EXPECT_EQ(Pixel(D3DXVECTOR3(5, 0, 2)), 0u);
}

}  // namespace
