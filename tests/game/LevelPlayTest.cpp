// Playing a loaded level: the start with its two tasks, the scroll at one
// unit per second towards the end, "level_move" and "end_level", the camera
// and the listener on the view, the stop, and the hit tests.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PLevelFile.h"
#include "game/PStarField.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/game/LevelDrawFixture.h"

namespace {

using gfx::D3DXVECTOR3;
using levelfile::SPLevelData;
using levelfile::Translation;
using testing::ElementsAre;
using testing::IsEmpty;

// Records "<script> <command>:<param>..." for every command it reads.
std::string Reader(const std::string& name) {
  // Each outer loop reads every command waiting on globalObject and records it as "<name>
  // <command>:<param>...", then calls Update() before looking again; for example, script "player"
  // reading level_move with step -0.25 records "player level_move:-0.250000".
  return "while true do\n"
         "  while Next(globalObject) do\n"
         "    local text = '" +
         name +
         " ' .. Command(globalObject)\n"
         "    for _, p in ipairs({Params(globalObject)}) do text = text .. ':' .. p end\n"
         "    Record(text)\n"
         "  end\n"
         "  Update()\n"
         "end\n";
}

// Pre-order and depth first: the object goes in before its children's subtrees, so `out` ends up
// holding the whole hierarchy under `object`.
void CollectTree(std::vector<CPGameObject*>& out, CPGameObject* object) {
  out.push_back(object);
  for (const auto& child : object->children) CollectTree(out, child.Get());
}

// Every object of the tree's leaves with its descendants.
void TreeObjects(const CPLevelBranch* node, std::vector<CPGameObject*>& out) {
  // A missing child or an empty tree adds nothing.
  if (!node) return;
  // Only leaves contribute objects; inner nodes are walked left subtree first, then right.
  if (node->IsLeaf()) {
    for (const auto& o : node->GetObjects()) CollectTree(out, o.Get());
    return;
  }
  TreeObjects(node->GetLeft(), out);
  TreeObjects(node->GetRight(), out);
}

// Builds a kernel, a script manager with the scripts "player" and "main", and a level loaded from
// a file written in SetUp. Tests drive the level either through kernel passes or by calling Update
// directly.
class LevelPlay : public resourcetest::ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    // g_FrameDelta is global, so it is zeroed here to keep a previous test's frame time out of
    // loading and starting.
    g_FrameDelta = 0.0f;
    // Only scripttest's function table is installed, and its Records() are cleared, so each test
    // sees just what its own scripts record.
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    scripttest::Records().clear();

    WriteMesh("rock.msh", {resourcetest::Triangle("rock")});
    WriteRdf("rock.rdf", "mesh = rock.msh\n[rock]\neffectfile = simple.fx\n");
    WriteMesh("bonus.msh", {resourcetest::Triangle("bonus")});
    // Only the bonus description carries a `param` line.
    WriteRdf("bonus.rdf", "mesh = bonus.msh\n[bonus]\neffectfile = simple.fx\nparam = bonus\n");
    WriteMesh("ship.msh", {resourcetest::Triangle("ship")});
    WriteRdf("player.rdf", "mesh = ship.msh\n[ship]\neffectfile = simple.fx\n");
    // Both scripts get the same Reader body, each under its own name, so a record shows which
    // script read the command.
    for (const char* name : {"player", "main"})
      WriteData(std::string("Data/Scripts/") + name + ".lua", Reader(name));
    WriteData("Data/Scripts/list.dat", "player t_level\nmain t_system\n");

    g_AppActive = true;
    kernel_ = std::make_unique<CPKernel>();
    scripts_ = std::make_unique<CPScriptManager>();
    ASSERT_TRUE(scripts_->LoadList());
    // Both scripts are kernel tasks before the level starts; the start test checks that the
    // level's two tasks still sort ahead of them.
    ASSERT_TRUE(kernel_->AddTask(scripts_->GetScript("player")));
    ASSERT_TRUE(kernel_->AddTask(scripts_->GetScript("main")));

