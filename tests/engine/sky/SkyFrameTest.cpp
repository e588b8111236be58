// The sky in the launcher's frame: set with SetSky(1), drawn first under the
// scene camera, behind the scene, its sun applying the frame's lights.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "engine/sky/PSkyScape.h"
#include "platform/win/Random.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/sky/SkyTestData.h"

namespace {

using namespace gfx;

// The render target is kSize pixels square, so Centre() reads pixel (32, 32) and the edge samples
// at 1 and kSize - 2 stay one pixel inside the border.
constexpr int kSize = 64;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
// The camera is added to layer kCameraLayer in SetUp, and the scene quad's material is taken on
// layer kSceneLayer.
constexpr int32_t kCameraLayer = 10;
constexpr int32_t kSceneLayer = 17;

// Unlit vertex colours, depth tested.
const char* kSceneEffect = R"(texture tex0;
technique Scene
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = None;
        AlphaBlendEnable = false;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
    }
}
)";

// Channel readers for an ARGB D3DCOLOR, red in bits 16 to 23. For example, 0xFF285078 gives red
// 0x28 = 40, green 0x50 = 80 and blue 0x78 = 120.
int Red(D3DCOLOR c) { return static_cast<int>(c >> 16 & 0xFF); }
int Green(D3DCOLOR c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(D3DCOLOR c) { return static_cast<int>(c & 0xFF); }

class SkyFrame : public ::testing::Test {
 protected:
  // The launcher program is chosen and the global sun position zeroed before the renderer starts.
  // srand(1) makes each test's weather draws repeat from run to run.
  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
    SkySunPosition = D3DXVECTOR3(0, 0, 0);
    win::srand(1);
    rendertest::CopyDemoFiles(folder_,
                              {"simple.fx", "error.fx", "skyscape_dome.fx", "skyscape_light.fx",
                               "sky_billboard_add.fx", "sky_billboard_blend.fx", "volume_cloud.fx"},
                              {"error.tga", "cloud.tga"});
    // A solid 4x4 white texture. Under the scene effect's Modulate, texture times diffuse leaves
    // each vertex colour unchanged.
    folder_.Write("Data/Textures/white.tga", rendertest::SolidTga(4, 4, kWhite));
    folder_.Write("Data/Effects/scene.fx", kSceneEffect);
    ASSERT_TRUE(renderer_.Start());
    camera_ = new CPPerspectiveCamera();
    renderer_.render->AddToLayer(kCameraLayer, camera_);
  }
  // The test's objects and camera are released before the renderer stops. The Game program and the
  // zero sun are then restored, so the next test starts from the same global state.
  void TearDown() override {
    objects_.clear();
    camera_ = nullptr;
    renderer_.Stop();
    SkySunPosition = D3DXVECTOR3(0, 0, 0);
    SetProgram(EProgram::Game);
  }

  // A still sky (three equal keyframes) of a red horizon, a purple middle
  // and a blue zenith: a hemisphere of radius 900 around the origin.
  static skytest::Description StillSky(int billboards) {
    skytest::Description d;
    d.radius = 900;
    d.segments = 64;
    for (int i = 0; i < 3; ++i) {
      // The three keyframes are equal, so every rate between them is zero and the sky looks the
      // same at any frame time. Each keyframe has 3 gradient points and a duration of 100.
      skytest::Keyframe k = skytest::Grey(0, 3, billboards, 100);
      k.gradient = {{220, 0, 0}, {110, 0, 110}, {0, 0, 220}};
      // The sun billboard glows, the others are laid over the sky.
      for (int b = 0; b < billboards; ++b) k.billboards[static_cast<size_t>(b)].effect = b == 0 ? 0 : 1;
      d.keyframes.push_back(k);
    }
    d.billboards.resize(static_cast<size_t>(billboards));
    for (skytest::Billboard& b : d.billboards) {
      // Every billboard points along +y and shows the white texture.
      b.direction = {0, 1, 0};
      b.textures = {"data/textures/white.tga"};
    }
    d.fields = {"field.txt"};
    return d;
  }

  // "skyscape1.txt" and its files, then SetSky(1).
  void SetSky(const skytest::Description& d, const std::string& weather) {
    std::string text = d.Text();
    // Only the first occurrence of each placeholder is rewritten, and each placeholder must be
    // present in the description's text.
    auto replace = [&text](const std::string& from, const std::string& to) {
      text.replace(text.find(from), from.size(), to);
    };
    replace("data/textures/none.tga", "data/textures/white.tga");
    replace("data/effects/none.fx", "data/effects/skyscape_dome.fx");
    replace("EffectA a.fx", "EffectA data/effects/sky_billboard_add.fx");
    replace("EffectB b.fx", "EffectB data/effects/sky_billboard_blend.fx");
    skytest::WriteClouds(folder_, "skyscape1.txt", text);
    // The cloud field holds zero clouds, so weather switches show nothing beyond the dome and
    // billboards.
    skytest::WriteClouds(folder_, "field.txt", "O 0 0 0\nV 0\nN 0\nV 0 0 0\nV 0\nClouds 0\n");
    skytest::WriteClouds(folder_, "weather.txt", weather);
    renderer_.render->SetSky(1);
    ASSERT_NE(Sky(), nullptr);
    ASSERT_TRUE(Sky()->IsLoaded());
  }
  // Both entries are alike: not overcast, a 4 second fade and the same field. Whichever entry the
  // weather draws, the frame looks the same.
  static std::string FairWeather() {
    return "N 2\n" + skytest::WeatherEntryText(4, 100, 0.5f, "field.txt", 0, 1) +
           skytest::WeatherEntryText(4, 100, 0.5f, "field.txt", 0, 1);
  }
  CPSkyScape* Sky() const { return renderer_.render->GetSky(); }

  // The camera at `eye` looking along `direction`, with a narrow lens and a
  // far plane beyond the sky.
  void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction, D3DXVECTOR3 up = D3DXVECTOR3(0, 0, 1)) {
    // Narrow lens of 0.5 with near plane 1 and far plane 5000, past the dome radius of 900 and the
    // quad at x = 1500.
    rendertest::Aim(*camera_, eye, eye + direction, up, 0.5f, 1.0f, 5000.0f);
  }
  // Converts degrees to radians and returns a unit vector: azimuth turns in the xy-plane and
  // elevation lifts towards +z. For example, Azimuth(0) = (1, 0, 0), Azimuth(90) = (0, 1, 0), and
  // Azimuth(0, 90) points straight up.
  static D3DXVECTOR3 Azimuth(float degrees, float elevationDegrees = 0) {
    const float a = degrees * 0.017453292f, e = elevationDegrees * 0.017453292f;
    return D3DXVECTOR3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e));
  }

  // The frame time goes into the global delta before Update. The test's objects are handed to the
  // render block anew on every call, and the frame counter moves on only after the frame is drawn.
  void Frame(float seconds = 0.0f) {
    g_FrameDelta = seconds;
    for (const auto& o : objects_) renderer_.render->GetRenderBlock()->AddObject(o);
    renderer_.render->Update();
    ++g_FrameCounter;
  }
  D3DCOLOR Pixel(int x, int y) { return renderer_.Pixel(x, y); }
  D3DCOLOR Centre() { return Pixel(kSize / 2, kSize / 2); }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  CPSmartPtr<CPPerspectiveCamera> camera_;
  std::vector<CPSmartPtr<CPGameObject>> objects_;
};

