// The race display as scripts refresh it on a launcher screen: the icons of
// the car's equipment, armour and engine, the weapon icons on their slot
// frames, the super-weapon marks, the health and mine texts, the
// ammunition bar, the cursor of the weapon kind, and what the functions do
// without a screen, a level, a followed racer or the game data.
#include <gmock/gmock.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/PRenderObject.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Names = std::set<std::string>;

// The twelve weapon names; each has a lit icon under its own name and an unlit one with "_off"
// added, and the lists below keep this order.
const std::vector<std::string> kWeapons = {"lgun",        "lgun2x", "gauss",       "shotgun",
                                           "mgun",        "mgun2x", "hmgun",       "rlauncher",
                                           "ssrlauncher", "plasma", "firethrower", "autoshotgun"};

// The windows that UpdateGameInterface hides and shows.
std::vector<std::string> UpdateWindows() {
  // Built as 12 lit icons, 12 unlit icons, 17 named windows and 17 bar segments, so 58 names in
  // all.
  std::vector<std::string> names;
  for (const std::string& weapon : kWeapons) names.push_back(weapon);
  for (const std::string& weapon : kWeapons) names.push_back(weapon + "_off");
  for (const char* name :
       {"contact", "emcontact", "timer", "nocontact", "emnocontact", "cassette", "no_mina", "mines", "slot1",
        "slot2", "slot3", "super1", "super2", "super3", "nosuper1", "nosuper2", "nosuper3"})
    names.push_back(name);
  // The ammunition bar has 17 segments, the same count that BarsShown walks.
  for (int i = 1; i <= 17; ++i) names.push_back("bullet" + std::to_string(i));
  return names;
}

// Those of InitGameInterface.
const std::vector<std::string> kInitWindows = {
    "krest",    "steel",     "steelfibre",   "titan",         "energy",       "engine1",
    "engine2",  "engine3",   "analyzer",     "repair",        "laser",        "bullets",
    "firerate", "damage",    "regeneration", "analyzer2",     "repair2",      "laser2",
    "bullets2", "firerate2", "damage2",      "regeneration2", "noequipment1", "noequipment2"};

// Every window name of the display, plus a mine icon "mina".
std::vector<std::string> DisplayWindows() {
  // The update's 58 names, the 24 of InitGameInterface and "mina" make 83 windows.
  std::vector<std::string> names = UpdateWindows();
  names.insert(names.end(), kInitWindows.begin(), kInitWindows.end());
  names.push_back("mina");
  return names;
}

// The windows at distinct places (each at x = 10 times its line, y 5), the
// texts "life" and "mines".
std::string DisplayLayout() {
  std::string layout = launchertest::Header();
  int line = 1;
  // line is used before it is incremented, so the first window sits at x 10, the second at 20.
  // Each window therefore has its own place, which lets Place tell one slot frame from another.
  for (const std::string& name : DisplayWindows())
    layout += "window\n" + name + " " + std::to_string(10 * line++) + ",5,8,8,0,0,8,8\n";
  // The two texts come after the windows, so that they stay out of the window count.
  return layout + "text\nlife f,10,700,life_key\ntext\nmines f,60,700,mines_key\n";
}

class GameInterface : public launchertest::LauncherInterfaceTest {
 protected:
  // The game data, the level and its followed racer exist before the layout loads and before the
  // screen is bound to the script global "s", so each test can call the functions at once.
  void SetUp() override {
    LauncherInterfaceTest::SetUp();
    LoadFont();
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    racer = new CPPlayer;
    level->viewedRacer = racer.Get();
    screen = Load("display", DisplayLayout());
    lua = std::make_unique<racingscripttest::RacingState>();
    lua->SetHandle("s", screen);
  }
  // Undone in the reverse order of SetUp: the script state goes first, and the race singletons are
  // released before the game data.
  void TearDown() override {
    lua.reset();
    level.reset();
    racer = nullptr;
    ReleaseRaceSingletons();
    data.reset();
    LauncherInterfaceTest::TearDown();
  }

