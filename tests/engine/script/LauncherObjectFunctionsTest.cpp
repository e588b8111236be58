// The launcher's script functions on game objects, called from a script on
// the demo crate and walker (written from their readable sources): loading,
// placing, finding children and parents, flags, animations, and drawing the
// crate with its glow and light through an offscreen launcher renderer.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSprite.h"
#include "engine/script/PScriptFunctions.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tools/zrvmesh/MeshSource.h"

namespace {

using gfx::D3DCOLOR;
using rendertest::SolidTga;
using rendertest::SourceData;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The back buffer is kSize by kSize pixels, which Pixel indexes as y * kSize + x.
constexpr int kSize = 64;
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;
// Below the layers of the crate's materials (20 to 22 with the offset 20).
constexpr int32_t kCameraLayer = 19;

// Reads a file from the launcher's source data as raw bytes.
std::string LauncherSource(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Launcher/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LauncherObjectFunctions : public ::testing::Test {
 protected:
  // Config is reset to a kSize square screen. The script tables are rebuilt with the test
  // functions added first. Every data file the crate and walker need is written into the temporary
  // folder before the path cache is cleared.
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    cfg::screenWidth = kSize;
    cfg::screenHeight = kSize;
    g_AppActive = true;
    g_TotalTime = 0;
    ClearScriptFunctionTables();
    AddScriptFunctionTable(scripttest::kTestFunctions);
    AddScriptFunctionTable(GetEngineScriptFunctions());
    scripttest::Records().clear();
    // The stock effects and error texture come from the render tests' data; the launcher's own
    // effects come from its sources.
    for (const char* name : {"simple.fx", "error.fx", "shadow.fx"})
      folder_.Write(std::string("Data/Effects/") + name, SourceData(std::string("Effects/") + name));
    for (const char* name : {"holey.fx", "holey_shadow.fx", "glow.fx"})
      folder_.Write(std::string("Data/Effects/") + name, LauncherSource(std::string("Data/Effects/") + name));
    folder_.Write("Data/Textures/error.tga", SourceData("Textures/error.tga"));
    // Solid 4 by 4 textures, red for the crate and green for its glow, are the colours the drawing
    // test's pixel checks look for.
    folder_.Write("Data/Textures/crate.tga", SolidTga(4, 4, kRed));
    folder_.Write("Data/Textures/glow.tga", SolidTga(4, 4, kGreen));
    for (const char* name : {"crate.rdf", "walker.rdf"})
      folder_.Write(std::string("Data/Meshes/") + name, LauncherSource(std::string("Data/Meshes/") + name));
    folder_.Write("Data/Descriptions/crate.xml", LauncherSource("Data/Descriptions/crate.xml"));
    WriteDemoObjects();
    win::ClearPathCache();

    // The renderer runs as a kernel task. The material, animation and resource managers serve the
    // objects the scripts load.
    kernel_ = new CPKernel;
    render_ = new CPRender();
    render_->SetPriority(CPRender::kPriority);
    ASSERT_TRUE(kernel_->AddTask(render_));
    materials_ = std::make_unique<CPMaterialManager>();
    animations_ = std::make_unique<CPAnimationCache>();
    resources_ = std::make_unique<CPResourceManager>();

    // The camera in front of the crate, looking along +y at its middle.
    camera_ = new CPPerspectiveCamera;
    // The eye sits 4 back along -y at height 0.6 and looks at the crate's middle, with z up.
    camera_->m_vEye = gfx::D3DXVECTOR3(0, -4, 0.6f);
    camera_->m_vTarget = gfx::D3DXVECTOR3(0, 0, 0.6f);
    camera_->m_vUp = gfx::D3DXVECTOR3(0, 0, 1);
    camera_->m_fFieldOfView = 1;
    camera_->m_fNear = 0.5f;
    camera_->m_fFar = 100;
    // Both flags are set so Update builds the view and projection before the camera becomes
    // current.
    camera_->m_bViewChanged = camera_->m_bProjectionChanged = true;
    camera_->Update();
    g_pCurrentCamera = camera_.Get();
    render_->AddToLayer(kCameraLayer, camera_);
  }

  // The crate's physics file and the walker's frame files, from their
  // readable sources by the mesh tool's reader and the engine's writers.
  void WriteDemoObjects() {
    // Each file in MeshSources is converted and named by its stem. A .physics source becomes a
    // .p3d physics file; any other source becomes a .frm frame file.
    const std::filesystem::path sources = std::filesystem::path(ZRV_SOURCE_DIR) / "data/Launcher/MeshSources";
    for (const auto& entry : std::filesystem::directory_iterator(sources)) {
      const std::string name = entry.path().stem().string();
      const std::string text = LauncherSource("MeshSources/" + entry.path().filename().string());
      std::string error;
      CPDataFileWriter out("unused");
      if (entry.path().extension() == ".physics") {
        std::vector<objectfile::SPPhysicsRecord> objects;
        std::vector<objectfile::SPNamedTransform> transforms;
        // A fatal assertion here returns only from this helper; SetUp carries on, but the failure
        // stays recorded.
        ASSERT_TRUE(meshsource::ParsePhysics(text, objects, transforms, error)) << name << ": " << error;
        objectfile::WritePhysicsFile(out, objects, transforms);
        Write("Data/Meshes/" + name + ".p3d", out.GetBuffer());
      } else {
        objectfile::SPAnimatedRecord root;
        ASSERT_TRUE(meshsource::ParseFrame(text, root, error)) << name << ": " << error;
        objectfile::WriteFrameFile(out, root);
        Write("Data/Meshes/" + name + ".frm", out.GetBuffer());
      }
    }
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    folder_.Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  // The camera and script are released, the kernel is deleted, and the renderer is stopped and
  // dropped. Garbage is collected once while the managers exist and again after they are reset.
  // The function tables and config are cleared last, and the program goes back to Game.
  void TearDown() override {
    g_pCurrentCamera = nullptr;
    camera_ = nullptr;
    script_ = nullptr;
    delete kernel_;
    if (render_) render_->Stop();
    render_ = nullptr;
    Collect();
    resources_.reset();
    animations_.reset();
    materials_.reset();
    Collect();
    ClearScriptFunctionTables();
    cfg::ResetToDefaults();
    g_TotalTime = 0;
    SetProgram(EProgram::Game);
  }

  static void Collect() {
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }

  // The script is written as s.lua and loaded by the name s; the kernel runs it from the next
  // pass.
  void Run(const std::string& source) {
    folder_.Write("Data/Scripts/s.lua", source);
    win::ClearPathCache();
    script_ = new CPLuaScript;
    ASSERT_EQ(script_->Load("s"), S_OK);
    ASSERT_TRUE(kernel_->AddTask(script_));
  }

  // The frame counter advances once per pass. Stderr is captured so tests can look for script
  // errors.
  std::string Passes(int count) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; ++i) {
      kernel_->RunPass();
      ++g_FrameCounter;
    }
    return testing::internal::GetCapturedStderr();
  }

