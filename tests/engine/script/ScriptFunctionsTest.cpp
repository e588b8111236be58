// The engine's script functions, called by real scripts stepped by the
// kernel: the command queue, sending commands by name, category and object,
// object handles and their decimal addresses, references, placement,
// visibility and animation of game objects, the small utilities, music, the
// two programs' tables, and bad arguments that end only the script that
// passed them.
#include <gmock/gmock.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/script/PScriptFunctions.h"
#include "engine/sound/PMusic.h"
#include "platform/gfx/D3DX9Math.h"
#include "tests/engine/script/ScriptFixture.h"

namespace scripttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Formats the pointer as a signed decimal through intptr_t, which is the text PointerToString
// gives for the same object, so tests can compare a recorded address with the live object.
std::string Address(const void* object) {
  return std::to_string(reinterpret_cast<intptr_t>(object));
}

class ScriptFunctions : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // ScriptTest::SetUp has just cleared the tables and added kTestFunctions, so scripts here see
    // Record and the other helpers plus the game program's engine table.
    AddScriptFunctionTable(g_GameScriptFunctions);
    // GetDeltaTime reads this value, so each test starts at 0 unless it sets its own value (0.25
    // below).
    g_FrameDelta = 0.0f;
  }
  void TearDown() override {
    g_FrameDelta = 0.0f;
    // The manager is deleted before the base TearDown deletes the kernel and runs CollectGarbage;
    // it is null unless a test created one, and deleting null does nothing.
    delete manager;
    manager = nullptr;
    ScriptTest::TearDown();
  }

  // Passes of the kernel, with what they logged.
  std::string Passes(int count) {
    // Everything written to stderr during the passes is returned, which is where tests look for
    // "Script Error" and "bad argument" messages.
    testing::internal::CaptureStderr();
    // Each pass resumes the running scripts, so a loop that records once before each Update
    // records twice for Passes(2).
    for (int i = 0; i < count; ++i) kernel->RunPass();
    return testing::internal::GetCapturedStderr();
  }

  // A script manager with the list, every script of it started with the
  // priority of its line (1, 2, ...).
  void StartList(const std::vector<std::pair<std::string, std::string>>& scripts, const std::string& list) {
    // Scripts and list.dat are written before the manager exists because LoadList reads them;
    // WriteScript and WriteList also clear the path cache.
    for (const auto& [name, source] : scripts) WriteScript(name, source);
    WriteList(list);
    manager = new CPScriptManager;
    ASSERT_TRUE(manager->LoadList());
    // Priorities follow the order of `scripts`, not the list text: the first pair gets 1, the
    // second 2. In a single pass the earlier script therefore sends before the later ones read.
    int priority = 1;
    for (const auto& entry : scripts) {
      CPSmartPtr<CPLuaScript> script = manager->GetScript(entry.first);
      // ASSERT_TRUE in a void helper only returns from StartList; the calling test goes on, with
      // the failure already recorded.
      ASSERT_TRUE(script);
      script->SetPriority(priority++);
      ASSERT_TRUE(kernel->AddTask(script));
    }
  }

  // Owned through a raw pointer: StartList or a test creates it, and TearDown deletes it.
  CPScriptManager* manager = nullptr;
};

// Reads every waiting command with the engine's queue functions and records
// "<tag>:name:p1:..." for each.
std::string Reader(const std::string& tag) {
  // The tag is placed inside a single-quoted Lua literal, so it must not contain a quote.
  // Reader("receiver") turns command hit with parameters 1,2 into the record "receiver:hit:1:2".
  return "while true do\n"
         "  while SetNextCommand(globalObject) do\n"
         "    local text = '" +
         tag +
         ":' .. GetCurrentCommand(globalObject)\n"
         "    for _, p in ipairs({GetCurrentParams(globalObject)}) do text = text .. ':' .. p end\n"
         "    Record(text)\n"
         "  end\n"
         "  Update()\n"
         "end\n";
}

