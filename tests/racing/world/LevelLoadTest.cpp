// The race level's loader on level files written by the level file's
// writer: what each kind of record becomes, the racers and their names, the
// terrain, the splines and the start line, the camera presets of the car
// descriptions, and the files it refuses.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PQuadTree.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSpline.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"
#include "racing/world/PLevelFile.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/engine/scene/LauncherResourceTestSupport.h"
#include "tools/zrvtrack/TrackSource.h"

using gfx::D3DXVECTOR3;
using racelevel::SPLevelFileData;
using racelevel::SPLevelObject;

namespace {

// Packs a record the way the level file stores it: the name, then ten floats in the order position
// x, y, z, rotation q[0..3] with w last (identity by default), and scale x, y, z (one by default).
SPLevelObject Record(const std::string& name, D3DXVECTOR3 at, std::array<float, 4> q = {0, 0, 0, 1},
                     D3DXVECTOR3 scale = {1, 1, 1}) {
  return SPLevelObject{name, {at.x, at.y, at.z, q[0], q[1], q[2], q[3], scale.x, scale.y, scale.z}};
}

// Each test writes its models and level into the launcher resource folder, loads the level through
// Load, and reads the loaded CPLevel's public fields.
class LevelLoad : public launcherresourcetest::LauncherResourceTest {
 protected:
  void SetUp() override {
    LauncherResourceTest::SetUp();
    // The game data manager exists before the level, so that the load can read playerCar and fill
    // the lap times that the first test checks.
    data = std::make_unique<CPGameDataManager>();
    data->playerCar = "car";
    // rolling = 0 keeps the load out of demo mode; DemoModeAndTheQuadTree sets it to 1 and gets
    // demoMode.
    cfg::rolling = 0;
    level = std::make_unique<CPLevel>();
    // One triangle model for each name these loads look up: scene objects, gates, the marker flag,
    // the nitro arrow, the player's car, the level meshes, the road, the terrain and the racers'
    // "<name>_enemy" models.
    for (const char* name : {"tree", "checkpoint", "checkpoint_b", "arrow_blue", "flag", "car", "track", "level3",
                             "land", "road_phys0", "road_phys3", "subaru1_enemy", "subaru2_enemy",
                             "subaru3_enemy", "1_enemy", "2_enemy"})
      WriteModel(name);
  }
  // Teardown runs in reverse order of creation: the level, then the race singletons, then the game
  // data, then the resource folder.
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    LauncherResourceTest::TearDown();
  }

  // The model's rdf points at its mesh; extra appends lines such as "lod = ..." or "description =
  // ..." after the mesh line.
  void WriteModel(const std::string& name, const std::string& extra = "") {
    WriteMesh(name + ".msh", {launcherresourcetest::Triangle(name)});
    WriteRdf(name + ".rdf", "mesh = " + name + ".msh\n" + extra);
  }

  // A ring track with its three splines, the player and both start posts,
  // and the records given.
  static SPLevelFileData Track(const std::vector<SPLevelObject>& records) {
    // The player record's rotation (0, 0, 1, 0) is what makes the loaded player face +y, as the
    // camera test's heading of pi / 2 shows.
    SPLevelFileData file;
    file.splines = {tracksource::detail::Circle("c_path", 0, 0, 0, 60),
                    tracksource::detail::Circle("left", 0, 0, 0, 54),
                    tracksource::detail::Circle("right", 0, 0, 0, 66)};
    file.objects = {Record("player", {60, 0, 0.5f}, {0, 0, 1, 0}), Record("stolb_start_left", {54, 0, 0}),
                    Record("stolb_start_right", {66, 0, 0})};
    // The given records follow the player and the posts, so the order of level->objects is the
    // order of the records passed in.
    file.objects.insert(file.objects.end(), records.begin(), records.end());
    return file;
  }

  void WriteLevel(const std::string& name, const SPLevelFileData& file) {
    CPDataFileWriter out("unused");
    racelevel::WriteLevelFile(out, file);
    // Data/Levels/<name>.lvl is where Load(name) looks for the file.
    WriteBytes("Data/Levels/" + name + ".lvl", out.GetBuffer());
  }

