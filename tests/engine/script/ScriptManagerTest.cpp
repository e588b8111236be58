/*
 * Tests the script manager, which reads the script list file, creates one Lua script per listed
 * line, and indexes the scripts by lower-cased name and by category. It also forwards commands to
 * those scripts. The fixture writes script files and the list into a temporary folder and loads
 * them with stderr captured. It then reads back category members and each script's command queue.
 * Commands reach a script only while the kernel runs it; the exception is the release_all that the
 * manager queues when it is destroyed. The later tests run kernel passes in which the scripts read
 * their queued commands and Record them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "ScriptFixture.h"

namespace {

using scripttest::Records;
using scripttest::Texts;

class ScriptManager : public scripttest::ScriptTest {
 protected:
  // The manager is deleted before the base fixture's TearDown runs; tests that delete it
  // themselves set it to nullptr, which delete ignores.
  void TearDown() override {
    delete manager;
    manager = nullptr;
    ScriptTest::TearDown();
  }

  // Writes the list and a looping command reader for every name given.
  void WriteScripts(const Texts& names) {
    for (const std::string& name : names) WriteScript(name, scripttest::kCommandReader);
  }

  // The list is written before LoadList reads it, and stderr is captured so load errors can be
  // checked by the caller.
  bool Load(const std::string& list, std::string* errors = nullptr) {
    WriteList(list);
    testing::internal::CaptureStderr();
    const bool loaded = manager->LoadList();
    const std::string text = testing::internal::GetCapturedStderr();
    if (errors) *errors = text;
    return loaded;
  }

  Texts CategoryNames(const std::string& category) const {
    Texts names;
    if (const auto* scripts = manager->GetCategory(category))
      for (const auto& s : *scripts) names.push_back(s->GetName());
    return names;
  }

  // Walks the queue from the back, so the queue holds its newest command at the front; each
  // command is shown as command:param:param.
  static Texts Queue(const CPSmartPtr<CPLuaScript>& script) {
    Texts out;  // oldest first
    const auto& queue = script->GetQueue();
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
      std::string text = it->command;
      for (const std::string& p : it->params) text += ":" + p;
      out.push_back(text);
    }
    return out;
  }

  // Made with each fixture; while it lives it is what GetScriptManager returns.
  CPScriptManager* manager = new CPScriptManager;
};

// ---- the list -----------------------------------------------------------------

TEST_F(ScriptManager, IsTheGlobalManagerWhileItLives) {
  EXPECT_EQ(GetScriptManager(), manager);
  delete manager;
  manager = nullptr;
  EXPECT_EQ(GetScriptManager(), nullptr);
}

TEST_F(ScriptManager, CommentsAndEmptyLinesBetweenScriptsAreSkipped) {
  WriteScripts({"a", "b"});
  // Line comments, blank and whitespace-only lines and a block comment spanning several lines are
  // skipped, so the c inside the block is never loaded.
  EXPECT_TRUE(Load("a t_level\n// a comment\n\n   \n/* a block\n c t_level\n */\nb t_level\n"));
  EXPECT_EQ(manager->GetScriptCount(), 2u);
  EXPECT_TRUE(manager->GetScript("a"));
  EXPECT_TRUE(manager->GetScript("b"));
  EXPECT_FALSE(manager->GetScript("c"));
}

TEST_F(ScriptManager, NamesAndCategoriesAreLowerCasedAndLookupsAreExact) {
  WriteScripts({"main"});
  // Mixed case and a CRLF line end: the name and the categories are stored lower-cased, and the
  // line end does not become part of the last word.
  EXPECT_TRUE(Load("Main t_system Action_Listener MOUSE\r\n"));
  auto script = manager->GetScript("main");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->GetName(), "main");
  EXPECT_EQ(script->GetTaskType(), TASK_SYSTEM);
  EXPECT_EQ(CategoryNames("action_listener"), Texts{"main"});
  EXPECT_EQ(CategoryNames("mouse"), Texts{"main"});
  EXPECT_FALSE(manager->GetScript("Main"));
  EXPECT_EQ(manager->GetCategory("MOUSE"), nullptr);
  EXPECT_FALSE(script->IsRunning());    // the manager starts nothing
  EXPECT_EQ(script->GetRefCount(), 4);  // the name map, two categories and ours
}

struct KindCase {
  const char* word;
  int32_t kind;
};
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << '"' << c.word << '"';
}
class ScriptManagerKind : public ScriptManager, public ::testing::WithParamInterface<KindCase> {};