TEST_F(ScriptFunctions, TheQueueIsReadInSendingOrderWithItsParameters) {
  // Before reading, GetCurrentCommand and GetCurrentParams return nothing, hence the first two
  // records are "0" and "0". Inside the loop each command records its name, its parameter count,
  // then its parameters.
  StartList({{"main", R"(
    Record(select('#', GetCurrentCommand(globalObject)), select('#', GetCurrentParams(globalObject)))
    while true do
      while SetNextCommand(globalObject) do
        Record(GetCurrentCommand(globalObject), select('#', GetCurrentParams(globalObject)), GetCurrentParams(globalObject))
      end
      Update()
    end)"}},
            "main t_system\n");
  manager->SendCommandByName("main", "move", "12,34");
  // An empty parameter string gives zero parameters, so release_all is recorded with "0".
  manager->SendCommandByName("main", "release_all", "");
  // The string splits into fire, 1 and a,b: the space after a comma is dropped, and the double
  // quotes keep the inner comma inside one parameter.
  manager->SendCommandByName("main", "key_action", "fire, 1,\"a,b\"");
  // One pass is enough: main records its counts, then drains all three commands before its first
  // Update.
  Passes(1);
  EXPECT_THAT(Records(), ElementsAre("0", "0", "move", "2", "12", "34", "release_all", "0", "key_action", "3",
                                     "fire", "1", "a,b"));
  // The second check sees only what the next pass reads, after the script resumes from Update
  // inside its loop.
  Records().clear();
  manager->SendCommandByName("main", "later", "x");
  Passes(1);
  EXPECT_THAT(Records(), ElementsAre("later", "1", "x"));
}

TEST_F(ScriptFunctions, TheDemoMainReadsItsCommandsEveryFrame) {
  namespace fs = std::filesystem;
  // The demo scripts are read from the source tree through ZRV_SOURCE_DIR and copied into the
  // scratch folder, so the shipped main and list run unchanged.
  const fs::path demo = fs::path(ZRV_SOURCE_DIR) / "data" / "Data" / "Scripts";
  // copy_file needs the target directory to exist, so it is created first.
  fs::create_directories(folder.Path() / "Data" / "Scripts");
  for (const auto& entry : fs::directory_iterator(demo))
    fs::copy_file(entry.path(), folder.Path() / "Data" / "Scripts" / entry.path().filename());
  // Files were copied without WriteScript, so the path cache is cleared here by hand.
  win::ClearPathCache();
  manager = new CPScriptManager;
  ASSERT_TRUE(manager->LoadList());
  CPSmartPtr<CPLuaScript> main = manager->GetScript("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(kernel->AddTask(main));
  for (int i = 0; i < 3; ++i) {
    // Both sends go by category, so main gets them only if the shipped list gives it these
    // categories.
    manager->SendCommandByCategory("action_listener", "key_action", "fire,1");
    manager->SendCommandByCategory("mouse", "move", "12,34");
    EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
    // Everything sent before the pass was read and dropped.
    EXPECT_TRUE(main->GetQueue().empty());
  }
  // After three passes main is still looping: it has neither finished nor died on these commands.
  EXPECT_FALSE(main->IsFinished());
  EXPECT_FALSE(main->IsDead());
}

TEST_F(ScriptFunctions, ScriptsSendCommandsByNameAndByCategory) {
  // Sender has priority 1, so in one pass it queues hit and wave before receiver and other read.
  // Sends to an unknown name or category reach no one and do not end the sender.
  StartList({{"sender", R"(
               SendCommandByName("receiver", "hit", "1,2")
               SendCommandByCategory("enemies", "wave", 3)
               SendCommandByName("nobody", "lost", "")
               SendCommandByCategory("nothing", "lost", "")
               while true do Update() end)"},
             {"receiver", Reader("receiver")},
             {"other", Reader("other")}},
            "sender t_system\nreceiver t_level enemies\nother t_level enemies\n");
  Passes(1);
  // The number 3 arrives as the text "3". The category send reaches both scripts in the enemies
  // category, receiver first.
  EXPECT_THAT(Records(), ElementsAre("receiver:hit:1:2", "receiver:wave:3", "other:wave:3"));
}

TEST_F(ScriptFunctions, ObjectsTravelAsDecimalAddressesAndCommandsReachTheirScripts) {
  // The sender turns the decimal text in its parameter back into a userdata. It sends ping to that
  // object, and the object's script gets the command, then ActivateObject puts the object in the
  // scene.
  StartList({{"sender", R"(
               while true do
                 while SetNextCommand(globalObject) do
                   local object = StringToPointer(GetCurrentParams(globalObject))
                   Record(PointerToString(object), type(object))
                   SendCommandByObject(object, "ping", "x,y")
                   ActivateObject(object, 7)
                 end
                 Update()
               end)"},
             {"receiver", Reader("receiver")}},
            "sender t_system\nreceiver t_level\n");
  CPSmartPtr<CPGameObject> ship(new CPGameObject("ship"));
  // SendCommandByObject reaches receiver only because ship's script is set here.
  ship->SetScript(manager->GetScript("receiver"));
  manager->SendCommandByName("sender", "target", Address(ship.Get()));
  Passes(1);
  // Receiver runs later in the same pass, so it reads ping and then the add_object command
  // carrying ship's address.
  EXPECT_THAT(Records(), ElementsAre(Address(ship.Get()), "userdata", "receiver:ping:x:y",
                                     "receiver:add_object:" + Address(ship.Get())));
  EXPECT_TRUE(ship->IsInScene());
  // Ship is taken out of the scene before the extra reference is dropped, leaving only the test's
  // smart pointer.
  ship->RemoveFromScene();
  ship->Release();  // the reference the scene took for the script
}

TEST_F(ScriptFunctions, AddressesConvertBothWaysOverTheirWholeRange) {
  // The conversions hold values past 32 bits and negative values. Leading spaces and a plus sign
  // are accepted, parsing stops at the first non-digit ("  +12abc" gives 12), and text with no
  // number gives 0. nil prints "0", and globalObject prints the running script's own address.
  CPSmartPtr<CPLuaScript> script = RunScript("s", R"(
    for _, text in ipairs({"0", "2147483648", "4294967296", "-2147483649", "  +12abc", "abc", "-7"}) do
      Record(PointerToString(StringToPointer(text)))
    end
    Record(PointerToString(nil), PointerToString(globalObject)))");
  Passes(1);
  EXPECT_THAT(Records(), ElementsAre("0", "2147483648", "4294967296", "-2147483649", "12", "0", "-7", "0",
                                     Address(script.Get())));
}

TEST_F(ScriptFunctions, ScriptsHoldAndReleaseObjects) {
  CPSmartPtr<CPGameObject> ship(new CPGameObject("ship"));
  WriteScript("s", "local o = StringToPointer('" + Address(ship.Get()) +
                       "')\n"
                       "AddRef(o) AddRef(o) Release(o) AddRef(nil) Release(nil)\n");
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  ASSERT_EQ(script->Load("s"), S_OK);
  ASSERT_TRUE(kernel->AddTask(script));
  // Adding the task does not run it, so the count is still the test's single reference.
  EXPECT_EQ(ship->GetRefCount(), 1);
  Passes(1);
  // AddRef twice and Release once add one reference (1 becomes 2); the nil calls change nothing.
  EXPECT_EQ(ship->GetRefCount(), 2);
  // The extra reference the script kept is given back, so the smart pointer's release can free the
  // ship.
  ship->Release();
}

// A tree root > gun > tip made in the test, reached by its address.
class ObjectFunctions : public ScriptFunctions {
 protected:
  void SetUp() override {
    ScriptFunctions::SetUp();
    // Each member holds a reference, and AddChild links gun under root and tip under gun. The
    // ref-count checks below show tip at 2 (member and parent) and root at 1.
    root = new CPGameObject("root");
    gun = new CPGameObject("gun");
    tip = new CPGameObject("tip");
    root->AddChild(gun);
    gun->AddChild(tip);
  }
  void TearDown() override {
    // Only tests that activate root leave it in the scene; it is taken out before the members let
    // go.
    if (root->IsInScene()) root->RemoveFromScene();
    // The chained assignment releases tip, then gun, then root.
    tip = gun = root = nullptr;
    ScriptFunctions::TearDown();
  }

  // Runs the source once with `root` bound to the root object.
  std::string RunOnRoot(const std::string& source) {
    // Uses the script name "s", so a test that needs a second script, as the animation test does,
    // runs it under another name.
    RunScript("s", "local root = StringToPointer('" + Address(root.Get()) + "')\n" + source);
    return Passes(1);
  }

  static gfx::D3DXMATRIX Placement(float x, float y, float z, float yaw, float pitch, float roll) {
    gfx::D3DXMATRIX t, r, m;
    gfx::D3DXMatrixTranslation(&t, x, y, z);
    gfx::D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll);
    // Multiplying r by t rotates first and then translates, the order the test names say
    // SetPTransformation uses. Placement(10,1,0,0,0,0) is just a move by (10,1,0).
    gfx::D3DXMatrixMultiply(&m, &r, &t);
    return m;
  }

  CPSmartPtr<CPGameObject> root, gun, tip;
};

void ExpectMatrix(const gfx::D3DXMATRIX& actual, const gfx::D3DXMATRIX& expected) {
  // Entry i is row i/4, column i%4 (i=6 is m[1][2]); the index is printed on failure.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << i;
}

TEST_F(ObjectFunctions, SetPTransformationRotatesThenMovesAndPlacesTheTree) {
  RunOnRoot("SetPTransformation(root, 1, 2, 3, 0.5, 0.25, -1)");
  EXPECT_TRUE(root->placed);
  // With no parent, root's world matrix equals its parent matrix.
  ExpectMatrix(root->parentMatrix, Placement(1, 2, 3, 0.5f, 0.25f, -1));
  ExpectMatrix(root->worldMatrix, Placement(1, 2, 3, 0.5f, 0.25f, -1));
  EXPECT_TRUE(tip->placed);
  // Gun and tip keep their default local matrices, so tip ends up with root's placement.
  ExpectMatrix(tip->worldMatrix, Placement(1, 2, 3, 0.5f, 0.25f, -1));
}

TEST_F(ObjectFunctions, ZeroPlacementIsTheIdentity) {
  // The earlier matrix is replaced, not combined with the zero placement.
  root->parentMatrix = Placement(5, 5, 5, 1, 1, 1);
  RunOnRoot("SetPTransformation(root, 0, 0, 0, 0, 0, 0)");
  gfx::D3DXMATRIX identity;
  gfx::D3DXMatrixIdentity(&identity);
  ExpectMatrix(root->parentMatrix, identity);
}

TEST_F(ObjectFunctions, SetLTransformationSetsTheLocalMatrixUnderTheParent) {
  RunOnRoot(R"(
    SetPTransformation(root, 10, 0, 0, 0, 0, 0)
    SetLTransformation(GetChildObject(root, "gun"), 0, 1, 0, 0, 0, 0)
    SetPTransformation(nil, 1, 2, 3, 4, 5, 6)
    SetLTransformation(nil))");
  // The nil calls and the call with no numbers after nil leave everything as the first two calls
  // set it.
  ExpectMatrix(gun->localMatrix, Placement(0, 1, 0, 0, 0, 0));
  // The world matrix is the local matrix under root's: a move by (0,1,0) after root's (10,0,0)
  // gives (10,1,0).
  ExpectMatrix(gun->worldMatrix, Placement(10, 1, 0, 0, 0, 0));
  EXPECT_FALSE(gun->verticesFixed);
  // Tip follows gun's new world matrix.
  ExpectMatrix(tip->worldMatrix, Placement(10, 1, 0, 0, 0, 0));
}

TEST_F(ObjectFunctions, ChildrenAndParentsAreFoundByExactName) {
  // The search includes the starting object and is case-sensitive, so "root" finds root and "TIP"
  // finds nothing (0). With nil it still returns a userdata that prints as 0, and the root has no
  // parent.
  RunOnRoot(R"(
    local tip = GetChildObject(root, "tip")
    Record(PointerToString(GetChildObject(root, "root")), PointerToString(tip),
           PointerToString(GetChildObject(root, "TIP")), PointerToString(GetChildObject(nil, "tip")),
           PointerToString(GetParentObject(tip)), PointerToString(GetParentObject(root)),
           PointerToString(GetParentObject(nil)), type(GetChildObject(nil, "x"))))");
  EXPECT_THAT(Records(), ElementsAre(Address(root.Get()), Address(tip.Get()), "0", "0", Address(gun.Get()),
                                     "0", "0", "userdata"));
  // The search's own references are given back.
  EXPECT_EQ(root->GetRefCount(), 1);
  EXPECT_EQ(tip->GetRefCount(), 2);
}

TEST_F(ObjectFunctions, VisibilityAndCollisionFollowTheTruthOfTheValue) {
  // Lua truth decides the flag: false and nil clear it, while 0 and "no" set it. A missing
  // argument reads as nil, and a later call on tip overrides the earlier one.
  RunOnRoot(R"(
    local gun, tip = GetChildObject(root, "gun"), GetChildObject(root, "tip")
    SetVisible(root, false) SetCollision(root, nil)
    SetVisible(gun, 0) SetCollision(gun, "no")
    SetVisible(tip, false) SetVisible(tip, true) SetCollision(tip)
    SetVisible(nil, false) SetCollision(nil, false))");
  EXPECT_FALSE(root->visible);
  EXPECT_FALSE(root->collision);
  EXPECT_TRUE(gun->visible);  // 0 is true in Lua
  EXPECT_TRUE(gun->collision);
  EXPECT_TRUE(tip->visible);
  EXPECT_FALSE(tip->collision);
}

TEST_F(ObjectFunctions, AnimationsAndTheSceneAreSwitchedByName) {
  CPSmartPtr<CPPartAnimation> walk(new CPPartAnimation), run(new CPPartAnimation);
  // The same animation name maps to a different animation on each node, and tip has none.
  root->AddAnimation("walk", walk);
  gun->AddAnimation("walk", run);
  RunOnRoot(R"(
    SetAnimation(root, "walk")
    ActivateObject(root, 3.9)
    ActivateObject(root, 50)
    ActivateObject(nil, 1) DeactivateObject(nil) SetAnimation(nil, "walk"))");
  EXPECT_EQ(root->GetCurrentAnimation().Get(), walk.Get());
  EXPECT_EQ(gun->GetCurrentAnimation().Get(), run.Get());
  EXPECT_TRUE(root->IsInScene());
  EXPECT_TRUE(tip->IsInScene());
  // The animation runs as a task at the priority given (truncated); the
  // second activation changed nothing.
  EXPECT_TRUE(walk->IsRunning());
  // 3.9 is truncated to 3 for root's animation, and gun's animation runs at 4.
  EXPECT_EQ(walk->GetPriority(), 3);
  // The second activation, at 50, changed neither priority.
  EXPECT_EQ(run->GetPriority(), 4);

  // A second script under another name clears the animation and takes the whole tree out of the
  // scene.
  RunScript("t", "local root = StringToPointer('" + Address(root.Get()) +
                     "')\n"
                     "SetAnimation(root) DeactivateObject(root)");
  Passes(1);
  EXPECT_EQ(root->GetCurrentAnimation().Get(), nullptr);  // no name: no animation
  EXPECT_FALSE(root->IsInScene());
  EXPECT_FALSE(tip->IsInScene());
}

TEST_F(ScriptFunctions, UtilitiesReadTimeStringsAndNumbers) {
  // GetDeltaTime returns the value set here, recorded as "0.25".
  g_FrameDelta = 0.25f;
  RunScript("s", R"(
    Record(GetDeltaTime(), CheckString(12), CheckString("a", "b"))
    Record(select('#', SplitString("a,b,,c", ",")), SplitString("a,b,,c", ","))
    Record(select('#', SplitString("", ",")))
    Record(SplitString(' x ; "y;z" ', ";"))
    Record(select('#', SplitString(string.rep("f,", 1000), ","))))");
  Passes(1);
  EXPECT_THAT(Records(), ElementsAre("0.25", "12", "b", "4", "a", "b", "", "c", "0", "x", "y;z", "1000"));
}

TEST_F(ScriptFunctions, KillAllTasksEndsTheLoop) {
  // KillAllTasks also removes the caller and task t, so after two passes nothing is left.
  RunScript("s", "KillAllTasks() while true do Update() end");
  RunScript("t", "while true do Update() end");
  Passes(2);
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  // RunPass returns false when there is no task to run.
  EXPECT_FALSE(kernel->RunPass());
}

TEST_F(ScriptFunctions, PlayMusicPlaysTheTrackRepeating) {
  // The CPMusic object becomes g_pMusic, which PlayMusic uses; once it is collected, g_pMusic is
  // null.
  CPSmartPtr<CPMusic> music(new CPMusic);
  RunScript("s", "PlayMusic('theme.ogg')");
  const std::string log = Passes(1);
  EXPECT_EQ(music->GetFileName(), "theme.ogg");
  // The track is set to repeat even though the file does not exist, and no script error is raised.
  EXPECT_TRUE(music->IsLooping());
  EXPECT_FALSE(music->IsLoaded());  // there is no such file
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));

  RunScript("t", "PlayMusic()");
  Passes(1);
  // PlayMusic with no argument clears the file name.
  EXPECT_EQ(music->GetFileName(), "");
  music = nullptr;
  CollectGarbage();
  ASSERT_EQ(g_pMusic, nullptr);
  // With no player, the call does nothing and the script does not fail.
  RunScript("u", "PlayMusic('theme.ogg')");  // no music player: nothing
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
}

