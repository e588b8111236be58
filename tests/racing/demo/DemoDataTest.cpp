// The demo race's data as the build lays it beside the launcher: the archive
// "Data\game_racing.dat" mounted with the launcher's own, the pictures, maps
// and sounds lying loose, and every file read by the reader the race reads
// it with: the cars' object files with their wheels, lights and glass, their
// descriptions, the track, the effects, the race display and the sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PEffect.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PTexture.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSpline.h"
#include "engine/scene/PSprite.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/gfx/D3DX9Tex.h"
#include "platform/win/Files.h"
#include "racing/data/PMission.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevelFile.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using gfx::D3DXVECTOR3;

constexpr const char* kRacingArchive = "data\\game_racing.dat";

// The built "Data" folder, copied whole into a scratch folder that is the
// current directory, with the launcher's archives mounted.
class DemoRace : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    fs::copy(fs::path(ZRV_BIN_DIR) / "Data", folder_.Path() / "Data", fs::copy_options::recursive);
    win::ClearPathCache();
    ASSERT_EQ(MountPackArchives(), S_OK);
  }

  void TearDown() override {
    g_PackArchives.clear();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  static const SPPackArchive* RacingArchive() {
    for (const SPPackArchive& archive : g_PackArchives) {
      std::string path = archive.path;
      if (ToLower(path) == kRacingArchive) return &archive;
    }
    return nullptr;
  }

  // The whole file as the launcher reads it (loose first, then the
  // archives); empty when it cannot be read.
  static std::string Read(const std::string& name) {
    CPDataFile file(name);
    if (FAILED(file.Load())) return {};
    return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()));
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    CPTextStream stream(text.data(), static_cast<int32_t>(text.size()));
    for (std::string line; stream.ReadLine(line);) lines.push_back(line);
    return lines;
  }

  testsupport::TempFolder folder_;
};

TEST_F(DemoRace, TheArchiveIsMountedAfterTheLaunchersOwnAndItsScriptsStayHidden) {
  ASSERT_EQ(g_PackArchives.size(), 2u);
  std::string first = g_PackArchives.front().path;
  EXPECT_EQ(ToLower(first), "data\\game1.dat") << "the launcher's own archive is searched first";
  ASSERT_NE(RacingArchive(), nullptr);
  EXPECT_EQ(RacingArchive()->number, 0);
  // The race's scripts and their list travel in its archive...
  for (const char* script : {"main", "jeep", "driver1", "driver2", "driver3", "game_interface", "gamemenu"})
    EXPECT_EQ(RacingArchive()->entries.count(std::string("data\\scripts\\") + script + ".lua"), 1u) << script;
  // ...but the launcher reads the list and "main" of game1.dat.
  const std::vector<std::string> list = Lines(Read("Data\\Scripts\\list.dat"));
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const std::string& line) { return line.rfind("jeep", 0) == 0; }),
            0);
  EXPECT_EQ(Read("Data\\Scripts\\main.lua").find("InitLevel"), std::string::npos);
}

TEST_F(DemoRace, TheArchiveHoldsEveryFileTheRaceReadsByName) {
  const SPPackArchive* archive = RacingArchive();
  ASSERT_NE(archive, nullptr);
  for (const char* name :
       {"meshes\\level1.rdf", "meshes\\land.rdf", "meshes\\road_phys1.rdf", "meshes\\zil_130_.rdf",
        "meshes\\tvr1_enemy.rdf", "meshes\\tvr2_enemy.rdf", "meshes\\tvr3_enemy.rdf", "meshes\\shadow.rdf",
        "meshes\\checkpoint.rdf", "meshes\\arrow_blue.rdf", "meshes\\level1.p3d", "meshes\\land.p3d",
        "meshes\\road_phys1.p3d", "meshes\\zil_130.p3d", "meshes\\tvr.p3d", "meshes\\shadow.p3d",
        "meshes\\checkpoint.p3d", "meshes\\arrow_blue.p3d", "descriptions\\zil_130_.xml",
        "descriptions\\tvr1.xml", "descriptions\\tvr2.xml", "descriptions\\tvr3.xml", "effects\\terrain2.fx",
        "effects\\shadow.fx", "effects\\light_nofog.fx", "clouds\\skyscape1.txt", "clouds\\weather.txt",
        "effects\\skyscape_dome.fx", "levels\\level1.lvl", "levels\\level1.mis", "interface\\race1024.int",
        "scripts\\list.dat"}) {
    EXPECT_EQ(archive->entries.count(std::string("data\\") + name), 1u) << name;
  }
}