// Only the exact lower-case words t_level, t_interface and t_system set a task type; an
// upper-case, empty or other word leaves 0, and the script still loads.
TEST_P(ScriptManagerKind, TheKindWordIsComparedExactly) {
  WriteScripts({"s"});
  EXPECT_TRUE(Load(std::string("s ") + GetParam().word + "\n"));
  auto script = manager->GetScript("s");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->GetTaskType(), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Words, ScriptManagerKind,
                         ::testing::Values(KindCase{"t_level", TASK_LEVEL},
                                           KindCase{"t_interface", TASK_INTERFACE},
                                           KindCase{"t_system", TASK_SYSTEM}, KindCase{"T_SYSTEM", 0},
                                           KindCase{"", 0}, KindCase{"level", 0}));

TEST_F(ScriptManager, QuotesJoinWordsAndTwoBlanksGiveAnEmptyWord) {
  WriteScript("my script", scripttest::kCommandReader);
  // Quotes keep a blank inside a word and are removed; the two blanks before last give an empty
  // category word between them.
  EXPECT_TRUE(Load("\"My Script\" t_level \"Cat One\"  last\n"));
  ASSERT_TRUE(manager->GetScript("my script"));
  EXPECT_EQ(CategoryNames("cat one"), Texts{"my script"});
  EXPECT_EQ(CategoryNames(""), Texts{"my script"});
  EXPECT_EQ(CategoryNames("last"), Texts{"my script"});
}

TEST_F(ScriptManager, CategoriesKeepListOrder) {
  WriteScripts({"c", "a", "b"});
  // a lists y before x, yet x still holds c, a, b: each category's members follow the order of the
  // list lines.
  EXPECT_TRUE(Load("c t_level x\na t_level y x\nb t_level x\n"));
  EXPECT_EQ(CategoryNames("x"), (Texts{"c", "a", "b"}));
  EXPECT_EQ(CategoryNames("y"), Texts{"a"});
}

TEST_F(ScriptManager, AMissingScriptIsReportedAndEndsTheList) {
  WriteScripts({"a", "b", "d"});
  std::string errors;
  // missing has no file, so loading stops there and returns false: d is never read although its
  // file exists, and cat holds only a.
  EXPECT_FALSE(Load("a t_level cat\nb t_level\nmissing t_level cat\nd t_level cat\n", &errors));
  EXPECT_NE(errors.find("\"missing\""), std::string::npos) << errors;
  // The report names the script in quotes and the backslash-separated path that was looked for.
  EXPECT_NE(errors.find("Data\\Scripts\\missing.lua"), std::string::npos) << errors;
  EXPECT_EQ(manager->GetScriptCount(), 2u);
  EXPECT_TRUE(manager->GetScript("a"));
  EXPECT_TRUE(manager->GetScript("b"));
  EXPECT_FALSE(manager->GetScript("missing"));
  EXPECT_FALSE(manager->GetScript("d"));
  EXPECT_EQ(CategoryNames("cat"), Texts{"a"});
}

TEST_F(ScriptManager, AMissingListLoadsNothing) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(manager->LoadList());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("list.dat"), std::string::npos);
  EXPECT_EQ(manager->GetScriptCount(), 0u);
  EXPECT_FALSE(manager->GetScript("main"));
  // With nothing loaded, sending by name or by category must simply return.
  manager->SendCommandByName("main", "x", "");
  manager->SendCommandByCategory("mouse", "x", "");
}

TEST_F(ScriptManager, AScriptThatDoesNotCompileIsStillRegistered) {
  WriteScript("broken", "while");
  std::string errors;
  // A compile error is reported on stderr but neither fails the load nor drops the script.
  EXPECT_TRUE(Load("broken t_level\n", &errors));
  EXPECT_NE(errors.find("Script Error!"), std::string::npos);
  EXPECT_TRUE(manager->GetScript("broken"));
}

TEST_F(ScriptManager, ASecondLineWithTheSameNameReplacesTheFirstInTheNameMapOnly) {
  WriteScripts({"dup"});
  // Both lines create their own script; the name map keeps the second, while category first still
  // holds the first line's object.
  EXPECT_TRUE(Load("dup t_level first\ndup t_system second\n"));
  auto named = manager->GetScript("dup");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->GetTaskType(), TASK_SYSTEM);
  const auto* first = manager->GetCategory("first");
  ASSERT_TRUE(first && first->size() == 1u);
  CPSmartPtr<CPLuaScript> older = first->front();
  EXPECT_NE(older.Get(), named.Get());
  EXPECT_EQ(older->GetTaskType(), TASK_LEVEL);

  // Only the older object is started, so the category send reaches it, while the name send goes to
  // the newer, stopped object and is dropped.
  kernel->AddTask(older);
  manager->SendCommandByCategory("first", "hello", "");
  manager->SendCommandByName("dup", "lost", "");  // the named one does not run
  EXPECT_EQ(Queue(older), Texts{"hello"});
  EXPECT_TRUE(named->GetQueue().empty());
}

