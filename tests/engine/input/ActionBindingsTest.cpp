/*
 * Tests CNActionBindings, which reads semicolon-separated action lines into a key table indexed by
 * key code, a table of numbered bindings, an action map keyed by action, and a list of action
 * names in file order. FormatActions and SaveActions write the file back from that list. The
 * launcher reads four fields (action, title, key and a numbered flag), clears its tables on reload
 * and lets SetAction move keys. The game reads three fields, always takes the key as a name and
 * keeps its key table across loads. Loaded writes a file into a temporary folder and keeps the log
 * of the load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/input/NActionBindings.h"
#include "tests/support/TempFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::TempFolder;

void ExpectBinding(const SPActionBinding& b, int code, const std::string& keyName, const std::string& name,
                   bool bound, bool numbered) {
  EXPECT_EQ(b.keyCode, code);
  EXPECT_EQ(b.keyName, keyName);
  EXPECT_EQ(b.name, name);
  EXPECT_EQ(b.bound, bound);
  EXPECT_EQ(b.numbered, numbered);
}

// Loads a file text with the given program's reader and keeps what it logged.
struct Loaded {
  // Members are built in declaration order, so the folder exists before loading, and the file name
  // is resolved inside it.
  explicit Loaded(EProgram program, const std::string& text) : bindings(program) {
    dir.Write("Actions.cfg", text);
    testing::internal::CaptureStderr();
    result = bindings.LoadActions("Actions.cfg");
    log = testing::internal::GetCapturedStderr();
  }
  TempFolder dir;
  CNActionBindings bindings;
  HRESULT result;
  std::string log;
};

TEST(ActionBindings, LauncherReadsFourFields) {
  // The last line has only three fields, so its numbered flag is false.
  Loaded l(EProgram::Launcher,
           "fire;Fire;LCtrl;false\r\n"
           "up;Move up;Up;false\r\n"
           "menu;Menu;NumPad Enter\r\n");
  ASSERT_EQ(l.result, S_OK);
  EXPECT_EQ(l.log, "");
  // The key table holds the action's first field, while the action map holds its title, as the
  // "Move up" check below shows.
  ExpectBinding(l.bindings.KeyBinding(0x1D), 0x1D, "LCtrl", "fire", true, false);
  ExpectBinding(l.bindings.KeyBinding(0xC8), 0xC8, "Up", "up", true, false);
  ExpectBinding(l.bindings.KeyBinding(0x9C), 0x9C, "NumPad Enter", "menu", true, false);
  ExpectBinding(*l.bindings.ActionMap().Find("up"), 0xC8, "Up", "Move up", true, false);
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("fire", "up", "menu"));
  EXPECT_FALSE(l.bindings.KeyBinding(0x39).bound);
}

TEST(ActionBindings, SameKeyTwiceKeepsTheLaterActionOnTheKey) {
  Loaded l(EProgram::Launcher, "fire;Fire;Space;false\njump;Jump;Space;false\n");
  // The key table keeps the last action written to a key, while the map keeps both actions on
  // Space.
  ExpectBinding(l.bindings.KeyBinding(0x39), 0x39, "Space", "jump", true, false);
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0x39, "Space", "Fire", true, false);
  ExpectBinding(*l.bindings.ActionMap().Find("jump"), 0x39, "Space", "Jump", true, false);
}

TEST(ActionBindings, SameActionTwiceKeepsTheLaterLineAndBothNames) {
  Loaded l(EProgram::Launcher, "fire;Fire;Space;false\nfire;Shoot;LCtrl;false\n");
  EXPECT_EQ(l.bindings.ActionMap().Size(), 1u);
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0x1D, "LCtrl", "Shoot", true, false);
  // The name list keeps duplicates, so two lines are written, both taken from the one map entry.
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("fire", "fire"));
  // Both keys stay bound: the key table is not cleaned by a later line.
  EXPECT_TRUE(l.bindings.KeyBinding(0x39).bound);
  EXPECT_EQ(l.bindings.FormatActions(), "fire;Shoot;LCtrl;false\r\nfire;Shoot;LCtrl;false\r\n");
}

TEST(ActionBindings, NumberedLinesGoToTheNumberedTable) {
  // Numbers are read up to the first character that is not a digit and kept to their low byte. For
  // example, 300 gives 44, "-1x" gives 255 and "junk" gives 0.
  Loaded l(EProgram::Launcher, "a;A;7;true\nb;B;300;true\nc;C;-1x;true\nd;D;junk;true\n");
  ExpectBinding(l.bindings.NumberedBinding(7), 7, "", "a", true, true);
  ExpectBinding(l.bindings.NumberedBinding(44), 44, "", "b", true, true);  // 300 kept to its low byte
  // The map keeps the key field as it was read, while FormatActions writes the reduced number.
  ExpectBinding(*l.bindings.ActionMap().Find("b"), 44, "300", "B", true, true);
  ExpectBinding(l.bindings.NumberedBinding(0), 0, "", "d", true, true);  // no digits read as 0
  // -1 is 255: beyond the 128 numbered bindings, so only the action map has it.
  ExpectBinding(*l.bindings.ActionMap().Find("c"), 255, "-1x", "C", true, true);
  EXPECT_THAT(l.log, HasSubstr("key number 255"));
  // Numbers do not touch the key table.
  EXPECT_FALSE(l.bindings.KeyBinding(0x08).bound);
  EXPECT_EQ(l.bindings.FormatActions(), "a;A;7;true\r\nb;B;44;true\r\nc;C;255;true\r\nd;D;0;true\r\n");
}

TEST(ActionBindings, UnknownKeyNamesBindNoKeyAndAreLogged) {
  // Key names are compared with case, and a line with no key field binds the empty name.
  Loaded l(EProgram::Launcher, "fire;Fire;space;false\nmove;Move\n");
  ASSERT_EQ(l.result, S_OK);
  for (int code = 0; code < CNActionBindings::kKeyCount; ++code)
    EXPECT_FALSE(l.bindings.KeyBinding(code).bound);
  EXPECT_THAT(l.log, HasSubstr("no key is named \"space\""));
  EXPECT_THAT(l.log, HasSubstr("no key is named \"\""));
  // The action stays listed with no key, and is written back as it was read.
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0, "space", "Fire", true, false);
  EXPECT_EQ(l.bindings.FormatActions(), "fire;Fire;space;false\r\nmove;Move;;false\r\n");
}

TEST(ActionBindings, QuotedFieldsAndCommentsAndBlankLines) {
  // The text covers line comments, blank lines, a block comment spanning lines, quoted fields with
  // doubled quotes, whitespace trimmed around fields, and a last line with no line end.
  Loaded l(EProgram::Launcher,
           "// key bindings\r\n"
           "\r\n"
           "   \"a;b\" ; \"Fire \"\"main\"\"\" ; Space ; false  \r\n"
           "/* old\r\nx;X;Esc;false\r\n*/\r\n"
           "\" \";\" \";F1;false\n"
           "pause;Pause;Esc;false");  // no line end: the last line still counts
  ExpectBinding(l.bindings.KeyBinding(0x39), 0x39, "Space", "a;b", true, false);
  ExpectBinding(l.bindings.KeyBinding(0x3B), 0x3B, "F1", " ", true, false);  // a lone blank stays
  ExpectBinding(*l.bindings.ActionMap().Find("a;b"), 0x39, "Space", "Fire \"main\"", true, false);
  // The Esc line inside the block comment is skipped, so only "pause" holds Esc.
  ExpectBinding(l.bindings.KeyBinding(0x01), 0x01, "Esc", "pause", true, false);
  // Fields that contain ";" or a quote, or are only blanks, are written quoted, and the rest are
  // written plainly.
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("a;b", " ", "pause"));
  // Written back quoted, so that it reads back the same.
  EXPECT_EQ(l.bindings.FormatActions(),
            "\"a;b\";\"Fire \"\"main\"\"\";Space;false\r\n"
            "\" \";\" \";F1;false\r\n"
            "pause;Pause;Esc;false\r\n");
}

