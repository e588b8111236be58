// The launcher's render parts: the mesh part with its lazy world vertices
// and modifiers, sprites facing the camera within their view angle, lights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

// Builds a vertex at the point with normal (0,0,1), distinct diffuse and specular colours, and
// texture coordinates (0.25, 0.5), so tests can tell whether colours and coordinates pass through
// unchanged.
SPVertex At(float x, float y, float z) {
  return SPVertex{x, y, z, 0, 0, 1, 0x11223344, 0x55667788, 0.25f, 0.5f, 0, 0};
}

// Adds its step to the first texture coordinate; with a scale, multiplies
// it first. Shows which vertices each modifier sees.
class Step : public CPTextureAnimation {
 public:
  Step(float add, float scale) : m_Add(add), m_Scale(scale) {}
  void Update(float) override {}
  // Copies each vertex whole and then replaces only u, so every other field reaches the next
  // modifier as it arrived.
  void Apply(SPVertex* out, const SPVertex* in, int count) override {
    for (int i = 0; i < count; ++i) {
      out[i] = in[i];
      out[i].u = in[i].u * m_Scale + m_Add;
    }
  }
  // Returns a new Step with the same values; the CopyFrom test checks that the copy holds a
  // different pointer.
  CPTextureAnimation* Clone() const override { return new Step(m_Add, m_Scale); }

 private:
  float m_Add, m_Scale;
};

