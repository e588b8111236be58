// The shooter's paths: the segments and their chord lengths, points along
// the path (inside a segment, before the start, past the end, round a
// closed path), the formation a description makes, turning, the mover that
// flies the objects and hands them to the level's registry, and the level
// loader that builds the paths of a level file.
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PResourceManager.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PLevelFile.h"
#include "game/PSpline.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tests/game/LevelDrawFixture.h"

namespace {

using gfx::D3DXVECTOR3;
using levelfile::SPLevelPath;
using shooter::CPSpline;
using testing::HasSubstr;

constexpr float kPi = 3.1415927f;

// A straight segment in the file's frame (x mirrored on reading) with its
// handles at a third and two thirds, so that the curve runs evenly.
std::array<float, 12> Straight(float x1, float y1, float x2, float y2) {
  const float dx = (x2 - x1) / 3, dy = (y2 - y1) / 3;
  return {x1, y1, 0, x2, y2, 0, x1 + dx, y1 + dy, 0, x1 + 2 * dx, y1 + 2 * dy, 0};
}

// Where the nose (local -y) of the object points in the world.
D3DXVECTOR3 Nose(const CPGameObject& object) {
  const D3DXVECTOR3 local(0, -1, 0);
  D3DXVECTOR3 nose;
  gfx::D3DXVec3TransformNormal(&nose, &local, &object.worldMatrix);
  return nose;
}

D3DXVECTOR3 Position(const CPGameObject& object) {
  return D3DXVECTOR3(object.worldMatrix._41, object.worldMatrix._42, object.worldMatrix._43);
}

class SplineTest : public resourcetest::ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    g_FrameDelta = 0.0f;
    cfg::ResetToDefaults();
    // A dart around its origin with a box, and a looping idle animation of
    // two seconds.
    resourcetest::SPMeshRecord dart = resourcetest::Triangle("dart");
    dart.vertices = {resourcetest::Vertex(0, -0.3f, 0), resourcetest::Vertex(0.2f, 0.3f, 0),
                     resourcetest::Vertex(-0.2f, 0.3f, 0)};
    dart.boxes = {{gfx::D3DXVECTOR4(0, 0, 0, 1), gfx::D3DXVECTOR4(0.25f, 0.25f, 0.1f, 1)}};
    WriteMesh("dart.msh", {dart});
    animationfile::SPAnimationKey still{1.0f, resourcetest::Translation(0, 0, 0)};
    WriteBytes("Data/Animations/bob.anm",
               resourcetest::AnimationFileBytes({{"dart", {still, still, still, still}}}));
    WriteRdf("dart.rdf", "mesh = dart.msh\n[dart]\neffectfile = simple.fx\nanimation = idle,bob.anm\n");
    g_AppActive = true;
    kernel_ = std::make_unique<CPKernel>();
    level_ = std::make_unique<CPLevel>();
  }
  void TearDown() override {
    paths_.clear();
    level_.reset();
    kernel_.reset();
    for (int i = 0; i < 6; ++i) CollectGarbage();
    g_FrameDelta = 0.0f;
    cfg::ResetToDefaults();
    ResourceManagerTest::TearDown();
  }

  CPSpline* Make(const std::string& description, std::vector<std::array<float, 12>> segments,
                 bool closed = false) {
    CPSmartPtr<CPSpline> path = new CPSpline();
    testing::internal::CaptureStderr();
    loaded_ = path->Load(SPLevelPath{description, closed ? 1 : 0, std::move(segments)});
    log_ = testing::internal::GetCapturedStderr();
    paths_.push_back(path);
    return path.Get();
  }
  void Fly(CPSpline* path, int frames, float dt) {
    g_FrameDelta = dt;
    for (int i = 0; i < frames; ++i) path->UpdateFollowers();
  }

  std::unique_ptr<CPKernel> kernel_;
  std::unique_ptr<CPLevel> level_;
  std::vector<CPSmartPtr<CPSpline>> paths_;
  bool loaded_ = false;
};

