// D3DX math against hand-computed values: row vectors (translation in the
// fourth row), left-handed view and projection.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/DxErr.h"

namespace {

using namespace gfx;

// Checks the D3DX math layer against values worked out by hand, with row vectors, so a point
// transforms as p * M and a product A * B applies A first. ExpectMatrix and ExpectVector compare
// element by element within an absolute tolerance, naming the failing row and column. The tests
// cover transforms, rotations and quaternions, view and projection matrices, inverse and
// determinant, shadow and reflection, vectors and planes, strided array transforms, colour
// packing, error names from DxErr and vertex format sizes.
constexpr float kEps = 1e-5f;

void ExpectMatrix(const D3DXMATRIX& m, const D3DXMATRIX& expected, float eps = kEps) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m.m[r][c], expected.m[r][c], eps) << "row " << r << " column " << c;
}

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(D3DXMath, TranslationIsTheFourthRowAndPointsAreRowVectors) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  EXPECT_EQ(t._41, 1.0f);
  EXPECT_EQ(t._42, 2.0f);
  EXPECT_EQ(t._43, 3.0f);
  EXPECT_EQ(t._14, 0.0f);
  D3DXVECTOR3 p(10, 20, 30), out;
  D3DXVec3TransformCoord(&out, &p, &t);
  // With the translation in the fourth row and w = 1, (10, 20, 30) gains (1, 2, 3).
  ExpectVector(out, 11, 22, 33);
  D3DXVec3TransformNormal(&out, &p, &t);  // directions ignore translation
  // TransformNormal takes w = 0, so the fourth row drops out.
  ExpectVector(out, 10, 20, 30);
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirst) {
  D3DXMATRIX scale, move, both;
  D3DXMatrixScaling(&scale, 2, 2, 2);
  D3DXMatrixTranslation(&move, 1, 0, 0);
  D3DXMatrixMultiply(&both, &scale, &move);  // scale, then move
  D3DXVECTOR3 p(1, 1, 1), out;
  D3DXVec3TransformCoord(&out, &p, &both);
  // Scale first: (1, 1, 1) becomes (2, 2, 2), then moving 1 along x gives (3, 2, 2).
  ExpectVector(out, 3, 2, 2);
  D3DXMatrixMultiply(&both, &move, &scale);  // move, then scale
  D3DXVec3TransformCoord(&out, &p, &both);
  // Move first: (2, 1, 1), then doubling gives (4, 2, 2).
  ExpectVector(out, 4, 2, 2);
  // operator* must agree with D3DXMatrixMultiply, operands in the same order.
  ExpectMatrix(move * scale, both);
}

TEST(D3DXMath, RotationsAreLeftHanded) {
  // Looking along +z with y up, a positive angle about z turns x towards y;
  // about y it turns z towards x; about x it turns y towards z.
  D3DXMATRIX r;
  D3DXVECTOR3 out, x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  D3DXMatrixRotationZ(&r, D3DX_PI / 2);
  D3DXVec3TransformCoord(&out, &x, &r);
  // A quarter turn about z maps +x to +y.
  ExpectVector(out, 0, 1, 0);
  D3DXMatrixRotationY(&r, D3DX_PI / 2);
  D3DXVec3TransformCoord(&out, &z, &r);
  ExpectVector(out, 1, 0, 0);
  D3DXMatrixRotationX(&r, D3DX_PI / 2);
  D3DXVec3TransformCoord(&out, &y, &r);
  ExpectVector(out, 0, 0, 1);
  // The axis form agrees with the named axes.
  D3DXMATRIX a;
  D3DXVECTOR3 axis(0, 0, 5);
  // The axis need not be unit length: (0, 0, 5) must give the same matrix as a rotation about z.
  D3DXMatrixRotationAxis(&a, &axis, 0.7f);
  D3DXMatrixRotationZ(&r, 0.7f);
  ExpectMatrix(a, r);
}

TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw) {
  const float yaw = 0.3f, pitch = -0.8f, roll = 1.1f;
  D3DXMATRIX ypr, rz, rx, ry;
  D3DXMatrixRotationYawPitchRoll(&ypr, yaw, pitch, roll);
  D3DXMatrixRotationZ(&rz, roll);
  D3DXMatrixRotationX(&rx, pitch);
  D3DXMatrixRotationY(&ry, yaw);
  // Roll about z applies first, then pitch about x, then yaw about y, as the row-vector product
  // reads from left to right.
  ExpectMatrix(ypr, rz * rx * ry);
  // The quaternion forms give the same rotation.
  D3DXQUATERNION q, back;
  D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
  D3DXMATRIX fromQ;
  D3DXMatrixRotationQuaternion(&fromQ, &q);
  ExpectMatrix(fromQ, ypr);
  D3DXQuaternionRotationMatrix(&back, &ypr);
  // q and -q are the same rotation, so the sign of back is matched to q before the components are
  // compared.
  if (back.w * q.w < 0) back = D3DXQUATERNION(-back.x, -back.y, -back.z, -back.w);
  EXPECT_NEAR(back.x, q.x, kEps);
  EXPECT_NEAR(back.y, q.y, kEps);
  EXPECT_NEAR(back.z, q.z, kEps);
  EXPECT_NEAR(back.w, q.w, kEps);
}

