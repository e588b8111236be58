// Creature enemies: attack chains when animations stop, the melee strike
// and self-destruct, ranged fire by weapon kind, facing, damage with its
// reward, gibs and death report, and the game object's events reaching the
// controller.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PCreatureHooks.h"
#include "engine/scene/PPhysicData.h"
#include "engine/script/PScriptManager.h"
#include "platform/win/Files.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PCreatureAI.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/BoxedObject.h"
#include "tests/racing/racer/HitRecorder.h"
#include "tests/racing/racer/RecordingShot.h"

using gfx::D3DXVECTOR3;
using scripttest::Texts;

namespace {

// Float pi for the expected facing angles, which are compared with a tolerance of 1e-5.
constexpr float kPi = 3.1415927f;

// These are the shot names the tests below expect to find in the launch log. SetUp hands the list
// to RecordTemplates, and its log then holds each launch with its name, position, direction,
// damage, owner and extra.
const std::vector<std::string> kTemplates = {"rocket_exp2", "trasser21",    "trasser22", "trasser23",
                                             "srocket2",    "plazma_shot2", "blood1",    "oil1",
                                             "gib1",        "gib2"};

using racingtest::HitRecorder;

// A hook that counts OnAttackStarted calls. The tests set calls to zero before a run and compare
// it with the number of attacks the controller should have started.
class CountingHook : public CPCreatureHook {
 public:
  void OnAttackStarted(CPCreatureAI&) override { ++calls; }
  int calls = 0;
};

using racingtest::Boxed;

// A controller named "ogre" over a game object at the origin, two looping script tasks whose
// queued messages Sent reads, the game data, the level and the launch log, all made again for each
// test.
class Creature : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    win::srand(1);
    manager = new CPScriptManager;
    // Both scripts loop on Update forever, so their tasks stay in the kernel and keep the messages
    // the controller queues for them. The list must be written before LoadList reads it.
    WriteScript("gamemenu", "while true do Update() end");
    WriteScript("watch", "while true do Update() end");
    WriteList("gamemenu t_system\nwatch t_level level\n");
    ASSERT_TRUE(manager->LoadList());
    kernel->AddTask(manager->GetScript("gamemenu"));
    kernel->AddTask(manager->GetScript("watch"));
    // Game data holds the money and kills that a killing hit changes; the level gives the player,
    // viewed racer and objects that the attacks look at.
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    log = racertest::RecordTemplates(*GetShotFactory(), kTemplates);
    object = new CPGameObject("ogre");
    object->SetPosition(D3DXVECTOR3(0, 0, 0));
    object->UpdateTransform();
    // Building the controller over the object links the two: the last test sees object->creatureAI
    // equal to it, and resetting the controller clears that link.
    ai = std::make_unique<CPCreatureAI>(object.Get());
    ai->name = "ogre";
    // The hook is a fixture member and ai keeps only its address, so the controller must be gone
    // before the hook is destroyed.
    ai->hook = &hook;
    // Facing 0: up along the reference forward.
    D3DXVECTOR3 up;
    ai->placement.SetUp(up, 0, -1, 0);
    // Report frames 10, 11 and 12 go to the three attack records. The chain test expects these for
    // melee1 to melee3, and fire reports at 12 as well.
    for (int i = 0; i < 3; ++i) ai->attacks[i].reportFrame = 10 + i;
  }
  void TearDown() override {
    // The controller is reset first, before the object and the hook. Members are destroyed in
    // reverse order of declaration, which would end hook before ai, and destroying ai clears the
    // object's link to it.
    ai.reset();
    object = nullptr;
    target = nullptr;
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    delete manager;
    manager = nullptr;
    cfg::ResetToDefaults();
    ScriptTest::TearDown();
  }

  // The racer the camera follows, also the level's player, with a box of
  // half side 1 standing on the ground at the point.
  void PlaceTarget(const D3DXVECTOR3& at) {
    // The centre goes 1 above the point, so a box of half side 1 spans z 0 to 2. At (10, 0, 0) it
    // covers x 9 to 11.
    target = Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("car")), at + D3DXVECTOR3(0, 0, 1), 1.0f);
    // Hits on the target reach targetHits.Die, which keeps the point, direction, amount and quiet
    // flag for the melee tests.
    target->creatureAI = &targetHits;
    // The target is both the level's player and its viewed racer, so whichever of the two the
    // controller aims at, it finds this box.
    level->player = target;
    level->viewedRacer = target.Get();
  }
  Texts Sent(const char* script) const { return scripttest::Queued(manager->GetScript(script)); }
  // The death message holds the name and the position with two decimals. The object stays at the
  // origin here; the gib test moves it to (4, 5, 0) and expects 4.00:5.00:0.00.
  std::string Death() const { return "enemy_death:ogre:0.00:0.00:0.00"; }

  CPScriptManager* manager = nullptr;
  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  racertest::LaunchLog log;
  CPSmartPtr<CPGameObject> object;
  std::unique_ptr<CPCreatureAI> ai;
  CountingHook hook;
  CPSmartPtr<CPPlayer> target;
  HitRecorder targetHits;
};