TEST_F(SkyFrame, TheHorizonAndTheZenithShowTheirColours) {
  SetSky(StillSky(0), FairWeather());
  // A 3 degree elevation keeps the centre on the red horizon band and off the purple middle.
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(45, 3));
  Frame();
  const D3DCOLOR horizon = Centre();
  EXPECT_GT(Red(horizon), 180) << std::hex << horizon;
  EXPECT_LT(Blue(horizon), 60) << std::hex << horizon;
  EXPECT_LT(Green(horizon), 10) << std::hex << horizon;

  // Looking straight up along +z, the default up of +z would be parallel to the view, so +y serves
  // as up.
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
  Frame();
  const D3DCOLOR zenith = Centre();
  EXPECT_GT(Blue(zenith), 200) << std::hex << zenith;
  EXPECT_LT(Red(zenith), 30) << std::hex << zenith;
}

TEST_F(SkyFrame, TheSkyStaysAroundTheViewerWhereverTheCameraGoes) {
  SetSky(StillSky(0), FairWeather());
  // Far outside the dome's own radius: the sky is seen through the
  // camera's turn alone.
  Look(D3DXVECTOR3(5000, -3000, 40), Azimuth(45, 20));
  Frame();
  for (int x : {1, kSize / 2, kSize - 2})
    for (int y : {1, kSize / 2, kSize - 2}) EXPECT_GT(Red(Pixel(x, y)) + Blue(Pixel(x, y)), 150) << x << ' ' << y;
}