TEST_F(DemoRace, TheMapsPicturesAndSoundsLieLooseBesideTheLauncher) {
  // The launcher finds a picture only loose (or as a JPEG in an archive).
  for (const char* name : {"Data\\Textures\\level1\\color.dds", "Data\\Textures\\level1\\detail1.dds",
                           "Data\\Textures\\razlom.dds", "Data\\Textures\\race.tga", "Data\\Textures\\tvr1.tga",
                           "Data\\Textures\\zil.tga", "Data\\Textures\\shadow_car.tga", "Data\\Textures\\sky_dome.tga",
                           "Data\\Sounds\\Racing.dat", "Data\\Sounds\\main.wav", "Data\\Sounds\\vizg.wav",
                           "Data\\Sounds\\nitro.wav", "Data\\Sounds\\morvald.wav", "Data\\Music\\race.ogg"})
    EXPECT_TRUE(win::FileExists(name)) << name;

  // Every sound of the racing list has its file.
  const std::vector<std::string> sounds = Lines(Read("Data\\Sounds\\Racing.dat"));
  ASSERT_EQ(sounds.size(), 6u);
  for (const std::string& line : sounds) {
    CPTokenizer fields(line, ";", true);
    std::string name, file;
    fields.NextToken(name);
    fields.NextToken(file);
    EXPECT_TRUE(win::FileExists("Data\\Sounds\\" + file)) << line;
  }
}

// On the silent device, as the race's harness opens the sound system: every
// named sound of the racing list and every sound the cars and the arc shot
// take by file name loads without a complaint.
TEST_F(DemoRace, TheRacesSoundsLoadOnTheSilentDevice) {
  CNAudio audio;
  testing::internal::CaptureStderr();
  ASSERT_EQ(audio.Init(nullptr, "Data\\Sounds\\Racing.dat"), snd::DS_OK);
  for (const char* name : {"slam", "countdown", "start", "pickup", "hit1", "hit2"}) {
    CPSmartPtr<CNSound> sound = audio.GetSound(name);
    ASSERT_NE(sound.Get(), nullptr) << name;
    sound->Play(0, 0);
    EXPECT_TRUE(sound->IsPlaying()) << name;
    sound->Stop();
  }
  for (const char* file : {"main.wav", "vizg.wav", "nitro.wav", "morvald.wav"}) {
    CPSmartPtr<CNSound> sound = audio.LoadSound(file, 0, true);
    ASSERT_NE(sound.Get(), nullptr) << file;
    sound->Play(0, 0);
    EXPECT_TRUE(sound->IsPlaying()) << file;
    sound->Stop();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The sounds go before the device they play on.
  audio.GetSounds().Clear();
  CollectGarbage();
}

TEST_F(DemoRace, TheTerrainAndArcMapsAreCompressedDdsPictures) {
  struct Case {
    const char* name;
    gfx::D3DFORMAT format;
    gfx::UINT size;
  };
  for (const Case& c : {Case{"Data\\Textures\\level1\\color.dds", gfx::D3DFMT_DXT1, 512},
                        Case{"Data\\Textures\\level1\\detail1.dds", gfx::D3DFMT_DXT1, 128},
                        Case{"Data\\Textures\\razlom.dds", gfx::D3DFMT_DXT5, 64}}) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Read(c.name);
    gfx::DdsImage image;
    ASSERT_EQ(gfx::ReadDds(bytes.data(), bytes.size(), &image), gfx::D3D_OK);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, c.size);
    EXPECT_GE(image.levels, 1u);
  }
}

