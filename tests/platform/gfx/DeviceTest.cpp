// The device drawn for real on the offscreen context, pixels read back.
#include <cstring>
#include <set>

#include "tests/platform/gfx/GfxTestSupport.h"

namespace gfxtest {
namespace {

// Each colour is a D3DCOLOR with alpha in the top byte, then red, green and blue. Every one is
// opaque (alpha 0xFF) and has one or all colour channels at full value.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000,
                   kWhite = 0xFFFFFFFF;

// A clear with count 0 and a null rectangle list must paint every pixel. Read() copies the back
// buffer into pixels_ and records its size, which must equal the fixture's kWidth by kHeight.
TEST_F(DeviceTest, ClearFillsTheWholeTarget) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  Read();
  ASSERT_EQ(width_, kWidth);
  ASSERT_EQ(height_, kHeight);
  for (D3DCOLOR p : pixels_) ASSERT_EQ(p, 0xFF336699u);
}

// D3DRECT {2, 1, 10, 4} is x1, y1, x2, y2, with the right and bottom edges excluded, so columns 2
// to 9 and rows 1 to 3 turn red. Row 1 counts from the top, and the probes at (2, 0) and (2, 4)
// pin that down.
TEST_F(DeviceTest, ClearRectanglesAreTopLeftFirst) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  D3DRECT rect{2, 1, 10, 4};
  ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  Read();
  EXPECT_EQ(Pixel(2, 1), kRed);
  EXPECT_EQ(Pixel(9, 3), kRed);
  EXPECT_EQ(Pixel(10, 3), kBlack);
  EXPECT_EQ(Pixel(2, 4), kBlack);
  EXPECT_EQ(Pixel(1, 1), kBlack);
  EXPECT_EQ(Pixel(2, 0), kBlack);
}

// DrawScreenRect(0, 0, 16, 8) must fill exactly columns 0 to 15 and rows 0 to 7. The probes one
// past each edge, (16, 7) and (15, 8), stay black, which catches a half-pixel shift in
// pre-transformed vertices.
TEST_F(DeviceTest, ScreenVerticesCoverExactlyTheirPixels) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  // With lighting off and stage 0 selecting ARG2 = diffuse, the vertex colour reaches the pixel
  // unchanged, which is what lets the exact comparisons hold. Many tests below repeat this setup.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  DrawScreenRect(0, 0, 16, 8, kGreen);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  Read();
  EXPECT_EQ(Pixel(0, 0), kGreen);
  EXPECT_EQ(Pixel(15, 7), kGreen);
  EXPECT_EQ(Pixel(16, 7), kBlack);
  EXPECT_EQ(Pixel(15, 8), kBlack);
  EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), kBlack);
}

// Each case names which of two triangles survives a cull mode. D3DCULL_CCW drops counter-clockwise
// triangles and so shows the clockwise one, D3DCULL_CW does the reverse, and D3DCULL_NONE shows
// both. Winding is judged on screen, where y grows downward.
TEST_F(DeviceTest, CullModesFollowScreenWinding) {
  struct Case {
    DWORD cull;
    bool clockwiseShown;
    bool counterClockwiseShown;
  };
  for (Case c :
       {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}}) {
    // All the state is set again on each pass because the loop runs all three cases on one device.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, c.cull);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetFVF(kScreenFvf);
    // Left: clockwise on screen; right: counter-clockwise.
    ScreenVertex cw[3] = {
        {0, 0, 0.5f, 1, kRed, 0, 0}, {20, 0, 0.5f, 1, kRed, 0, 0}, {0, 20, 0.5f, 1, kRed, 0, 0}};
    // The corners (40,0), (40,20), (60,0) turn the other way on screen. The probes at (3,3) and
    // (43,3) lie inside the two triangles, clear of their edges.
    ScreenVertex ccw[3] = {
        {40, 0, 0.5f, 1, kGreen, 0, 0}, {40, 20, 0.5f, 1, kGreen, 0, 0}, {60, 0, 0.5f, 1, kGreen, 0, 0}};
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ScreenVertex)), D3D_OK);
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ScreenVertex)), D3D_OK);
    device_->EndScene();
    Read();
    // Comparing the equality against the expected flag checks presence and absence in one
    // assertion. The cull value is printed to tell the cases apart.
    EXPECT_EQ(Pixel(3, 3) == kRed, c.clockwiseShown) << "cull " << c.cull;
    EXPECT_EQ(Pixel(43, 3) == kGreen, c.counterClockwiseShown) << "cull " << c.cull;
  }
}

