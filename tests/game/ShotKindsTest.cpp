// The weapons file's five shot kinds: straight shots and rockets with
// their hit reports ("shot"), impact weapons, trails, homing and ranges,
// and the two explosions with their picture grid, fading light and debris.
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptManager.h"
#include "game/PLevel.h"
#include "game/PLevelFile.h"
#include "game/PShotGExplosion.h"
#include "game/PShotRocket.h"
#include "game/PShotSExplosion.h"
#include "game/PShotSRocket.h"
#include "game/PShotSimple.h"
#include "game/PWeaponsSystem.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/game/LevelDrawFixture.h"

namespace {

using gfx::D3DXVECTOR3;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr float kPi = 3.1415927f;

// A script that keeps the commands it is sent unread.
const char* const kIdleScript = "while true do Update() end\n";

// Fixture for shot tests: it writes meshes, scripts, particle kinds and a weapons file into the
// test folder, then starts a kernel, scripts, particles, the weapons system and a level holding
// only an endlevel object. Tests fire shots through the weapons system and step them by hand with
// g_FrameDelta as the frame time.
class ShotKinds : public resourcetest::ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    // Nothing moves until a test sets its own frame time; Update scales every step by this global.
    g_FrameDelta = 0.0f;
    // The test function table is the only one registered, so the scripts' commands can be read
    // back through scripttest::QueuedCommands.
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);

    // The shots' mesh, a target of side 1 around its origin, the player.
    resourcetest::SPMeshRecord square = resourcetest::Triangle("target");
    square.boxes = {{gfx::D3DXVECTOR4(0, 0, 0, 1), gfx::D3DXVECTOR4(0.5f, 0.5f, 0.5f, 1)}};
    WriteMesh("target.msh", {square});
    WriteRdf("target.rdf", "mesh = target.msh\n[target]\neffectfile = simple.fx\n");
    WriteRdf("player.rdf", "mesh = target.msh\n[target]\neffectfile = simple.fx\n");
    WriteMesh("bolt.msh", {resourcetest::Triangle("bolt")});
    // The shots' own mesh is written with collision = 0, unlike the target and the player.
    WriteRdf("bolt.rdf", "mesh = bolt.msh\n[bolt]\neffectfile = simple.fx\ncollision = 0\n");
    for (const char* name : {"enemy", "player"})
      WriteData(std::string("Data/Scripts/") + name + ".lua", kIdleScript);
    WriteData("Data/Scripts/list.dat", "enemy t_level\nplayer t_level\n");
    // trail feeds the rockets' trails and gib1 the debris explosion's gib trails; neither kind
    // need exist before its first particle, which Particles handles.
    WriteData("Data/particles.dat", "trail error.tga simple.fx\ngib1 error.tga simple.fx\n");
    // Fields as the tests read them: name, kind, then a simple shot's mesh, target word, speed,
    // damage and impact weapon; rockets add trail kind, trail size and trail lifetime. An
    // s_explosion has texture, grid columns and rows, pictures a second, quad half-size, quad
    // count, shrink and step back per quad, and light colour. g_explosion has meshes, texture and
    // the same fields.
    WriteData("Data/weapons.dat",
              "shot simple bolt.rdf;enemy;10;10;boom;none\n"
              "enemy_shot simple bolt.rdf;player;10;3;boom;none\n"
              "rocket rocket bolt.rdf;enemy;6;2;boom;trail;0.2;0.6;none\n"
              "homing srocket bolt.rdf;enemy;1;2;boom;trail;0.2;0.6;none\n"
              "boom s_explosion error.tga;4;4;16;1.0;3;0.25;0.1;1,0.5,0.25;none\n"
              "debris g_explosion bolt,bolt;error.tga;2;2;4;1.0;1;0;0;1,1,1;none\n");

    g_AppActive = true;
    kernel_ = std::make_unique<CPKernel>();
    scripts_ = std::make_unique<CPScriptManager>();
    ASSERT_TRUE(scripts_->LoadList());
    // Scripts hear commands while they run.
    for (const char* name : {"enemy", "player"}) ASSERT_TRUE(kernel_->AddTask(scripts_->GetScript(name)));
    particles_ = std::make_unique<CPParticlesManager>();
    ASSERT_TRUE(particles_->Start());
    weapons_ = std::make_unique<CPWeaponsSystem>();
    // Start's stderr is kept so the first test can check that no line was rejected as an unknown
    // shot kind.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(weapons_->Start());
    weaponsLog_ = testing::internal::GetCapturedStderr();

    level_ = std::make_unique<CPLevel>();
    // The level holds only an endlevel object far down at y = -110; the writer's own file name
    // does not matter because only its buffer is written out.
    levelfile::SPLevelData data;
    data.objects = {{"endlevel", levelfile::Translation(0, -110, 0)}};
    CPDataFileWriter out("unused");
    levelfile::WriteLevel(out, data);
    WriteBytes("Data/Levels/shots.lvl", out.GetBuffer());
    // The load's messages are captured and thrown away.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(level_->Load("shots.lvl"));
    testing::internal::GetCapturedStderr();
    level_->Start();
    // The player gets the idle script after Start so its hits queue commands under "player".
    level_->GetPlayer()->SetScript(scripts_->GetScript("player"));
  }
  // Smart pointers are dropped first and the systems are reset roughly in reverse of their
  // creation.
  void TearDown() override {
    enemy_ = path_ = nullptr;
    level_.reset();
    weapons_.reset();
    particles_.reset();
    scripts_.reset();
    kernel_.reset();
    // Six collection passes run one after another; a single pass is not relied on to free
    // everything.
    for (int i = 0; i < 6; ++i) CollectGarbage();
    ClearScriptFunctionTables();
    // The frame time is global, so it is put back to zero for the tests that follow.
    g_FrameDelta = 0.0f;
    ResourceManagerTest::TearDown();
  }

  // A flying enemy with the script "enemy", its box around (x, y).
  void AddEnemy(float x, float y) {
    // The enemy is a target, a box of side 1 around (x, y), with the "enemy" script, so its hit
    // reports can be read back as commands.
    enemy_ = resources_->LoadRenderObject("target.rdf", 10);
    gfx::D3DXMATRIX at;
    gfx::D3DXMatrixTranslation(&at, x, y, 0);
    enemy_->Place(at);
    enemy_->SetScript(scripts_->GetScript("enemy"));
    path_ = new CPGameObject("path");
    // The level takes the enemy through AddFollower with path_ as its path object; RemoveEnemy
    // later takes it out again.
    level_->AddFollower(path_.Get(), enemy_);
  }
  void PlacePlayer(float x, float y) {
    gfx::D3DXMATRIX at;
    gfx::D3DXMatrixTranslation(&at, x, y, 0);
    level_->GetPlayer()->Place(at);
  }
  template <class T>
  T* Fire(const std::string& weapon, const D3DXVECTOR3& at, const D3DXVECTOR3& direction) {
    weapons_->Fire(weapon, at, direction);
    // Relies on Fire appending the new shot at the back of the live list; the result is null when
    // that shot is not a T.
    return dynamic_cast<T*>(weapons_->GetLiveShots().back().Get());
  }
  size_t Particles(const char* kind) const {
    CPParticlesObject* object = particles_->GetKind(kind);
    // A kind that has made no particles yet counts as zero.
    return object ? object->GetParticles().size() : 0;
  }
  static std::string Address(const CPGameObject* object) {
    // Hit reports name objects by their address as a decimal integer, so the expected commands are
    // built the same way.
    return std::to_string(reinterpret_cast<intptr_t>(object));
  }

  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPScriptManager> scripts_;
  std::unique_ptr<CPParticlesManager> particles_;
  std::unique_ptr<CPWeaponsSystem> weapons_;
  std::unique_ptr<CPLevel> level_;
  CPSmartPtr<CPGameObject> enemy_, path_;
  std::string weaponsLog_;
};