  // Any text returned by Run fails the test here, which stops it before the visibility checks run.
  void Update() { ASSERT_EQ(lua->Run("UpdateGameInterface(s)"), ""); }

  // The shown windows among those named.
  Names Shown(const std::vector<std::string>& among) const {
    Names shown;
    // FindWindow is dereferenced without a check, so every name asked for must exist in the
    // layout.
    for (const std::string& name : among)
      if (screen->FindWindow(name)->visible) shown.insert(name);
    return shown;
  }
  // The shown windows of the update's part.
  Names ShownWindows() const { return Shown(UpdateWindows()); }
  int BarsShown() const {
    int bars = 0;
    for (int i = 1; i <= 17; ++i) bars += screen->FindWindow("bullet" + std::to_string(i))->visible ? 1 : 0;
    return bars;
  }
  // Gives the window's x and y, so a test can check that an icon was moved onto a slot frame.
  std::pair<float, float> Place(const std::string& name) const {
    const CPWindow* window = screen->FindWindow(name);
    return {window->posX, window->posY};
  }
  std::string Text(const std::string& name) { return screen->FindText(name)->text; }

  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  CPSmartPtr<CPPlayer> racer;
  CPInterface* screen = nullptr;
  std::unique_ptr<racingscripttest::RacingState> lua;
};

// ---- Equipment, armour and engine -------------------------------------------

TEST_F(GameInterface, InitShowsTheIconsOfTheActiveCar) {
  struct Case {
    SPCarSetup car;
    Names shown;
  };
  SPCarSetup empty;
  SPCarSetup fitted;
  fitted.armor = "titan";
  fitted.engine = "engine2";
  fitted.equipment[0] = "laser";
  fitted.equipment[1] = "repair";
  SPCarSetup same = fitted;
  same.equipment[1] = "laser";
  // An empty car shows the cross and both no-equipment marks. The second equipment slot uses the
  // "2" names, so the same "laser" in both slots lights "laser" and "laser2".
  for (const Case& c : {Case{empty, {"krest", "noequipment1", "noequipment2"}},
                        Case{fitted, {"titan", "engine2", "laser", "repair2"}},
                        Case{same, {"titan", "engine2", "laser", "laser2"}}}) {
    // The trace names each case by its armour and second equipment, which differ in all three.
    SCOPED_TRACE(c.car.armor + "/" + c.car.equipment[1]);
    data->activeCar = c.car;
    ASSERT_EQ(lua->Run("InitGameInterface(s)"), "");
    EXPECT_EQ(Shown(kInitWindows), c.shown);
  }
  // The weapon part is the update's: InitGameInterface leaves it.
  EXPECT_TRUE(screen->FindWindow("lgun")->visible);
}

// ---- Weapons, frames, marks ---------------------------------------------------

TEST_F(GameInterface, FittedWeaponsSitOnTheirFramesAndOnlyTheCurrentOneIsLit) {
  data->activeCar.weapons[0] = "lgun";
  data->activeCar.weapons[1] = "gauss";
  racer->currentSlot = 1;
  Update();
  // Slot 1 is current, so "gauss" is lit and "lgun" is unlit. Only the frame of the empty third
  // slot stays visible, because the frames under icons are hidden.
  EXPECT_EQ(ShownWindows(), (Names{"lgun_off", "gauss",    "slot3",    "nosuper1", "nosuper2", "nosuper3",
                                   "no_mina",  "bullet1",  "bullet2",  "bullet3",  "bullet4",  "bullet5",
                                   "bullet6",  "bullet7",  "bullet8",  "bullet9",  "bullet10", "bullet11",
                                   "bullet12", "bullet13", "bullet14", "bullet15", "bullet16", "bullet17"}));
  EXPECT_EQ(Place("lgun_off"), Place("slot1"));
  EXPECT_EQ(Place("gauss"), Place("slot2"));

  // No slot in use: every fitted weapon is off and the bar is empty.
  racer->currentSlot = -1;
  // A slot of -1 selects no weapon, so no icon is lit and the bar shows no segment.
  Update();
  EXPECT_EQ(Shown(kWeapons), Names{});
  EXPECT_EQ(Shown({"lgun_off", "gauss_off"}), (Names{"lgun_off", "gauss_off"}));
  EXPECT_EQ(BarsShown(), 0);

  // One weapon in two slots: one icon, on the later slot's frame.
  data->activeCar.weapons[2] = "lgun";
  racer->currentSlot = 0;
  // With "lgun" in slots 0 and 2, the lit icon takes slot 1's frame and the unlit one takes slot
  // 3's frame, so both frames are hidden.
  Update();
  EXPECT_EQ(Shown({"lgun", "lgun_off", "slot1", "slot3"}), (Names{"lgun", "lgun_off"}));
  EXPECT_EQ(Place("lgun"), Place("slot1"));
  EXPECT_EQ(Place("lgun_off"), Place("slot3"));
}