TEST_F(SkyFrame, TheSideOfTheSunIsBrighter) {
  skytest::Description d = StillSky(1);
  // The sun high on its circle, small enough to stay out of the view of
  // the horizon.
  for (skytest::Keyframe& k : d.keyframes) k.billboards[0].angleDegrees = -30;
  d.billboards[0].halfSize = 5;
  SetSky(d, FairWeather());
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(0));
  Frame();
  // Two frames: the sun's position is placed in one frame and only taken up for the glow in the
  // next.
  Frame();
  // The sun's glow follows where the sun was placed in the frame before.
  const D3DXVECTOR3 sun = Sky()->billboards[0]->position;
  ASSERT_GT(sun.z, 100.0f);
  // The sun's azimuth in degrees, from atan2 of its y and x. The two looks below face it and face
  // away, both at 4 degrees elevation.
  const float azimuth = std::atan2(sun.y, sun.x) / 0.017453292f;
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(azimuth, 4));
  Frame();
  const D3DCOLOR towards = Centre();
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(azimuth + 180, 4));
  Frame();
  const D3DCOLOR away = Centre();
  // The horizon colour has no green and the two views differ only in the sun's side, so extra
  // green and blue towards the sun can come only from its glow.
  EXPECT_GT(Green(towards), Green(away) + 25) << std::hex << towards << ' ' << away;
  EXPECT_GE(Red(towards), Red(away));
  EXPECT_GT(Blue(towards), Blue(away) + 25) << std::hex << towards << ' ' << away;
}

TEST_F(SkyFrame, ASceneQuadDrawnAfterTheSkyLiesInFrontOfIt) {
  SetSky(StillSky(0), FairWeather());
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  // Green, farther out than the sky's dome, across the middle of the view.
  CPSmartPtr<CPMaterial> material = renderer_.materials->GetMaterial(kSceneLayer, "scene.fx", {"white.tga"});
  CPSmartPtr<CPGameObject> quad = new CPGameObject("quad");
  quad->kind = RENDER_PART_MESH;
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(quad.Get());
  auto v = [](float y, float z) {
    SPVertex r{};
    // Each vertex has a normal of -x, facing the camera at the origin, and pure green diffuse.
    r.x = 1500, r.y = y, r.z = z, r.nx = -1.0f, r.diffuse = 0xFF00FF00;
    return r;
  };
  // Two triangles over a 200 by 200 square at x = 1500, centred on the view axis.
  mesh->modelVertices = {v(-100, 100), v(100, 100), v(-100, -100), v(100, -100)};
  mesh->indices = {0, 1, 2, 2, 1, 3};
  // No transform is applied, so the world vertices are the model vertices.
  mesh->worldVertices = mesh->modelVertices;
  mesh->SetMaterial(material);
  quad->renderPart = mesh.Get();
  objects_.push_back(quad);
  Frame();
  const D3DCOLOR middle = Centre();
  // The quad is farther out than the dome's radius of 900, yet the centre shows green. The scene
  // therefore lands in front of the sky.
  EXPECT_GT(Green(middle), 240) << std::hex << middle;
  EXPECT_LT(Red(middle), 10) << std::hex << middle;
  // The sky above it.
  EXPECT_GT(Red(Pixel(kSize / 2, 1)) + Blue(Pixel(kSize / 2, 1)), 150);
  // The references are dropped here, while the renderer still runs, before TearDown stops it.
  objects_.clear();
  mesh = nullptr;
  quad = nullptr;
  material = nullptr;
}