  // Stderr is captured around the load so that a test can search the log for a message and print
  // it when an assertion fails; single and time go straight to CPLevel::Load.
  bool Load(const std::string& name, bool single = false, bool time = false) {
    testing::internal::CaptureStderr();
    const bool loaded = level->Load(name, single, time);
    log_ = testing::internal::GetCapturedStderr();
    return loaded;
  }

  // The names of the loaded scene objects, in level->objects order.
  std::vector<std::string> ObjectNames() const {
    std::vector<std::string> names;
    for (const auto& object : level->objects) names.push_back(object->GetName());
    return names;
  }

  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
};

TEST_F(LevelLoad, RecordsBecomeObjectsGatesMarkersAndNamedPoints) {
  WriteLevel("track", Track({Record("tree12", {1, 2, 3}), Record("tree", {4, 5, 6}),
                             Record("checkpoint7,25", {10, 0, 0}), Record("checkpoint_b3,10", {20, 0, 0}),
                             Record("srcXstart", {1, 1, 1}), Record("src_start", {2, 2, 2}),
                             Record("chk3_flag", {7, 8, 9}, {0, 0, 0.6f, 0.8f}), Record("arrow_blue", {30, 0, 0}),
                             Record("enemy", {63, -8, 0.5f}), Record("enemy1_", {57, -8, 0.5f})}));
  ASSERT_TRUE(Load("track")) << log_;

  // "tree12" loads the "tree" model, since trailing digits are dropped from the name. The
  // start-post, player, named-point, marker and enemy records yield no scene objects. The gates
  // and the arrow do.
  EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"tree", "tree", "checkpoint", "checkpoint_b", "arrow_blue"}));
  // "checkpoint_b3,10" loads its model as a scene object, but only "checkpoint7,25" becomes a
  // gate.
  ASSERT_EQ(level->checkpoints.size(), 1u);
  EXPECT_EQ(level->checkpoints[0].time, 34.0f);
  EXPECT_EQ(level->checkpoints[0].object->GetName(), "checkpoint");
  EXPECT_EQ(level->lastCheckpoint, -1);
  // The arrow record also becomes a nitro pad at its position.
  ASSERT_EQ(level->nitroPads.size(), 1u);
  EXPECT_EQ(level->nitroPads.front()->GetPosition(), D3DXVECTOR3(30, 0, 0));

  // The later of two named points with one key wins.
  ASSERT_NE(level->sources.Find("start"), nullptr);
  EXPECT_EQ(*level->sources.Find("start"), D3DXVECTOR3(2, 2, 2));

  ASSERT_EQ(level->markers.size(), 1u);
  const SPMarker& marker = level->markers.front();
  // "chk3_flag" gives a marker numbered 3 that holds the hidden "flag" model. The stored rotation
  // (0, 0, 0.6, 0.8) is conjugated to (0, 0, -0.6, 0.8).
  EXPECT_EQ(marker.number, 3);
  EXPECT_EQ(marker.object->GetName(), "flag");
  EXPECT_FALSE(marker.object->visible);
  EXPECT_EQ(marker.object->GetRotation(), gfx::D3DXQUATERNION(0, 0, -0.6f, 0.8f));

  EXPECT_EQ(level->objects.front()->GetPosition(), D3DXVECTOR3(1, 2, 3));

  // "track" is no numbered level: its racers are "1" and "2", the second
  // one from "enemy1_" (a base name keeps digits before the underscore).
  EXPECT_EQ(level->levelIndex, 0);
  EXPECT_EQ(level->racerNames, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(level->racers.size(), 2u);
  // The "enemy" record at z = 0.5 is placed two units higher, at 2.5, as the player is.
  EXPECT_EQ(level->racers[0]->GetPosition(), D3DXVECTOR3(63, -8, 2.5f));
  ASSERT_NE(GetAIDriverPool(), nullptr);
  EXPECT_EQ(GetAIDriverPool()->opponents.size(), 5u);
  // The driver for racer 1 follows the path spline's first line as its centre line.
  EXPECT_EQ(GetAIDriverPool()->GetDriver(1)->lines[AI_Vehicle::LINE_CENTRE], level->pathSpline->GetFirstLine());

  // The player two units above its start, facing +y; the race set up.
  ASSERT_TRUE(level->player);
  EXPECT_EQ(level->player->GetName(), "car");
  EXPECT_EQ(level->player->GetPosition(), D3DXVECTOR3(60, 0, 2.5f));
  EXPECT_EQ(level->viewedRacer, level->player.Get());
  EXPECT_TRUE(level->player->localPlayer);
  EXPECT_EQ(level->player->currentTrackLine, level->pathSpline->GetFirstLine());
  EXPECT_EQ(level->bestRunCar, "car");
  ASSERT_TRUE(level->camera);
  EXPECT_TRUE(level->branchTree);
  EXPECT_FALSE(level->quadTree);
  EXPECT_EQ(level->camera->GetBranch().Get(), level->branchTree.Get());
  // A level of width 3000 gives a grid of 300 cells per side, 300 * 300 = 90000 cells.
  EXPECT_EQ(level->levelWidth, 3000.0f);
  EXPECT_EQ(level->gridWidth, 300);
  EXPECT_EQ(level->grid.size(), 90000u);
  // The posts stand at x = 54 and x = 66. The start line is left post minus right post, (54 - 66,
  // 0, 0) = (-12, 0, 0), left unnormalised. The start point is their midpoint, x = (54 + 66) / 2 =
  // 60.
  EXPECT_EQ(level->startLine, D3DXVECTOR3(-12, 0, 0));
  EXPECT_EQ(level->startPoint, D3DXVECTOR3(60, 0, 0));
  EXPECT_EQ(level->ambient, 0xFF7F7F7Fu);
  EXPECT_EQ(level->light.Direction.z, -1.0f);
  EXPECT_EQ(data->lapTimes.lapCount, 1);
  EXPECT_EQ(level->pathLineHint, level->pathSpline->GetFirstLine());
  ASSERT_TRUE(level->levelMesh);
  EXPECT_EQ(level->levelMesh->GetName(), "track");
  ASSERT_TRUE(level->roadPhysics);
  EXPECT_EQ(level->roadPhysics->GetName(), "road_phys0");
  // The road's triangle went into the collision world's grid.
  ASSERT_TRUE(level->physicWorld);
  EXPECT_EQ(level->physicWorld->GetTriangleCount(), 1);
}