// A quad in the plane z = 0 facing the camera at z = -5.
class SceneTest : public DeviceTest {
 protected:
  // The view is left-handed, from (0,0,-5) toward the origin with y up, with a 90 degree vertical
  // field, the target's aspect, near plane 1 and far plane 100. At distance 5 the view reaches 5
  // units above and below the centre, so a quad of half size 4 stays inside the picture.
  void SetUp() override {
    DeviceTest::SetUp();
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, static_cast<float>(kWidth) / kHeight, 1.0f, 100.0f);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  }

  // The corners go top-left, top-right, bottom-left, bottom-right as a strip. Seen from the
  // camera, the first triangle runs clockwise on screen like the cw triangle of the cull test, so
  // the default D3DCULL_CCW keeps the quad. Every corner has normal (0,0,-1), toward the camera.
  void DrawQuad(D3DCOLOR diffuse, float z = 0.0f, float size = 4.0f) {
    EngineVertex v[4] = {{-size, size, z, 0, 0, -1, diffuse, 0, 0, 0, 0, 0},
                         {size, size, z, 0, 0, -1, diffuse, 0, 1, 0, 0, 0},
                         {-size, -size, z, 0, 0, -1, diffuse, 0, 0, 1, 0, 0},
                         {size, -size, z, 0, 0, -1, diffuse, 0, 1, 1, 0, 0}};
    // An ASSERT_* inside a helper returns only from the helper, so the calling test still runs its
    // checks after a failed draw.
    ASSERT_EQ(device_->SetFVF(kEngineFvf), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(EngineVertex)), D3D_OK);
  }

  // Sets only diffuse and ambient, leaving the rest of the material zero. It also makes lighting
  // take diffuse from the material instead of the vertex colour, so DrawQuad's kWhite does not
  // affect a lit result.
  void SetMaterial(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient) {
    D3DMATERIAL9 m{};
    m.Diffuse = diffuse;
    m.Ambient = ambient;
    device_->SetMaterial(&m);
    device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  }

  // The centre pixel lies in the middle of the centred quad, away from triangle edges.
  D3DCOLOR Center() const { return Pixel(kWidth / 2, kHeight / 2); }
};

// Direction (0,0,1) travels away from the camera straight onto the quad, whose normal is (0,0,-1).
// N dot -L is 1, so the diffuse term is full.
TEST_F(SceneTest, DirectionalLightGivesAmbientPlusDiffuse) {
  SetMaterial({0.5f, 0.25f, 1.0f, 1.0f}, {1, 1, 1, 1});
  device_->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->BeginScene();
  DrawQuad(kWhite);
  device_->EndScene();
  // In bytes, red is 0.5*255 + 32 = 159.5, giving 0x9F, and green is 0.25*255 + 32 = 95.75, giving
  // 0x60. Blue passes 255 and clamps to 0xFF. The ambient part is the material's white ambient
  // times the 0x20 ambient state.
  Read();
  // 0.5 + 32/255, 0.25 + 32/255, 1 + 32/255 (clamped).
  EXPECT_TRUE(ColorNear(Center(), 0xFF9F60FF));

  // At 45 degrees the diffuse part falls to cos 45.
  D3DXVECTOR3 dir(1, 0, 1);
  D3DXVec3Normalize(&dir, &dir);
  light.Direction = dir;
  device_->SetLight(0, &light);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  DrawQuad(kWhite);
  Read();
  // With cos 45 = 0.707, red is 0.5*0.707*255 + 32 = 122 and green is 0.25*0.707*255 + 32 = 77.
  // Blue is 0.707*255 + 32 = 212.3, which sits within rounding of the expected 213.
  EXPECT_TRUE(ColorNear(Center(), D3DCOLOR_XRGB(122, 77, 213)));

  // Disabled, only the ambient part stays.
  device_->LightEnable(0, FALSE);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  DrawQuad(kWhite);
  Read();
  // The material ambient is white, so the ambient state of 0x20 per channel passes straight
  // through.
  EXPECT_TRUE(ColorNear(Center(), 0xFF202020));
}