// Names of a table, in registration order.
std::vector<std::string> Names(const SPScriptFunction* table) {
  std::vector<std::string> names;
  // Stops at the first entry whose name is a null pointer, so it suits only tables ended that way.
  for (; table->name != nullptr; ++table) names.push_back(table->name);
  return names;
}

TEST(ScriptFunctionTables, EachProgramRegistersItsOwnTable) {
  // The order is checked exactly. The launcher table adds DumpObjects and ToInt and has no
  // SetLTransformation.
  EXPECT_THAT(Names(g_GameScriptFunctions),
              ElementsAre("GetDeltaTime", "AddRef", "Release", "SendCommandByName", "SendCommandByObject",
                          "SendCommandByCategory", "SetNextCommand", "GetCurrentCommand", "GetCurrentParams",
                          "PointerToString", "StringToPointer", "SetLTransformation", "SetPTransformation",
                          "CheckString", "GetChildObject", "SetVisible", "SetCollision", "SplitString",
                          "LoadRenderObject", "DrawDynamicObject", "SetAnimation", "GetParentObject",
                          "ActivateObject", "DeactivateObject", "SetFade", "LockButton", "UnlockButton",
                          "KillAllTasks", "PlayMusic"));
  EXPECT_THAT(Names(g_LauncherScriptFunctions),
              ElementsAre("GetDeltaTime", "AddRef", "DumpObjects", "Release", "SendCommandByName",
                          "SendCommandByObject", "SendCommandByCategory", "SetNextCommand", "GetCurrentCommand",
                          "GetCurrentParams", "PointerToString", "StringToPointer", "SetPTransformation",
                          "CheckString", "GetChildObject", "SetVisible", "SetCollision", "SplitString",
                          "LoadRenderObject", "DrawDynamicObject", "SetAnimation", "GetParentObject",
                          "ActivateObject", "DeactivateObject", "SetFade",
                          "LockButton", "UnlockButton", "KillAllTasks", "ToInt", "PlayMusic"));
  SetProgram(EProgram::Launcher);
  // GetEngineScriptFunctions follows the current program. This plain TEST sets Game back so later
  // tests start from it.
  EXPECT_EQ(GetEngineScriptFunctions(), g_LauncherScriptFunctions);
  SetProgram(EProgram::Game);
  EXPECT_EQ(GetEngineScriptFunctions(), g_GameScriptFunctions);
}

