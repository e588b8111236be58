// The racer's weapons: equipping a slot, the kinds and their shots, the
// ammunition in 32-bit floats, the fire rate, the muzzle flares, the rocket
// elevation, the flame ticks and the flame particles' hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PObb.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PCreatureHooks.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PPhysicData.h"
#include "engine/script/PScriptManager.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/BoxedObject.h"
#include "tests/racing/racer/HitRecorder.h"
#include "tests/racing/racer/RecordingShot.h"

using gfx::D3DXVECTOR3;
using scripttest::Texts;

namespace {

constexpr float kPi = 3.1415927f;

// Shot names the weapons launch. SetUp replaces each one with a lone recording template, so Spawn
// clones it and every clone writes to the shared log.
const std::vector<std::string> kGunShots = {"trasser11", "trasser12", "trasser13", "srocket1",
                                            "rocket1",   "plazma",    "gauss1"};

using racingtest::HitRecorder;

using racingtest::Boxed;

// Rate is in shots per second: 4 gives the 0.25 s interval the fire-rate test sees. Bullets are
// launched per trigger step and magazine is the count of bullets in a full load.
SPWeaponInfo Weapon(const std::string& name, int32_t bullets, int32_t magazine, float rate,
                    float damage = 5.0f) {
  SPWeaponInfo w;
  w.name = name;
  w.bulletsPerShot = bullets;
  w.magazineSize = magazine;
  w.fireRate = rate;
  w.damage = damage;
  return w;
}

class Weapons : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    // A fixed seed keeps the random pellet and tracer spread the same in every run.
    win::srand(1);
    // Most tests step weapons in frames of 0.1 s; tests that need other timing set their own.
    g_FrameDelta = 0.1f;
    manager = new CPScriptManager;
    // The gamemenu script loops on Update so it stays alive, and Sent reads the messages queued to
    // it.
    WriteScript("gamemenu", "while true do Update() end");
    WriteList("gamemenu t_system\n");
    ASSERT_TRUE(manager->LoadList());
    kernel->AddTask(manager->GetScript("gamemenu"));
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    // Launches from the shared factory go to these recording templates, so each launch is counted
    // in log.
    log = racertest::RecordTemplates(*GetShotFactory(), kGunShots);
    particles = new CPParticlesManager();
    // Weapons emit into emitters found by these names: casings into "gilze" and flames into
    // "firethrower".
    casings = new CPParticleEmitter("gilze", nullptr, SPEmitterLook{});
    flames = new CPParticleEmitter("firethrower", nullptr, SPEmitterLook{});
    particles->AddEmitter(casings);
    particles->AddEmitter(flames);
    racer = new CPPlayer("car");
    racer->shadow = false;
    // The level forwards the aim only to its player, so the racer is set as that player.
    level->player = racer;
  }
  void TearDown() override {
    racer = nullptr;
    casings = nullptr;
    flames = nullptr;
    particles = nullptr;
    // The level is released before the race singletons and the data manager, then the script
    // manager.
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    delete manager;
    manager = nullptr;
    g_FrameDelta = 0.0f;
    cfg::ResetToDefaults();
    ScriptTest::TearDown();
  }

  // The weapon's model one unit above the racer's origin, with its four
  // flares one unit ahead of it, all hidden; the weapon in slot 0 of the
  // active car and in the weapon table.
  void Install(const SPWeaponInfo& weapon, int32_t slot = 0) {
    CPSmartPtr<CPGameObject> model = new CPGameObject(weapon.name);
    // With the racer at the origin, the model sits at (0, 0, 1) and its flares at (0, -1, 1) in
    // the world. Gun shots are expected to leave from that point.
    model->SetPosition(D3DXVECTOR3(0, 0, 1));
    model->visible = false;
    const std::string flare = "flare_" + weapon.name;
    for (const std::string& name : {flare, flare + "_01", flare + "_02", flare + "_03"}) {
      CPSmartPtr<CPGameObject> f = new CPGameObject(name);
      f->SetPosition(D3DXVECTOR3(0, -1, 0));
      model->AddChild(f);
    }
    racer->AddChild(model);
    racer->SetPosition(D3DXVECTOR3(0, 0, 0));
    // The transform is updated so the child world positions are current before SwitchWeapon.
    racer->UpdateTransform();
    data->weapons.Add(weapon);
    data->activeCar.weapons[slot] = weapon.name;
    racer->currentSlot = slot;
    // SwitchWeapon looks up the slot's name in the weapon table and takes the model, kind, record
    // and flares from it.
    racer->SwitchWeapon();
  }
  // One weapon step aimed at the point, the trigger held.
  void Fire(const D3DXVECTOR3& aim = D3DXVECTOR3(0, -20, 1)) {
    racer->trigger = true;
    // No target is passed, so the aim is the point alone.
    racer->UpdateWeapon(aim, nullptr);
  }
  size_t Shots() const { return log->size(); }
  Texts Sent() const { return scripttest::Queued(manager->GetScript("gamemenu")); }

  CPScriptManager* manager = nullptr;
  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  racertest::LaunchLog log;
  CPSmartPtr<CPParticlesManager> particles;
  CPSmartPtr<CPParticleEmitter> casings, flames;
  CPSmartPtr<CPPlayer> racer;
};