TEST(ActionBindings, CommentMarksInsideQuotedFieldsSurviveAWrite) {
  // Quotes can join "/" and "*" into one field; written plainly, the line
  // would read as a comment and hide every line after it.
  Loaded l(EProgram::Launcher,
           "\"a;b\";\"x\"\"ye;f/\"*sLCtrl;Space;false\n"
           "c/\"/\";t/\"/\"*\"/\";Esc;false\n"
           "up;Up;Up;false\n");
  ASSERT_EQ(l.log, "");
  ExpectBinding(*l.bindings.ActionMap().Find("a;b"), 0x39, "Space", "x\"ye;f/*sLCtrl", true, false);
  ExpectBinding(*l.bindings.ActionMap().Find("c//"), 0x01, "Esc", "t//*/", true, false);
  // Saving and loading again must give the same actions, so these fields must come out quoted.
  ASSERT_EQ(l.bindings.SaveActions("Actions.cfg"), S_OK);
  CNActionBindings again(EProgram::Launcher);
  ASSERT_EQ(again.LoadActions("Actions.cfg"), S_OK);
  EXPECT_THAT(again.ActionNames(), ElementsAre("a;b", "c//", "up"));
  ExpectBinding(*again.ActionMap().Find("a;b"), 0x39, "Space", "x\"ye;f/*sLCtrl", true, false);
  ExpectBinding(*again.ActionMap().Find("c//"), 0x01, "Esc", "t//*/", true, false);
}

