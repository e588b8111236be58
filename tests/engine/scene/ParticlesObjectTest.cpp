// The particle render object: the per-frame motion, growth and expiry of its
// particles, and the squares, texture coordinates and colours it writes.
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticlesObject.h"

namespace {

using gfx::D3DXVECTOR3;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Takes position, size, lifetime, then fade as a bool, age, velocity and growth; the particle is
// value-initialized so any field not set here is zero, and fade becomes the integer flag 0 or 1.
SPParticle Particle(D3DXVECTOR3 position, float size, float lifetime, bool fade = true, float age = 0.0f,
                    D3DXVECTOR3 velocity = {0, 0, 0}, float growth = 0.0f) {
  SPParticle p{};
  p.position = position;
  p.velocity = velocity;
  p.growth = growth;
  p.size = size;
  p.age = age;
  p.lifetime = lifetime;
  p.fade = fade ? 1 : 0;
  return p;
}

class ParticlesObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program is set to the game before each object is made, and the delta starts at 0 so
    // nothing ages until a test sets it.
    SetProgram(EProgram::Game);
    g_FrameDelta = 0.0f;
    object_ = new CPParticlesObject();
  }
  void TearDown() override {
    object_ = nullptr;
    // The object is collected and the delta reset so neither carries over into the next test.
    CollectGarbage();
    g_FrameDelta = 0.0f;
  }

  // Runs the object's frames with the frame time as the timer publishes it.
  void Frames(int count, float dt) {
    // The delta is set once and UpdateParticles runs directly, with no manager or renderer, count
    // times over that same delta.
    g_FrameDelta = dt;
    for (int i = 0; i < count; ++i) object_->UpdateParticles();
  }

  struct Written {
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
  };
  // What the renderer's buffer receives, with room for exactly the counts.
  Written Write(uint16_t baseIndex) {
    // Buffers hold exactly GetVertexCount and GetIndexCount entries, 4 vertices and 6 indices per
    // particle, so the object must write no more than the counts it reports.
    Written w;
    w.vertices.resize(static_cast<size_t>(object_->GetVertexCount()));
    w.indices.resize(static_cast<size_t>(object_->GetIndexCount()));
    object_->WriteGeometry(w.vertices.data(), w.indices.data(), baseIndex);
    return w;
  }

  CPSmartPtr<CPParticlesObject> object_;
};

TEST_F(ParticlesObject, IsANonStaticObjectNamedParticles) {
  EXPECT_EQ(object_->name, "particles");
  // A new object is not static geometry and reports zero vertices and indices until a particle is
  // added.
  EXPECT_FALSE(object_->staticGeometry);
  EXPECT_EQ(object_->GetDescription(), "CPRenderObject - particles");
  EXPECT_EQ(object_->GetVertexCount(), 0);
  EXPECT_EQ(object_->GetIndexCount(), 0);
}