// The match is exact and case-sensitive: "MGUN", "" and "mgun " with a trailing space all fall to
// 9. "mgun2x" and "lgun2x" map to different kinds.
TEST_F(Weapons, TheKindComesFromTheExactName) {
  struct Case {
    const char* name;
    int32_t kind;
  };
  const Case cases[] = {
      {"lgun", 0},        {"mgun", 0},        {"mgun2x", 0}, {"lgun2x", 1},  {"hmgun", 2},
      {"ssrlauncher", 3}, {"rlauncher", 4},   {"plasma", 5}, {"shotgun", 6}, {"autoshotgun", 6},
      {"gauss", 7},       {"firethrower", 8}, {"MGUN", 9},   {"", 9},        {"mgun ", 9}};
  for (const Case& c : cases) EXPECT_EQ(CPPlayer::WeaponKindOf(c.name), c.kind) << c.name;
}

TEST_F(Weapons, SwitchingEquipsTheSlotAndSlotMinusOneDisarms) {
  EXPECT_EQ(racer->currentSlot, 0);
  // Ammunition is kept as a fraction of a full load, so an untouched slot holds 1.0.
  EXPECT_EQ(racer->ammunition[2], 1.0f);
  Install(Weapon("mgun", 1, 30, 10));
  CPSmartPtr<CPGameObject> model = racer->weaponModel;
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetName(), "mgun");
  EXPECT_TRUE(model->visible);
  EXPECT_EQ(racer->weaponKind, CPPlayer::WEAPON_GUN);
  EXPECT_EQ(racer->weaponRecord.magazineSize, 30);
  // The flare index starts at 3, so the first shot shows flare 0 (index 3 + 1, wrapped at 4).
  EXPECT_EQ(racer->flareIndex, 3);
  for (const auto& flare : racer->flareModels) {
    ASSERT_TRUE(flare);
    EXPECT_FALSE(flare->visible);
  }
  // Slot -1 hides and drops the model. The trigger is then refused, and an update still stores the
  // aim but fires nothing and sends nothing.
  racer->currentSlot = -1;
  racer->SwitchWeapon();
  EXPECT_FALSE(model->visible);
  EXPECT_FALSE(racer->weaponModel);
  EXPECT_FALSE(racer->SetTrigger(true));
  racer->trigger = true;
  racer->UpdateWeapon(D3DXVECTOR3(3, 4, 5), nullptr);
  EXPECT_EQ(racer->aimPoint, D3DXVECTOR3(3, 4, 5));
  EXPECT_EQ(Shots(), 0u);
  EXPECT_TRUE(Sent().empty());

  // A name the weapon table lacks leaves the racer unarmed as well.
  data->activeCar.weapons[1] = "blaster9000";
  racer->currentSlot = 1;
  racer->SwitchWeapon();
  EXPECT_FALSE(racer->weaponModel);
  EXPECT_EQ(racer->weaponKind, CPPlayer::WEAPON_NONE);
}