TEST_F(ShotKinds, TheWeaponsFileMakesEachKindByItsWord) {
  EXPECT_THAT(weaponsLog_, Not(HasSubstr("unknown shot kind")));
  struct Case {
    const char* weapon;
    const char* kind;
  };
  for (const Case& c : {Case{"shot", "simple"}, Case{"rocket", "rocket"}, Case{"homing", "srocket"},
                        Case{"boom", "s_explosion"}, Case{"debris", "g_explosion"}}) {
    const CPShot* prototype = weapons_->FindPool(c.weapon)->front().Get();
    // The casts run from the most derived class down. A rocket also casts to CPShotSimple (the hit
    // test steps one as such), so testing Simple first would misname it.
    const std::string kind = dynamic_cast<const CPShotSRocket*>(prototype)      ? "srocket"
                             : dynamic_cast<const CPShotRocket*>(prototype)     ? "rocket"
                             : dynamic_cast<const CPShotSimple*>(prototype)     ? "simple"
                             : dynamic_cast<const CPShotGExplosion*>(prototype) ? "g_explosion"
                             : dynamic_cast<const CPShotSExplosion*>(prototype) ? "s_explosion"
                                                                                : "?";
    EXPECT_EQ(kind, c.kind) << c.weapon;
  }
  // The prototype takes its name "bolt" from the object in bolt.rdf, not from the weapon name;
  // speed 10 and damage 3 come from enemy_shot's line.
  auto* simple = static_cast<CPShotSimple*>(weapons_->FindPool("enemy_shot")->front().Get());
  EXPECT_EQ(simple->name, "bolt");
  EXPECT_TRUE(simple->TargetsPlayer());
  EXPECT_EQ(simple->GetSpeed(), 10.0f);
  EXPECT_EQ(simple->GetDamage(), 3.0f);
  EXPECT_EQ(simple->GetImpactWeapon(), "boom");
  auto* rocket = static_cast<CPShotRocket*>(weapons_->FindPool("rocket")->front().Get());
  EXPECT_FALSE(rocket->TargetsPlayer());
  EXPECT_EQ(rocket->GetTrailName(), "trail");
  EXPECT_FLOAT_EQ(rocket->GetTrailSize(), 0.2f);
  EXPECT_FLOAT_EQ(rocket->GetTrailLifetime(), 0.6f);
  // A clone carries the parameters.
  CPSmartPtr<CPShot> clone = rocket->Clone();
  auto* copy = dynamic_cast<CPShotRocket*>(clone.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTrailName(), "trail");
  EXPECT_EQ(copy->GetDamage(), 2.0f);
  EXPECT_EQ(copy->GetVertexCount(), rocket->GetVertexCount());
}

