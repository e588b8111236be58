// Mission files: checkpoint and enemy-source lines, the weighted lists of
// names, the "sources" line, the level's named points, and the script
// functions that load a mission and ask about it.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "racing/data/PGameDataManager.h"
#include "racing/data/PMission.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/racing/data/GameDataTestSupport.h"
#include "tests/racing/script/RacingScriptTest.h"

using gfx::D3DXVECTOR3;

namespace {

using racingtest::RacingScriptTest;
using scripttest::Texts;
using ::testing::HasSubstr;

struct Share {
  std::string name;
  int32_t start, end;
  bool operator==(const Share&) const = default;
};
std::vector<Share> Shares(const std::vector<SPWeightedName>& list) {
  std::vector<Share> shares;
  for (const SPWeightedName& item : list) shares.push_back({item.name, item.start, item.end});
  return shares;
}
std::ostream& operator<<(std::ostream& out, const Share& s) {
  return out << s.name << " [" << s.start << ", " << s.end << ")";
}

// The enemy counts 60 and 40 become back-to-back half-open ranges: zil_130 covers [0, 60) and
// audi_tt starts where it ended, [60, 100). The single bonus entry, uaz_469 with 100, covers [0,
// 100).
TEST(MissionLines, TheExampleCheckpointLine) {
  const SPCheckPoint point = ParseCheckPointLine("12.5 3 1 0 zil_130,60;audi_tt,40 2 uaz_469,100");
  EXPECT_EQ(point.value, 12.5f);
  EXPECT_THAT(point.numbers, ::testing::ElementsAre(3, 1, 0));
  EXPECT_EQ(Shares(point.enemies), (std::vector<Share>{{"zil_130", 0, 60}, {"audi_tt", 60, 100}}));
  EXPECT_EQ(point.bonusChance, 2);
  EXPECT_EQ(Shares(point.bonuses), (std::vector<Share>{{"uaz_469", 0, 100}}));
}

// Each share starts at the previous end, beginning at 0. An item whose count is missing or not a
// number, such as "a,x", adds nothing, so the next item also starts at 0. An empty text gives an
// empty list.
TEST(MissionLines, WeightedListsTileFromZero) {
  struct Case {
    const char* text;
    std::vector<Share> shares;
  };
  for (const Case& c :
       {Case{"a,30;b,70", {{"a", 0, 30}, {"b", 30, 100}}},
        // An item without a count has an empty share.
        Case{"a;b,5", {{"a", 0, 0}, {"b", 0, 5}}}, Case{"a,x;b,2", {{"a", 0, 0}, {"b", 0, 2}}}, Case{"", {}},
        // Counts beyond 32 bits saturate instead of wrapping.
        Case{"a,99999999999;b,2147483647", {{"a", 0, 2147483647}, {"b", 2147483647, 2147483647}}}}) {
    // Labels any failure with the input text, so the failing case can be told apart inside the
    // loop.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shares(ParseWeightedList(c.text)), c.shares);
  }
}

// A line holding only its value still parses: the three numbers read as 0, the enemy list is empty
// and the bonus chance is 0.
TEST(MissionLines, MissingFieldsReadAsEmptyAndZero) {
  const SPCheckPoint point = ParseCheckPointLine("7");
  EXPECT_EQ(point.value, 7.0f);
  EXPECT_THAT(point.numbers, ::testing::ElementsAre(0, 0, 0));
  EXPECT_TRUE(point.enemies.empty());
  EXPECT_EQ(point.bonusChance, 0);

  // The group starts out non-empty, so the test shows that the parser writes an empty group
  // instead of leaving the old text in place.
  std::string group = "before";
  // The named points are null, so the unknown point name "nowhere" leaves the position at 0 and no
  // lookup is made.
  const SPEnemySource source = ParseEnemySourceLine("nowhere", nullptr, &group);
  EXPECT_EQ(group, "");
  EXPECT_TRUE(source.active);  // only "0" is inactive
  EXPECT_EQ(source.position[0], 0.0f);
}

// A ".." inside a name is accepted. A name is refused when it is empty, steps into a parent folder
// with either separator, starts with a separator, or carries a drive letter, with or without a
// following separator.
TEST(MissionLines, NamesOutsideTheMissionsFolderAreRefused) {
  for (const char* name : {"mission1.txt", "level1\\m.txt", "a/b.mis", "..x", "x..y"})
    EXPECT_TRUE(IsMissionNameInFolder(name)) << name;
  for (const char* name : {"", "..\\strings.txt", "a\\..\\..\\b", "../x", "\\abs", "/abs", "C:\\x", "c:x"})
    EXPECT_FALSE(IsMissionNameInFolder(name)) << name;
}

TEST(MissionLines, TheTestTracksMissionReads) {
  // Reads the mission shipped for the test track. An empty text means the file was not found,
  // which would make every later check meaningless.
  const std::string text = racingtest::ReadSource("data/Launcher/Data/Levels/ring.mis");
  ASSERT_FALSE(text.empty());
  SPNamedPoints points;
  // The only named point given is "respawn", so the y of -20 checked below for the wolves source
  // can only come from this point.
  points["respawn"] = D3DXVECTOR3(60, -20, 0);
  std::vector<SPCheckPoint> checkPoints;
  SPEnemySourceMap sources;
  // The text goes in as a pointer and a length rather than as a terminated string. The points go
  // in by pointer; the checkpoints and sources come back through the references.
  ParseMission(text.data(), text.size(), &points, checkPoints, sources);
  ASSERT_EQ(checkPoints.size(), 2u);
  EXPECT_EQ(checkPoints[0].bonusChance, 25);
  EXPECT_EQ(Shares(checkPoints[0].enemies), (std::vector<Share>{{"zil_130", 0, 60}, {"audi_tt", 60, 100}}));
  ASSERT_NE(sources.Find("wolves"), nullptr);
  EXPECT_EQ((*sources.Find("wolves"))[0].position[1], -20.0f);
  ASSERT_NE(sources.Find("bears"), nullptr);
  // The bears source is read as inactive, the state that only a "0" flag gives.
  EXPECT_FALSE((*sources.Find("bears"))[0].active);
}

// The racer starts at the origin, so the named points lie 30, 25 and 40 units from it. The near
// tests below rely on these exact distances.
class Missions : public RacingScriptTest {
 protected:
  void SetUp() override {
    RacingScriptTest::SetUp();
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    level->sources["near"] = D3DXVECTOR3(30, 0, 0);
    level->sources["at25"] = D3DXVECTOR3(0, 25, 0);
    level->sources["at40"] = D3DXVECTOR3(0, 0, 40);
    racer = new CPPlayer("racer");
    level->viewedRacer = racer.Get();
  }
  // The level is released before the race singletons, and the data manager goes last.
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    RacingScriptTest::TearDown();
  }