TEST_F(SplineTest, AStraightSegmentOfLengthTenPutsDistanceFiveHalfway) {
  CPSpline* path = Make("dart-0-0-0-1-0", {Straight(0, 0, 0, -10)});
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(path->GetDescription(), "CPSpline");
  ASSERT_EQ(path->GetSegments().size(), 1u);
  EXPECT_NEAR(path->GetSegments()[0].length, 10.0f, 1e-3f);
  EXPECT_NEAR(path->GetTotalLength(), 10.0f, 1e-3f);
  D3DXVECTOR3 point, tangent;
  ASSERT_TRUE(path->GetPoint(5.0f, point, tangent));
  EXPECT_NEAR(point.y, -5.0f, 1e-3f);
  EXPECT_NEAR(point.x, 0.0f, 1e-6f);
  // The tangent is the curve 0.001 further on, not normalised.
  EXPECT_NEAR(tangent.y, -0.01f, 1e-4f);
}

TEST_F(SplineTest, PointsAlongThePath) {
  // Two segments mirrored in x: from file (2, 0) to (2, -4), then to
  // (-2, -4); in the world from (-2, 0) down to (-2, -4), then to (2, -4).
  CPSpline* path = Make("dart-0-0-0-1-0", {Straight(2, 0, 2, -4), Straight(2, -4, -2, -4)});
  struct Case {
    float distance;
    bool on;
    D3DXVECTOR3 point;
  };
  for (const Case& c : {Case{0, true, {-2, 0, 0}}, Case{2, true, {-2, -2, 0}}, Case{4, true, {-2, -4, 0}},
                        Case{5, true, {-1, -4, 0}}, Case{7.99f, true, {1.99f, -4, 0}},
                        // Before the start: the first segment's curve continued.
                        Case{-2, true, {-2, 2, 0}},
                        // Past the end of an open path: nothing, and the
                        // output stays as it was.
                        Case{8.5f, false, {7, 7, 7}}}) {
    D3DXVECTOR3 point(7, 7, 7), tangent(7, 7, 7);
    EXPECT_EQ(path->GetPoint(c.distance, point, tangent), c.on) << c.distance;
    EXPECT_NEAR(point.x, c.point.x, 2e-3f) << c.distance;
    EXPECT_NEAR(point.y, c.point.y, 2e-3f) << c.distance;
  }
}

TEST_F(SplineTest, ACountOfThreeWithSpacingMinusTwoAndSpeedFourEntersOneAfterTheOther) {
  CPSpline* path = Make("dart-3-\"-2\"-4-1-0.25", {Straight(0, 0, 0, -20)});
  ASSERT_EQ(path->GetFollowers().size(), 3u);
  EXPECT_THAT(path->GetDistances(), testing::ElementsAre(0.0f, -2.0f, -4.0f));
  EXPECT_EQ(path->GetSpeed(), 4.0f);
  EXPECT_EQ(path->GetMode(), CPSpline::kAlongPath);
  for (size_t i = 0; i < 3; ++i) {
    const CPGameObject& object = *path->GetFollowers()[i];
    EXPECT_EQ(object.name, "dart");
    // Before the start, on the line continued upwards.
    EXPECT_NEAR(Position(object).y, 2.0f * static_cast<float>(i), 1e-3f);
    // Facing along the path: the nose points down the field.
    EXPECT_NEAR(Nose(object).y, -1.0f, 1e-4f);
    // The animations are staggered by the step.
    ASSERT_TRUE(object.GetCurrentAnimation());
    EXPECT_FLOAT_EQ(object.GetCurrentAnimation()->GetTime(), 0.25f * static_cast<float>(i));
  }
  // The path's box covers the formation as it starts.
  EXPECT_NEAR(path->boundingBox.maximum.y, 4.25f, 1e-3f);
  EXPECT_NEAR(path->boundingBox.minimum.y, -0.25f, 1e-3f);
  EXPECT_FALSE(path->collision);
  EXPECT_FALSE(path->staticGeometry);

  // The second reaches the start after half a second, the third after one.
  Fly(path, 5, 0.1f);
  EXPECT_NEAR(Position(*path->GetFollowers()[1]).y, 0.0f, 1e-3f);
  Fly(path, 5, 0.1f);
  EXPECT_NEAR(Position(*path->GetFollowers()[2]).y, 0.0f, 1e-3f);
  EXPECT_NEAR(Position(*path->GetFollowers()[0]).y, -4.0f, 1e-3f);
}