// The material has no ambient, so any light at the centre comes from the point light alone. Light
// index 3 is used without lights 0 to 2 being set.
TEST_F(SceneTest, PointLightReachesOnlyItsRange) {
  SetMaterial({1, 1, 1, 1}, {0, 0, 0, 1});
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {0, 1, 0, 1};
  light.Position = {0, 0, -1};
  light.Attenuation0 = 1.0f;
  light.Range = 0.5f;  // the quad is 1 away
  device_->SetLight(3, &light);
  device_->LightEnable(3, TRUE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  DrawQuad(kWhite);
  Read();
  // The light sits 1 unit from the quad's plane but its range is 0.5, so no vertex is lit and the
  // quad stays black.
  EXPECT_TRUE(ColorNear(Center(), kBlack));

  // Lighting is per vertex: a small quad far from the light sees nearly the
  // same distance (10.1) and angle (0.99) at every corner.
  light.Position = {0, 0, -10};
  light.Range = 20.0f;
  light.Attenuation0 = 0.0f;
  light.Attenuation1 = 0.2f;  // 1 / (0.2 * 10.1)
  device_->SetLight(3, &light);
  DrawQuad(kWhite, 0.0f, 1.0f);
  Read();
  // Attenuation 1/(0.2*10.1) = 0.495, times the cosine 0.99, gives 0.49 of full green. That is 125
  // in bytes, checked with a tolerance of 3.
  EXPECT_TRUE(ColorNear(Center(), D3DCOLOR_XRGB(0, 125, 0), 3));
}

TEST_F(SceneTest, VertexColourWithoutLighting) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // With lighting off, the vertex diffuse reaches the pixel unchanged, so the centre must match
  // exactly.
  DrawQuad(0xFF123456);
  Read();
  EXPECT_EQ(Center(), 0xFF123456u);
  // The quad spans x and y in [-4, 4] at distance 5 under a 90-degree field:
  // its edges are inside the picture, so the corners stay black.
  EXPECT_EQ(Pixel(0, 0), kBlack);
}

// D3DMCS_COLOR1 makes the vertex colour the material's diffuse. The light hits head on, and the
// material ambient and the ambient state are zero, so the lit result equals the vertex colour.
TEST_F(SceneTest, MaterialTakesTheVertexColourWhenAsked) {
  D3DMATERIAL9 m{};
  m.Diffuse = {1, 1, 1, 1};
  device_->SetMaterial(&m);
  device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  DrawQuad(0xFF40C080);
  Read();
  EXPECT_TRUE(ColorNear(Center(), 0xFF40C080));
}

// Linear vertex fog uses factor = (end - d) / (end - start). At the quad's depth of 5 that is (10
// - 5) / 10 = 0.5, so red and green are half of white, 127.5 rounding to 128. Blue stays 255
// because white and the fog colour both have full blue.
TEST_F(SceneTest, LinearFogMixesByDepth) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  device_->SetRenderState(D3DRS_FOGCOLOR, kBlue);
  // SetRenderState takes a DWORD, so the float fog bounds are passed as their raw bit patterns.
  // memcpy copies the four bytes without breaking aliasing rules.
  float start = 0.0f, end = 10.0f;
  DWORD bits;
  std::memcpy(&bits, &start, 4);
  device_->SetRenderState(D3DRS_FOGSTART, bits);
  std::memcpy(&bits, &end, 4);
  device_->SetRenderState(D3DRS_FOGEND, bits);
  DrawQuad(kWhite);  // 5 away: half fogged
  Read();
  EXPECT_TRUE(ColorNear(Center(), D3DCOLOR_XRGB(128, 128, 255)));

  // With fog off, the same draw comes out pure white, which shows the tint came from fog.
  device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  DrawQuad(kWhite);
  Read();
  EXPECT_EQ(Center(), kWhite);
}

