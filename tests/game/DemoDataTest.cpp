// The demo game's data as docs/demo-game.md promises it: every listed script
// compiles and every script that a layout or a mesh description names is
// listed; the demo levels load from the built archive with their meshes,
// formations in every turning mode, bonuses and an end that can be reached;
// every enemy kind has its record, its mesh and its script; the screens
// have the buttons and texts the scripts use.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/PPackArchive.h"
#include "engine/interface/PInterface.h"
#include "game/PEnemyDatabase.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PSpline.h"
#include "tests/engine/interface/InterfaceTestSupport.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/scene/ResourceTestSupport.h"

namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a text that are neither empty nor "//" comments.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.find("//") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string FirstWord(const std::string& line) {
  return line.substr(0, line.find(' '));
}

std::set<std::string> ListedScripts() {
  std::set<std::string> names;
  for (const std::string& line : Lines(SourceFile("Data/Scripts/list.dat"))) names.insert(FirstWord(line));
  return names;
}

TEST(DemoScripts, EveryListedScriptCompiles) {
  const std::set<std::string> names = ListedScripts();
  for (const char* name : {"main", "menu", "hud", "player", "enemy", "level1", "level2"})
    EXPECT_EQ(names.count(name), 1u) << name;
  for (const std::string& name : names) {
    const std::string source = SourceFile("Data/Scripts/" + name + ".lua");
    ASSERT_FALSE(source.empty()) << name;
    lua_State* L = luaL_newstate();
    const int result = luaL_loadbuffer(L, source.data(), source.size(), name.c_str());
    EXPECT_EQ(result, 0) << (result ? lua_tostring(L, -1) : "");
    lua_close(L);
  }
}

TEST(DemoScripts, EveryScriptThatTheDataNamesIsListed) {
  const std::set<std::string> listed = ListedScripts();
  const std::filesystem::path data = std::filesystem::path(ZRV_SOURCE_DIR) / "data" / "Data";
  int named = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data / "Interface")) {
    const std::vector<std::string> lines = Lines(SourceFile("Data/Interface/" + entry.path().filename().string()));
    ASSERT_FALSE(lines.empty()) << entry.path();
    EXPECT_EQ(listed.count(lines[0]), 1u) << entry.path() << " names " << lines[0];
    ++named;
  }
  for (const auto& entry : std::filesystem::directory_iterator(data / "Meshes")) {
    for (const std::string& line : Lines(SourceFile("Data/Meshes/" + entry.path().filename().string()))) {
      if (FirstWord(line) != "script") continue;
      const std::string script = line.substr(line.find('=') + 2);
      EXPECT_EQ(listed.count(script), 1u) << entry.path() << " names " << script;
      ++named;
    }
  }
  EXPECT_GE(named, 12 + 7);
}

// The enemy kinds of the script "enemy": each has its record, a mesh whose
// root object carries the kind's name (the script's way of telling the
// kinds apart), the script, and weapons that "Data\weapons.dat" has.
TEST(DemoEnemies, EveryKindHasItsRecordMeshScriptAndWeapons) {
  std::set<std::string> weapons{"none"};
  for (const std::string& line : Lines(SourceFile("Data/weapons.dat"))) weapons.insert(FirstWord(line));
  std::map<std::string, std::vector<std::string>> records;
  for (const std::string& line : Lines(SourceFile("Data/enemies.dat"))) {
    std::vector<std::string> fields;
    std::istringstream data(line.substr(line.find(' ') + 1));
    std::string field;
    while (std::getline(data, field, ';')) fields.push_back(field);
    records[FirstWord(line)] = fields;
  }
  const std::string script = SourceFile("Data/Scripts/enemy.lua");
  for (const char* kind : {"drone", "fighter", "bomber", "turret"}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(records[kind].size(), 6u);
    EXPECT_EQ(records[kind][1], kind);
    EXPECT_GT(std::atof(records[kind][2].c_str()), 0.0);
    EXPECT_EQ(weapons.count(records[kind][3]), 1u);
    EXPECT_EQ(weapons.count(records[kind][4]), 1u);
    EXPECT_NE(script.find(std::string("\"") + kind + "\""), std::string::npos);
    const std::vector<std::string> rdf = Lines(SourceFile(std::string("Data/Meshes/") + kind + ".rdf"));
    ASSERT_GE(rdf.size(), 2u);
    EXPECT_EQ(rdf[1], std::string("[") + kind + "]");
    EXPECT_NE(std::find(rdf.begin(), rdf.end(), "script = enemy"), rdf.end());
  }
}

