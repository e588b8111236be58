// The renderer's services to the launcher's scene: the screen projection,
// layer transforms, ambient light and lights applied at once, the static
// mesh cache, ground decals and the shared shadow material.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/PGameObject.h"
#include "engine/render/PRender.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

class LauncherRenderServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForDrawing(64);
    SetProgram(EProgram::Launcher);
    cfg::screenWidth = 80;  // not square: the projection uses both sizes
    CopyDemoFiles(folder_, {"simple.fx", "error.fx", "interface.fx", "shadow.fx"}, {"error.tga"});
    ASSERT_TRUE(renderer_.Start());
    render_ = renderer_.render.Get();
  }
  void TearDown() override {
    decal_ = nullptr;
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
  CPRender* render_ = nullptr;
  CPSmartPtr<CPGameObject> decal_;
};

TEST_F(LauncherRenderServices, WorldToScreenPutsTheLookAtPointInTheMiddle) {
  CPPerspectiveCamera camera;
  camera.m_vEye = D3DXVECTOR3(10, 20, 30);
  camera.m_vTarget = D3DXVECTOR3(-5, 7, 2);
  camera.m_vUp = D3DXVECTOR3(0, 0, 1);
  camera.m_fFieldOfView = 0.8f, camera.m_fNear = 1.0f, camera.m_fFar = 500.0f;
  camera.m_bProjectionChanged = camera.m_bViewChanged = true;
  camera.Update();
  render_->SetViewProjection(camera.GetViewProjection());
  D3DXVECTOR3 screen;
  EXPECT_EQ(render_->WorldToScreen(&screen, &camera.m_vTarget), &screen);
  EXPECT_NEAR(screen.x, 40.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 32.0f, 1e-3f);
  EXPECT_EQ(screen.z, 0.0f);
  // The eye itself has w = 0: far off the screen, not a division by zero.
  render_->WorldToScreen(&screen, &camera.m_vEye);
  EXPECT_TRUE(std::isfinite(screen.x));
  EXPECT_LT(screen.x, -1000.0f);
  EXPECT_LT(screen.y, -1000.0f);
}

TEST_F(LauncherRenderServices, ALayerTransformIsKeptOnItsLayer) {
  D3DXMATRIX shift;
  D3DXMatrixTranslation(&shift, 1, 2, 3);
  render_->SetLayerTransform(&shift, 17);
  const SPRenderLayer* layer = render_->FindLayer(17);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->hasTransform);
  EXPECT_EQ(layer->count, 1);
  EXPECT_EQ(layer->transform._42, 2.0f);
}

TEST_F(LauncherRenderServices, AmbientTakesEffectAtOnce) {
  EXPECT_EQ(render_->GetAmbientColour(), 0xFF787878u);
  EXPECT_EQ(render_->GetFogColour(), 0xFF000000u);
  render_->SetAmbient(0xFF102030, 0.1f, 0.2f, 0.3f);
  DWORD ambient = 0;
  render_->GetDevice()->GetRenderState(D3DRS_AMBIENT, &ambient);
  EXPECT_EQ(ambient, 0xFF102030u);
  EXPECT_EQ(render_->GetAmbientVector().y, 0.2f);
  EXPECT_EQ(render_->GetAmbientVector().w, 1.0f);
}

TEST_F(LauncherRenderServices, ApplyLightsSetsThemAndKeepsTheLastDirectionalOne) {
  D3DLIGHT9 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Direction = {0, 0, -1};
  sun.Diffuse = {1, 0.5f, 0, 1};
  D3DLIGHT9 lamp{};
  lamp.Type = D3DLIGHT_POINT;
  lamp.Range = 5;
  render_->AddLight(sun);
  render_->AddLight(lamp);
  render_->ApplyLights();
  EXPECT_EQ(render_->lightCount, 0);
  BOOL on = FALSE;
  IDirect3DDevice9* d = render_->GetDevice();
  d->GetLightEnable(1, &on);
  EXPECT_TRUE(on);
  // Never set: either unknown to the device or off.
  on = TRUE;
  const HRESULT third = d->GetLightEnable(2, &on);
  EXPECT_TRUE(FAILED(third) || !on);
  D3DLIGHT9 set{};
  d->GetLight(1, &set);
  EXPECT_EQ(set.Range, 5.0f);
  EXPECT_EQ(render_->GetDirectionalLight().Diffuse.g, 0.5f);
  // Only a point light now: the directional light stays.
  render_->AddLight(lamp);
  render_->ApplyLights();
  EXPECT_EQ(render_->GetDirectionalLight().Type, D3DLIGHT_DIRECTIONAL);
  d->GetLightEnable(1, &on);
  EXPECT_FALSE(on);
}