// ---- chains ----------------------------------------------------------------

// Melee i reports at the frame of attack record i (10, 11 and 12 here for
// records 1 to 3); no record follows the third, so the names beyond
// "melee3" report at its frame.
TEST_F(Creature, AFinishedMeleeStartsAnotherOfItsCount) {
  using Started = std::set<std::pair<std::string, int32_t>>;
  // count is the meleeCount tried, and started collects every (name, report frame) pair seen.
  struct Case {
    int count;
    Started started;  // name and report frame
  };
  const Case cases[] = {
      {1, {{"melee1", 10}}},
      {2, {{"melee1", 10}, {"melee2", 11}}},
      {3, {{"melee1", 10}, {"melee2", 11}, {"melee3", 12}}},
      {5, {{"melee1", 10}, {"melee2", 11}, {"melee3", 12}, {"melee4", 12}, {"melee5", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ai->meleeCount = c.count;
    hook.calls = 0;
    // The chain always begins from melee1, reporting at frame 10, whatever the count.
    ai->PlayAnimation("melee1", true, true, 10);
    Started seen;
    // Sixty stops let the set gather every name the count allows. The set ignores order and
    // repeats, so the test checks only which names appear.
    for (int i = 0; i < 60; ++i) {
      // Each stop comes while busy. After it the controller is no longer busy, and the new melee
      // has its report flag on.
      ai->SetBusy(true);
      // Only the first two melee names chain on; another is put back.
      if (ai->GetAnimation().name != "melee1" && ai->GetAnimation().name != "melee2")
        ai->PlayAnimation("melee2", true, true, 11);
      ai->OnAnimationStopped();
      const SPCreatureAnimation& next = ai->GetAnimation();
      seen.emplace(next.name, next.reportFrame);
      EXPECT_TRUE(next.report);
      EXPECT_FALSE(ai->IsBusy());
    }
    // Every stop started a new attack, so the hook fired once per stop.
    EXPECT_EQ(hook.calls, 60);
    EXPECT_EQ(seen, c.started);
  }
}

// Ten frames of 0.1 s, read from a field as the animation files hold it.
CPSmartPtr<CPAnimation> TenFrames(const testsupport::TempFolder& folder, const std::string& name) {
  std::vector<SPAnimationFrame> frames(10);
  for (SPAnimationFrame& frame : frames) {
    frame.vertices.assign(3, SPVertex{});
    frame.indices = {0, 1, 2};
  }
  CPDataFileWriter out("unused");
  vertexanimation::WriteVertexAnimation(out, 240.0f, frames);  // 0.1 s
  folder.Write("anim.bin", out.GetBuffer());
  win::ClearPathCache();
  CPDataFile file("anim.bin");
  EXPECT_EQ(file.Load(), S_OK);
  CPSmartPtr<CPAnimation> animation = new CPAnimation(name);
  EXPECT_TRUE(animation->Load(file));
  return animation;
}

TEST_F(Creature, AnAnimationThePartPlaysGoesOnAndAFinishedMeleeStartsOver) {
  // The part is set up by hand as the object's animated render part, owned by the object, with
  // both animations ten frames long.
  object->kind = RENDER_PART_ANIMATED;
  CPSmartPtr<CPAnimatedObject> part = new CPAnimatedObject;
  part->SetOwner(object.Get());
  object->renderPart = part.Get();
  for (const char* name : {"fire", "melee1"}) part->AddAnimation(name, TenFrames(folder, name));
  // The frame the part shows at a running time.
  auto frameAt = [&](double t) {
    g_TotalTime = t;
    part->GetVertexCount();
    return part->GetCurrentFrame();
  };

  // A script started "fire" on the creature's object; the controller's
  // request of it lets it go on instead of starting it over.
  g_TotalTime = 0.0;
  SPAnimationRequest fire;
  fire.name = "fire";
  object->SetAnimation(fire, true);
  // Fire started at 0.0, so 0.45 s is frame 4.
  EXPECT_EQ(frameAt(0.45), 4);
  ai->PlayAnimation("fire", true, true, 12);
  // 0.65 s is frame 6 of the run begun at 0.0. Had the request restarted fire at 0.45, the part
  // would show frame 2.
  EXPECT_EQ(frameAt(0.65), 6);

  // A melee plays once; its end leaves the part without a name, so the
  // next melee of the same name starts from its first frame.
  ai->meleeCount = 1;
  // The melee starts at the last clock set, 0.65, so 1.1 is 0.45 s in, which is frame 4.
  ai->PlayAnimation("melee1", true, true, 10);
  EXPECT_EQ(part->GetCurrentName(), "melee1");
  EXPECT_EQ(frameAt(1.1), 4);
  hook.calls = 0;
  // At 1.7 the run is 1.05 s long, past its ten frames. The melee ends, one new attack starts (the
  // hook call), and the part is back at frame 0.
  EXPECT_EQ(frameAt(1.7), 0);
  EXPECT_EQ(hook.calls, 1);
  EXPECT_FALSE(part->IsStopped());
  EXPECT_EQ(part->GetCurrentName(), "melee1");
  // 1.85 is 0.15 s after the restart at 1.7, which is frame 1.
  EXPECT_EQ(frameAt(1.85), 1);
  // The part is detached and the global clock put back, so later tests start from 0.
  part->SetOwner(nullptr);
  object->renderPart = nullptr;
  g_TotalTime = 0.0;
}

TEST_F(Creature, FireLoopsWhileFiringAndFireOutHandsOverToStateOne) {
  // Only the idle slot is filled, so leaving fire_out has somewhere to land.
  auto idle = std::make_shared<CPCreatureState>();
  ai->states[CPCreatureAI::kStateIdle] = idle;
  // fire_in carries no report frame (-1). Its stop leads on to fire, which takes frame 12 and
  // turns firing on.
  ai->PlayAnimation("fire_in", false, false, 0);
  EXPECT_EQ(ai->GetAnimation().reportFrame, -1);
  ai->OnAnimationStopped();
  EXPECT_EQ(ai->GetAnimation().name, "fire");
  EXPECT_EQ(ai->GetAnimation().reportFrame, 12);
  EXPECT_TRUE(ai->IsFiring());
  // Reaching fire from fire_in is not an attack start; a fire that follows another fire is one.
  EXPECT_EQ(hook.calls, 0);
  ai->OnAnimationStopped();  // fire again while firing
  EXPECT_EQ(hook.calls, 1);
  // With firing cleared, the stop that ends the last fire starts nothing and only clears busy.
  ai->SetFiring(false);
  ai->SetBusy(true);
  ai->OnAnimationStopped();  // the last fire: nothing new starts
  EXPECT_EQ(hook.calls, 1);
  EXPECT_FALSE(ai->IsBusy());
  // fire_out ends in the idle state and clears firing, even though firing was set just before.
  ai->PlayAnimation("fire_out", false, false, 0);
  ai->SetFiring(true);
  ai->OnAnimationStopped();
  EXPECT_EQ(ai->GetState(), idle.get());
  EXPECT_FALSE(ai->IsFiring());
  // A state number the table lacks leaves the creature with no state.
  ai->states.clear();
  ai->PlayAnimation("fire_out", false, false, 0);
  ai->OnAnimationStopped();
  EXPECT_EQ(ai->GetState(), nullptr);
  ai->UpdateState(0.5f);  // no state: nothing to run
  // The state time still grows by the update's 0.5 s when there is no state.
  EXPECT_EQ(ai->GetStateTime(), 0.5f);
  // The end of a death turns off the body's collisions.
  ai->deathEnd = 3;
  ai->PlayAnimation("death2", false, false, 0);
  ai->OnAnimationStopped();
  EXPECT_FALSE(object->collision);
  // deathEnd reads 0 after the stop.
  EXPECT_EQ(ai->deathEnd, 0);
}

TEST_F(Creature, TheSameAnimationStartsAgainOnlyWithRestart) {
  // The second argument sets report and the third restarts. The first call reports at frame 4.
  ai->PlayAnimation("walk", true, false, 4);
  EXPECT_EQ(ai->GetAnimation().reportFrame, 4);
  // Same name and no restart: the running walk stays, with report still on.
  ai->PlayAnimation("walk", false, false, 7);
  EXPECT_TRUE(ai->GetAnimation().report);
  // With restart, the walk starts over with the new flags: no report, and a report frame of -1
  // even though 7 is passed.
  ai->PlayAnimation("walk", false, true, 7);
  EXPECT_FALSE(ai->GetAnimation().report);
  EXPECT_EQ(ai->GetAnimation().reportFrame, -1);
}

// ---- facing ----------------------------------------------------------------

TEST_F(Creature, FacingIsTheUpAxisAgainstTheReferenceInTheGroundPlane) {
  // up is the vector given to placement.SetUp, and angle is what FacingAngle should return for it.
  struct Case {
    D3DXVECTOR3 up;
    float angle;
  };
  const float r = std::sqrt(0.5f);
  // Only x and y count. The angle is signed, positive towards +x, and measured from (0, -1): (r,
  // -r) gives pi/4 and (0, 1) gives pi. The 1e-8 case lies almost on the reference and must give
  // 0, not NaN.
  const Case cases[] = {
      {D3DXVECTOR3(0, -1, 0), 0.0f},    {D3DXVECTOR3(0, -1, 5), 0.0f},  // z does not count
      {D3DXVECTOR3(1, 0, 0), 0.0f},                                     // at right angles: 0 as well
      {D3DXVECTOR3(r, -r, 0), kPi / 4}, {D3DXVECTOR3(-r, -r, 0), -kPi / 4},
      {D3DXVECTOR3(0, 1, 0), kPi},      {D3DXVECTOR3(1e-8f, -1, 0), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.up.x << "," << c.up.y << "," << c.up.z);
    D3DXVECTOR3 out;
    ai->placement.SetUp(out, c.up.x, c.up.y, c.up.z);
    const float angle = ai->FacingAngle();
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, c.angle, 1e-5f);
  }
}

// ---- ranged fire -----------------------------------------------------------

TEST_F(Creature, EachWeaponKindFiresItsShotsFromTheMuzzleAtTheTarget) {
  // The target is placed at (10, 0, 0), so its box centre is at (10, 0, 1).
  PlaceTarget(D3DXVECTOR3(10, 0, 0));
  ai->attacks[CPCreatureAI::kFire].offset = D3DXVECTOR3(0, -1, 1);
  // The fire animation is playing, so each report below is a ranged shot of the current weapon
  // kind.
  ai->PlayAnimation("fire", true, true, 12);
  struct Case {
    const char* kind;
    std::vector<std::string> shots;
  };
  const Case cases[] = {
      {"hmgun", {"trasser22"}},
      {"plasma", {"plazma_shot2"}},
      {"mgun", {"trasser21"}},
      {"lgun", {"trasser21"}},
      {"shotgun", std::vector<std::string>(8, "trasser23")},
      {"explosion", {}},
      {"", {}},
  };
  // Facing 0: the muzzle is the offset itself; the aim 0.3 above the
  // target's origin.
  const D3DXVECTOR3 muzzle(0, -1, 1);
  // For a target origin of (10, 0, 1), this is (10, 1, 0.3) before normalising.
  D3DXVECTOR3 aim = target->GetPosition() + D3DXVECTOR3(0, 0, 0.3f) - muzzle;
  gfx::D3DXVec3Normalize(&aim, &aim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    log->clear();
    ai->weaponKind = c.kind;
    // One report launches the shots of the kind: eight for shotgun, none for explosion or an empty
    // kind.
    ai->OnAnimationReport();
    EXPECT_EQ(racertest::Names(log), c.shots);
    for (const racertest::LaunchRecord& shot : *log) {
      EXPECT_EQ(shot.position, muzzle);
      EXPECT_EQ(shot.damage, CPShot::kNoDamage);
      EXPECT_EQ(shot.owner, nullptr);
      EXPECT_EQ(shot.extra, nullptr);
      const float along = gfx::D3DXVec3Dot(&shot.direction, &aim);
      // The spread kinds stay within 0.11 rad (hmgun) or 0.41 rad (shotgun) of the aim; the others
      // fly along it within 1e-6.
      if (std::string(c.kind) == "shotgun" || std::string(c.kind) == "hmgun")
        EXPECT_GT(along, std::cos(std::string(c.kind) == "hmgun" ? 0.11f : 0.41f));
      else
        EXPECT_NEAR(along, 1.0f, 1e-6f);
    }
  }
}

TEST_F(Creature, TheRocketKindFiresPlasmaTwiceThenTossesACoin) {
  PlaceTarget(D3DXVECTOR3(10, 0, 0));
  ai->weaponKind = "rocket";
  ai->PlayAnimation("fire", true, true, 12);
  // Each seed gives one full cycle of three reports.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    log->clear();
    win::srand(seed);
    // The coin is taken as the first rand() after seeding, so the two plasma shots must draw none;
    // an even draw means srocket2.
    const std::string coin = win::rand() % 2 == 0 ? "srocket2" : "plazma_shot2";
    win::srand(seed);
    for (int i = 0; i < 3; ++i) ai->OnAnimationReport();
    EXPECT_EQ(racertest::Names(log), (std::vector<std::string>{"plazma_shot2", "plazma_shot2", coin}));
    // After the coin the counter is back at 0, so the next seed starts a fresh cycle.
    EXPECT_EQ(ai->GetRocketCounter(), 0);
  }
}

// ---- melee -----------------------------------------------------------------

TEST_F(Creature, AMeleeStrikeLandsOnlyWhenNothingNearerIsInTheWayAndItReaches) {
  // why names the case, and lands says whether targetHits should gain one hit.
  struct Case {
    const char* why;
    float reach;   // the record's offset length
    bool blocker;  // an object between the creature and the target
    bool lands;
  };
  const Case cases[] = {
      {"in reach", 3.0f, false, true},
      {"out of reach", 0.5f, false, false},
      {"behind another object", 3.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The objects and the target are made again for each case, so the rock of one case cannot
    // block the next.
    level->objects.clear();
    PlaceTarget(D3DXVECTOR3(2, 0, 0));
    targetHits.hits.clear();
    // The rock has half side 0.2 and sits at (0.8, 0, 1.5), between the creature at the origin and
    // the target, whose box starts at x 1.
    if (c.blocker)
      level->objects.push_back(
          Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("rock")), D3DXVECTOR3(0.8f, 0, 1.5f), 0.2f));
    SPCreatureAttack& melee = ai->attacks[CPCreatureAI::kMelee2];
    // The offset points along -y even though the target lies along +x; its length, 3 or 0.5, is
    // the reach being tested.
    melee.offset = D3DXVECTOR3(0, -c.reach, 0);
    melee.pushDirection = D3DXVECTOR3(0, -1, 0);
    melee.pushStrength = 5.0f;
    melee.damage = 12.0f;
    ai->PlayAnimation("melee2", true, true, 11);
    ai->OnAnimationReport();
    if (!c.lands) {
      EXPECT_TRUE(targetHits.hits.empty());
      continue;
    }
    ASSERT_EQ(targetHits.hits.size(), 1u);
    const HitRecorder::Hit& hit = targetHits.hits.front();
    EXPECT_EQ(hit.amount, 12.0f);
    EXPECT_FALSE(hit.quiet);
    EXPECT_EQ(hit.point, D3DXVECTOR3(0, -3, 0)) << "the offset turned by facing 0";
    EXPECT_EQ(hit.direction, hit.point) << "the strike passes its point as the direction";
  }
  // A melee launches no shot and sends no message to the watch script.
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(Sent("watch").empty());
}

