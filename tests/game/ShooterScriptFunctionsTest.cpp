// The shooter's script functions, called by real scripts in the whole game
// on the demo data: the test writes a loose script list and "main" over the
// archive's, and the scripts report through Record and look at the game's
// objects through Probe, a host function whose C++ side each test sets.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PPackArchive.h"
#include "engine/input/NInput.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "game/PApplication.h"
#include "game/PGameData.h"
#include "game/PLevel.h"
#include "game/PStarField.h"
#include "game/PWeaponsSystem.h"
#include "platform/sound/DirectSound.h"
#include "platform/win/Files.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/support/TempFolder.h"

namespace {

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using scripttest::Records;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Single-precision π for the expected headings; it is close enough for the 1e-5 tolerances the
// angle checks use.
constexpr float kPi = 3.14159265f;

// Probe(name, ...): runs the test's function of that name with the
// arguments after the name at stack positions 2 and up.
std::map<std::string, std::function<int(lua_State*)>> g_probes;

// luaL_checkstring raises a Lua error for a non-string first argument, and an unknown name ends
// the calling script with "no probe". A found handler gets the whole stack, so its own arguments
// start at position 2, and it returns the count of values it pushed, as any Lua C function does.
int Probe(lua_State* L) {
  const auto found = g_probes.find(luaL_checkstring(L, 1));
  if (found == g_probes.end()) return luaL_error(L, "no probe %s", lua_tostring(L, 1));
  return found->second(L);
}

// Registered in SetUp after the test functions; the null pair marks the end of the table.
const SPScriptFunction kProbeFunctions[] = {{"Probe", Probe}, {nullptr, nullptr}};

// Ends the game once "main" has run to its end (or ended with an error),
// or after a pass limit that a test never needs.
class Ender : public CPTask {
 public:
  Ender() { SetPriority(11); }
  // The task reports a size of 0 and only exists to watch "main".
  int GetSize() const override { return 0; }
  std::string GetDescription() const override { return "Ender"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  // Runs once per kernel pass. "main" counts as ended when there is no script manager, no script
  // of that name, or the script is dead or no longer running.
  void Update() override {
    ++passes_;
    CPSmartPtr<CPLuaScript> main = g_pScriptManager ? g_pScriptManager->GetScript("main") : nullptr;
    const bool mainEnded = !main || main->IsDead() || !main->IsRunning();
    // The ender never closes on the first two passes, even if "main" is already gone, so a "main"
    // that has not started yet is not mistaken for one that ended. The cap of 600 passes still
    // closes a game whose "main" never stops.
    if ((mainEnded && passes_ > 2) || passes_ > 600) {
      // Posting WM_CLOSE to the kernel's window is how the run ends and GameMain in Play comes
      // back. Kill then takes the task out, so the message is posted only once.
      win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
      Kill();
    }
  }

 private:
  // Passes counted since the kernel took the task.
  int passes_ = 0;
};

// The scripts besides "main" that a test runs from the start.
std::vector<std::string> g_started;

// Installed as the second member of g_GamePlatform in SetUp. It adds the ender, then each extra
// script of the current test as a task of its own, beside "main". A name the script manager does
// not know is skipped by the if.
void StartEnder() {
  g_pKernel->AddTask(CPSmartPtr<CPTask>(new Ender));
  for (const std::string& name : g_started)
    if (CPSmartPtr<CPLuaScript> script = g_pScriptManager->GetScript(name))
      g_pKernel->AddTask(CPSmartPtr<CPTask>(script.Get()));
}

// Objects the probes made, kept for the length of a test.
std::vector<CPSmartPtr<CPGameObject>> g_kept;

// First member of the test's g_GamePlatform; it ignores its text and answers 42.
intptr_t NoShell(const char*) {
  return 42;
}

// The pointer a script handed over.
template <class T>
T* Pointer(lua_State* L, int index) {
  // For the light userdata the probes push, or pointers the game's functions return, this gives
  // the stored pointer back. For a value that is not userdata, lua_touserdata gives null.
  return static_cast<T*>(lua_touserdata(L, index));
}

// How often the part occurs in the text.
size_t Count(const std::string& text, const std::string& part) {
  // The search resumes one character past each match, so overlapping matches count. For example,
  // "aa" occurs 3 times in "aaaa".
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each test runs the whole game once, through Play or PlayEachCall, on files set up in a fresh
// temporary folder.
class ShooterScripts : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument 1 overwrites any value already set, so the game's window always opens on
    // the offscreen video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Window and message state kept by the windowing layer is reset, so nothing carries over from
    // an earlier test.
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    g_AppActive = true;
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    // NoShell and StartEnder replace the default platform hooks; TearDown puts the defaults back.
    g_GamePlatform = {NoShell, StartEnder};
    g_probes.clear();
    Records().clear();
    // The tables are cleared before adding, so each test sees exactly the test functions (Record
    // and the rest) and Probe, with nothing left from earlier tests.
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    AddScriptFunctionTable(kProbeFunctions);
    // ZRV_BIN_DIR is the build's output folder, which holds the demo data copied from it below.
    const std::filesystem::path bin(ZRV_BIN_DIR);
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    // Only the archive and the sound folder are copied. The scripts are written loose per test by
    // Play.
    std::filesystem::copy_file(bin / "zrv.dat", folder_.Path() / "zrv.dat", overwrite);
    std::filesystem::create_directories(folder_.Path() / "Data");
    std::filesystem::copy(bin / "Data" / "Sounds", folder_.Path() / "Data" / "Sounds",
                          overwrite | std::filesystem::copy_options::recursive);
    // remove only reports false when the file is absent. It makes sure no saved game data is there
    // at the start, which the top-ten test reads back after its run.
    std::filesystem::remove(folder_.Path() / "Data" / "game.dat");
    // A fixed 640×480 screen for every test.
    folder_.Write("config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
    // One action, "fire", in the action file's semicolon-separated form.
    folder_.Write("Actions.cfg", "fire;Fire;Space\n");
  }
  void TearDown() override {
    // Probes are cleared first because their lambdas capture locals of the finished test by
    // reference.
    g_probes.clear();
    // Dropping g_kept releases the probe-made objects. They join the pending deletes collected
    // next.
    g_kept.clear();
    g_started.clear();
    g_GamePlatform = DefaultGamePlatform();
    while (!g_PendingDeletes.empty()) CollectGarbage();
    // Left empty, so the script function tables of the next test start from nothing.
    ClearScriptFunctionTables();
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    g_AppActive = true;
  }

  // Runs the game with `main` as the script "main" (and the other scripts
  // of the list); what the game logged.
  std::string Play(const std::string& main, const std::string& otherScripts = "",
                   const std::map<std::string, std::string>& sources = {}) {
    // Loose files here are used instead of the archive's; ClearPathCache below makes the game look
    // them up again.
    folder_.Write("Data/Scripts/main.lua", main);
    // Each extra source is written as its own script and remembered in g_started, so StartEnder
    // starts it beside "main".
    for (const auto& [name, source] : sources) {
      folder_.Write("Data/Scripts/" + name + ".lua", source);
      g_started.push_back(name);
    }
    // The first line of the list names "main" and the built-in scripts every test needs.
    // otherScripts adds lines of the same form, such as "listener t_system interface\n".
    folder_.Write("Data/Scripts/list.dat", "main t_system action_listener mouse\n" + otherScripts);
    win::ClearPathCache();
    // The game's log goes to stderr; it is captured for the whole run and returned for the tests'
    // checks on "Script Error".
    testing::internal::CaptureStderr();
    EXPECT_EQ(GameMain(), 0);
    return testing::internal::GetCapturedStderr();
  }

  // Each call in a script of its own, all started with the game beside a
  // "main" that goes on; a script that goes on past its call would record
  // it. What the game logged.
  std::string PlayEachCall(const std::vector<std::string>& calls) {
    // For calls {"Shot()"}, script call0 gets "Shot()\nRecord('after call0')\nwhile true do
    // Update() end\n", and the list gets "call0 t_system\n".
    std::map<std::string, std::string> sources;
    std::string list;
    for (size_t i = 0; i < calls.size(); ++i) {
      const std::string name = "call" + std::to_string(i);
      // The endless loop keeps a call script alive if its call did not end it; it would then have
      // recorded "after callN".
      sources[name] = calls[i] + "\nRecord('after " + name + "')\nwhile true do Update() end\n";
      list += name + " t_system\n";
    }
    // "main" waits two passes, so the call scripts run their calls first, then records and ends,
    // which lets the ender close the game.
    const std::string log = Play("Update() Update()\nRecord('main went on')\n", list, sources);
    // One script error per call, and only "main"'s record, means every call ended its own script
    // and nothing else.
    EXPECT_EQ(Count(log, "Script Error!"), calls.size());
    EXPECT_THAT(Records(), ElementsAre("main went on"));
    return log;
  }

  // Holds the game's files for one test; SetUp and Play write into it.
  testsupport::TempFolder folder_;
};

// ---- Lives and score ---------------------------------------------------------

TEST_F(ShooterScripts, LivesAreTakenOneByOneAndAddedUpToThree) {
  // Lives start at 3. The first four calls take 3→2, 2→1, then record true for 1→0 and false at 0.
  // Five AddLife calls stop at 3, so the next four calls give true, true, true, false.
  const std::string log = Play(
      "GetPlayerLife() GetPlayerLife()\n"
      "Record(tostring(GetPlayerLife()), tostring(GetPlayerLife()))\n"
      "for i = 1, 5 do AddLife() end\n"
      "local got = {}\n"
      "for i = 1, 4 do got[i] = tostring(GetPlayerLife()) end\n"
      "Record(unpack(got))\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("true", "false", "true", "true", "true", "false"));
}

// The laid-out glyphs of a text in a font, for comparison.
std::vector<SPVertex> Glyphs(const std::string& font, float x, float y, const std::string& text) {
  // A throwaway object holds the layout. Its vertices are copied out by the return, before the
  // smart pointer lets the object go.
  CPSmartPtr<CPGameObject> object = new CPGameObject("probe");
  g_pFontManager->LayoutText(object, x, y, font, text);
  return object->modelVertices;
}

// Only positions and texture coordinates are compared. Exact float equality works because both
// sides come from the same layout code.
bool SameGlyphs(const std::vector<SPVertex>& a, const std::vector<SPVertex>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].u != b[i].u || a[i].v != b[i].v) return false;
  return true;
}

// The probe finds which candidate text the HUD's score mesh matches. "000000" would show the score
// was never laid out.
TEST_F(ShooterScripts, TheScoreReachesTheHudAndTheInterfaceScripts) {
  std::vector<std::string> shown;
  g_probes["score"] = [&](lua_State* L) {
    CPInterface* hud = Pointer<CPInterface>(L, 2);
    const SPInterfaceText* text = hud->FindText("score");
    for (const char* candidate : {"000000", "001234", "1234567"})
      if (SameGlyphs(text->object->modelVertices, Glyphs(text->font, text->x, text->y, candidate)))
        shown.push_back(candidate);
    return 0;
  };
  // AddScore drops the fraction, so 1000 + 234.9 gives 1234, shown as "001234". The seven-digit
  // 1234567 is shown whole. The listener reads commands in the category "interface" and records
  // them.
  const std::string log = Play(
      "local hud = CreateInterface('hud')\n"
      "SetScore(1000)\n"
      "AddScore(234.9)\n"
      "Record(tostring(GetScore()))\n"
      "UpdateGameInterface(hud)\n"
      "Probe('score', hud)\n"
      "SetScore(1234567)\n"
      "UpdateGameInterface(hud)\n"
      "Probe('score', hud)\n"
      "Update() Update()\n"
      "Release(hud)\n",
      "listener t_system interface\n", {{"listener", scripttest::kCommandReader}});
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(shown, ElementsAre("001234", "1234567"));
  // Each change of the score was sent to the category "interface".
  EXPECT_THAT(Records(),
              ElementsAre("1234", "update_game_interface", "update_game_interface", "update_game_interface"));
}

// Armor 2.5 shows three marks, and upgrade n shows n+1 marks up to five: 0→1, 4→5, 9.7→5.
TEST_F(ShooterScripts, TheHudShowsLivesWeaponAndArmor) {
  // One screen through three states; the lives go 3, 1, 0.
  const std::vector<std::string> setups = {
      "SetArmor(2.5) SetWeaponUpgrade(0)",
      "SetArmor(0) SetWeaponUpgrade(4) GetPlayerLife() GetPlayerLife()",
      "SetArmor(5) SetWeaponUpgrade(9.7) GetPlayerLife()",
  };
  const std::vector<std::vector<std::string>> expected = {
      {"lifes_f1", "lifes_f2", "lifes_f3", "weapon_f1", "armor_f1", "armor_f2", "armor_f3"},
      {"lifes_f1", "weapon_f1", "weapon_f2", "weapon_f3", "weapon_f4", "weapon_f5"},
      {"weapon_f1", "weapon_f2", "weapon_f3", "weapon_f4", "weapon_f5", "armor_f1", "armor_f2", "armor_f3",
       "armor_f4", "armor_f5"},
  };
  // full lists the visible "_f" windows per probe. both and neither catch any pair where the "_f"
  // and "_e" windows agree, which should never happen: exactly one window of each pair shows.
  std::vector<std::vector<std::string>> full;
  std::vector<std::string> both, neither;
  std::vector<size_t> vertices;
  g_probes["hud"] = [&](lua_State* L) {
    CPInterface* hud = Pointer<CPInterface>(L, 2);
    full.emplace_back();
    for (const char* stem : {"lifes", "weapon", "armor"}) {
      for (int i = 1; i <= 5; ++i) {
        const std::string f = std::string(stem) + "_f" + std::to_string(i);
        const std::string e = std::string(stem) + "_e" + std::to_string(i);
        CPWindow* fw = hud->FindWindow(f);
        CPWindow* ew = hud->FindWindow(e);
        // A stem with fewer than five numbered pairs is skipped past its last one.
        if (fw == nullptr || ew == nullptr) continue;
        if (fw->visible) full.back().push_back(f);
        if (fw->visible == ew->visible) (fw->visible ? both : neither).push_back(f);
      }
    }
    // With one window of each pair shown, the count stays the same in every state: 4 vertices per
    // shown window.
    vertices.push_back(hud->modelVertices.size());
    return 0;
  };
  std::string script = "local hud = CreateInterface('hud')\n";
  for (const std::string& setup : setups) script += setup + "\nUpdateGameInterface(hud)\nProbe('hud', hud)\n";
  const std::string log = Play(script + "Release(hud)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_EQ(full, expected);
  EXPECT_TRUE(both.empty());
  EXPECT_TRUE(neither.empty());
  // Each time the mesh was rebuilt from the 13 marks shown.
  EXPECT_THAT(vertices, ElementsAre(4u * 13u, 4u * 13u, 4u * 13u));
}

// The three later calls (unknown text name, nil text, nil screen) must neither raise an error nor
// disturb the "score" text laid out as "HI 42".
TEST_F(ShooterScripts, SetTextLaysOutIntoTheNamedText) {
  bool laidOut = false;
  g_probes["text"] = [&](lua_State* L) {
    const SPInterfaceText* text = Pointer<CPInterface>(L, 2)->FindText("score");
    laidOut = SameGlyphs(text->object->modelVertices, Glyphs(text->font, text->x, text->y, "HI 42"));
    return 0;
  };
  const std::string log = Play(
      "local hud = CreateInterface('hud')\n"
      "SetText(hud, 'score', 'HI 42')\n"
      "SetText(hud, 'nothing', 'x')\n"
      "SetText(hud, 'score', nil)\n"
      "SetText(nil, 'score', 'x')\n"
      "Probe('text', hud)\n"
      "Release(hud)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_TRUE(laidOut);
}

// ---- Turning, firing and enemies ----------------------------------------------

// A placed object of its own at (x, y, 0), turned by `angle` about z.
CPGameObject* PlacedObject(float x, float y, float angle) {
  // Rotation times translation in the row-vector D3DX order turns the object first, then moves it
  // to (x, y, 0).
  CPSmartPtr<CPGameObject> object = new CPGameObject("probe");
  D3DXMATRIX rotation, translation, local;
  gfx::D3DXMatrixRotationZ(&rotation, angle);
  gfx::D3DXMatrixTranslation(&translation, x, y, 0);
  gfx::D3DXMatrixMultiply(&local, &rotation, &translation);
  object->Place(local);
  // g_kept holds a reference, so the raw pointer returned stays valid after the local smart
  // pointer goes.
  g_kept.push_back(object);
  return object.Get();
}

// The direction of the object's nose (0, -1, 0) in the world.
D3DXVECTOR3 Nose(const CPGameObject& object) {
  // TransformNormal applies only the rotation part of worldMatrix. With angle 0 the nose stays (0,
  // -1, 0).
  const D3DXVECTOR3 nose(0, -1, 0);
  D3DXVECTOR3 out;
  gfx::D3DXVec3TransformNormal(&out, &nose, &object.worldMatrix);
  return out;
}

// RotateToPlayer returns the heading before it turns, as atan2 of the nose: -y gives -π/2. A call
// on something that is not an object returns its fourth argument unchanged (7.5 and 6 here).
TEST_F(ShooterScripts, RotateToPlayerTurnsTheNoseTowardsThePlayer) {
  // The player of a level that has not started is at the origin; the
  // object at (3, 0) faces -y, a quarter turn from the player (-x).
  std::vector<D3DXVECTOR3> noses;
  g_probes["make"] = [&](lua_State* L) {
    lua_pushlightuserdata(L, PlacedObject(3, 0, 0));
    return 1;
  };
  g_probes["nose"] = [&](lua_State* L) {
    noses.push_back(Nose(*Pointer<CPGameObject>(L, 2)));
    return 0;
  };
  // For a, rate 100 × dt 0.1 allows a 10-radian turn, so one call faces the player at -x, and h2
  // reads ±π. For b, 2 × 0.05 allows 0.1 per call: h3 is -π/2, h4 is -π/2 - 0.1, and the nose ends
  // at -π/2 - 0.2, turning towards π the short way.
  const std::string log = Play(
      "local a = Probe('make')\n"
      "local h1 = RotateToPlayer(a, 100, 0.1, 9)\n"
      "Probe('nose', a)\n"
      "local h2 = RotateToPlayer(a, 100, 0.1, 9)\n"
      "local b = Probe('make')\n"
      "local h3 = RotateToPlayer(b, 2, 0.05, 9)\n"
      "local h4 = RotateToPlayer(b, 2, 0.05, 9)\n"
      "Probe('nose', b)\n"
      "Record(h1, h2, h3, h4, RotateToPlayer(nil, 1, 1, 7.5), RotateToPlayer('x', 1, 1, 6))\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  ASSERT_EQ(noses.size(), 2u);
  EXPECT_NEAR(noses[0].x, -1, 1e-5);
  EXPECT_NEAR(noses[0].y, 0, 1e-5);
  // The second object turned by 0.2 in two steps of rate x dt.
  EXPECT_NEAR(std::atan2(noses[1].y, noses[1].x), -kPi / 2 - 0.2f, 1e-5);
  ASSERT_EQ(Records().size(), 6u);
  EXPECT_NEAR(std::stod(Records()[0]), -kPi / 2, 1e-5);
  EXPECT_NEAR(std::fabs(std::stod(Records()[1])), kPi, 1e-5);  // facing the player already
  EXPECT_NEAR(std::stod(Records()[2]), -kPi / 2, 1e-5);
  EXPECT_NEAR(std::stod(Records()[3]), -kPi / 2 - 0.1f, 1e-5);
  EXPECT_EQ(Records()[4], "7.5");
  EXPECT_EQ(Records()[5], "6");
}

// A turret at the origin with the player at (3, 4): the unit direction (0.6, 0.8) is the nose
// after one full step (rate 100 × dt 1). h2 is that new heading, atan2(0.8, 0.6).
TEST_F(ShooterScripts, RotateToPlayerTurnsAnObjectThatWasNeverPlaced) {
  // A turret straight from its constructor stands at the origin with its
  // nose along -y; the player of the started level is put at (3, 4), and
  // the level's next frame takes that position up.
  std::vector<D3DXVECTOR3> noses;
  D3DXVECTOR3 player(0, 0, 0);
  // Moves the player; the Update() that follows in the script lets the level take the position up
  // before "make" reads it.
  g_probes["player"] = [&](lua_State*) {
    D3DXMATRIX at;
    gfx::D3DXMatrixTranslation(&at, 3, 4, 0);
    g_pLevel->GetPlayer()->Place(at);
    return 0;
  };
  g_probes["make"] = [&](lua_State* L) {
    CPSmartPtr<CPGameObject> object = new CPGameObject("turret");
    g_kept.push_back(object);
    player = g_pLevel->GetPlayerPosition();
    lua_pushlightuserdata(L, object.Get());
    return 1;
  };
  g_probes["nose"] = [&](lua_State* L) {
    noses.push_back(Nose(*Pointer<CPGameObject>(L, 2)));
    return 0;
  };
  const std::string log = Play(
      "InitLevel('demo.lvl')\n"
      "StartLevel()\n"
      "Probe('player')\n"
      "Update()\n"
      "local a = Probe('make')\n"
      "local h1 = RotateToPlayer(a, 100, 1, 9)\n"
      "Probe('nose', a)\n"
      "local h2 = RotateToPlayer(a, 100, 1, 9)\n"
      "Record(h1, h2)\n"
      "StopLevel()\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  ASSERT_EQ(player, D3DXVECTOR3(3, 4, 0));
  ASSERT_EQ(noses.size(), 1u);
  // Turned in one step to face the player, and the second call starts
  // from the new heading.
  EXPECT_NEAR(noses[0].x, 0.6f, 1e-5);
  EXPECT_NEAR(noses[0].y, 0.8f, 1e-5);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_NEAR(std::stod(Records()[0]), -kPi / 2, 1e-5);
  EXPECT_NEAR(std::stod(Records()[1]), std::atan2(0.8, 0.6), 1e-5);
}

// Each "shots" probe copies the live shots and clears them, so each probe sees only the shots
// fired since the last one. The last probe sees none, because a nil object and the number 5 fire
// nothing.
TEST_F(ShooterScripts, ShotFiresAlongTheTransformedDirectionInThePlane) {
  std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> shots;
  g_probes["make"] = [&](lua_State* L) {
    lua_pushlightuserdata(L, PlacedObject(2, 5, kPi / 2));
    return 1;
  };
  g_probes["shots"] = [&](lua_State*) {
    for (const auto& shot : g_pWeapons->GetLiveShots())
      shots.emplace_back(shot->GetPosition(), shot->GetDirection());
    g_pWeapons->ClearShots();
    return 0;
  };
  // The object stands at (2, 5), turned a quarter about z. The first shot's offset is (1, 0, 3)
  // and its aim (0, -2, 0). The second aims straight along z.
  const std::string log = Play(
      "local a = Probe('make')\n"
      "Shot('player_shot', a, 1, 0, 3, 0, -2, 0)\n"
      "Probe('shots')\n"
      "Shot('player_shot', a, 0, 0, 0, 0, 0, 1)\n"
      "Probe('shots')\n"
      "Shot('player_shot', nil, 0, 0, 0, 0, 1, 0)\n"
      "Shot('player_shot', 5, 0, 0, 0, 0, 1, 0)\n"
      "Probe('shots')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  ASSERT_EQ(shots.size(), 2u);
  // (1, 0, 3) turned a quarter about z is (0, 1, 3), moved to (2, 6, 3),
  // started in the plane; the aim (0, -2) turned is (2, 0), normalised.
  EXPECT_NEAR(shots[0].first.x, 2, 1e-5);
  EXPECT_NEAR(shots[0].first.y, 6, 1e-5);
  EXPECT_EQ(shots[0].first.z, 0);
  EXPECT_NEAR(shots[0].second.x, 1, 1e-5);
  EXPECT_NEAR(shots[0].second.y, 0, 1e-5);
  EXPECT_EQ(shots[0].second.z, 0);
  // A vertical aim fires with no direction.
  EXPECT_EQ(shots[1].second, D3DXVECTOR3(0, 0, 0));
}

// KillEnemy on nil or a number does nothing. On the real follower it removes both the follower and
// its path entry.
TEST_F(ShooterScripts, KillEnemyLetsGoOfAFollowerAndCrossPlayerRayFindsNothingBeforeTheLevelStarts) {
  size_t followersBefore = 0, followersAfter = 0, pathsAfter = 0;
  g_probes["enemy"] = [&](lua_State* L) {
    CPGameObject* path = PlacedObject(0, 0, 0);
    CPGameObject* enemy = PlacedObject(1, 1, 0);
    g_pLevel->AddFollower(path, CPSmartPtr<CPGameObject>(enemy));
    followersBefore = g_pLevel->GetFollowers().size();
    lua_pushlightuserdata(L, enemy);
    return 1;
  };
  g_probes["after"] = [&](lua_State*) {
    followersAfter = g_pLevel->GetFollowers().size();
    pathsAfter = g_pLevel->GetPathRegistry().size();
    return 0;
  };
  // Before a level starts nothing is hit. The answer is the unit direction: (0, -4) gives (0, -1),
  // and a zero direction gives (0, 0).
  const std::string log = Play(
      "local e = Probe('enemy')\n"
      "KillEnemy(nil) KillEnemy(3)\n"
      "KillEnemy(e)\n"
      "Probe('after')\n"
      "local hit, x, y, z = CrossPlayerRay(0, 0, 0, 0, -4, 0)\n"
      "Record(tostring(hit), x, y, z)\n"
      "hit, x, y, z = CrossPlayerRay(1, 1, 0, 0, 0, 0)\n"
      "Record(tostring(hit), x, y, z)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_EQ(followersBefore, 1u);
  EXPECT_EQ(followersAfter, 0u);
  EXPECT_EQ(pathsAfter, 0u);
  EXPECT_THAT(Records(), ElementsAre("false", "0", "-1", "0", "false", "0", "0", "0"));
}

// Box corners: x in [-0.5, 0.5], y in [s - 3.5, s - 2.5]. The slanting ray from (-1.5, s - 1)
// along (3, -3) enters at the top at t = 0.5 and leaves by the side x = 0.5 at t = 2/3, at (0.5, s
// - 3), an offset of (2, -2) from the origin. Along (1, -1) it stops at (-0.5, s - 2), above the
// box.
TEST_F(ShooterScripts, CrossPlayerRayGivesTheWayThroughAFlyingEnemyOfAStartedLevel) {
  // A follower with a box of side 1 around (0, s - 3), s the view's
  // position. A collision box answers with the face a segment leaves it by,
  // so the way given is to the far face, 3.5 below (0, s).
  g_probes["scroll"] = [&](lua_State* L) {
    lua_pushnumber(L, g_pLevel->GetScrollPosition());
    return 1;
  };
  g_probes["enemy"] = [&](lua_State* L) {
    // The scroll comes back from the script as a Lua number, so the box is placed relative to the
    // view at the time of the call.
    const float scroll = static_cast<float>(lua_tonumber(L, 2));
    CPGameObject* enemy = PlacedObject(0, scroll - 3, 0);
    // Half-extents of 0.5 give the box its side of 1; UpdateTransform then places the part with
    // the object.
    enemy->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
    enemy->UpdateTransform();
    g_pLevel->AddFollower(PlacedObject(0, 0, 0), CPSmartPtr<CPGameObject>(enemy));
    return 0;
  };
  const std::string log = Play(
      "InitLevel('demo.lvl')\n"
      "StartLevel()\n"
      "local s = Probe('scroll')\n"
      "local function Ray(ox, oy, dx, dy)\n"
      "  local hit, x, y, z = CrossPlayerRay(ox, s + oy, 0, dx, dy, 0)\n"
      "  Record(tostring(hit), x, y, z)\n"
      "end\n"
      "Ray(0, 0, 0, -4)\n"
      "Probe('enemy', s)\n"
      "Ray(0, 0, 0, -4)\n"
      "Ray(-1.5, -1, 3, -3)\n"
      "Ray(-1.5, -1, 1, -1)\n"
      "StopLevel()\n"
      "Ray(0, 0, 0, -4)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  struct Expected {
    const char* what;
    bool hit;
    float x, y;
  };
  const float diagonal = std::sqrt(0.5f);
  const Expected expected[] = {
      {"nothing in the way yet: the unit direction", false, 0, -1},
      {"straight down through the box", true, 0, -3.5f},
      {"slanting through the box, out by its side at (0.5, s - 3)", true, 2, -2},
      {"a slanting segment that ends short of the box", false, diagonal, -diagonal},
      {"the stopped level hits nothing", false, 0, -1},
  };
  // Each Ray call records four values: hit, x, y, z.
  ASSERT_EQ(Records().size(), 5u * 4u);
  for (size_t i = 0; i < 5; ++i) {
    const Expected& e = expected[i];
    const std::string* got = &Records()[i * 4];
    EXPECT_EQ(got[0], e.hit ? "true" : "false") << e.what;
    EXPECT_NEAR(std::stod(got[1]), e.x, 1e-5) << e.what;
    EXPECT_NEAR(std::stod(got[2]), e.y, 1e-5) << e.what;
    // z is always exactly 0 because every ray is given in the plane.
    EXPECT_EQ(std::stod(got[3]), 0.0) << e.what;
  }
}

// "nobody" adds no entries, so only the bomber's twelve fields appear.
TEST_F(ShooterScripts, GetEnemyDataGivesTheDatabaseRecordInFileOrder) {
  const std::string log = Play(
      "Record(GetEnemyData('bomber'))\n"
      "Record(GetEnemyData('nobody'))\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("1", "bomber", "120", "enemy_rocket", "big_explosion", "500", "0", "",
                                     "0", "", "", "0"));
}

// ---- Level and view ----------------------------------------------------------

TEST_F(ShooterScripts, TheDemoLevelLoadsStartsScrollsAndStops) {
  // A snapshot of the level taken by each "level" probe.
  struct State {
    bool stopped;
    float scroll;
    int32_t lives, upgrade, score;
    float armor;
    bool playerInScene;
  };
  std::vector<State> states;
  g_probes["level"] = [&](lua_State*) {
    const CPLevel& level = *g_pLevel;
    states.push_back({level.IsStopped(), level.GetScrollPosition(), level.lives, level.weaponUpgrade,
                      level.score, level.armor, level.GetPlayer() && level.GetPlayer()->IsInScene()});
    return 0;
  };
  bool loaded = false;
  g_probes["loaded"] = [&](lua_State*) {
    loaded = g_pLevel->GetPlayer() && g_pLevel->GetEndPosition() != 0 && g_pLevel->GetCamera();
    return 0;
  };
  // InitLevel() with no name must not raise an error. Lives, armor and upgrade are changed before
  // StartLevel, yet read 3, 5 and 0 after it; only the score, 77, is kept.
  const std::string log = Play(
      "InitLevel()\n"
      "InitLevel('demo.lvl')\n"
      "Probe('loaded')\n"
      "SetScore(77) GetPlayerLife() SetArmor(1) SetWeaponUpgrade(2)\n"
      "StartLevel()\n"
      "Probe('level')\n"
      "for i = 1, 5 do Update() end\n"
      "Probe('level')\n"
      "StopLevel()\n"
      "Probe('level')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_TRUE(loaded);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_FALSE(states[0].stopped);
  EXPECT_EQ(states[0].lives, 3);
  EXPECT_EQ(states[0].upgrade, 0);
  EXPECT_EQ(states[0].armor, 5.0f);
  EXPECT_EQ(states[0].score, 77);  // kept
  EXPECT_TRUE(states[0].playerInScene);
  EXPECT_FALSE(states[1].stopped);
  EXPECT_NE(states[1].scroll, 0.0f);  // the view moved
  EXPECT_TRUE(states[2].stopped);
  // After StopLevel the player is no longer in the scene.
  EXPECT_FALSE(states[2].playerInScene);
}

TEST_F(ShooterScripts, DefaultCameraAndStarField) {
  D3DXVECTOR3 eye{}, up{};
  float fov = 0, nearPlane = 0, farPlane = 0;
  size_t stars = 0;
  g_probes["camera"] = [&](lua_State*) {
    for (const auto& [key, layer] : g_pRender->GetLayers()) {
      // Only a perspective camera on the layer with key 9 is read; other layers are skipped.
      if (layer->key != 9) continue;
      auto* camera = dynamic_cast<CPPerspectiveCamera*>(layer->camera.Get());
      if (!camera) continue;
      eye = camera->m_vEye;
      up = camera->m_vUp;
      fov = camera->m_fFieldOfView;
      nearPlane = camera->m_fNear;
      farPlane = camera->m_fFar;
    }
    return 0;
  };
  g_probes["stars"] = [&](lua_State* L) {
    CPStarField* field = Pointer<CPStarField>(L, 2);
    stars = field->GetStars().size();
    return 0;
  };
  // The last argument, 25.9, gives 25 stars: the count drops the fraction.
  const std::string log = Play(
      "SetDefaultCamera()\n"
      "Probe('camera')\n"
      "local f = CreateStarField(-5, 5, -4, 4, 25.9)\n"
      "Probe('stars', f)\n"
      "Release(f)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_EQ(eye, D3DXVECTOR3(0, 0, 120.5f));
  EXPECT_EQ(up, D3DXVECTOR3(0, -1, 0));
  // 0.17453294 radians is π/18, ten degrees, compared exactly as the float the camera keeps.
  EXPECT_EQ(fov, 0.17453294f);
  EXPECT_EQ(nearPlane, 10.0f);
  EXPECT_EQ(farPlane, 500.0f);
  EXPECT_EQ(stars, 25u);
}

TEST_F(ShooterScripts, BurstsAndTrailsEmitTheirParticles) {
  std::vector<size_t> counts;
  g_probes["count"] = [&](lua_State*) {
    size_t rocket = 0, rocket2 = 0, trail = 0;
    if (auto* kind = g_pParticles->GetKind("rocket")) rocket = kind->GetParticles().size();
    if (auto* kind = g_pParticles->GetKind("rocket2")) rocket2 = kind->GetParticles().size();
    if (auto* kind = g_pParticles->GetKind("trail")) trail = kind->GetParticles().size();
    counts = {rocket, rocket2, trail};
    return 0;
  };
  g_probes["make"] = [&](lua_State* L) {
    lua_pushlightuserdata(L, PlacedObject(1, 2, 0));
    return 1;
  };
  // Together, TakeBonus and the two Shleyf calls leave 70 "rocket", 20 "rocket2" and 1 "trail"
  // particles. A kind that does not exist counts as 0.
  const std::string log = Play(
      "TakeBonus(1, 2, 0)\n"
      "HideTitle()\n"
      "local a = Probe('make')\n"
      "Shleyf('trail', 0.5, 0.2, a)\n"
      "Shleyf('trail', 0.5, 0.2, nil)\n"
      "Probe('count')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(counts, ElementsAre(70u, 20u, 1u));
}

// ---- Sounds and the frame --------------------------------------------------------

TEST_F(ShooterScripts, PlaySpecialSoundStartsAPlayingSoundOver) {
  std::vector<bool> playing;
  std::vector<DWORD> positions;
  // Records whether the sound plays and where its buffer's play cursor is. A missing sound or
  // buffer records false or 0.
  g_probes["sound"] = [&](lua_State* L) {
    CPSmartPtr<CNSound> sound = g_pAudio->GetSound(luaL_checkstring(L, 2));
    playing.push_back(sound && sound->IsPlaying());
    DWORD play = 0, write = 0;
    if (sound && sound->GetBuffer()) sound->GetBuffer()->GetCurrentPosition(&play, &write);
    positions.push_back(play);
    return 0;
  };
  // Waits, with a deadline, until the sound has played on from its start.
  g_probes["moved"] = [&](lua_State* L) {
    CPSmartPtr<CNSound> sound = g_pAudio->GetSound(luaL_checkstring(L, 2));
    // The wait ends once the cursor has left 0, or after five seconds, so a stalled device cannot
    // hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    DWORD play = 0, write = 0;
    while (sound && sound->GetBuffer() && std::chrono::steady_clock::now() < deadline) {
      sound->GetBuffer()->GetCurrentPosition(&play, &write);
      if (play > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  };
  // Starting a playing sound again moves its cursor back towards the start, so the third reading
  // is below the second. Unknown sound names raise no error.
  const std::string log = Play(
      "PlaySpecialSound('engine')\n"
      "Probe('sound', 'engine')\n"
      "Probe('moved', 'engine')\n"
      "Probe('sound', 'engine')\n"
      "PlaySpecialSound3D('engine', 1, 2, 3)\n"
      "Probe('sound', 'engine')\n"
      "PlaySpecialSound('no such sound')\n"
      "PlaySpecialSound3D('no such sound', 1, 2, 3)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  ASSERT_EQ(playing.size(), 3u);
  EXPECT_TRUE(playing[0]);
  EXPECT_TRUE(playing[2]);
  EXPECT_GT(positions[1], 0u);
  EXPECT_LT(positions[2], positions[1]);  // back near the start
}

// No Update runs between the probes, so the frame step stays 0 after ClearTimer. SetActions treats
// the number 1 as true.
TEST_F(ShooterScripts, ClearTimerAndSetActionsZeroTheFrameStep) {
  std::vector<float> deltas;
  std::vector<bool> actions;
  g_probes["delta"] = [&](lua_State*) {
    deltas.push_back(g_FrameDelta);
    actions.push_back(g_pInput && g_pInput->GetKeyActions());
    return 0;
  };
  const std::string log = Play(
      "Update()\n"
      "ClearTimer()\n"
      "Probe('delta')\n"
      "SetActions(false)\n"
      "Probe('delta')\n"
      "SetActions(1)\n"
      "Probe('delta')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(deltas, ElementsAre(0.0f, 0.0f, 0.0f));
  EXPECT_THAT(actions, ElementsAre(true, false, true));
}

// ---- Saved game data ---------------------------------------------------------------

TEST_F(ShooterScripts, TheTopTenAndTheLastLevelAreSavedInGameDat) {
  // GetScorePos(400000) gives 1, between ACE and BOB. MoveScores(1) moves BOB down to 2 before NEW
  // takes 1, and 400000.7 is stored as 400000. Slots 10 and -1, and a call with no name, are
  // ignored. SetLastLevel(3.9) stores 3, and slot 10 reads "" and 0.
  const std::string log = Play(
      "SetTScore(0, 'ACE', 500000)\n"
      "SetTScore(1, 'BOB', 300000)\n"
      "local pos = GetScorePos(400000)\n"
      "MoveScores(pos)\n"
      "SetTScore(pos, 'NEW', 400000.7)\n"
      "SetTScore(10, 'BAD', 1) SetTScore(-1, 'BAD', 1) SetTScore(2)\n"
      "SetLastLevel(3.9)\n"
      "Record(pos, GetLastLevel(), GetTScore(1))\n"
      "Record(GetTScore(10))\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("1", "3", "NEW", "400000", "", "0"));

  // After the game has ended, the table and last level are read back from game.dat.
  CPGameData data;
  ASSERT_TRUE(data.Load());
  std::string name;
  int32_t score = 0;
  EXPECT_EQ(data.GetLastLevel(), 3);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"ACE", 500000}, {"NEW", 400000}, {"BOB", 300000}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(data.GetTScore(i, name, score));
    EXPECT_EQ(name, expected[i].first);
    EXPECT_EQ(score, expected[i].second);
  }
}

// ---- Screens -------------------------------------------------------------------

TEST_F(ShooterScripts, ScreensAreCreatedActivatedQueuedAndDeactivated) {
  // "lit" is the heads-up display's first window under a light of its own.
  folder_.Write(
      "Data/Interface/lit640.int",
      "hud\ntitle.tga,512,256\nlight,on,0,0,1,0.25,0.5,0.75\nwindow\nmark 10,10,16,16,0,128,16,16\n");
  std::vector<bool> active;
  g_probes["active"] = [&](lua_State* L) {
    active.push_back(Pointer<CPInterface>(L, 2)->IsActive());
    return 0;
  };
  // What this frame holds of a screen so far: the renderer's lights, the
  // last of them being the screen's, and the screen among the objects
  // queued under its material.
  struct Frame {
    int32_t lights;
    bool lastIsTheScreens;
    bool queued;
  };
  std::vector<Frame> frames;
  g_probes["frame"] = [&](lua_State* L) {
    CPInterface* screen = Pointer<CPInterface>(L, 2);
    const int32_t count = g_pRender->lightCount;
    const gfx::D3DLIGHT9& own = screen->GetLight();
    const bool lastIsTheScreens = count > 0 && screen->IsLightOn() &&
                                  g_pRender->lights[count - 1].Type == own.Type &&
                                  g_pRender->lights[count - 1].Diffuse.g == own.Diffuse.g &&
                                  g_pRender->lights[count - 1].Direction.z == own.Direction.z;
    bool queued = false;
    const CPSmartPtr<CPMaterial> material = screen->GetMaterial();
    // A screen counts as queued when it is among the frame block's parts for its own material.
    // With no block yet, it is not queued.
    if (CPIVBlock* block = g_pRender->GetRenderBlock()->GetFrameBlock(material.Get()))
      for (const CPSmartPtr<CPGameObject>& part : block->GetParts()) queued = queued || part.Get() == screen;
    frames.push_back({count, lastIsTheScreens, queued});
    return 0;
  };
  // CreateInterface() with no name gives nil. The wrong-kind calls on the next-to-last line change
  // nothing, so hud stays inactive after DeactivateInterface.
  const std::string log = Play(
      "local hud = CreateInterface('hud')\n"
      "local lit = CreateInterface('lit')\n"
      "Record(tostring(CreateInterface()))\n"
      "ActivateInterface(hud)\n"
      "Probe('active', hud)\n"
      "Probe('frame', lit)\n"
      "UpdateInterface(lit)\n"
      "Probe('frame', lit)\n"
      "Probe('frame', hud)\n"
      "UpdateInterface(hud)\n"
      "Probe('frame', hud)\n"
      "Update()\n"
      "DeactivateInterface(hud)\n"
      "ActivateInterface(nil) DeactivateInterface('hud') UpdateInterface(0)\n"
      "Probe('active', hud)\n"
      "Release(hud) Release(lit)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("nil"));
  EXPECT_THAT(active, ElementsAre(true, false));
  ASSERT_EQ(frames.size(), 4u);
  // The lit screen added its light and was queued; the other, without a
  // light, was queued and added none.
  EXPECT_FALSE(frames[0].queued);
  EXPECT_EQ(frames[1].lights, frames[0].lights + 1);
  EXPECT_TRUE(frames[1].lastIsTheScreens);
  EXPECT_TRUE(frames[1].queued);
  EXPECT_FALSE(frames[2].queued);
  EXPECT_EQ(frames[3].lights, frames[2].lights);
  EXPECT_TRUE(frames[3].queued);
}

// ---- Arguments -----------------------------------------------------------------

TEST_F(ShooterScripts, AMissingRequiredArgumentEndsTheScript) {
  // Every entry leaves out or mistypes an argument the function requires. Lua reports such errors
  // with "bad argument", once per call.
  const std::vector<std::string> calls = {"Shot()",
                                          "Shot(nil, nil)",
                                          "GetEnemyData()",
                                          "Shleyf('trail')",
                                          "Shleyf('trail', 1, 'x')",
                                          "PlaySpecialSound()",
                                          "PlaySpecialSound3D({})"};
  const std::string log = PlayEachCall(calls);
  EXPECT_EQ(Count(log, "bad argument"), calls.size());
}

// Values of the wrong kind act as if absent. SetScore('abc') leaves the score at 0, and
// GetScorePos('x') answers -1; nothing raises an error.
TEST_F(ShooterScripts, OtherWrongKindsReadAsNothing) {
  const std::string log = Play(
      "KillEnemy('x') StopScript(4) UpdateGameInterface({}) UpdateInterface('hud')\n"
      "SetText(5, 'score', 'x') Shleyf('trail', 1, 1, 'obj') Shot('player_shot', {}, 1, 2, 3, 4, 5, 6)\n"
      "SetScore('abc') Record(tostring(GetScore()))\n"
      "SetArmor({}) SetWeaponUpgrade(nil) InitLevel(nil) MoveScores('x')\n"
      "Record(tostring(GetScorePos('x')))\n"
      "Record('after')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("0", "-1", "after"));
}

TEST_F(ShooterScripts, AFreedOrForeignObjectEndsOnlyThatScript) {
  // AddRef then Release drops the count to zero and queues the delete, and the loop then frees it.
  // The script is handed the address of an object that is gone.
  g_probes["freed"] = [&](lua_State* L) {
    CPGameObject* object = new CPGameObject("gone");
    object->AddRef();
    object->Release();
    while (!g_PendingDeletes.empty()) CollectGarbage();
    lua_pushlightuserdata(L, object);
    return 1;
  };
  // By the expected counts, the two calls taking a game object (KillEnemy, RotateToPlayer) fail
  // with "game object expected", the three taking a screen fail with "interface expected", and
  // StopScript on a made-up pointer fails with "script expected".
  const std::vector<std::string> calls = {"KillEnemy(Probe('freed'))",
                                          "UpdateGameInterface(Probe('freed'))",
                                          "RotateToPlayer(globalObject, 1, 1, 0)",
                                          "SetText(globalObject, 'a', 'b')",
                                          "StopScript(StringToPointer('4096'))",
                                          "ActivateInterface(globalObject)"};
  const std::string log = PlayEachCall(calls);
  EXPECT_EQ(Count(log, "game object expected"), 2u);
  EXPECT_EQ(Count(log, "interface expected"), 3u);
  EXPECT_EQ(Count(log, "script expected"), 1u);
}

// The stop takes effect at the script's next Update(), so "same pass" is still recorded and
// "never" is not. No error is logged.
TEST_F(ShooterScripts, StopScriptEndsAScriptInTheNextPass) {
  const std::string log = Play(
      "Record('before')\n"
      "StopScript(globalObject)\n"
      "Record('same pass')\n"
      "Update()\n"
      "Record('never')\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("before", "same pass"));
}

}  // namespace