// A scene object takes the record's rotation conjugated, and the record's
// scale baked into its vertices, unless it has a physics description: the
// scale would part its drawing from its simulated body, so it is ignored.
TEST_F(LevelLoad, SceneObjectsTakeTheConjugatedRotationAndBakeTheirScale) {
  using resourcetest::Vertex;
  // Three corners chosen so that the scale (2, 3, 4) shows up per axis: (1, 1, 1) becomes (2, 3,
  // 4), and each unit axis point takes only its own axis's factor.
  const std::vector<SPVertex> corners = {Vertex(1, 1, 1), Vertex(1, 0, 0), Vertex(0, 1, 0)};
  launcherresourcetest::SPMeshRecord rock = launcherresourcetest::Triangle("rock");
  rock.vertices = corners;
  WriteMesh("rock.msh", {rock});
  WriteRdf("rock.rdf", "mesh = rock.msh\n");
  // The crate uses the same corners but as a physics mesh, so its description brings physics data.
  launcherresourcetest::SPPhysicsRecord crate = launcherresourcetest::PhysicsTriangle("crate");
  crate.vertices = corners;
  WritePhysics("crate.p3d", {crate});
  WriteRdf("crate.rdf", "mesh = crate.p3d\n");
  const std::array<float, 4> stored = {0.5f, -0.5f, 0.5f, 0.5f};
  WriteLevel("track", Track({Record("rock", {1, 2, 3}, stored, {2, 3, 4}),
                             Record("crate", {5, 6, 7}, stored, {2, 3, 4})}));
  ASSERT_TRUE(Load("track")) << log_;
  ASSERT_EQ(ObjectNames(), (std::vector<std::string>{"rock", "crate"}));

  struct Case {
    const CPGameObject* object;
    bool physics;
    std::vector<D3DXVECTOR3> vertices;
  };
  const Case cases[] = {
      {level->objects.front().Get(), false, {{2, 3, 4}, {2, 0, 0}, {0, 3, 0}}},
      {level->objects.back().Get(), true, {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    const CPGameObject* object = c.object;
    SCOPED_TRACE(object->GetName());
    EXPECT_EQ(static_cast<bool>(object->physicData), c.physics);
    // Both objects store the conjugate of (0.5, -0.5, 0.5, 0.5): x, y and z negated, w kept.
    EXPECT_EQ(object->GetRotation(), gfx::D3DXQUATERNION(-0.5f, 0.5f, -0.5f, 0.5f));
    const CPRenderObject* mesh = object->GetRenderObject();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->modelVertices.size(), c.vertices.size());
    for (size_t i = 0; i < c.vertices.size(); ++i) {
      const SPVertex& v = mesh->modelVertices[i];
      EXPECT_EQ(D3DXVECTOR3(v.x, v.y, v.z), c.vertices[i]) << "vertex " << i;
    }
  }
}

// A level's object is one tree of children and levels of detail (parts)
// that stand in for the object farther away. The whole tree stops growing
// its box by the shadow; the object and its parts are marked for the
// level's geometry (their children keep their own mark); and the scale is
// baked into every mesh that can be drawn in the object's place. The road
// and the terrain mark their parts too.
TEST_F(LevelLoad, AnObjectsPartsAreMarkedAndScaledLikeTheObject) {
  // A texture effect takes the door, the far house, its knob and the parts
  // of the road and the terrain out of the level's geometry, so that the
  // load's marks can be seen.
  WriteMesh("house.msh", {launcherresourcetest::Triangle("house", {launcherresourcetest::Triangle("door")})});
  // house.rdf names far.rdf as its second level of detail at 50, and gives the child "door" a fade
  // vertex effect.
  WriteRdf("house.rdf", "mesh = house.msh\nlod = far.rdf, 50\n[door]\nvertexeffect = fade 10\n");
  WriteMesh("far.msh", {launcherresourcetest::Triangle("far", {launcherresourcetest::Triangle("knob")})});
  WriteRdf("far.rdf", "mesh = far.msh\n[far]\nvertexeffect = fade 10\n[knob]\nvertexeffect = fade 10\n");
  // The road and the terrain get a far part of their own, each with a fade effect on its mesh.
  WriteModel("road_phys0", "lod = roadfar.rdf, 50\n");
  WriteModel("roadfar", "[roadfar]\nvertexeffect = fade 10\n");
  WriteModel("land", "lod = landfar.rdf, 50\n");
  WriteModel("landfar", "[landfar]\nvertexeffect = fade 10\n");
  // With brightness 0 the terrain is not loaded (see TheTerrainComesWithBrightness), and this test
  // needs level->land.
  cfg::brightness = 0.5f;
  // The record's scale (2, 3, 4) is what the scaled cases check: x of vertex 1 doubles and y of
  // vertex 2 triples.
  WriteLevel("track", Track({Record("house", {1, 2, 3}, {0, 0, 0, 1}, {2, 3, 4})}));
  ASSERT_TRUE(Load("track")) << log_;
  ASSERT_EQ(level->objects.size(), 1u);
  CPGameObject* house = level->objects.front().Get();
  ASSERT_EQ(house->GetLodCount(), 2u);
  CPGameObject* far = house->GetLodObject(1);
  ASSERT_NE(far, nullptr);
  ASSERT_TRUE(level->roadPhysics);
  ASSERT_EQ(level->roadPhysics->GetLodCount(), 2u);
  ASSERT_TRUE(level->land);
  ASSERT_EQ(level->land->GetLodCount(), 2u);

  struct Case {
    const char* what;
    CPGameObject* object;
    bool marked;
    bool scaled;
  };
  const Case cases[] = {
      {"the object", house, true, true},
      {"its child", house->FindChild("door").Get(), false, true},
      {"its part", far, true, true},
      {"its part's child", far->FindChild("knob").Get(), false, true},
      {"the road's part", level->roadPhysics->GetLodObject(1), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.object, nullptr);
    EXPECT_FALSE(c.object->shadow);
    EXPECT_EQ(c.object->staticGeometry, c.marked);
    const CPRenderObject* mesh = c.object->GetRenderObject();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->modelVertices.size(), 3u);
    EXPECT_EQ(mesh->modelVertices[1].x, c.scaled ? 2.0f : 1.0f);
    EXPECT_EQ(mesh->modelVertices[2].y, c.scaled ? 3.0f : 1.0f);
  }
  CPGameObject* landPart = level->land->GetLodObject(1);
  ASSERT_NE(landPart, nullptr);
  EXPECT_TRUE(landPart->staticGeometry);
}