TEST_F(SceneTest, DepthKeepsTheZeroToOneRange) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Screen vertices carry depth directly: clear to 0.5, then 0.3 passes and
  // 0.7 fails a less-equal test. A [-1, 1] range would move 0.3 to 0.65.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.5f, 0);
  DrawScreenRect(0, 0, 32, 48, kRed, 0.3f);
  DrawScreenRect(32, 0, 64, 48, kRed, 0.7f);
  // Depth 0 is the near plane and is drawn.
  DrawScreenRect(0, 40, 64, 48, kGreen, 0.0f);
  // Green at depth 0 passes less-equal against both the cleared 0.5 and the red strip's 0.3, so it
  // covers rows 40 to 47 across the full width. The probe at (50,44) is where red was rejected.
  Read();
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(50, 10), kBlack);
  EXPECT_EQ(Pixel(50, 44), kGreen);

  // A perspective quad nearer than another wins whatever the order.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  // The green quad at z = -1 is 4 units from the eye and the red one at z = 2 is 7 away. Green is
  // drawn first and must still win through the depth buffer.
  DrawQuad(kGreen, -1.0f, 1.0f);
  DrawQuad(kRed, 2.0f);
  Read();
  EXPECT_EQ(Center(), kGreen);
  // With depth testing off, draw order decides, and the later red quad covers the centre.
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  DrawQuad(kRed, 2.0f);
  Read();
  EXPECT_EQ(Center(), kRed);
}

TEST_F(DeviceTest, AlphaBlendingMixesWithTheTarget) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // The alpha stage selects the vertex diffuse alpha explicitly so that the blend sees the
  // vertex's 0x80.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  DrawScreenRect(0, 0, 64, 48, 0x80FF0000);
  // SRCALPHA/INVSRCALPHA with alpha 0x80 (0.502) gives red 255*0.502 = 128. The blue target keeps
  // 255*0.498 = 127.
  Read();
  EXPECT_TRUE(ColorNear(Pixel(5, 5), D3DCOLOR_XRGB(128, 0, 127)));
}

TEST_F(DeviceTest, AlphaTestDropsPixelsBelowTheReference) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // ALPHAREF 0x80 with GREATEREQUAL keeps a pixel only when its alpha is at least 0x80. The left
  // rect at 0x7F is dropped, and the right one at exactly 0x80 is drawn, covering both sides of
  // the boundary.
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  DrawScreenRect(0, 0, 32, 48, 0x7FFF0000);
  DrawScreenRect(32, 0, 64, 48, 0x80FF0000);
  Read();
  EXPECT_EQ(Pixel(10, 10), kBlack);
  // The mask drops the alpha byte, so only RGB is compared.
  EXPECT_EQ(Pixel(50, 10) & 0x00FFFFFF, 0x00FF0000u);
}

// Creates a size by size A8R8G8B8 texture with one level in the managed pool and fills it from
// texels, row 0 first. texels must hold size*size entries, and the caller owns the returned
// reference. EXPECT_* is used because gtest allows ASSERT_* only in functions returning void.
IDirect3DTexture9* SolidTexture(IDirect3DDevice9* device, UINT size, const std::vector<D3DCOLOR>& texels) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Rows are copied one at a time because Pitch, the byte stride between rows, can exceed size *
  // 4.
  for (UINT y = 0; y < size; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * size], size * 4);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  return texture;
}