TEST_F(SplineTest, ZeroOrFewerObjectsMakeNoneAndSpeedZeroStandsStill) {
  for (const char* description : {"dart-0-1-1-1-0", "dart-\"-3\"-1-1-1-0"}) {
    CPSpline* path = Make(description, {Straight(0, 0, 0, -10)});
    EXPECT_TRUE(path->GetFollowers().empty()) << description;
  }
  CPSpline* still = Make("dart-1-0-0-1-0", {Straight(0, 0, 0, -10)});
  Fly(still, 10, 0.1f);
  EXPECT_EQ(still->GetDistances()[0], 0.0f);
  CPSpline* back = Make("dart-1-0-\"-2\"-1-0", {Straight(0, 0, 0, -10)});
  Fly(back, 10, 0.1f);
  EXPECT_NEAR(back->GetDistances()[0], -2.0f, 1e-5f);
  EXPECT_NEAR(Position(*back->GetFollowers()[0]).y, 2.0f, 1e-3f);
}

TEST_F(SplineTest, AClosedPathWrapsRound) {
  // A closed path of length 10, one object at 9.9 moving 0.3 in a frame.
  CPSpline* path = Make("dart-2-9.9-3-0-0", {Straight(0, 0, 0, -10)}, true);
  ASSERT_EQ(path->GetFollowers().size(), 2u);
  const float total = path->GetTotalLength();
  ASSERT_NEAR(total, 10.0f, 1e-3f);
  Fly(path, 1, 0.1f);
  EXPECT_NEAR(path->GetDistances()[1], 9.9f + 0.3f - total, 1e-4f);
  EXPECT_NEAR(path->GetDistances()[1], 0.2f, 2e-3f);
  EXPECT_EQ(path->GetFollowers().size(), 2u);
  // A point far round the loop comes back where it was.
  D3DXVECTOR3 near, far, tangent;
  path->GetPoint(2.5f, near, tangent);
  path->GetPoint(2.5f + 1000 * total, far, tangent);
  EXPECT_NEAR(far.y, near.y, 0.05f);
}

TEST_F(SplineTest, TheFixedModeTurnsEveryObjectHalfWay) {
  CPSpline* path = Make("dart-1-0-1-7-0", {Straight(0, 0, 4, -4)});
  EXPECT_NEAR(Nose(*path->GetFollowers()[0]).y, 1.0f, 1e-5f);  // rotated by pi
  Fly(path, 3, 0.1f);
  EXPECT_NEAR(Nose(*path->GetFollowers()[0]).y, 1.0f, 1e-5f);
}

TEST(TurnTowards, AheadNoTurnBehindTheFullTurn) {
  CPSmartPtr<CPGameObject> object = new CPGameObject("o");
  gfx::D3DXMATRIX placed;
  gfx::D3DXMatrixRotationZ(&placed, kPi);  // nose along +y
  placed._41 = 1, placed._42 = 2;
  object->Place(placed);
  const float heading = shooter::DirectionAngle(Nose(*object)) + kPi / 2;
  const float maxTurn = 2.5f * 0.1f;
  struct Case {
    D3DXVECTOR3 target;
    float turn;  // heading - result
  };
  for (const Case& c : {Case{{1, 10, 0}, 0.0f},                        // ahead
                        Case{{1, -10, 0}, maxTurn},                    // behind: the full turn
                        Case{{1.0f + std::tan(0.1f) * 8, 10, 0}, 0.1f},  // a little to the side
                        Case{{1.0f - std::tan(0.1f) * 8, 10, 0}, -0.1f},  // the other side
                        Case{{9, 2, 0}, maxTurn},                         // a quarter turn away
                        Case{{-9, 2, 0}, -maxTurn}}) {
    const float angle = shooter::TurnTowards(*object, c.target, maxTurn);
    EXPECT_NEAR(std::remainder(heading - angle, 2 * kPi), c.turn, 1e-4f) << c.target.x << "," << c.target.y;
  }
}

TEST_F(SplineTest, TheTurningModesSteerTowardsThePlayerAtTheirRates) {
  // Both objects stand at (-5, 0) with their noses along +y and the
  // player (at the origin) a quarter turn away; the fast one turns 2.5
  // radians a second, the slow one 0.5.
  CPSpline* fast = Make("dart-1-0-0-2-0", {Straight(5, 0, 15, 0)});
  CPSpline* slow = Make("dart-1-0-0-3-0", {Straight(5, 0, 15, 0)});
  for (auto [path, rate] : {std::pair{fast, 2.5f}, std::pair{slow, 0.5f}}) {
    CPGameObject& object = *path->GetFollowers()[0];
    const float before = shooter::DirectionAngle(Nose(object));
    Fly(path, 1, 0.1f);
    const float after = shooter::DirectionAngle(Nose(object));
    EXPECT_NEAR(std::fabs(std::remainder(after - before, 2 * kPi)), rate * 0.1f, 1e-4f);
  }
}