TEST_F(SkyFrame, TheSunJoinsTheListedLightsAndAppliesThemOnce) {
  SetSky(StillSky(1), FairWeather());
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(0));
  D3DLIGHT9 lamp = {};
  lamp.Type = D3DLIGHT_POINT;
  lamp.Range = 10;
  lamp.Diffuse = {1, 0, 0, 1};
  // This first frame places the sun before the lamp is listed.
  Frame();
  renderer_.render->AddLight(lamp);
  Frame();
  IDirect3DDevice9* device = renderer_.render->GetDevice();
  D3DLIGHT9 first = {}, second = {};
  BOOL on[3] = {};
  // Device light 0 is the listed lamp and light 1 is the sun's directional light. Light 2 stays
  // disabled, so the lights were applied once each.
  ASSERT_EQ(device->GetLight(0, &first), D3D_OK);
  ASSERT_EQ(device->GetLight(1, &second), D3D_OK);
  for (DWORD i = 0; i < 3; ++i) device->GetLightEnable(i, &on[i]);
  EXPECT_EQ(first.Type, static_cast<decltype(first.Type)>(D3DLIGHT_POINT));
  EXPECT_EQ(second.Type, static_cast<decltype(first.Type)>(D3DLIGHT_DIRECTIONAL));
  EXPECT_TRUE(on[0]);
  EXPECT_TRUE(on[1]);
  EXPECT_FALSE(on[2]);
  // The sun is the level's directional light; the list is empty for the
  // next pass.
  const D3DXVECTOR3 sun = Sky()->billboards[0]->position;
  const D3DLIGHT9& directional = renderer_.render->GetDirectionalLight();
  EXPECT_EQ(directional.Type, static_cast<decltype(first.Type)>(D3DLIGHT_DIRECTIONAL));
  EXPECT_EQ(renderer_.render->lightCount, 0);
  // A negative dot product with the sun's position means the light shines from the sun towards the
  // origin.
  EXPECT_LT(directional.Direction.x * sun.x + directional.Direction.y * sun.y + directional.Direction.z * sun.z, 0.0f);

  // A sky without a sun leaves the lights to the frame.
  SetSky(StillSky(0), FairWeather());
  renderer_.render->AddLight(lamp);
  Frame();
  ASSERT_EQ(device->GetLight(0, &first), D3D_OK);
  for (DWORD i = 0; i < 2; ++i) device->GetLightEnable(i, &on[i]);
  EXPECT_EQ(first.Type, static_cast<decltype(first.Type)>(D3DLIGHT_POINT));
  EXPECT_TRUE(on[0]);
  EXPECT_FALSE(on[1]);
}

TEST_F(SkyFrame, BillboardsFadeOnScreenWhileTheWeatherIsOvercast) {
  skytest::Description d = StillSky(2);
  for (skytest::Keyframe& k : d.keyframes) {
    // Billboard 0 is the small sun at -60 degrees. Billboard 1 is a large cloud at -120 degrees
    // with a half size of 60, sampled below.
    k.billboards[0].angleDegrees = -60;
    k.billboards[1].angleDegrees = -120;
    // A dark grey overcast, from the red channel.
    k.overcastChannel = 1;
  }
  d.billboards[0].halfSize = 5;
  d.billboards[1].halfSize = 60;
  // Overcast from the start, fading in over 4 seconds.
  SetSky(d, "N 2\n" + skytest::WeatherEntryText(4, 100, 0.5f, "field.txt", 1, 1) +
                skytest::WeatherEntryText(4, 100, 0.5f, "field.txt", 0, 1));
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(0));
  Frame();
  const D3DXVECTOR3 cloud = Sky()->billboards[1]->position;
  ASSERT_GT(cloud.z, 50.0f);
  D3DXVECTOR3 towards;
  D3DXVec3Normalize(&towards, &cloud);
  Look(D3DXVECTOR3(0, 0, 0), towards);
  // The cloud's white over the sky: opaque, half faded, gone.
  std::vector<int> seen;
  // The first frame has no fade. The next two add 2 seconds each, reaching half and then a full
  // fade.
  for (float seconds : {0.0f, 2.0f, 2.0f}) {
    Frame(seconds);
    seen.push_back(Green(Centre()));
  }
  // At full fade, the sun's alpha is 55.
  EXPECT_EQ(Sky()->billboards[0]->vertices[0].diffuse >> 24, 55u);
  // The overcast sky alone, with the cloud shrunk to nothing.
  Sky()->current.billboardScales[1] = 0;
  Frame();
  const int sky = Green(Centre());
  EXPECT_GE(seen[0], 250);
  EXPECT_LT(sky, 200);
  EXPECT_GT(seen[1], sky + 30);
  EXPECT_LT(seen[1], seen[0] - 30);
  EXPECT_NEAR(seen[2], sky, 2);
}


