// Cloud sets and cloud fields: the positional files, the extents, Show.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sky/CloudSet.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using testsupport::TempFolder;

// Closing values of every set file: B gives settingB 1, A gives settingA 2, and the six S lines
// give shades 3 to 8.
constexpr char kTrailer[] = "B 1\nA 2\nS 3\nS 4\nS 5\nS 6\nS 7\nS 8\n";

TEST(Clouds, ASetAtScaleTwoAndNinetyDegreesScalesEverythingAndTurnsOnlyPositions) {
  TempFolder folder;
  skytest::WriteClouds(folder, "set.txt",
                       std::string("Anchors 2\nA 0 0 0\nA 10 0 0\nPuffs 1\nC 10 0 5\nI 3 4\nV 0.5\nAnchor 1\n"
                                   "Size 2 1\n") +
                           kTrailer);
  CloudSet set;
  // Scale 2 doubles all coordinates and sizes, and then the quarter turn about Z turns the
  // positions. The centre (10, 0, 5) becomes (20, 0, 10) and then (0, 20, 10). Width and height
  // only double, to 4 and 2.
  set.Load("set.txt", 2.0f, 1.5707964f);
  ASSERT_EQ(set.puffs.size(), 1u);
  const CloudPuff& puff = set.puffs[0];
  // (20, 0, 10) turned a quarter about Z.
  EXPECT_NEAR(puff.centre.x, 0.0f, 1e-4f);
  EXPECT_NEAR(puff.centre.y, 20.0f, 1e-4f);
  EXPECT_NEAR(puff.centre.z, 10.0f, 1e-4f);
  // Anchor 1 is (20, 0, 0) turned: (0, 20, 0); the puff lies straight above it.
  EXPECT_NEAR(puff.direction.x, 0.0f, 1e-4f);
  EXPECT_NEAR(puff.direction.y, 0.0f, 1e-4f);
  EXPECT_NEAR(puff.direction.z, 1.0f, 1e-4f);
  EXPECT_EQ(puff.intA, 3);
  EXPECT_EQ(puff.intB, 4);
  EXPECT_FLOAT_EQ(puff.value, 0.5f);
  EXPECT_FLOAT_EQ(puff.width, 4.0f);
  EXPECT_FLOAT_EQ(puff.height, 2.0f);
  EXPECT_EQ(puff.owner, &set);
  // r equals the diagonal of the scaled size, sqrt(4*4 + 2*2). halfHeight is half of the puff's
  // height 10 plus r, and extent is 20 plus r.
  const float r = std::sqrt(20.0f);
  EXPECT_NEAR(set.halfHeight, (10.0f + r) * 0.5f, 1e-4f);
  EXPECT_NEAR(set.extent, 20.0f + r, 1e-4f);
  EXPECT_FLOAT_EQ(set.settingB, 1);
  EXPECT_FLOAT_EQ(set.settingA, 2);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(set.shades[i], 3.0f + i);
}

TEST(Clouds, PuffsAboveTheOriginStillReachDownToIt) {
  TempFolder folder;
  skytest::WriteClouds(folder, "high.txt",
                       std::string("Anchors 1\nA 0 0 0\nPuffs 1\nC 0 0 100\nI 0 0\nV 0\nAnchor 0\nSize 3 4\n") + kTrailer);
  CloudSet set;
  set.Load("high.txt", 1.0f, 0.0f);
  // With the centre at height 100 and a size of 3 by 4 (diagonal 5), halfHeight is (100 + 5) / 2 =
  // 52.5 and extent is 105.
  EXPECT_FLOAT_EQ(set.halfHeight, 52.5f);
  EXPECT_FLOAT_EQ(set.extent, 105.0f);
}

TEST(Clouds, AnEmptySetStillReadsItsEightValuesAndAMissingValueReadsZero) {
  TempFolder folder;
  // B has no value, so settingB reads 0, while the values after it are still read in order.
  skytest::WriteClouds(folder, "empty.txt", "Anchors 0\nPuffs 0\nB\nA 2\nS 3\nS 4\nS 5\nS 6\nS 7\nS 8\n");
  CloudSet set;
  set.Load("empty.txt", 1.0f, 0.0f);
  EXPECT_TRUE(set.puffs.empty());
  EXPECT_FLOAT_EQ(set.halfHeight, 0);
  EXPECT_FLOAT_EQ(set.extent, 0);
  EXPECT_FLOAT_EQ(set.settingB, 0);
  EXPECT_FLOAT_EQ(set.settingA, 2);
  EXPECT_FLOAT_EQ(set.shades[5], 8);
}

