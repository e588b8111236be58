// Shots and the shot factory: the launch sound parameter, the turn onto the
// launch direction, the template pools Spawn draws from, the return of
// finished shots, the effect shot and the templates file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "fuzz/RacingShotsFuzzBody.h"
#include "racing/racer/PShot.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/support/FuzzInputs.h"
#include "tests/support/TempFolder.h"

using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

using Shot = CPSmartPtr<CPShot>;

// Effect shot parameters in the order the templates file uses them: effect name "iskra", 4
// particles, speed 2.5, then the launch sound "none", which gives no sound. The particle test and
// the "super" template read back these three values.
const std::vector<std::string> kSilentSparks = {"iskra", "4", "2.5", "none"};

// A shot whose copies come back empty, as the arc shot's do.
class UncopiableShot : public CPEffectShot {
 public:
  using CPEffectShot::CPEffectShot;
  // A null clone is how Spawn is shown spawning nothing while the template stays in its list.
  CPSmartPtr<CPShot> Clone() override { return nullptr; }
};

// Each test gets the Launcher program, default settings and a new factory, so template lists never
// carry over between tests.
class Shots : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    factory = new CPShotFactory();
  }
  void TearDown() override {
    // The factory is dropped before the collection passes so its templates and live shots are no
    // longer held by the fixture; settings and program are then restored to what other tests
    // expect.
    factory = nullptr;
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // EXPECT_TRUE flags a failed setup but still returns the shot, so later checks report their own
  // failures.
  Shot Sparks(const std::string& name = "sparks") {
    Shot shot = new CPEffectShot(name);
    EXPECT_TRUE(shot->Setup(kSilentSparks));
    return shot;
  }

  // A name with no list counts as 0, the same as an empty list; the empty-template test checks
  // these two cases apart with FindTemplates.
  size_t Idle(const std::string& name) const {
    const CPShotFactory::ShotList* list = factory->FindTemplates(name);
    return list ? list->size() : 0;
  }

  testsupport::TempFolder folder;
  CPSmartPtr<CPShotFactory> factory;
};

// Only the final parameter is read as the sound. Its ",2d" suffix makes the sound 2D, but not when
// the name is "none". Suffixes ",3d" and "," and no suffix all leave it 3D, and the name before
// the comma is kept.
TEST_F(Shots, TheFinalParameterNamesTheLaunchSound) {
  struct Case {
    std::vector<std::string> parameters;
    const char* spec;
    bool twoD;
  };
  const Case cases[] = {
      {{"none"}, "none", false},
      {{"none,2d"}, "none", false},
      {{"enemy", "10", "boom.wav,2d"}, "boom.wav", true},
      {{"boom.wav"}, "boom.wav", false},
      {{"boom.wav,3d"}, "boom.wav", false},
      {{"boom.wav,"}, "boom.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.back());
    UncopiableShot shot("s");
    // Calling the base Setup directly skips the effect shot's own parsing, so a one-element list
    // is enough to reach the sound.
    EXPECT_TRUE(shot.CPShot::Setup(c.parameters));
    EXPECT_EQ(shot.GetSoundSpec(), c.spec);
    EXPECT_EQ(shot.IsSound2D(), c.twoD);
    EXPECT_FALSE(shot.GetSound());  // no audio system here
  }
  UncopiableShot shot("s");
  // With no parameters Setup fails and the shot keeps its constructed state: no damage, the
  // constructor name as weapon name, "CPShot" as description and kind 0.
  EXPECT_FALSE(shot.CPShot::Setup({}));
  EXPECT_EQ(shot.GetDamage(), CPShot::kNoDamage);
  EXPECT_EQ(shot.GetWeaponName(), "s");
  EXPECT_EQ(shot.GetName(), "CPShot");
  EXPECT_EQ(shot.kind, 0);
  EXPECT_EQ(shot.GetRenderObject(), shot.GetShotRenderObject());
}

// The cases include both ends of the -Y axis and unnormalised lengths. (3, 4, 0) must turn -Y onto
// (0.6, 0.8, 0).
TEST_F(Shots, TheLaunchTurnsMinusYOntoTheDirection) {
  for (const D3DXVECTOR3& direction : {D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0),
                                       D3DXVECTOR3(0, 0, -2), D3DXVECTOR3(3, 4, 0), D3DXVECTOR3(-1, 2, 2)}) {
    SCOPED_TRACE(testing::Message() << direction.x << "," << direction.y << "," << direction.z);
    Shot shot = Sparks();
    shot->Launch(D3DXVECTOR3(1, 2, 3), direction, 7.0f, nullptr, nullptr);
    EXPECT_EQ(shot->GetDamage(), 7.0f);
    EXPECT_EQ(shot->GetLaunchPosition(), D3DXVECTOR3(1, 2, 3));
    // The direction is stored as passed, so (0, 0, -2) is not normalised here; only the rotation
    // uses the unit vector.
    EXPECT_EQ(shot->GetLaunchDirection(), direction);
    gfx::D3DXMATRIX m;
    const D3DXQUATERNION q = shot->GetRotation();
    // Turning -Y by the matrix built from the shot's quaternion must give the normalised direction
    // to within 1e-5.
    gfx::D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVECTOR3 turned, expected;
    const D3DXVECTOR3 down(0, -1, 0);
    gfx::D3DXVec3TransformNormal(&turned, &down, &m);
    gfx::D3DXVec3Normalize(&expected, &direction);
    EXPECT_NEAR(turned.x, expected.x, 1e-5f);
    EXPECT_NEAR(turned.y, expected.y, 1e-5f);
    EXPECT_NEAR(turned.z, expected.z, 1e-5f);
    EXPECT_TRUE(shot->IsDirty());
  }
}

