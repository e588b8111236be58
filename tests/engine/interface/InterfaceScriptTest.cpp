// The game's script functions for its devices and screens, called by real
// scripts stepped by the kernel: CheckString, the volume settings,
// SetWindowVisible, LockButton and UnlockButton, and the arguments that do
// nothing or end the script.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/interface/PInterface.h"
#include "engine/sound/NAudio.h"
#include "tests/engine/interface/InterfaceTestSupport.h"

namespace interfacetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A screen script that runs `body` once, with `screen` set, when its screen
// is activated, then records "done".
std::string OnActivation(const std::string& body) {
  // Each pass the script reads every command queued for globalObject and runs the body only for
  // 'add_object', whose first parameter becomes the screen pointer, then yields with Update();
  // since 'done' is recorded after the body, an empty record list means the body ended the script
  // partway.
  return "while true do\n"
         "  while SetNextCommand(globalObject) do\n"
         "    local p = { GetCurrentParams(globalObject) }\n"
         "    if GetCurrentCommand(globalObject) == 'add_object' then\n"
         "      local screen = StringToPointer(p[1])\n" +
         body +
         "\n      Record('done')\n"
         "    end\n"
         "  end\n"
         "  Update()\n"
         "end\n";
}

class InterfaceScript : public InterfaceTest {
 protected:
  // A screen whose script runs `body` at activation; the log of the pass.
  std::string RunOnScreen(const std::string& layout, const std::string& body) {
    LoadScripts({{"menu", OnActivation(body)}}, "menu t_interface interface\n");
    screen_ = Load("ui", layout);
    // Activation queues the 'add_object' command, and one kernel pass lets the script read it and
    // run the body; script errors show up in the log that pass returns.
    Activate(screen_);
    return Passes(1);
  }

  // A plain script started by the kernel; the log of one pass.
  std::string RunScript(const std::string& source) {
    // The trailing loop keeps the task alive once the source has run, so the single pass ends at
    // Update() and not at the script's end.
    LoadScripts({{"plain", source + "\nwhile true do Update() end\n"}}, "plain t_system\n");
    CPSmartPtr<CPLuaScript> script = scripts_->GetScript("plain");
    // The kernel has to accept the task; this script is started on its own and not through a
    // screen.
    EXPECT_TRUE(kernel_->AddTask(CPSmartPtr<CPTask>(script.Get())));
    return Passes(1);
  }

  // A font "f" with the one glyph A on a plain page, loaded before any layout so that the layout's
  // text lines can be laid out with it.
  void LoadFont() {
    WriteList("f\n");
    WriteFont("f", fonttest::Fnt(64, 64, 4, 6, {"A\t2"}));
    WritePage("f", 64, 64);
    fonts_->Load();
  }

  CPInterface* screen_ = nullptr;
};

// The names overlap on purpose: "both" is a window and a text, and each button keyword takes three
// lines of one name, one per picture.
const std::string kLayout = Header() +
                            "window\nw 0,0,10,10,0,0,1,1\n"
                            "window\nboth 20,0,10,10,0,0,1,1\n"
                            "text\nscore f,0,20,AAA\n"
                            "text\nboth f,0,40,A\n"
                            "button\nb 0,60,10,10,0,0,1,1\nb 0,60,10,10,0,0,1,1\nb 0,60,10,10,0,0,1,1\n";

