// The weapons system: reading weapons.dat into pools of prototypes, firing
// by weapon name with clones and reused shots, the per-frame update with
// impact weapons fired during the pass, finished shots back in their pools,
// and the level stop's ClearShots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "engine/kernel/PGarbage.h"
#include "platform/win/Files.h"
#include "tests/game/WeaponsTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using weaponstest::AsTest;
using weaponstest::CPTestShot;
using weaponstest::CPTestWeapons;
using Texts = std::vector<std::string>;

const gfx::D3DXVECTOR3 kUp(0, -1, 0);

class WeaponsSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_GameArchive.clear();
    CPTestShot::sharedLog.clear();
  }
  void TearDown() override {
    weapons_.reset();
    g_GameArchive.clear();
    for (int i = 0; i < 4; ++i) CollectGarbage();
  }

  // Writes the text as "Data\weapons.dat" and starts a weapons system on
  // it; returns the log.
  std::string Start(const std::string& text, bool expected = true) {
    folder_.Write("Data/weapons.dat", text);
    win::ClearPathCache();
    weapons_ = std::make_unique<CPTestWeapons>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(weapons_->Start(), expected);
    return testing::internal::GetCapturedStderr();
  }

  const CPWeaponsSystem::ShotList& Pool(const std::string& name) {
    static const CPWeaponsSystem::ShotList kNone;
    const CPWeaponsSystem::ShotList* pool = weapons_->FindPool(name);
    return pool != nullptr ? *pool : kNone;
  }

  CPSmartPtr<CPShot> Fire(const std::string& name) {
    const size_t before = weapons_->GetLiveShots().size();
    weapons_->Fire(name, gfx::D3DXVECTOR3(1, 2, 0), kUp);
    if (weapons_->GetLiveShots().size() == before) return CPSmartPtr<CPShot>();
    return weapons_->GetLiveShots().back();
  }

  testsupport::TempFolder folder_;
  std::unique_ptr<CPTestWeapons> weapons_;
};

TEST_F(WeaponsSystemTest, EachLineMakesAPrototypeInItsWeaponsPool) {
  EXPECT_THAT(Start("// the weapons\n"
                    "laser test 3;-;none\n"
                    "\"big gun\" test 1;boom;none\n"
                    "boom test 2;-;none\n"),
              IsEmpty());
  EXPECT_EQ(weapons_->GetPools().Size(), 3u);
  for (const char* name : {"laser", "big gun", "boom"}) {
    ASSERT_EQ(Pool(name).size(), 1u) << name;
    EXPECT_EQ(Pool(name)[0]->GetWeaponName(), name);
  }
  EXPECT_EQ(AsTest(Pool("laser")[0])->params, (Texts{"3", "-", "none"}));
  EXPECT_EQ(AsTest(Pool("big gun")[0])->impact, "boom");
  EXPECT_EQ(Pool("boom")[0]->GetDescription(), "CPRenderObject - CPShot");
  EXPECT_TRUE(weapons_->IsRunning());
}

// Blanks after the separators, or anywhere in the list, do not count.
TEST_F(WeaponsSystemTest, BlanksInsideTheParameterListAreDropped) {
  Start(
      "a test 3;-;none\n"
      "b test 3; -; none\n"
      "c test 3 ; - ;  none\n");
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(AsTest(Pool(name)[0])->params, (Texts{"3", "-", "none"})) << name;
}