// The launcher's racing files that the demo adds to: the race display's
// texts, and the data files the race's scripts read.
TEST_F(DemoRace, TheRacingFilesAreFoundWithTheRaceDisplaysTexts) {
  for (const char* name : {"Data\\player.dat", "Data\\coeff.dat", "Data\\items.txt", "Data\\shots.dat"})
    EXPECT_FALSE(Read(name).empty()) << name;
  const std::string strings = Read("Data\\strings.txt");
  for (const char* key : {"race_life~", "race_time~", "race_score~", "race_kills~", "race_mines~"})
    EXPECT_NE(strings.find(key), std::string::npos) << key;
}

// The track's level file, read whole.
racelevel::SPLevelFileData ReadTrack() {
  racelevel::SPLevelFileData level;
  CPDataFile file("Data\\Levels\\level1.lvl");
  std::string error;
  EXPECT_EQ(file.Load(), S_OK);
  EXPECT_TRUE(racelevel::ReadLevelFile(file, level, error)) << error;
  return level;
}

TEST_F(DemoRace, TheMissionsSourcesStandAtTheTracksNamedPoints) {
  // The named points as the level keeps them: "src", one character, the key.
  SPNamedPoints points(100);
  for (const racelevel::SPLevelObject& object : ReadTrack().objects)
    if (object.name.rfind("src", 0) == 0)
      points[object.name.substr(4)] = gfx::D3DXVECTOR3(object.values[0], object.values[1], object.values[2]);
  ASSERT_EQ(points.Size(), 2u);

  const std::string text = Read("Data\\Levels\\level1.mis");
  std::vector<SPCheckPoint> checkPoints;
  SPEnemySourceMap sources(100);
  ParseMission(text.data(), text.size(), &points, checkPoints, sources);

  ASSERT_EQ(checkPoints.size(), 2u);
  for (const SPCheckPoint& checkPoint : checkPoints) {
    // Every list shares out the whole draw of 0..99, among the opponents'
    // cars and the shop's equipment.
    ASSERT_FALSE(checkPoint.enemies.empty());
    EXPECT_EQ(checkPoint.enemies.back().end, 100);
    for (const SPWeightedName& enemy : checkPoint.enemies) EXPECT_EQ(enemy.name.rfind("tvr", 0), 0u) << enemy.name;
    ASSERT_FALSE(checkPoint.bonuses.empty());
    EXPECT_EQ(checkPoint.bonuses.back().end, 100);
    EXPECT_GT(checkPoint.bonusChance, 0);
  }
  const std::vector<SPEnemySource>* raiders = sources.Find("raiders");
  ASSERT_NE(raiders, nullptr);
  ASSERT_EQ(raiders->size(), 2u);
  EXPECT_EQ((*raiders)[0].position[1], 100.0f) << "north of the track";
  EXPECT_TRUE((*raiders)[0].active);
  EXPECT_EQ((*raiders)[1].position[1], -100.0f) << "south of the track";
  EXPECT_FALSE((*raiders)[1].active);
}

// ---- the track --------------------------------------------------------------

// The distance of a point from the middle of the stadium's straights or
// from the centre of its bends: the radius of the ring it lies on.
float RadiusOnStadium(float x, float y) {
  constexpr float kHalfStraight = 40.0f;
  return std::fabs(y) <= kHalfStraight ? std::fabs(x) : std::hypot(x, std::fabs(y) - kHalfStraight);
}

// The road's middle and its inner and outer edges.
float RingRadius(const std::string& path) {
  return path == "left" ? 39.0f : path == "right" ? 51.0f : 45.0f;
}