TEST_F(ScriptFunctions, TheLaunchersTableTruncatesNumbersAndHasNoMusic) {
  // The tables are rebuilt after switching programs, because the fixture's SetUp already added the
  // game table.
  SetProgram(EProgram::Launcher);
  ClearScriptFunctionTables();
  AddScriptFunctionTable(kTestFunctions);
  AddScriptFunctionTable(GetEngineScriptFunctions());
  CPSmartPtr<CPMusic> music(new CPMusic);
  RunScript("s", R"(
    Record(ToInt(7.9), ToInt(-7.9), ToInt(-0.5), ToInt("3.5"), ToInt(nil))
    DumpObjects() PlayMusic("theme.ogg"))");
  Passes(1);
  EXPECT_THAT(Records(), ElementsAre("7", "-7", "0", "3", "0"));
  // The launcher's PlayMusic leaves the player's file name empty.
  EXPECT_EQ(music->GetFileName(), "");
}

struct BadCall {
  // call is the Lua statement placed after ship is bound; message is a substring expected in the
  // error log.
  const char* call;
  const char* message;
};

class BadArguments : public ScriptFunctions, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadArguments, EndOnlyTheScriptThatPassedThem) {
  CPSmartPtr<CPGameObject> ship(new CPGameObject("ship"));
  // The bad call runs before Record('went on'), so that record must never appear if the error ends
  // the script.
  CPSmartPtr<CPLuaScript> bad =
      RunScript("bad", "local ship = StringToPointer('" + Address(ship.Get()) + "')\n" + GetParam().call +
                           "\nRecord('went on')\nwhile true do Update() end");
  // Good records once per pass, showing that the other script keeps running.
  CPSmartPtr<CPLuaScript> good = RunScript("good", "while true do Record('good') Update() end");
  const std::string log = Passes(2);
  EXPECT_THAT(log, HasSubstr("Script Error!"));
  EXPECT_THAT(log, HasSubstr(GetParam().message));
  EXPECT_TRUE(bad->IsDead());
  // The dead script is also taken off the kernel's active list.
  EXPECT_FALSE(Listed(bad));
  EXPECT_THAT(Records(), ElementsAre("good", "good"));
  // The failed call left no reference on ship.
  EXPECT_EQ(ship->GetRefCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptFunctions, BadArguments,
    ::testing::Values(
        BadCall{"SendCommandByName(nil, 'a', 'b')", "bad argument #1 to 'SendCommandByName'"},
        BadCall{"SendCommandByCategory('c', {}, 'b')", "bad argument #2 to 'SendCommandByCategory'"},
        BadCall{"SendCommandByObject(ship, 'a')", "bad argument #3 to 'SendCommandByObject'"},
        BadCall{"SetNextCommand(StringToPointer('12345'))", "bad argument #1 to 'SetNextCommand' (no such object)"},
        BadCall{"GetCurrentParams(ship)", "bad argument #1 to 'GetCurrentParams' (script expected"},
        BadCall{"SetVisible(globalObject, false)", "bad argument #1 to 'SetVisible' (game object expected"},
        BadCall{"GetChildObject(nil, nil)", "bad argument #2 to 'GetChildObject'"},
        BadCall{"StringToPointer()", "bad argument #1 to 'StringToPointer'"},
        BadCall{"CheckString(nil)", "bad argument #1 to 'CheckString'"},
        BadCall{"SplitString('a,b')", "bad argument #2 to 'SplitString'"},
        BadCall{"SplitString(string.rep(',', 100000), ',')", "too many results"},
        BadCall{"LoadRenderObject('ship.rdf')", "bad argument #2 to 'LoadRenderObject'"},
        BadCall{"LoadRenderObject(nil, 0)", "bad argument #1 to 'LoadRenderObject'"},
        // Addresses that are no object now: made up, or of an object gone.
        BadCall{"SetVisible(StringToPointer('12345'), true)",
                "bad argument #1 to 'SetVisible' (no such object)"},
        BadCall{"AddRef(StringToPointer('4096'))", "bad argument #1 to 'AddRef' (no such object)"},
        BadCall{"SendCommandByObject(StringToPointer('-8'), 'a', 'b')",
                "bad argument #1 to 'SendCommandByObject' (no such object)"}));

TEST_F(ScriptFunctions, NullObjectsAreIgnored) {
  // Both nil and address 0 count as no object: SetNextCommand gives false, the getters give
  // nothing, and SendCommandByObject ignores even table arguments.
  RunScript("s", R"(
    local none = StringToPointer("0")
    Record(tostring(SetNextCommand(nil)), tostring(SetNextCommand(none)), select('#', GetCurrentCommand(none)),
           select('#', GetCurrentParams(nil)))
    SendCommandByObject(nil) SendCommandByObject(none, {}, {})
    DrawDynamicObject(nil) SetFade(0.5)
    Record("done"))");
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("false", "false", "0", "0", "done"));
}