// ---- Levels ------------------------------------------------------------------

void CollectLevel(const CPLevelBranch* node, std::vector<CPGameObject*>& objects,
             std::vector<shooter::CPSpline*>& paths) {
  if (!node) return;
  if (!node->IsLeaf()) {
    CollectLevel(node->GetLeft(), objects, paths);
    CollectLevel(node->GetRight(), objects, paths);
    return;
  }
  for (const auto& o : node->GetObjects()) {
    if (auto* path = dynamic_cast<shooter::CPSpline*>(o.Get()))
      paths.push_back(path);
    else
      objects.push_back(o.Get());
  }
}

class DemoLevel : public resourcetest::ResourceManagerTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    std::filesystem::copy_file(std::filesystem::path(ZRV_BIN_DIR) / "zrv.dat", folder_.Path() / "zrv.dat",
                               std::filesystem::copy_options::overwrite_existing);
    win::ClearPathCache();
    ASSERT_EQ(OpenGameArchive(), S_OK);
    level_ = std::make_unique<CPLevel>();
    testing::internal::CaptureStderr();
    loaded_ = level_->Load(std::string(GetParam()) + ".lvl");
    log_ = testing::internal::GetCapturedStderr();
    CollectLevel(level_->GetBranchRoot(), objects_, paths_);
  }
  void TearDown() override {
    level_.reset();
    g_GameArchive.clear();
    ResourceManagerTest::TearDown();
  }
  std::vector<CPGameObject*> Named(const std::string& name) const {
    std::vector<CPGameObject*> found;
    for (CPGameObject* o : objects_)
      if (o->name == name) found.push_back(o);
    return found;
  }
  static float X(const CPGameObject* o) { return o->worldMatrix._41; }
  static float Y(const CPGameObject* o) { return o->worldMatrix._42; }

  std::unique_ptr<CPLevel> level_;
  bool loaded_ = false;
  std::vector<CPGameObject*> objects_;
  std::vector<shooter::CPSpline*> paths_;
};

TEST_P(DemoLevel, LoadsWithItsMeshesAndCanEnd) {
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(log_, "");
  EXPECT_LT(level_->GetEndPosition(), -5.0f);
  ASSERT_TRUE(level_->GetPlayer());
  EXPECT_EQ(level_->GetPlayer()->name, "ship");
  // Every object's mesh was found (the fallback would be named "wrong"),
  // lies in the play field between the start and the end, and the level's
  // marker carries its script into the scene at the start.
  for (CPGameObject* o : objects_) {
    EXPECT_NE(o->name, "wrong");
    EXPECT_LE(std::abs(X(o)), 7.5f) << o->name;
    EXPECT_EQ(o->worldMatrix._43, 0.0f) << o->name;
    EXPECT_GT(Y(o), level_->GetEndPosition() - 10.0f) << o->name;
  }
  ASSERT_EQ(Named("marker").size(), 1u);
  EXPECT_EQ(Y(Named("marker")[0]), 0.0f);
  EXPECT_FALSE(Named("gem").empty()) << "a bonus";
  // A closed path flies until the view has passed it by ten units and its
  // half-height: it must be passed before the view stops, or "end_level"
  // never comes.
  ASSERT_FALSE(paths_.empty());
  for (const shooter::CPSpline* path : paths_) {
    EXPECT_FALSE(path->GetFollowers().empty());
    for (const auto& follower : path->GetFollowers()) EXPECT_NE(follower->name, "wrong");
    if (!path->IsClosed()) continue;
    const CPBoundingBox& box = path->GetCollisionBox();
    EXPECT_GT(box.centre.y - level_->GetEndPosition(), box.halfExtents.y + 10.0f);
  }
}

// The levels a player plays, and the short ones of the test shortcut.
class FullDemoLevel : public DemoLevel {};
class ShortDemoLevel : public DemoLevel {};