TEST_F(ShotKinds, TheDemoWeaponsAreAllKindsTheGameKnows) {
  // Copies the repository's own weapons file into the test folder so the game's real lines go
  // through the same parser.
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/weapons.dat", std::ios::binary);
  ASSERT_TRUE(in);
  WriteData("Data/weapons.dat",
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  CPWeaponsSystem demo;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(demo.Start());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("unknown shot kind")));
  EXPECT_GE(demo.GetPools().Size(), 8u);
}

TEST_F(ShotKinds, ASimpleShotOfSpeedTenMovesATenthInAHundredthOfASecond) {
  // Speed 10 over 0.01 s gives a 0.1 step along (0, -1, 0), which shows in the position, in the
  // world matrix's y translation and in the distance travelled.
  auto* shot = Fire<CPShotSimple>("shot", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  ASSERT_NE(shot, nullptr);
  g_FrameDelta = 0.01f;
  EXPECT_TRUE(shot->Update());
  EXPECT_NEAR(shot->GetPosition().y, -0.1f, 1e-6f);
  EXPECT_EQ(shot->GetPosition().x, 0.0f);
  EXPECT_NEAR(shot->worldMatrix._42, -0.1f, 1e-6f);
  EXPECT_NEAR(shot->GetTravelled(), 0.1f, 1e-6f);
}

TEST_F(ShotKinds, AfterTheStopAShotFliesThroughEverythingAndEndsByItsRange) {
  AddEnemy(0, -3);
  // With the level stopped nothing is hit and the play field ends nothing, so only the range can
  // end the shot.
  level_->Stop();
  auto* shot = Fire<CPShotSimple>("shot", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  // At speed 10 and 0.5 s, ten frames cover 50 units, still within range; the eleventh reaches 55
  // and ends the shot.
  g_FrameDelta = 0.5f;                                            // 5 units a frame
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(shot->Update()) << i;  // 50 units: not beyond
  EXPECT_FALSE(shot->Update());
  EXPECT_THAT(scripttest::QueuedCommands("enemy"), testing::IsEmpty());
  // A shot with no direction ends by its range too.
  auto* still = Fire<CPShotSimple>("shot", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  // The still shot never moves yet also ends after ten frames, so its range is counted as speed
  // times time, not as distance moved.
  int frames = 0;
  while (still->Update()) ++frames;
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(still->GetPosition(), D3DXVECTOR3(0, 0, 0));
}

TEST_F(ShotKinds, AShotLeavingThePlayFieldEndsSilently) {
  auto* shot = Fire<CPShotSimple>("shot", D3DXVECTOR3(7.6f, 0, 0), D3DXVECTOR3(0, -1, 0));
  g_FrameDelta = 0.01f;
  // Counted after the Fire, so an unchanged count means no impact weapon was fired.
  const size_t live = weapons_->GetLiveShots().size();
  EXPECT_FALSE(shot->Update());
  EXPECT_EQ(weapons_->GetLiveShots().size(), live);  // no impact
}

TEST_F(ShotKinds, HitsAreReportedToTheHitObjectsScriptAndTheImpactFiresAFullStepOn) {
  // The enemy's box spans y from -1.5 to -0.5 at x = 0.
  AddEnemy(0, -1);
  struct Case {
    const char* weapon;
    const char* tail;  // after "root,hit,"
  };
  // The simple shot's report ends with damage and its target word; the rocket's ends with damage
  // only.
  for (const Case& c : {Case{"shot", "10.000000:enemy"}, Case{"rocket", "2.000000"}}) {
    const size_t told = scripttest::QueuedCommands("enemy").size();
    const size_t live = weapons_->GetLiveShots().size();
    auto* shot = Fire<CPShotSimple>(c.weapon, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
    // Steps are 1 unit for the shot (speed 10) and 0.6 for the rocket (speed 6).
    g_FrameDelta = 0.1f;
    while (shot->Update()) {
    }
    const std::string who = Address(enemy_.Get());
    ASSERT_EQ(scripttest::QueuedCommands("enemy").size(), told + 1) << c.weapon;
    EXPECT_EQ(scripttest::QueuedCommands("enemy").back(), "shot:" + who + ":" + who + ":" + c.tail)
        << c.weapon;
    // The impact weapon: an explosion where the full step of the hitting
    // frame ends, not at the hit.
    ASSERT_EQ(weapons_->GetLiveShots().size(), live + 2) << c.weapon;
    auto* boom = dynamic_cast<CPShotSExplosion*>(weapons_->GetLiveShots().back().Get());
    ASSERT_NE(boom, nullptr);
    // The shot ends at -1 (one step of 1) and the rocket at -0.6 (one step of 0.6), both past the
    // box edge at -0.5 and whole steps from the origin, so the impact is placed at the step's end
    // rather than at the edge.
    EXPECT_NEAR(boom->GetPosition().y, shot->GetPosition().y, 1e-5f);
    EXPECT_NEAR(std::fmod(-shot->GetPosition().y, shot->GetSpeed() * 0.1f), 0.0f, 1e-4f);
    EXPECT_LT(shot->GetPosition().y, -0.5f);
  }

  // A shot at the player reports the player with the word "player".
  PlacePlayer(0, 1);
  auto* shot = Fire<CPShotSimple>("enemy_shot", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  g_FrameDelta = 0.1f;
  while (shot->Update()) {
  }
  const std::string player = Address(level_->GetPlayer().Get());
  EXPECT_THAT(scripttest::QueuedCommands("player"),
              testing::Contains("shot:" + player + ":" + player + ":3.000000:player"));
}

TEST_F(ShotKinds, ARocketLeavesATrailParticleEverySecondFrameAtStepsOfSixHundredths) {
  auto* rocket = Fire<CPShotRocket>("rocket", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  // A particle appears on the second, fourth and sixth frames; the first is at -0.06, where the
  // rocket stood after frame one, before frame two's move.
  g_FrameDelta = 0.01f;  // speed 6: 0.06 a frame
  std::vector<size_t> counts;
  for (int i = 0; i < 6; ++i) {
    rocket->Update();
    counts.push_back(Particles("trail"));
  }
  EXPECT_THAT(counts, ElementsAre(0u, 1u, 1u, 2u, 2u, 3u));
  // Each where the rocket was before that frame's move.
  const auto& particles = particles_->GetKind("trail")->GetParticles();
  EXPECT_NEAR(particles[0].position.y, -0.06f, 1e-5f);
  EXPECT_FLOAT_EQ(particles[0].size, 0.2f);
  EXPECT_FLOAT_EQ(particles[0].lifetime, 0.6f);
}

TEST_F(ShotKinds, AHomingRocketFliesStraightThenTurnsAtMostThreeRadiansASecond) {
  // The enemy sits at (6, 0) while the rocket flies down from the origin, so it is never hit.
  AddEnemy(6, 0);  // off to the side, never in the way
  auto* rocket = Fire<CPShotSRocket>("homing", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  g_FrameDelta = 0.125f;
  rocket->Update();
  rocket->Update();  // 0.25 s: straight on
  EXPECT_EQ(rocket->GetDirection(), D3DXVECTOR3(0, -1, 0));
  EXPECT_FALSE(rocket->GetTarget());
  // The turn is measured from straight down by atan2(x, -y): three radians a second times 0.125 s
  // gives 0.375.
  rocket->Update();  // 0.375 s: the turn starts, at most 3 x 0.125
  EXPECT_EQ(rocket->GetTarget().Get(), enemy_.Get());
  const float turned = std::atan2(rocket->GetDirection().x, -rocket->GetDirection().y);
  EXPECT_NEAR(std::fabs(turned), 0.375f, 1e-4f);
  // Towards the enemy at +x.
  EXPECT_GT(rocket->GetDirection().x, 0.0f);

  // A killed target is forgotten and no other flies: it heads for
  // (0, -1000, 0).
  level_->RemoveEnemy(enemy_);
  // Eight frames of 0.125 s give a full second of turning back towards straight down.
  for (int i = 0; i < 8; ++i) rocket->Update();
  EXPECT_FALSE(rocket->GetTarget());
  EXPECT_NEAR(rocket->GetDirection().y, -1.0f, 1e-3f);
}

TEST_F(ShotKinds, AHomingRocketFiresItsImpactOneStepBeyondTwentyUnits) {
  level_->Stop();  // nothing is hit, the field does not end it
  auto* rocket = Fire<CPShotSRocket>("homing", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  // Ten frames reach -20; the eleventh passes twenty units, and both the rocket and its explosion
  // end one more step on, at -24.
  g_FrameDelta = 2.0f;  // speed 1: two units a frame, straight (no target) down
  int frames = 0;
  while (rocket->Update()) ++frames;
  EXPECT_EQ(frames, 10);  // 22 > 20 in the eleventh
  EXPECT_NEAR(rocket->GetPosition().y, -24.0f, 1e-3f);
  auto* boom = dynamic_cast<CPShotSExplosion*>(weapons_->GetLiveShots().back().Get());
  ASSERT_NE(boom, nullptr);
  EXPECT_NEAR(boom->GetPosition().y, -24.0f, 1e-3f);
}

TEST_F(ShotKinds, AFourByFourGridAtSixteenFramesASecondShowsSixteenPicturesWithAFadingLight) {
  // Fired at (1, 2) heading down, so half a unit back along its way is y = 2.5.
  auto* boom = Fire<CPShotSExplosion>("boom", D3DXVECTOR3(1, 2, 0), D3DXVECTOR3(0, -1, 0));
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->GetFrameCount(), 16);
  EXPECT_EQ(boom->GetLight().Type, gfx::D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(boom->GetLight().Range, 3.0f);
  EXPECT_FLOAT_EQ(boom->GetLight().Attenuation1, 0.33333334f);
  // Half a unit back along the way the shot came.
  EXPECT_FLOAT_EQ(boom->GetLight().Position.y, 2.5f);
  // One picture per update at 16 a second. For picture 5 the fade is 11/16 = 0.6875, so red is
  // 0.6875 and green 0.34375.
  g_FrameDelta = 1.0f / 16;
  for (int picture = 0; picture < 16; ++picture) {
    ASSERT_TRUE(boom->Update()) << picture;
    const float fade = static_cast<float>(16 - picture) / 16;
    EXPECT_FLOAT_EQ(boom->GetLight().Diffuse.r, fade * 1.0f) << picture;
    EXPECT_FLOAT_EQ(boom->GetLight().Diffuse.g, fade * 0.5f) << picture;
    EXPECT_FLOAT_EQ(boom->GetLight().Specular.b, fade * 0.25f) << picture;
    // The picture's rectangle on every quad, row by row.
    const float left = static_cast<float>(picture % 4) / 4, top = static_cast<float>(picture / 4) / 4;
    for (int quad = 0; quad < 3; ++quad) {
      EXPECT_FLOAT_EQ(boom->worldVertices[quad * 4].u, left);
      EXPECT_FLOAT_EQ(boom->worldVertices[quad * 4].v, top);
      EXPECT_FLOAT_EQ(boom->worldVertices[quad * 4 + 2].u, left + 0.25f);
      EXPECT_FLOAT_EQ(boom->worldVertices[quad * 4 + 2].v, top + 0.25f);
    }
  }
  // A seventeenth update runs past all sixteen pictures and ends the explosion.
  EXPECT_FALSE(boom->Update());
  // Placed where it was fired.
  EXPECT_FLOAT_EQ(boom->worldMatrix._41, 1.0f);
  EXPECT_FLOAT_EQ(boom->worldMatrix._42, 2.0f);
}

TEST_F(ShotKinds, TheQuadsShrinkAndStepBackAndAreTurnedAtRandom) {
  auto* boom = Fire<CPShotSExplosion>("boom", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  ASSERT_EQ(boom->GetQuadCount(), 3);
  ASSERT_EQ(boom->GetVertexCount(), 12);
  ASSERT_EQ(boom->GetIndexCount(), 18);
  // The second quad repeats the first quad's index pattern 0, 1, 2, 0, 2, 3, offset by its four
  // vertices.
  EXPECT_THAT(std::vector<uint16_t>(boom->indices.begin() + 6, boom->indices.begin() + 12),
              ElementsAre(4, 5, 6, 4, 6, 7));
  // The turn is random, so only each corner's distance from the centre is checked: half-sizes 1,
  // 0.75 and 0.5 give distances of √2, 0.75√2 and 0.5√2, at depths 0, 0.1 and 0.2.
  for (int quad = 0; quad < 3; ++quad) {
    const SPVertex& corner = boom->modelVertices[quad * 4];
    const float half = 1.0f - 0.25f * static_cast<float>(quad);
    EXPECT_NEAR(std::hypot(corner.x, corner.y), half * std::sqrt(2.0f), 1e-5f) << quad;
    EXPECT_NEAR(corner.z, 0.1f * static_cast<float>(quad), 1e-6f) << quad;
  }
}

TEST_F(ShotKinds, ExplosionEdgeCases) {
  WriteData("Data/weapons.dat",
            "flat s_explosion error.tga;0;4;16;1;1;0;0;1,1,1;none\n"
            "dark s_explosion error.tga;1;1;16;0;1;0;0;1,1,1;none\n"
            "frozen s_explosion error.tga;2;2;0;1;1;0;0;1,1,1;none\n");
  // A separate weapons system reads the rewritten file; the fixture's own one has already started
  // from the earlier file.
  CPWeaponsSystem weapons;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(weapons.Start());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("grid of 0 x 4 pictures"));
  EXPECT_THAT(log, HasSubstr("sheds no light"));
  g_FrameDelta = 0.1f;

  // No pictures: over at once.
  weapons.Fire("flat", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  EXPECT_FALSE(weapons.GetLiveShots().back()->Update());

  // Size 0: pictures, no light.
  weapons.Fire("dark", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  auto* dark = static_cast<CPShotSExplosion*>(weapons.GetLiveShots().back().Get());
  EXPECT_FALSE(dark->HasLight());
  // Even with no light, its attenuation stays a finite number.
  EXPECT_TRUE(std::isfinite(dark->GetLight().Attenuation1));
  EXPECT_TRUE(dark->Update());

  // 0 frames a second: stays until the shots are cleared.
  weapons.Fire("frozen", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  auto* frozen = weapons.GetLiveShots().back().Get();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(frozen->Update());
  weapons.ClearShots();
  EXPECT_TRUE(weapons.GetLiveShots().empty());
}

TEST_F(ShotKinds, ExplosionsAreNeverStaticGeometry) {
  // Their quads turn and change pictures every frame, so no batch of
  // geometry written once may take them: the prototypes, the shots fired
  // from them and their clones all say so.
  for (const char* weapon : {"boom", "debris"}) {
    const CPShot* prototype = weapons_->FindPool(weapon)->front().Get();
    EXPECT_FALSE(prototype->staticGeometry) << weapon;
    CPShot* fired = Fire<CPShot>(weapon, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
    ASSERT_NE(fired, nullptr) << weapon;
    EXPECT_FALSE(fired->staticGeometry) << weapon;
    EXPECT_FALSE(fired->Clone()->staticGeometry) << weapon;
  }
  // A newly made explosion, before any weapons line fills it.
  CPSmartPtr<CPShot> fresh(new CPShotSExplosion("fresh"));
  EXPECT_FALSE(fresh->staticGeometry);
  CPSmartPtr<CPShot> freshDebris(new CPShotGExplosion("fresh"));
  EXPECT_FALSE(freshDebris->staticGeometry);
}

TEST_F(ShotKinds, ADebrisExplosionThrowsItsMeshesWithGibTrails) {
  auto* boom = Fire<CPShotGExplosion>("debris", D3DXVECTOR3(2, -1, 0), D3DXVECTOR3(0, -1, 0));
  ASSERT_NE(boom, nullptr);
  ASSERT_EQ(boom->children.size(), 2u);
  EXPECT_EQ(boom->GetFrameCount(), 4);
  ASSERT_EQ(boom->GetVelocities().size(), 2u);
  // Each piece's speed is checked only against a band, from 2.5 to 5.5.
  for (const D3DXVECTOR3& v : boom->GetVelocities()) {
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_GE(speed, 2.5f);
    EXPECT_LE(speed, 5.5f + 1e-4f);
  }
  g_FrameDelta = 0.03f;
  EXPECT_TRUE(boom->Update());
  // Time gathers between updates: 0.03 s gives no gib, and 0.06 s gives one per piece.
  EXPECT_EQ(Particles("gib1"), 0u);  // 0.03 s gathered
  EXPECT_TRUE(boom->Update());
  EXPECT_EQ(Particles("gib1"), 2u);  // 0.06 s: one a piece
  // Each at its piece, through the explosion's place (its turn and its
  // position).
  const auto& gibs = particles_->GetKind("gib1")->GetParticles();
  for (size_t i = 0; i < 2; ++i) {
    D3DXVECTOR3 expected;
    gfx::D3DXVec3TransformCoord(&expected, &boom->GetOffsets()[i], &boom->worldMatrix);
    EXPECT_NEAR(gibs[i].position.x, expected.x, 1e-4f);
    EXPECT_NEAR(gibs[i].position.y, expected.y, 1e-4f);
    EXPECT_FLOAT_EQ(gibs[i].size, 0.15f);
    EXPECT_FLOAT_EQ(gibs[i].lifetime, 0.3f);
  }
  // The pieces fly in straight lines at their speeds.
  EXPECT_NEAR(boom->GetOffsets()[0].x, boom->GetVelocities()[0].x * 0.06f, 1e-5f);
  EXPECT_NEAR(boom->children[0]->worldMatrix._41, gibs[0].position.x, 1e-4f);
  EXPECT_NEAR(boom->children[0]->worldMatrix._42, gibs[0].position.y, 1e-4f);
  // A clone has its own pieces and their records.
  CPSmartPtr<CPShot> clone = boom->Clone();
  EXPECT_EQ(clone->children.size(), 2u);
  EXPECT_EQ(static_cast<CPShotGExplosion*>(clone.Get())->GetOffsets().size(), 2u);
}

TEST_F(ShotKinds, TheLevelsStopClearsTheLiveShots) {
  weapons_->Fire("shot", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  ASSERT_FALSE(weapons_->GetLiveShots().empty());
  level_->Stop();
  EXPECT_TRUE(weapons_->GetLiveShots().empty());
  // The pool has grown to two entries after one shot was fired and then cleared.
  EXPECT_EQ(weapons_->FindPool("shot")->size(), 2u);
}

}  // namespace

// ---- drawn -------------------------------------------------------------------

namespace {

class ExplosionDrawn : public leveltest::LevelDrawTest {
 protected:
  void TearDown() override {
    weapons_.reset();
    // Objects the explosion leaves behind are collected before the draw fixture tears down.
    Collect();
    LevelDrawTest::TearDown();
  }
  std::unique_ptr<CPWeaponsSystem> weapons_;
};

TEST_F(ExplosionDrawn, TheExplosionShowsItsPictureAndLightsTheFrame) {
  rendertest::CopyDemoFiles(folder_, {"light.fx"}, {});
  // A grid of two pictures: the left one orange and opaque, the right one
  // transparent.
  WriteData("Data/Textures/grid.tga",
            rendertest::PatternTga(8, 4, [](int x, int) { return x < 4 ? 0xFFFF8000u : 0x00000000u; }));
  // A 2 × 1 grid, one picture a second, one quad of half-size 2 and white light, so each
  // one-second update moves to the next picture.
  WriteData("Data/weapons.dat", "boom s_explosion grid.tga;2;1;1;2;1;0;0;1,1,1;none\n");
  weapons_ = std::make_unique<CPWeaponsSystem>();
  ASSERT_TRUE(weapons_->Start());
  render_->AddToLayer(11, leveltest::LevelCamera(0.0f));
  weapons_->Fire("boom", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));

  g_FrameDelta = 1.0f;
  Frame();  // the renderer's frame block is pending from its first frame on
  weapons_->Update();
  EXPECT_EQ(render_->lightCount, 1);
  Frame();
  // The centre of the (randomly turned) quad of half-size 2 is orange on
  // black; far outside it stays black.
  EXPECT_EQ(Pixel(ScreenX(0), ScreenY(0, 0)) & 0xFFF0F0F0u, 0xFFF08000u);
  // Even turned, a quad of half-size 2 reaches only about 2.83 from its centre, so (5, 5) stays
  // outside it.
  EXPECT_EQ(Pixel(ScreenX(5), ScreenY(5, 0)), leveltest::kBlack);

  // A second on: the second, transparent picture shows nothing.
  weapons_->Update();
  Frame();
  EXPECT_EQ(Pixel(ScreenX(0), ScreenY(0, 0)), leveltest::kBlack);
  // A third second runs past the two pictures; the system's Update then drops the finished
  // explosion from the live list.
  weapons_->Update();
  EXPECT_TRUE(weapons_->GetLiveShots().empty());
}

}  // namespace
