// Part-animation files: tracks by lower-cased object name, keys as
// transform records, damaged files.
#include <gmock/gmock.h>

#include <cstring>

#include "tests/engine/scene/ResourceTestSupport.h"

namespace resourcetest {
namespace {

using ::testing::HasSubstr;

// Each Read writes the bytes to Data/Animations/a.anm, loads them into tracks_ and keeps
// everything written to stderr in log_, so the tests can check both the tracks and the messages.
class AnimationFileTest : public ResourceManagerTest {
 protected:
  void Read(const std::vector<uint8_t>& bytes) {
    WriteBytes("Data/Animations/a.anm", bytes);
    testing::internal::CaptureStderr();
    resources_->LoadAnimations("a.anm", tracks_);
    log_ = testing::internal::GetCapturedStderr();
  }
  // Returns null when there is no track of that name. Track names are stored lower-cased, so
  // "Turret" is found as "turret".
  CPPartAnimation* Track(const std::string& name) {
    CPSmartPtr<CPPartAnimation>* track = tracks_.Find(name);
    return track ? track->Get() : nullptr;
  }
  CPResourceManager::AnimationTracks tracks_{100};
};

animationfile::SPAnimationKey Key(float duration, const gfx::D3DXMATRIX& m) {
  return {duration, m};
}

TEST_F(AnimationFileTest, KeysAreTransformRecordsInFileOrder) {
  gfx::D3DXMATRIX turn;
  gfx::D3DXMatrixRotationZ(&turn, 0.5f);
  turn._41 = 4;
  // A key whose duration is 0 is still kept, and the keys stay in the order they appear in the
  // file.
  Read(AnimationFileBytes({{"Turret", {Key(0.5f, Translation(5, 6, 7)), Key(1.5f, turn), Key(0, turn)}}}));
  EXPECT_EQ(log_, "");
  ASSERT_EQ(tracks_.Size(), 1u);
  CPPartAnimation* track = Track("turret");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetDurations(), (std::vector<float>{0.5f, 1.5f, 0.0f}));
  ASSERT_EQ(track->GetKeys().size(), 3u);
  EXPECT_EQ(track->GetKeys()[0], Translation(5, 6, 7));
  EXPECT_EQ(track->GetKeys()[1], turn);
  // A freshly loaded track has no target and does not loop.
  EXPECT_EQ(track->target, nullptr);
  EXPECT_FALSE(track->loop);
}

TEST_F(AnimationFileTest, TheRecordOfATranslationHoldsItInTheFourthValues) {
  // One track "t" of one key: duration 1, then the record.
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 1, 0, 0, 0, 't', 1, 0, 0, 0};
  // After the duration come 12 values in groups of four. The fourth value of each group holds the
  // translation 5, 6, 7, which Translation puts in the matrix's fourth row.
  const float key[13] = {1, 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(key);
  bytes.insert(bytes.end(), raw, raw + sizeof key);
  Read(bytes);
  ASSERT_NE(Track("t"), nullptr);
  EXPECT_EQ(Track("t")->GetKeys()[0], Translation(5, 6, 7));
}

TEST_F(AnimationFileTest, NoTracksAndNegativeCounts) {
  Read({0, 0, 0, 0});
  EXPECT_TRUE(tracks_.Empty());
  // 0xFFFFFFFF read as int32 is -1, which gives no tracks and no message.
  Read({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(tracks_.Empty());
  // A track with a negative key count has no keys.
  Read({1, 0, 0, 0, 1, 0, 0, 0, 'k', 0xFE, 0xFF, 0xFF, 0xFF});
  ASSERT_NE(Track("k"), nullptr);
  EXPECT_TRUE(Track("k")->GetKeys().empty());
  EXPECT_EQ(log_, "");
}

TEST_F(AnimationFileTest, ALaterTrackOfTheSameNameReplacesTheEarlier) {
  // "Door" and "DOOR" both become "door", so the track already there and the first one read are
  // both replaced by the last, whose duration is 2.
  tracks_["door"] = new CPPartAnimation();
  Read(AnimationFileBytes(
      {{"Door", {Key(1, Translation(1, 0, 0))}}, {"DOOR", {Key(2, Translation(2, 0, 0))}}}));
  ASSERT_EQ(tracks_.Size(), 1u);
  EXPECT_EQ(Track("door")->GetDurations(), std::vector<float>{2});
}

TEST_F(AnimationFileTest, AMissingFileAddsNothing) {
  testing::internal::CaptureStderr();
  resources_->LoadAnimations("none.anm", tracks_);
  // The message names the path with backslashes.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Data\\Animations\\none.anm cannot be read"));
  EXPECT_TRUE(tracks_.Empty());
}

TEST_F(AnimationFileTest, ATruncatedFileKeepsTheTracksBeforeTheDamage) {
  const std::vector<uint8_t> whole =
      AnimationFileBytes({{"first", {Key(1, Translation(1, 0, 0)), Key(1, Translation(2, 0, 0))}},
                          {"second", {Key(1, Translation(3, 0, 0))}}});
  // 4 (track count) + 4 (name length) + 5 ("first") + 4 (key count) + 2 keys of 52 bytes (13
  // floats each) = 121.
  const size_t firstEnd = 4 + 4 + 5 + 4 + 2 * 52;
  // Every cut from 0 bytes up to one byte short of the whole file is reported as damaged. "first"
  // survives only when all 121 of its bytes are present, and "second" never survives.
  for (size_t size = 0; size < whole.size(); ++size) {
    tracks_.Clear();
    Read(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    EXPECT_THAT(log_, HasSubstr("are damaged")) << size;
    EXPECT_EQ(Track("second"), nullptr) << size;
    EXPECT_EQ(Track("first") != nullptr, size >= firstEnd) << size;
  }
  // A huge key count is refused before anything is made for it.
  std::vector<uint8_t> huge = whole;
  const int32_t count = 0x7FFFFFFF;
  // Offset 13 is the first track's key count. 0x7FFFFFFF keys of 52 bytes each cannot fit in the
  // file, so the count is refused.
  std::memcpy(huge.data() + 4 + 4 + 5, &count, 4);
  tracks_.Clear();
  Read(huge);
  EXPECT_TRUE(tracks_.Empty());
  EXPECT_THAT(log_, HasSubstr("runs past the end"));
}

}  // namespace
}  // namespace resourcetest