TEST_F(LauncherRenderServices, TheMeshCacheIgnoresCaseAndMakesBuffersOnce) {
  const SPVertex vertices[3] = {{0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                {1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                                {0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0}};
  const uint16_t indices[3] = {0, 1, 2};
  render_->ClearMeshCache();  // empty: nothing happens
  std::shared_ptr<SPCachedMesh> rock = render_->GetMesh("Rocks\\BIG.msh", vertices, indices, 3, 3);
  ASSERT_NE(rock, nullptr);
  EXPECT_NE(rock->vertexBuffer, nullptr);
  EXPECT_NE(rock->indexBuffer, nullptr);
  EXPECT_EQ(rock->triangleCount, 1);
  EXPECT_EQ(rock->vertices.size(), 3u);
  EXPECT_EQ(render_->GetMesh("rocks\\big.msh", nullptr, nullptr, 0, 0), rock);
  EXPECT_EQ(render_->GetMeshesMade(), 1);

  render_->ClearMeshCache();
  EXPECT_EQ(render_->GetMeshCacheSize(), 0u);
  std::shared_ptr<SPCachedMesh> again = render_->GetMesh("rocks\\big.msh", vertices, indices, 3, 3);
  EXPECT_EQ(render_->GetMeshesMade(), 2);
  EXPECT_NE(again->vertexBuffer, nullptr);

  // Nothing to put in buffers: a record that draws nothing.
  std::shared_ptr<SPCachedMesh> empty = render_->GetMesh("empty", vertices, indices, 0, 0);
  EXPECT_EQ(empty->vertexBuffer, nullptr);
  EXPECT_EQ(empty->triangleCount, 0);
}

TEST_F(LauncherRenderServices, ABakedCopySharesItsPrototypesRecordWhileTheCacheHoldsIt) {
  const SPVertex vertices[3] = {{0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                                {1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                                {0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0}};
  CPSmartPtr<CPRenderObject> prototype = new CPRenderObject(nullptr);
  prototype->modelVertices.assign(vertices, vertices + 3);
  prototype->worldVertices = prototype->modelVertices;
  prototype->indices = {0, 1, 2};
  prototype->cacheName = "Crate";
  prototype->cacheEntry = render_->GetMesh("Crate", vertices, prototype->indices.data(), 3, 3);
  prototype->SetBaked(true);

  CPSmartPtr<CPRenderObject> copy = new CPRenderObject(nullptr);
  copy->CopyFrom(prototype);
  EXPECT_EQ(copy->cacheEntry, prototype->cacheEntry);
  EXPECT_EQ(render_->GetMeshesMade(), 1);

  // After the level's end the cache has forgotten the record (the
  // prototype still holds its own, buffers and all): a copy gets a new one.
  render_->ClearMeshCache();
  EXPECT_NE(prototype->cacheEntry->vertexBuffer, nullptr);
  CPSmartPtr<CPRenderObject> later = new CPRenderObject(nullptr);
  later->CopyFrom(prototype);
  EXPECT_EQ(render_->GetMeshesMade(), 2);
  ASSERT_NE(later->cacheEntry, nullptr);
  EXPECT_EQ(later->cacheEntry->triangleCount, 1);
  EXPECT_NE(later->cacheEntry->vertexBuffer, nullptr);
  EXPECT_NE(later->cacheEntry, prototype->cacheEntry);
}

TEST_F(LauncherRenderServices, TheShadowMaterialIsSharedOnLayer16) {
  CPSmartPtr<CPMaterial> shadow = render_->GetShadowMaterial();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetLayer(), 16);
  EXPECT_EQ(render_->GetShadowMaterial().Get(), shadow.Get());
}

// The ground: a square of two triangles from (-1.1, -1.1) to (1.1, 1.1),
// its far corner raised.
struct Ground {
  D3DXVECTOR3 vertices[4] = {D3DXVECTOR3(-1.1f, -1.1f, 0), D3DXVECTOR3(1.1f, -1.1f, 0),
                             D3DXVECTOR3(-1.1f, 1.1f, 0), D3DXVECTOR3(1.1f, 1.1f, 0.5f)};
  int32_t indices[12] = {0, 1, 2, 2, 1, 3, 1, 2, 0, 0, 1, 99};
  SPGroundQuery Query(std::initializer_list<int32_t> triangles) const {
    SPGroundQuery q;
    for (int32_t t : triangles) q.triangles[q.count++] = t;
    q.vertices = vertices, q.vertexCount = 4;
    q.indices = indices, q.indexCount = 12;
    return q;
  }
};

CPSmartPtr<CPGameObject> DecalObject() {
  CPSmartPtr<CPGameObject> o = new CPGameObject("car");
  o->kind = RENDER_PART_MESH;
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
  mesh->modelVertices.resize(5);
  mesh->indices.resize(5);
  o->renderPart = mesh.Get();
  o->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 0.5f)));
  return o;
}

