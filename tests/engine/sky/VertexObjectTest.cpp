// Vertex objects on an offscreen device, the sky's colour packing, and the
// sky drawn into real pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/render/PRenderDevice.h"
#include "engine/sky/PSkyScape.h"
#include "engine/sky/VertexObject.h"
#include "platform/gfx/D3D9.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using testsupport::TempFolder;
using namespace gfx;

TEST(VertexObject, ColoursPackTheirLowBitsAndTheSunLightTakesBytes) {
  EXPECT_EQ(PackSkyColour(255.9f, 128.0f, 1.0f), 0xFFFF8001u);
  EXPECT_EQ(PackSkyColour(256.0f, 0.0f, 511.0f), 0xFF0000FFu);
  for (auto [value, byte] : {std::pair{1.0f, 255}, std::pair{2.0f, 255}, std::pair{0.0f, 0}, std::pair{-1.0f, 0},
                             std::pair{0.5f, 128}, std::pair{200.0f / 255.0f, 200}})
    EXPECT_EQ(SunLightByte(value), byte) << value;
  const float white[4] = {1, 1, 1, 1};
  // The direction (0, 3, 4) has length 5, so its normalised y is 3 / 5 = 0.6.
  SetSunLight(D3DXVECTOR3(0, 3, 4), white);
  const D3DLIGHT9& light = SkySunLightRecord();
  // 255 / 256, not 1.
  EXPECT_FLOAT_EQ(light.Diffuse.r, 255.0f / 256.0f);
  // Alpha comes out 0 even though the given colour's alpha is 1.
  EXPECT_FLOAT_EQ(light.Diffuse.a, 0);
  EXPECT_FLOAT_EQ(light.Direction.y, 0.6f);
  // Written into the level's record once the level names it.
  D3DLIGHT9 level = {};
  g_pSkyLevelLight = &level;
  SetSunLight(D3DXVECTOR3(0, 0, -2), white);
  g_pSkyLevelLight = nullptr;
  // (0, 0, -2) normalises to z = -1, and the level record's specular takes the same 255 / 256
  // scaling as the diffuse.
  EXPECT_FLOAT_EQ(level.Direction.z, -1);
  EXPECT_FLOAT_EQ(level.Specular.g, 255.0f / 256.0f);
}

// With no device, SetGeometry still stores the source vertices but returns E_FAIL, and Draw also
// refuses.
TEST(VertexObject, WithoutADeviceNothingDraws) {
  ASSERT_EQ(GetRenderDevice(), nullptr);
  VertexObject object;
  EXPECT_EQ(object.SetGeometry({SkyVertex{}}, {0, 0, 0}, false), E_FAIL);
  EXPECT_EQ(object.sourceVertices.size(), 1u);
  EXPECT_EQ(object.Draw(), E_FAIL);
  // ClearSkyDepth is called with no device too, to show it runs without one.
  ClearSkyDepth();
}

// Tests on a real offscreen device run as the launcher; kSize, ReadPixels, folder_ and device_
// come from the ResourceTest base.
class VertexObjectOnDevice : public rendertest::ResourceTest {
 protected:
  VertexObjectOnDevice() : ResourceTest(EProgram::Launcher) {}

  void WriteSkyFiles() {
    rendertest::CopyDemoFiles(folder_, {"skyscape_dome.fx", "skyscape_light.fx", "sky_billboard_add.fx",
                                        "sky_billboard_blend.fx", "volume_cloud.fx"},
                              {"cloud.tga", "sky_sun.tga"});
    WriteData("Data/Textures/white.tga", rendertest::SolidTga(4, 4, 0xFFFFFFFFu));
  }

  // Four corners at ±1, all at one depth and one colour. The index list {0, 1, 2, 0, 2, 3} used
  // with it makes two triangles covering the square.
  static std::vector<SkyVertex> Quad(float z, D3DCOLOR colour) {
    auto v = [&](float x, float y) {
      SkyVertex s = {};
      s.x = x, s.y = y, s.z = z;
      s.diffuse = colour;
      return s;
    };
    return {v(-1, -1), v(1, -1), v(1, 1), v(-1, 1)};
  }