// 'score' is only a text and is hidden by nil, so nil counts as false; 'both' hides the window and
// the text of that name; an unknown name passes without error.
TEST_F(InterfaceScript, SetWindowVisibleHidesWindowsAndTextsByName) {
  LoadFont();
  const std::string log = RunOnScreen(kLayout,
                                      "SetWindowVisible(screen, 'w', false)\n"
                                      "SetWindowVisible(screen, 'score', nil)\n"
                                      "SetWindowVisible(screen, 'both', false)\n"
                                      "SetWindowVisible(screen, 'nothing', false)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(scripttest::Records(), ElementsAre("done"));
  EXPECT_FALSE(screen_->FindWindow("w")->visible);
  EXPECT_FALSE(screen_->FindWindow("both")->visible);
  EXPECT_TRUE(screen_->FindWindow("b")->visible);
  EXPECT_FALSE(screen_->FindText("score")->object->visible);
  EXPECT_FALSE(screen_->FindText("both")->object->visible);
  // The mesh was rebuilt: only the button is left.
  EXPECT_EQ(screen_->modelVertices.size(), 4u);
}

// The number 1 shows 'w' again; a first argument that is nil, a number or a string, or a name that
// is nil or a table, changes nothing and raises no error.
TEST_F(InterfaceScript, SetWindowVisibleShowsAgainAndIgnoresWhatIsNoScreen) {
  LoadFont();
  const std::string log = RunOnScreen(kLayout,
                                      "SetWindowVisible(screen, 'w', false)\n"
                                      "SetWindowVisible(screen, 'w', 1)\n"
                                      "SetWindowVisible(nil, 'b', false)\n"
                                      "SetWindowVisible(7, 'b', false)\n"
                                      "SetWindowVisible('b', 'b', false)\n"
                                      "SetWindowVisible(screen, nil, false)\n"
                                      "SetWindowVisible(screen, {}, false)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(scripttest::Records(), ElementsAre("done"));
  for (const char* name : {"w", "b", "both"}) EXPECT_TRUE(screen_->FindWindow(name)->visible) << name;
}

// Unlike nil or a number, a userdata that is no screen (the global object, or a pointer made from
// a string) raises "interface expected" and ends the script before Record('done').
TEST_F(InterfaceScript, AUserdataThatIsNoScreenEndsTheScript) {
  for (const char* call : {"SetWindowVisible(globalObject, 'w', false)", "LockButton(globalObject, 'b')",
                           "UnlockButton(StringToPointer('12345'), 'b')"}) {
    SCOPED_TRACE(call);
    scripttest::Records().clear();
    const std::string log = RunOnScreen(kLayout, call);
    EXPECT_THAT(log, HasSubstr("Script Error!"));
    EXPECT_THAT(log, HasSubstr("interface expected"));
    EXPECT_TRUE(scripttest::Records().empty());  // the script went no further
    // Each call needs a fresh fixture, because the previous run's scripts and screen are still
    // loaded.
    TearDown();
    SetUp();
  }
}

// Locking 'w' and then unlocking it leaves it enabled, so the lock works on plain windows too; an
// unknown name, a nil screen and a missing name are ignored.
TEST_F(InterfaceScript, LockButtonAndUnlockButtonSwitchTheNamedWindow) {
  LoadFont();
  const std::string log = RunOnScreen(kLayout,
                                      "LockButton(screen, 'b')\n"
                                      "LockButton(screen, 'w')\n"
                                      "UnlockButton(screen, 'w')\n"
                                      "LockButton(screen, 'nobody')\n"
                                      "LockButton(nil, 'w')\n"
                                      "LockButton(screen)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(scripttest::Records(), ElementsAre("done"));
  EXPECT_FALSE(screen_->FindWindow("b")->enabled);
  EXPECT_TRUE(screen_->FindWindow("w")->enabled);
}

TEST_F(InterfaceScript, TheVolumesAreStoredAndReadBackUnclamped) {
  const auto audio = std::make_unique<CNAudio>();
  const std::string log = RunScript(
      "SetSoundVolume(0.5) Record(GetSoundVolume())\n"
      "SetMusicVolume('0.25') Record(GetMusicVolume())\n"
      "SetSoundVolume(2) Record(GetSoundVolume())\n"
      "SetMusicVolume(-1) Record(GetMusicVolume())\n"
      "SetSoundVolume('loud') Record(GetSoundVolume())\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  // The values are kept as given, even outside 0 to 1; the numeric string '0.25' reads as its
  // number and 'loud' reads as 0.
  EXPECT_THAT(scripttest::Records(), ElementsAre("0.5", "0.25", "2", "-1", "0"));
  // The settings hold the last value set for each: sound 0 after 'loud', music -1.
  EXPECT_EQ(cfg::soundVolume, 0.0f);
  EXPECT_EQ(cfg::musicVolume, -1.0f);
}

TEST_F(InterfaceScript, CheckStringGivesItsArgumentAsTextOrEndsTheScript) {
  // The number 5 comes back as the string "5"; below, no argument or a table raises a script error
  // and the Record after it never runs.
  std::string log = RunScript("local s = CheckString(5) Record(type(s), s)\n");
  EXPECT_THAT(log, Not(HasSubstr("Script Error")));
  EXPECT_THAT(scripttest::Records(), ElementsAre("string", "5"));

  for (const char* call : {"CheckString()", "CheckString({})"}) {
    // Each failing call gets a fresh fixture so that the records and the log hold only its own
    // run.
    TearDown();
    SetUp();
    log = RunScript(std::string(call) + " Record('after')\n");
    EXPECT_THAT(log, HasSubstr("Script Error!")) << call;
    EXPECT_TRUE(scripttest::Records().empty()) << call;
  }
}

}  // namespace
}  // namespace interfacetest