TEST_F(DeviceTest, TextureStageModulatesWithTheDiffuseColour) {
  IDirect3DTexture9* texture = SolidTexture(device_, 4, std::vector<D3DCOLOR>(16, 0xFF80FF40));
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTexture(0, texture);
  // The default stage 0: MODULATE of TEXTURE and CURRENT (the diffuse colour).
  DrawScreenRect(0, 0, 64, 48, 0xFFFF8000);
  // MODULATE multiplies per channel. Red is 0x80*0xFF/255 = 128, green is 0xFF*0x80/255 = 128, and
  // blue is 0x40*0 = 0.
  Read();
  EXPECT_TRUE(ColorNear(Pixel(10, 10), D3DCOLOR_XRGB(128, 128, 0)));

  // SELECTARG1 takes the texture, ARG1's default, on its own, so the diffuse 0xFF8000 drops out.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  DrawScreenRect(0, 0, 64, 48, 0xFFFF8000);
  Read();
  EXPECT_TRUE(ColorNear(Pixel(10, 10), 0xFF80FF40));

  // A second stage adds the texture factor to the first one's result.
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF100000);
  // Stage 1 is disabled by default, as StatesReadBackAndSceneNesting checks. ADD of TFACTOR and
  // CURRENT adds 0x10 red to stage 0's texture colour: 0x80 + 0x10 = 0x90, with green and blue
  // unchanged.
  DrawScreenRect(0, 0, 64, 48, 0xFFFF8000);
  Read();
  EXPECT_TRUE(ColorNear(Pixel(10, 10), D3DCOLOR_XRGB(0x90, 0xFF, 0x40)));

  // Unbinding first drops the device's reference, so Release must return 0.
  device_->SetTexture(0, nullptr);
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, TexturesAreTopRowFirst) {
  // Rows top first: red green / blue white.
  IDirect3DTexture9* texture = SolidTexture(device_, 2, {kRed, kGreen, kBlue, kWhite});
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTexture(0, texture);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // The 2x2 texture is stretched over the full 64x48 rect, so each texel covers a quarter. Each
  // probe sits one pixel in from a corner, where the default point filtering samples only that
  // corner's texel.
  DrawScreenRect(0, 0, 64, 48, kWhite);
  Read();
  EXPECT_EQ(Pixel(1, 1), kRed);
  EXPECT_EQ(Pixel(62, 1), kGreen);
  EXPECT_EQ(Pixel(1, 46), kBlue);
  EXPECT_EQ(Pixel(62, 46), kWhite);
  texture->Release();  // still bound: lives until unbound
  device_->SetTexture(0, nullptr);
}

TEST_F(DeviceTest, ManagedBuffersDrawIndexedAndSurviveReset) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                        D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  // The buffer holds 6 indices of 2 bytes each, as D3DFMT_INDEX16 needs.
  ASSERT_EQ(
      device_->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
      D3D_OK);
  ScreenVertex* v = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
  // Offsets of -0.5 put the edges between pixel centres, so the quad covers exactly pixels 0 to 15
  // on each axis. The triangles 0,1,2 and 2,1,3 both run clockwise on screen and pass the default
  // cull.
  v[0] = {-0.5f, -0.5f, 0.5f, 1, kGreen, 0, 0};
  v[1] = {15.5f, -0.5f, 0.5f, 1, kGreen, 0, 0};
  v[2] = {-0.5f, 15.5f, 0.5f, 1, kGreen, 0, 0};
  v[3] = {15.5f, 15.5f, 0.5f, 1, kGreen, 0, 0};
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  uint16_t* i = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&i), 0), D3D_OK);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(i, indices, sizeof indices);
  ASSERT_EQ(ib->Unlock(), D3D_OK);

  // The lambda sets every state it relies on each time, because Reset returns them to their
  // defaults. It ends with Present and a read-back.
  auto draw = [&] {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetFVF(kScreenFvf);
    device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device_->SetIndices(ib);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // The arguments are base vertex 0, min index 0, 4 vertices used, start index 0 and 2
    // triangles.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Read();
  };
  draw();
  EXPECT_EQ(Pixel(15, 15), kGreen);
  EXPECT_EQ(Pixel(16, 15), kBlack);

  // Reset to another size: the states go back to their defaults, the
  // managed buffers keep their contents.
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 24;
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  // BackBufferFormat was left at D3DFMT_UNKNOWN by the zero-initialisation. Reset is expected to
  // write the chosen format back into pp.
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  // The preloaded values differ from the defaults, so a Get that wrote nothing would fail:
  // lighting defaults to TRUE and the FVF to 0.
  DWORD lighting = 0, fvf = 1;
  device_->GetRenderState(D3DRS_LIGHTING, &lighting);
  device_->GetFVF(&fvf);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
  EXPECT_EQ(fvf, 0u);
  D3DVIEWPORT9 viewport{};
  device_->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 32u);
  draw();
  EXPECT_EQ(width_, 32u);
  // The 16-pixel square still fits in 32x24, so the same edges are checked on the smaller target.
  // Drawing it again with no rewrite shows the managed buffers kept their data through Reset.
  EXPECT_EQ(Pixel(15, 15), kGreen);
  EXPECT_EQ(Pixel(16, 16), kBlack);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

  // Unbinding the stream and the indices drops the device's references, so each Release must
  // return 0.
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetIndices(nullptr);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(DeviceTest, BufferLocksCheckTheirRange) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(96, 0, kEngineFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* data = nullptr;
  // In the 96-byte buffer, 48 bytes at offset 48 end exactly at the end. One byte more runs past
  // it and must fail and leave data null. Nothing is then locked, so the Unlock fails too.
  EXPECT_EQ(vb->Lock(48, 48, &data, 0), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Lock(48, 49, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  D3DVERTEXBUFFER_DESC desc{};
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 96u);
  EXPECT_EQ(desc.FVF, kEngineFvf);
  vb->Release();
  IDirect3DVertexBuffer9* empty = nullptr;
  // A zero-length buffer is refused.
  EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &empty, nullptr), D3DERR_INVALIDCALL);
}