TEST(ActionBindings, TruncatedFileKeepsItsWholeLines) {
  // The second line is cut short and named in the log, while the whole first line still binds.
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\r\npause;Pau");
  ASSERT_EQ(l.result, S_OK);
  ExpectBinding(l.bindings.KeyBinding(0x1D), 0x1D, "LCtrl", "fire", true, false);
  EXPECT_THAT(l.log, HasSubstr("pause;Pau"));
}

TEST(ActionBindings, MissingFileChangesNothing) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\n");
  std::filesystem::remove(l.dir.Path() / "Actions.cfg");
  testing::internal::CaptureStderr();
  // A failed read returns a negative result and leaves every table as it was.
  const HRESULT result = l.bindings.LoadActions("Actions.cfg");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cannot read"));
  EXPECT_LT(result, 0);
  EXPECT_TRUE(l.bindings.KeyBinding(0x1D).bound);
  EXPECT_EQ(l.bindings.ActionMap().Size(), 1u);
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("fire"));
}

TEST(ActionBindings, LauncherReloadStartsFromAnEmptyKeyTable) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\nn;N;5;true\n");
  l.dir.Write("Other.cfg", "jump;Jump;Space;false\n");
  // The file name is matched without regard to case.
  ASSERT_EQ(l.bindings.LoadActions("other.CFG"), S_OK);
  // A launcher reload empties the key table, the map and the name list, but leaves the numbered
  // table.
  EXPECT_FALSE(l.bindings.KeyBinding(0x1D).bound);
  EXPECT_TRUE(l.bindings.KeyBinding(0x39).bound);
  EXPECT_TRUE(l.bindings.NumberedBinding(5).bound);  // numbered bindings are not reset
  EXPECT_EQ(l.bindings.ActionMap().Find("fire"), nullptr);
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("jump"));
}

TEST(ActionBindings, GameReadsThreeFieldsAndKeepsItsKeyTable) {
  // The game takes a launcher number as a key name: "2" is the key 2.
  Loaded l(EProgram::Game, "fire;Fire;LCtrl;ignored;more\nshield;Shield;2;true\n");
  ExpectBinding(l.bindings.KeyBinding(0x1D), 0x1D, "LCtrl", "fire", true, false);
  ExpectBinding(l.bindings.KeyBinding(0x03), 0x03, "2", "shield", true, false);
  EXPECT_FALSE(l.bindings.NumberedBinding(2).bound);
  // The game never fills the name list.
  EXPECT_TRUE(l.bindings.ActionNames().empty());

  l.dir.Write("Actions.cfg", "pause;Pause;Esc\n");
  ASSERT_EQ(l.bindings.LoadActions("Actions.cfg"), S_OK);
  // Keys bound by the first load stay bound, while the map holds only the second file's action.
  EXPECT_TRUE(l.bindings.KeyBinding(0x1D).bound);
  EXPECT_TRUE(l.bindings.KeyBinding(0x01).bound);
  EXPECT_EQ(l.bindings.ActionMap().Size(), 1u);  // the map is cleared
}

TEST(ActionBindings, SetActionFreesTheKeyInMapOrder) {
  // Map order (buckets of 193): fire 27, pause 34, right 157; the file names
  // "right" before "pause".
  Loaded l(EProgram::Launcher,
           "fire;Fire;LCtrl;false\n"
           "right;Right;Space;false\n"
           "pause;Pause;Space;false\n");
  // SetAction finds the action by its title. Only the first action in map order that holds the key
  // loses it, so "pause" is freed and "right" keeps Space.
  l.bindings.SetAction("Fire", "Space", false);
  auto& map = l.bindings.ActionMap();
  ExpectBinding(*map.Find("pause"), 0, "undefined key", "Pause", true, false);
  ExpectBinding(*map.Find("right"), 0x39, "Space", "Right", true, false);
  ExpectBinding(*map.Find("fire"), 0x39, "Space", "Fire", true, false);
  // The key table follows only when the file is written and read again.
  EXPECT_EQ(l.bindings.KeyBinding(0x39).name, "pause");
}

TEST(ActionBindings, SetActionKeepsFlagsAndIgnoresUnknownKeys) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\nn;Number;9;true\n");
  l.bindings.SetAction("Number", "Space", true);
  ExpectBinding(*l.bindings.ActionMap().Find("n"), 0x39, "Space", "Number", true, true);

  // An unknown key name changes nothing.
  l.bindings.SetAction("Fire", "space", false);
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0x1D, "LCtrl", "Fire", true, false);
  // Even with no action matching "Nobody", the key is taken from fire.
  l.bindings.SetAction("Nobody", "LCtrl", false);  // frees the key, binds nothing
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0, "undefined key", "Fire", true, false);
}

