// The demo race end to end: the race's scripts driving the whole racing game
// in one process (tests/racing/demo/DemoRaceHarness.h), on the built data.
// The race is drawn small and runs on simulated time; each test ends once
// what it waits for came, or at a deadline of simulated time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/interface/PInterface.h"
#include "engine/kernel/PObjUpdater.h"
#include "platform/sound/Output.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/launcher/ClickButton.h"
#include "tests/racing/demo/DemoRaceHarness.h"
#include "tests/racing/world/PathTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using demorace::CPDemoRace;
using gfx::D3DXVECTOR3;

// Seconds of simulated time each wait may take at most.
constexpr double kCountdownLimit = 10.0;
constexpr double kRaceLimit = 120.0;

bool InKernel(const std::function<bool(CPTask*)>& is) {
  for (const auto& task : g_pKernel->GetActiveTasks())
    if (task && is(task.Get())) return true;
  return false;
}

D3DXVECTOR3 ForwardOf(const CPGameObject& object) {
  gfx::D3DXMATRIX r;
  gfx::D3DXMatrixRotationQuaternion(&r, &object.GetRotation());
  D3DXVECTOR3 forward, nose(0, -1, 0);
  gfx::D3DXVec3TransformNormal(&forward, &nose, &r);
  return forward;
}

class DemoRaceRun : public ::testing::Test {
 protected:
  // Nothing of the race or the engine outlives the end: the sound device,
  // which every racer's sound and the audio system hold, is closed.
  void TearDown() override {
    race_.Stop();
    EXPECT_FALSE(snd::DefaultOutputOpen()) << "something still holds the sound device";
  }

  // The race started on a screen of that size, up to the end of the
  // countdown; the log from the start on goes to Log().
  void StartRace(int width, int height) {
    testing::internal::CaptureStderr();
    capturing_ = true;
    const std::string error = race_.Start(ZRV_BIN_DIR, width, height);
    ASSERT_EQ(error, "") << Log();
    ASSERT_TRUE(race_.RunUntil([] { return CPDemoRace::WasHeard("game_interface", "show_message:go!"); },
                               kCountdownLimit))
        << Log();
    ASSERT_NE(g_pLevel, nullptr);
    ASSERT_NE(g_pLevel->player.Get(), nullptr);
  }

  // What the engine logged since the start (read once; later calls give
  // the same text).
  const std::string& Log() {
    if (capturing_) {
      log_ = testing::internal::GetCapturedStderr();
      capturing_ = false;
    }
    return log_;
  }

  // A script state of its own with the racing tables, for the calls a
  // player's script would make.
  std::string Call(const std::string& code) {
    racingscripttest::RacingState state;
    return state.Run(code);
  }

  // Passes until the script has read that command; false at the deadline.
  bool WaitToHear(const std::string& script, const std::string& text, double seconds) {
    return race_.RunUntil([&] { return CPDemoRace::WasHeard(script, text); }, seconds);
  }

  // The folder the test runs in (the pictures go there), taken before the
  // scratch folder becomes the current one.
  fs::path outputFolder_ = fs::current_path();
  testsupport::TempFolder folder_;
  CPDemoRace race_;
  bool capturing_ = false;
  std::string log_;
};

// ---- teardown ------------------------------------------------------------------