TEST_F(WeaponsSystemTest, BadLinesAreReportedAndMakeNoShot) {
  const std::string log = Start(
      "laser test 3;-;none\n"
      "rock Test 1;none\n"  // the kind's case counts
      "lonely\n"            // no kind at all
      "hammer hammer 1;none\n"
      "empty test\n");  // no parameters: a shot without sound
  EXPECT_THAT(log, HasSubstr("unknown shot kind \"Test\""));
  EXPECT_THAT(log, HasSubstr("unknown shot kind \"\""));
  EXPECT_THAT(log, HasSubstr("unknown shot kind \"hammer\""));
  EXPECT_EQ(weapons_->FindPool("rock"), nullptr);
  EXPECT_EQ(weapons_->FindPool("lonely"), nullptr);
  EXPECT_EQ(weapons_->FindPool("hammer"), nullptr);
  ASSERT_EQ(Pool("empty").size(), 1u);
  EXPECT_THAT(AsTest(Pool("empty")[0])->params, IsEmpty());
  EXPECT_EQ(Pool("empty")[0]->GetSoundName(), "none");
  EXPECT_FALSE(Pool("empty")[0]->GetSound());
  // Firing a weapon whose line was bad does nothing.
  EXPECT_FALSE(Fire("rock"));
  EXPECT_TRUE(Fire("laser"));
}

TEST_F(WeaponsSystemTest, AMissingFileIsReportedAndNothingFires) {
  weapons_ = std::make_unique<CPTestWeapons>();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(weapons_->Start());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Cannot load Data\\weapons.dat"));
  EXPECT_FALSE(weapons_->IsRunning());
  EXPECT_FALSE(Fire("laser"));
  // The name exists from then on, with an empty pool.
  ASSERT_NE(weapons_->FindPool("laser"), nullptr);
  EXPECT_THAT(Pool("laser"), IsEmpty());
}

TEST_F(WeaponsSystemTest, ReadsFromTheArchive) {
  CPPackArchiveWriter writer("Data");
  const std::string text = "laser test 3;-;none\n";
  ASSERT_TRUE(writer.AddFile("weapons.dat", std::vector<uint8_t>(text.begin(), text.end())));
  std::vector<uint8_t> archive;
  ASSERT_TRUE(writer.Build(archive));
  folder_.Write("zrv.dat", archive);
  win::ClearPathCache();
  ASSERT_EQ(OpenGameArchive(), S_OK);
  weapons_ = std::make_unique<CPTestWeapons>();
  EXPECT_TRUE(weapons_->Start());
  EXPECT_EQ(Pool("laser").size(), 1u);
}

TEST_F(WeaponsSystemTest, TheTaskAndItsGlobalPointer) {
  EXPECT_EQ(g_pWeapons, nullptr);
  {
    CPWeaponsSystem weapons;
    EXPECT_EQ(g_pWeapons, &weapons);
    EXPECT_EQ(weapons.GetDescription(), "CPWeaponsSystem");
    EXPECT_EQ(weapons.GetTaskType(), 1);
    EXPECT_EQ(CPWeaponsSystem::kPriority, 150);
  }
  EXPECT_EQ(g_pWeapons, nullptr);
}

TEST_F(WeaponsSystemTest, TheFirstFireClonesThenTheDeadShotIsReused) {
  Start("laser test 1;-;none\n");
  CPSmartPtr<CPShot> prototype = Pool("laser")[0];
  CPSmartPtr<CPShot> first = Fire("laser");
  ASSERT_TRUE(first);
  EXPECT_NE(first, prototype);
  EXPECT_EQ(AsTest(first)->clonedFrom, prototype.Get());
  EXPECT_EQ(AsTest(first)->frames, 1);
  EXPECT_EQ(first->GetWeaponName(), "laser");
  EXPECT_EQ(AsTest(first)->launches, 1);
  EXPECT_EQ(AsTest(prototype)->launches, 0);

  weapons_->Update();  // its only frame
  EXPECT_THAT(weapons_->GetLiveShots(), IsEmpty());
  EXPECT_THAT(Pool("laser"), ElementsAre(prototype, first));

  CPSmartPtr<CPShot> again = Fire("laser");
  EXPECT_EQ(again, first);
  EXPECT_EQ(AsTest(again)->launches, 2);
  EXPECT_THAT(Pool("laser"), ElementsAre(prototype));
}