    level_ = std::make_unique<CPLevel>();
    SPLevelData data;
    // The end marker at -110: the level ends at -100.
    data.objects = {{"rock", Translation(2, -30, 0)},
                    {"bonus", Translation(-1, -4, 0)},
                    {"endlevel", Translation(0, -110, 0)}};
    // The level is serialised into this writer's in-memory buffer and then written to the data
    // folder, so Load reads it as an ordinary level file.
    CPDataFileWriter out("unused");
    levelfile::WriteLevel(out, data);
    const std::vector<uint8_t> bytes = out.GetBuffer();
    WriteBytes("Data/Levels/play.lvl", bytes);
    // Anything Load prints to stderr is captured and dropped; this test does not check it.
    testing::internal::CaptureStderr();
    const bool loaded = level_->Load("play.lvl");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(level_->GetPlayer());
  }
  void TearDown() override {
    // Teardown runs in the reverse order of creation: level, then scripts, then kernel, then
    // several garbage collections before the base fixture tears down.
    level_.reset();
    scripts_.reset();
    kernel_.reset();
    for (int i = 0; i < 6; ++i) CollectGarbage();
    ClearScriptFunctionTables();
    g_FrameDelta = 0.0f;
    ResourceManagerTest::TearDown();
  }

  // Starts the level and hands the player the script "player" (after the
  // start, so that the scene's reference for the script is not taken).
  void Start() {
    level_->Start();
    level_->GetPlayer()->SetScript(scripts_->GetScript("player"));
  }
  // Frames of the update alone, each of `delta` seconds.
  void Frames(int count, float delta) {
    // Each Update takes g_FrameDelta as the frame's length; for example, 60 frames of 1/60 s move
    // the scroll by -1.
    g_FrameDelta = delta;
    for (int i = 0; i < count; ++i) level_->Update();
  }
  // Frames calls the level directly and never runs the kernel, so the scripts do not read their
  // commands; tests inspect what the level queued for a script instead of Records().
  static std::vector<std::string> Queue(const char* script) { return scripttest::QueuedCommands(script); }
  static size_t Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
  }
  // A flying enemy: a path entry holding the object.
  void Fly(const CPSmartPtr<CPGameObject>& path, const CPSmartPtr<CPGameObject>& object) {
    // operator[] creates the path's entry if it is missing; objects are keyed by raw pointer and
    // the entry holds a smart pointer to each.
    auto& entry = level_->GetPathRegistry()[path.Get()];
    entry.path = path;
    entry.objects[object.Get()] = object;
  }
  // Raw pointers in tree order; the level's tree keeps the objects alive.
  std::vector<CPGameObject*> Objects() const {
    std::vector<CPGameObject*> out;
    TreeObjects(level_->GetBranchRoot(), out);
    return out;
  }

  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPScriptManager> scripts_;
  std::unique_ptr<CPLevel> level_;
};

TEST_F(LevelPlay, StartAddsBothTasksWithTheirPrioritiesAndResetsAllCountersButTheScore) {
  // Non-default values, so the checks below show which ones Start resets (lives to 3, armor to 5,
  // weaponUpgrade to 0) and that the score is kept.
  level_->score = 1234;
  level_->lives = 1;
  level_->armor = 0.5f;
  level_->weaponUpgrade = 4;
  level_->Start();

  ASSERT_NE(level_->GetUpdateTask(), nullptr);
  ASSERT_NE(level_->GetFollowTask(), nullptr);
  EXPECT_EQ(level_->GetUpdateTask()->GetPriority(), 148);
  EXPECT_EQ(level_->GetFollowTask()->GetPriority(), 500);
  EXPECT_EQ(level_->GetUpdateTask()->GetTarget(), level_.get());
  // In the kernel in priority order, around the scripts' default priority.
  std::vector<const CPTask*> order;
  for (const auto& task : kernel_->GetActiveTasks()) order.push_back(task.Get());
  // The expected order is update task (148), follow task (500), then the two scripts.
  EXPECT_THAT(order, ElementsAre(level_->GetUpdateTask(), level_->GetFollowTask(),
                                 scripts_->GetScript("player").Get(), scripts_->GetScript("main").Get()));

  EXPECT_EQ(level_->score, 1234);
  EXPECT_EQ(level_->lives, 3);
  EXPECT_EQ(level_->armor, 5.0f);
  EXPECT_EQ(level_->weaponUpgrade, 0);
  EXPECT_FALSE(level_->IsStopped());
  EXPECT_FALSE(level_->IsFinished());
  EXPECT_FALSE(level_->IsEndSent());
  EXPECT_EQ(level_->GetScrollPosition(), 0.0f);
  EXPECT_TRUE(level_->GetPlayer()->IsInScene());
}

