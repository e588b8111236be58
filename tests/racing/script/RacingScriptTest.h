// The racing script functions in the launcher with a kernel: a scratch data
// folder and a kernel (scripttest::ScriptTest), the launcher's objects, and a
// script state with the racing tables (racingscripttest::RacingState) in
// which the test calls the functions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace racingtest {

class RacingScriptTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    state_ = std::make_unique<racingscripttest::RacingState>();
    L = state_->L;
  }
  void TearDown() override {
    state_.reset();
    L = nullptr;
    ScriptTest::TearDown();
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  std::string Run(const std::string& code) { return state_->Run(code); }
  // What R recorded while the chunk ran (the chunk must run through).
  scripttest::Texts Calls(const std::string& code) { return state_->Recorded(code); }
  void SetHandle(const char* name, const void* object) { state_->SetHandle(name, object); }

  lua_State* L = nullptr;

 private:
  std::unique_ptr<racingscripttest::RacingState> state_;
};

}  // namespace racingtest