  // Clears the path cache after each write so the next file lookup finds the new mission.
  void WriteMission(const std::string& name, const std::string& text) {
    folder.Write("Data/Levels/" + name, text);
    win::ClearPathCache();
  }

  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  CPSmartPtr<CPPlayer> racer;
};

TEST_F(Missions, CheckpointsThenSourcesAtTheLevelsNamedPoints) {
  WriteMission("m1.mis",
               "12.5 3 1 0 zil_130,60;audi_tt,40 2 uaz_469,100\n"
               "4 5 6 7 a,100 50 b,100\n"
               "sources\n"
               "near wolves 1 2.5 wolf,100\n"
               "at25 bears 0 1 bear,50;cub,50\n"
               "unknown wolves 0 3 wolf,10\n");
  ASSERT_EQ(Run("LoadMissionInfo('m1.mis')"), "");
  ASSERT_EQ(data->checkPoints.size(), 2u);
  // Each GetCheckPointInfo returns a line's three numbers first and its leading value last. For
  // example, "12.5 3 1 0 …" gives 3, 1, 0, 12.5.
  EXPECT_EQ(Calls("R(GetCheckPointsCount()) R(GetCheckPointInfo(0)) R(GetCheckPointInfo(1))"),
            (Texts{"2", "3", "1", "0", "12.5", "5", "6", "7", "4"}));

  // Two lines of one group append in file order.
  const std::vector<SPEnemySource>* wolves = data->enemySources.Find("wolves");
  ASSERT_NE(wolves, nullptr);
  ASSERT_EQ(wolves->size(), 2u);
  EXPECT_EQ((*wolves)[0].position[0], 30.0f);
  EXPECT_TRUE((*wolves)[0].active);
  EXPECT_EQ((*wolves)[0].value, 2.5f);
  // The line "unknown wolves 0 3" names a point the level lacks, so its position stays 0. Its "0"
  // flag makes it inactive.
  EXPECT_EQ((*wolves)[1].position[0], 0.0f);  // a point the level lacks
  EXPECT_FALSE((*wolves)[1].active);
  const std::vector<SPEnemySource>* bears = data->enemySources.Find("bears");
  ASSERT_NE(bears, nullptr);
  EXPECT_EQ(Shares((*bears)[0].names), (std::vector<Share>{{"bear", 0, 50}, {"cub", 50, 100}}));
  EXPECT_EQ((*bears)[0].position[1], 25.0f);
}