// A dynamic buffer of `quads` screen quads, and draws of them one by one.
class StreamedBufferTest : public DeviceTest {
 protected:
  // The buffer holds 8 quads of 4 vertices each, and slot n starts at vertex 4n.
  static constexpr UINT kQuads = 8;

  void SetUp() override {
    DeviceTest::SetUp();
    // A DYNAMIC buffer in D3DPOOL_DEFAULT is what the DISCARD and NOOVERWRITE locks of the tests
    // below act on.
    ASSERT_EQ(
        device_->CreateVertexBuffer(kQuads * 4 * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                    kScreenFvf, D3DPOOL_DEFAULT, &vb_, nullptr),
        D3D_OK);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetFVF(kScreenFvf);
  }
  void TearDown() override {
    device_->SetStreamSource(0, nullptr, 0, 0);
    // Stream 0 is unbound before the release so the count can reach 0. vb_ stays null if creation
    // in SetUp failed.
    if (vb_) EXPECT_EQ(vb_->Release(), 0u);
    DeviceTest::TearDown();
  }

  // Locks quad `slot` with `flags`, writes an 8x8 square at (x, y) into it.
  ScreenVertex* WriteQuad(UINT slot, float x, float y, D3DCOLOR color, DWORD flags) {
    // Returns the locked pointer, or null when the lock fails, and tests compare these pointers to
    // tell which store a lock was given. Vertices from x - 0.5 to x + 7.5 cover the 8 pixels from
    // x, and likewise for y.
    void* data = nullptr;
    EXPECT_EQ(vb_->Lock(slot * 4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &data, flags), D3D_OK);
    auto* v = static_cast<ScreenVertex*>(data);
    // A failed lock leaves data null, so nothing is written.
    if (!v) return nullptr;
    v[0] = {x - 0.5f, y - 0.5f, 0.5f, 1, color, 0, 0};
    v[1] = {x + 7.5f, y - 0.5f, 0.5f, 1, color, 0, 0};
    v[2] = {x - 0.5f, y + 7.5f, 0.5f, 1, color, 0, 0};
    v[3] = {x + 7.5f, y + 7.5f, 0.5f, 1, color, 0, 0};
    EXPECT_EQ(vb_->Unlock(), D3D_OK);
    return v;
  }
  void DrawQuad(UINT slot) {
    device_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex));
    // The draw starts at vertex slot*4 and makes the strip's 2 triangles.
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2), D3D_OK);
  }

  IDirect3DVertexBuffer9* vb_ = nullptr;
};

TEST_F(StreamedBufferTest, ADiscardingLockSparesWhatDrawsReadAndKeepsAStoreNothingRead) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ScreenVertex* first = WriteQuad(0, 0, 0, kGreen, D3DLOCK_DISCARD);
  // Nothing drew from it: a second discard writes into the same store.
  EXPECT_EQ(WriteQuad(0, 0, 0, kGreen, D3DLOCK_DISCARD), first);
  DrawQuad(0);
  // The draw reads the store: the next discard is given one the GL has
  // finished with (the same one once the draw is done), and the square
  // already drawn keeps its colour.
  WriteQuad(0, 16, 0, kRed, D3DLOCK_DISCARD);
  DrawQuad(0);
  Read();
  // Green at (3,3) shows the first draw kept its vertices even though the store was discarded
  // afterwards.
  EXPECT_EQ(Pixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(19, 3), kRed);
}

