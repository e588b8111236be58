// The sky description, the dome and its colours (without a device).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sky/PSkyScape.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using testsupport::TempFolder;
using namespace gfx;

// The global sun position is zeroed around each test because RecolourDome reads it.
// TheSunGlowsOnTheSideOfTheDomeFacingIt sets it.
class SkyScapeFiles : public ::testing::Test {
 protected:
  void SetUp() override { SkySunPosition = D3DXVECTOR3(0, 0, 0); }
  void TearDown() override { SkySunPosition = D3DXVECTOR3(0, 0, 0); }

  // A description of np colours and three keyframes, with the weather file
  // of one fair entry showing "field.txt".
  static skytest::Description Basic(int np = 3, int segments = 64) {
    skytest::Description d;
    d.np = np;
    d.segments = segments;
    for (float level : {10.0f, 20.0f, 30.0f}) d.keyframes.push_back(skytest::Grey(level, np, 0));
    d.fields = {"field.txt"};
    return d;
  }

  // A non-empty `text` replaces the description's own text. The weather file holds two entries on
  // "field.txt", the second one overcast.
  void Write(const skytest::Description& d, const std::string& text = "") {
    skytest::WriteClouds(folder_, "sky.txt", text.empty() ? d.Text() : text);
    skytest::WriteClouds(folder_, "field.txt", "O 0 0 0\nV 0\nN 0\nV 0 0 0\nV 0\nClouds 0\n");
    skytest::WriteClouds(folder_, "weather.txt",
                         "N 2\n" + skytest::WeatherEntryText(2, 100, 0.5f, "field.txt", 0, 1) +
                             skytest::WeatherEntryText(2, 100, 0.5f, "field.txt", 1, 1));
  }

  TempFolder folder_;
};

TEST_F(SkyScapeFiles, TheHeaderAndKeyframesAreReadInTheirPlaces) {
  skytest::Description d = Basic();
  d.speed = 2.5f;
  d.radius = 800;
  d.heightScale = 0.5f;
  d.centre = {1, 2, 3};
  d.keyframes[1].bright = 1;
  d.keyframes[1].sun = {200, 100, 50};
  d.keyframes[1].ambient = {10, 20, 30};
  d.keyframes[2].angleDegrees = 90;
  d.keyframes[2].overcastChannel = 2;
  Write(d);
  CPSkyScape sky;
  sky.Load("sky.txt");
  ASSERT_TRUE(sky.IsLoaded());
  EXPECT_FLOAT_EQ(sky.speed, 2.5f);
  EXPECT_FLOAT_EQ(sky.domeRadius, 800);
  EXPECT_FLOAT_EQ(sky.domeHeightScale, 0.5f);
  EXPECT_EQ(sky.domeSegments, 64);
  EXPECT_FLOAT_EQ(sky.domeCentre.z, 3);
  EXPECT_EQ(sky.gradientPoints, 3);
  // N = 64 gives 64 / 4 + 1 = 17 rings. Those 16 steps over np - 1 = 2 bands make 8 rings per
  // band.
  EXPECT_EQ(sky.ringsPerBand, 8);
  ASSERT_EQ(sky.keyframes.size(), 3u);
  EXPECT_FLOAT_EQ(sky.keyframes[0].gradient[2].g, 10);
  // Bright doubles sun and ambient, unclamped.
  EXPECT_FLOAT_EQ(sky.keyframes[1].sunColour.r, 400);
  EXPECT_FLOAT_EQ(sky.keyframes[1].sunColour.g, 200);
  EXPECT_FLOAT_EQ(sky.keyframes[1].sunColour.b, 100);
  EXPECT_FLOAT_EQ(sky.keyframes[1].ambientColour.b, 60);
  EXPECT_FLOAT_EQ(sky.keyframes[0].sunColour.r, 200);
  EXPECT_FLOAT_EQ(sky.keyframes[2].angle, 90 * 0.017453292f);
  // The file's overcast channel 2 is stored as 1.
  EXPECT_EQ(sky.keyframes[2].overcastChannel, 1);
  EXPECT_FLOAT_EQ(sky.keyframes[0].spare3, 3);
  EXPECT_FLOAT_EQ(sky.keyframes[0].sharedColourA.r, 4);
  EXPECT_FLOAT_EQ(sky.keyframes[0].sharedColourB.r, 1);
  EXPECT_FLOAT_EQ(sky.keyframes[0].fogColour.b, 120);
  EXPECT_EQ(sky.weatherList.entries.size(), 2u);
  ASSERT_EQ(sky.activeFields.size(), 1u);
  EXPECT_EQ(sky.activeFields[0], sky.cloudFields.at("field.txt").get());
  // The dome: N = 64 gives 17 rings of 65 vertices.
  EXPECT_EQ(sky.sourceVertices.size(), 17u * 65u);
}