// Loading replaces both tables. The source group left over from before is gone even though the
// file has no sources line.
TEST_F(Missions, WithoutASourcesLineThereAreNoSources) {
  data->enemySources["old"].push_back(SPEnemySource{});
  WriteMission("m.mis", "1 2 3 4\n5 6 7 8\n");
  ASSERT_EQ(Run("LoadMissionInfo('m.mis')"), "");
  EXPECT_EQ(data->checkPoints.size(), 2u);
  EXPECT_EQ(data->enemySources.Size(), 0u);
}

// The three stale checkpoints are cleared. Everything after the leading "sources" line is read as
// sources.
TEST_F(Missions, AFirstLineSourcesGivesNoCheckpoints) {
  data->checkPoints.resize(3);
  WriteMission("m.mis", "sources\nnear wolves 1 1 wolf,100\n");
  ASSERT_EQ(Run("LoadMissionInfo('m.mis')"), "");
  EXPECT_TRUE(data->checkPoints.empty());
  ASSERT_NE(data->enemySources.Find("wolves"), nullptr);
}

TEST_F(Missions, AMissingOrForbiddenFileEmptiesTheCheckpointsAndKeepsTheSources) {
  // The names are an absent file, a path into the parent folder (the Lua text '..\\strings.txt'),
  // and a table instead of a string. Each one logs a message and raises no script error.
  for (const char* name : {"'absent.mis'", "'..\\\\strings.txt'", "{}"}) {
    SCOPED_TRACE(name);
    data->checkPoints.resize(2);
    data->enemySources["kept"].push_back(SPEnemySource{});
    testing::internal::CaptureStderr();
    ASSERT_EQ(Run(std::string("LoadMissionInfo(") + name + ")"), "");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ission"));
    EXPECT_TRUE(data->checkPoints.empty());
    EXPECT_NE(data->enemySources.Find("kept"), nullptr);
  }
}

TEST_F(Missions, CheckpointIndicesOutsideTheMissionGiveNothing) {
  WriteMission("m.mis", "1 2 3 4\n");
  ASSERT_EQ(Run("LoadMissionInfo('m.mis')"), "");
  // Only index 0 exists here. Both 1 and -1 return no values at all, so select('#') counts 0.
  EXPECT_EQ(Calls("R(select('#', GetCheckPointInfo(1)), select('#', GetCheckPointInfo(-1)))"),
            (Texts{"0", "0"}));
}

// The group "edge" has sources at exactly 25 and 40 and "far" has one at 30. A source counts only
// when its active flag matches the first argument, so the inactive "mid" source is found only when
// asked with false.
TEST_F(Missions, ASourceIsNearStrictlyBetween25And40) {
  WriteMission("m.mis",
               "sources\n"
               "at25 edge 1 0\n"
               "at40 edge 1 0\n"
               "near mid 0 0\n"
               "near far 1 0\n");
  ASSERT_EQ(Run("LoadMissionInfo('m.mis')"), "");
  struct Case {
    const char* call;
    const char* near;
  };
  for (const Case& c : {Case{"true, 'edge'", "false"}, Case{"false, 'mid'", "true"},
                        Case{"true, 'mid'", "false"}, Case{"true, 'nobody'", "false"}}) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Calls(std::string("R(IsEnemySourceNear(") + c.call + "))"), Texts{c.near});
  }
  // The racer the camera follows is the measure.
  racer->SetPosition(D3DXVECTOR3(-10, 0, 0));
  racer->UpdateTransform();
  EXPECT_EQ(Calls("R(IsEnemySourceNear(true, 'far'), IsEnemySourceNear(true, 'edge'))"),
            (Texts{"false", "true"}));
  level->viewedRacer = nullptr;
  EXPECT_EQ(Calls("R(IsEnemySourceNear(true, 'edge'))"), Texts{"false"});
}

// With no level there are no named points, and the level is also what supplies the viewed racer,
// so the source is never near.
TEST_F(Missions, WithoutALevelEverySourceStandsAtTheOrigin) {
  level.reset();
  WriteMission("m.mis", "sources\nnear wolves 1 1 wolf,100\n");
  ASSERT_EQ(Run("LoadMissionInfo('m.mis')"), "");
  const std::vector<SPEnemySource>* wolves = data->enemySources.Find("wolves");
  ASSERT_NE(wolves, nullptr);
  EXPECT_EQ((*wolves)[0].position[0], 0.0f);
  EXPECT_EQ(Calls("R(IsEnemySourceNear(true, 'wolves'))"), Texts{"false"});
}

}  // namespace