TEST_F(Weapons, AmmunitionIsSpentInFloatsAndTheEmptyFlagStays) {
  struct Case {
    int32_t magazine;
    int shots;
  };
  // A magazine of 10 leaves just under 0.1 after nine shots: the ninth
  // already empties it.
  for (const Case& c : {Case{4, 4}, Case{10, 9}, Case{1, 1}}) {
    SCOPED_TRACE(c.magazine);
    // A new racer for each case starts with full ammunition and no empty flag.
    racer = new CPPlayer("car");
    level->player = racer;
    log->clear();
    // A rate of 1000 keeps the interval below one 0.1 s frame, so every update fires.
    Install(Weapon("mgun", 1, c.magazine, 1000));
    ASSERT_TRUE(racer->SetTrigger(true));
    for (int i = 1; i <= c.shots; ++i) {
      racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
      EXPECT_EQ(Shots(), static_cast<size_t>(i));
      EXPECT_EQ(racer->weaponEmpty, i == c.shots) << "after shot " << i;
    }
    // Once empty, further updates fire nothing and the trigger is refused.
    for (int i = 0; i < 3; ++i) racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
    EXPECT_EQ(Shots(), static_cast<size_t>(c.shots));
    EXPECT_FALSE(racer->SetTrigger(true));
    EXPECT_TRUE(racer->weaponEmpty);
  }
}

TEST_F(Weapons, AGunShotLeavesTheShownFlareWithTheModelAsOwner) {
  Install(Weapon("mgun", 1, 100, 1000, 7.5f));
  for (int shot = 0; shot < 5; ++shot) {
    Fire();
    EXPECT_EQ(racer->flareIndex, shot % 4) << "shot " << shot;
    // Each shot moves the index on by one, wrapping after 3, and only the current flare is shown.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(racer->flareModels[i]->visible, i == shot % 4);
  }
  ASSERT_EQ(Shots(), 5u);
  const racertest::LaunchRecord& first = log->front();
  EXPECT_EQ(first.name, "trasser11");
  EXPECT_EQ(first.position, D3DXVECTOR3(0, -1, 1));
  // The aim (0, -20, 1) is level with the weapon, so the direction is straight along -Y.
  EXPECT_EQ(first.direction, D3DXVECTOR3(0, -1, 0));
  EXPECT_EQ(first.damage, 7.5f);
  EXPECT_EQ(first.owner, racer->weaponModel.Get());
  ASSERT_NE(first.extra, nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(first.extra), 0);
  EXPECT_EQ(casings->GetParticles().size(), 5u);
  // One bullet from a magazine of 100 leaves 1 - 1/100 = 0.99 per shot; five shots leave 0.95.
  EXPECT_NEAR(racer->ammunition[0], 0.95f, 1e-6f);
  // Each shot queues one interface update to the script.
  EXPECT_EQ(Sent(), Texts(5, "update_game_interface"));
}

TEST_F(Weapons, AShotgunFiresItsBulletsWithACasingEachAndSpendsThemAll) {
  Install(Weapon("shotgun", 8, 40, 1000));
  Fire(D3DXVECTOR3(0, -20, 1));
  ASSERT_EQ(Shots(), 8u);
  for (const racertest::LaunchRecord& pellet : *log) {
    EXPECT_EQ(pellet.name, "trasser13");
    EXPECT_NEAR(gfx::D3DXVec3Length(&pellet.direction), 1.0f, 1e-4f);
  }
  EXPECT_EQ(casings->GetParticles().size(), 8u);
  // All 8 bullets come from a magazine of 40: 1 - 8/40 = 0.8, with one casing per bullet.
  EXPECT_NEAR(racer->ammunition[0], 0.8f, 1e-6f);
}

