// A racer drawn offscreen through the race camera's first view: its colour
// at the picture's centre and its shadow decal darkening the flat road
// around it, and no decal once the camera looks at a point more than 100
// units away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PEffect.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTexture.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSprite.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tools/zrvmesh/MeshSource.h"

namespace {

using gfx::D3DCOLOR;
using gfx::D3DXVECTOR3;

constexpr int kSize = 64;
constexpr D3DCOLOR kRoad = 0xFFFFFFFF, kCar = 0xFFFF0000;
constexpr int32_t kRoadLayer = 17;
constexpr int32_t kCarLayer = 20;
// The road's half side and its cells.
constexpr int kCells = 16;
constexpr float kRoadHalf = 8.0f;

// Unlit vertex colours with depth, so the test needs no lights.
constexpr const char* kFlatEffect = R"(
technique Flat
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = None;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
    }
}
)";

SPVertex Vertex(float x, float y, float z, D3DCOLOR colour) {
  SPVertex v{};
  v.x = x, v.y = y, v.z = z, v.nz = 1.0f, v.diffuse = colour;
  return v;
}

class RacerPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
    rendertest::CopyDemoFiles(folder_, {"simple.fx", "error.fx", "shadow.fx"}, {"error.tga"});
    folder_.Write("Data/Effects/flat.fx", kFlatEffect);
    ASSERT_TRUE(renderer_.Start());
    level_ = std::make_unique<CPLevel>();
    world_ = new CPPhysicWorld();
    road_ = Road();
    racer_ = Car();
    racer_->shadowObject = Shadow();
    level_->viewedRacer = racer_.Get();
    camera_ = new CPCamera();
    camera_->AddViewToLayer(CPCamera::kViewLayer);
    camera_->AddSecondViewToLayer(CPCamera::kSecondViewLayer);
  }
  void TearDown() override {
    camera_ = nullptr;
    racer_ = nullptr;
    road_ = nullptr;
    world_ = nullptr;
    level_.reset();
    ReleaseRaceSingletons();
    g_pCurrentCamera = nullptr;
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  CPSmartPtr<CPMaterial> Flat(int32_t layer) {
    return renderer_.materials->GetMaterial(layer, "flat.fx", {});
  }

  // A flat white road of 16 x 16 cells, two triangles each, cell by cell
  // along x then y; also the collision world's road.
  CPSmartPtr<CPGameObject> Road() {
    CPSmartPtr<CPGameObject> road = new CPGameObject("road");
    road->kind = RENDER_PART_MESH;
    road->shadow = false;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
    const float cell = 2.0f * kRoadHalf / kCells;
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        const float x0 = -kRoadHalf + cell * static_cast<float>(x),
                    y0 = -kRoadHalf + cell * static_cast<float>(y);
        const auto base = static_cast<uint16_t>(mesh->modelVertices.size());
        for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {cell, 0.0f}, {0.0f, cell}, {cell, cell}})
          mesh->modelVertices.push_back(Vertex(x0 + dx, y0 + dy, 0.0f, kRoad));
        for (uint16_t i : {0, 1, 2, 2, 1, 3}) mesh->indices.push_back(static_cast<uint16_t>(base + i));
      }
    mesh->worldVertices = mesh->modelVertices;
    mesh->SetMaterial(Flat(kRoadLayer));
    road->renderPart = mesh.Get();
    road->SetPosition(D3DXVECTOR3(0, 0, 0));
    road->UpdateTransform();
    world_->BuildGrid(mesh);
    return road;
  }

  // The triangles of the cells under the square of that half side around
  // the origin.
  static std::vector<int32_t> TrianglesUnder(float half) {
    std::vector<int32_t> out;
    const float cell = 2.0f * kRoadHalf / kCells;
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        const float x0 = -kRoadHalf + cell * static_cast<float>(x),
                    y0 = -kRoadHalf + cell * static_cast<float>(y);
        if (x0 + cell <= -half || x0 >= half || y0 + cell <= -half || y0 >= half) continue;
        const int32_t first = 2 * (y * kCells + x);
        out.push_back(first);
        out.push_back(first + 1);
      }
    return out;
  }

  // A red box of 2 x 4 x 1 standing on the road at the origin.
  CPSmartPtr<CPPlayer> Car() {
    CPSmartPtr<CPPlayer> racer = new CPPlayer();
    racer->kind = RENDER_PART_MESH;
    racer->shadow = false;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(racer.Get());
    const float hx = 1.0f, hy = 2.0f, top = 1.0f;
    for (float z : {0.05f, top})
      for (float y : {-hy, hy})
        for (float x : {-hx, hx}) mesh->modelVertices.push_back(Vertex(x, y, z, kCar));
    // The top and the four sides.
    const uint16_t faces[] = {4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5, 2, 3, 6,
                              6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 3, 5, 5, 3, 7};
    mesh->indices.assign(std::begin(faces), std::end(faces));
    mesh->worldVertices = mesh->modelVertices;
    mesh->SetMaterial(Flat(kCarLayer));
    racer->renderPart = mesh.Get();
    racer->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0.5f), D3DXVECTOR3(hx, hy, 0.5f)));
    racer->physicData = new CPPhysicData(racer.Get());
    racer->SetPosition(D3DXVECTOR3(0, 0, 0));
    racer->UpdateTransform();
    return racer;
  }

  // The shadow: a mesh of the shadow material whose box is 3 x 5 units.
  CPSmartPtr<CPGameObject> Shadow() {
    CPSmartPtr<CPGameObject> shadow = new CPGameObject("shadow");
    shadow->kind = RENDER_PART_MESH;
    shadow->shadow = false;
    shadow->staticGeometry = false;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(shadow.Get());
    mesh->SetMaterial(renderer_.materials->GetMaterial(120, "shadow.fx", {"error.tga"}));
    shadow->renderPart = mesh.Get();
    shadow->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.5f, 2.5f, 0.5f)));
    shadow->SetPosition(D3DXVECTOR3(0, 0, 0));
    shadow->UpdateTransform();
    return shadow;
  }

  // The chase view looking down at the point by 0.6 rad from the distance.
  void Aim(const D3DXVECTOR3& at, float distance = 12.0f, float fieldOfView = 60.0f) {
    camera_->SetHeading(0.0f);
    camera_->SetPitch(0.0f);
    camera_->SetDistance(distance);
    camera_->SetFieldOfView(fieldOfView);
    camera_->SetTargetFieldOfView(fieldOfView);
    camera_->SetRollTarget(0.6f);
    camera_->SetFollowPoint(at);
    g_FrameDelta = 0.1f;
    for (int i = 0; i < 60; ++i) camera_->Update();
  }

  void Frame() {
    CPSmartPtr<CPRenderBlock> block = renderer_.render->GetRenderBlock();
    block->AddObject(road_);
    racer_->Draw(block, camera_);
    renderer_.render->Update();
    ++g_FrameCounter;
  }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  std::unique_ptr<CPLevel> level_;
  CPSmartPtr<CPPhysicWorld> world_;
  CPSmartPtr<CPGameObject> road_;
  CPSmartPtr<CPPlayer> racer_;
  CPSmartPtr<CPCamera> camera_;
};