TEST_F(SkyScapeFiles, AStartIndexPastTheCountStartsAtZero) {
  // Starts 0 to 2 are kept. Starts of 3 and 7 are at or past the count of 3, and -1 is negative;
  // all of them give keyframe 0.
  for (auto [start, expected] : {std::pair{2, 2}, std::pair{3, 0}, std::pair{7, 0}, std::pair{-1, 0}}) {
    skytest::Description d = Basic();
    d.start = start;
    Write(d);
    CPSkyScape sky;
    sky.Load("sky.txt");
    EXPECT_EQ(sky.keyframeIndex, expected) << start;
  }
}

TEST_F(SkyScapeFiles, TwoBlanksReadZeroAndACommentAfterValuesShiftsTheLaterLines) {
  std::string text = Basic().Text();
  // The two blanks after the key read as 0, not 7.
  text.replace(text.find("Speed 4"), 7, "Speed  7");
  Write(Basic(), text);
  CPSkyScape blank;
  blank.Load("sky.txt");
  EXPECT_FLOAT_EQ(blank.speed, 0);

  // The first keyframe's spare line is dropped whole: every later value
  // moves up one line.
  text = Basic().Text();
  text.replace(text.find("Spare 1\n"), 8, "Spare 1 // morning\n");
  Write(Basic(), text);
  CPSkyScape shifted;
  shifted.Load("sky.txt");
  ASSERT_TRUE(shifted.IsLoaded());
  EXPECT_FLOAT_EQ(shifted.keyframes[0].spare1, 2);
  EXPECT_FLOAT_EQ(shifted.keyframes[0].spare2, 3);
  EXPECT_FLOAT_EQ(shifted.keyframes[0].spare3, 0);
  // The bright flag is read from the next keyframe's duration, and doubles.
  EXPECT_EQ(shifted.keyframes[0].bright, 10);
  EXPECT_FLOAT_EQ(shifted.keyframes[0].sunColour.r, 400);
  EXPECT_FLOAT_EQ(shifted.keyframes[1].duration, 255);
}

TEST_F(SkyScapeFiles, BillboardDirectionsAlongZGiveTheIdentityOrTheNegation) {
  skytest::Description d = Basic();
  for (auto& k : d.keyframes) k.billboards.resize(2);
  d.billboards.resize(2);
  // A direction of (0, 0, 5) is normalised to the axis (0, 0, 1) and gives the identity. (0, 0,
  // -1) gives diag(-1, -1, -1, 1).
  d.billboards[0].direction = {0, 0, 5};
  d.billboards[1].direction = {0, 0, -1};
  Write(d);
  CPSkyScape sky;
  sky.Load("sky.txt");
  ASSERT_EQ(sky.billboards.size(), 2u);
  const D3DXMATRIX& up = sky.billboards[0]->baseOrientation;
  const D3DXMATRIX& down = sky.billboards[1]->baseOrientation;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(up.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
      EXPECT_NEAR(down.m[r][c], r == c ? (r == 3 ? 1.0f : -1.0f) : 0.0f, 1e-6f);
    }
  EXPECT_FLOAT_EQ(sky.billboards[0]->axis.z, 1);
}