TEST_F(LevelPlay, TheKernelRunsTheLevelAndTheScriptsReadLevelMoveInTheSamePass) {
  Start();
  g_FrameDelta = 0.25f;
  // Two passes of 0.25 s: each pass the update task sends level_move -0.25 and the player script
  // reads it in that same pass, giving scroll -0.5 and elapsed 0.5.
  ASSERT_TRUE(kernel_->RunPass());
  ASSERT_TRUE(kernel_->RunPass());
  EXPECT_FLOAT_EQ(level_->GetScrollPosition(), -0.5f);
  EXPECT_FLOAT_EQ(level_->GetElapsedTime(), 0.5f);
  EXPECT_THAT(scripttest::Records(),
              ElementsAre("player level_move:-0.250000", "player level_move:-0.250000"));
  // The follow task ran after the update: the camera is on the view.
  EXPECT_EQ(level_->GetCamera()->m_vEye, D3DXVECTOR3(0, -0.5f, 14.5f));
}

TEST_F(LevelPlay, ScrollsOneUnitPerSecondAndStopsAtTheEnd) {
  Start();
  Frames(60, 1.0f / 60);
  // Sixty float steps of 1/60 add up only close to -1, hence the tolerance.
  EXPECT_NEAR(level_->GetScrollPosition(), -1.0f, 1e-4);
  EXPECT_EQ(Queue("player").front(), "level_move:-0.016667");
  EXPECT_EQ(Count(Queue("player"), "level_move:-0.016667"), 60u);

  // 100 seconds of play reach -100 and never pass it.
  Frames(99, 1.0f);
  EXPECT_FALSE(level_->IsFinished());
  // After 99 more seconds the scroll is about -100 and not yet finished; this 1.5 s step would
  // reach -101.5, but the scroll stops at exactly -100 and the level is finished.
  Frames(1, 1.5f);
  EXPECT_TRUE(level_->IsFinished());
  EXPECT_EQ(level_->GetScrollPosition(), -100.0f);
  Frames(3, 1.0f);
  EXPECT_EQ(level_->GetScrollPosition(), -100.0f);
  // Once finished the step is zero, and still sent every frame.
  EXPECT_EQ(Count(Queue("player"), "level_move:0.000000"), 3u);
  // The star field is given the same clamped scroll.
  EXPECT_EQ(level_->GetStarField()->GetScroll(), -100.0f);
}

TEST_F(LevelPlay, EndLevelGoesToMainOnceInTheFrameAfterTheEndAndWaitsForTheFlyingEnemies) {
  Start();
  CPSmartPtr<CPGameObject> path = new CPGameObject("path");
  CPSmartPtr<CPGameObject> enemy = new CPGameObject("enemy");
  // An enemy held by a path entry keeps end_level from being sent, even after the level has
  // finished.
  Fly(path, enemy);

  Frames(1, 100.5f);  // passes the end
  EXPECT_TRUE(level_->IsFinished());
  Frames(5, 0.1f);
  EXPECT_THAT(Queue("main"), IsEmpty());
  EXPECT_FALSE(level_->IsEndSent());

  level_->RemoveEnemy(enemy);
  // Removing the path's only enemy removes the path's entry as well, so the registry is empty; the
  // next frame then sends end_level.
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  Frames(1, 0.1f);
  EXPECT_THAT(Queue("main"), ElementsAre("end_level"));
  EXPECT_TRUE(level_->IsEndSent());
  Frames(5, 0.1f);
  // Further frames add no second end_level.
  EXPECT_THAT(Queue("main"), ElementsAre("end_level"));
}

TEST_F(LevelPlay, WithoutEnemiesEndLevelFollowsTheFrameThatReachedTheEnd) {
  Start();
  // One 100.5 s frame passes the end; end_level is queued only in the following frame, even one of
  // zero length.
  Frames(1, 100.5f);
  EXPECT_TRUE(level_->IsFinished());
  EXPECT_THAT(Queue("main"), IsEmpty());
  Frames(1, 0.0f);
  EXPECT_THAT(Queue("main"), ElementsAre("end_level"));
}