TEST_F(StreamedBufferTest, ANoOverwriteLockWritesBesideWhatDrawsReadAndKeepsIt) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ScreenVertex* base = WriteQuad(0, 0, 0, kGreen, D3DLOCK_DISCARD);
  DrawQuad(0);
  // Appended into the same store, no wait, the first quad left as it was.
  EXPECT_EQ(WriteQuad(1, 16, 0, kBlue, D3DLOCK_NOOVERWRITE), base + 4);
  DrawQuad(1);
  EXPECT_EQ(base[0].color, kGreen);
  // Both quads are still there to draw again in the next frame.
  Read();
  EXPECT_EQ(Pixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(19, 3), kBlue);
  // Redrawing both slots after a clear, with no new writes, shows the buffer kept both quads.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawQuad(0);
  DrawQuad(1);
  Read();
  EXPECT_EQ(Pixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(19, 3), kBlue);
}

TEST_F(StreamedBufferTest, APlainLockWaitsForTheDrawsAndKeepsTheContents) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ScreenVertex* base = WriteQuad(0, 0, 0, kGreen, D3DLOCK_DISCARD);
  WriteQuad(1, 16, 0, kGreen, D3DLOCK_NOOVERWRITE);
  DrawQuad(0);
  // Rewrites the second quad in place; the first one stays as written.
  EXPECT_EQ(WriteQuad(1, 16, 0, kRed, 0), base + 4);
  DrawQuad(1);
  Read();
  EXPECT_EQ(Pixel(3, 3), kGreen);
  EXPECT_EQ(Pixel(19, 3), kRed);
  void* data = nullptr;
  // A read-only lock of size 0 covers the whole buffer. It shows slot 0 still green at vertex 0
  // and slot 1 red at vertex 4.
  ASSERT_EQ(vb_->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<ScreenVertex*>(data)[0].color, kGreen);
  EXPECT_EQ(static_cast<ScreenVertex*>(data)[4].color, kRed);
  EXPECT_EQ(vb_->Unlock(), D3D_OK);
}

TEST_F(StreamedBufferTest, ManyFramesOfStreamingDrawWhatEachFrameWrote) {
  // Several discards a frame, most frames never read back: the stores the
  // GL still reads are waited for, not multiplied.
  const D3DCOLOR colors[3] = {kRed, kGreen, kBlue};
  std::set<ScreenVertex*> stores;
  for (int frame = 0; frame < 60; ++frame) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    for (UINT k = 0; k < 3; ++k) {
      // Quad k goes in row 8k at column ((frame + 2k) % 8) * 8, and its colour cycles with frame +
      // k. For frame 19 and k = 1: x = (21 % 8) * 8 = 40 and colour index 20 % 3 = 2, which is
      // blue.
      const float x = static_cast<float>((frame + static_cast<int>(k) * 2) % 8 * 8);
      const D3DCOLOR color = colors[(frame + static_cast<int>(k)) % 3];
      // Slot 0 is locked with DISCARD to start each frame, and slots 1 and 2 with NOOVERWRITE into
      // the same store. Only the discard's pointer is recorded.
      ScreenVertex* v = k == 0 ? WriteQuad(0, x, 8.0f * k, color, D3DLOCK_DISCARD)
                               : WriteQuad(k, x, 8.0f * k, color, D3DLOCK_NOOVERWRITE);
      if (k == 0) stores.insert(v);
      DrawQuad(k);
    }
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Only frames 19, 39 and 59 are read back; the rest are drawn and presented unread.
    if (frame % 20 != 19) continue;
    Read();
    for (int k = 0; k < 3; ++k) {
      // Each probe sits 3 pixels into a square. The cell 8 pixels to its right, wrapping at 64,
      // must be black, since each row gets one square per frame.
      const UINT x = static_cast<UINT>((frame + k * 2) % 8 * 8) + 3, y = static_cast<UINT>(k * 8) + 3;
      EXPECT_EQ(Pixel(x, y), colors[(frame + k) % 3]) << "frame " << frame << " quad " << k;
      EXPECT_EQ(Pixel((x + 8) % 64, y), kBlack) << "frame " << frame << " quad " << k;
    }
  }
  EXPECT_LE(stores.size(), 4u);
}