TEST_F(DemoRace, TheTrackReadsWithItsStartsPostsGatesPadAndPaths) {
  const racelevel::SPLevelFileData level = ReadTrack();
  int players = 0, enemies = 0, leftPosts = 0, rightPosts = 0, gates = 0, pads = 0;
  for (const racelevel::SPLevelObject& object : level.objects) {
    const std::string& n = object.name;
    if (n == "player") ++players;
    else if (n.rfind("enemy", 0) == 0) ++enemies;
    else if (n == "stolb_start_left") ++leftPosts;
    else if (n == "stolb_start_right") ++rightPosts;
    else if (n.rfind("checkpoint", 0) == 0 && n.find(',') != std::string::npos) ++gates;
    else if (n.rfind("arrow_blue", 0) == 0) ++pads;
    if (n == "player" || n.rfind("enemy", 0) == 0) {
      // Every car starts on the road (between the edges at x 39 and 51 of
      // the start straight), facing +y.
      EXPECT_GT(object.values[0], 39.0f) << n;
      EXPECT_LT(object.values[0], 51.0f) << n;
      EXPECT_FLOAT_EQ(object.values[5], 1.0f) << n;
    }
  }
  EXPECT_EQ(players, 1);
  EXPECT_EQ(enemies, 3);
  EXPECT_EQ(leftPosts, 1);
  EXPECT_EQ(rightPosts, 1);
  EXPECT_EQ(gates, 2);
  EXPECT_EQ(pads, 1);

  // The three paths are closed rings of lines that start on the start line
  // and keep to the middle of the road and to its two edges.
  std::vector<std::string> names;
  for (const SPSplineRecord& record : level.splines) {
    SCOPED_TRACE(record.name);
    names.push_back(record.name);
    EXPECT_TRUE(record.closed);
    CPSmartPtr<CPSpline> spline = new CPSpline();
    ASSERT_TRUE(spline->Build(record));
    const CPLine* first = spline->GetFirstLine();
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->a.x, RingRadius(record.name), 1e-3f);
    EXPECT_NEAR(first->a.y, 0.0f, 1e-3f);
    // Driven anticlockwise: on the start straight the line's angle, the way
    // the race and a respawned car go, points +y, as the cars start.
    EXPECT_NEAR(std::sin(first->angle), 1.0f, 1e-3f);
    size_t ring = 0;
    for (const CPLine* line = first; line && (ring == 0 || line != first); line = line->next) {
      ++ring;
      // A line is a chord of the bend, its middle a little inside it.
      EXPECT_NEAR(RadiusOnStadium(line->centre.x, line->centre.y), RingRadius(record.name), 1.0f)
          << "line " << ring << " at " << line->centre.x << ", " << line->centre.y;
      if (ring > spline->GetLines().size()) break;
    }
    EXPECT_EQ(ring, spline->GetLines().size()) << "the lines close into one ring";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"c_path", "left", "right"}));
}

// ---- the object files -------------------------------------------------------

class DemoRaceObjects : public DemoRace {
 protected:
  void SetUp() override {
    DemoRace::SetUp();
    resources_ = std::make_unique<CPResourceManager>();
  }
  void TearDown() override {
    resources_.reset();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    DemoRace::TearDown();
  }

  CPSmartPtr<CPGameObject> Load(const std::string& name) {
    testing::internal::CaptureStderr();
    CPSmartPtr<CPGameObject> object = GetResourceManager()->LoadRenderObject(name, 20);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    return object;
  }

  std::unique_ptr<CPResourceManager> resources_;
};