TEST_F(SkyScapeFiles, DescriptionsBeyondTheSkysLimitsDrawNothing) {
  // One gradient point, no keyframes, or 204 segments each leave the sky unloaded with no dome.
  skytest::Description oneColour = Basic(1);
  skytest::Description noKeyframe = Basic();
  noKeyframe.keyframes.clear();
  skytest::Description tooBig = Basic(3, 204);
  for (const skytest::Description* d : {&oneColour, &noKeyframe, &tooBig}) {
    Write(*d);
    CPSkyScape sky;
    sky.Load("sky.txt");
    EXPECT_FALSE(sky.IsLoaded());
    EXPECT_TRUE(sky.sourceVertices.empty());
    EXPECT_TRUE(sky.keyframes.empty());
    // Render on an unloaded sky is still called, and it must return without drawing.
    sky.Render(1.0f);
  }
  CPSkyScape missing;
  missing.Load("nowhere.txt");
  EXPECT_FALSE(missing.IsLoaded());
  // A missing file keeps the default speed of 4.
  EXPECT_FLOAT_EQ(missing.speed, 4);
  missing.Render(1.0f);
}

TEST_F(SkyScapeFiles, AnUnknownFieldOfEntryZeroGivesNoFieldAndNoMapEntry) {
  skytest::Description d = Basic();
  d.fields = {"other.txt"};
  Write(d);
  CPSkyScape sky;
  sky.Load("sky.txt");
  // The first entry's field is not in the map, so nothing is shown. The map keeps a single entry,
  // and "field.txt" is not its key.
  EXPECT_TRUE(sky.activeFields.empty());
  EXPECT_EQ(sky.cloudFields.size(), 1u);
  EXPECT_EQ(sky.cloudFields.count("field.txt"), 0u);
}

TEST(SkyScape, ADomeOfEightSegmentsClosesAtTheZenith) {
  CPSkyScape sky;
  // Radius 100, 8 segments, centre (1, 2, 3) and height scale 0.5. This gives 8 / 4 + 1 = 3 rings
  // of 9 vertices, 27 in all. The two bands of 8 quads take 2 x 8 x 6 = 96 indices.
  sky.BuildDome(100, 8, D3DXVECTOR3(1, 2, 3), 0.5f);
  ASSERT_EQ(sky.sourceVertices.size(), 27u);
  EXPECT_EQ(sky.indices.size(), 96u);
  for (int k = 0; k <= 8; ++k) {
    const SkyVertex& v = sky.sourceVertices[k];
    EXPECT_NEAR(v.z, 3, 1e-3f);
    EXPECT_NEAR(std::hypot(v.x - 1, v.y - 2), 100, 1e-3f);
    const SkyVertex& top = sky.sourceVertices[18 + k];
    EXPECT_NEAR(top.x, 1, 1e-3f);
    EXPECT_NEAR(top.y, 2, 1e-3f);
    // The top ring collapses onto the centre's x and y, at height 3 + 100 x 0.5 = 53.
    EXPECT_NEAR(top.z, 3 + 50, 1e-3f);
    EXPECT_EQ(v.diffuse, 0x80FFFFFFu);
  }
  // Vertex 8 closes the ring on vertex 0's position but has u of 2. Ring 1 starts at v = 0.5,
  // halfway up.
  EXPECT_FLOAT_EQ(sky.sourceVertices[8].u, 2);
  EXPECT_FLOAT_EQ(sky.sourceVertices[9].v, 0.5f);
  EXPECT_NEAR(sky.sourceVertices[8].x, sky.sourceVertices[0].x, 1e-3f);
  // The first quad: (0, 9, 10) and (0, 10, 1).
  EXPECT_EQ(std::vector<uint16_t>(sky.indices.begin(), sky.indices.begin() + 6),
            (std::vector<uint16_t>{0, 9, 10, 0, 10, 1}));
  // Normals point inwards, at the centre when it is the origin.
  CPSkyScape centred;
  centred.BuildDome(10, 8, D3DXVECTOR3(0, 0, 0), 1);
  EXPECT_NEAR(centred.sourceVertices[0].nx, -1, 1e-5f);
  EXPECT_NEAR(centred.sourceVertices[26].nz, -1, 1e-5f);
}