TEST(D3DXMath, QuaternionAxisAndProductOrder) {
  D3DXQUATERNION q, a, b, ab;
  D3DXVECTOR3 zAxis(0, 0, 1), xAxis(1, 0, 0);
  D3DXQuaternionRotationAxis(&q, &zAxis, D3DX_PI / 2);
  // Angle t about a unit axis gives the axis times sin(t / 2) and w = cos(t / 2); for a quarter
  // turn both are sin(pi / 4), about 0.7071.
  EXPECT_NEAR(q.z, std::sin(D3DX_PI / 4), kEps);
  EXPECT_NEAR(q.w, std::cos(D3DX_PI / 4), kEps);
  D3DXQuaternionRotationAxis(&a, &zAxis, 0.4f);
  D3DXQuaternionRotationAxis(&b, &xAxis, 0.9f);
  D3DXQuaternionMultiply(&ab, &a, &b);  // a, then b: as the matrices multiply
  D3DXMATRIX ma, mb, mab;
  D3DXMatrixRotationQuaternion(&ma, &a);
  D3DXMatrixRotationQuaternion(&mb, &b);
  D3DXMatrixRotationQuaternion(&mab, &ab);
  // The quaternion product matches the matrix product in the same order, ma then mb.
  ExpectMatrix(mab, ma * mb);
  D3DXQUATERNION half;
  D3DXQUATERNION identity(0, 0, 0, 1);
  D3DXQuaternionSlerp(&half, &identity, &q, 0.5f);
  // Halfway from identity to a quarter turn about z is an eighth turn, so z = sin(pi / 8), about
  // 0.3827.
  EXPECT_NEAR(half.z, std::sin(D3DX_PI / 8), kEps);
}

TEST(D3DXMath, LookAtLHPutsTheTargetOnPlusZ) {
  D3DXMATRIX view;
  D3DXVECTOR3 eye(0, 0, 14.5f), at(0, 0, 0), up(0, -1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // Looking down -z with y down: by hand, z axis (0, 0, -1), x axis
  // up x z = (1, 0, 0), y axis z x x = (0, -1, 0); the target is 14.5 ahead.
  D3DXMATRIX expected(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 14.5f, 1);
  // The fourth row holds minus each axis dotted with the eye: only the z axis (0, 0, -1) meets eye
  // (0, 0, 14.5), giving 14.5.
  ExpectMatrix(view, expected);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &at, &view);
  // The target, 14.5 units ahead of the eye, lands at z = 14.5 in view space.
  ExpectVector(out, 0, 0, 14.5f);
}

TEST(D3DXMath, PerspectiveFovLHMapsNearAndFarToZeroAndOne) {
  D3DXMATRIX p;
  D3DXMatrixPerspectiveFovLH(&p, 1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f);
  // yScale = 1 / tan(fov / 2); for this fov, about 63 degrees, it is about 1.63.
  const float yScale = 1.0f / std::tan(1.0995574f / 2);
  EXPECT_NEAR(p._22, yScale, kEps);
  // xScale = yScale / aspect, and dividing by 4/3 is multiplying by 0.75.
  EXPECT_NEAR(p._11, yScale * 0.75f, kEps);
  // With near 0.1 and far 1000, _33 = far / (far - near) = 1000 / 999.9 and _43 = -near * _33.
  EXPECT_NEAR(p._33, 1000.0f / 999.9f, kEps);
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_NEAR(p._43, -0.1f * 1000.0f / 999.9f, kEps);
  // _34 = 1 and _44 = 0 copy view-space z into w, so TransformCoord divides by z.
  EXPECT_EQ(p._44, 0.0f);
  D3DXVECTOR3 nearPoint(0, 0, 0.1f), farPoint(0, 0, 1000.0f), out;
  D3DXVec3TransformCoord(&out, &nearPoint, &p);
  // z' = (_33 * z + _43) / z: at z = 0.1 the numerator is 0.1 * _33 - 0.1 * _33 = 0, and at z =
  // 1000 it is 1000 * _33 - 0.1 * _33 = 1000, so z' = 1.
  EXPECT_NEAR(out.z, 0.0f, kEps);
  D3DXVec3TransformCoord(&out, &farPoint, &p);
  EXPECT_NEAR(out.z, 1.0f, kEps);
}