TEST_F(DemoRaceObjects, EveryCarHasItsBodyWheelsLightsAndGlass) {
  struct Case {
    const char* file;
    const char* root;
    float mass;
  };
  for (const Case& c : {Case{"zil_130_.rdf", "zil", 22.0f}, Case{"tvr1_enemy.rdf", "tvr", 20.0f},
                        Case{"tvr2_enemy.rdf", "tvr", 20.0f}, Case{"tvr3_enemy.rdf", "tvr", 20.0f}}) {
    SCOPED_TRACE(c.file);
    CPSmartPtr<CPGameObject> car = Load(c.file);
    ASSERT_NE(car.Get(), nullptr);
    EXPECT_EQ(car->name, c.root);
    EXPECT_EQ(car->kind, RENDER_PART_MESH);

    // The body: a mass the car forces can move, and one collision box.
    ASSERT_NE(car->physicData.Get(), nullptr);
    EXPECT_NEAR(car->physicData->GetMassShape().mass, c.mass, 1e-4f);
    EXPECT_NEAR(CPPhysicData::MassDivisor(), 1.0f, 0.0f) << "masses are written for the default divisor";
    ASSERT_EQ(car->physicData->GetGeometries().size(), 1u);
    EXPECT_EQ(car->physicData->GetGeometries()[0].kind, PHYSIC_BOX);

    // Four wheels, the front pair (w0, w1) ahead of the rear pair (the car
    // drives towards -y), left and right of the middle.
    for (int i = 0; i < 4; ++i) {
      CPSmartPtr<CPGameObject> wheel = car->GetChild("w" + std::to_string(i));
      ASSERT_NE(wheel.Get(), nullptr) << i;
      EXPECT_EQ(wheel->kind, RENDER_PART_MESH);
      EXPECT_EQ(wheel->GetPosition().y < 0.0f, i < 2) << i;
      EXPECT_EQ(wheel->GetPosition().x < 0.0f, i % 2 == 0) << i;
    }

    // The four lights the car switches, sprites at its tail.
    for (const char* name : {"stoplights", "stoplights2", "backlights", "backlights2"}) {
      CPSmartPtr<CPGameObject> light = car->GetChild(name);
      ASSERT_NE(light.Get(), nullptr) << name;
      EXPECT_EQ(light->kind, RENDER_PART_SPRITE) << name;
      EXPECT_GT(light->GetPosition().y, 1.5f) << name;
    }

    // The glass, whose sprites are the nitro glow, hidden until it burns.
    CPSmartPtr<CPGameObject> glass = car->GetChild("glass");
    ASSERT_NE(glass.Get(), nullptr);
    int glows = 0;
    for (const CPSmartPtr<CPGameObject>& child : glass->children) {
      if (child->kind != RENDER_PART_SPRITE) continue;
      ++glows;
      const CPSprite* sprite = child->GetSprite();
      ASSERT_NE(sprite, nullptr);
      EXPECT_LT(sprite->viewAngle, 0.0f);
      EXPECT_GT(sprite->viewAngle, -0.1f);
    }
    EXPECT_EQ(glows, 2);
    EXPECT_FALSE(car->descriptionName.empty());
  }
}

// A racer is a clone of its car's model: its collision box, which the arc
// and the pick-ups test, stands round the body it draws, not round the
// car's origin on the ground.
TEST_F(DemoRaceObjects, EachRacersCollisionBoxStandsRoundItsDrawnBody) {
  for (const char* file : {"zil_130_.rdf", "tvr1_enemy.rdf", "tvr2_enemy.rdf", "tvr3_enemy.rdf"}) {
    SCOPED_TRACE(file);
    CPSmartPtr<CPGameObject> model = Load(file);
    ASSERT_NE(model.Get(), nullptr);
    CPSmartPtr<CPPlayer> racer = new CPPlayer("racer");
    racer->CloneFrom(model);
    racer->SetPosition(D3DXVECTOR3(5, -3, 0.2f));
    racer->UpdateTransform();
    const CPRenderObject* body = racer->GetRenderObject();
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(body->modelVertices.empty());

    D3DXVECTOR3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const SPVertex& v : body->modelVertices) {
      D3DXVECTOR3 p;
      const D3DXVECTOR3 drawn(v.x, v.y, v.z);
      gfx::D3DXVec3TransformCoord(&p, &drawn, &racer->worldMatrix);
      for (int axis = 0; axis < 3; ++axis)
        low[axis] = std::min(low[axis], p[axis]), high[axis] = std::max(high[axis], p[axis]);
    }
    const CPBoundingBox& box = racer->GetCollisionBox();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(box.minimum[axis], low[axis] + 1e-3f) << axis;
      EXPECT_GE(box.maximum[axis], high[axis] - 1e-3f) << axis;
    }
    EXPECT_NEAR(box.centre.z, (low.z + high.z) / 2, 0.05f) << "level with the body";
    racer = nullptr;
    model = nullptr;
  }
}