  template <class T = CPGameObject>
  T* Recorded(size_t i) {
    // Records hold addresses in decimal as printed by PointerToString; a record of "0" becomes a
    // null pointer.
    return reinterpret_cast<T*>(static_cast<intptr_t>(std::stoll(scripttest::Records().at(i))));
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    gfx::UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
    // Alpha is forced opaque so colour checks ignore the buffer's alpha.
    return pixels.at(static_cast<size_t>(y * kSize + x)) | 0xFF000000;
  }

  testsupport::TempFolder folder_;
  CPKernel* kernel_ = nullptr;
  CPSmartPtr<CPRender> render_;
  std::unique_ptr<CPMaterialManager> materials_;
  std::unique_ptr<CPAnimationCache> animations_;
  std::unique_ptr<CPResourceManager> resources_;
  CPSmartPtr<CPPerspectiveCamera> camera_;
  CPSmartPtr<CPLuaScript> script_;
};

TEST_F(LauncherObjectFunctions, AZeroPlacementGivesTheIdentityParentMatrix) {
  Run(R"(
    local crate = LoadRenderObject("crate.rdf", 20)
    Record(PointerToString(crate))
    local lid = GetChildObject(crate, "lid")
    Record(PointerToString(lid), PointerToString(GetChildObject(crate, "crate")),
           PointerToString(GetParentObject(lid)), PointerToString(GetChildObject(crate, "none")))
    SetPTransformation(crate, 5, 0, 0, 1, 0, 0)
    SetPTransformation(crate, 0, 0, 0, 0, 0, 0)
    SetPTransformation(lid, 1, 2, 3, 0, 0, 0)
    SetVisible(lid, false)
    SetCollision(lid, nil)
  )");
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
  ASSERT_EQ(scripttest::Records().size(), 5u);
  // Its own name finds the object itself; the lid's parent is the crate.
  EXPECT_EQ(scripttest::Records()[2], scripttest::Records()[0]);
  EXPECT_EQ(scripttest::Records()[3], scripttest::Records()[0]);
  // A child name that is not found records "0".
  EXPECT_EQ(scripttest::Records()[4], "0");
  CPSmartPtr<CPGameObject> crate = Recorded(0);
  crate->Release();  // the script's reference
  gfx::D3DXMATRIX identity;
  gfx::D3DXMatrixIdentity(&identity);
  // The later zero placement replaced the earlier one, leaving identity, and the crate is updated
  // and not dirty.
  EXPECT_EQ(crate->parentMatrix, identity);
  EXPECT_TRUE(crate->updated);
  EXPECT_FALSE(crate->IsDirty());
  CPGameObject* lid = Recorded(1);
  gfx::D3DXMATRIX moved;
  gfx::D3DXMatrixTranslation(&moved, 1, 2, 3);
  EXPECT_EQ(lid->parentMatrix, moved);
  EXPECT_FLOAT_EQ(lid->worldMatrix._43, 3 + 1);  // the lid sits 1 up in its parent
  EXPECT_FALSE(lid->visible);
  // SetCollision with nil turns collision off.
  EXPECT_FALSE(lid->collision);
}