TEST_F(SplineTest, EnteringTheSceneRegistersTheObjectsAndStartsTheMover) {
  CPSpline* path = Make("dart-2-1-1-1-0", {Straight(0, 0, 0, -10)});
  path->AddToScene(150);
  CPObjUpdater* mover = path->GetMoverTask();
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->GetDescription(), "CPObjUpdater");
  EXPECT_EQ(mover->GetTaskType(), 1);
  EXPECT_EQ(mover->GetPriority(), 150);
  EXPECT_EQ(mover->GetTarget(), path);
  for (const auto& object : path->GetFollowers()) EXPECT_TRUE(object->IsInScene());
  ASSERT_EQ(level_->GetPathRegistry().size(), 1u);
  EXPECT_EQ(level_->GetPathRegistry().begin()->second.objects.size(), 2u);
  EXPECT_EQ(level_->GetFollowers().size(), 2u);

  // Entering again neither registers twice nor leaves two movers running.
  path->AddToScene(150);
  EXPECT_EQ(level_->GetFollowers().size(), 2u);
  EXPECT_TRUE(mover->IsDead());

  // The kernel runs the mover.
  g_FrameDelta = 0.5f;
  kernel_->RunPass();
  EXPECT_NEAR(path->GetDistances()[0], 0.5f, 1e-5f);

  path->RemoveFromScene();
  EXPECT_EQ(path->GetMoverTask(), nullptr);
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  EXPECT_TRUE(level_->GetFollowers().empty());
  for (const auto& object : path->GetFollowers()) EXPECT_FALSE(object->IsInScene());
  EXPECT_EQ(path->GetFollowers().size(), 2u);  // kept
}

TEST_F(SplineTest, ObjectsLeaveAnOpenPathAtItsEndAndTheLevelMayEnd) {
  CPSpline* path = Make("dart-2-\"-1\"-10-1-0", {Straight(0, 0, 0, -10)});
  path->AddToScene(150);
  Fly(path, 10, 0.099f);  // the first is at 9.9, not beyond the end
  EXPECT_EQ(path->GetFollowers().size(), 2u);
  Fly(path, 1, 0.099f);
  ASSERT_EQ(path->GetFollowers().size(), 1u);
  EXPECT_EQ(level_->GetFollowers().size(), 1u);
  Fly(path, 1, 0.099f);
  EXPECT_TRUE(path->GetFollowers().empty());
  EXPECT_TRUE(path->GetDistances().empty());
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  EXPECT_TRUE(level_->GetFollowers().empty());
}

TEST_F(SplineTest, AnObjectPassingTheEndIsDrawnAtTheEndInItsLastFrame) {
  CPSpline* path = Make("dart-2-9.5-10-1-0", {Straight(0, 0, 0, -10)});
  CPSmartPtr<CPGameObject> object = path->GetFollowers()[1];
  path->AddToScene(150);
  Fly(path, 1, 0.1f);
  EXPECT_EQ(path->GetFollowers().size(), 1u);
  EXPECT_FALSE(object->IsInScene());
  EXPECT_NEAR(Position(*object).y, -10.0f, 1e-3f);
}

TEST_F(SplineTest, KillingAnEnemyTakesItOffItsPathAndOutOfTheScene) {
  CPSpline* path = Make("dart-3-1-1-1-0", {Straight(0, 0, 0, -10)});
  path->AddToScene(150);
  CPSmartPtr<CPGameObject> middle = path->GetFollowers()[1];
  level_->RemoveEnemy(middle);
  EXPECT_FALSE(middle->IsInScene());
  ASSERT_EQ(path->GetFollowers().size(), 2u);
  EXPECT_THAT(path->GetDistances(), testing::ElementsAre(0.0f, 2.0f));
  EXPECT_EQ(level_->GetFollowers().size(), 2u);
  // The last ones killed: the path leaves the registry, the mover goes on.
  level_->RemoveEnemy(path->GetFollowers()[0]);
  level_->RemoveEnemy(path->GetFollowers()[0]);
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  EXPECT_NE(path->GetMoverTask(), nullptr);
  Fly(path, 2, 0.1f);
}