TEST_F(DemoRaceObjects, TheTrackAndItsPropsLoad) {
  // The level model: the road, the field and the start line.
  CPSmartPtr<CPGameObject> level = Load("level1.rdf");
  ASSERT_NE(level.Get(), nullptr);
  for (const char* part : {"road", "grass", "startline"}) {
    CPSmartPtr<CPGameObject> child = level->GetChild(part);
    ASSERT_NE(child.Get(), nullptr) << part;
    ASSERT_NE(child->GetRenderObject(), nullptr) << part;
    EXPECT_GT(child->GetRenderObject()->indices.size(), 0u) << part;
  }
  // The root draws nothing itself: its render box is its parts' own.
  level->UpdateTransform();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LT(std::fabs(level->GetRenderBox().minimum[axis]), 1000.0f) << axis;
    EXPECT_LT(std::fabs(level->GetRenderBox().maximum[axis]), 1000.0f) << axis;
  }

  // The ground the cars drive on covers the road and the field round it,
  // flat at z = 0.
  CPSmartPtr<CPGameObject> road = Load("road_phys1.rdf");
  ASSERT_NE(road.Get(), nullptr);
  const CPRenderObject* mesh = road->GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const SPVertex& v : mesh->modelVertices) {
    EXPECT_EQ(v.z, 0.0f);
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  EXPECT_LE(minX, -51.0f);
  EXPECT_GE(maxX, 51.0f);
  EXPECT_LE(minY, -91.0f);
  EXPECT_GE(maxY, 91.0f);
  EXPECT_LT(mesh->indices.size() / 3, 65535u);

  for (const char* name : {"land.rdf", "shadow.rdf", "checkpoint.rdf", "arrow_blue.rdf"}) {
    CPSmartPtr<CPGameObject> object = Load(name);
    ASSERT_NE(object.Get(), nullptr) << name;
    EXPECT_NE(object->name, "wrong") << name;
  }
}

// The descriptions read by the car with the values written in them.
TEST_F(DemoRaceObjects, TheCarDescriptionsGiveTheirHandling) {
  struct Case {
    const char* file;
    float springFront, springRear, damping, driveForward, driveReverse, gripFront, gripRear, maxForwardSpeed;
  };
  for (const Case& c : {Case{"zil_130_.rdf", 150, 160, 60, 45, 30, 110, 250, 28},
                        Case{"tvr1_enemy.rdf", 140, 150, 60, 40, 25, 100, 240, 30},
                        Case{"tvr2_enemy.rdf", 130, 140, 55, 38, 25, 100, 230, 27},
                        Case{"tvr3_enemy.rdf", 150, 160, 65, 42, 25, 110, 220, 32}}) {
    SCOPED_TRACE(c.file);
    CPSmartPtr<CPGameObject> model = Load(c.file);
    ASSERT_NE(model.Get(), nullptr);
    CPSmartPtr<CPPlayer> racer = new CPPlayer("racer");
    racer->CloneFrom(model);
    CPSmartPtr<CPCar> car = new CPCar(racer.Get());
    car->ReadDescription(false);

    EXPECT_EQ(car->wheelCount, 4);
    EXPECT_FLOAT_EQ(car->sensorHeight, 0.8f);
    EXPECT_FLOAT_EQ(car->sensorLength, 1.2f);
    EXPECT_FLOAT_EQ(car->radius, 0.4f);
    EXPECT_FLOAT_EQ(car->springFront, c.springFront);
    EXPECT_FLOAT_EQ(car->springRear, c.springRear);
    EXPECT_FLOAT_EQ(car->damping, c.damping);
    EXPECT_FLOAT_EQ(car->driveForward, c.driveForward);
    EXPECT_FLOAT_EQ(car->driveReverse, c.driveReverse);
    EXPECT_FLOAT_EQ(car->gripFront, c.gripFront);
    EXPECT_FLOAT_EQ(car->gripRear, c.gripRear);
    EXPECT_FLOAT_EQ(car->slide, 0.85f);
    EXPECT_FLOAT_EQ(car->maxForwardSpeed, c.maxForwardSpeed);
    EXPECT_EQ(car->shadowName, "shadow_car.tga");

    // At rest on four springs the body sinks less than the sensor reaches,
    // so the wheels stay on the ground and the body off it.
    const float sink = c.file[0] == 'z' ? 22.0f * 9.8f / (2 * c.springFront + 2 * c.springRear)
                                        : 20.0f * 9.8f / (2 * c.springFront + 2 * c.springRear);
    EXPECT_LT(sink, car->sensorLength - car->sensorHeight + car->radius);
    car = nullptr;
    racer = nullptr;
  }
}