TEST_F(Weapons, AnUnknownKindAimsAndCyclesItsFlaresWithoutFiring) {
  Install(Weapon("blaster", 1, 10, 1000));
  EXPECT_EQ(racer->weaponKind, CPPlayer::WEAPON_NONE);
  for (int i = 0; i < 3; ++i) Fire(D3DXVECTOR3(20, 0, 1));
  EXPECT_EQ(Shots(), 0u);
  // Three steps move the index from 3 to 0, 1 and 2, though no ammunition is spent and no shot is
  // launched.
  EXPECT_EQ(racer->flareIndex, 2);
  EXPECT_EQ(racer->ammunition[0], 1.0f);
  EXPECT_FALSE(racer->weaponEmpty);
  // Turned from the car's forward (-y) to +x: a quarter turn about z.
  gfx::D3DXMATRIX m;
  const gfx::D3DXQUATERNION q = racer->weaponModel->GetRotation();
  gfx::D3DXMatrixRotationQuaternion(&m, &q);
  D3DXVECTOR3 ahead;
  const D3DXVECTOR3 forward(0, -1, 0);
  gfx::D3DXVec3TransformNormal(&ahead, &forward, &m);
  EXPECT_NEAR(ahead.x, 1.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
}

TEST_F(Weapons, TheFireRateAllowsOneShotPerInterval) {
  Install(Weapon("mgun", 1, 1000, 4));
  // Frames of 0.05 s against an interval of 0.25 s mean a gap of at least 5 frames. Forty frames
  // then hold 7 or 8 shots, the first in frame 0.
  g_FrameDelta = 0.05f;
  std::vector<int> frames;
  for (int frame = 0; frame < 40; ++frame) {
    const size_t before = Shots();
    Fire();
    if (Shots() > before) frames.push_back(frame);
  }
  ASSERT_GE(frames.size(), 7u);
  ASSERT_LE(frames.size(), 8u);
  EXPECT_EQ(frames.front(), 0);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 5);
}

TEST_F(Weapons, RocketsTakeTheSteeperElevationForTheDistance) {
  Install(Weapon("rlauncher", 1, 1000, 1000));
  struct Case {
    D3DXVECTOR3 aim;  // the weapon sits at (0, 0, 1)
    float elevation;
  };
  // The field direction.z holds the elevation angle itself. The expected angles fit π/2 -
  // asin(d/29.49)/2 for a horizontal distance d. At d = 10, asin(98/289)/2 is taken from π/2. At
  // 29.49 and beyond, the angle is π/4. Straight above, with d = 0, it is π/2.
  const Case cases[] = {
      {D3DXVECTOR3(0, -29.49f, 1), kPi / 4},
      {D3DXVECTOR3(0, -100, 1), kPi / 4},
      {D3DXVECTOR3(0, 0, 9), kPi / 2},  // straight above
      {D3DXVECTOR3(0, -10, 1), kPi / 2 - std::asin(98.0f / 289.0f) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aim.y);
    log->clear();
    Fire(c.aim);
    ASSERT_EQ(Shots(), 1u);
    EXPECT_EQ(log->front().name, "rocket1");
    EXPECT_NEAR(log->front().direction.z, c.elevation, 1e-4f) << "the angle itself";
  }
}

TEST_F(Weapons, PlasmaLeavesFromTheOriginWithTheFlareAsOwner) {
  Install(Weapon("plasma", 1, 1000, 1000));
  Fire();
  ASSERT_EQ(Shots(), 1u);
  EXPECT_EQ(log->front().name, "plazma");
  // Plasma leaves from the racer's origin, not from the flare, and throws no casing.
  EXPECT_EQ(log->front().position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(log->front().direction, D3DXVECTOR3(0, -1, 0));
  EXPECT_EQ(log->front().owner, racer->flareModels[0].Get());
  EXPECT_TRUE(casings->GetParticles().empty());
}

TEST_F(Weapons, FlameTicksComeEveryFifthOfASecondAndBurnEachObjectOnce) {
  Install(Weapon("firethrower", 1, 1000, 1000, 3.0f));
  HitRecorder hooks;
  CPSmartPtr<CPGameObject> crate =
      Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("crate")), D3DXVECTOR3(0, -5, 0));
  crate->creatureAI = &hooks;
  // The flame thrower also fires through the trigger; ticks come every 0.2 s.
  ASSERT_TRUE(racer->SetTrigger(true));
  g_FrameDelta = 0.05f;
  // Touched twice before the update: one burn set entry.
  racer->AddToBurnSet(crate.Get());
  // The burn set keeps one entry per object however often the object is added.
  racer->AddToBurnSet(crate.Get());
  EXPECT_EQ(racer->burnSet.size(), 1u);
  racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
  ASSERT_EQ(hooks.hits.size(), 1u) << "the first tick comes in the same update";
  // With the racer at the origin, the hit point and the hit direction both equal the crate's
  // position.
  EXPECT_EQ(hooks.hits[0].point, D3DXVECTOR3(0, -5, 0));
  EXPECT_EQ(hooks.hits[0].direction, D3DXVECTOR3(0, -5, 0));
  EXPECT_EQ(hooks.hits[0].amount, 3.0f);
  // Each update empties the burn set, whether or not a tick came in it.
  EXPECT_TRUE(racer->burnSet.empty());
  // 0.15 left: no tick, and the touch is forgotten.
  racer->AddToBurnSet(crate.Get());
  racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
  EXPECT_EQ(hooks.hits.size(), 1u);
  EXPECT_TRUE(racer->burnSet.empty());
  // 0.1 left: a frame of 0.55 s spans three ticks, with or without the
  // trigger.
  racer->trigger = false;
  racer->AddToBurnSet(crate.Get());
  g_FrameDelta = 0.55f;
  racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
  // The ticks fall at 0.1, 0.3 and 0.5 s into the frame, each burning the crate once: 1 + 3 = 4
  // hits.
  EXPECT_EQ(hooks.hits.size(), 4u);
  crate->creatureAI = nullptr;
}