TEST_F(SplineTest, TheDisplayStripTracesThePathWhenTheSettingAsksForIt) {
  CPSpline* hidden = Make("dart-0-0-0-1-0", {Straight(0, 0, 0, -10)});
  EXPECT_FALSE(hidden->visible);
  cfg::splines = 1;
  CPSpline* path = Make("dart-0-0-0-1-0", {Straight(0, 0, 0, -10)});
  EXPECT_TRUE(path->visible);
  // One thin triangle for each unit from 1 on while it is below the
  // length (10 or a hair less): from d to d + 1, clamped to the end.
  const int units = static_cast<int>(std::ceil(path->GetTotalLength() - 1));
  ASSERT_EQ(path->GetVertexCount(), 3 * units);
  ASSERT_EQ(path->GetIndexCount(), 3 * units);
  EXPECT_EQ(path->indices[4], 4);
  EXPECT_NEAR(path->modelVertices[3].y, -2.0f, 1e-3f);
  EXPECT_NEAR(path->modelVertices[4].y, -3.0f, 1e-3f);
  EXPECT_EQ(path->modelVertices[5].y, path->modelVertices[4].y);
  ASSERT_TRUE(path->GetMaterial());
  // The branch tree takes the path, not its objects, as one dynamic object.
  CPGameObject::ObjectList collected;
  path->CollectObjects(collected);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].Get(), path);
}