TEST_F(Creature, TheSelfDestructExplodesReportsItsDeathOnceAndLeavesForStateFour) {
  auto dead = std::make_shared<CPCreatureState>();
  ai->states[CPCreatureAI::kStateDead] = dead;
  PlaceTarget(D3DXVECTOR3(50, 0, 0));  // far out of reach: it explodes anyway
  ai->weaponKind = "explosion";
  // The explosion goes off at the melee1 offset, which is (0, -2, 0) at facing 0.
  ai->attacks[CPCreatureAI::kMelee1].offset = D3DXVECTOR3(0, -2, 0);
  ai->PlayAnimation("melee1", true, true, 10);
  // Two reports give two explosions, but only one death message and one move to the dead state.
  ai->OnAnimationReport();
  ai->OnAnimationReport();
  EXPECT_EQ(racertest::Names(log), (std::vector<std::string>{"rocket_exp2", "rocket_exp2"}));
  EXPECT_EQ(log->front().position, D3DXVECTOR3(0, -2, 0));
  // The direction is the normalised target position, not a vector measured from the explosion
  // point.
  D3DXVECTOR3 towards = target->GetPosition();
  gfx::D3DXVec3Normalize(&towards, &towards);
  EXPECT_EQ(log->front().direction, towards) << "towards the target";
  EXPECT_EQ(ai->GetState(), dead.get());
  EXPECT_TRUE(targetHits.hits.empty());
  EXPECT_EQ(Sent("watch"), Texts{Death()}) << "once, though it exploded twice";
  EXPECT_TRUE(ai->IsDeathReported());
}