TEST_F(DeviceTest, DrawingBeyondTheBufferIsRefused) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(
      device_->CreateVertexBuffer(3 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr),
      D3D_OK);
  device_->SetFVF(kScreenFvf);
  device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  // The buffer holds 3 vertices. A triangle from vertex 0 uses vertices 0 to 2 and fits, while one
  // from vertex 1 would need vertex 3 and is refused. Draws are also refused with no index buffer
  // set or with FVF 0.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1),
            D3DERR_INVALIDCALL);  // no indices
  device_->SetFVF(0);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  // Unbinding before the release leaves the buffer with no references.
  device_->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

TEST_F(DeviceTest, UserMemoryDrawsUnsetStreamZero) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(
      device_->CreateVertexBuffer(3 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr),
      D3D_OK);
  device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  vb->Release();  // the binding keeps it
  // The test expects DrawScreenRect's draw from user memory to leave stream 0 unbound, so the
  // following DrawPrimitive has no stream and fails.
  DrawScreenRect(0, 0, 4, 4, kRed);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, LineListsAndWireframe) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ScreenVertex line[2] = {{0, 10, 0.5f, 1, kGreen, 0, 0}, {63, 10, 0.5f, 1, kGreen, 0, 0}};
  device_->SetFVF(kScreenFvf);
  // One segment runs across row 10. After it, wireframe mode draws only the rect's edges.
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), D3D_OK);
  device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  DrawScreenRect(20, 20, 40, 40, kRed);
  Read();
  EXPECT_EQ(Pixel(30, 10), kGreen);
  EXPECT_EQ(Pixel(30, 30), kBlack);  // the inside of a wireframe rectangle stays empty
  int red = 0;
  // Counts red along the top edge in rows 19 and 20, starting two pixels outside the rect on each
  // side. Requiring more than 10 of the 24 allows for where the rasteriser puts edge pixels.
  for (UINT x = 18; x < 42; ++x) red += Pixel(x, 20) == kRed || Pixel(x, 19) == kRed;
  EXPECT_GT(red, 10);
}

TEST_F(DeviceTest, StatesReadBackAndSceneNesting) {
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  // The defaults read back are cull mode CCW, stage 1 disabled and no mip filtering.
  DWORD value = 0;
  device_->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, D3DCULL_CCW);
  device_->GetTextureStageState(1, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, D3DTOP_DISABLE);
  device_->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
  EXPECT_EQ(value, D3DTEXF_NONE);
  D3DLIGHT9 light{};
  // Light 29 was never set, so GetLight fails. Enabling it creates a default light, directional
  // along +z, which GetLight then returns.
  EXPECT_EQ(device_->GetLight(29, &light), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->LightEnable(29, TRUE), D3D_OK);  // a default light appears
  EXPECT_EQ(device_->GetLight(29, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Direction.z, 1.0f);
}

// The test is built without the DeviceTest fixture so that it controls the device's release
// itself.
TEST(DeviceLifetime, ResourcesKeepTheDeviceAlive) {
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(CreateOffscreenDevice(16, 16, &device), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  // Levels 0 asks for the full chain, 8, 4, 2 and 1, which makes 4 levels.
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  device->SetTexture(0, texture);
  EXPECT_EQ(device->Release(), 1u);   // the texture still holds it
  EXPECT_EQ(texture->Release(), 0u);  // last reference: the device goes, unbinding the texture
}

// Two devices of different sizes must keep separate targets. An 8x8 target gives 64 pixels, and
// releasing b must leave a still drawing.
TEST(DeviceLifetime, TwoDevicesDrawIndependently) {
  IDirect3DDevice9 *a = nullptr, *b = nullptr;
  ASSERT_EQ(CreateOffscreenDevice(8, 8, &a), D3D_OK);
  ASSERT_EQ(CreateOffscreenDevice(4, 4, &b), D3D_OK);
  a->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  b->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
  std::vector<D3DCOLOR> pa, pb;
  a->ReadBackBuffer(&pa, nullptr, nullptr);
  b->ReadBackBuffer(&pb, nullptr, nullptr);
  EXPECT_EQ(pa.size(), 64u);
  EXPECT_EQ(pa[0], kRed);
  EXPECT_EQ(pb[0], kGreen);
  b->Release();
  a->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  a->ReadBackBuffer(&pa, nullptr, nullptr);
  // Index 63 is a's last pixel, so the clear covered the whole 8x8 target after b was gone.
  EXPECT_EQ(pa[63], kBlue);
  a->Release();
}

}  // namespace
}  // namespace gfxtest
