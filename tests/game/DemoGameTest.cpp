// The demo game played whole, in this process, as a player would play it:
// the title screen, a level with the ship moved and firing, the heads-up
// display, losing every life, the game-over screen with a name typed into
// the top ten, and the road from the first level to the second. The game
// runs from the built demo data in a private folder; no case may see a
// "Script Error!" report during its whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/PGameData.h"
#include "tests/game/DemoGame.h"

namespace {

using demogame::ActiveScreen;
using demogame::DemoGame;
using demogame::Do;
using demogame::For;
using demogame::HoldAction;
using demogame::Lives;
using demogame::Playing;
using demogame::PressAction;
using demogame::ReleaseAction;
using demogame::RunResult;
using demogame::Score;
using demogame::ShowsText;
using demogame::Step;
using demogame::TapUntil;

constexpr int kSecond = static_cast<int>(demogame::kFramesPerSecond);

// The ship's x in the world while a level plays.
float ShipX() {
  return Playing() ? g_pLevel->GetPlayer()->worldMatrix._41 : NAN;
}

std::string SixDigits(int32_t score) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", score);
  return text;
}

int32_t LastLevel() {
  return g_pGameData ? g_pGameData->GetLastLevel() : 0;
}

// From the title screen into the first level by the keyboard: the title's
// first choice is "start", and "enter" takes it.
std::vector<Step> StartFromTheTitle() {
  return {Step{"the title screen", [] { return ActiveScreen("title") != nullptr; }, 20 * kSecond},
          TapUntil(
              "enter", "a level plays with the HUD up",
              [] { return Playing() && ActiveScreen("hud") && !ActiveScreen("title"); }, 20 * kSecond)};
}

// Which way "left" moves the ship in world x (+1 or -1; 0 until seen). The
// test steers by what it sees rather than assume how the view is turned.
struct Steering {
  int leftSign = 0;
  float lastX = NAN;
  bool leftHeld = false;
};

// Holds "left" or "right" until the ship is at x, then lets go of both.
Step SteerTo(float x, int deadline = 10 * kSecond) {
  auto steering = std::make_shared<Steering>();
  return Step{"the ship at x = " + std::to_string(x),
              [x] {
                if (!(std::fabs(ShipX() - x) < 0.25f)) return false;
                ReleaseAction("left");
                ReleaseAction("right");
                return true;
              },
              deadline, nullptr,
              [x, steering] {
                const float at = ShipX();
                if (std::isnan(at)) return;
                Steering& s = *steering;
                if (s.leftSign == 0 && s.leftHeld && !std::isnan(s.lastX) && at != s.lastX)
                  s.leftSign = at < s.lastX ? -1 : 1;
                s.lastX = at;
                const int need = x < at ? -1 : 1;
                const bool left = s.leftSign == 0 || need == s.leftSign;
                ReleaseAction(left ? "right" : "left");
                PressAction(left ? "left" : "right");
                s.leftHeld = left;
              }};
}

class DemoGameTest : public testing::Test {
 protected:
  DemoGame game_;
};

// ---- playing ---------------------------------------------------------------

// The real first level, played for a set time: the ship weaves across the
// field and fires all the time. Enemies are hit, and the HUD shows the score.
TEST_F(DemoGameTest, TheFirstLevelPlayedWithMoveAndFireScoresAndTheHudShowsTheScore) {
  game_.Configure("screenWidth = 640\nscreenHeight = 480");
  std::vector<Step> steps = StartFromTheTitle();
  demogame::Image atStart, atEnd;
  demogame::Box scoreBox{0, 0, 0, 0};
  steps.push_back(Do("hold fire", [&] {
    atStart = demogame::Snapshot();
    PressAction("fire");
  }));
  for (int i = 0; i < 4; ++i) {
    steps.push_back(SteerTo(-5.0f));
    steps.push_back(SteerTo(5.0f));
  }
  bool scored = false, shown = false;
  int32_t score = 0;
  steps.push_back(Do("look at the score", [&] {
    score = Score();
    scored = score > 0;
    shown = ShowsText(ActiveScreen("hud"), "score", SixDigits(score));
    scoreBox = demogame::TextBox(ActiveScreen("hud"), "score");
    atEnd = demogame::Snapshot();
  }));
  const RunResult result = game_.Run(steps);

  demogame::ExpectCleanRun(result);
  EXPECT_TRUE(scored) << "no enemy was hit";
  EXPECT_TRUE(shown) << "the HUD's score text does not show " << SixDigits(score);
  // And on the screen: the score's digits are drawn, and they changed from
  // the zeros of the start.
  ASSERT_FALSE(atStart.Empty());
  ASSERT_FALSE(atEnd.Empty());
  ASSERT_GT(scoreBox.x1 - scoreBox.x0, 0);
  EXPECT_GT(demogame::CountColours(atEnd, scoreBox), 1u);
  EXPECT_GT(demogame::CountDifferences(atStart, atEnd, scoreBox), 0);
  // The frame is a picture, not a blank: more than a handful of colours.
  EXPECT_GT(demogame::CountColours(atEnd, demogame::Whole(atEnd)), 8u);
}