TEST_F(Weapons, FlameParticlesGatherWhatTheyTouchAndAreSpent) {
  Install(Weapon("firethrower", 1, 1000, 1000));
  const CPSmartPtr<CPGameObject> crossed =
      Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("crossed")), D3DXVECTOR3(0, -4, 0), 0.5f);
  const CPSmartPtr<CPGameObject> touched =
      Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("touched")), D3DXVECTOR3(1.2f, -6, 0), 0.5f);
  // In the tree and in the first list: the sphere query names it twice.
  level->branchTree = new CPLevelBranch();
  // Building the tree from "touched" and splitting it puts that object in the tree as well as in
  // the objects list.
  level->branchTree->Build({touched});
  level->branchTree->Split(0);
  level->objects = {crossed, touched};

  SPEmitterParticle particle{};
  particle.previous = D3DXVECTOR3(0, -2, 0);
  particle.position = D3DXVECTOR3(0, -6, 0);
  particle.size = 1.0f;
  CPPlayer::FlameHitCallback(*racer, particle);
  // Age 1000 spends the particle once it has touched something.
  EXPECT_EQ(particle.age, 1000.0f);
  ASSERT_EQ(racer->burnSet.size(), 2u);
  // The burn set keeps the order of the query, and the object named twice is kept only once.
  EXPECT_EQ(racer->burnSet[0].Get(), crossed.Get());
  EXPECT_EQ(racer->burnSet[1].Get(), touched.Get());

  // Far from everything, only the racer itself is near: nothing is burnt.
  racer->burnSet.clear();
  SPEmitterParticle own{};
  own.previous = own.position = D3DXVECTOR3(0, 0, 0);
  own.size = 0.5f;
  // A particle at the racer's own origin touches only the racer, which is never added, so the age
  // stays at 0.
  CPPlayer::FlameHitCallback(*racer, own);
  EXPECT_TRUE(racer->burnSet.empty());
  EXPECT_EQ(own.age, 0.0f);
}

TEST_F(Weapons, TheFlameThrowerEmitsFlamesThatReportTheirTouchesToTheRacer) {
  Install(Weapon("firethrower", 1, 1000, 1000));
  const CPSmartPtr<CPGameObject> crate =
      Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("crate")), D3DXVECTOR3(0, -3, 1), 0.8f);
  level->objects = {crate};
  Fire();
  ASSERT_EQ(flames->GetParticles().size(), 1u);
  const SPEmitterParticle& flame = flames->GetParticles().front();
  // The flame leaves the flare at (0, -1, 1) at speed 14 and reports to the racer; no shot is
  // launched.
  EXPECT_EQ(flame.position, D3DXVECTOR3(0, -1, 1));
  EXPECT_NEAR(gfx::D3DXVec3Length(&flame.velocity), 14.0f, 1e-3f);
  EXPECT_EQ(flame.hitCallback.owner.Get(), racer.Get());
  EXPECT_EQ(Shots(), 0u);
  g_FrameDelta = 0.15f;  // 2.1 units: into the crate
  // The particle update runs the hit callback, which puts the crate in the racer's burn set.
  particles->Update();
  ASSERT_EQ(racer->burnSet.size(), 1u);
  EXPECT_EQ(racer->burnSet[0].Get(), crate.Get());
  EXPECT_TRUE(flames->GetParticles().empty()) << "a flame that touched something is spent";
  particles->Clear();
}

}  // namespace