TEST_F(LevelPlay, TheCameraFollowsTheView) {
  Start();
  // After 12.5 s the scroll is -12.5, so the eye is placed at (0, -12.5, 14.5), looking at the z =
  // 0 plane.
  Frames(1, 12.5f);
  level_->FollowCamera();
  const CPPerspectiveCamera* camera = level_->GetCamera();
  EXPECT_EQ(camera->m_vEye, D3DXVECTOR3(0, -12.5f, 14.5f));
  EXPECT_EQ(camera->m_vTarget, D3DXVECTOR3(0, -12.5f, 0));
  EXPECT_EQ(camera->m_vUp, D3DXVECTOR3(0, -1, 0));
  EXPECT_FALSE(camera->m_bViewChanged);  // recomputed
  // A box around the view's centre is visible, while one about 23 units further along y is not.
  EXPECT_TRUE(camera->IsBoxVisible({-1, -13.5f, -1}, {1, -11.5f, 1}));
  EXPECT_FALSE(camera->IsBoxVisible({-1, 10, -1}, {1, 12, 1}));
}

TEST_F(LevelPlay, TheListenerFollowsTheView) {
  // An empty sound list is enough for Init to succeed.
  WriteData("Data/Sounds/Sounds.dat", "");
  CNAudio audio;
  ASSERT_EQ(audio.Init(nullptr), snd::DS_OK);
  Start();
  Frames(1, 3.0f);
  const snd::DS3DLISTENER& listener = audio.GetListenerParameters();
  EXPECT_EQ(listener.vPosition.x, 0.0f);
  EXPECT_EQ(listener.vPosition.y, -3.0f);
  // The listener follows the view's y at a fixed z of 5 with zero velocity.
  EXPECT_EQ(listener.vPosition.z, 5.0f);
  EXPECT_EQ(listener.vVelocity.x + listener.vVelocity.y + listener.vVelocity.z, 0.0f);
}

TEST_F(LevelPlay, PartsComeIntoRangeAndStopTakesThemAndThePlayerOutAndEndsTheTasks) {
  WriteData("Data/particles.dat", rendertest::SourceData("particles.dat"));
  win::ClearPathCache();
  CPParticlesManager particles;
  testing::internal::CaptureStderr();  // the stand-ins for the kinds' effect and textures
  const bool started = particles.Start();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  Start();
  // Half a second of scroll is enough to bring the bonus at y = -4 into range.
  Frames(1, 0.5f);
  std::vector<CPGameObject*> objects = Objects();
  const auto inScene = [&] {
    return std::count_if(objects.begin(), objects.end(), [](CPGameObject* o) { return o->IsInScene(); });
  };
  EXPECT_GT(inScene(), 0);  // the bonus, near the start
  // Zero-initialised apart from size and lifetime, which is enough for Emit to leave an active
  // particle object.
  SPParticleEmission emission = {};
  emission.size = 1.0f;
  emission.lifetime = 1.0f;
  particles.Emit("rocket", emission);
  ASSERT_FALSE(particles.GetActiveObjects().empty());

  CPSmartPtr<CPObjUpdater> update = level_->GetUpdateTask();
  CPSmartPtr<CPObjUpdater> follow = level_->GetFollowTask();
  CPSmartPtr<CPGameObject> player = level_->GetPlayer();
  // Stop clears the particles, takes every tree object and the player out of the scene, kills both
  // tasks and drops the level's player and update task.
  level_->Stop();
  EXPECT_TRUE(particles.GetActiveObjects().empty());
  EXPECT_EQ(inScene(), 0);
  EXPECT_TRUE(update->IsDead());
  EXPECT_TRUE(follow->IsDead());
  EXPECT_EQ(level_->GetUpdateTask(), nullptr);
  EXPECT_FALSE(player->IsInScene());
  EXPECT_FALSE(level_->GetPlayer());
  EXPECT_TRUE(level_->IsStopped());
  // The player's script heard it leave.
  EXPECT_THAT(Queue("player").back(), testing::StartsWith("delete_object:"));

  // The next pass unlinks both tasks; a second stop is harmless.
  ASSERT_TRUE(kernel_->RunPass());
  // After the pass, neither dead task remains among the kernel's active tasks.
  for (const auto& task : kernel_->GetActiveTasks()) {
    EXPECT_NE(task.Get(), update.Get());
    EXPECT_NE(task.Get(), follow.Get());
  }
  // Calling Stop again on a stopped level leaves it stopped.
  level_->Stop();
  EXPECT_TRUE(level_->IsStopped());
}