// The player's truck, loaded with the script "jeep" running: the ".rdf"
// binds the script to the car, and its description hands the script the
// steering, camera and acceleration tuning.
TEST_F(DemoRaceObjects, ThePlayersTruckIsDrivenByTheScriptJeepAndHandsItItsTuning) {
  // A stand-in "jeep" that only waits, listed loose over the launcher's list.
  folder_.Write("Data/Scripts/list.dat", "jeep t_level\n");
  folder_.Write("Data/Scripts/jeep.lua", "while true do coroutine.yield() end\n");
  win::ClearPathCache();
  std::unique_ptr<CPKernel> kernel = std::make_unique<CPKernel>();
  std::unique_ptr<CPScriptManager> scripts = std::make_unique<CPScriptManager>();
  ASSERT_TRUE(scripts->LoadList());
  ASSERT_TRUE(kernel->AddTask(scripts->GetScript("jeep")));

  CPSmartPtr<CPGameObject> model = Load("zil_130_.rdf");
  ASSERT_NE(model.Get(), nullptr);
  EXPECT_EQ(model->GetScriptPointer(), scripts->GetScript("jeep").Get());
  CPSmartPtr<CPPlayer> racer = new CPPlayer("zil_130_");
  racer->CloneFrom(model);
  CPSmartPtr<CPCar> car = new CPCar(racer.Get());
  car->ReadDescription(true);
  EXPECT_EQ(scripttest::QueuedCommands("jeep"),
            (std::vector<std::string>{"set_car_params:0.60:12.00:1.50:1.00", "set_car_params2:28.00:12.00"}));

  car = nullptr;
  racer = nullptr;
  model = nullptr;
  kernel.reset();
  CollectGarbage();
  scripts.reset();
}

// ---- drawn pieces ------------------------------------------------------------

class DemoRaceDrawn : public DemoRace {
 protected:
  void SetUp() override {
    DemoRace::SetUp();
    cfg::screenWidth = 800;
    cfg::screenHeight = 600;
    ASSERT_TRUE(renderer_.Start());
  }
  void TearDown() override {
    renderer_.Stop();
    DemoRace::TearDown();
  }
  rendertest::RunningRenderer renderer_;
};

TEST_F(DemoRaceDrawn, TheRacesEffectsCompile) {
  for (const char* name : {"terrain2.fx", "shadow.fx", "light_nofog.fx", "skyscape_dome.fx"}) {
    CPSmartPtr<CPEffect> effect = new CPEffect();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(effect->Load(name)) << name;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(effect->GetD3DXEffect(), nullptr) << name << "\n" << log;
    EXPECT_EQ(effect->GetTextureHandles().empty(), false) << name;
  }
}

