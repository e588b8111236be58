// The script functions that reach the scene: a script loads a render object,
// places it and draws it every frame through an offscreen renderer, fades
// the screen and gives the object back; the pixels show what it did.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptFunctions.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"

namespace {

using gfx::D3DCOLOR;
using rendertest::SolidTga;
using rendertest::SourceData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kSize = 64;
constexpr D3DCOLOR kRed = 0xFFFF0000, kBlack = 0xFF000000;

// The script: loads the square's ".rdf" with the screen layer as offset,
// then every frame places it at x and draws it; "move", "fade" and
// "release" commands change that.
constexpr const char* kDrawer = R"(
local root = LoadRenderObject("square.rdf", 200)
Record(PointerToString(root), PointerToString(LoadRenderObject("missing.rdf", 0)))
local x = 0
while true do
  while SetNextCommand(globalObject) do
    local command, value = GetCurrentCommand(globalObject), GetCurrentParams(globalObject)
    if command == "move" then x = value + 0 end
    if command == "fade" then SetFade(value) end
    if command == "release" then Release(root) root = nil end
  end
  SetPTransformation(root, x, 0, 0, 0, 0, 0)
  DrawDynamicObject(root)
  Update()
end
)";

class ScriptSceneFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    cfg::ResetToDefaults();
    cfg::screenWidth = kSize;
    cfg::screenHeight = kSize;
    g_AppActive = true;
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    AddScriptFunctionTable(g_GameScriptFunctions);
    scripttest::Records().clear();
    for (const char* name : {"simple.fx", "error.fx", "interface.fx"})
      folder_.Write(std::string("Data/Effects/") + name, SourceData(std::string("Effects/") + name));
    folder_.Write("Data/Textures/error.tga", SourceData("Textures/error.tga"));
    folder_.Write("Data/Textures/red.tga", SolidTga(4, 4, kRed));
    // A triangle over the upper left half of the screen, unlit and red.
    resourcetest::SPMeshRecord square = resourcetest::Triangle("square");
    square.vertices = {resourcetest::Vertex(0, 0, 0.5f), resourcetest::Vertex(kSize, 0, 0.5f),
                       resourcetest::Vertex(0, kSize, 0.5f)};
    const std::vector<uint8_t> mesh = resourcetest::MeshFileBytes({square});
    folder_.Write("Data/Meshes/square.msh", std::vector<unsigned char>(mesh.begin(), mesh.end()));
    folder_.Write("Data/Meshes/square.rdf",
                  "mesh = square.msh\n[square]\neffectfile = interface.fx\ntexturefile1 = red.tga\n");
    folder_.Write("Data/Scripts/drawer.lua", kDrawer);
    win::ClearPathCache();

    kernel_ = new CPKernel;
    render_ = new CPRender();
    render_->SetPriority(CPRender::kPriority);
    ASSERT_TRUE(kernel_->AddTask(render_));
    materials_ = std::make_unique<CPMaterialManager>();
    resources_ = std::make_unique<CPResourceManager>();
    script_ = new CPLuaScript;
    ASSERT_EQ(script_->Load("drawer"), S_OK);
    ASSERT_TRUE(kernel_->AddTask(script_));
  }

  void TearDown() override {
    script_ = nullptr;
    delete kernel_;
    if (render_) render_->Stop();
    render_ = nullptr;
    Collect();
    resources_.reset();
    materials_.reset();
    Collect();
    ClearScriptFunctionTables();
    cfg::ResetToDefaults();
  }

  static void Collect() {
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }

  std::string Passes(int count) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; ++i) kernel_->RunPass();
    return testing::internal::GetCapturedStderr();
  }

  void Send(const std::string& command, const std::string& params) {
    CPScriptManager::SendCommandByObject(script_, command, params);
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    gfx::UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
    return pixels.at(static_cast<size_t>(y * kSize + x)) | 0xFF000000;
  }

  testsupport::TempFolder folder_;
  CPKernel* kernel_ = nullptr;
  CPSmartPtr<CPRender> render_;
  std::unique_ptr<CPMaterialManager> materials_;
  std::unique_ptr<CPResourceManager> resources_;
  CPSmartPtr<CPLuaScript> script_;
};

TEST_F(ScriptSceneFunctions, ALoadedObjectIsPlacedDrawnFadedAndGivenBack) {
  // The object drawn in the first pass shows from the second frame on.
  EXPECT_THAT(Passes(3), Not(HasSubstr("Script Error")));
  ASSERT_EQ(scripttest::Records().size(), 2u);
  EXPECT_EQ(scripttest::Records()[1], "0");  // nothing to load
  auto* root = reinterpret_cast<CPGameObject*>(std::stoll(scripttest::Records()[0]));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, "square");
  EXPECT_EQ(root->GetRefCount(), 1);  // the script's reference only
  EXPECT_EQ(Pixel(4, 4), kRed);
  EXPECT_EQ(Pixel(60, 60), kBlack);
  EXPECT_EQ(Pixel(40, 4), kRed);

  Send("move", "32");
  Passes(2);
  EXPECT_EQ(Pixel(4, 4), kBlack);
  EXPECT_EQ(Pixel(40, 4), kRed);
  EXPECT_FLOAT_EQ(root->worldMatrix._41, 32.0f);

  Send("fade", "0");
  Passes(2);
  EXPECT_EQ(render_->GetFadeLevel(), 0.0f);
  EXPECT_EQ(Pixel(40, 4), kBlack);

  // Released, the object is freed at the end of the pass (a leak otherwise);
  // the script goes on drawing nothing.
  Send("release", "");
  Send("fade", "1");
  EXPECT_THAT(Passes(3), Not(HasSubstr("Script Error")));
  EXPECT_EQ(Pixel(40, 4), kBlack);
  EXPECT_FALSE(script_->IsDead());
}

}  // namespace