TEST(D3DXMath, OrthoOffCenterMapsScreenPixels) {
  // The renderer's screen camera: left 0, right 800, bottom 600, top 0.
  D3DXMATRIX o;
  // Bottom 600 and top 0 flip y so screen rows grow downwards: pixel (0, 0) maps to (-1, 1) and
  // (800, 600) to (1, -1), while z keeps its 0 to 1 range.
  D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 600, 0, 0, 1);
  D3DXVECTOR3 topLeft(0, 0, 0), bottomRight(800, 600, 1), out;
  D3DXVec3TransformCoord(&out, &topLeft, &o);
  ExpectVector(out, -1, 1, 0);
  D3DXVec3TransformCoord(&out, &bottomRight, &o);
  ExpectVector(out, 1, -1, 1);
}

TEST(D3DXMath, InverseAndDeterminant) {
  D3DXMATRIX m, r, t, inv, product, identity;
  D3DXMatrixRotationYawPitchRoll(&r, 0.2f, 0.4f, 0.6f);
  D3DXMatrixTranslation(&t, 3, -4, 5);
  D3DXMatrixScaling(&m, 2, 2, 2);
  // Scale 2, then rotate, then translate: neither rotation nor translation changes the
  // determinant, so it is 2 * 2 * 2 = 8.
  m = m * r * t;
  float det = 0;
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
  EXPECT_NEAR(det, 8.0f, 1e-4f);
  D3DXMatrixIdentity(&identity);
  ExpectMatrix(m * inv, identity, 1e-5f);
  // A singular matrix has no inverse; the output is left alone.
  D3DXMATRIX flat;
  D3DXMatrixScaling(&flat, 1, 0, 1);
  D3DXMATRIX untouched = identity;
  // Scaling y by 0 gives determinant 0: the call returns null and still writes det, which drops
  // from 8 to 0, but must not touch the output matrix.
  EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &flat), nullptr);
  EXPECT_EQ(det, 0.0f);
  ExpectMatrix(untouched, identity);
}

TEST(D3DXMath, ShadowAndReflect) {
  // A directional light from above (w = 0) flattens onto z = 0 along its direction.
  D3DXVECTOR4 light(0, 0, -1, 0);
  D3DXPLANE ground(0, 0, -1, 0);
  D3DXMATRIX s;
  // With w = 0 the light is a direction; the plane (0, 0, -1, 0) is z = 0, and the light runs
  // straight along z.
  D3DXMatrixShadow(&s, &light, &ground);
  D3DXVECTOR3 p(1, 2, 5), out;
  D3DXVec3TransformCoord(&out, &p, &s);
  // (1, 2, 5) falls straight down to (1, 2, 0).
  ExpectVector(out, 1, 2, 0);
  // A slanted light moves the shadow along x.
  D3DXVECTOR4 slanted(1, 0, -1, 0);
  D3DXMatrixShadow(&s, &slanted, &ground);
  D3DXVec3TransformCoord(&out, &p, &s);
  // Along (1, 0, -1), dropping from z = 5 to z = 0 also moves x by 5, from 1 to 6.
  ExpectVector(out, 6, 2, 0);
  // The reflection in x = 0 negates x.
  D3DXMATRIX mirror;
  D3DXPLANE yz(1, 0, 0, 0);
  D3DXMatrixReflect(&mirror, &yz);
  D3DXVec3TransformCoord(&out, &p, &mirror);
  ExpectVector(out, -1, 2, 5);
}

TEST(D3DXMath, VectorsAndPlanes) {
  D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), c, zero(0, 0, 0), n;
  D3DXVec3Cross(&c, &a, &b);
  ExpectVector(c, 0, 0, 1);
  EXPECT_EQ(D3DXVec3Dot(&a, &b), 0.0f);
  D3DXVECTOR3 v(3, 4, 0);
  EXPECT_EQ(D3DXVec3Length(&v), 5.0f);
  D3DXVec3Normalize(&n, &v);
  ExpectVector(n, 0.6f, 0.8f, 0);
  D3DXVec3Normalize(&n, &zero);  // zero stays zero, no NaN
  ExpectVector(n, 0, 0, 0);
  D3DXPLANE p(0, 0, 2, -4), unit;
  D3DXPlaneNormalize(&unit, &p);
  // All four terms are divided by the normal's length 2: (0, 0, 2, -4) becomes (0, 0, 1, -2).
  EXPECT_EQ(unit, D3DXPLANE(0, 0, 1, -2));
  D3DXVECTOR3 point(5, 5, 3);
  // The signed distance of (5, 5, 3) from the plane z = 2 is 3 - 2 = 1.
  EXPECT_EQ(D3DXPlaneDotCoord(&unit, &point), 1.0f);
  D3DXPLANE none(0, 0, 0, 1);
  D3DXPlaneNormalize(&unit, &none);
  // A zero normal has no length to divide by, and the result is all zeros.
  EXPECT_EQ(unit, D3DXPLANE(0, 0, 0, 0));
}

