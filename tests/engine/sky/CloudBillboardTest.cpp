// The weather file and the cloud billboards (without a device: placement,
// textures, alpha).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sky/CloudBillboard.h"
#include "engine/sky/Weather.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using testsupport::TempFolder;
using namespace gfx;

TEST(CloudBillboard, TheWeatherFileFillsEveryFieldInOrderAndAppends) {
  TempFolder folder;
  // The quoted name keeps its blank and loses its quotes; the fields not passed to
  // WeatherEntryText take the fixed values that it writes.
  skytest::WriteClouds(folder, "weather.txt",
                       "Entries 2\n" + skytest::WeatherEntryText(5, 100, 0.5f, "\"fair sky.txt\"", 0, 0.75f) +
                           skytest::WeatherEntryText(6, 50, 0.25f, "grey.txt", 1, 0.5f));
  WeatherList list;
  list.Load("weather.txt");
  ASSERT_EQ(list.entries.size(), 2u);
  const WeatherEntry& e = list.entries[0];
  EXPECT_FLOAT_EQ(e.fadeTime, 5);
  EXPECT_FLOAT_EQ(e.baseDuration, 100);
  EXPECT_FLOAT_EQ(e.durationVariance, 0.5f);
  EXPECT_EQ(e.cloudFieldName, "fair sky.txt");
  EXPECT_EQ(e.int5, 5);
  EXPECT_EQ(e.int6, 6);
  EXPECT_FLOAT_EQ(e.float7, 7.5f);
  EXPECT_FLOAT_EQ(e.float8, 8.5f);
  EXPECT_EQ(e.int9, 9);
  EXPECT_FLOAT_EQ(e.float10, 10.5f);
  EXPECT_EQ(e.int11, 11);
  EXPECT_EQ(e.int12, 12);
  EXPECT_EQ(e.overcast, 0);
  EXPECT_FLOAT_EQ(e.probability, 0.75f);
  EXPECT_EQ(e.int15, 15);
  EXPECT_EQ(list.entries[1].overcast, 1);
  // Loading again appends the file's two entries after the two already held instead of replacing
  // them.
  list.Load("weather.txt");
  EXPECT_EQ(list.entries.size(), 4u);
}

TEST(CloudBillboard, WeatherCountsGiveNoEntriesZeroFilledEntriesOrACappedList) {
  TempFolder folder;
  // A count of 0 reads no entries even though an entry follows.
  skytest::WriteClouds(folder, "none.txt", "Entries 0\n" + skytest::WeatherEntryText(5, 100, 0.5f, "a", 0, 1));
  // short.txt promises two entries but has only two fields; those fill the first entry, and
  // everything else, the whole second entry included, reads as zero or empty.
  skytest::WriteClouds(folder, "short.txt", "Entries 2\nFade 3\nBase 4\n");
  // A count of two billion still gives a list of fewer than 1000 entries.
  skytest::WriteClouds(folder, "absurd.txt", "Entries 2000000000\nFade 3\n");
  WeatherList none, shortList, absurd, missing;
  none.Load("none.txt");
  shortList.Load("short.txt");
  absurd.Load("absurd.txt");
  missing.Load("missing.txt");
  EXPECT_TRUE(none.entries.empty());
  EXPECT_TRUE(missing.entries.empty());
  ASSERT_EQ(shortList.entries.size(), 2u);
  EXPECT_FLOAT_EQ(shortList.entries[0].fadeTime, 3);
  EXPECT_FLOAT_EQ(shortList.entries[0].baseDuration, 4);
  EXPECT_EQ(shortList.entries[0].cloudFieldName, "");
  EXPECT_FLOAT_EQ(shortList.entries[1].fadeTime, 0);
  EXPECT_GT(absurd.entries.size(), 0u);
  EXPECT_LT(absurd.entries.size(), 1000u);
}