TEST_F(ParticlesObject, TwoParticlesWriteTwoSquaresWithIndicesFromTheBase) {
  object_->AddParticle(Particle({1, 2, 3}, 0.5f, 1.0f, false));
  object_->AddParticle(Particle({-4, 0, 0.25f}, 2.0f, 1.0f, true, 0.5f));
  EXPECT_EQ(object_->GetVertexCount(), 8);
  EXPECT_EQ(object_->GetIndexCount(), 12);

  const Written w = Write(100);
  // Each square is triangles (0, 1, 2) and (0, 2, 3) of its four corners, offset by the base and
  // by 4 per particle: 100 to 103, then 104 to 107.
  EXPECT_THAT(w.indices, ElementsAre(100, 101, 102, 100, 102, 103, 104, 105, 106, 104, 106, 107));

  struct Corner {
    float x, y, z, u, v;
    uint32_t color;
  };
  // Corners run (−, −), (+, −), (+, +), (−, +) from the centre by the size, with matching uv: size
  // 0.5 at (1, 2) gives x 0.5 to 1.5 and y 1.5 to 2.5; the second particle, size 2 at age 0.5 of
  // 1, fades to alpha 128 over black.
  const Corner expected[8] = {
      {0.5f, 1.5f, 3, 0, 0, 0xFFFFFFFF}, {1.5f, 1.5f, 3, 1, 0, 0xFFFFFFFF}, {1.5f, 2.5f, 3, 1, 1, 0xFFFFFFFF},
      {0.5f, 2.5f, 3, 0, 1, 0xFFFFFFFF}, {-6, -2, 0.25f, 0, 0, 0x80000000}, {-2, -2, 0.25f, 1, 0, 0x80000000},
      {-2, 2, 0.25f, 1, 1, 0x80000000},  {-6, 2, 0.25f, 0, 1, 0x80000000},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const SPVertex& v = w.vertices[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(v.x, expected[i].x);
    EXPECT_FLOAT_EQ(v.y, expected[i].y);
    EXPECT_FLOAT_EQ(v.z, expected[i].z);
    EXPECT_EQ(v.u, expected[i].u);
    EXPECT_EQ(v.v, expected[i].v);
    EXPECT_EQ(v.diffuse, expected[i].color);
    // The fields a particle does not need are set all the same: facing the
    // camera, no specular, the same texture coordinates twice.
    EXPECT_EQ(v.nz, 1.0f);
    EXPECT_EQ(v.nx, 0.0f);
    EXPECT_EQ(v.specular, 0u);
    EXPECT_EQ(v.u2, v.u);
    EXPECT_EQ(v.v2, v.v);
  }
}

TEST_F(ParticlesObject, PositionsAreWorldCoordinatesWhateverTheObjectsMatrices) {
  gfx::D3DXMATRIX moved;
  // The object is moved by (10, 20, 30), yet the corners still come from the particle's own
  // position: size 1 at (1, 1) gives corner 0 at (0, 0) and corner 2 at y 2.
  gfx::D3DXMatrixTranslation(&moved, 10, 20, 30);
  object_->Place(moved);
  object_->AddParticle(Particle({1, 1, 0}, 1.0f, 1.0f));
  const Written w = Write(0);
  EXPECT_EQ(w.vertices[0].x, 0.0f);
  EXPECT_EQ(w.vertices[2].y, 2.0f);
  EXPECT_EQ(w.vertices[0].z, 0.0f);
}

TEST_F(ParticlesObject, ASizeBelowZeroTurnsTheSquareOver) {
  object_->AddParticle(Particle({0, 0, 0}, 1.0f, 10.0f, false, 0.0f, {0, 0, 0}, -3.0f));
  Frames(1, 0.5f);
  // Growth −3 over 0.5 takes size 1 to −0.5; the corners are the centre minus and plus the signed
  // size, so corner 0 lands at +0.5.
  ASSERT_FLOAT_EQ(object_->GetParticles()[0].size, -0.5f);
  const Written w = Write(0);
  // Corner 0 is now the top right one, and so on round the square.
  EXPECT_FLOAT_EQ(w.vertices[0].x, 0.5f);
  EXPECT_FLOAT_EQ(w.vertices[0].y, 0.5f);
  EXPECT_FLOAT_EQ(w.vertices[2].x, -0.5f);
  EXPECT_FLOAT_EQ(w.vertices[2].y, -0.5f);
}

struct ColorCase {
  const char* what;
  bool fade;
  float lifetime, age;
  uint32_t color;
};

class ParticleColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParticleColor, FollowsTheAgeOverTheLifetime) {
  const ColorCase& c = GetParam();
  // ColorOf is static and needs no object; the cases fit an alpha of 256 × (1 − age / lifetime),
  // cut to an integer and held at 255, over black while the particle fades.
  EXPECT_EQ(CPParticlesObject::ColorOf(Particle({0, 0, 0}, 1, c.lifetime, c.fade, c.age)), c.color) << c.what;
}

// Age 0.001 of 1 gives 255.74, cut to 255; age 0.998 gives 0.512, cut to 0; once the age reaches
// the lifetime, or the lifetime is 0, the colour is transparent white; a particle that does not
// fade is opaque white at any age.
INSTANTIATE_TEST_SUITE_P(
    Table, ParticleColor,
    ::testing::Values(ColorCase{"not fading: opaque white when young", false, 1.0f, 0.0f, 0xFFFFFFFF},
                      ColorCase{"not fading: opaque white when old", false, 1.0f, 5.0f, 0xFFFFFFFF},
                      ColorCase{"half its life: alpha 128, black", true, 1.0f, 0.5f, 0x80000000},
                      ColorCase{"three quarters: alpha 64", true, 1.0f, 0.75f, 0x40000000},
                      ColorCase{"a quarter of 4 s: alpha 192", true, 4.0f, 1.0f, 0xC0000000},
                      ColorCase{"just born: 255.7 gives 255", true, 1.0f, 0.001f, 0xFF000000},
                      ColorCase{"age 0 is as opaque as the byte allows", true, 1.0f, 0.0f, 0xFF000000},
                      ColorCase{"nearly gone: 0.5 gives 0", true, 1.0f, 0.998f, 0x00000000},
                      ColorCase{"age equals lifetime: transparent white", true, 1.0f, 1.0f, 0x00FFFFFF},
                      ColorCase{"past its lifetime: transparent white", true, 0.3f, 0.4f, 0x00FFFFFF},
                      ColorCase{"lifetime 0: transparent white", true, 0.0f, 0.0f, 0x00FFFFFF}));

// One particle's start, the frames and delta to run, and the expected outcome; position, size and
// age are checked only when the particle is alive.
struct MotionCase {
  const char* what;
  SPParticle start;
  int frames;
  float dt;
  bool alive;
  D3DXVECTOR3 position;
  float size, age;
};