TEST_F(DemoRaceRun, StopAndDeleteLeaveNoLevelRaceTaskOrWorldAndTheTrackLoadsAgain) {
  ASSERT_NO_FATAL_FAILURE(StartRace(320, 240));
  auto isRaceTask = [](CPTask* task) { return g_pLevel && task == g_pLevel->raceTask.Get(); };
  auto isWorld = [](CPTask* task) { return dynamic_cast<CPPhysicWorld*>(task) != nullptr; };
  auto isUpdater = [](CPTask* task) { return dynamic_cast<CPObjUpdater*>(task) != nullptr; };
  EXPECT_TRUE(InKernel(isRaceTask));
  EXPECT_TRUE(InKernel(isWorld));

  ASSERT_EQ(Call("StopLevel() DeleteLevel()"), "");
  EXPECT_EQ(g_pLevel, nullptr);
  race_.Pass();
  race_.Pass();
  EXPECT_FALSE(InKernel(isUpdater)) << "the race task is gone";
  EXPECT_FALSE(InKernel(isWorld)) << "the collision world is gone";

  // A second level on the same engine races again, started as "main" starts
  // one (the cars held while they settle on the road): the player's truck
  // is handed to its script anew and drives off when the key is held.
  const size_t heardBefore = CPDemoRace::HeardBy("jeep").size();
  ASSERT_EQ(Call("InitLevel('level1', false) StartLevel() LockPlayers(true)"), "");
  ASSERT_NE(g_pLevel, nullptr);
  ASSERT_NE(g_pLevel->player.Get(), nullptr);
  EXPECT_TRUE(InKernel(isRaceTask));
  EXPECT_TRUE(InKernel(isWorld));
  race_.RunUntil([] { return false; }, 1.0);
  ASSERT_EQ(Call("LockPlayers(false) SetLevelStarted(true) SetUpdateTime(true)"), "");
  const D3DXVECTOR3 start = g_pLevel->player->GetPosition();
  CPDemoRace::Key(demorace::kKeyUp, true);
  race_.RunUntil([] { return false; }, 3.0);
  CPDemoRace::Key(demorace::kKeyUp, false);
  EXPECT_GT(CPDemoRace::HeardBy("jeep").size(), heardBefore);
  EXPECT_GT(g_pLevel->player->GetPosition().y - start.y, 5.0f) << "up the start straight";

  ASSERT_EQ(Call("StopLevel() DeleteLevel()"), "");
  EXPECT_EQ(g_pLevel, nullptr);
  race_.Pass();
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

TEST_F(DemoRaceRun, LeavingTheRaceDeletesTheLevelAndGivesBackBothScreens) {
  ASSERT_NO_FATAL_FAILURE(StartRace(320, 240));
  ASSERT_EQ(g_Interfaces.size(), 2u);
  CPSmartPtr<CPLuaScript> main = g_pScriptManager->GetScript("main");
  ASSERT_TRUE(main);
  g_pScriptManager->SendCommandByName("main", "leave_race", "");
  // The screens go once their own scripts have read "delete_object" and
  // given back their references too.
  EXPECT_TRUE(race_.RunUntil([&] { return main->IsFinished() && g_Interfaces.empty(); }, 2.0))
      << g_Interfaces.size() << " screens left";
  EXPECT_EQ(g_pLevel, nullptr);
  for (const char* script : {"game_interface", "gamemenu"}) {
    const std::vector<std::string> heard = CPDemoRace::HeardBy(script);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                            [](const std::string& text) { return text.rfind("delete_object:", 0) == 0; }))
        << script;
  }
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

// ---- the way of travel ---------------------------------------------------------