  static void IdentityTransforms(IDirect3DDevice9* device) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
  }

  // ReadPixels returns rows of kSize pixels, top row first, so (x, y) sits at y * kSize + x.
  D3DCOLOR Pixel(int x, int y) { return ReadPixels()[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)]; }
};

TEST_F(VertexObjectOnDevice, TheBufferHoldsTheSourceOrTheTransformedCopy) {
  VertexObject object;
  const std::vector<uint16_t> list = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(object.SetGeometry(Quad(0.5f, 0xFFFFFFFFu), list, false), 0);
  ASSERT_NE(object.vertexBuffer, nullptr);
  IDirect3DVertexBuffer9* buffer = object.vertexBuffer;
  D3DXMATRIX shift;
  D3DXMatrixTranslation(&shift, 0, 0, 10);
  // TransformVertices writes the moved copy into vertices and leaves sourceVertices as given: a z
  // of 0.5 shifted by 10 gives 10.5.
  object.TransformVertices(shift);
  EXPECT_FLOAT_EQ(object.vertices[0].z, 10.5f);
  EXPECT_FLOAT_EQ(object.sourceVertices[0].z, 0.5f);
  // Reads the first uploaded vertex's z as the float at byte 8, after x and y.
  auto uploadedZ = [&] {
    void* data = nullptr;
    EXPECT_EQ(object.vertexBuffer->Lock(0, 48, &data, 0), D3D_OK);
    float z = 0;
    std::memcpy(&z, static_cast<char*>(data) + 8, sizeof z);
    object.vertexBuffer->Unlock();
    return z;
  };
  // true uploads the transformed copy and false the source, so the same buffer switches between
  // 10.5 and 0.5.
  ASSERT_EQ(object.SetGeometry(object.sourceVertices, list, true), 0);
  EXPECT_FLOAT_EQ(uploadedZ(), 10.5f);
  ASSERT_EQ(object.SetGeometry(object.sourceVertices, list, false), 0);
  EXPECT_FLOAT_EQ(uploadedZ(), 0.5f);
  // The buffers are made once.
  EXPECT_EQ(object.vertexBuffer, buffer);
  // Too much geometry is refused whole.
  EXPECT_EQ(object.SetGeometry(std::vector<SkyVertex>(20001), list, false), E_FAIL);
  EXPECT_EQ(object.SetGeometry(Quad(0, 0), std::vector<uint16_t>(60003), false), E_FAIL);
  // Neither refused call replaced the four stored vertices, unlike the device-less case, where a
  // failing call still stored its input.
  EXPECT_EQ(object.sourceVertices.size(), 4u);
}

TEST_F(VertexObjectOnDevice, LoadersEmptyTheirSlotOnAFailureAndDrawPicksTheEffect) {
  WriteSkyFiles();
  VertexObject object;
  EXPECT_EQ(object.LoadEffect("data/effects/skyscape_dome.fx"), D3D_OK);
  EXPECT_NE(object.effect, nullptr);
  // A failed load returns a negative HRESULT and empties the slot, so the effect loaded just
  // before is gone.
  EXPECT_LT(object.LoadEffect("data/effects/missing.fx"), 0);
  EXPECT_EQ(object.effect, nullptr);
  EXPECT_EQ(object.LoadTexture("data/textures/white.tga"), D3D_OK);
  EXPECT_NE(object.texture, nullptr);
  EXPECT_LT(object.LoadTexture("data/textures/missing.tga"), 0);
  EXPECT_EQ(object.texture, nullptr);

  IdentityTransforms(device_);
  ASSERT_EQ(object.SetGeometry(Quad(0.5f, 0xFF00FF00u), {0, 1, 2, 0, 2, 3}, false), 0);
  // No alternate effect was loaded, so asking for it makes Draw fail rather than fall back to the
  // main slot.
  object.useAltEffect = true;
  EXPECT_EQ(object.Draw(), E_FAIL);
  object.useAltEffect = false;
  // No effect: the device's own state draws once.
  EXPECT_EQ(object.Draw(), D3D_OK);
}