// A value that is no userdata at all reads as no object: the call does what
// it does for nil, and the script goes on.
struct NotAnObject {
  const char* call;  // records what the call gave back
  // The one text Record is expected to receive from the call's result.
  const char* record;
};

class NotAnObjectArgument : public ScriptFunctions, public ::testing::WithParamInterface<NotAnObject> {};

TEST_P(NotAnObjectArgument, ReadsAsNoObject) {
  // The call is wrapped in Record so its result is recorded before 'went on'. Unlike BadCall, a
  // value that is not a userdata never raises an error.
  CPSmartPtr<CPLuaScript> script =
      RunScript("s", std::string("Record(") + GetParam().call + ")\nRecord('went on')");
  // Failed calls would write a script error here and end the script.
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre(GetParam().record, "went on"));
  EXPECT_FALSE(script->IsDead());
}

INSTANTIATE_TEST_SUITE_P(
    ScriptFunctions, NotAnObjectArgument,
    ::testing::Values(NotAnObject{"tostring(SetNextCommand('globalObject'))", "false"},
                      NotAnObject{"select('#', GetCurrentCommand(12))", "0"},
                      NotAnObject{"select('#', GetCurrentParams({}))", "0"},
                      NotAnObject{"select('#', SetPTransformation(42, 1, 2, 3))", "0"},
                      NotAnObject{"select('#', AddRef(true))", "0"},
                      NotAnObject{"select('#', Release({}))", "0"},
                      NotAnObject{"PointerToString('12')", "0"},
                      NotAnObject{"PointerToString(12)", "0"},
                      NotAnObject{"PointerToString(print)", "0"},
                      NotAnObject{"select('#', DrawDynamicObject('ship'))", "0"},
                      NotAnObject{"select('#', SendCommandByObject(7, {}, {}))", "0"},
                      NotAnObject{"PointerToString(GetChildObject('root', 'root'))", "0"},
                      NotAnObject{"PointerToString(GetParentObject(1.5))", "0"},
                      NotAnObject{"select('#', SetVisible(false, true))", "0"},
                      NotAnObject{"select('#', ActivateObject('x', 1))", "0"}));