TEST_P(FullDemoLevel, LastsAMinuteWithEveryKindOfFoe) {
  EXPECT_LE(level_->GetEndPosition(), -50.0f);
  EXPECT_GE(level_->GetEndPosition(), -70.0f);
  std::set<int32_t> modes;
  std::set<std::string> kinds;
  for (const shooter::CPSpline* path : paths_) {
    modes.insert(path->GetMode() >= 1 && path->GetMode() <= 3 ? path->GetMode() : 0);
    kinds.insert(path->GetFollowers().front()->name);
  }
  EXPECT_EQ(modes, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(kinds, (std::set<std::string>{"drone", "fighter", "bomber"}));
  EXPECT_GE(Named("turret").size(), 2u);
  EXPECT_GE(Named("rock").size(), 3u);
  EXPECT_GE(Named("gem").size(), 2u);
}

// What docs/demo-game.md promises the tests of the short levels.
TEST_P(ShortDemoLevel, KeepsItsPromises) {
  EXPECT_GE(level_->GetEndPosition(), -40.0f);
  for (const shooter::CPSpline* path : paths_) {
    EXPECT_FALSE(path->IsClosed());
    EXPECT_EQ(path->GetMode(), 1);
  }
  const std::vector<CPGameObject*> gems = Named("gem");
  ASSERT_EQ(gems.size(), 1u);
  EXPECT_EQ(X(gems[0]), -4.0f);
  if (std::string(GetParam()) == "quick1") {
    // A column of rocks at x = 0 from just above the ship's start.
    const std::vector<CPGameObject*> rocks = Named("rock");
    EXPECT_GE(rocks.size(), 15u);
    for (const CPGameObject* rock : rocks) EXPECT_EQ(X(rock), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, DemoLevel, testing::Values("level1", "level2", "quick1", "quick2"));
INSTANTIATE_TEST_SUITE_P(Levels, FullDemoLevel, testing::Values("level1", "level2"));
INSTANTIATE_TEST_SUITE_P(Levels, ShortDemoLevel, testing::Values("quick1", "quick2"));

// ---- Screens -----------------------------------------------------------------

class DemoScreen : public interfacetest::InterfaceTest, public testing::WithParamInterface<int> {
 protected:
  CPInterface* LoadScreen(const std::string& name) {
    cfg::screenWidth = GetParam();
    cfg::screenHeight = GetParam() * 3 / 4;
    testing::internal::CaptureStderr();
    CPInterface* screen =
        Load(name, rendertest::SourceData("Interface/" + name + std::to_string(GetParam()) + ".int"));
    testing::internal::GetCapturedStderr();
    return screen;
  }
  // Every element lies on the screen (the layout adds half a pixel).
  void ExpectOnScreen(CPInterface* screen) {
    for (const auto& entry : screen->GetWindows()) {
      const SPVertex* v = entry.second->GetVertices();
      EXPECT_LE(v[2].x - 0.5f, static_cast<float>(GetParam())) << entry.first;
      EXPECT_LE(v[2].y - 0.5f, static_cast<float>(GetParam() * 3 / 4)) << entry.first;
    }
  }
};

TEST_P(DemoScreen, TheTitleHasThreeButtonsWithTheirMarks) {
  CPInterface* screen = LoadScreen("title");
  for (const char* name : {"start", "topten", "exit"}) {
    EXPECT_NE(dynamic_cast<CPButton*>(screen->FindWindow(name)), nullptr) << name;
    EXPECT_NE(screen->FindWindow(std::string("mark_") + name), nullptr) << name;
  }
  EXPECT_NE(screen->GetCursor(), nullptr);
  ExpectOnScreen(screen);
}

TEST_P(DemoScreen, TheGameOverScreenHasTheTextsOfTheEntry) {
  CPInterface* screen = LoadScreen("gameover");
  for (const char* name : {"caption", "score", "prompt", "name"}) EXPECT_NE(screen->FindText(name), nullptr) << name;
  ExpectOnScreen(screen);
}

TEST_P(DemoScreen, TheTopTenHasTenRowsAndABackButton) {
  CPInterface* screen = LoadScreen("topten");
  for (int i = 1; i <= 10; ++i) {
    EXPECT_NE(screen->FindText("name" + std::to_string(i)), nullptr) << i;
    EXPECT_NE(screen->FindText("score" + std::to_string(i)), nullptr) << i;
  }
  EXPECT_NE(dynamic_cast<CPButton*>(screen->FindWindow("back")), nullptr);
  EXPECT_NE(screen->GetCursor(), nullptr);
  ExpectOnScreen(screen);
}

TEST_P(DemoScreen, TheHudHasItsMessage) {
  CPInterface* screen = LoadScreen("hud");
  EXPECT_NE(screen->FindText("score"), nullptr);
  EXPECT_NE(screen->FindText("message"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Widths, DemoScreen, testing::Values(640, 800, 1024));

}  // namespace