// The white texture leaves the vertex colour unchanged, so the centre pixel should match 0xC0,
// 0x20, 0x10 within 2 per channel.
TEST_F(VertexObjectOnDevice, TheDomeEffectShowsTheVertexColours) {
  WriteSkyFiles();
  VertexObject object;
  ASSERT_EQ(object.LoadEffect("data/effects/skyscape_dome.fx"), D3D_OK);
  ASSERT_EQ(object.LoadTexture("data/textures/white.tga"), D3D_OK);
  IdentityTransforms(device_);
  ASSERT_EQ(object.SetGeometry(Quad(0.5f, 0xFFC02010u), {0, 1, 2, 0, 2, 3}, false), 0);
  // Clearing to black first means a draw that did nothing would fail every check below.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(object.Draw(), D3D_OK);
  device_->EndScene();
  const D3DCOLOR c = Pixel(kSize / 2, kSize / 2);
  EXPECT_NEAR(static_cast<int>(c >> 16 & 0xFF), 0xC0, 2);
  EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 0x20, 2);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x10, 2);
}

// The sky of a red horizon and a blue zenith, seen from its centre looking
// at the horizon with the zenith above.
TEST_F(VertexObjectOnDevice, TheSkyShowsItsHorizonBelowItsZenithAndTheSceneInFront) {
  WriteSkyFiles();
  // Three identical keyframes of 100 each; with 0 billboards, Grey adds no frames.
  skytest::Description d;
  d.segments = 64;
  d.radius = 100;
  for (int i = 0; i < 3; ++i) {
    skytest::Keyframe k = skytest::Grey(0, 3, 0, 100);
    // Three gradient points to match Points 3: red at the horizon, purple between, blue at the
    // zenith.
    k.gradient = {{220, 0, 0}, {110, 0, 110}, {0, 0, 220}};
    d.keyframes.push_back(k);
  }
  d.fields = {};
  std::string text = d.Text();
  // 22 is the length of "data/textures/none.tga" and 20 that of "data/effects/none.fx", so each
  // placeholder is replaced whole.
  text.replace(text.find("data/textures/none.tga"), 22, "data/textures/white.tga");
  text.replace(text.find("data/effects/none.fx"), 20, "data/effects/skyscape_dome.fx");
  WriteData("Data/Clouds/sky.txt", text);
  // SkySunPosition is global; it is zeroed here so no earlier test's sun carries over.
  SkySunPosition = D3DXVECTOR3(0, 0, 0);

  CPSkyScape sky;
  sky.Load("sky.txt");
  ASSERT_TRUE(sky.IsLoaded());
  ASSERT_NE(sky.effect, nullptr);
  D3DXMATRIX identity, view, projection;
  D3DXMatrixIdentity(&identity);
  // The eye sits at height 1 at the dome's centre and looks along +x, tilted up by 0.9 per unit
  // across, with +z as up.
  const D3DXVECTOR3 eye(0, 0, 1), at(1, 0, 1.9f), up(0, 0, 1);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.2f, 1.0f, 1.0f, 1000.0f);
  device_->SetTransform(D3DTS_WORLD, &identity);
  device_->SetTransform(D3DTS_VIEW, &view);
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  device_->SetRenderState(D3DRS_ZENABLE, 1);
  // Depth is cleared to 0, the nearest value. The scene quad can then pass its less-or-equal test
  // only where the sky has reset depth behind it. The green clear colour shows any pixel the dome
  // left uncovered.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 0.0f, 0);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  sky.Render(0.0f);

  // A scene quad far out but inside the dome, depth-tested against the
  // depth the sky cleared behind it.
  VertexObject scene;
  std::vector<SkyVertex> quad = Quad(0, 0xFFFFFFFFu);
  for (SkyVertex& v : quad) {
    const float across = v.x, high = v.y;
    // Maps the unit quad onto the plane x = 50: y spans -5..5 and z spans 41..51, well inside the
    // radius-100 dome.
    v.x = 50, v.y = across * 5, v.z = 46 + high * 5;
  }
  device_->SetTransform(D3DTS_WORLD, &identity);
  // The sky leaves its own states on the device. These calls set unlit, unculled, untextured
  // drawing of the vertex colour with depth testing on.
  device_->SetRenderState(D3DRS_LIGHTING, 0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 1);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetRenderState(D3DRS_FOGENABLE, 0);
  device_->SetTexture(0, nullptr);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  ASSERT_EQ(scene.SetGeometry(quad, {0, 1, 2, 0, 2, 3}, false), 0);
  EXPECT_EQ(scene.Draw(), D3D_OK);
  device_->EndScene();

  const std::vector<D3DCOLOR> pixels = ReadPixels();
  auto at_ = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)]; };
  // Samples near the left edge: one pixel in the second-to-last row and one in the second row.
  const D3DCOLOR bottom = at_(4, kSize - 2), top = at_(4, 1);
  auto red = [](D3DCOLOR c) { return static_cast<int>(c >> 16 & 0xFF); };
  auto blue = [](D3DCOLOR c) { return static_cast<int>(c & 0xFF); };
  auto green = [](D3DCOLOR c) { return static_cast<int>(c >> 8 & 0xFF); };
  // No clear colour left: the dome covers the view.
  EXPECT_LT(green(bottom), 40);
  EXPECT_LT(green(top), 40);
  EXPECT_GT(red(bottom), blue(bottom) + 40);
  EXPECT_GT(blue(top), red(top) + 40);
  // The scene's white quad, in the middle, lies in front of the sky.
  const D3DCOLOR middle = at_(kSize / 2, kSize / 2);
  // White has green 255, far above the sky's 0, so a value over 200 means the quad won the depth
  // test.
  EXPECT_GT(green(middle), 200) << std::hex << middle;
}

}  // namespace