TEST_F(LevelLoad, SingleModeDropsGatesAndTimeModeDropsRacers) {
  // "level3" is a numbered level, so its three "enemy" records take the racer names "subaru1" to
  // "subaru3" and load the "subaru<n>_enemy" models written in SetUp.
  WriteLevel("level3", Track({Record("checkpoint7,25", {10, 0, 0}), Record("enemy", {63, -8, 0}),
                              Record("enemy", {57, -8, 0}), Record("enemy", {60, -16, 0})}));
  ASSERT_TRUE(Load("level3")) << log_;
  EXPECT_EQ(level->levelIndex, 3);
  EXPECT_EQ(level->racerNames, (std::vector<std::string>{"subaru1", "subaru2", "subaru3"}));
  ASSERT_EQ(level->racers.size(), 3u);
  EXPECT_EQ(level->racers[2]->GetName(), "subaru3");
  EXPECT_EQ(level->checkpoints.size(), 1u);

  // A fresh CPLevel for each load, so that nothing from the previous load is counted.
  level = std::make_unique<CPLevel>();
  // Single mode drops the gate, and with it the only scene object the checkpoint record made; the
  // racers stay.
  ASSERT_TRUE(Load("level3", true, false)) << log_;
  EXPECT_TRUE(level->checkpoints.empty());
  EXPECT_TRUE(level->objects.empty());
  EXPECT_EQ(level->racers.size(), 3u);

  level = std::make_unique<CPLevel>();
  // Time mode drops the racers and their names.
  ASSERT_TRUE(Load("level3", false, true)) << log_;
  EXPECT_TRUE(level->timeMode);
  EXPECT_TRUE(level->racers.empty());
  EXPECT_TRUE(level->racerNames.empty());
}