// With one template, Spawn launches a clone and the template stays idle. With three, it removes
// the first and launches that object itself.
TEST_F(Shots, ALoneTemplateIsClonedAndALongerListGivesUpItsFirst) {
  Shot only = Sparks();
  factory->AddTemplate("sparks", only);
  CPSmartPtr<CPGameObject> owner = new CPGameObject("owner");
  factory->Spawn("sparks", D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(1, 0, 0), 3.0f, owner, nullptr);
  EXPECT_EQ(Idle("sparks"), 1u);
  ASSERT_EQ(factory->GetLiveShots().size(), 1u);
  const Shot& clone = factory->GetLiveShots().front();
  EXPECT_NE(clone, only);
  EXPECT_EQ(clone->GetDescription(), "CPEffectShot");
  EXPECT_EQ(clone->GetWeaponName(), "sparks");
  EXPECT_EQ(clone->GetLaunchPosition(), D3DXVECTOR3(5, 0, 0));
  EXPECT_EQ(clone->GetDamage(), 3.0f);
  // After Spawn neither the factory nor the clone holds the owner, so its count stays at the
  // test's own reference.
  EXPECT_EQ(owner->GetRefCount(), 1);  // the shot keeps no owner

  Shot a = Sparks("boom"), b = Sparks("boom"), c = Sparks("boom");
  for (const Shot& s : {a, b, c}) factory->AddTemplate("boom", s);
  factory->Spawn("boom", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), 1.0f, nullptr, nullptr);
  EXPECT_EQ(Idle("boom"), 2u);
  // Spawn takes from the front of the list, so a goes live and b becomes the new front.
  EXPECT_EQ(factory->GetLiveShots().back(), a);
  EXPECT_EQ(factory->FindTemplates("boom")->front(), b);
}