TEST_F(LevelPlay, ASecondStartWithoutAStopEndsTheFirstStartsTasks) {
  Start();
  CPSmartPtr<CPObjUpdater> first = level_->GetUpdateTask();
  // Starting again kills the first update task; one 0.5 s pass then moves the scroll by -0.5,
  // which shows that only one update task ran.
  level_->Start();
  EXPECT_TRUE(first->IsDead());
  g_FrameDelta = 0.5f;
  ASSERT_TRUE(kernel_->RunPass());
  EXPECT_FLOAT_EQ(level_->GetScrollPosition(), -0.5f);  // once, not twice
}

TEST_F(LevelPlay, TheTasksOfALevelThatIsDestroyedNeverRunAgain) {
  Start();
  CPSmartPtr<CPObjUpdater> update = level_->GetUpdateTask();
  // Destroying the level kills its update task, so the next kernel pass must succeed without
  // running it.
  level_.reset();
  EXPECT_TRUE(update->IsDead());
  g_FrameDelta = 0.1f;
  ASSERT_TRUE(kernel_->RunPass());
}

// ---- hit tests -------------------------------------------------------------------

struct FieldCase {
  // A world point on the z = 0 plane and the value both segment tests should return for it.
  float x, y;
  int expected;
};

class LevelPlayField : public LevelPlay, public testing::WithParamInterface<FieldCase> {};

// With the view at y = -20, points up to 7.5 from the centre in x and up to 9 in y lie in the
// field and return 1 (no hit); points just past those limits return 2.
TEST_P(LevelPlayField, ASegmentOutsideThePlayFieldAroundTheViewGetsTwo) {
  Start();
  Frames(1, 20.0f);  // the view at y = -20
  CPRayQuery query;
  query.origin = D3DXVECTOR3(GetParam().x, GetParam().y, 0);
  query.direction = D3DXVECTOR3(0, 0, -1);
  // A segment of 0.001 along -z is too short to reach anything, so a point inside the field
  // returns 1 rather than 0.
  query.distance = 0.001f;
  EXPECT_EQ(level_->TestSegmentPlayer(query), GetParam().expected);
  // The length is set again before the second call, so both tests start from the same segment.
  query.distance = 0.001f;
  EXPECT_EQ(level_->TestSegmentEnemies(query), GetParam().expected);
}

// The x cases sit on ±7.5 and just past it at ±7.51; the y cases sit on -11 and -29 (the view's
// -20 ± 9) and just past them at -10.9 and -29.1.
INSTANTIATE_TEST_SUITE_P(Edges, LevelPlayField,
                         testing::Values(FieldCase{7.5f, -20, 1}, FieldCase{-7.5f, -20, 1},
                                         FieldCase{7.51f, -20, 2}, FieldCase{-7.51f, -20, 2},
                                         FieldCase{0, -11, 1}, FieldCase{0, -29, 1}, FieldCase{0, -10.9f, 2},
                                         FieldCase{0, -29.1f, 2}));