TEST_F(WeaponsSystemTest, TwoDeadShotsAreReusedBeforeAThirdIsCloned) {
  Start("laser test 1;-;none\n");
  CPSmartPtr<CPShot> a = Fire("laser"), b = Fire("laser");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  weapons_->Update();
  ASSERT_EQ(Pool("laser").size(), 3u);
  EXPECT_EQ(Pool("laser")[1], a);
  EXPECT_EQ(Pool("laser")[2], b);
  // The final entry first.
  EXPECT_EQ(Fire("laser"), b);
  EXPECT_EQ(Fire("laser"), a);
  CPSmartPtr<CPShot> c = Fire("laser");
  EXPECT_TRUE(c && c != a && c != b && c != Pool("laser")[0]);
  EXPECT_EQ(Pool("laser").size(), 1u);
}

// A name on two lines: the second prototype is launched as it is, the
// first is the clone source.
TEST_F(WeaponsSystemTest, ANameOnTwoLinesHasTwoPrototypes) {
  Start(
      "boom test 5;-;first\n"
      "boom test 1;-;none\n");
  ASSERT_EQ(Pool("boom").size(), 2u);
  CPSmartPtr<CPShot> first = Pool("boom")[0], second = Pool("boom")[1];
  EXPECT_EQ(Fire("boom"), second);
  CPSmartPtr<CPShot> clone = Fire("boom");
  EXPECT_EQ(AsTest(clone)->clonedFrom, first.Get());
  EXPECT_EQ(AsTest(clone)->frames, 5);
}

TEST_F(WeaponsSystemTest, AnUnknownWeaponFiresNothing) {
  Start("laser test 1;-;none\n");
  EXPECT_FALSE(Fire("nothing"));
  EXPECT_THAT(weapons_->GetLiveShots(), IsEmpty());
}

TEST_F(WeaponsSystemTest, LiveShotsAreUpdatedInFiringOrderUntilTheyFinish) {
  Start(
      "long test 3;-;none\n"
      "short test 1;-;none\n");
  CPSmartPtr<CPShot> a = Fire("long"), b = Fire("short"), c = Fire("long");
  a->name = "a", b->name = "b", c->name = "c";
  weapons_->Update();
  EXPECT_EQ(CPTestShot::sharedLog, (Texts{"a", "b", "c"}));
  EXPECT_THAT(weapons_->GetLiveShots(), ElementsAre(a, c));
  EXPECT_THAT(Pool("short"), ElementsAre(Pool("short")[0], b));
  weapons_->Update();
  weapons_->Update();
  EXPECT_THAT(weapons_->GetLiveShots(), IsEmpty());
  EXPECT_THAT(Pool("long"), ElementsAre(Pool("long")[0], a, c));
  EXPECT_EQ(AsTest(a)->updates, 3);
}

// A shot that fires its impact weapon in its final frame: the impact is
// updated in the same pass, after every shot fired before it.
TEST_F(WeaponsSystemTest, AnImpactFiredDuringTheUpdateRunsInTheSamePass) {
  Start(
      "shell test 1;boom;none\n"
      "boom test 2;-;none\n"
      "laser test 4;-;none\n");
  CPSmartPtr<CPShot> shell = Fire("shell"), laser = Fire("laser");
  shell->name = "shell", laser->name = "laser";
  weapons_->Update();
  ASSERT_EQ(weapons_->GetLiveShots().size(), 2u);
  CPSmartPtr<CPShot> boom = weapons_->GetLiveShots()[1];
  EXPECT_EQ(boom->GetWeaponName(), "boom");
  EXPECT_EQ(AsTest(boom)->updates, 1);
  EXPECT_EQ(weapons_->GetLiveShots()[0], laser);
  EXPECT_EQ(boom->GetPosition(), gfx::D3DXVECTOR3(1, 2, 0));
  // The shell went to its pool after its update had returned.
  EXPECT_THAT(Pool("shell"), ElementsAre(Pool("shell")[0], shell));
}