// ---- damage ----------------------------------------------------------------

TEST_F(Creature, AKillingHitPaysOnceAndLaterHitsStillHurt) {
  // Health 30, reward 25 and money 100, with an oil hit effect so that hits launch oil1.
  ai->health = 30.0f;
  ai->reward = 25;
  ai->hitEffect = "oil1";
  data->money = 100.0f;
  object->physicData = new CPPhysicData(object.Get());
  // overrideOn is set so the test can see the hit clearing it.
  object->physicData->overrideOn = true;
  // A hit of 10 on 30 leaves health 20 and the creature alive. The effect goes at the hit point,
  // against the direction, scaled by 10.
  ai->TakeDamage(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 1, 0), 10.0f, false, false);
  EXPECT_EQ(ai->health, 20.0f);
  EXPECT_TRUE(ai->IsHit());
  EXPECT_FALSE(object->physicData->overrideOn) << "a hit ends the imposed motion";
  ASSERT_EQ(racertest::Names(log), std::vector<std::string>{"oil1"});
  EXPECT_EQ(log->front().position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(log->front().direction, D3DXVECTOR3(0, -10, 0)) << "against the hit, scaled by the amount";
  EXPECT_FALSE(ai->IsDead());

  // 50 more takes health to -30: the creature dies, money becomes 100 + 25 = 125, kills become 1,
  // and one message goes to each script.
  ai->TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 50.0f, false, false);
  EXPECT_TRUE(ai->IsDead());
  EXPECT_EQ(data->money, 125.0f);
  EXPECT_EQ(data->kills, 1);
  EXPECT_EQ(Sent("gamemenu"), Texts{"change_money:125.00"});
  EXPECT_EQ(Sent("watch"), Texts{Death()});

  // After death health still drops (-30 - 5 = -35) and an effect still shows, but there is no
  // further reward, kill or message.
  ai->TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 5.0f, false, false);
  EXPECT_EQ(ai->health, -35.0f);
  EXPECT_EQ(data->money, 125.0f);
  EXPECT_EQ(data->kills, 1);
  EXPECT_TRUE(Sent("gamemenu").empty());
  EXPECT_TRUE(Sent("watch").empty());
  EXPECT_EQ(log->size(), 3u) << "a dead creature still shows its hits";
  // The no-effect flag keeps the hit effect away.
  ai->TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 5.0f, true, false);
  EXPECT_EQ(log->size(), 3u);
}

