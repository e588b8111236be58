// A fixture for the game's interface screens: the game program with an
// offscreen device, the material cache and a font manager (FontTest), a
// 640 x 480 screen, a kernel and, when a test asks for it, a script manager
// whose scripts record the commands they read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PPointerEvents.h"
#include "engine/kernel/PKernel.h"
#include "engine/script/PGameScriptFunctions.h"
#include "engine/script/PScriptFunctions.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "tests/engine/interface/FontTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"

namespace interfacetest {

// The header of a layout: script name, a 256 x 128 texture, no light.
inline std::string Header(const std::string& script = "menu") {
  return script + "\nui.tga,256,128\nlight,off\n";
}

class InterfaceTest : public fonttest::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    cfg::screenWidth = 640;
    cfg::screenHeight = 480;
    g_AppActive = true;
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    AddScriptFunctionTable(g_GameScriptFunctions);
    AddScriptFunctionTable(g_GameDeviceScriptFunctions);
    scripttest::Records().clear();
    kernel_ = new CPKernel;
  }

  void TearDown() override {
    screens_.clear();
    delete scripts_;
    scripts_ = nullptr;
    delete kernel_;
    kernel_ = nullptr;
    Collect();
    ClearScriptFunctionTables();
    FontTest::TearDown();
    EXPECT_TRUE(g_Interfaces.empty());
  }

  // Writes the layout "<name>640.int" and loads a new screen from it.
  CPInterface* Load(const std::string& name, const std::string& layout) {
    WriteData("Data/Interface/" + name + std::to_string(cfg::screenWidth) + ".int", layout);
    CPSmartPtr<CPInterface> screen(new CPInterface);
    screen->Load(name);
    screens_.push_back(screen);
    return screen.Get();
  }

  // Activates a screen as the script function does. A screen with a script
  // gives a reference to it, which the test takes back at once.
  static void Activate(CPInterface* screen) {
    screen->AddToScene(CPInterface::kActivatePriority);
    if (screen->GetScriptPointer()) screen->Release();
  }

  // A script manager over the list with these scripts (not started: a
  // screen starts its own script when it is activated).
  void LoadScripts(const std::vector<std::pair<std::string, std::string>>& scripts, const std::string& list) {
    for (const auto& [name, source] : scripts) WriteData("Data/Scripts/" + name + ".lua", source);
    WriteData("Data/Scripts/list.dat", list);
    scripts_ = new CPScriptManager;
    ASSERT_TRUE(scripts_->LoadList());
  }

  // Passes of the kernel, with what they logged.
  std::string Passes(int count) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; ++i) kernel_->RunPass();
    return testing::internal::GetCapturedStderr();
  }

  // The commands the recording scripts read, without the "add_object" and
  // "delete_object" of their screens.
  static std::vector<std::string> Heard() {
    std::vector<std::string> heard;
    for (const std::string& record : scripttest::Records())
      if (record.rfind("add_object", 0) != 0 && record.rfind("delete_object", 0) != 0)
        heard.push_back(record);
    return heard;
  }

  CPKernel* kernel_ = nullptr;
  CPScriptManager* scripts_ = nullptr;
  std::vector<CPSmartPtr<CPInterface>> screens_;
};

}  // namespace interfacetest