TEST_F(SkyFrame, TheDemoSkyCoversTheViewAboveTheHorizon) {
  // The demo's sky description, weather files and textures are copied into the data folder.
  for (const char* name : {"skyscape1.txt", "weather.txt", "fair.txt", "overcast.txt", "cumulus.txt"})
    folder_.Write(std::string("Data/Clouds/") + name, rendertest::SourceData(std::string("Clouds/") + name));
  rendertest::CopyDemoFiles(folder_, {}, {"sky_sun.tga", "sky_cloud.tga", "sky_dome.tga"});
  // The path cache is cleared after the demo textures are copied in, before the sky is set.
  win::ClearPathCache();
  renderer_.render->SetSky(1);
  ASSERT_TRUE(Sky()->IsLoaded());
  for (float azimuth : {0.0f, 90.0f, 180.0f, 270.0f}) {
    // Eye slightly above the ground, looking up 25 degrees, at four azimuths. Every sampled point
    // must have a summed channel value above 60.
    Look(D3DXVECTOR3(0, 0, 2), Azimuth(azimuth, 25));
    Frame(0.02f);
    for (int x : {1, kSize / 2, kSize - 2})
      for (int y : {1, kSize / 2, kSize - 2}) {
        const D3DCOLOR c = Pixel(x, y);
        EXPECT_GT(Red(c) + Green(c) + Blue(c), 60) << azimuth << ' ' << x << ' ' << y << ' ' << std::hex << c;
      }
  }
  // The sun has been placed and lights the level.
  EXPECT_NE(SkySunPosition.x + SkySunPosition.y + SkySunPosition.z, 0.0f);
  EXPECT_EQ(renderer_.render->GetDirectionalLight().Type, static_cast<decltype(D3DLIGHT9{}.Type)>(D3DLIGHT_DIRECTIONAL));
}


TEST_F(SkyFrame, TheSkysAmbientAndFogAreTheRenderersAndOutliveAReset) {
  skytest::Description d = StillSky(0);
  for (skytest::Keyframe& k : d.keyframes) {
    k.ambient = {40, 80, 120};
    k.fog = {100, 110, 120};
  }
  SetSky(d, FairWeather());
  Look(D3DXVECTOR3(0, 0, 0), Azimuth(0, 20));
  Frame();
  // Ambient (40, 80, 120) packs to 0xFF285078. The ambient vector holds each channel over 255, so
  // z is 120 / 255. Fog (100, 110, 120) packs to 0xFF646E78.
  EXPECT_EQ(renderer_.render->GetAmbientColour(), 0xFF285078u);
  EXPECT_FLOAT_EQ(renderer_.render->GetAmbientVector().z, 120.0f / 255.0f);
  EXPECT_EQ(renderer_.render->GetFogColour(), 0xFF646E78u);
  // A reset sets the default states again, with the sky's colours.
  renderer_.render->ResetDevice();
  IDirect3DDevice9* device = renderer_.render->GetDevice();
  DWORD ambient = 0, fog = 0;
  device->GetRenderState(D3DRS_AMBIENT, &ambient);
  device->GetRenderState(D3DRS_FOGCOLOR, &fog);
  EXPECT_EQ(ambient, 0xFF285078u);
  EXPECT_EQ(fog, 0xFF646E78u);
}

}  // namespace