// Joins the object fixture with the table, so each case runs on a fresh object.
class ParticleMotion : public ParticlesObject, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(ParticleMotion, MovesGrowsAgesAndExpires) {
  const MotionCase& c = GetParam();
  object_->AddParticle(c.start);
  Frames(c.frames, c.dt);
  // A removed particle leaves the object with no vertices, so the remaining fields of such a case
  // go unchecked.
  ASSERT_EQ(object_->HasParticles(), c.alive) << c.what;
  if (!c.alive) {
    EXPECT_EQ(object_->GetVertexCount(), 0);
    return;
  }
  const SPParticle& p = object_->GetParticles()[0];
  EXPECT_FLOAT_EQ(p.position.x, c.position.x) << c.what;
  EXPECT_FLOAT_EQ(p.position.y, c.position.y) << c.what;
  EXPECT_FLOAT_EQ(p.position.z, c.position.z) << c.what;
  EXPECT_FLOAT_EQ(p.size, c.size) << c.what;
  EXPECT_FLOAT_EQ(p.age, c.age) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ParticleMotion,
                         ::testing::Values(MotionCase{"moves by dt times its velocity",
                                                      Particle({1, 2, 3}, 1, 5, true, 0, {2, -4, 0.5f}),
                                                      1,
                                                      0.5f,
                                                      true,
                                                      {2, 0, 3.25f},
                                                      1,
                                                      0.5f},
                                           MotionCase{"two frames add up",
                                                      Particle({0, 0, 0}, 1, 5, true, 0, {1, 0, 0}, 2.0f),
                                                      2,
                                                      0.25f,
                                                      true,
                                                      {0.5f, 0, 0},
                                                      2.0f,
                                                      0.5f},
                                           MotionCase{"grows below zero unclamped",
                                                      Particle({0, 0, 0}, 0.5f, 5, true, 0, {0, 0, 0}, -2.0f),
                                                      1,
                                                      0.5f,
                                                      true,
                                                      {0, 0, 0},
                                                      -0.5f,
                                                      0.5f},
                                           MotionCase{"a frame of 0 changes nothing",
                                                      Particle({1, 1, 1}, 1, 5, true, 0.25f, {3, 3, 3}, 1.0f),
                                                      3,
                                                      0.0f,
                                                      true,
                                                      {1, 1, 1},
                                                      1,
                                                      0.25f},
                                           MotionCase{"age equal to the lifetime lives one more frame",
                                                      Particle({0, 0, 0}, 1, 0.5f, true, 0.5f),
                                                      1,
                                                      0.125f,
                                                      true,
                                                      {0, 0, 0},
                                                      1,
                                                      0.625f},
                                           MotionCase{"age past the lifetime at the start: removed",
                                                      Particle({0, 0, 0}, 1, 0.5f, true, 0.625f),
                                                      1,
                                                      0.125f,
                                                      false,
                                                      {},
                                                      0,
                                                      0},
                                           MotionCase{"lifetime 0.3 at frames of 0.125: three frames",
                                                      Particle({0, 0, 0}, 1, 0.3f),
                                                      3,
                                                      0.125f,
                                                      true,
                                                      {0, 0, 0},
                                                      1,
                                                      0.375f},
                                           MotionCase{"lifetime 0.3 at frames of 0.125: gone in the fourth",
                                                      Particle({0, 0, 0}, 1, 0.3f),
                                                      4,
                                                      0.125f,
                                                      false,
                                                      {},
                                                      0,
                                                      0},
                                           MotionCase{"a particle that does not fade expires all the same",
                                                      Particle({0, 0, 0}, 1, 0.1f, false),
                                                      2,
                                                      0.125f,
                                                      false,
                                                      {},
                                                      0,
                                                      0}));

TEST_F(ParticlesObject, ExpiredParticlesLeaveAndTheOthersKeepTheirOrder) {
  object_->AddParticle(Particle({1, 0, 0}, 1, 10));
  object_->AddParticle(Particle({2, 0, 0}, 1, 0.1f));
  object_->AddParticle(Particle({3, 0, 0}, 1, 10));
  object_->AddParticle(Particle({4, 0, 0}, 1, 0.1f));
  object_->AddParticle(Particle({5, 0, 0}, 1, 10));
  // After the first frame the lifetime-0.1 particles are at 0.125, past their lifetime, so the
  // second frame removes them and the three survivors keep their order.
  Frames(2, 0.125f);
  std::vector<float> xs;
  for (const SPParticle& p : object_->GetParticles()) xs.push_back(p.position.x);
  EXPECT_THAT(xs, ElementsAre(1, 3, 5));
  // Three squares left: 12 vertices and 18 indices.
  EXPECT_EQ(object_->GetVertexCount(), 12);
  EXPECT_EQ(object_->GetIndexCount(), 18);

  // FreeParticles empties the object at once, whatever the ages.
  object_->FreeParticles();
  EXPECT_FALSE(object_->HasParticles());
  EXPECT_EQ(object_->GetVertexCount(), 0);
}

}  // namespace
