// A fixture for the launcher's interface screens: the launcher program with
// an offscreen device, the material cache, a font manager, a 1024 x 768
// screen, an empty text table, a kernel and, when a test asks for it, two
// running scripts that record what they hear: "menu" (the screens' own
// script) and "listener" (of the category "interface").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PKernel.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "tests/engine/interface/FontTestSupport.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"

namespace launchertest {

// The header of a layout: script "menu", a 256 x 128 texture, no light.
inline std::string Header(const std::string& lightLine = "light,off") {
  return "menu\nui.tga,256,128\n" + lightLine + "\n";
}

// A button block of three pictures at one place.
inline std::string Button(const std::string& name, const std::string& numbers, const std::string& words = "") {
  std::string block = "button\n";
  for (int i = 0; i < 3; ++i) block += name + " " + numbers + (words.empty() ? "" : " " + words) + "\n";
  return block;
}

class LauncherInterfaceTest : public rendertest::ResourceTest {
 protected:
  LauncherInterfaceTest() : ResourceTest(EProgram::Launcher) {}

  void SetUp() override {
    ResourceTest::SetUp();
    fonts_ = std::make_unique<CPFontManager>();
    cfg::screenWidth = 1024;
    cfg::screenHeight = 768;
    g_AppActive = true;
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    scripttest::Records().clear();
    GetStringTable().Clear();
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
    fonts_.reset();
    GetStringTable().Clear();
    ResourceTest::TearDown();
    EXPECT_TRUE(g_Interfaces.empty());
  }

  // Writes "<name>1024.int" and loads a new screen of the given class.
  template <class Screen = CPInterface>
  Screen* Load(const std::string& name, const std::string& layout, int32_t order = 0) {
    WriteData("Data/Interface/" + name + "1024.int", layout);
    CPSmartPtr<Screen> screen(new Screen);
    screen->Load(name, order);
    screens_.push_back(CPSmartPtr<CPInterface>(screen.Get()));
    return screen.Get();
  }

  // Activates a screen as the script function does. A screen with a script
  // gives a reference to it, which the test takes back at once.
  static void Activate(CPInterface* screen) {
    screen->AddToScene(CPInterface::kLauncherActivatePriority);
    if (screen->GetScriptPointer()) screen->Release();
  }

  // The font "f": 4 x 6 cells on a 64 x 64 page; "A" and "B" 2 wide
  // (advance 4), "C" 4 wide (advance 6).
  void LoadFont() {
    WriteData("Data/Fonts/fonts.dat", "f\n");
    WriteData("Data/Fonts/f.fnt", fonttest::Fnt(64, 64, 4, 6, {"A\t2", "B\t2", "C\t4"}));
    WriteData("Data/Textures/f.tga", rendertest::SolidTga(64, 64, 0xFFFFFFFF));
    fonts_->Load();
  }

  SPFont* Font(const std::string& name) const {
    const CPSmartPtr<SPFont>* entry = fonts_->GetFonts().Find(name);
    return entry ? entry->Get() : nullptr;
  }

  // Starts "menu" and "listener", which record every command they read.
  void StartScripts() {
    WriteData("Data/Scripts/menu.lua", scripttest::kCommandReader);
    WriteData("Data/Scripts/listener.lua", scripttest::kCommandReader);
    WriteData("Data/Scripts/list.dat", "menu t_interface\nlistener t_interface interface\n");
    scripts_ = new CPScriptManager;
    ASSERT_TRUE(scripts_->LoadList());
    for (const char* name : {"menu", "listener"})
      ASSERT_TRUE(kernel_->AddTask(CPSmartPtr<CPTask>(scripts_->GetScript(name).Get())));
    kernel_->RunPass();
  }

  // What the scripts recorded since the last call, after one kernel pass,
  // without the screens' "add_object" and "delete_object".
  std::vector<std::string> Heard() {
    kernel_->RunPass();
    std::vector<std::string> heard;
    for (const std::string& record : scripttest::Records())
      if (record.rfind("add_object", 0) != 0 && record.rfind("delete_object", 0) != 0) heard.push_back(record);
    scripttest::Records().clear();
    return heard;
  }

  std::unique_ptr<CPFontManager> fonts_;
  CPKernel* kernel_ = nullptr;
  CPScriptManager* scripts_ = nullptr;
  std::vector<CPSmartPtr<CPInterface>> screens_;
};

}  // namespace launchertest