TEST_F(GameInterface, EmptySlotsShowOnlyTheirFrames) {
  // No weapons fitted and no super weapons or mine, so only the frames and the "no" marks show.
  racer->currentSlot = -1;
  Update();
  EXPECT_EQ(ShownWindows(),
            (Names{"slot1", "slot2", "slot3", "nosuper1", "nosuper2", "nosuper3", "no_mina"}));
}

TEST_F(GameInterface, SuperWeaponMarksFollowTheCount) {
  struct Case {
    int32_t count;
    Names shown;
  };
  const std::vector<std::string> marks = {"super1", "super2", "super3", "nosuper1", "nosuper2", "nosuper3"};
  // Counts above three show three marks and negative counts show none. For example, a count of 2
  // lights super1 and super2 and leaves nosuper3.
  for (const Case& c :
       {Case{0, {"nosuper1", "nosuper2", "nosuper3"}}, Case{2, {"super1", "super2", "nosuper3"}},
        Case{3, {"super1", "super2", "super3"}}, Case{5, {"super1", "super2", "super3"}},
        Case{-1, {"nosuper1", "nosuper2", "nosuper3"}}}) {
    SCOPED_TRACE(c.count);
    data->activeCar.superWeaponCount = c.count;
    Update();
    EXPECT_EQ(Shown(marks), c.shown);
  }
}

// ---- Ammunition, health, mines, cursor ------------------------------------------

TEST_F(GameInterface, TheAmmunitionBarRoundsHalfUp) {
  data->activeCar.weapons[0] = "lgun";
  struct Case {
    float ammunition;
    int bars;
  };
  // Segments = ammunition × 17, rounded half up: 0.5/17 gives 0.5, so 1 segment; 0.49/17 gives 0;
  // 0.5 gives 8.5, so 9; 8.49/17 gives 8; negative values give 0.
  for (const Case& c : {Case{1.0f, 17}, Case{0.5f / 17.0f, 1}, Case{0.49f / 17.0f, 0}, Case{0.0f, 0},
                        Case{0.5f, 9}, Case{8.49f / 17.0f, 8}, Case{-0.3f, 0}}) {
    SCOPED_TRACE(c.ammunition);
    racer->ammunition[0] = c.ammunition;
    Update();
    EXPECT_EQ(BarsShown(), c.bars);
    // The segments fill from bullet1 upward, never at random.
    for (int i = 1; i <= c.bars; ++i)
      EXPECT_TRUE(screen->FindWindow("bullet" + std::to_string(i))->visible) << i;
  }
}

TEST_F(GameInterface, HealthAndMineCounts) {
  struct Case {
    float health;
    const char* life;
  };
  for (const Case& c :
       {Case{57.9f, "057"}, Case{100000.0f, "100000"}, Case{0.4f, "000"}, Case{-3.7f, "-03"}}) {
    racer->health = c.health;
    Update();
    EXPECT_EQ(Text("life"), c.life);
  }
  // With no mine installed, the count reads "00" and only the "no_mina" mark shows.
  EXPECT_EQ(Text("mines"), "00");
  EXPECT_EQ(Shown({"no_mina", "mines"}), Names{"no_mina"});

  racer->mineInstalled = true;
  racer->mineName = "mina";
  // The count is value2 × fraction, cut to a whole number: 10 × 0.55 = 5.5, shown as "05". The
  // icon named by mineName takes no_mina's place, and no_mina is hidden.
  racer->mineRecord.value2 = 10;
  racer->mineFraction = 0.55f;
  Update();
  EXPECT_EQ(Text("mines"), "05");
  EXPECT_EQ(Shown({"no_mina", "mines", "mina"}), (Names{"mines", "mina"}));
  EXPECT_EQ(Place("mina"), Place("no_mina"));
}