// ---- sending ----------------------------------------------------------------------

TEST_F(ScriptManager, SendingByNameReachesOnlyARunningScript) {
  WriteScripts({"main"});
  EXPECT_TRUE(Load("main t_system\n"));
  auto script = manager->GetScript("main");
  manager->SendCommandByName("main", "move", "12,34");
  EXPECT_TRUE(script->GetQueue().empty());  // never started

  kernel->AddTask(script);
  // Only the exact lower-case name matches; the parameter text is split at its comma into 12 and
  // 34.
  manager->SendCommandByName("main", "move", "12,34");
  manager->SendCommandByName("Main", "move", "1,1");
  manager->SendCommandByName("nobody", "move", "1,1");
  EXPECT_EQ(Queue(script), Texts{"move:12:34"});

  // After Stop the script no longer counts as running, so later sends are dropped.
  script->Stop();
  manager->SendCommandByName("main", "after_stop", "");
  EXPECT_EQ(Queue(script), Texts{"move:12:34"});
}

TEST_F(ScriptManager, SendingByCategoryReachesEveryRunningScriptOfIt) {
  WriteScripts({"a", "b", "c"});
  EXPECT_TRUE(Load("a t_level mouse\nb t_level mouse\nc t_level mouse\n"));
  auto b = manager->GetScript("b");
  // Only b runs, so of the three mouse scripts only b receives; sending to an unknown category
  // delivers nothing.
  kernel->AddTask(b);
  manager->SendCommandByCategory("mouse", "move", "1,2");
  manager->SendCommandByCategory("keys", "move", "1,2");
  EXPECT_EQ(Queue(b), Texts{"move:1:2"});
  EXPECT_TRUE(manager->GetScript("a")->GetQueue().empty());
  EXPECT_TRUE(manager->GetScript("c")->GetQueue().empty());
}

TEST_F(ScriptManager, SendingByObjectReachesTheGivenRunningScript) {
  WriteScripts({"obj"});
  EXPECT_TRUE(Load("obj t_level\n"));
  auto script = manager->GetScript("obj");
  // A null script and a script that is not running are both ignored.
  CPScriptManager::SendCommandByObject(nullptr, "x", "");
  CPScriptManager::SendCommandByObject(script, "not_running", "");
  kernel->AddTask(script);
  const int32_t refs = script->GetRefCount();
  // The reference count is the same before and after the send, and the long number stays whole as
  // one text parameter.
  CPScriptManager::SendCommandByObject(script, "add_object", "140737488355328");
  EXPECT_EQ(script->GetRefCount(), refs);
  EXPECT_EQ(Queue(script), Texts{"add_object:140737488355328"});
}

TEST_F(ScriptManager, TheSameCommandTwiceIsQueuedTwiceInSendingOrder) {
  WriteScripts({"s"});
  EXPECT_TRUE(Load("s t_level\n"));
  auto script = manager->GetScript("s");
  kernel->AddTask(script);
  // Identical commands are not merged: each send adds its own entry.
  manager->SendCommandByName("s", "key_action", "fire,1");
  manager->SendCommandByName("s", "key_action", "fire,1");
  manager->SendCommandByName("s", "key_action", "fire,0");
  EXPECT_EQ(Queue(script), (Texts{"key_action:fire:1", "key_action:fire:1", "key_action:fire:0"}));
}

struct SplitCase {
  const char* text;
  Texts params;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}
class ScriptCommandSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScriptCommandSplit, ParameterTextsSplitAtCommas) {
  // The text splits at commas outside double quotes; blanks around each part are trimmed, empty
  // parts between commas are kept, and empty text gives no parameters at all.
  EXPECT_EQ(CPScriptCommand::SplitParams(GetParam().text), GetParam().params);
}

INSTANTIATE_TEST_SUITE_P(Texts, ScriptCommandSplit,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"12,34", {"12", "34"}},
                                           SplitCase{"a,b,,c", {"a", "b", "", "c"}},
                                           SplitCase{" 1 , 2 ", {"1", "2"}},
                                           SplitCase{"\"x,y\",z", {"x,y", "z"}},
                                           SplitCase{"-0.016667", {"-0.016667"}},
                                           SplitCase{"fire,1", {"fire", "1"}}));