TEST_F(LevelLoad, TheTerrainComesWithBrightness) {
  // An empty record list: the level holds only the player and the start posts.
  WriteLevel("track", Track({}));
  cfg::brightness = 0.0f;
  ASSERT_TRUE(Load("track")) << log_;
  EXPECT_FALSE(level->land);

  level = std::make_unique<CPLevel>();
  cfg::brightness = 0.5f;
  ASSERT_TRUE(Load("track")) << log_;
  ASSERT_TRUE(level->land);
  CPRenderObject* mesh = level->land->GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->modelVertices.size(), 4u);
  // The terrain is a single quad of half the level width on each side: 3000 / 2 = 1500 at the
  // corner, 0.6 below zero. It is drawn as two triangles, 0-1-2 and 0-2-3, and added as one ground
  // part of the collision world.
  EXPECT_EQ(mesh->modelVertices[2].x, 1500.0f);
  EXPECT_EQ(mesh->modelVertices[2].y, 1500.0f);
  EXPECT_EQ(mesh->modelVertices[2].z, -0.6f);
  EXPECT_EQ(mesh->modelVertices[2].u2, 600.0f);
  EXPECT_EQ(mesh->indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(level->physicWorld->GetGroundParts().size(), 1u);
}

TEST_F(LevelLoad, LightRecordsAreReadAndLeftUnused) {
  for (int32_t lights : {0, 3}) {
    SCOPED_TRACE(lights);
    SPLevelFileData file = Track({Record("tree", {1, 2, 3})});
    // The light records are written between the other data. The object list is the same for 0 and
    // 3 lights, so the reader steps over them, and the level's light does not change.
    file.lightCount = lights;
    WriteLevel("track", file);
    level = std::make_unique<CPLevel>();
    ASSERT_TRUE(Load("track")) << log_;
    EXPECT_EQ(ObjectNames(), std::vector<std::string>{"tree"});
    EXPECT_EQ(level->light.Diffuse.r, 0.99609375f);
  }
}