// A one-frame shot whose impact is its own weapon: the impact it fires
// runs in the same pass, but what that impact fires waits for the next
// pass, so the chain cannot hold one pass for ever.
TEST_F(WeaponsSystemTest, AnImpactChainGoesOnOneStepPerPass) {
  Start("echo test 1;echo;none\n");
  CPSmartPtr<CPShot> first = Fire("echo");
  for (int pass = 1; pass <= 3; ++pass) {
    weapons_->Update();
    ASSERT_EQ(weapons_->GetLiveShots().size(), 1u) << pass;
    EXPECT_EQ(weapons_->GetLiveShots()[0], first) << pass;
    ASSERT_EQ(Pool("echo").size(), 2u) << pass;
    EXPECT_NE(Pool("echo")[1], first) << pass;
  }
  EXPECT_EQ(AsTest(first)->updates, 3);
}

TEST_F(WeaponsSystemTest, ClearShotsReturnsEveryLiveShotAndLaunchResetsThem) {
  Start(
      "long test 3;-;none\n"
      "short test 2;-;none\n");
  CPSmartPtr<CPShot> a = Fire("long"), b = Fire("short");
  weapons_->Update();
  weapons_->ClearShots();
  EXPECT_THAT(weapons_->GetLiveShots(), IsEmpty());
  EXPECT_THAT(Pool("long"), ElementsAre(Pool("long")[0], a));
  EXPECT_THAT(Pool("short"), ElementsAre(Pool("short")[0], b));
  EXPECT_EQ(AsTest(a)->updates, 1);  // nothing updated

  CPSmartPtr<CPShot> again = Fire("long");
  EXPECT_EQ(again, a);
  EXPECT_EQ(AsTest(again)->flown, 0);
  weapons_->Update();
  weapons_->Update();
  EXPECT_EQ(weapons_->GetLiveShots().size(), 1u);  // three frames again
}

// Without a renderer the update still runs the shots.
TEST_F(WeaponsSystemTest, UpdatesWithoutARenderer) {
  Start("laser test 2;-;none\n");
  Fire("laser");
  weapons_->Update();
  EXPECT_EQ(weapons_->GetLiveShots().size(), 1u);
}

// The demo file names only the game's five kinds, each line with as many
// parameters as its kind reads, and the weapons the demo enemies fire.
TEST_F(WeaponsSystemTest, TheDemoWeapons) {
  struct KindRecorder : CPWeaponsSystem {
    CPSmartPtr<CPShot> NewShot(const std::string& kind, const std::string& weaponName) override {
      kinds[weaponName] = kind;
      return CPSmartPtr<CPShot>(new CPTestShot(weaponName));
    }
    std::map<std::string, std::string> kinds;
  };
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/weapons.dat", std::ios::binary);
  ASSERT_TRUE(in);
  folder_.Write("Data/weapons.dat",
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  win::ClearPathCache();
  KindRecorder weapons;
  ASSERT_TRUE(weapons.Start());
  const std::map<std::string, size_t> kParameterCount = {
      {"simple", 6}, {"rocket", 9}, {"srocket", 9}, {"s_explosion", 10}, {"g_explosion", 11}};
  for (const auto& [name, kind] : weapons.kinds) {
    ASSERT_TRUE(kParameterCount.count(kind)) << name << " " << kind;
    EXPECT_EQ(AsTest(weapons.FindPool(name)->front())->params.size(), kParameterCount.at(kind)) << name;
  }
  for (const char* name :
       {"player_shot", "enemy_shot", "enemy_rocket", "small_explosion", "big_explosion", "boss_explosion"})
    EXPECT_TRUE(weapons.kinds.count(name)) << name;
}

TEST_F(WeaponsSystemTest, SplitParameters) {
  EXPECT_EQ(CPWeaponsSystem::SplitParameters("a;b;;c"), (Texts{"a", "b", "", "c"}));
  EXPECT_EQ(CPWeaponsSystem::SplitParameters("\"x;y\";z"), (Texts{"x;y", "z"}));
  EXPECT_THAT(CPWeaponsSystem::SplitParameters(""), IsEmpty());
}

}  // namespace