// The level triangles the collision world would list under the car.
void SetContactTriangles(CPPhysicData& holder, const std::vector<int32_t>& triangles) {
  std::copy(triangles.begin(), triangles.end(), holder.ContactTriangleBuffer());
  holder.SetContactCount(static_cast<int32_t>(triangles.size()));
}

bool Reddish(D3DCOLOR c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 200 && g < 60 && b < 60;
}
int Brightness(D3DCOLOR c) {
  return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
}

TEST_F(RacerPicture, TheRacerAndItsShadowDecalThroughTheFirstView) {
  SetContactTriangles(*racer_->physicData, TrianglesUnder(2.5f));
  Aim(D3DXVECTOR3(0, 0, 0.5f));
  Frame();
  EXPECT_TRUE(Reddish(renderer_.Pixel(kSize / 2, kSize / 2)))
      << std::hex << renderer_.Pixel(kSize / 2, kSize / 2);
  // The road far from the car is white; beside the car the shadow halves it.
  EXPECT_EQ(renderer_.Pixel(2, kSize - 3) | 0xFF000000, kRoad);
  int shaded = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int b = Brightness(renderer_.Pixel(x, y));
      if (b > 300 && b < 500) ++shaded;
    }
  EXPECT_GT(shaded, 20);

  // From 105 units away, through a narrow lens, the car is still in view
  // but no decal is cut.
  CPRenderObject* decal = racer_->shadowObject->GetRenderObject();
  decal->modelVertices.clear();
  decal->worldVertices.clear();
  decal->indices.clear();
  Aim(D3DXVECTOR3(0, 0, 0.5f), 105.0f, 10.0f);
  Frame();
  EXPECT_TRUE(Reddish(renderer_.Pixel(kSize / 2, kSize / 2)))
      << std::hex << renderer_.Pixel(kSize / 2, kSize / 2);
  EXPECT_TRUE(decal->modelVertices.empty());
}