TEST_F(LevelLoad, MissingAndDamagedFilesLoadNothing) {
  SPLevelFileData file = Track({Record("tree", {1, 2, 3})});
  CPDataFileWriter out("unused");
  racelevel::WriteLevelFile(out, file);
  std::vector<uint8_t> bytes = out.GetBuffer();
  // Cutting the last five bytes leaves a file that stops inside its data.
  bytes.resize(bytes.size() - 5);
  WriteBytes("Data/Levels/cut.lvl", bytes);

  for (const char* name : {"nowhere", "cut"}) {
    SCOPED_TRACE(name);
    level = std::make_unique<CPLevel>();
    // Both loads fail and log the level's name, leaving no camera, player, path, objects or racers
    // behind.
    EXPECT_FALSE(Load(name));
    EXPECT_NE(log_.find(name), std::string::npos) << log_;
    EXPECT_FALSE(level->camera);
    EXPECT_FALSE(level->player);
    EXPECT_FALSE(level->pathSpline);
    EXPECT_TRUE(level->objects.empty());
    EXPECT_TRUE(level->racers.empty());
  }
}

TEST_F(LevelLoad, MissingSplinesAndStartPostsAreLogged) {
  SPLevelFileData file;
  // No "left" or "right" spline and no start posts: the load still succeeds and only logs what it
  // lacks.
  file.splines = {tracksource::detail::Circle("c_path", 0, 0, 0, 60), tracksource::detail::Circle("other", 0, 0, 0, 9)};
  file.objects = {Record("player", {60, 0, 0})};
  WriteLevel("track", file);
  ASSERT_TRUE(Load("track")) << log_;
  EXPECT_TRUE(level->pathSpline);
  EXPECT_FALSE(level->leftSpline);
  EXPECT_FALSE(level->rightSpline);
  EXPECT_NE(log_.find("no spline \"left\""), std::string::npos) << log_;
  EXPECT_NE(log_.find("no spline \"right\""), std::string::npos) << log_;
  EXPECT_NE(log_.find("no start posts"), std::string::npos) << log_;
  // Across the first line of the path, through its centre.
  const CPLine* first = level->pathSpline->GetFirstLine();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(level->startPoint.x, first->centre.x);
  EXPECT_EQ(level->startPoint.y, first->centre.y);
  // Without posts the start line falls back to a unit vector across the first path line: its dot
  // product with the line's a-to-b direction is zero.
  const D3DXVECTOR3 along = first->b - first->a;
  EXPECT_NEAR(along.x * level->startLine.x + along.y * level->startLine.y, 0.0f, 1e-4f);
  EXPECT_NEAR(gfx::D3DXVec3Length(&level->startLine), 1.0f, 1e-5f);
}