// 30 segments step 12 degrees. 30 / 4 = 7 steps give 8 rings of 31 vertices, so the top ring stops
// at 84 degrees, 6 degrees short of the zenith.
TEST(SkyScape, ADomeOfThirtySegmentsStaysOpenAtTheTop) {
  CPSkyScape sky;
  sky.BuildDome(100, 30, D3DXVECTOR3(0, 0, 0), 1);
  ASSERT_EQ(sky.sourceVertices.size(), 8u * 31u);
  EXPECT_EQ(sky.indices.size(), 6u * 30u * 7u);
  const SkyVertex& top = sky.sourceVertices[7 * 31];
  const float six = 6.0f * 0.017453292f;
  EXPECT_NEAR(top.z, 100 * std::cos(six), 1e-2f);
  EXPECT_NEAR(std::hypot(top.x, top.y), 100 * std::sin(six), 1e-2f);
}

// np 3, N 64: eight rings per band, the top band one more.
TEST_F(SkyScapeFiles, TheRingColoursStepThroughTheBandsAndClamp) {
  skytest::Description d = Basic();
  for (auto& k : d.keyframes) {
    k.gradient = {{0, 0, 0}, {80, 80, 80}, {240, 240, 240}};
    k.alpha = 127.9f;
  }
  Write(d);
  CPSkyScape sky;
  sky.Load("sky.txt");
  ASSERT_TRUE(sky.IsLoaded());
  sky.Render(0.0f);
  // The colours are stepped in floats and truncated when packed, so a
  // level may land one below the band's end.
  for (auto [r, level] : {std::pair{0, 10}, std::pair{7, 80}, std::pair{8, 100}, std::pair{15, 240},
                          std::pair{16, 255}})
    for (int k : {0, 20, 64}) {
      const uint32_t c = sky.sourceVertices[static_cast<size_t>(r) * 65 + static_cast<size_t>(k)].diffuse;
      EXPECT_EQ(c >> 24, 127u) << r;
      for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>(c >> shift & 0xFF), level, 1) << r;
      EXPECT_EQ(c & 0xFF, c >> 8 & 0xFF);
    }
  // The top ring packs as alpha 0x7F with all three channels clamped to 0xFF.
  EXPECT_EQ(sky.sourceVertices[16 * 65].diffuse, 0x7FFFFFFFu);
  // Both vertex copies hold the colours.
  EXPECT_EQ(sky.vertices[16 * 65].diffuse, 0x7FFFFFFFu);
}

TEST_F(SkyScapeFiles, TheSunGlowsOnTheSideOfTheDomeFacingIt) {
  skytest::Description d = Basic();
  for (auto& k : d.keyframes) k.gradient = {{250, 250, 250}, {250, 250, 250}, {250, 250, 250}};
  Write(d);
  CPSkyScape sky;
  sky.Load("sky.txt");
  // The sun lies along +x. Segment 0 of ring 0 faces it and brightens from 250 to 255; segment 32,
  // half of 64, faces away and keeps 250 (0xFA).
  SkySunPosition = D3DXVECTOR3(1000, 0, 0);
  sky.RecolourDome();
  // Ring 0: segment 0 lies towards +x, segment 32 away from it.
  EXPECT_EQ(sky.sourceVertices[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(sky.sourceVertices[32].diffuse & 0xFFFFFFu, 0xFAFAFAu);
}

}  // namespace