// The last TakeDamage argument is the no-message flag. With it, the blood1 and empty effects take
// no damage and show no effect, oil1 loses 10 and shows one, and all three count as hit.
TEST_F(Creature, TheNoMessageFlagHurtsOnlyOilCreatures) {
  struct Case {
    const char* effect;
    float health;
    size_t effects;
  };
  for (const Case& c : {Case{"blood1", 40.0f, 0}, Case{"oil1", 30.0f, 1}, Case{"", 40.0f, 0}}) {
    SCOPED_TRACE(c.effect);
    log->clear();
    ai->health = 40.0f;
    ai->hitEffect = c.effect;
    ai->TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, false, true);
    EXPECT_EQ(ai->health, c.health);
    EXPECT_EQ(log->size(), c.effects);
    EXPECT_TRUE(ai->IsHit());
  }
  // Invulnerable: nothing at all.
  CPCreatureAI shielded(nullptr);
  shielded.invulnerable = true;
  shielded.TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1000.0f, false, false);
  EXPECT_EQ(shielded.health, 100.0f);
  EXPECT_FALSE(shielded.IsHit());
}

TEST_F(Creature, ABloodCreatureBurstsIntoGibsFromItsRaisedPosition) {
  // The object at (4, 5, 0) with gibHeight 1.5 puts the gibs at (4, 5, 1.5). With one point of
  // health, a hit of 10 kills it.
  object->SetPosition(D3DXVECTOR3(4, 5, 0));
  ai->hitEffect = "blood1";
  ai->gibHeight = 1.5f;
  ai->health = 1.0f;
  // The no-effect flag is set, yet the gibs still fly: five to nine of them, each gib1 or gib2
  // with a unit direction, and the object is hidden.
  ai->TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, true, false);
  EXPECT_FALSE(object->visible);
  ASSERT_GE(log->size(), 5u);
  ASSERT_LE(log->size(), 9u);
  for (const racertest::LaunchRecord& gib : *log) {
    EXPECT_TRUE(gib.name == "gib1" || gib.name == "gib2") << gib.name;
    EXPECT_EQ(gib.position, D3DXVECTOR3(4, 5, 1.5f));
    EXPECT_NEAR(gfx::D3DXVec3Length(&gib.direction), 1.0f, 1e-4f);
  }
  EXPECT_EQ(Sent("watch"), Texts{"enemy_death:ogre:4.00:5.00:0.00"});
  // Without gibs allowed the creature stays whole.
  CPSmartPtr<CPGameObject> other = new CPGameObject("other");
  CPCreatureAI whole(other.Get());
  whole.hitEffect = "blood1";
  whole.gibsAllowed = false;
  whole.health = 1.0f;
  log->clear();
  whole.TakeDamage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, true, false);
  EXPECT_TRUE(other->visible);
  EXPECT_TRUE(log->empty());
}