TEST_F(LevelLoad, CameraPresetsComeFromTheCarDescriptions) {
  // The player's car description sets all of "camera" and parts of "camera2" and "camera3"; the
  // racer's description sets "camera" with other values and its min and max.
  WriteData("Data/Descriptions/car.xml",
            "<camera distance=\"8\" height=\"3\" angle=\"20\" angle_div=\"40\" distance_div=\"50\" blur=\"0.2\" "
            "fov=\"60\"/>\n<camera2 distance=\"11\" height=\"4\" angle=\"10\"/>\n"
            "<camera3 distance=\"-1\" height=\"1.5\" blur=\"0.5\"/>\n");
  WriteData("Data/Descriptions/enemy.xml", "<camera distance=\"99\" height=\"9\" min=\"12.7\" max=\"30\"/>\n");
  // The description attribute in the rdf links each model to its xml.
  WriteModel("car", "description = car.xml\n");
  WriteModel("1_enemy", "description = enemy.xml\n");
  WriteLevel("track", Track({Record("enemy", {63, -8, 0})}));
  ASSERT_TRUE(Load("track")) << log_;

  EXPECT_EQ(level->cameraDistance, 8.0f);
  EXPECT_EQ(level->cameraHeight, 3.0f);
  EXPECT_EQ(level->cameraAngle, 20.0f);
  EXPECT_EQ(level->cameraAngleDiv, 40.0f);
  EXPECT_EQ(level->cameraDistanceDiv, 50.0f);
  EXPECT_EQ(level->cameraBlur, 0.2f);
  EXPECT_EQ(level->cameraFov, 60.0f);
  // The player's "camera2" wins over the racer's "camera"; what the player
  // leaves out keeps the racer's.
  EXPECT_EQ(level->camera2Distance, 11.0f);
  EXPECT_EQ(level->camera2Height, 4.0f);
  EXPECT_EQ(level->camera2Angle, 10.0f);
  // No description sets a camera2 fov, so it stays at the level's default of 50.
  EXPECT_EQ(level->camera2Fov, 50.0f);
  EXPECT_EQ(level->camera3Distance, -1.0f);
  EXPECT_EQ(level->camera3Blur, 0.5f);
  ASSERT_EQ(level->racers.size(), 1u);
  // min = "12.7" is kept as the whole number 12.
  EXPECT_EQ(level->racers[0]->minimum, 12);
  EXPECT_EQ(level->racers[0]->maximum, 30);

  // View 0 is active: the "camera" values, the player viewed.
  EXPECT_EQ(level->cameraMode, 0);
  EXPECT_EQ(level->activeDistance, 8.0f);
  EXPECT_EQ(level->activeHeight, 3.0f);
  EXPECT_EQ(level->activeAngle, 20.0f);
  EXPECT_EQ(level->camera->GetTargetZoom(), 8.0f);
  // The last "angle" read turned the camera: the player's "camera2".
  EXPECT_NEAR(level->camera->GetPitch(), 10.0f * 0.0174533f, 1e-6f);
  // Facing +y: the heading is pi / 2.
  EXPECT_NEAR(level->camera->GetHeading(), 1.5707964f, 1e-5f);
}

TEST_F(LevelLoad, DemoModeAndTheQuadTree) {
  // The demo-mode load looks for a "car_enemy" model, since the player drives the computer racers'
  // model.
  WriteModel("car_enemy");
  WriteLevel("track", Track({Record("tree", {1, 2, 3}), Record("enemy", {63, -8, 0})}));
  cfg::rolling = 1;
  // quadlevels = 1 makes the load build a quadtree in place of the branch tree.
  cfg::quadlevels = 1;
  ASSERT_TRUE(Load("track")) << log_;
  EXPECT_TRUE(level->demoMode);
  // The player drives the computer racers' model and races among them.
  EXPECT_EQ(level->player->GetName(), "car");
  EXPECT_EQ(level->racerNames, (std::vector<std::string>{"1", "car"}));
  ASSERT_EQ(level->racers.size(), 2u);
  EXPECT_EQ(level->racers[1].Get(), level->player.Get());
  // The quadtree in place of the branch tree, holding the scene object.
  ASSERT_TRUE(level->quadTree);
  EXPECT_FALSE(level->branchTree);
  EXPECT_FALSE(level->camera->GetBranch());
  // The objects are counted over the whole tree, each node plus its children recursively, since
  // the tree object may sit below the root.
  std::function<size_t(const CPQuadTreeNode*)> count = [&](const CPQuadTreeNode* node) {
    size_t n = node->GetObjects().size();
    for (int i = 0; i < CPQuadTreeNode::kChildCount; ++i)
      if (const CPQuadTreeNode* child = node->GetChild(i)) n += count(child);
    return n;
  };
  EXPECT_EQ(count(level->quadTree.get()), 1u);
}

}  // namespace