// Finishing the (shortened) first level leads to the second, the score kept.
// Out of the rocks' way, the ship fires at the drones until the level ends.
TEST_F(DemoGameTest, FinishingTheFirstLevelPlaysTheSecond) {
  game_.Configure("screenWidth = 640\nscreenHeight = 480\ndemoShortLevels = 1");
  int32_t scoreAtTheEnd = 0, scoreInTheSecond = -1;
  std::vector<Step> steps = StartFromTheTitle();
  steps.push_back(Step{"the first level", [] { return LastLevel() == 1; }, 1});
  steps.push_back(SteerTo(-4.0f));
  steps.push_back(HoldAction(
      "fire", "the second level plays",
      [&] {
        if (Playing()) scoreAtTheEnd = Score();
        return LastLevel() == 2 && Playing();
      },
      90 * kSecond));
  steps.push_back(Do("look at the score", [&] { scoreInTheSecond = Score(); }));
  const RunResult result = game_.Run(steps);

  demogame::ExpectCleanRun(result);
  EXPECT_GT(scoreAtTheEnd, 0);
  EXPECT_EQ(scoreInTheSecond, scoreAtTheEnd) << "the score goes on into the second level";
}

// ---- the end of a game -----------------------------------------------------

// A top ten that any score beats, so that the test's score enters it.
void WriteLowTopTen() {
  CPGameData data;
  const char* names[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III", "JJJ"};
  for (int i = 0; i < CPGameData::kTableSize; ++i) data.SetTScore(i, names[i], 10 - i);  // 10 down to 1
}

struct TopTen {
  int32_t lastLevel = -1;
  std::vector<std::pair<std::string, int32_t>> entries;
};

// The table as "Data\game.dat" holds it.
TopTen ReadTopTen() {
  CPGameData data;
  TopTen table;
  if (!data.Load()) return table;
  table.lastLevel = data.GetLastLevel();
  for (int i = 0; i < CPGameData::kTableSize; ++i) {
    std::string name;
    int32_t score = 0;
    data.GetTScore(i, name, score);
    table.entries.emplace_back(name, score);
  }
  return table;
}

// The ship fires at the drones out of the rocks' way until it scores, then
// stays in the stream of rocks at the centre: it is worn down and loses every
// life; the game-over screen takes a name typed with the keys, which enters
// the top ten in "Data\game.dat".
TEST_F(DemoGameTest, LosingEveryLifeEndsTheGameAndTheNameTypedEntersTheTopTen) {
  game_.Configure("screenWidth = 640\nscreenHeight = 480\ndemoShortLevels = 1");
  WriteLowTopTen();
  int32_t finalScore = -1, livesAtTheEnd = -1;
  bool caption = false, prompt = false, typed = false, listed = false;
  std::vector<Step> steps = StartFromTheTitle();
  steps.push_back(SteerTo(-4.0f));
  steps.push_back(HoldAction(
      "fire", "a score", [] { return Score() > 0; }, 20 * kSecond));
  steps.push_back(SteerTo(0.0f));
  steps.push_back(Step{"the game-over screen", [] { return ActiveScreen("gameover") != nullptr; },
                       60 * kSecond, nullptr, [] { ReleaseAction("fire"); }});
  steps.push_back(Do("look at the end", [&] {
    ReleaseAction("fire");
    finalScore = Score();
    livesAtTheEnd = Lives();
    CPInterface* screen = ActiveScreen("gameover");
    caption = ShowsText(screen, "caption", "GAME OVER");
    prompt = ShowsText(screen, "prompt", "ENTER YOUR NAME");
  }));
  // The screen takes no keys for its first moments; each letter is tapped
  // until the name shows it.
  std::string name;
  for (const char letter : std::string("ZED")) {
    name += letter;
    steps.push_back(TapUntil(
        std::string("char_") + letter, "the name " + name + "_",
        [&typed, name] { return typed = ShowsText(ActiveScreen("gameover"), "name", name + "_"); },
        5 * kSecond));
  }
  steps.push_back(TapUntil(
      "enter", "the top ten", [] { return ActiveScreen("topten") != nullptr; }, 5 * kSecond));
  steps.push_back(Do("look at the top ten", [&] {
    CPInterface* screen = ActiveScreen("topten");
    for (int rank = 1; rank <= 10; ++rank)
      listed = listed || ShowsText(screen, "name" + std::to_string(rank), "ZED");
  }));
  const RunResult result = game_.Run(steps);

  demogame::ExpectCleanRun(result);
  EXPECT_EQ(livesAtTheEnd, 0);
  EXPECT_GT(finalScore, 1) << "the ship hit drones; its score must beat the lowest entry";
  EXPECT_TRUE(caption);
  EXPECT_TRUE(prompt);
  EXPECT_TRUE(typed);
  EXPECT_TRUE(listed) << "the top ten screen does not list ZED";

  // The entry is in the file, at the place the score earns, the entries
  // below it moved down by one and the last one dropped.
  const TopTen table = ReadTopTen();
  ASSERT_EQ(table.entries.size(), 10u);
  const char* before[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III", "JJJ"};
  std::vector<std::pair<std::string, int32_t>> expected;
  for (int i = 0; i < 10; ++i) expected.emplace_back(before[i], 10 - i);
  int place = 0;
  while (place < 10 && expected[static_cast<size_t>(place)].second >= finalScore) ++place;
  ASSERT_LT(place, 10);
  expected.insert(expected.begin() + place, {"ZED", finalScore});
  expected.pop_back();
  EXPECT_EQ(table.entries, expected);
  EXPECT_EQ(table.lastLevel, 1);
}

// ---- the title screen --------------------------------------------------------

// The pointer clicks "start"; "exit" in play goes back to the title, and
// "exit" on the title ends the game, which writes its files whole.
TEST_F(DemoGameTest, TheTitleStartsByAClickAndExitEndsTheGameWithItsFilesWritten) {
  game_.Configure("screenWidth = 640\nscreenHeight = 480\ndemoShortLevels = 1");
  std::vector<Step> steps = demogame::ClickButton("title", "start");
  steps.push_back(
      Step{"a level plays with the HUD up", [] { return Playing() && ActiveScreen("hud"); }, 20 * kSecond});
  steps.push_back(For("play", kSecond));
  steps.push_back(TapUntil(
      "exit", "the title again", [] { return ActiveScreen("title") && !ActiveScreen("hud"); }, 5 * kSecond));
  // The game ends by itself: this step never completes.
  steps.push_back(TapUntil(
      "exit", "the game ends", [] { return false; }, 10 * kSecond));
  const RunResult result = game_.Run(steps);

  EXPECT_EQ(demogame::ScriptErrors(result.log), "");
  ASSERT_EQ(result.failures.size(), 0u) << result.failures[0];
  const std::string config = game_.Folder().Read("config.cfg");
  EXPECT_EQ(config,
            "screenWidth = 640\nscreenHeight = 480\nscreenBPP = 32\nfullScreen = 0\nstatistic = 0\n"
            "bboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 16\nsoundVolume = 0.50\n"
            "musicVolume = 0.50\n");
  const TopTen table = ReadTopTen();
  EXPECT_EQ(table.lastLevel, 1);
  ASSERT_EQ(table.entries.size(), 10u);
  EXPECT_EQ(table.entries[0], (std::pair<std::string, int32_t>("AAA", 100000)));
}

}  // namespace