TEST_F(ScriptManager, DestroyingTheManagerQueuesReleaseAllInEveryNamedScript) {
  WriteScripts({"a", "b"});
  EXPECT_TRUE(Load("a t_level\nb t_level\n"));
  auto a = manager->GetScript("a");
  auto b = manager->GetScript("b");
  kernel->AddTask(a);
  // Deleting the manager queues release_all in both scripts, including b, which was never started,
  // and drops the manager's references.
  delete manager;
  manager = nullptr;
  EXPECT_EQ(Queue(a), Texts{"release_all"});
  EXPECT_EQ(Queue(b), Texts{"release_all"});
  EXPECT_EQ(b->GetRefCount(), 1);  // only ours is left
}

// ---- with the kernel ------------------------------------------------------------

TEST_F(ScriptManager, RunningScriptsReadTheirCommandsInTheirPass) {
  WriteScripts({"main", "menu", "idle"});
  EXPECT_TRUE(
      Load("main t_system action_listener mouse\nmenu t_interface action_listener\nidle t_level mouse\n"));
  auto main = manager->GetScript("main");
  auto menu = manager->GetScript("menu");
  // With priority 20, main runs before menu in the pass: main's two commands are recorded first,
  // then menu's two.
  main->SetPriority(20);
  kernel->AddTask(main);
  kernel->AddTask(menu);

  manager->SendCommandByCategory("action_listener", "key_action", "fire,1");
  manager->SendCommandByCategory("mouse", "move", "10,20");
  manager->SendCommandByName("menu", "button", "start");
  kernel->RunPass();
  EXPECT_EQ(Records(), (Texts{"key_action:fire:1", "move:10:20", "key_action:fire:1", "button:start"}));
  EXPECT_TRUE(main->GetQueue().empty());

  Records().clear();
  // The first pass emptied both queues, so a pass with no new sends records nothing.
  kernel->RunPass();
  EXPECT_TRUE(Records().empty());
  manager->SendCommandByName("main", "end_level", "");
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"end_level"});
  // idle is in mouse but was never started, so the mouse move never reached it.
  EXPECT_TRUE(manager->GetScript("idle")->GetQueue().empty());
}

TEST_F(ScriptManager, AScriptMaySendToItselfAndReadsItLater) {
  static const SPScriptFunction send[] = {{"SendToSelf",
                                           [](lua_State* L) {
                                             GetScriptManager()->SendCommandByName(
                                                 "self", luaL_checkstring(L, 1), "");
                                             return 0;
                                           }},
                                          {nullptr, nullptr}};
  AddScriptFunctionTable(send);
  WriteScript("self", R"(
SendToSelf('one')
SendToSelf('two')
local sent = false
while Next(globalObject) do
  Record(Command(globalObject))
  if not sent then SendToSelf('three') sent = true end
end
Update()
)");
  EXPECT_TRUE(Load("self t_level\n"));
  kernel->AddTask(manager->GetScript("self"));
  kernel->RunPass();
  // "three", sent while "one" was current, is read after the older "two".
  EXPECT_EQ(Records(), (Texts{"one", "two", "three"}));
}

// ---- the demo data ---------------------------------------------------------------

TEST_F(ScriptManager, TheDemoListLoadsAndMainKeepsRunning) {
  namespace fs = std::filesystem;
  // Copies every file of the demo script folder into the temporary Data/Scripts, where LoadList
  // looks.
  const fs::path demo = fs::path(ZRV_SOURCE_DIR) / "data" / "Data" / "Scripts";
  fs::create_directories(folder.Path() / "Data" / "Scripts");
  for (const auto& entry : fs::directory_iterator(demo))
    fs::copy_file(entry.path(), folder.Path() / "Data" / "Scripts" / entry.path().filename());
  // Clears the cached paths so that lookups see the copied files.
  win::ClearPathCache();

  testing::internal::CaptureStderr();
  // The demo list must load without a single report on stderr.
  EXPECT_TRUE(manager->LoadList());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  auto main = manager->GetScript("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->GetTaskType(), TASK_SYSTEM);
  EXPECT_EQ(CategoryNames("action_listener"), (Texts{"main", "player"}));
  EXPECT_EQ(CategoryNames("mouse"), Texts{"main"});
  EXPECT_EQ(CategoryNames("interface"), (Texts{"menu", "hud"}));
  EXPECT_EQ(manager->GetScript("menu")->GetTaskType(), TASK_INTERFACE);

  main->SetPriority(20);
  kernel->AddTask(main);
  // Main must get through five passes without ending or failing, since it loops for as long as it
  // runs.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(kernel->RunPass());
  EXPECT_FALSE(main->IsFinished());
  EXPECT_FALSE(main->IsDead());
}

}  // namespace
