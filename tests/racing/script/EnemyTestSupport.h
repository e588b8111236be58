// What the tests of the enemy, damage and weapon script functions share: a
// racing script state with the game data, the scripts the racers talk to
// ("main", also the only script of the category "main", "gamemenu" and
// "game_interface", their queues read back without resuming them), an
// optional race level and racers placed in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/kernel/PGlobalTimer.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/racing/script/RacingScriptTest.h"

namespace enemytest {

using gfx::D3DXVECTOR3;
using scripttest::Texts;

class EnemyScriptTest : public racingtest::RacingScriptTest {
 protected:
  static constexpr const char* kScripts[] = {"main", "gamemenu", "game_interface"};

  void SetUp() override {
    RacingScriptTest::SetUp();
    cfg::ResetToDefaults();
    win::srand(1);
    WriteScript("main", scripttest::kCommandReader);
    WriteScript("gamemenu", scripttest::kCommandReader);
    WriteScript("game_interface", scripttest::kCommandReader);
    WriteList("main t_system main\ngamemenu t_system\ngame_interface t_system\n");
    scripts = std::make_unique<CPScriptManager>();
    ASSERT_TRUE(scripts->LoadList());
    for (const char* name : kScripts) ASSERT_TRUE(kernel->AddTask(scripts->GetScript(name)));
    data = std::make_unique<CPGameDataManager>();
  }
  void TearDown() override {
    racers.clear();
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    scripts.reset();
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    RacingScriptTest::TearDown();
  }

  CPLevel& MakeLevel() {
    level = std::make_unique<CPLevel>();
    return *level;
  }

  // A racer at the point with a 2 x 4 x 1.5 box, kept by the test (not in
  // the level's lists).
  CPSmartPtr<CPPlayer> Racer(const D3DXVECTOR3& at, int32_t flags = 0, const std::string& name = "") {
    CPSmartPtr<CPPlayer> racer = new CPPlayer();
    racer->flags = flags;
    racer->name = name;
    racer->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.0f, 2.0f, 0.75f)));
    racer->parts.push_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.0f, 2.0f, 0.75f)));
    racer->shadow = false;
    racer->SetPosition(at);
    racer->UpdateTransform();
    racers.push_back(racer);
    return racer;
  }
  // A racer appended to the level's computer racers.
  CPSmartPtr<CPPlayer> Opponent(const D3DXVECTOR3& at, int32_t flags, const std::string& name = "") {
    CPSmartPtr<CPPlayer> racer = Racer(at, flags, name);
    level->racers.push_back(racer);
    return racer;
  }
  // The racer the camera follows.
  CPSmartPtr<CPPlayer> Viewed(const D3DXVECTOR3& at, int32_t flags = RACER_PLAYER,
                              const std::string& name = "") {
    CPSmartPtr<CPPlayer> racer = Racer(at, flags, name);
    level->viewedRacer = racer.Get();
    return racer;
  }

  // The object a global of the script state holds.
  template <class T>
  T* Global(const char* name) {
    lua_getglobal(L, name);
    void* address = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return static_cast<T*>(static_cast<CPObject*>(address));
  }

  // Every command sent since the last call, as "script>command:param...",
  // script by script in the order above (so only the order within one
  // script's queue is the order of sending).
  Texts Sent() {
    Texts out;
    for (const char* name : kScripts)
      for (const std::string& text : scripttest::Queued(scripts->GetScript(name)))
        out.push_back(std::string(name) + ">" + text);
    return out;
  }

  std::unique_ptr<CPScriptManager> scripts;
  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  std::vector<CPSmartPtr<CPPlayer>> racers;
};

}  // namespace enemytest