TEST_F(DemoRaceRun, ACarPutBackOnTheTrackFacesTheWayOfTravel) {
  ASSERT_NO_FATAL_FAILURE(StartRace(320, 240));
  CPLevel* level = g_pLevel;
  // On the start grid the road runs +y; the race reads the same direction
  // off the track.
  race_.Pass();
  EXPECT_GT(std::sin(level->trackDirection), 0.9f) << level->trackDirection;
  std::vector<CPPlayer*> cars = {level->player.Get()};
  for (const auto& racer : level->racers) cars.push_back(racer.Get());
  for (CPPlayer* car : cars) {
    SCOPED_TRACE(car->name);
    car->respawnCooldown = 0.0f;
    car->Respawn(true);
    ASSERT_GT(car->respawnCooldown, 0.0f);
    const D3DXVECTOR3 forward = racingtest::Nose(car->GetRotation());
    EXPECT_GT(forward.y, 0.9f) << forward.x << ", " << forward.y;
  }
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

// ---- the race ------------------------------------------------------------------

TEST_F(DemoRaceRun, TheTruckRacesTwoLapsToTheOutcomeWithTheOpponentsOnTheTrack) {
  ASSERT_NO_FATAL_FAILURE(StartRace(320, 240));
  CPLevel* level = g_pLevel;
  ASSERT_EQ(level->racers.size(), 3u);

  // Each driver script turned the decimal address it was handed back into
  // its racer, which its SetCarParams reached: the car is given throttle.
  for (size_t i = 0; i < 3; ++i) {
    const std::string script = "driver" + std::to_string(i + 1);
    EXPECT_TRUE(CPDemoRace::WasHeard(
        script, "add_object:" + std::to_string(reinterpret_cast<intptr_t>(level->racers[i].Get()))))
        << script;
  }
  race_.Pass();
  for (const auto& racer : level->racers) EXPECT_GT(racer->throttle, 0.0f) << racer->name;

  CPDemoRace::Key(demorace::kKeyUp, true);
  ASSERT_TRUE(WaitToHear("jeep", "game_over", kRaceLimit)) << Log();
  CPDemoRace::Key(demorace::kKeyUp, false);

  // What the display was told, in order: the last lap, then the outcome
  // (after the place, when the player placed).
  const std::vector<std::string> shown = CPDemoRace::HeardBy("game_interface");
  auto at = [&](const std::string& text) {
    return std::find(shown.begin(), shown.end(), text) - shown.begin();
  };
  const auto lastLap = at("show_message:posledniy_krug!");
  const auto finish = at("show_message:finish!"), lost = at("show_message:lost!");
  const auto outcome = std::min(finish, lost);
  ASSERT_LT(lastLap, static_cast<long>(shown.size())) << ::testing::PrintToString(shown);
  ASSERT_LT(outcome, static_cast<long>(shown.size())) << ::testing::PrintToString(shown);
  EXPECT_LT(lastLap, outcome);
  for (const char* place : {"place:1st", "place:2nd", "place:3rd"})
    if (at(place) < static_cast<long>(shown.size())) EXPECT_LT(at(place), outcome) << place;
  // The gates saw the truck through.
  EXPECT_LT(at("checkpoint:checkpoint!:0"), outcome) << ::testing::PrintToString(shown);
  // The display shows the outcome, and the truck's health.
  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(shown.front().rfind("add_object:", 0), 0u);
  auto* display = reinterpret_cast<CPInterface*>(std::stoll(shown.front().substr(11)));
  ASSERT_NE(display->FindText("message"), nullptr);
  EXPECT_EQ(display->FindText("message")->text, finish < lost ? "FINISH!" : "LOST");
  ASSERT_NE(display->FindText("life"), nullptr);
  EXPECT_EQ(display->FindText("life")->text, "100000");

  // Every opponent went round the track, and the map knows where it is.
  CPGameDataManager* data = GetGameDataManager();
  for (const char* key : {"0", "1", "2"}) {
    const SPPanelEntry* entry = data->PlayersPanel().Find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_GT(entry->progress, 10) << key;
    EXPECT_NE(data->racerPositions.Find(key), nullptr) << key;
  }
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

// ---- damage ----------------------------------------------------------------------

TEST_F(DemoRaceRun, TheArcStrikesTheOpponentAheadWhoseHealthTheJeepScriptLowers) {
  ASSERT_NO_FATAL_FAILURE(StartRace(320, 240));
  CPLevel* level = g_pLevel;
  ASSERT_FALSE(level->racers.empty());
  CPPlayer* player = level->player.Get();
  CPPlayer* target = level->racers[0].Get();

  // Every car held where it stands, the opponent a few units ahead of the
  // truck's nose and facing the same way.
  ASSERT_EQ(Call("LockPlayers(true)"), "");
  target->SetPosition(player->GetPosition() + ForwardOf(*player) * 8.0f);
  target->SetRotation(player->GetRotation());
  target->UpdateTransform();
  race_.Pass();
  const float targetHealth = target->health, playerHealth = player->health;
  const size_t updatesBefore = [] {
    const auto heard = CPDemoRace::HeardBy("gamemenu");
    return static_cast<size_t>(std::count(heard.begin(), heard.end(), "update_game_interface"));
  }();

  CPDemoRace::Key(demorace::kKeySpace, true);
  race_.Pass();
  CPDemoRace::Key(demorace::kKeySpace, false);
  ASSERT_TRUE(race_.RunUntil([&] { return target->health < targetHealth; }, 3.0)) << Log();
  EXPECT_EQ(player->health, playerHealth);
  ASSERT_TRUE(race_.RunUntil(
      [&] {
        const auto heard = CPDemoRace::HeardBy("gamemenu");
        return static_cast<size_t>(std::count(heard.begin(), heard.end(), "update_game_interface")) >
               updatesBefore;
      },
      1.0));
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

// ---- pictures ----------------------------------------------------------------------

struct SPFrame {
  std::vector<gfx::D3DCOLOR> pixels;
  uint32_t width = 0, height = 0;

  gfx::D3DCOLOR At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; }
  // Pixels of the box (in fractions of the picture) for which `is` holds.
  int Count(float left, float top, float right, float bottom,
            const std::function<bool(int r, int g, int b)>& is) const {
    int count = 0;
    for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y)
      for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x) {
        const gfx::D3DCOLOR c = At(x, y);
        count += is((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      }
    return count;
  }
  // RGB rows behind a filter byte each, in stored (uncompressed) deflate
  // blocks: large files, but no library beyond the standard one.
  bool WritePng(const fs::path& path) const {
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
      raw.push_back('\0');
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::D3DCOLOR c = At(static_cast<int>(x), static_cast<int>(y));
        raw += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
      }
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) a = (a + ch) % 65521, b = (b + a) % 65521;
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
      const size_t n = std::min<size_t>(65535, raw.size() - at);
      z.push_back(at + n == raw.size() ? '\1' : '\0');
      z += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(~n), static_cast<char>(~n >> 8)};
      z.append(raw, at, n);
    }
    z += BigEndian((b << 16) | a);
    std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::ofstream out(path, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n" << Chunk("IHDR", header) << Chunk("IDAT", z) << Chunk("IEND", "");
    return static_cast<bool>(out);
  }

 private:
  static std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  }
  static std::string Chunk(const char* type, const std::string& data) {
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : body) {
      crc ^= ch;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(~crc);
  }
};