TEST_F(LevelPlay, SegmentTestsFindThePlayerOrTheFlyingEnemiesAndTheNearestHit) {
  Start();
  // The player's script places it; here it is placed where it was loaded.
  CPSmartPtr<CPGameObject> player = level_->GetPlayer();
  // The flag and UpdateTransform stand in for the placement the player's script would do; one
  // zero-length frame then lets the level read the player's position.
  player->placed = true;
  player->UpdateTransform();
  Frames(1, 0.0f);
  const D3DXVECTOR3 at = level_->GetPlayerPosition();
  EXPECT_EQ(at, D3DXVECTOR3(player->worldMatrix._41, player->worldMatrix._42, player->worldMatrix._43));

  // Down through the player's triangle from above.
  const D3DXVECTOR3 centre = player->boundingBox.centre;
  CPRayQuery query;
  query.origin = D3DXVECTOR3(centre.x, centre.y, 5);
  query.direction = D3DXVECTOR3(0, 0, -1);
  // The segment runs from z = 5 to z = -5, so it crosses the player's triangle at z = 0; a result
  // of 0 means a hit and sets hitRoot.
  query.distance = 10.0f;
  EXPECT_EQ(level_->TestSegmentPlayer(query), 0);
  EXPECT_EQ(query.hitRoot.Get(), player.Get());
  EXPECT_TRUE(level_->HitsPlayer(centre));

  // The player is no enemy; a flying copy of it is.
  query = {};
  query.origin = D3DXVECTOR3(centre.x, centre.y, 5);
  query.direction = D3DXVECTOR3(0, 0, -1);
  query.distance = 10.0f;
  // The player alone is not an enemy, so this test returns 1; once a path flies the player, the
  // same segment returns 0.
  EXPECT_EQ(level_->TestSegmentEnemies(query), 1);
  CPSmartPtr<CPGameObject> path = new CPGameObject("path");
  Fly(path, player);
  query.distance = 10.0f;
  EXPECT_EQ(level_->TestSegmentEnemies(query), 0);
  level_->RemoveEnemy(player);

  // Stopped: nothing is hit anywhere.
  level_->Stop();
  query.distance = 10.0f;
  EXPECT_EQ(level_->TestSegmentPlayer(query), 1);
  EXPECT_EQ(level_->TestSegmentEnemies(query), 1);
  EXPECT_FALSE(level_->HitsPlayer(centre));
}

TEST_F(LevelPlay, ThePlayerTouchingABonusInRangeGetsIt) {
  Start();
  // The bonus is at (1, -4) in the world; the player's box around it.
  CPSmartPtr<CPGameObject> player = level_->GetPlayer();
  gfx::D3DXMATRIX at;
  // Moved by (0.5, -4.5), the triangle (0,0)-(1,0)-(0,1) spans x 0.5 to 1.5 and y -4.5 to -3.5,
  // which covers the point (1, -4).
  gfx::D3DXMatrixTranslation(&at, 0.5f, -4.5f, 0);
  player->Place(at);
  Frames(1, 0.1f);
  // The bonus is sent exactly once, with its param and world position.
  EXPECT_EQ(Count(Queue("player"), "bonus:bonus:1.000000:-4.000000:0.000000"), 1u);
}

TEST_F(LevelPlay, RemoveEnemyDropsTheFollowersAndOnlyTheFirstPathThatFliesIt) {
  CPSmartPtr<CPGameObject> a = new CPGameObject("a"), b = new CPGameObject("b");
  CPSmartPtr<CPGameObject> p1 = new CPGameObject("p1"), p2 = new CPGameObject("p2");
  // `a` appears twice in the followers; one RemoveEnemy drops both copies.
  level_->GetFollowers() = {a, b, a};
  Fly(p1, a);
  Fly(p1, b);
  Fly(p2, a);
  level_->RemoveEnemy(a);
  EXPECT_THAT(level_->GetFollowers(), ElementsAre(b));
  // One of the two paths let go of it; a path left empty leaves.
  size_t holding = 0;
  // Both p1 and p2 held `a`; after one removal exactly one of them still holds it.
  for (auto& [path, entry] : level_->GetPathRegistry()) holding += entry.objects.count(a.Get());
  EXPECT_EQ(holding, 1u);
  level_->RemoveEnemy(a);
  // After the second removal, p2 holds nothing and its entry is gone; p1 stays because it still
  // holds `b`.
  EXPECT_EQ(level_->GetPathRegistry().size(), 1u);
  EXPECT_EQ(level_->GetPathRegistry().count(p1.Get()), 1u);

  // An object no path flies only leaves the followers.
  CPSmartPtr<CPGameObject> c = new CPGameObject("c");
  level_->GetFollowers().push_back(c);
  // For `c`, which no path holds, only the followers change and the registry stays the same.
  level_->RemoveEnemy(c);
  EXPECT_THAT(level_->GetFollowers(), ElementsAre(b));
  EXPECT_EQ(level_->GetPathRegistry().size(), 1u);
}

}  // namespace