TEST(ActionBindings, WrittenFileReadsBackTheSame) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\nn;N;300;true\nup;Up;Up;false\n");
  // After the reload "up" is on 0x48, and 0xC8 is free because the launcher reload cleared the key
  // table.
  l.bindings.SetAction("Up", "NumPad 8", false);
  ASSERT_EQ(l.bindings.SaveActions("Actions.cfg"), S_OK);
  // Lines end in CRLF, and 300 is written as its low byte, 44.
  EXPECT_EQ(l.dir.Read("Actions.cfg"), "fire;Fire;LCtrl;false\r\nn;N;44;true\r\nup;Up;NumPad 8;false\r\n");
  ASSERT_EQ(l.bindings.LoadActions("Actions.cfg"), S_OK);
  ExpectBinding(l.bindings.KeyBinding(0x48), 0x48, "NumPad 8", "up", true, false);
  EXPECT_FALSE(l.bindings.KeyBinding(0xC8).bound);
  ExpectBinding(l.bindings.NumberedBinding(44), 44, "", "n", true, true);
  EXPECT_THAT(l.bindings.ActionNames(), ElementsAre("fire", "n", "up"));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(l.dir.Path()), {}), 1);
}

TEST(ActionBindings, SavingGivesMissingActionsAnEmptyBindingAndEmptyListsAnEmptyFile) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\n");
  // The name list still holds "fire". Formatting then adds an empty, unbound map entry for it and
  // writes empty title and key fields.
  l.bindings.ActionMap().Clear();
  EXPECT_EQ(l.bindings.FormatActions(), "fire;;;false\r\n");
  ExpectBinding(*l.bindings.ActionMap().Find("fire"), 0, "", "", false, false);

  CNActionBindings empty(EProgram::Launcher);
  // An empty list writes an empty file over the old one.
  ASSERT_EQ(empty.SaveActions("Actions.cfg"), S_OK);
  EXPECT_EQ(l.dir.Read("Actions.cfg"), "");
}

TEST(ActionBindings, FailedSaveLeavesTheOldFile) {
  Loaded l(EProgram::Launcher, "fire;Fire;LCtrl;false\n");
  testing::internal::CaptureStderr();
  // Writing into a missing folder fails with a log and keeps the old file.
  EXPECT_EQ(l.bindings.SaveActions("Missing\\Actions.cfg"), E_FAIL);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cannot write"));
  EXPECT_EQ(l.dir.Read("Actions.cfg"), "fire;Fire;LCtrl;false\n");
}

TEST(ActionBindings, CursorIsTruncatedTowardZero) {
  CNActionBindings bindings(EProgram::Launcher);
  // The cursor starts at 0,0.
  int x = -1, y = -1;
  bindings.GetMousePosition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  bindings.SetMousePosition(12.9f, 7.2f);
  bindings.GetMousePosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  // Fractions are cut toward zero, so -3.7 gives -3, and 1e20 is held at the largest int.
  bindings.SetMousePosition(-3.7f, 1e20f);
  bindings.GetMousePosition(x, y);
  EXPECT_EQ(x, -3);
  EXPECT_EQ(y, 2147483647);
}

}  // namespace

namespace {

TEST(ActionBindings, DemoFileBindsTheShootersActions) {
  for (EProgram program : {EProgram::Game, EProgram::Launcher}) {
    TempFolder dir;
    // Both programs must read the shipped data file without logging anything.
    std::filesystem::copy_file(std::string(ZRV_SOURCE_DIR) + "/data/Actions.cfg", dir.Path() / "Actions.cfg");
    CNActionBindings bindings(program);
    testing::internal::CaptureStderr();
    ASSERT_EQ(bindings.LoadActions("Actions.cfg"), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bindings.KeyBinding(0x39).name, "fire");
    EXPECT_EQ(bindings.KeyBinding(0xC8).name, "up");
    EXPECT_EQ(bindings.KeyBinding(0xD0).name, "down");
    EXPECT_EQ(bindings.KeyBinding(0xCB).name, "left");
    EXPECT_EQ(bindings.KeyBinding(0xCD).name, "right");
    EXPECT_EQ(bindings.KeyBinding(0x01).name, "exit");
    // Actions bound to two keys answer to both.
    for (int key : {0x1D, 0x9D}) EXPECT_EQ(bindings.KeyBinding(key).name, "rocket") << key;
    for (int key : {0x1C, 0x9C}) EXPECT_EQ(bindings.KeyBinding(key).name, "enter") << key;
    for (int key : {0xC5, 0x3B}) EXPECT_EQ(bindings.KeyBinding(key).name, "pause") << key;
    // Letters are typed: P is a letter, not the pause.
    EXPECT_EQ(bindings.KeyBinding(0x19).name, "char_P");
  }
}

}  // namespace
