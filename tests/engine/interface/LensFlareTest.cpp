// The launcher's lens flare: pieces read and scaled to the screen, placed
// on the line from the light through the centre, and faded by the light's
// visibility whatever the millisecond clock reads.
#include <gmock/gmock.h>

#include <string>

#include "engine/interface/PLensFlare.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Clock.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

// Pieces of 64 x 64 texture pixels (96 x 96 screen pixels at 640 x 480) at
// the placements 100, 50 and 25; colours red, green and blue.
const char kFlare[] =
    "// a comment line\n"
    "flare.tga\t100\t1\t1\t16711680\t64\t64\t0\t0\n"
    "other.tga\t50\t1\t1\t65280\t64\t64\t64\t0\n"
    "\n"
    "other.tga\t25\t0.5\t1\t255\t64\t64\t0\t64\textra\n";

class LensFlare : public LauncherInterfaceTest {
 protected:
  void SetUp() override {
    LauncherInterfaceTest::SetUp();
    cfg::screenWidth = 640;
    cfg::screenHeight = 480;
  }
  void TearDown() override {
    win::testing::SetMillisecondClockOffset(0);
    LauncherInterfaceTest::TearDown();
  }

  CPLensFlare* LoadFlare(const std::string& text, int32_t order = 198) {
    WriteData("Data/Interface/lensflare2.int", text);
    CPSmartPtr<CPLensFlare> flare(new CPLensFlare);
    flare->Load("lensflare2", order);
    screens_.push_back(CPSmartPtr<CPInterface>(flare.Get()));
    return flare.Get();
  }

  // Makes the millisecond clock read about `reading` from now on.
  static void ClockReads(uint32_t reading) {
    win::testing::SetMillisecondClockOffset(0);
    win::testing::SetMillisecondClockOffset(reading - win::timeGetTime());
  }

  // The centre of piece i's window.
  static std::pair<float, float> Centre(const CPLensFlare* flare, size_t i) {
    const CPWindow& w = *flare->GetWindowList()[i];
    return {w.posX + w.GetVertices()[2].x / 2, w.posY + w.GetVertices()[2].y / 2};
  }
};

TEST_F(LensFlare, ReadsAndScalesItsPieces) {
  CPLensFlare* flare = LoadFlare(kFlare);
  const auto& pieces = flare->GetPieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].texture, "flare.tga");
  EXPECT_EQ(pieces[0].placement, 100);
  EXPECT_EQ(pieces[0].colour, 0x00FF0000u);
  EXPECT_EQ(pieces[0].textureWidth, 96);
  EXPECT_EQ(pieces[0].textureHeight, 96);
  EXPECT_EQ(pieces[1].textureX, 96);
  EXPECT_EQ(pieces[2].textureY, 96);
  EXPECT_EQ(pieces[2].halfWidth, 24);  // 96 x 0.5 / 2
  EXPECT_EQ(pieces[2].halfHeight, 48);
  // One window per piece, named by its number; the first texture for all.
  ASSERT_EQ(flare->GetWindowList().size(), 3u);
  EXPECT_EQ(flare->GetWindowList()[2]->name, "2");
  const SPVertex* v = flare->GetWindowList()[1]->GetVertices();
  EXPECT_NEAR(v[0].u, 0.125f, 1e-6f);  // 64 of 512 texture pixels
  EXPECT_NEAR(v[2].u, 0.25f, 1e-6f);
  const CPMaterial* material = flare->GetQuads()->GetMaterial().Get();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetLayer(), 398);
  EXPECT_EQ(material->GetEffect()->GetName(), "lensflare.fx");
}

TEST_F(LensFlare, PiecesSitOnTheLineFromTheLightThroughTheCentre) {
  CPLensFlare* flare = LoadFlare(kFlare);
  flare->SetLightVisible(true);
  flare->SetLightPosition(0, 0);
  flare->Render();
  EXPECT_EQ(Centre(flare, 0), std::make_pair(640.0f, 480.0f));
  EXPECT_EQ(Centre(flare, 1), std::make_pair(320.0f, 240.0f));
  EXPECT_EQ(Centre(flare, 2), std::make_pair(160.0f, 120.0f));

  // With the light at the centre, every piece is centred there.
  flare->SetLightPosition(320, 240);
  flare->Render();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Centre(flare, i), std::make_pair(320.0f, 240.0f)) << i;
  // The quads are rebuilt at the new places.
  EXPECT_FLOAT_EQ(flare->GetQuads()->modelVertices[0].x, 272.0f);
}

TEST_F(LensFlare, TheFadeFollowsTheLightWhateverTheClockReads) {
  CPLensFlare* flare = LoadFlare(kFlare);
  for (uint32_t reading : {0u, 1u, 4000u, 6000u, 0xFFFFFFF0u}) {
    ClockReads(reading);
    flare->SetLightVisible(true);
    flare->Render();
    EXPECT_EQ(flare->GetFade(), 255.0f) << reading;
    for (const SPVertex& v : flare->GetQuads()->modelVertices) EXPECT_EQ(v.diffuse >> 24, 0xFFu) << reading;
    EXPECT_EQ(flare->GetQuads()->modelVertices[0].diffuse & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(flare->GetQuads()->modelVertices[4].diffuse & 0xFFFFFF, 0x00FF00u);

    flare->SetLightVisible(false);
    flare->Render();
    EXPECT_EQ(flare->GetFade(), 0.0f) << reading;
    // Still drawn, fully transparent.
    ASSERT_EQ(flare->GetQuads()->modelVertices.size(), 12u);
    for (const SPVertex& v : flare->GetQuads()->modelVertices) EXPECT_EQ(v.diffuse >> 24, 0u) << reading;
    EXPECT_EQ(flare->GetQuads()->modelVertices[8].diffuse, 0x000000FFu);
  }
}

TEST_F(LensFlare, AnEmptyOrMissingFileDrawsNothing) {
  testing::internal::CaptureStderr();
  CPLensFlare* empty = LoadFlare("// nothing but a comment\n");
  CPSmartPtr<CPLensFlare> missing(new CPLensFlare);
  missing->Load("nowhere", 198);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("nowhere.int"));
  for (CPLensFlare* flare : {empty, missing.Get()}) {
    EXPECT_TRUE(flare->GetPieces().empty());
    EXPECT_FALSE(flare->GetQuads()->GetMaterial());
    flare->SetLightVisible(true);
    flare->Render();
    EXPECT_TRUE(flare->GetQuads()->modelVertices.empty());
  }
}

TEST_F(LensFlare, DamagedNumbersStayWithinRange) {
  CPLensFlare* flare =
      LoadFlare("a\t2147483647\t1e30\tnan\t-1\t99999999999\t-99999999999\t1\t1\nb\t1\n");
  ASSERT_EQ(flare->GetPieces().size(), 2u);
  EXPECT_EQ(flare->GetPieces()[0].colour, 0xFFFFFFFFu);
  flare->SetLightVisible(true);
  flare->SetLightPosition(INT32_MIN, INT32_MAX);
  flare->Render();
  // placement 1 with dx = 320 - (-2^31): (1 x dx) / 50 is far off screen but
  // a number.
  EXPECT_EQ(flare->GetQuads()->modelVertices.size() % 4, 0u);
}

}  // namespace
}  // namespace launchertest