TEST(Clouds, APuffNamingAnAnchorTheFileLacksIsDropped) {
  TempFolder folder;
  skytest::WriteClouds(folder, "bad.txt",
                       std::string("Anchors 1\nA 0 0 0\nPuffs 3\n") + "C 0 0 1\nI 0 0\nV 0\nAnchor 1\nSize 1 1\n" +
                           "C 0 0 2\nI 0 0\nV 0\nAnchor -1\nSize 1 1\n" + "C 0 0 3\nI 0 0\nV 0\nAnchor 0\nSize 1 1\n" +
                           kTrailer);
  CloudSet set;
  // Anchor 1 lies past the single anchor and -1 lies below it, so only the third puff, at height
  // 3, is kept; the trailer after the puffs still loads.
  set.Load("bad.txt", 1.0f, 0.0f);
  ASSERT_EQ(set.puffs.size(), 1u);
  EXPECT_FLOAT_EQ(set.puffs[0].centre.z, 3);
  EXPECT_FLOAT_EQ(set.settingB, 1);
}

TEST(Clouds, AMissingSetKeepsItsDefaults) {
  TempFolder folder;
  CloudSet set;
  // The scale and angle given to Load are kept even though the file is missing, and settingA and
  // the shades keep their defaults, 20 and 128 for the first shade.
  set.Load("nowhere.txt", 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(set.scale, 3);
  EXPECT_FLOAT_EQ(set.angle, 1);
  EXPECT_TRUE(set.puffs.empty());
  EXPECT_FLOAT_EQ(set.settingA, 20);
  EXPECT_FLOAT_EQ(set.shades[0], 128);
}

TEST(Clouds, AFieldPlacesItsSetsAroundItsOriginAndKeepsSetsWhoseFileIsMissing) {
  TempFolder folder;
  skytest::WriteClouds(folder, "one.txt", std::string("Anchors 0\nPuffs 0\n") + kTrailer);
  skytest::WriteClouds(folder, "field.txt",
                       "Origin 1 2 3\nV1 0.5\nN1 7\nVec 0 0 1\nV2 0.25\nClouds 2\n"
                       "Set one.txt\nAt 10 20 30\nScale 2\nAngle 0\nWeight 0.5\n"
                       "Set \"missing set.txt\"\nAt -1 -1 -1\nScale 1\nAngle 0\nWeight 1\n");
  CloudField field;
  field.Load("field.txt");
  EXPECT_FLOAT_EQ(field.fieldValue1, 0.5f);
  EXPECT_EQ(field.fieldCount1, 7);
  EXPECT_FLOAT_EQ(field.fieldVector1.z, 1);
  EXPECT_FLOAT_EQ(field.fieldValue2, 0.25f);
  ASSERT_EQ(field.entries.size(), 2u);
  ASSERT_EQ(field.sets.size(), 2u);
  // sets holds raw pointers to the sets that entries own, in the same order; each entry pairs a
  // set with its weight.
  EXPECT_EQ(field.sets[0], field.entries[0].first.get());
  EXPECT_FLOAT_EQ(field.entries[0].second, 0.5f);
  EXPECT_FLOAT_EQ(field.sets[0]->scale, 2);
  // worldPosition is the field origin (1, 2, 3) plus At (10, 20, 30), so x is 11 and z is 33,
  // while position keeps the At value.
  EXPECT_FLOAT_EQ(field.sets[0]->worldPosition.x, 11);
  EXPECT_FLOAT_EQ(field.sets[0]->worldPosition.z, 33);
  EXPECT_FLOAT_EQ(field.sets[0]->position.y, 20);
  // The set whose file is missing is still listed, with its default settingA of 20.
  EXPECT_FLOAT_EQ(field.sets[1]->settingA, 20);
}

TEST(Clouds, ShowMarksEverySetAndResetsTheFadesOnlyWhenAsked) {
  TempFolder folder;
  skytest::WriteClouds(folder, "one.txt", std::string("Anchors 0\nPuffs 0\n") + kTrailer);
  skytest::WriteClouds(folder, "field.txt",
                       "O 0 0 0\nV 0\nN 0\nV 0 0 0\nV 0\nClouds 1\nSet one.txt\nAt 0 0 0\nS 1\nA 0\nW 1\n");
  CloudField field;
  field.Load("field.txt");
  CloudSet& set = *field.sets[0];
  set.fadeA = 12, set.fadeB = 34;
  // Show(true, false) marks the field and each set as shown and changed, but leaves the fades
  // alone.
  field.Show(true, false);
  EXPECT_TRUE(field.shown);
  EXPECT_FALSE(field.hidden);
  EXPECT_TRUE(set.showing);
  EXPECT_FALSE(set.hiding);
  EXPECT_TRUE(set.changed && set.changedAgain);
  EXPECT_FLOAT_EQ(set.fadeA, 12);
  EXPECT_FLOAT_EQ(set.fadeB, 34);
  // With the second argument true the fades are reset: hiding gives fadeA 0 and fadeB 255, and
  // showing gives the reverse.
  field.Show(false, true);
  EXPECT_TRUE(field.hidden);
  EXPECT_TRUE(set.hiding);
  EXPECT_FLOAT_EQ(set.fadeA, 0);
  EXPECT_FLOAT_EQ(set.fadeB, 255);
  field.Show(true, true);
  EXPECT_FLOAT_EQ(set.fadeA, 255);
  EXPECT_FLOAT_EQ(set.fadeB, 0);
}

}  // namespace