TEST(D3DXMath, TransformArraysFollowTheirStrides) {
  struct Vertex {
    float x, y, z;
    // Nine padding floats make each Vertex 48 bytes, so the strides, not sizeof(D3DXVECTOR3),
    // decide where each position is read and written.
    float pad[9];
  } in[3] = {{1, 0, 0, {}}, {0, 1, 0, {}}, {0, 0, 1, {}}}, out[3] = {};
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, 10, 0, 0);
  D3DXVec3TransformCoordArray(reinterpret_cast<D3DXVECTOR3*>(out), sizeof(Vertex),
                              reinterpret_cast<const D3DXVECTOR3*>(in), sizeof(Vertex), &t, 3);
  EXPECT_EQ(out[0].x, 11.0f);
  EXPECT_EQ(out[1].x, 10.0f);
  // Each of the three entries moves 10 along x only, so out[2] keeps z = 1.
  EXPECT_EQ(out[2].z, 1.0f);
  D3DXVECTOR4 q;
  D3DXVECTOR4 w1(1, 2, 3, 1);
  D3DXVec4Transform(&q, &w1, &t);
  // Vec4Transform keeps w: with w = 1 the translation row adds (10, 0, 0, 0).
  EXPECT_EQ(q, D3DXVECTOR4(11, 2, 3, 1));
}

TEST(D3DXMath, ColoursPackAsD3DX) {
  D3DXCOLOR c(0xFF8040C0);
  // Each byte is divided by 255, so 0x80 gives 128 / 255, about 0.502.
  EXPECT_NEAR(c.r, 128 / 255.0f, kEps);
  EXPECT_EQ(static_cast<D3DCOLOR>(c), 0xFF8040C0u);
  // Channels are clamped before packing: red 2.0 gives 0xFF, green -1.0 gives 0x00, blue 0.5 gives
  // 0x80 and alpha 1.0 gives 0xFF.
  EXPECT_EQ(static_cast<D3DCOLOR>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
  // Arguments go in A, R, G, B order, one byte each.
  EXPECT_EQ(D3DCOLOR_ARGB(1, 2, 3, 4), 0x01020304u);
}

TEST(DxErr, NamesAndDescriptionsOfOurCodes) {
  struct Case {
    HRESULT code;
    const char* name;
  };
  for (Case c :
       {Case{D3D_OK, "S_OK"}, Case{E_FAIL, "E_FAIL"}, Case{D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        Case{D3DERR_DEVICELOST, "D3DERR_DEVICELOST"}, Case{D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        Case{D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        Case{D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        Case{D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"}, Case{E_OUTOFMEMORY, "E_OUTOFMEMORY"}}) {
    // Each code has its own symbolic name and a description other than "n/a".
    EXPECT_STREQ(DXGetErrorString9(c.code), c.name);
    EXPECT_STRNE(DXGetErrorDescription9(c.code), "n/a") << c.name;
  }
  EXPECT_EQ(static_cast<uint32_t>(D3DERR_INVALIDCALL), 0x8876086Cu);
  EXPECT_EQ(static_cast<uint32_t>(D3DERR_DEVICELOST), 0x88760868u);
  EXPECT_EQ(static_cast<uint32_t>(D3DXERR_INVALIDDATA), 0x88760B59u);
  // A code outside the table is named "Unknown".
  EXPECT_STREQ(DXGetErrorString9(0x12345), "Unknown");
  // The message names the file and line on its first line, then gives the code's name and its
  // description, each followed by a newline.
  EXPECT_EQ(FormatDxError("Render\\PRender.cpp", 42, D3DERR_INVALIDCALL),
            std::string("DXError if Render\\PRender.cpp on line 42\nD3DERR_INVALIDCALL\n") +
                DXGetErrorDescription9(D3DERR_INVALIDCALL) + "\n");
}

TEST(VertexFormats, SizesOfTheEngineFormats) {
  // 0x2D2 and 0x144 are the EngineVertex and ScreenVertex formats, 48 and 28 bytes.
  EXPECT_EQ(FvfVertexSize(0x2D2), 48u);
  EXPECT_EQ(FvfVertexSize(0x144), 28u);
  // TEXCOORDSIZE3 makes the single coordinate set three floats: 12 bytes of position plus 12 gives
  // 24.
  EXPECT_EQ(FvfVertexSize(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), 24u);
  // A normal with no position gives size 0.
  EXPECT_EQ(FvfVertexSize(D3DFVF_NORMAL), 0u);
}

}  // namespace