TEST_F(DemoRaceDrawn, TheTerrainMaterialTakesBothMaps) {
  for (const char* name : {"level1\\color.dds", "level1\\detail1.dds", "razlom.dds"}) {
    CPSmartPtr<CPTexture> texture = new CPTexture();
    EXPECT_TRUE(texture->Load(name)) << name;
  }
}

TEST_F(DemoRaceDrawn, TheRaceDisplayHasItsTextsBarsAndIcons) {
  CPSmartPtr<CPInterface> display = new CPInterface();
  testing::internal::CaptureStderr();
  display->Load("race", 0);
  testing::internal::GetCapturedStderr();
  for (const char* name : {"life", "time", "score", "kills", "mines"})
    EXPECT_NE(display->GetTexts().Find(name), nullptr) << name;
  std::vector<std::string> windows = {"slot1", "slot2", "slot3", "krest", "no_mina", "mines",
                                      "noequipment1", "noequipment2"};
  for (int i = 1; i <= 17; ++i) windows.push_back("bullet" + std::to_string(i));
  for (int i = 1; i <= 3; ++i) {
    windows.push_back("super" + std::to_string(i));
    windows.push_back("nosuper" + std::to_string(i));
  }
  // An icon for every weapon, armour, engine and equipment of the shop.
  for (const char* item : {"mgun", "lgun", "shotgun", "rlauncher"}) {
    windows.push_back(item);
    windows.push_back(std::string(item) + "_off");
  }
  for (const char* item : {"armor_light", "armor_heavy", "engine_v6", "engine_v8", "nitro", "radar", "nitro2",
                           "radar2"})
    windows.push_back(item);
  for (const std::string& name : windows) EXPECT_NE(display->FindWindow(name), nullptr) << name;
  EXPECT_NE(display->GetCursor(), nullptr);
}

// Drawn at 800 x 600: the texts over the status panel top left, and the
// ammunition bar anchored to the bottom right corner.
TEST_F(DemoRaceDrawn, TheRaceDisplayDrawsItsTextsAndAmmunition) {
  std::unique_ptr<CPFontManager> fonts = std::make_unique<CPFontManager>();
  fonts->Load();
  GetStringTable().Clear();
  GetStringTable()["race_time"] = "01:23:45";
  GetStringTable()["race_life"] = "100";
  CPSmartPtr<CPInterface> display = new CPInterface();
  display->Load("race", 0);
  display->SilentAddToScene(CPInterface::kLauncherActivatePriority);
  display->Render();
  renderer_.render->Update();
  std::vector<gfx::D3DCOLOR> pixels;
  gfx::UINT w = 0, h = 0;
  ASSERT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
  ASSERT_EQ(w, 800u);
  auto at = [&](int x, int y) { return pixels.at(static_cast<size_t>(y) * w + static_cast<size_t>(x)) | 0xFF000000u; };
  auto bright = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const gfx::D3DCOLOR c = at(x, y);
        count += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0;
      }
    return count;
  };
  // The time's glyphs in the 1024 x 768 layout's (32, 28) scaled to 800 x 600.
  EXPECT_GT(bright(20, 18, 160, 44), 40);
  // No text where none is written.
  EXPECT_EQ(bright(300, 200, 500, 400), 0);
  // The first bar segment, 448 and 40 pixels from the right and bottom edges.
  const gfx::D3DCOLOR bar = at(800 - 448 + 4, 600 - 40 + 8);
  EXPECT_GT((bar >> 16) & 0xFF, 0xC0u) << std::hex << bar;
  EXPECT_GT((bar >> 8) & 0xFF, 0x80u) << std::hex << bar;
  EXPECT_LT(bar & 0xFF, 0x60u) << std::hex << bar;
  display->RemoveFromScene();
  display = nullptr;
  fonts.reset();
  GetStringTable().Clear();
}

}  // namespace