class LauncherRenderParts : public ::testing::Test {
 protected:
  void SetUp() override { SetProgram(EProgram::Launcher); }
  // TearDown clears the global camera, sets the program back to Game, and collects garbage until
  // nothing is pending, for at most six passes.
  void TearDown() override {
    g_pCurrentCamera = nullptr;
    SetProgram(EProgram::Game);
    for (int i = 0; i < 6 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  // An object holding a mesh part with a triangle.
  Object MeshObject() {
    Object o = new CPGameObject("mesh");
    o->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    mesh->modelVertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    // The world copy starts equal to the model, so a write before any move outputs the model
    // positions.
    mesh->worldVertices = mesh->modelVertices;
    mesh->indices = {0, 1, 2};
    o->renderPart = mesh.Get();
    return o;
  }

  std::vector<SPVertex> vertices = std::vector<SPVertex>(8);
  // Indices start as 0xEEEE so a test can see whether any index was written.
  std::vector<uint16_t> indices = std::vector<uint16_t>(8, 0xEEEE);
};

TEST_F(LauncherRenderParts, TheMeshPartWritesWorldVerticesAndShiftedIndices) {
  Object o = MeshObject();
  CPRenderObject* mesh = o->GetRenderObject();
  EXPECT_EQ(mesh->GetSize(), 164);
  EXPECT_EQ(mesh->GetDescription(), "CPRenderObject");
  // Every index is offset by the base and kept to sixteen bits, so 65530 + 10 = 65540 becomes 4.
  mesh->indices = {0, 1, 2, 10};
  // Moving the owner by 5 in x shifts vertex 1 from x 1 to x 6 once the write transforms the
  // model.
  o->SetPosition(D3DXVECTOR3(5, 0, 0));
  o->UpdateTransform();
  mesh->WriteVertices(vertices.data(), indices.data(), 65530);
  EXPECT_EQ(vertices[1].x, 6);
  EXPECT_EQ(vertices[1].diffuse, 0x11223344u);
  EXPECT_EQ(vertices[1].specular, 0x55667788u);
  EXPECT_EQ(indices[0], 65530);
  EXPECT_EQ(indices[3], 4);  // 65530 + 10 wraps
  EXPECT_FALSE(o->updated);  // the part consumed the move
}

TEST_F(LauncherRenderParts, WritesAfterAMoveTransformOnce) {
  Object o = MeshObject();
  CPRenderObject* mesh = o->GetRenderObject();
  o->SetPosition(D3DXVECTOR3(0, 0, 2));
  o->UpdateTransform();
  mesh->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(vertices[0].z, 2);
  // A change of the model that no move follows is not picked up: the second
  // write copies the world vertices of the first.
  mesh->modelVertices[0].z = 100;
  mesh->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(vertices[0].z, 2);
  // The next move makes the write transform the edited model, giving 100 + 3 = 103.
  o->SetPosition(D3DXVECTOR3(0, 0, 3));
  o->UpdateTransform();
  mesh->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(vertices[0].z, 103);
}

// Each Step sees the previous one's output. For vertex 0, u goes 0.25 + 1 = 1.25, then times 10;
// only the output buffer receives the result.
TEST_F(LauncherRenderParts, ModifiersChainInOrderAndLeaveTheWorldCopyAlone) {
  Object o = MeshObject();
  CPRenderObject* mesh = o->GetRenderObject();
  mesh->modifiers.emplace_back(new Step(1, 1));   // u + 1
  mesh->modifiers.emplace_back(new Step(0, 10));  // then times 10
  mesh->modifiersOn = true;
  mesh->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_FLOAT_EQ(vertices[0].u, 12.5f);  // (0.25 + 1) * 10
  EXPECT_FLOAT_EQ(mesh->worldVertices[0].u, 0.25f);
}

TEST_F(LauncherRenderParts, BakedOrEmptyPartsWriteNothing) {
  Object o = MeshObject();
  CPRenderObject* mesh = o->GetRenderObject();
  // A baked part writes no vertices or indices, and it leaves the owner's updated flag set.
  mesh->SetBaked(true);
  mesh->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(indices[0], 0xEEEE);
  EXPECT_TRUE(o->updated);  // not even the world copy is touched

  // A part with no owner writes nothing either, even with indices present.
  CPRenderObject empty(nullptr);
  empty.indices = {0, 1, 2};
  empty.WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(indices[0], 0xEEEE);

  uint16_t first = 0, final = 0;
  std::vector<uint8_t> raw(6);
  // WriteIndices still writes for the baked part. The three 16-bit indices fill six bytes, with
  // raw[2] holding the second index's low byte on a little-endian machine, and final ends at 2.
  mesh->WriteIndices(raw.data(), first, final);
  EXPECT_EQ(raw[2], 1);
  EXPECT_EQ(final, 2);
}

// CopyFrom takes the source's owner and shares its material and cache entry. It keeps the baked
// flag and cache name, copies the model vertices, and gives each modifier a clone of its own. The
// damage parts built on the source are not copied, and the copy is not deformable.
TEST_F(LauncherRenderParts, CopyFromSharesMaterialAndCacheRecordAndClonesModifiers) {
  Object o = MeshObject();
  CPRenderObject* source = o->GetRenderObject();
  CPSmartPtr<CPMaterial> material = new CPMaterial(0, nullptr, nullptr);
  source->SetMaterial(material);
  source->modifiers.emplace_back(new Step(1, 1));
  source->modifiersOn = true;
  source->SetBaked(true);
  source->cacheName = "crate";
  source->cacheEntry = std::make_shared<SPCachedMesh>();
  source->BuildDamageParts();

  CPSmartPtr<CPRenderObject> copy = new CPRenderObject(nullptr);
  copy->CopyFrom(source);
  EXPECT_EQ(copy->GetOwner(), o.Get());
  EXPECT_EQ(copy->GetMaterial(), material);
  EXPECT_TRUE(copy->IsBaked());
  EXPECT_EQ(copy->cacheName, "crate");
  EXPECT_EQ(copy->cacheEntry, source->cacheEntry);
  ASSERT_EQ(copy->modifiers.size(), 1u);
  EXPECT_NE(copy->modifiers[0].get(), source->modifiers[0].get());
  EXPECT_EQ(copy->modelVertices.size(), 3u);
  EXPECT_FALSE(copy->IsDeformable());
  EXPECT_TRUE(copy->GetDamageParts().empty());
}

TEST_F(LauncherRenderParts, TransformVerticesMovesTheModelOnly) {
  Object o = MeshObject();
  CPRenderObject* mesh = o->GetRenderObject();
  D3DXMATRIX m;
  gfx::D3DXMatrixScaling(&m, 2, 2, 2);
  m._43 = 1;
  // Scaling by 2 and moving z by 1 turns vertex 1 from (1,0,0) into (2,0,1). Its normal takes the
  // scale but not the translation, ending at nz 2, and the world copy still has x 1.
  mesh->TransformVertices(m);
  EXPECT_EQ(mesh->modelVertices[1].x, 2);
  EXPECT_EQ(mesh->modelVertices[1].z, 1);
  EXPECT_EQ(mesh->modelVertices[1].nz, 2);  // not renormalised
  EXPECT_EQ(mesh->worldVertices[1].x, 1);
}

// ---- sprites -----------------------------------------------------------------------------------

class Sprites : public LauncherRenderParts {
 protected:
  // Every sprite test has a perspective camera as the current camera, and a sprite of half size 1
  // with axis +x held by "glow", a child of "root".
  void SetUp() override {
    LauncherRenderParts::SetUp();
    camera = new CPPerspectiveCamera;
    g_pCurrentCamera = camera.Get();
    root = new CPGameObject("root");
    holder = new CPGameObject("glow");
    holder->kind = RENDER_PART_SPRITE;
    sprite = new CPSprite(1.0f);
    sprite->SetOwner(holder.Get());
    sprite->axis = D3DXVECTOR3(1, 0, 0);
    holder->renderPart = sprite.Get();
    root->AddChild(holder);
    root->UpdateTransform();
  }
  void TearDown() override {
    sprite = nullptr;
    LauncherRenderParts::TearDown();
  }
  // The camera in the ground plane at the angle from the x axis, high up.
  void LookFrom(float angle) {
    // The eye sits 10 from the origin in the ground plane at the given angle and 50 up, looking at
    // the origin with z up. Both changed flags are set so that Update rebuilds the view and the
    // projection.
    camera->m_vEye = D3DXVECTOR3(10 * std::cos(angle), 10 * std::sin(angle), 50);
    camera->m_vTarget = D3DXVECTOR3(0, 0, 0);
    camera->m_vUp = D3DXVECTOR3(0, 0, 1);
    camera->m_fFieldOfView = 1;
    camera->m_fNear = 1;
    camera->m_fFar = 100;
    camera->m_bViewChanged = camera->m_bProjectionChanged = true;
    camera->Update();
  }

  CPSmartPtr<CPPerspectiveCamera> camera;
  Object root, holder;
  CPSmartPtr<CPSprite> sprite;
};

TEST_F(Sprites, TheViewAngleDecidesVisibilityAndGrey) {
  struct Case {
    float viewAngle;
    float cameraAngle;
    bool visible;
    uint32_t colour;
  };
  // A negative view angle, seen here from along the axis, sets each colour byte to |viewAngle| ×
  // 255 kept to eight bits: -0.1 gives 25, -0.5 gives 127, and -2 gives 510, which wraps to 254.
  // -0.05 hides the sprite. A positive angle hides it once the camera leaves that angle around the
  // axis and dims it near the edge; zero shows it at full colour.
  const Case cases[] = {
      {-0.05f, 0, false, 0},        {-0.1f, 0, true, 0x19191919},
      {-0.5f, 0, true, 0x7F7F7F7F}, {-1.0f, 0, true, 0xFFFFFFFF},
      {-2.0f, 0, true, 0xFEFEFEFE}, {0.0f, 2.5f, true, 0xFFFFFFFF},
      {0.5f, 0, true, 0xFFFFFFFF},  {0.5f, 0.4999f, true, 0x4C4C4C4C},
      {0.5f, 0.51f, false, 0},      {0.5f, -0.25f, true, 0xA5A5A5A5},
      {0.5f, 3.0f, false, 0},
  };
  for (const Case& c : cases) {
    // Counting the vertices overwrites colour with the grey, so it is reset to white before each
    // case.
    sprite->colour = 0xFFFFFFFF;
    sprite->viewAngle = c.viewAngle;
    LookFrom(c.cameraAngle);
    EXPECT_EQ(sprite->GetVertexCount(), c.visible ? 4 : 0) << c.viewAngle << " " << c.cameraAngle;
    EXPECT_EQ(sprite->GetIndexCount(), c.visible ? 6 : 0);
    if (c.visible) {
      EXPECT_EQ(sprite->colour, c.colour) << c.viewAngle << " " << c.cameraAngle;
    }
  }
}

TEST_F(Sprites, TheAxisTurnsWithTheRootObject) {
  // The axis +x and a camera along +y lie a quarter turn apart, beyond the 0.2 view angle. Turning
  // the root a quarter turn about z brings the axis onto +y and the sprite shows, so the axis
  // turns with its ancestors.
  sprite->viewAngle = 0.2f;
  LookFrom(gfx::D3DX_PI / 2);  // along +y
  EXPECT_EQ(sprite->GetVertexCount(), 0);
  D3DXQUATERNION quarter;
  const D3DXVECTOR3 up(0, 0, 1);
  gfx::D3DXQuaternionRotationAxis(&quarter, &up, gfx::D3DX_PI / 2);
  root->SetRotation(quarter);
  root->UpdateTransform();
  EXPECT_EQ(sprite->GetVertexCount(), 4);
}

TEST_F(Sprites, WithoutOwnerOrCameraNothingIsCountedOrWritten) {
  // Without a current camera, nothing is counted or written; without an owner, the index count is
  // zero as well.
  g_pCurrentCamera = nullptr;
  EXPECT_EQ(sprite->GetVertexCount(), 0);
  sprite->WriteVertices(vertices.data(), indices.data(), 0);
  EXPECT_EQ(indices[0], 0xEEEE);
  g_pCurrentCamera = camera.Get();
  sprite->SetOwner(nullptr);
  EXPECT_EQ(sprite->GetIndexCount(), 0);
}

TEST_F(Sprites, TheQuadFacesTheCameraAtTheOwner) {
  holder->SetPosition(D3DXVECTOR3(2, 3, 4));
  holder->UpdateTransform();
  LookFrom(0);
  sprite->textureRect[0] = 0.1f;
  sprite->textureRect[1] = 0.2f;
  sprite->textureRect[2] = 0.3f;
  sprite->textureRect[3] = 0.4f;
  sprite->colour = 0x80FFFFFF;
  // The quad is written at base index 100. Its corners lie √2 from the owner's world position, as
  // the corners of a square of half size 1, in the plane facing the camera's view direction. Each
  // corner carries the colour with its alpha.
  sprite->WriteVertices(vertices.data(), indices.data(), 100);

  const D3DXVECTOR3 centre(2, 3, 4);
  D3DXVECTOR3 toEye = camera->m_vEye - D3DXVECTOR3(0, 0, 0);
  gfx::D3DXVec3Normalize(&toEye, &toEye);
  for (int i = 0; i < 4; ++i) {
    D3DXVECTOR3 corner(vertices[i].x, vertices[i].y, vertices[i].z);
    D3DXVECTOR3 offset = corner - centre;
    EXPECT_NEAR(gfx::D3DXVec3Length(&offset), std::sqrt(2.0f), 1e-4) << i;
    EXPECT_NEAR(gfx::D3DXVec3Dot(&offset, &toEye), 0, 1e-4) << i;  // in the view plane
    EXPECT_EQ(vertices[i].diffuse, 0x80FFFFFFu);
  }
  EXPECT_EQ(vertices[0].u, 0.1f);
  EXPECT_EQ(vertices[0].v, 0.2f);
  EXPECT_EQ(vertices[2].u, 0.3f);
  EXPECT_EQ(vertices[2].v, 0.4f);
  EXPECT_EQ(vertices[3].u, 0.1f);
  // Corner 0 takes the rect's first u,v pair and corner 2 the second. The two triangles are 0,2,1
  // and 0,3,2, shifted by the base.
  EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
            (std::vector<uint16_t>{100, 102, 101, 100, 103, 102}));
}

TEST_F(LauncherRenderParts, ALightMovesToItsOwnerAndKeepsTheRest) {
  Object lamp = new CPGameObject("lamp");
  CPSmartPtr<CPLight> light = new CPLight;
  EXPECT_EQ(light->GetSize(), 116);
  EXPECT_EQ(light->light.Range, 0);
  light->SetOwner(lamp.Get());
  light->light.Type = gfx::D3DLIGHT_POINT;
  light->light.Range = 25;
  light->light.Direction.x = 1;
  lamp->SetPosition(D3DXVECTOR3(4, 5, 6));
  lamp->UpdateTransform();
  // Update copies the owner's world position into the light record and returns that record. The
  // range, type and direction set by hand stay as they were.
  const gfx::D3DLIGHT9* record = light->Update();
  EXPECT_EQ(record, &light->light);
  EXPECT_EQ(record->Position.x, 4);
  EXPECT_EQ(record->Position.z, 6);
  EXPECT_EQ(record->Range, 25);
  EXPECT_EQ(record->Direction.x, 1);
}

}  // namespace