// ---- drawn -----------------------------------------------------------------------

namespace {

// Adds a resource manager, a kernel and a level with only an end marker to the offscreen renderer
// fixture.
class LevelPlayDrawn : public leveltest::LevelDrawTest {
 protected:
  void SetUp() override {
    LevelDrawTest::SetUp();
    resources_ = std::make_unique<CPResourceManager>();
    kernel_ = std::make_unique<CPKernel>();
    folder_.Write("Data/Meshes/ship.msh", resourcetest::MeshFileBytes({resourcetest::Triangle("ship")}));
    WriteData("Data/Meshes/player.rdf", "mesh = ship.msh\n[ship]\neffectfile = simple.fx\n");
    SPLevelData data;
    data.objects = {{"endlevel", Translation(0, -110, 0)}};
    CPDataFileWriter out("unused");
    levelfile::WriteLevel(out, data);
    const std::vector<uint8_t> bytes = out.GetBuffer();
    // This Write takes unsigned char bytes, so the buffer is copied into that type.
    folder_.Write("Data/Levels/play.lvl", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    win::ClearPathCache();
    level_ = std::make_unique<CPLevel>();
    testing::internal::CaptureStderr();  // the player's material has no texture
    const bool loaded = level_->Load("play.lvl");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
  }
  void TearDown() override {
    // The level, kernel and collected garbage go before the resource manager, and the renderer
    // stops last.
    level_.reset();
    kernel_.reset();
    Collect();
    resources_.reset();
    LevelDrawTest::TearDown();
  }

  std::unique_ptr<CPResourceManager> resources_;
  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPLevel> level_;
};

TEST_F(LevelPlayDrawn, TheLevelCameraShowsThePlayerAtTheScrollPositionUnderTheLevelLight) {
  level_->Start();
  const SPRenderLayer* layer = render_->FindLayer(CPLevel::kCameraLayer);
  ASSERT_NE(layer, nullptr);
  // Starting the level attaches its camera to the renderer's camera layer.
  EXPECT_EQ(layer->camera.Get(), level_->GetCamera());

  // The player's triangle (0, 0)-(1, 0)-(0, 1) moved 5 units down the
  // level, where the view will be after five seconds.
  const gfx::D3DCOLOR red = 0xFFFF0000u;
  CPSmartPtr<CPGameObject> player = level_->GetPlayer();
  player->SetMaterial(FlatMaterial("red.tga", red));
  gfx::D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, 0, -5, 0);
  player->Place(at);

  // The renderer writes its frame block from its second frame on.
  g_FrameDelta = 2.5f;
  // Two Update calls of 2.5 s each bring the view to y = -5, and each frame the level's light is
  // the only light present.
  for (int i = 0; i < 2; ++i) {
    level_->Update();
    EXPECT_EQ(render_->lightCount, 1);
    EXPECT_EQ(render_->lights[0].Direction.z, level_->GetLight().Direction.z);
    level_->FollowCamera();
    Frame();
  }
  EXPECT_EQ(level_->GetPlayerPosition(), D3DXVECTOR3(0, -5, 0));
  // At about 28.8 pixels per unit, (0.2, -4.8) maps to pixel (261, 261), inside the red triangle;
  // (-0.5, -5.5) lies outside it.
  EXPECT_EQ(Pixel(ScreenX(0.2f), ScreenY(-4.8f, -5)), red);
  EXPECT_NE(Pixel(ScreenX(-0.5f), ScreenY(-5.5f, -5)), red);
}

TEST_F(LevelPlayDrawn, TheLevelLightIsAddedOnlyWhileTheRendererHasRoomForIt) {
  level_->Start();
  // One free slot is left: the first Update fills it, and the second finds no room and adds
  // nothing.
  render_->lightCount = CPRender::kMaxLights - 1;
  level_->Update();
  EXPECT_EQ(render_->lightCount, CPRender::kMaxLights);
  level_->Update();
  EXPECT_EQ(render_->lightCount, CPRender::kMaxLights);
}

}  // namespace
