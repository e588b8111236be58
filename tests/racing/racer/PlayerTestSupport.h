// What the racer's tests share: the launcher's program state, the four
// scripts the racer talks to (their queues read back without resuming
// them), a race level, the game data, an effect spawner whose emitters
// record what they receive, and racers placed in the world.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PSprite.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/engine/script/ScriptFixture.h"

namespace racertest {

using gfx::D3DXVECTOR3;

// An emitter that keeps every emission it receives.
class RecordingEmitter : public CPParticleEmitter {
 public:
  explicit RecordingEmitter(const std::string& name) : CPParticleEmitter(name, nullptr, SPEmitterLook()) {}
  void AddEmission(const SPEmission& emission) override {
    SPRecord record;
    record.position = emission.position;
    record.velocity = emission.velocity;
    record.acceleration = emission.acceleration;
    record.params[0] = emission.param1;
    record.params[1] = emission.param2;
    record.params[2] = emission.param3;
    record.flags[0] = emission.flag1;
    record.flags[1] = emission.flag2;
    emissions.push_back(record);
  }
  struct SPRecord {
    D3DXVECTOR3 position, velocity, acceleration;
    float params[3] = {};
    bool flags[2] = {};
  };
  std::vector<SPRecord> emissions;
};

class RacerTest : public scripttest::ScriptTest {
 protected:
  static constexpr const char* kScripts[] = {"game_interface", "gamemenu", "jeep", "main"};

  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    g_TotalTime = 0.0;
    win::srand(1);
    std::string list;
    for (const char* name : kScripts) {
      WriteScript(name, scripttest::kCommandReader);
      list += std::string(name) + " t_system\n";
    }
    WriteList(list);
    scripts = std::make_unique<CPScriptManager>();
    ASSERT_TRUE(scripts->LoadList());
    for (const char* name : kScripts) ASSERT_TRUE(kernel->AddTask(scripts->GetScript(name)));
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    level->timeRunning = true;
    particles = new CPParticlesManager();
  }

  void TearDown() override {
    level.reset();
    data.reset();
    ReleaseRaceSingletons();
    particles = nullptr;
    emitters.clear();
    scripts.reset();
    g_pCurrentCamera = nullptr;
    g_FrameDelta = 0.0f;
    g_TotalTime = 0.0;
    cfg::ResetToDefaults();
    ScriptTest::TearDown();
  }

  // The emitter of that name, recording.
  RecordingEmitter& Emitter(const std::string& name) {
    CPSmartPtr<RecordingEmitter> emitter = new RecordingEmitter(name);
    particles->AddEmitter(CPSmartPtr<CPParticleEmitter>(emitter.Get()));
    emitters.push_back(emitter);
    return *emitter;
  }

  // Every command the racer sent since the last call, as
  // "script>command:param...", script by script in the order above.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const char* name : kScripts)
      for (const std::string& text : scripttest::Queued(scripts->GetScript(name)))
        out.push_back(std::string(name) + ">" + text);
    return out;
  }

  // A racer at the point with its boxes made (a 2 x 4 x 1.5 car).
  CPSmartPtr<CPPlayer> Racer(const D3DXVECTOR3& at, int32_t flags = 0) {
    CPSmartPtr<CPPlayer> racer = new CPPlayer();
    racer->flags = flags;
    racer->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.0f, 2.0f, 0.75f)));
    racer->shadow = false;
    racer->SetPosition(at);
    racer->UpdateTransform();
    return racer;
  }

  std::unique_ptr<CPScriptManager> scripts;
  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  CPSmartPtr<CPParticlesManager> particles;
  std::vector<CPSmartPtr<RecordingEmitter>> emitters;
};

}  // namespace racertest