namespace {

TEST_F(Weapons, TheHeavyGunSpinsItsBarrelWhileFiringAndSpreadsItsTracers) {
  Install(Weapon("hmgun", 1, 1000, 1000));
  CPSmartPtr<CPGameObject> barrel = new CPGameObject("stvol");
  racer->weaponModel->AddChild(barrel);
  // Ten steps of 0.1 s turn the barrel to 10.5, which is 1.05 per step, about the y axis.
  for (int i = 0; i < 10; ++i) Fire(D3DXVECTOR3(0, -20, 1));
  EXPECT_NEAR(racer->barrelAngle, 10.5f, 1e-4f);
  gfx::D3DXQUATERNION expected;
  const D3DXVECTOR3 axis(0, 1, 0);
  gfx::D3DXQuaternionRotationAxis(&expected, &axis, racer->barrelAngle);
  EXPECT_EQ(barrel->GetRotation(), expected);
  ASSERT_EQ(Shots(), 10u);
  for (const racertest::LaunchRecord& tracer : *log) {
    EXPECT_EQ(tracer.name, "trasser12");
    // Each tracer leaves within about 0.1 rad of the -Y aim: -y must be above cos(0.1001).
    EXPECT_GT(-tracer.direction.y, std::cos(0.1001f)) << "within the spread around the aim";
  }
  // Without the trigger the barrel rests.
  racer->trigger = false;
  racer->UpdateWeapon(D3DXVECTOR3(0, -20, 1), nullptr);
  EXPECT_NEAR(racer->barrelAngle, 10.5f, 1e-4f);
  EXPECT_EQ(casings->GetParticles().size(), 10u);
}

TEST_F(Weapons, OnlyATargetWithABodyIsAimedAtInHeight) {
  Install(Weapon("gauss", 1, 1000, 1000));
  CPSmartPtr<CPGameObject> tower =
      Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("tower")), D3DXVECTOR3(0, -10, 11));
  racer->trigger = true;
  // The target is 10 higher than the weapon but has no physics body, so the shot stays level.
  racer->UpdateWeapon(D3DXVECTOR3(0, -10, 11), tower);
  ASSERT_EQ(Shots(), 1u);
  EXPECT_EQ(log->back().name, "gauss1");
  EXPECT_EQ(log->back().direction, D3DXVECTOR3(0, -1, 0)) << "no body: level";
  // A body stub that does nothing; the only thing that counts is that the target has one.
  struct StillBody : CPPhysicBody {
    void SetPosition(const D3DXVECTOR3&) override {}
    void SetRotation(const gfx::D3DXQUATERNION&) override {}
    bool IsActive() const override { return false; }
    void SetActive(bool) override {}
  } body;
  // With an animated body set, the weapon aims in height at the box's centre.
  tower->physicData = new CPPhysicData(tower.Get());
  tower->physicData->animatedBody = &body;
  racer->UpdateWeapon(D3DXVECTOR3(0, -10, 11), tower);
  ASSERT_EQ(Shots(), 2u);
  // From (0, -1, 1) towards the box's centre 10 higher than the weapon.
  D3DXVECTOR3 expected(0, -10, 10);
  gfx::D3DXVec3Normalize(&expected, &expected);
  EXPECT_NEAR(log->back().direction.y, expected.y, 1e-5f);
  EXPECT_NEAR(log->back().direction.z, expected.z, 1e-5f);
  // The pointer to the stack body is cleared before the body goes out of scope.
  tower->physicData->animatedBody = nullptr;
}

TEST_F(Weapons, TheLevelPassesTheAimToThePlayersRacer) {
  Install(Weapon("mgun", 1, 1000, 1000));
  CPSmartPtr<CPGameObject> target = new CPGameObject("target");
  // The level passes the aim to its player's racer and keeps no reference to the target.
  level->SetWeaponPos(D3DXVECTOR3(7, 8, 9), target);
  EXPECT_EQ(racer->aimPoint, D3DXVECTOR3(7, 8, 9));
  EXPECT_EQ(target->GetRefCount(), 1) << "the level keeps no reference";
  level->player = nullptr;
  // With no player the call does nothing: the aim and the target's count stay as they were.
  level->SetWeaponPos(D3DXVECTOR3(1, 1, 1), target);
  EXPECT_EQ(racer->aimPoint, D3DXVECTOR3(7, 8, 9));
  EXPECT_EQ(target->GetRefCount(), 1);
}

}  // namespace