TEST_F(SplineTest, DamagedPathsAreGuarded) {
  // A segment of no length: objects cross it at its start, no number is
  // lost.
  CPSpline* flat = Make("dart-1-0-1-1-0", {{3, 3, 0, 3, 3, 0, 3, 3, 0, 3, 3, 0}, Straight(3, 3, 3, -7)});
  EXPECT_THAT(log_, HasSubstr("has no length"));
  D3DXVECTOR3 point, tangent;
  ASSERT_TRUE(flat->GetPoint(0.0f, point, tangent));
  EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
  EXPECT_EQ(point, D3DXVECTOR3(-3, 3, 0));
  Fly(flat, 3, 0.1f);
  EXPECT_TRUE(std::isfinite(Position(*flat->GetFollowers()[0]).y));

  // A closed path of no length does not go round for ever.
  CPSpline* loop = Make("dart-1-0-5-1-0", {{1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0}}, true);
  EXPECT_THAT(log_, HasSubstr("no length"));
  Fly(loop, 3, 0.1f);
  EXPECT_EQ(Position(*loop->GetFollowers()[0]), D3DXVECTOR3(-1, 1, 0));

  // A point that is no number refuses the path.
  Make("dart-1-0-1-1-0", {{NAN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  EXPECT_FALSE(loaded_);
  EXPECT_THAT(log_, HasSubstr("no number"));

  // Too many objects asked for get the limit.
  CPSpline* crowd = Make("dart-99999999-0-1-1-0", {Straight(0, 0, 0, -10)});
  EXPECT_EQ(crowd->GetFollowers().size(), static_cast<size_t>(CPSpline::kMaxFollowers));
  EXPECT_THAT(log_, HasSubstr("asks for 99999999 objects"));

  // An animation step far beyond any cycle still starts.
  CPSpline* late = Make("dart-2-0-1-1-1e30", {Straight(0, 0, 0, -10)});
  ASSERT_EQ(late->GetFollowers().size(), 2u);
  EXPECT_LE(late->GetFollowers()[1]->GetCurrentAnimation()->GetTime(), 2.0f);
}

TEST_F(SplineTest, TheLevelBuildsItsPathsIntoTheBranchTree) {
  levelfile::SPLevelData data;
  data.objects = {{"endlevel", levelfile::Translation(0, -50, 0)}};
  data.paths = {{"dart-2-1-1-2-0", 0, {Straight(0, -10, 0, -20)}},
                {"dart-1-0-1-1-0", 1, {Straight(4, -30, 4, -40)}}};
  CPDataFileWriter out("unused");
  levelfile::WriteLevel(out, data);
  WriteBytes("Data/Levels/paths.lvl", out.GetBuffer());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(level_->Load("paths.lvl"));
  testing::internal::GetCapturedStderr();
  std::vector<CPSpline*> paths;
  std::vector<const CPLevelBranch*> nodes = {level_->GetBranchRoot()};
  while (!nodes.empty()) {
    const CPLevelBranch* node = nodes.back();
    nodes.pop_back();
    if (!node->IsLeaf()) {
      nodes.push_back(node->GetLeft());
      nodes.push_back(node->GetRight());
      continue;
    }
    for (const auto& object : node->GetDynamicObjects())
      if (auto* path = dynamic_cast<CPSpline*>(object.Get())) paths.push_back(path);
  }
  ASSERT_EQ(paths.size(), 2u);
  for (CPSpline* path : paths) EXPECT_EQ(path->GetFollowers().size(), path->IsClosed() ? 1u : 2u);

  // Playing: the view brings the first path into range, its objects fly
  // and are registered; the stop takes them out again.
  level_->Start();
  g_FrameDelta = 0.1f;
  level_->Update();
  EXPECT_FALSE(level_->GetPathRegistry().empty());
  EXPECT_EQ(level_->GetFollowers().size(), 2u);
  level_->Stop();
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  EXPECT_TRUE(level_->GetFollowers().empty());
}

}  // namespace

// ---- drawn -------------------------------------------------------------------

namespace {

class SplineDrawn : public leveltest::LevelDrawTest {
 protected:
  void SetUp() override {
    LevelDrawTest::SetUp();
    resources_ = std::make_unique<CPResourceManager>();
    kernel_ = std::make_unique<CPKernel>();
  }
  void TearDown() override {
    path_ = nullptr;
    kernel_.reset();
    Collect();
    resources_.reset();
    LevelDrawTest::TearDown();
  }
  std::unique_ptr<CPResourceManager> resources_;
  std::unique_ptr<CPKernel> kernel_;
  CPSmartPtr<CPSpline> path_;
};

TEST_F(SplineDrawn, AFormationIsDrawnWhereItFliesAndOnlyWhatTheCameraSees) {
  // A square object of side 1 in a flat red.
  resourcetest::SPMeshRecord square;
  square.name = "square";
  square.vertices = {resourcetest::Vertex(-0.5f, -0.5f, 0), resourcetest::Vertex(0.5f, -0.5f, 0),
                     resourcetest::Vertex(0.5f, 0.5f, 0), resourcetest::Vertex(-0.5f, 0.5f, 0)};
  square.indices = {0, 1, 2, 0, 2, 3};
  square.boxes = {{gfx::D3DXVECTOR4(0, 0, 0, 1), gfx::D3DXVECTOR4(0.5f, 0.5f, 0.1f, 1)}};
  folder_.Write("Data/Meshes/square.msh", resourcetest::MeshFileBytes({square}));
  WriteData("Data/Textures/red.tga", rendertest::SolidTga(4, 4, 0xFFFF0000u));
  WriteData("Data/Meshes/square.rdf", "mesh = square.msh\n[square]\neffectfile = flat.fx\ntexturefile1 = red.tga\n");

  // Squares 4 apart, flying along a line in x across the view (file x
  // mirrored: from world x = -4 to x = 4 at y = 2).
  path_ = new CPSpline();
  ASSERT_TRUE(path_->Load(SPLevelPath{"square-3-\"-4\"-1-0-0", 0, {Straight(4, 2, -4, 2)}}));
  CPSmartPtr<CPPerspectiveCamera> camera = leveltest::LevelCamera(0.0f);
  render_->AddToLayer(10, camera);
  path_->SetCamera(camera);
  path_->AddToScene(150);

  g_FrameDelta = 1.0f;
  Frame();  // the renderer's frame block is pending from its first frame on
  path_->UpdateFollowers();
  // Distances 1, -3, -7: at x = -3, and on the segment continued to
  // x = -7 and x = -11, the last outside the view and not queued.
  CPIVBlock* queued = render_->GetRenderBlock()->GetFrameBlock(path_->GetFollowers()[0]->GetMaterial().Get());
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->GetParts().size(), 2u);
  Frame();
  const gfx::D3DCOLOR red = 0xFFFF0000u;
  EXPECT_EQ(Pixel(ScreenX(-3), ScreenY(2, 0)), red);
  EXPECT_EQ(Pixel(ScreenX(-7), ScreenY(2, 0)), red);
  EXPECT_NE(Pixel(ScreenX(-5), ScreenY(2, 0)), red);
  EXPECT_NE(Pixel(ScreenX(0), ScreenY(0, 0)), red);
}

}  // namespace