// The truck's army green: green leads, red about three quarters of it and
// blue under half (the grass round the road has less red).
bool TruckGreen(int r, int g, int b) {
  return g > 40 && r > g * 0.6 && r < g * 0.85 && b < g * 0.55;
}
bool Ground(int r, int g, int b) {
  const bool grey = std::abs(r - g) < 24 && std::abs(g - b) < 24 && g > 30;
  const bool field = g > r && g > b && g > 40;
  return grey || field;
}
bool Sky(int r, int g, int b) {
  return b > r && b > 60 && b >= g - 10;
}
bool Bright(int r, int g, int b) {
  return r > 0xA0 && g > 0xA0 && b > 0xA0;
}

TEST_F(DemoRaceRun, PicturesOfTheRaceShowTheTruckTheGroundTheSkyAndTheTime) {
  ASSERT_NO_FATAL_FAILURE(StartRace(800, 600));
  const fs::path folder = outputFolder_ / "racing_demo_pictures";
  fs::create_directories(folder);

  auto take = [&](const char* name) {
    SPFrame frame;
    EXPECT_TRUE(race_.ReadFrame(frame.pixels, frame.width, frame.height));
    EXPECT_EQ(frame.width, 800u);
    EXPECT_EQ(frame.height, 600u);
    EXPECT_TRUE(frame.WritePng(folder / name)) << (folder / name);
    return frame;
  };
  auto check = [&](const SPFrame& frame, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_GT(frame.Count(0.35f, 0.45f, 0.65f, 0.85f, TruckGreen), 300) << "the truck in the middle";
    EXPECT_GT(frame.Count(0.0f, 0.85f, 1.0f, 1.0f, Ground), 800 * 90 / 2) << "road or field below";
    EXPECT_GT(frame.Count(0.0f, 0.0f, 1.0f, 0.1f, Sky), 800 * 60 / 2) << "sky above";
    // The time's glyphs in the 1024 x 768 layout's (32, 28), at 800 x 600.
    EXPECT_GT(frame.Count(20.0f / 800, 18.0f / 600, 160.0f / 800, 44.0f / 600, Bright), 40) << "the time";
  };

  // On the grid as the lights go green.
  race_.Pass();
  check(take("1_start.png"), "start");
  // Racing down the start straight.
  CPDemoRace::Key(demorace::kKeyUp, true);
  race_.RunUntil([] { return false; }, 4.0);
  check(take("2_racing.png"), "racing");
  // The arc thrown ahead while driving on.
  CPDemoRace::Key(demorace::kKeySpace, true);
  race_.Pass();
  CPDemoRace::Key(demorace::kKeySpace, false);
  race_.RunUntil([] { return false; }, 0.25);
  check(take("3_arc.png"), "arc");
  CPDemoRace::Key(demorace::kKeyUp, false);
  EXPECT_EQ(Log().find("Script Error"), std::string::npos) << Log();
}

// ---- the real launcher ---------------------------------------------------------------

// The launcher program with the race's archive beside its own shows its
// dialog and ends on "Exit" without a script error: the race never enters
// its start-up.
TEST(DemoRaceLauncher, TheLauncherWithTheRacesArchiveShowsItsDialogAndEndsCleanlyOnExit) {
  testsupport::TempFolder folder;
  const fs::path& dir = folder.Path();
  fs::copy_file(fs::path(ZRV_BIN_DIR) / "launcher", dir / "launcher");
  chmod((dir / "launcher").c_str(), 0755);
  fs::copy(fs::path(ZRV_BIN_DIR) / "Data", dir / "Data", fs::copy_options::recursive);
  ASSERT_TRUE(fs::exists(dir / "Data" / "game_racing.dat"));
  const int status = testsupport::RunLauncherAndClick(dir, testsupport::kExitButton);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string out = folder.Read("out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(out.find("Script Error"), std::string::npos) << out;
}

}  // namespace