TEST_F(LauncherObjectFunctions, TwoArgumentSetAnimationPlaysAtSpeedZero) {
  Run(R"(
    local walker = LoadRenderObject("walker.rdf", 20)
    Record(PointerToString(walker))
    SetAnimation(walker, "wave")
    SetAnimation(GetChildObject(walker, "leg"), "stand", 1, 0, -1, nil)
  )");
  g_TotalTime = 0;
  EXPECT_THAT(Passes(1), Not(HasSubstr("Script Error")));
  CPSmartPtr<CPGameObject> walker = Recorded(0);
  walker->Release();
  ASSERT_EQ(walker->kind, RENDER_PART_ANIMATED);
  CPAnimatedObject* body = walker->GetAnimatedObject();
  CPAnimatedObject* leg = walker->GetChild("leg")->GetAnimatedObject();
  EXPECT_EQ(body->GetCurrentName(), "wave");
  EXPECT_EQ(leg->GetCurrentName(), "stand");
  // A third of a second on, speed 1 is in the second frame; speed 0 stays
  // in the first.
  g_TotalTime = 0.3;
  // Counting vertices is what moves each part to the frame for the time set.
  body->GetVertexCount();
  leg->GetVertexCount();
  EXPECT_EQ(body->GetCurrentFrame(), 0);
  EXPECT_EQ(leg->GetCurrentFrame(), 1);
}

TEST_F(LauncherObjectFunctions, DrawDynamicObjectDrawsTheCrateItsGlowAndItsLight) {
  Run(R"(
    local crate = LoadRenderObject("crate.rdf", 20)
    Record(PointerToString(crate))
    SetPTransformation(crate, 0, 0, 0, 0, 0, 0)
    while true do
      DrawDynamicObject(crate)
      Update()
    end
  )");
  // The script's loop draws the crate and yields on Update, once in each of the two passes.
  EXPECT_THAT(Passes(2), Not(HasSubstr("Script Error")));
  ASSERT_EQ(scripttest::Records().size(), 1u);
  Recorded(0)->Release();  // the script's reference: its loop never ends
  // Pixel 32, 36 falls on the crate's planks, 32, 16 on the glow above them, and 2, 2 on empty
  // background.
  const D3DCOLOR crate = Pixel(32, 36);
  const D3DCOLOR glow = Pixel(32, 16);
  // The red planks, lit by the warm light beside them.
  EXPECT_GT((crate >> 16) & 0xFF, 0x80u) << std::hex << crate;
  EXPECT_LT(crate & 0xFF00, 0x4000u) << std::hex << crate;
  // The green glow above it, added onto the black.
  EXPECT_GT((glow >> 8) & 0xFF, 0x80u) << std::hex << glow;
  EXPECT_LT((glow >> 16) & 0xFF, 0x40u) << std::hex << glow;
  EXPECT_EQ(Pixel(2, 2), kBlack);
  // The crate's light is the device's first light.
  gfx::D3DLIGHT9 light{};
  // The light in device slot 0 must be enabled, a point light, with green diffuse 0.9 at x 1.5.
  ASSERT_EQ(render_->GetDevice()->GetLight(0, &light), gfx::D3D_OK);
  gfx::BOOL enabled = gfx::FALSE;
  render_->GetDevice()->GetLightEnable(0, &enabled);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(light.Type, gfx::D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(light.Diffuse.g, 0.9f);
  EXPECT_FLOAT_EQ(light.Position.x, 1.5f);
}

}  // namespace