TEST_F(LauncherRenderServices, ADecalLiesOnTheListedGroundOnce) {
  decal_ = DecalObject();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Ground ground;
  // Triangle 2 is triangle 0 again; 3 has a vertex outside the mesh; 57 is
  // no triangle.
  render_->AddBoxDecal(decal_, &identity, ground.Query({0, 2, 1, 0, 3, 57, -1}));
  CPRenderObject* mesh = decal_->GetRenderObject();
  ASSERT_EQ(mesh->modelVertices.size(), 6u);
  ASSERT_EQ(mesh->indices.size(), 6u);
  EXPECT_EQ(mesh->indices[5], 5);
  EXPECT_EQ(mesh->worldVertices.size(), 6u);
  // The footprint is the box's bottom enlarged by 0.1: its corners map to
  // (0, 0) and (1, 1), u shifted by -1.
  const SPVertex& first = mesh->modelVertices[0];
  EXPECT_NEAR(first.u, -1.0f, 1e-5f);
  EXPECT_NEAR(first.v, 0.0f, 1e-5f);
  EXPECT_NEAR(first.z, 0.03f, 1e-6f);
  EXPECT_NEAR(std::fabs(first.nz), 1.0f, 1e-5f);
  EXPECT_EQ(first.diffuse, 0xFFFFFFFFu);
  const SPVertex& far = mesh->modelVertices[5];
  EXPECT_NEAR(far.u, 0.0f, 1e-5f);
  EXPECT_NEAR(far.v, 1.0f, 1e-5f);
  EXPECT_NEAR(far.z, 0.53f, 1e-6f);

  // A count beyond the 1000 listed triangles uses the listed ones.
  SPGroundQuery many = ground.Query({1});
  many.count = 5000;
  render_->AddBoxDecal(decal_, &identity, many);
  EXPECT_EQ(mesh->modelVertices.size(), 6u);  // triangle 1, then 999 x triangle 0
}

TEST_F(LauncherRenderServices, AFootprintWithoutBasisLeavesTheDecalAsItWas) {
  decal_ = DecalObject();
  D3DXMATRIX flat{};  // every corner lands on one point
  flat._44 = 1.0f;
  Ground ground;
  render_->AddBoxDecal(decal_, &flat, ground.Query({0}));
  EXPECT_EQ(decal_->GetRenderObject()->modelVertices.size(), 5u);

  // A collapsed u is replaced by the way to the far point.
  D3DXVECTOR2 o(0, 0), u(0, 0), v(0, 1);
  D3DXMATRIX inverse;
  EXPECT_TRUE(CPRender::FitDecalBasis(o, u, v, D3DXVECTOR2(2, 0), &inverse));
  EXPECT_EQ(u.x, 2.0f);
  // u and v along one line beyond each other: u := v, v := to the far point.
  o = D3DXVECTOR2(0, 0), u = D3DXVECTOR2(1, 0), v = D3DXVECTOR2(3, 0);
  EXPECT_TRUE(CPRender::FitDecalBasis(o, u, v, D3DXVECTOR2(0, 2), &inverse));
  EXPECT_EQ(u.x, 3.0f);
  EXPECT_EQ(v.y, 2.0f);
}

}  // namespace
}  // namespace rendertest
