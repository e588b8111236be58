// The level object loading level files: camera, light, objects placed
// mirrored in x, the end marker, the branch tree, the player, the star field
// and the kept paths; missing and damaged files; the demo level from the
// built archive.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/files/PPackArchive.h"
#include "engine/scene/PBaseCamera.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PLevelFile.h"
#include "game/PSpline.h"
#include "game/PStarField.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tools/zrvlevel/LevelSource.h"

namespace {

using levelfile::SPLevelData;
using levelfile::SPLevelObject;
using levelfile::Translation;
using testing::HasSubstr;

// Every object of the tree's leaves, the paths apart.
void CollectLeafObjects(const CPLevelBranch* node, std::vector<CPGameObject*>& out,
                        std::vector<shooter::CPSpline*>& paths) {
  // A null node adds nothing, so a level with no tree gives two empty lists. A leaf's objects are
  // split by dynamic_cast: whatever is a CPSpline goes to paths and everything else goes to out.
  if (!node) return;
  if (node->IsLeaf()) {
    for (const auto& o : node->GetObjects()) {
      if (auto* path = dynamic_cast<shooter::CPSpline*>(o.Get()))
        paths.push_back(path);
      else
        out.push_back(o.Get());
    }
    return;
  }
  // An inner node holds no objects of its own here, so only its two subtrees are walked, left
  // before right.
  CollectLeafObjects(node->GetLeft(), out, paths);
  CollectLeafObjects(node->GetRight(), out, paths);
}

// Builds the file in memory with the same writer the level tool uses and returns its buffer. Tests
// can then store exactly those bytes, or cut and patch them, before loading.
std::vector<uint8_t> LevelBytes(const SPLevelData& level) {
  CPDataFileWriter out("unused");
  levelfile::WriteLevel(out, level);
  return out.GetBuffer();
}

// Each test gets two resource sets before its CPLevel exists. One is a rock mesh. The other is
// player.rdf, whose "ship" section with param "player" the loaded player is checked against.
class LevelTest : public resourcetest::ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    WriteMesh("rock.msh", {resourcetest::Triangle("rock")});
    WriteRdf("rock.rdf", "mesh = rock.msh\n[rock]\neffectfile = simple.fx\n");
    WriteMesh("ship.msh", {resourcetest::Triangle("ship")});
    WriteRdf("player.rdf", "mesh = ship.msh\n[ship]\neffectfile = simple.fx\nparam = player\n");
    // Built only after the resources are written; the constructor alone already makes it the
    // global level, as the first test shows.
    level_ = std::make_unique<CPLevel>();
  }
  void TearDown() override {
    // The level goes first, then the archive a test may have opened, then the base resources. This
    // way no level outlives its data, and no archive carries over into the next test.
    level_.reset();
    g_GameArchive.clear();
    ResourceManagerTest::TearDown();
  }

  // Level files live under Data/Levels/; the load messages checked later show that path with
  // backslashes.
  void WriteLevel(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes("Data/Levels/" + name, bytes);
  }
  // Stderr is captured around Load so each test can inspect the messages of the latest load in
  // log_, while the call's own result is returned.
  bool LoadLevel(const std::string& name) {
    testing::internal::CaptureStderr();
    const bool loaded = level_->Load(name);
    log_ = testing::internal::GetCapturedStderr();
    return loaded;
  }
  // Keeps only the non-path objects of the current tree; the paths found on the same walk are
  // thrown away.
  std::vector<CPGameObject*> TreeObjects() const {
    std::vector<CPGameObject*> out;
    std::vector<shooter::CPSpline*> paths;
    CollectLeafObjects(level_->GetBranchRoot(), out, paths);
    return out;
  }
  // The counterpart of TreeObjects: the same walk, keeping only the CPSpline objects.
  std::vector<shooter::CPSpline*> Paths() const {
    std::vector<CPGameObject*> out;
    std::vector<shooter::CPSpline*> paths;
    CollectLeafObjects(level_->GetBranchRoot(), out, paths);
    return paths;
  }

  // A light whose -z axis points along +x in the file, coloured
  // red 0xFF, green 0x80, blue 0x40 (the top byte is not used); a rock at
  // (2, -30, 0); the end marker at y = -50; one path.
  static SPLevelData Sample() {
    SPLevelData level;
    level.lightCount = 1;
    level.light.colour = 0xAAFF8040;
    // Twelve floats as the file stores a transform; the third, fifth and ninth are the ones set,
    // and they give the -z axis along +x.
    level.light.transform = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    // The marker at y = -50 comes out as an end position of -40. The later test's -90 comes out as
    // -80, so the loaded end lies 10 above the marker.
    level.objects = {{"rock", Translation(2, -30, 0)}, {"endlevel", Translation(0, -50, 0)}};
    // Closed flag 1 and one segment of four points: (1,2,3), (4,5,6), (7,8,9) and (10,11,12).
    level.paths = {{"rock-3--2-4-1-0.5", 1, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}};
    return level;
  }

  std::unique_ptr<CPLevel> level_;
};