TEST_F(GameInterface, TheCursorFollowsTheWeaponKind) {
  struct Case {
    int32_t kind;
    const char* cursor;
  };
  // The cursor is first set to a name that no case expects, so each case must replace it.
  screen->SetCursor("before");
  // Kinds 3 and 4 give "rocket", 5 and 7 give "plazma", 8 gives "shotgun", and every other kind,
  // 42 included, gives "bullet".
  for (const Case& c :
       {Case{0, "bullet"}, Case{9, "bullet"}, Case{3, "rocket"}, Case{4, "rocket"}, Case{5, "plazma"},
        Case{7, "plazma"}, Case{8, "shotgun"}, Case{6, "bullet"}, Case{2, "bullet"}, Case{42, "bullet"}}) {
    SCOPED_TRACE(c.kind);
    racer->weaponKind = c.kind;
    Update();
    EXPECT_EQ(screen->GetCursorName(), c.cursor);
  }
}

TEST_F(GameInterface, TheUpdateRebuildsTheScreensQuads) {
  // After the update, the screen's vertex list holds exactly the quads of the visible windows.
  data->activeCar.weapons[0] = "lgun";
  racer->currentSlot = 0;
  Update();
  // Four corners for each shown window.
  EXPECT_EQ(screen->GetQuads()->modelVertices.size(), 4 * Shown(DisplayWindows()).size());
}

// ---- Without what they need ------------------------------------------------------

TEST_F(GameInterface, WithoutScreenLevelRacerOrDataNothingChanges) {
  data->activeCar.weapons[0] = "lgun";
  const std::string life = Text("life");
  // Every window loads visible, so a call that changes nothing leaves all 83 windows shown and the
  // health text as it was.
  auto untouched = [&](const char* code) {
    SCOPED_TRACE(code);
    ASSERT_EQ(lua->Run(code), "");
    EXPECT_EQ(Shown(DisplayWindows()).size(), DisplayWindows().size());
    EXPECT_EQ(Text("life"), life);
  };
  // nil, a number and a table are each not a screen, so each call returns without error.
  untouched("UpdateGameInterface(nil) InitGameInterface(nil) UpdateGameInterface(7) InitGameInterface({})");
  // The functions are then run without a followed racer, then without a level, then without game
  // data, each time finding the display unchanged.
  level->viewedRacer = nullptr;
  untouched("UpdateGameInterface(s)");
  level.reset();
  untouched("UpdateGameInterface(s)");
  data.reset();
  untouched("UpdateGameInterface(s) InitGameInterface(s)");
}

TEST_F(GameInterface, NamesTheLayoutLacksAreSkipped) {
  // This layout holds only the "slot2" frame, so every other name the functions look up is missing
  // and is passed over.
  CPInterface* bare = Load("bare", launchertest::Header() + "window\nslot2 40,40,8,8,0,0,8,8\n");
  lua->SetHandle("b", bare);
  data->activeCar.weapons[1] = "lgun";
  racer->mineInstalled = true;
  racer->mineName = "nowhere";
  racer->weaponKind = 8;
  ASSERT_EQ(lua->Run("UpdateGameInterface(b) InitGameInterface(b)"), "");
  // "lgun" is fitted in slot index 1, so slot2's frame is hidden even though its icon is missing.
  EXPECT_FALSE(bare->FindWindow("slot2")->visible);
  EXPECT_EQ(bare->GetCursorName(), "shotgun");
  // Setting the cursor also loads the "shotgun" cursor into the bare screen's cursor list.
  EXPECT_THAT(bare->GetCursors().Find("shotgun"), ::testing::NotNull());
}

}  // namespace