TEST_F(Shots, NothingIsSpawnedWithoutATemplateOrFromAnEmptyClone) {
  // An unknown name spawns nothing, but the lookup leaves an empty list behind for it. Two spawns
  // with that name still add no shots.
  factory->Spawn("nothing", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  factory->Spawn("nothing", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  EXPECT_TRUE(factory->GetLiveShots().empty());
  ASSERT_NE(factory->FindTemplates("nothing"), nullptr);
  EXPECT_TRUE(factory->FindTemplates("nothing")->empty());

  Shot arc = new UncopiableShot("arc");
  ASSERT_TRUE(arc->Setup(kSilentSparks));
  factory->AddTemplate("arc", arc);
  // The uncopiable template is alone, so Spawn clones it, gets null and launches nothing. The
  // template is not removed from its list.
  factory->Spawn("arc", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  EXPECT_TRUE(factory->GetLiveShots().empty());
  EXPECT_EQ(Idle("arc"), 1u);
}

TEST_F(Shots, AFinishedShotReturnsToItsList) {
  factory->AddTemplate("sparks", Sparks());
  factory->Spawn("sparks", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  factory->Spawn("sparks", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  ASSERT_EQ(factory->GetLiveShots().size(), 2u);
  // Update returns every finished shot to its list, so both clones join the original: 1 + 2 = 3.
  factory->Update();  // an effect shot is done after its frame
  EXPECT_TRUE(factory->GetLiveShots().empty());
  EXPECT_EQ(Idle("sparks"), 3u);
  // With three in the list, the next spawn takes one out again.
  factory->Spawn("sparks", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
  EXPECT_EQ(Idle("sparks"), 2u);
  // ReturnAll puts the one live shot back without an Update, bringing the list back to 3.
  factory->ReturnAll();
  EXPECT_EQ(Idle("sparks"), 3u);
}

TEST_F(Shots, AnEffectShotThrowsItsParticlesAlongItsDirection) {
  CPSmartPtr<CPParticlesManager> particles = new CPParticlesManager();
  // The launch looks up its emitter by the effect name "iskra" in this manager, so the manager
  // must exist before the launch.
  particles->AddEmitter(new CPParticleEmitter("iskra", nullptr, SPEmitterLook{}));
  Shot shot = Sparks();
  shot->Launch(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0, 10), -1.0f, nullptr, nullptr);
  const auto& thrown = particles->GetEmitter("iskra")->GetParticles();
  ASSERT_EQ(thrown.size(), 4u);
  for (const auto& p : thrown) {
    EXPECT_EQ(p.position, D3DXVECTOR3(1, 1, 1));
    // Up at 2.5 per unit of direction, with up to half of that sideways.
    EXPECT_GE(p.velocity.z, 2.5f * 0.5f);
    // Direction (0, 0, 10) at speed 2.5 bounds each particle: z at least 1.25 and |x| at most
    // 1.25.
    EXPECT_LE(std::fabs(p.velocity.x), 2.5f * 0.5f);
  }
  // False from Update marks the shot as finished; this is why the factory takes an effect shot
  // back after one frame.
  EXPECT_FALSE(shot->Update());

  // A clone throws the same effect.
  Shot copy = shot->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(static_cast<CPEffectShot&>(*copy).GetEffectName(), "iskra");
  EXPECT_EQ(static_cast<CPEffectShot&>(*copy).GetParticleCount(), 4);
  // The manager is released here, while the shots still exist.
  particles = nullptr;
}

// Fields are split on "~": name, class, instance count, then the class's own parameters. The
// comment line and the blank line add nothing. "bad" has a count that isn't a number, "short" has
// no parameters and "wrong" has a negative particle count, so none of them adds a template. "many"
// is cut down to kMaxInstances. The "arc" line with class "lightning" also adds nothing.
TEST_F(Shots, TheTemplatesFileFillsThePools) {
  const std::string text =
      "// name~class~instances~parameters\n"
      "sparks~effect~3~iskra~6~2~none\n"
      "super~effect~1~wall~20~8~none\n"
      "arc~lightning~2~x~none\n"
      "bad~effect~zero~iskra~1~1~none\n"
      "short~effect~1\n"
      "many~effect~1000~iskra~1~1~none\n"
      "wrong~effect~2~iskra~-1~1~none\n"
      "\n";
  factory->ParseTemplates(text.data(), text.size(), "shots.dat");
  EXPECT_EQ(Idle("sparks"), 3u);
  EXPECT_EQ(Idle("super"), 1u);
  EXPECT_EQ(Idle("arc"), 0u);
  EXPECT_EQ(Idle("bad"), 0u);
  EXPECT_EQ(Idle("short"), 0u);
  EXPECT_EQ(Idle("many"), static_cast<size_t>(CPShotFactory::kMaxInstances));
  EXPECT_EQ(Idle("wrong"), 0u);
  // Each template is built from its line's parameters, so "super" carries effect "wall", 20
  // particles and speed 8.
  const auto& super = static_cast<const CPEffectShot&>(*factory->FindTemplates("super")->front());
  EXPECT_EQ(super.GetEffectName(), "wall");
  EXPECT_EQ(super.GetParticleCount(), 20);
  EXPECT_EQ(super.GetParticleSpeed(), 8.0f);

  // A new class for the file.
  factory->RegisterClass("uncopiable",
                         [](const std::string& name) { return Shot(new UncopiableShot(name)); });
  // After RegisterClass, the class name "uncopiable" builds each instance through the lambda, not
  // through Clone, so the null clone does not stop the pool from filling to 2.
  const std::string more = "arc~uncopiable~2~iskra~1~1~none\n";
  factory->ParseTemplates(more.data(), more.size(), "more");
  EXPECT_EQ(Idle("arc"), 2u);
}

TEST_F(Shots, TheFactoryReadsItsTemplatesWhenItStarts) {
  // Start reads Data/shots.dat relative to the temporary folder, registers the factory as the one
  // GetShotFactory returns, and runs at priority 150.
  folder.Write("Data/shots.dat", "sparks~effect~2~iskra~1~1~none\n");
  ASSERT_TRUE(factory->Start());
  EXPECT_EQ(factory->GetPriority(), 150);
  EXPECT_EQ(GetShotFactory(), factory.Get());
  EXPECT_EQ(Idle("sparks"), 2u);

  // A missing file leaves the factory empty.
  CPSmartPtr<CPShotFactory> other = new CPShotFactory();
  // A file that cannot be read creates no lists at all, so the lookup returns null instead of an
  // empty list.
  other->LoadTemplates("Data\\missing.dat");
  EXPECT_EQ(other->FindTemplates("sparks"), nullptr);
}

TEST_F(Shots, TheDemoTemplatesLoad) {
  // Reads the demo templates file from the source tree; every name below must end up with at least
  // one template.
  const std::string path = std::string(ZRV_SOURCE_DIR) + "/data/Launcher/Data/shots.dat";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[4096];
  // Reads in 4096-byte chunks until fread returns 0, which means end of file or an error.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  factory->ParseTemplates(text.data(), text.size(), "shots.dat");
  for (const char* name : {"sparks", "sparks4", "sparks4red", "sparks4_remont", "sparks4_gloom", "super", "trasser11",
                           "trasser12", "trasser13", "srocket1", "rocket1", "plazma", "gauss1", "lightning"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(Idle(name), 0u);
  }
}

TEST(ShotsFuzzRegressions, ShotsFile) {
  // Replays the stored fuzz inputs through the same body the fuzzer runs; at least one input must
  // be replayed.
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingShotsFile", fuzzbody::RacingShotsFile), 0u);
}

// The launch sound on a loopback output.
class ShotSound : public soundtest::SoundTest {
 protected:
  void TearDown() override {
    // The shot holds the sound, so it is released before the audio system, and both before the
    // base teardown.
    shot = nullptr;
    audio.reset();
    SoundTest::TearDown();
  }
  std::unique_ptr<CNAudio> audio;
  Shot shot;
};

// The same file is tried as 2D and as 3D; only the 3D sound has a 3D buffer. A second launch in
// the same frame rewinds the playing sound to 0 instead of starting another.
TEST_F(ShotSound, TwoLaunchesInOneFrameRestartTheSound) {
  SetProgram(EProgram::Launcher);
  folder_.Write("Data/Sounds/tone.wav", soundtest::ToneWave(441, soundtest::kRate));
  // An empty Sounds.dat is enough for the audio system to start.
  folder_.Write("Data/Sounds/Sounds.dat", "");
  audio = std::make_unique<CNAudio>();
  ASSERT_EQ(audio->Init(nullptr), snd::DS_OK);
  for (const char* spec : {"tone.wav,2d", "tone.wav"}) {
    SCOPED_TRACE(spec);
    shot = new CPEffectShot("shot");
    ASSERT_TRUE(shot->Setup({"iskra", "0", "0", spec}));
    ASSERT_TRUE(shot->GetSound());
    EXPECT_EQ(shot->GetSound()->Get3DBuffer() == nullptr, std::string(spec) == "tone.wav,2d");

    // Both launches fall in frame 42, and the sound records that frame as its latest start.
    g_FrameCounter = 42;
    shot->Launch(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
    // Rendering the loopback output moves the play position past 0, so the rewind after the second
    // launch can be seen.
    output_.Render(4410);
    uint32_t played = 0, written = 0;
    ASSERT_EQ(shot->GetSound()->GetBuffer()->GetCurrentPosition(&played, &written), snd::DS_OK);
    EXPECT_GT(played, 0u);
    shot->Launch(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 1.0f, nullptr, nullptr);
    ASSERT_EQ(shot->GetSound()->GetBuffer()->GetCurrentPosition(&played, &written), snd::DS_OK);
    EXPECT_EQ(played, 0u);
    EXPECT_TRUE(shot->GetSound()->IsPlaying());
    EXPECT_EQ(shot->GetSound()->m_dwLatestStartFrame, 42u);
    shot->GetSound()->Stop();
  }
  // Resets the global frame counter so later tests do not start in frame 42.
  g_FrameCounter = 0;
}

}  // namespace