namespace {

// Writes the demo's cloud files and copies its effects and textures. SetSky(1) is then expected to
// load a dome with texture and alternate effect, a volume cloud, two billboards, two cloud fields
// and two weather entries.
TEST(SkyScape, SetSkyLoadsTheDemoSkyAndReplacesItWhole) {
  TempFolder folder;
  rendertest::ResetForDrawing(64);
  SetProgram(EProgram::Launcher);
  for (const char* name : {"skyscape1.txt", "weather.txt", "fair.txt", "overcast.txt", "cumulus.txt"})
    folder.Write(std::string("Data/Clouds/") + name, rendertest::SourceData(std::string("Clouds/") + name));
  rendertest::CopyDemoFiles(folder,
                            {"skyscape_dome.fx", "skyscape_light.fx", "sky_billboard_add.fx", "sky_billboard_blend.fx",
                             "volume_cloud.fx"},
                            {"cloud.tga", "sky_sun.tga", "sky_cloud.tga", "sky_dome.tga"});
  rendertest::RunningRenderer running;
  ASSERT_TRUE(running.Start());
  running.render->SetSky(1);
  CPSkyScape* sky = running.render->GetSky();
  ASSERT_NE(sky, nullptr);
  ASSERT_TRUE(sky->IsLoaded());
  EXPECT_NE(sky->effect, nullptr);
  EXPECT_NE(sky->texture, nullptr);
  EXPECT_NE(sky->altEffect, nullptr);
  EXPECT_NE(sky->volumeCloud->texture, nullptr);
  EXPECT_NE(sky->volumeCloud->effect, nullptr);
  ASSERT_EQ(sky->billboards.size(), 2u);
  EXPECT_NE(sky->billboards[0]->texture, nullptr);
  EXPECT_NE(sky->billboards[1]->effect, nullptr);
  EXPECT_EQ(sky->cloudFields.size(), 2u);
  EXPECT_EQ(sky->cloudFields.at("overcast.txt")->sets.size(), 3u);
  EXPECT_EQ(sky->weatherList.entries.size(), 2u);
  IDirect3DDevice9* device = running.render->GetDevice();
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Three frames of 0.02 each inside one scene.
  for (int frame = 0; frame < 3; ++frame) sky->Render(0.02f);
  device->EndScene();
  // The sun is placed and lights the level a frame later.
  EXPECT_NE(SkySunPosition.x + SkySunPosition.y + SkySunPosition.z, 0.0f);
  // Sky 2 must come back as a fresh, unloaded sky rather than keep what sky 1 loaded.
  running.render->SetSky(2);
  ASSERT_NE(running.render->GetSky(), nullptr);
  EXPECT_FALSE(running.render->GetSky()->IsLoaded());
  running.Stop();
  // Both globals go back to their defaults so later tests start as the game.
  SkySunPosition = D3DXVECTOR3(0, 0, 0);
  SetProgram(EProgram::Game);
}

}  // namespace
