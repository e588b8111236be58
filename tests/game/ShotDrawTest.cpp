// Live shots reach the screen through the renderer's frame block: the
// weapons system queues every surviving shot with its children each frame,
// and a finished shot is drawn no more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/PIVBlock.h"
#include "engine/render/PRenderBlock.h"
#include "tests/game/LevelDrawFixture.h"
#include "tests/game/WeaponsTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using weaponstest::CPTestWeapons;
using Texts = std::vector<std::string>;

constexpr gfx::D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A square of side 1 around the local origin, in the plane z = 0.
void MakeSquare(CPGameObject& object, CPSmartPtr<CPMaterial> material) {
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const auto& c : corners)
    object.modelVertices.push_back(SPVertex{c[0], c[1], 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0});
  object.indices = {0, 1, 2, 0, 2, 3};
  object.SetMaterial(material);
}

class ShotDraw : public leveltest::LevelDrawTest {
 protected:
  void SetUp() override {
    LevelDrawTest::SetUp();
    red_ = FlatMaterial("red.tga", kRed);
    green_ = FlatMaterial("green.tga", kGreen);
    camera_ = leveltest::LevelCamera(0.0f);
    render_->AddToLayer(10, camera_);
    WriteData("Data/weapons.dat",
              "long test 5;-;none\n"
              "short test 1;-;none\n");
    weapons_ = std::make_unique<CPTestWeapons>();
    ASSERT_TRUE(weapons_->Start());
    // The long shot's prototype carries a green child.
    CPSmartPtr<CPShot> longShot = weapons_->FindPool("long")->front();
    MakeSquare(*longShot, red_);
    CPSmartPtr<CPGameObject> tail = new CPGameObject("tail");
    MakeSquare(*tail, green_);
    gfx::D3DXMATRIX below;
    gfx::D3DXMatrixTranslation(&below, 0, 2, 0);
    tail->localMatrix = below;
    longShot->AddChild(tail);
    MakeSquare(*weapons_->FindPool("short")->front(), red_);
    Frame();  // the renderer's frame block is pending from its first frame on
  }
  void TearDown() override {
    weapons_.reset();
    camera_ = nullptr;
    red_ = green_ = nullptr;
    LevelDrawTest::TearDown();
  }

  Texts Queued(CPMaterial* material) const {
    CPIVBlock* block = render_->GetRenderBlock()->GetFrameBlock(material);
    Texts names;
    if (block != nullptr)
      for (const auto& object : block->GetParts()) names.push_back(object->name);
    return names;
  }

  std::unique_ptr<CPTestWeapons> weapons_;
  CPSmartPtr<CPPerspectiveCamera> camera_;
  CPSmartPtr<CPMaterial> red_, green_;
};

TEST_F(ShotDraw, LiveShotsAreQueuedWithTheirChildrenAndFinishedOnesAreNot) {
  weapons_->Fire("long", gfx::D3DXVECTOR3(-3, 0, 0), gfx::D3DXVECTOR3(0, -1, 0));
  weapons_->Fire("short", gfx::D3DXVECTOR3(3, 0, 0), gfx::D3DXVECTOR3(0, -1, 0));
  weapons_->GetLiveShots()[0]->name = "long";
  weapons_->GetLiveShots()[1]->name = "short";
  weapons_->Update();
  EXPECT_THAT(Queued(red_.Get()), ElementsAre("long"));
  EXPECT_THAT(Queued(green_.Get()), ElementsAre("tail"));
  Frame();
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(0, 0)), kRed);
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(2, 0)), kGreen);
  EXPECT_EQ(Pixel(ScreenX(3), ScreenY(0, 0)), leveltest::kBlack);

  // Next frame: the long shot again, at its place.
  weapons_->Update();
  EXPECT_THAT(Queued(red_.Get()), ElementsAre("long"));
  Frame();
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(0, 0)), kRed);
}

TEST_F(ShotDraw, ClearedShotsAreDrawnNoMore) {
  weapons_->Fire("long", gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXVECTOR3(0, -1, 0));
  weapons_->Update();
  Frame();
  EXPECT_EQ(Pixel(ScreenX(0), ScreenY(0, 0)), kRed);
  weapons_->ClearShots();
  weapons_->Update();
  EXPECT_THAT(Queued(red_.Get()), IsEmpty());
  Frame();
  EXPECT_EQ(Pixel(ScreenX(0), ScreenY(0, 0)), leveltest::kBlack);
}

}  // namespace