// A fresh level has no camera, tree, player or star field, a zero score and neither end flag.
// Destroying it clears the global pointer again.
TEST_F(LevelTest, TheConstructorSetsTheGlobalPointerAndTheDestructorClearsIt) {
  EXPECT_EQ(GetLevel(), level_.get());
  EXPECT_EQ(level_->GetDescription(), "CPLevel");
  EXPECT_EQ(level_->GetCamera(), nullptr);
  EXPECT_EQ(level_->GetBranchRoot(), nullptr);
  EXPECT_FALSE(level_->GetPlayer());
  EXPECT_EQ(level_->score, 0);
  EXPECT_FALSE(level_->IsFinished());
  EXPECT_FALSE(level_->IsEndSent());
  level_.reset();
  EXPECT_EQ(GetLevel(), nullptr);
}

TEST_F(LevelTest, LoadsCameraLightObjectsEndPlayerStarsAndPaths) {
  WriteLevel("one.lvl", LevelBytes(Sample()));
  ASSERT_TRUE(LoadLevel("one.lvl"));
  // A clean load writes nothing mentioning "level" to stderr; the damage and missing-file messages
  // checked further down all contain that word.
  EXPECT_THAT(log_, Not(HasSubstr("level")));

  const CPPerspectiveCamera* camera = level_->GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->m_fFieldOfView, 1.0995574f);
  EXPECT_FLOAT_EQ(camera->m_fNear, 10.0f);
  EXPECT_FLOAT_EQ(camera->m_fFar, 500.0f);
  EXPECT_EQ(camera->m_vEye, gfx::D3DXVECTOR3(0, 0, 14.5f));
  EXPECT_EQ(camera->m_vTarget, gfx::D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(camera->m_vUp, gfx::D3DXVECTOR3(0, -1, 0));
  // Both change flags are already false after Load, so view and projection were built during
  // loading rather than on first use.
  EXPECT_FALSE(camera->m_bViewChanged);  // computed once
  EXPECT_FALSE(camera->m_bProjectionChanged);
  // The view looks down -z: a point before the camera at the scroll
  // position is seen, one far to the side is not.
  EXPECT_TRUE(camera->IsBoxVisible({-1, -1, -1}, {1, 1, 1}));
  EXPECT_FALSE(camera->IsBoxVisible({40, -1, -1}, {42, 1, 1}));

  const gfx::D3DLIGHT9& light = level_->GetLight();
  EXPECT_EQ(light.Type, gfx::D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_NEAR(light.Diffuse.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(light.Diffuse.b, 64 / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(light.Diffuse.a, 1.0f);
  EXPECT_EQ(light.Specular.g, light.Diffuse.g);
  EXPECT_EQ(light.Ambient.r + light.Ambient.g + light.Ambient.b + light.Ambient.a, 0.0f);
  EXPECT_FLOAT_EQ(light.Range, 10000.0f);
  // The file's -z axis points along +x, and the mirror turns it into -x.
  EXPECT_NEAR(light.Direction.x, -1.0f, 1e-6);
  EXPECT_NEAR(light.Direction.y, 0.0f, 1e-6);
  EXPECT_NEAR(light.Direction.z, 0.0f, 1e-6);

  EXPECT_FLOAT_EQ(level_->GetEndPosition(), -40.0f);

  // The rock and the path make the tree (the marker is no object); the
  // rock is mirrored.
  ASSERT_NE(level_->GetBranchRoot(), nullptr);
  const auto objects = TreeObjects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->name, "rock");
  // The file's x of 2 is negated by the mirror; y = -30 is kept.
  EXPECT_FLOAT_EQ(objects[0]->worldMatrix._41, -2.0f);
  EXPECT_FLOAT_EQ(objects[0]->worldMatrix._42, -30.0f);
  // The flag marks objects placed through the x reflection; the player is not checked for it.
  EXPECT_TRUE(objects[0]->mirrored);

  ASSERT_TRUE(level_->GetPlayer());
  EXPECT_EQ(level_->GetPlayer()->name, "ship");
  EXPECT_EQ(level_->GetPlayer()->param, "player");

  ASSERT_NE(level_->GetStarField(), nullptr);
  // Even a level file with nothing about stars gets a field of 300 stars within fixed bounds.
  EXPECT_EQ(level_->GetStarField()->GetStars().size(), 300u);
  EXPECT_FLOAT_EQ(level_->GetStarField()->GetXMin(), -7.8f);
  EXPECT_FLOAT_EQ(level_->GetStarField()->GetYMax(), 9.0f);

  // The path, built with its camera: "3--2" is a count of 3 and an empty
  // spacing field, so speed 2, mode 4 and animation step 1 follow.
  const auto paths = Paths();
  ASSERT_EQ(paths.size(), 1u);
  // The closed flag 1 stored with the path in Sample.
  EXPECT_TRUE(paths[0]->IsClosed());
  EXPECT_EQ(paths[0]->GetMeshName(), "rock");
  EXPECT_EQ(paths[0]->GetFollowers().size(), 3u);
  EXPECT_EQ(paths[0]->GetSpacing(), 0.0f);
  EXPECT_EQ(paths[0]->GetSpeed(), 2.0f);
  EXPECT_EQ(paths[0]->GetMode(), 4);
  EXPECT_EQ(paths[0]->GetAnimationStep(), 1.0f);
  ASSERT_EQ(paths[0]->GetSegments().size(), 1u);
  // The handles are the file's third and fourth points, x mirrored.
  EXPECT_EQ(paths[0]->GetSegments()[0].c2, gfx::D3DXVECTOR3(-10, 11, 12));
  EXPECT_EQ(paths[0]->GetSegments()[0].c3, gfx::D3DXVECTOR3(-4, 5, 6));
}

// The parent matrix is the file's transform (rows transposed from the
// file's columns) followed by the x = 0 reflection.
TEST_F(LevelTest, AnObjectIsPlacedWithItsTransformThenTheMirror) {
  SPLevelData level;
  // A quarter turn about z with translation (1, -5, 2).
  level.objects = {{"rock", {0, -1, 0, 1, 1, 0, 0, -5, 0, 0, 1, 2}}};
  WriteLevel("turn.lvl", LevelBytes(level));
  ASSERT_TRUE(LoadLevel("turn.lvl"));
  const auto objects = TreeObjects();
  ASSERT_EQ(objects.size(), 1u);
  // parentMatrix is checked rather than worldMatrix, since the expected values are the file
  // transform and mirror alone.
  const gfx::D3DXMATRIX& m = objects[0]->parentMatrix;
  // Row 1 of the file matrix is (t0, t4, t8) = (0, 1, 0), row 2 (-1, 0, 0);
  // the mirror negates every x.
  const float expected[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {-1, -5, 2, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

// A light transform as the file stores it and the direction the loaded light must end with.
struct LightCase {
  levelfile::SPTransform transform;
  gfx::D3DXVECTOR3 direction;
};
class LevelLight : public LevelTest, public testing::WithParamInterface<LightCase> {};

// White colour, so only the direction varies between cases.
TEST_P(LevelLight, TheDirectionIsTheFilesMinusZWithXTakenTheOtherWay) {
  SPLevelData level;
  level.lightCount = 1;
  level.light.colour = 0xFFFFFF;
  level.light.transform = GetParam().transform;
  WriteLevel("light.lvl", LevelBytes(level));
  ASSERT_TRUE(LoadLevel("light.lvl"));
  const gfx::D3DVECTOR& d = level_->GetLight().Direction;
  EXPECT_NEAR(d.x, GetParam().direction.x, 1e-6);
  EXPECT_NEAR(d.y, GetParam().direction.y, 1e-6);
  EXPECT_NEAR(d.z, GetParam().direction.z, 1e-6);
}
// Translations alone leave the default (0, 0, -1). The third case matches Sample's light; the
// fourth keeps x at 0, so the mirror changes nothing.
INSTANTIATE_TEST_SUITE_P(Transforms, LevelLight,
                         testing::Values(LightCase{Translation(0, 0, 0), {0, 0, -1}},
                                         LightCase{Translation(3, -7, 9),
                                                   {0, 0, -1}},  // the place does not matter
                                         LightCase{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}, {-1, 0, 0}},
                                         // -z along +y in the file: y and z keep their sense.
                                         LightCase{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}, {0, 1, 0}}));

TEST_F(LevelTest, FurtherLightRecordsAreSkippedAndTheObjectsReadAfterThem) {
  SPLevelData level = Sample();
  // Only the count changes. The objects, end and path must still come out exactly as with one
  // light.
  level.lightCount = 3;
  WriteLevel("three.lvl", LevelBytes(level));
  ASSERT_TRUE(LoadLevel("three.lvl"));
  EXPECT_EQ(TreeObjects().size(), 1u);
  EXPECT_FLOAT_EQ(level_->GetEndPosition(), -40.0f);
  EXPECT_EQ(Paths().size(), 1u);
}

// The first load sets a light and an end; the second file has neither, so those stay while
// everything else is rebuilt.
TEST_F(LevelTest, AnEmptyLevelStillHasCameraEmptyTreePlayerAndStarsAndKeepsTheLight) {
  WriteLevel("lit.lvl", LevelBytes(Sample()));
  ASSERT_TRUE(LoadLevel("lit.lvl"));
  WriteLevel("empty.lvl", LevelBytes(SPLevelData()));
  ASSERT_TRUE(LoadLevel("empty.lvl"));
  EXPECT_NE(level_->GetCamera(), nullptr);
  ASSERT_NE(level_->GetBranchRoot(), nullptr);
  EXPECT_TRUE(TreeObjects().empty());
  // The player comes from player.rdf, not from the file, so even an empty level has one.
  EXPECT_TRUE(level_->GetPlayer());
  EXPECT_NE(level_->GetStarField(), nullptr);
  EXPECT_TRUE(Paths().empty());
  // No light record: the colour and direction of the level before; no end
  // marker: its end too, with a note.
  EXPECT_NEAR(level_->GetLight().Diffuse.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(level_->GetLight().Direction.x, -1.0f, 1e-6);
  EXPECT_FLOAT_EQ(level_->GetEndPosition(), -40.0f);
  // A missing end marker is not an error: Load still returns true and only logs this note.
  EXPECT_THAT(log_, HasSubstr("no end marker"));
}

// A count of 0 or below declares no light record: the level loads with the
// light of the level before and reads its objects right after the count.
class LevelWithoutLight : public LevelTest, public testing::WithParamInterface<int32_t> {};

TEST_P(LevelWithoutLight, LoadsAndKeepsTheLightBefore) {
  WriteLevel("lit.lvl", LevelBytes(Sample()));
  ASSERT_TRUE(LoadLevel("lit.lvl"));
  SPLevelData dark = Sample();
  dark.lightCount = GetParam();
  // A green of 0 here would show through if this record were read. The 128/255 expected below
  // proves it was skipped.
  dark.light.colour = 0x00FF0000;
  WriteLevel("dark.lvl", LevelBytes(dark));
  ASSERT_TRUE(LoadLevel("dark.lvl"));
  EXPECT_NEAR(level_->GetLight().Diffuse.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(level_->GetLight().Direction.x, -1.0f, 1e-6);
  EXPECT_EQ(TreeObjects().size(), 1u);
  EXPECT_FLOAT_EQ(level_->GetEndPosition(), -40.0f);
  EXPECT_EQ(Paths().size(), 1u);
}

// INT32_MIN checks that the most negative count is also treated as "no light" and not as a huge
// record count.
INSTANTIATE_TEST_SUITE_P(Counts, LevelWithoutLight, testing::Values(0, -1, INT32_MIN));

// A new CPLevel loading a level without a light gets a white directional light pointing down -z.
TEST_F(LevelTest, TheFirstLevelWithoutALightIsLitWhiteAlongMinusZ) {
  WriteLevel("empty.lvl", LevelBytes(SPLevelData()));
  ASSERT_TRUE(LoadLevel("empty.lvl"));
  EXPECT_FLOAT_EQ(level_->GetLight().Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(level_->GetLight().Diffuse.b, 1.0f);
  EXPECT_FLOAT_EQ(level_->GetLight().Direction.z, -1.0f);
}

TEST_F(LevelTest, TheLaterEndMarkerDecidesAndThePlayerInTheListIsSkipped) {
  SPLevelData level;
  // The first marker at -20 is overridden by the one at -90, which gives -80. The "player" entry
  // is left out of the tree.
  level.objects = {{"endlevel", Translation(0, -20, 0)},
                   {"player", Translation(0, 0, 0)},
                   {"rock", Translation(0, -10, 0)},
                   {"endlevel", Translation(0, -90, 0)},
                   // Names are compared exactly.
                   {"EndLevel", Translation(0, -5, 0)}};
  // "EndLevel" is not the marker, so it loads as an object. Its rdf names a "rock" section, which
  // is why both tree objects read "rock": an object's name comes from its rdf section.
  WriteRdf("EndLevel.rdf", "mesh = rock.msh\n[rock]\neffectfile = simple.fx\n");
  WriteLevel("two.lvl", LevelBytes(level));
  ASSERT_TRUE(LoadLevel("two.lvl"));
  EXPECT_FLOAT_EQ(level_->GetEndPosition(), -80.0f);
  const auto objects = TreeObjects();
  ASSERT_EQ(objects.size(), 2u);
  for (CPGameObject* o : objects) EXPECT_EQ(o->name, "rock");
  EXPECT_EQ(level_->GetPlayer()->name, "ship");
}

TEST_F(LevelTest, AnObjectWhoseMeshIsMissingGetsTheFallbackAndTheRestIsRead) {
  // The fallback resource: the object named "nothing" has no rdf and shows up in the tree as
  // "wrong".
  WriteMesh("wrong.msh", {resourcetest::Triangle("wrong")});
  WriteRdf("wrong.rdf", "mesh = wrong.msh\n[wrong]\neffectfile = simple.fx\n");
  SPLevelData level;
  level.objects = {{"nothing", Translation(0, -10, 0)}, {"rock", Translation(0, -20, 0)}};
  WriteLevel("gap.lvl", LevelBytes(level));
  ASSERT_TRUE(LoadLevel("gap.lvl"));
  std::vector<std::string> names;
  for (CPGameObject* o : TreeObjects()) names.push_back(o->name);
  EXPECT_THAT(names, testing::UnorderedElementsAre("wrong", "rock"));
}

TEST_F(LevelTest, ANameIsUsedAsGivenAndNothingAfterThePathsIsRead) {
  std::vector<uint8_t> bytes = LevelBytes(Sample());
  // Bytes after the last path must not cause a failure, since reading stops after the paths.
  bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
  WriteLevel("level1", bytes);
  // No ".lvl" is appended: the file was stored as "level1", so only that exact name loads.
  EXPECT_FALSE(LoadLevel("level1.lvl"));
  EXPECT_TRUE(LoadLevel("level1"));
  EXPECT_EQ(TreeObjects().size(), 1u);
}

TEST_F(LevelTest, EachLoadReplacesCameraTreePlayerAndStars) {
  WriteLevel("one.lvl", LevelBytes(Sample()));
  ASSERT_TRUE(LoadLevel("one.lvl"));
  // Each pointer is held across the second load so the first load's objects can be compared with
  // the new ones.
  const CPSmartPtr<CPPerspectiveCamera> camera = level_->GetCamera();
  const CPSmartPtr<CPLevelBranch> root = level_->GetBranchRoot();
  const CPSmartPtr<CPGameObject> player = level_->GetPlayer();
  const CPSmartPtr<CPStarField> stars = level_->GetStarField();
  ASSERT_TRUE(LoadLevel("one.lvl"));
  EXPECT_NE(level_->GetCamera(), camera.Get());
  EXPECT_NE(level_->GetBranchRoot(), root.Get());
  EXPECT_NE(level_->GetPlayer().Get(), player.Get());
  EXPECT_NE(level_->GetStarField(), stars.Get());
}

TEST_F(LevelTest, LoadingEmptiesThePathRegistryEvenWhenTheFileIsMissing) {
  CPSmartPtr<CPGameObject> path = new CPGameObject("path");
  CPSmartPtr<CPGameObject> flyer = new CPGameObject("flyer");
  // A registry entry keyed by the path object, holding the path and one object that follows it.
  CPLevel::SPPathEntry& entry = level_->GetPathRegistry()[path.Get()];
  entry.path = path;
  entry.objects[flyer.Get()] = flyer;
  level_->GetFollowers().push_back(flyer);
  // The file is missing, yet the registry is emptied. The followers list stays as it was, and
  // elapsed time reads 0.
  EXPECT_FALSE(LoadLevel("missing.lvl"));
  EXPECT_TRUE(level_->GetPathRegistry().empty());
  EXPECT_EQ(level_->GetFollowers().size(), 1u);  // not touched
  EXPECT_FLOAT_EQ(level_->GetElapsedTime(), 0.0f);
}

// A level that cannot be read whole leaves the previous level as it was.
class LevelDamage : public LevelTest {
 protected:
  // The held pointers are dropped before the level and resources are torn down.
  void TearDown() override {
    camera_ = nullptr;
    root_ = nullptr;
    player_ = nullptr;
    stars_ = nullptr;
    LevelTest::TearDown();
  }
  // Loads Sample and keeps what it produced, to compare after a failed load.
  void LoadGood() {
    WriteLevel("good.lvl", LevelBytes(Sample()));
    ASSERT_TRUE(LoadLevel("good.lvl"));
    camera_ = level_->GetCamera();
    root_ = level_->GetBranchRoot();
    player_ = level_->GetPlayer();
    stars_ = level_->GetStarField();
  }
  // Identity checks on camera, tree, player and stars, plus Sample's end, light and path: nothing
  // of the failed file may have replaced them.
  void ExpectPreviousLevel() {
    EXPECT_EQ(level_->GetCamera(), camera_.Get());
    EXPECT_EQ(level_->GetBranchRoot(), root_.Get());
    EXPECT_EQ(level_->GetPlayer().Get(), player_.Get());
    EXPECT_EQ(level_->GetStarField(), stars_.Get());
    EXPECT_FLOAT_EQ(level_->GetEndPosition(), -40.0f);
    EXPECT_NEAR(level_->GetLight().Direction.x, -1.0f, 1e-6);
    EXPECT_EQ(Paths().size(), 1u);
  }
  CPSmartPtr<CPPerspectiveCamera> camera_;
  CPSmartPtr<CPLevelBranch> root_;
  CPSmartPtr<CPGameObject> player_;
  CPSmartPtr<CPStarField> stars_;
};

TEST_F(LevelDamage, AMissingFileIsReported) {
  LoadGood();
  EXPECT_FALSE(LoadLevel("missing.lvl"));
  // The reported path uses backslashes, as the game builds it.
  EXPECT_THAT(log_, HasSubstr("Cannot load the level Data\\Levels\\missing.lvl"));
  ExpectPreviousLevel();
}

TEST_F(LevelDamage, EveryTruncationIsRefused) {
  LoadGood();
  const std::vector<uint8_t> whole = LevelBytes(Sample());
  // Every prefix from 0 bytes up to one byte short is refused as damaged; the whole file is the
  // only length that loads.
  for (size_t n = 0; n < whole.size(); ++n) {
    WriteLevel("cut.lvl", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    EXPECT_FALSE(LoadLevel("cut.lvl")) << n;
    EXPECT_THAT(log_, HasSubstr("The level Data\\Levels\\cut.lvl is damaged")) << n;
  }
  ExpectPreviousLevel();
}

struct Corruption {
  // Names the case; it also becomes the test name.
  const char* what;
  size_t offset;  // of the 32-bit value replaced in the sample's bytes
  int32_t value;
  const char* message;
};
class LevelCorruption : public LevelDamage, public testing::WithParamInterface<Corruption> {};

TEST_P(LevelCorruption, ABadCountOrLengthIsReportedWithoutAHugeAllocation) {
  LoadGood();
  std::vector<uint8_t> bytes = LevelBytes(Sample());
  const Corruption& c = GetParam();
  ASSERT_LE(c.offset + 4, bytes.size());
  for (int i = 0; i < 4; ++i)
    bytes[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
  WriteLevel("bad.lvl", bytes);
  EXPECT_FALSE(LoadLevel("bad.lvl"));
  EXPECT_THAT(log_, HasSubstr(c.message));
  ExpectPreviousLevel();
}
// The sample: light count at 0, colour 4, transform 8..55, object count 56,
// "rock" length 60, its transform 68..115, "endlevel" length 116, its
// transform 128..175, path count 176, description length 180, description
// 184..200, closed 201, segment count 205.
INSTANTIATE_TEST_SUITE_P(
    Values, LevelCorruption,
    testing::Values(Corruption{"huge light count", 0, 0x7FFFFFFF, "further lights"},
                    Corruption{"negative object count", 56, -5, "bad object count -5"},
                    Corruption{"huge object count", 56, 0x7FFFFFFF, "bad object count 2147483647"},
                    Corruption{"huge name", 60, 0x7FFFFFFF, "bad object name length"},
                    Corruption{"negative name", 116, INT32_MIN, "bad object name length"},
                    Corruption{"huge path count", 176, 1 << 30, "bad path count"},
                    Corruption{"huge description", 180, 0x40000000, "bad path description length"},
                    Corruption{"huge segment count", 205, 0x10000000, "bad segment count"}),
    [](const testing::TestParamInfo<Corruption>& info) {
      // Test parameter names may hold only letters, digits and underscores, so spaces become
      // underscores.
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// The demo level as the build packs it into "zrv.dat", read from the
// archive with the demo meshes.
TEST_F(LevelTest, TheDemoLevelLoadsFromTheBuiltArchive) {
  // ZRV_BIN_DIR is the build directory where the game's archive is packed.
  std::ifstream in(std::string(ZRV_BIN_DIR) + "/zrv.dat", std::ios::binary);
  ASSERT_TRUE(in) << "the demo data is built with the game";
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixture's own rock and player rdf files are removed, so the level must take its resources
  // from the archive.
  for (const char* rdf : {"rock.rdf", "player.rdf"}) RemoveData(std::string("Data/Meshes/") + rdf);
  WriteData("zrv.dat", archive);
  ASSERT_EQ(OpenGameArchive(), S_OK);

  ASSERT_TRUE(LoadLevel("demo.lvl"));
  // The demo level must load without even the "no end marker" note.
  EXPECT_EQ(log_, "");
  EXPECT_LT(level_->GetEndPosition(), -20.0f);
  const auto objects = TreeObjects();
  EXPECT_GE(objects.size(), 3u);
  for (CPGameObject* o : objects) {
    // Every placed object in the demo is an enemy lying between the start at y = 0 and the end,
    // within |x| <= 7.5 and at z = 0.
    EXPECT_EQ(o->name, "enemy");
    // Inside the play field, in the plane z = 0, ahead of the start.
    EXPECT_LE(std::abs(o->worldMatrix._41), 7.5f);
    EXPECT_EQ(o->worldMatrix._43, 0.0f);
    EXPECT_LT(o->worldMatrix._42, 0.0f);
    EXPECT_GT(o->worldMatrix._42, level_->GetEndPosition());
  }
  ASSERT_TRUE(level_->GetPlayer());
  EXPECT_EQ(level_->GetPlayer()->name, "ship");
  // Formations on open and closed paths in every turning mode.
  const auto paths = Paths();
  EXPECT_GE(paths.size(), 4u);
  std::set<int32_t> modes;
  std::set<bool> closed;
  for (const shooter::CPSpline* path : paths) {
    EXPECT_FALSE(path->GetFollowers().empty());
    // Modes outside 1..3 count as 0, so the set checks that each of the three turning modes and
    // the default all appear.
    modes.insert(path->GetMode() >= 1 && path->GetMode() <= 3 ? path->GetMode() : 0);
    closed.insert(path->IsClosed());
  }
  EXPECT_EQ(modes, (std::set<int32_t>{0, 1, 2, 3}));
  // Both true and false, so the demo has open as well as closed paths.
  EXPECT_EQ(closed.size(), 2u);
}

// The level tool's source reads into the record the writer writes, and the
// demo source is clean.
TEST(LevelSource, ReadsEveryStatement) {
  SPLevelData level;
  std::string error;
  ASSERT_TRUE(
      levelsource::ParseLevel("# a level\n"
                              "light 255 128 64\n"
                              "object rock 2 -30 0\n"
                              "object rock matrix 0 -1 0 1  1 0 0 -5  0 0 1 2\n"
                              "path rock-3-2-4-1-0.5 closed\n"
                              "  segment 1 2 3 4 5 6 7 8 9 10 11 12\n"
                              "end\n",
                              level, error))
      << error;
  EXPECT_EQ(level.lightCount, 1);
  // The three 0..255 values pack into one colour as 0xFF8040, and one light statement gives a
  // count of 1.
  EXPECT_EQ(level.light.colour, 0xFF8040u);
  ASSERT_EQ(level.objects.size(), 2u);
  EXPECT_EQ(level.objects[0].transform, Translation(2, -30, 0));
  // After "matrix" the twelve numbers go into the transform in order, so index 1 is -1.
  EXPECT_EQ(level.objects[1].transform[1], -1.0f);
  ASSERT_EQ(level.paths.size(), 1u);
  EXPECT_EQ(level.paths[0].closed, 1);
  EXPECT_EQ(level.paths[0].segments.size(), 1u);
}

TEST(LevelSource, RefusesMistakesWithTheirLine) {
  // Inputs the parser refuses: a colour value of 300, an object with two coordinates, a segment
  // outside a path, an object after an open path, an unended path, a stray "end" and an unknown
  // word.
  for (const char* text :
       {"light 300 0 0\n", "object rock 1 2\n", "segment 1 2 3 4 5 6 7 8 9 10 11 12\n",
        "path a-1-1-1-1-1 open\nobject rock 0 0 0\n", "path a-1-1-1-1-1 open\n", "end\n", "wobble\n"}) {
    SPLevelData level;
    std::string error;
    EXPECT_FALSE(levelsource::ParseLevel(text, level, error)) << text;
    // Each refusal must also leave an explanatory message.
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(LevelSource, TheDemoLevelReads) {
  // ZRV_SOURCE_DIR is the source tree; the build packs this demo source into the archive used
  // above.
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/LevelSources/demo.level", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SPLevelData level;
  std::string error;
  EXPECT_TRUE(levelsource::ParseLevel(text, level, error)) << error;
}

}  // namespace