TEST(CloudBillboard, BuildQuadMakesTheQuadFacingUpWithItsColour) {
  CloudBillboard b;
  // BuildQuad(5) makes a square of half-side 5 in the y = 0 plane, with corners from (-5, -5) to
  // (5, 5), UVs from 0 to 1 and the two triangles 0-1-2 and 0-2-3. Its colour is 0x14 at full
  // alpha, and no texture is loaded.
  b.BuildQuad(5);
  ASSERT_EQ(b.sourceVertices.size(), 4u);
  ASSERT_EQ(b.vertices.size(), 4u);
  EXPECT_EQ(b.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  const float expected[4][4] = {{-5, -5, 0, 0}, {5, -5, 1, 0}, {5, 5, 1, 1}, {-5, 5, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    const SkyVertex& v = b.sourceVertices[i];
    EXPECT_FLOAT_EQ(v.x, expected[i][0]);
    EXPECT_FLOAT_EQ(v.y, 0);
    EXPECT_FLOAT_EQ(v.z, expected[i][1]);
    EXPECT_FLOAT_EQ(v.u, expected[i][2]);
    EXPECT_FLOAT_EQ(v.v, expected[i][3]);
    EXPECT_EQ(v.diffuse, 0xFF000014u);
  }
  EXPECT_EQ(b.texture, nullptr);
}

TEST(CloudBillboard, NextTextureCyclesAndEffectIndexAcceptsOnlyZeroAndOne) {
  CloudBillboard b;
  b.SetEffectNames("a.fx", "b.fx");
  for (const char* name : {"one.tga", "two.tga", "three.tga"}) b.AddTexture(name);
  b.BuildQuad(1);
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    // Each call steps the index on by one and wraps at the texture count: 1, 2, back to 0, then 1;
    // with no textures the index stays at 0.
    b.NextTexture();
    visited.push_back(b.textureIndex);
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
  b.SetEffectIndex(1);
  EXPECT_EQ(b.effectIndex, 1);
  // 2 and -1 are ignored, leaving the index at 1.
  b.SetEffectIndex(2);
  b.SetEffectIndex(-1);
  EXPECT_EQ(b.effectIndex, 1);
  b.SetEffectIndex(0);
  EXPECT_EQ(b.effectIndex, 0);

  CloudBillboard bare;
  bare.NextTexture();
  EXPECT_EQ(bare.textureIndex, 0);
}

TEST(CloudBillboard, SetAlphaChangesOnlyTheAlpha) {
  CloudBillboard b;
  b.BuildQuad(1);
  // SetAlpha replaces only the top byte of each vertex's diffuse colour and keeps the 0x14 below
  // it.
  b.SetAlpha(0);
  for (const SkyVertex& v : b.vertices) EXPECT_EQ(v.diffuse, 0x00000014u);
  b.SetAlpha(255);
  for (const SkyVertex& v : b.vertices) EXPECT_EQ(v.diffuse, 0xFF000014u);
  b.SetAlpha(55);
  // scale and radius give Render a size and a distance at which to place the quad.
  b.scale = 1;
  b.radius = 100;
  b.Render(0);
  // Placing the quad keeps the colour.
  EXPECT_EQ(b.vertices[0].diffuse, 55u << 24 | 0x14u);
}

TEST(CloudBillboard, WithTheStartAngleAsCurrentAngleItSitsOppositeAndFacesTheViewer) {
  CloudBillboard b;
  b.BuildQuad(10);
  b.axis = D3DXVECTOR3(0, 0, 1);
  b.radius = 100;
  b.scale = 2;
  b.startAngle = b.currentAngle = 0.7f;
  // With the current angle equal to the start angle and the axis along Z, the quad lands 100 along
  // the negative x axis.
  b.Render(0);
  EXPECT_NEAR(b.position.x, -100, 1e-3f);
  EXPECT_NEAR(b.position.y, 0, 1e-3f);
  EXPECT_NEAR(b.position.z, 0, 1e-3f);

  // A quarter further on the circle, and tilted by the base orientation.
  D3DXVECTOR3 tilt(1, 0, 0);
  // The tilt is half a radian about x, and the angle moves a quarter turn back along the circle;
  // the position must still be 100 from the origin.
  D3DXMatrixRotationAxis(&b.baseOrientation, &tilt, 0.5f);
  b.currentAngle = 0.7f - 1.5707964f;
  b.Render(0);
  EXPECT_NEAR(D3DXVec3Length(&b.position), 100, 1e-2f);
  // The quad's plane is square to the line of sight, its centre on the position.
  const D3DXVECTOR3 p0(&b.vertices[0].x), p1(&b.vertices[1].x), p3(&b.vertices[3].x), p2(&b.vertices[2].x);
  D3DXVECTOR3 a = p1 - p0, c = p3 - p0, n;
  D3DXVec3Cross(&n, &a, &c);
  D3DXVec3Normalize(&n, &n);
  D3DXVECTOR3 sight;
  D3DXVec3Normalize(&sight, &b.position);
  // The normal from two edges must be parallel to the line from the origin to the position, so the
  // quad faces a viewer at the origin.
  EXPECT_NEAR(std::fabs(D3DXVec3Dot(&n, &sight)), 1.0f, 1e-3f);
  const D3DXVECTOR3 middle = (p0 + p2) * 0.5f;
  EXPECT_NEAR(middle.x, b.position.x, 1e-2f);
  EXPECT_NEAR(middle.y, b.position.y, 1e-2f);
  EXPECT_NEAR(middle.z, b.position.z, 1e-2f);
  // Scale 2 doubles the quad's side.
  EXPECT_NEAR(D3DXVec3Length(&a), 40, 1e-2f);
}

}  // namespace