// Scripts are handed about before anyone starts them: a loaded script that
// does not run yet is a script all the same, with an empty queue.
TEST_F(ScriptFunctions, ALoadedScriptThatIsNotStartedIsAScript) {
  // Idle is loaded but never handed to the kernel.
  CPSmartPtr<CPLuaScript> idle = LoadScript("idle", "Update()");
  // Its address is still accepted as a script. It has no commands, so SetNextCommand gives false
  // and the getters give nothing.
  RunScript("s", "local idle = StringToPointer('" + Address(idle.Get()) +
                     "')\n"
                     "Record(tostring(SetNextCommand(idle)), select('#', GetCurrentCommand(idle)),\n"
                     "       select('#', GetCurrentParams(idle)))");
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
  EXPECT_THAT(Records(), ElementsAre("false", "0", "0"));
  // Reading idle's queue did not start it.
  EXPECT_FALSE(idle->IsRunning());
}

TEST_F(ScriptFunctions, AnObjectFreedBehindAScriptsBackIsNoLongerAccepted) {
  auto* ship = new CPGameObject("ship");
  // The address text is taken while the object is alive and used after it is freed.
  const std::string address = Address(ship);
  { CPSmartPtr<CPGameObject> holder(ship); }  // the last reference goes; the next collection frees it
  // The collection frees the ship, so its address no longer names an object.
  CollectGarbage();
  CPSmartPtr<CPLuaScript> script =
      RunScript("late", "SetVisible(StringToPointer('" + address + "'), true)\nRecord('went on')");
  // The call fails because the object is gone, though the address is well formed, and the script
  // dies before recording.
  EXPECT_THAT(Passes(1), HasSubstr("no such object"));
  EXPECT_TRUE(script->IsDead());
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace scripttest