TEST_F(Creature, TheGameObjectsEventsReachTheController) {
  // This is the link made when the fixture built the controller.
  EXPECT_EQ(object->creatureAI, ai.get());
  ai->health = 50.0f;
  ai->hitEffect = "oil1";
  // Damage passes its arguments on: the 32-bit value is the no-effect flag.
  object->Damage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, 1, false);
  EXPECT_EQ(ai->health, 40.0f);
  EXPECT_TRUE(log->empty());
  // With the flag at 0 the oil effect shows. The last argument, true, is passed as the no-message
  // flag, which oil creatures do not heed.
  object->Damage(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, 0, true);
  EXPECT_EQ(ai->health, 30.0f);
  EXPECT_EQ(log->size(), 1u);
  ai->PlayAnimation("fire_in", false, false, 0);
  // AnimateCreature moves fire_in on to fire, as a stop does.
  object->AnimateCreature();
  EXPECT_EQ(ai->GetAnimation().name, "fire");
  PlaceTarget(D3DXVECTOR3(10, 0, 0));
  ai->weaponKind = "plasma";
  // With fire playing and a target placed, UpdateCreature launches the plasma shot.
  object->UpdateCreature();
  EXPECT_EQ(log->back().name, "plazma_shot2");
  // Destroying the controller clears the object's link to it.
  ai.reset();
  EXPECT_EQ(object->creatureAI, nullptr);
}

}  // namespace