// The flag the level loader sets on what it places stands on the object
// and on its levels of detail after the object itself, and on theirs.
bool FlagSetWithItsParts(const CPGameObject& object) {
  if (!object.staticGeometry) return false;
  for (size_t i = 1; i < object.GetLodCount(); ++i) {
    const CPGameObject* lod = object.GetLodObject(i);
    if (lod && lod != &object && !FlagSetWithItsParts(*lod)) return false;
  }
  return true;
}

TEST_F(RacerPicture, CreateShadowLoadsTheShadowMeshWithTheCarsShadowTexture) {
  // The demo crate's physics object (it has a body description) as
  // "shadow.rdf".
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Launcher/MeshSources/crate.physics");
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<objectfile::SPPhysicsRecord> objects;
  std::vector<objectfile::SPNamedTransform> transforms;
  std::string error;
  ASSERT_TRUE(meshsource::ParsePhysics(text.str(), objects, transforms, error)) << error;
  CPDataFileWriter out("unused");
  objectfile::WritePhysicsFile(out, objects, transforms);
  folder_.Write("Data/Meshes/crate.p3d", out.GetBuffer());
  folder_.Write("Data/Meshes/shadow.rdf", "mesh = crate.p3d\nlod = shadowfar.rdf, 50\nlod = null, 100\n");
  // The far shadow fades, so it loads with the flag clear.
  folder_.Write("Data/Meshes/shadowfar.rdf", "mesh = crate.p3d\n[crate]\nvertexeffect = fade 10\n");
  folder_.Write("Data/Textures/carshadow.tga", rendertest::SolidTga(4, 4, 0xFF202020));
  win::ClearPathCache();
  auto resources = std::make_unique<CPResourceManager>();
  ASSERT_FALSE(resources->LoadRenderObject("shadowfar.rdf", 120)->staticGeometry);

  CPSmartPtr<CPCar> car = new CPCar(racer_.Get());
  car->shadowName = "carshadow.tga";
  racer_->SetCar(CPSmartPtr<CPAbstractObject>(car.Get()));
  racer_->shadowObject = nullptr;
  racer_->wrecked = true;
  racer_->deathReported = true;
  EXPECT_TRUE(racer_->CreateShadow());
  EXPECT_FALSE(racer_->wrecked);
  EXPECT_FALSE(racer_->deathReported);
  CPSmartPtr<CPGameObject> shadow = racer_->shadowObject;
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->physicData, nullptr);
  EXPECT_TRUE(shadow->visible);
  ASSERT_EQ(shadow->GetLodCount(), 3u);
  ASSERT_NE(shadow->GetLodObject(1), nullptr);
  EXPECT_TRUE(FlagSetWithItsParts(*shadow));
  CPRenderObject* mesh = shadow->GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->IsBaked());
  CPSmartPtr<CPMaterial> material = mesh->GetMaterial();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->GetLayer(), 120);
  EXPECT_EQ(material->GetEffect()->GetName(), "shadow.fx");
  ASSERT_EQ(material->GetTextureBlock()->GetCount(), 1);
  EXPECT_EQ(material->GetTextureBlock()->GetTexture(0)->GetName(), "carshadow.tga");

  // Without a mesh to load the racer keeps no shadow, and still starts over.
  racer_->wrecked = true;
  std::filesystem::remove(folder_.Path() / "Data/Meshes/shadow.rdf");
  win::ClearPathCache();
  racer_->shadowObject = nullptr;
  shadow = nullptr;
  material = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(racer_->CreateShadow());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(racer_->wrecked);
  racer_->SetCar(nullptr);
  car = nullptr;
  resources.reset();
}

}  // namespace
