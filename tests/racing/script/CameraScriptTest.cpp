// The race camera, light and display functions as scripts call them: the
// cycle of the three views and their headings, the field of view, the demo
// camera's sub-view, follow point and positions, the level light, the lens
// flare, the renderer's blurs, the display settings, the size of a picture,
// and what each gives without a level, a race camera or a renderer.
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/interface/PLensFlare.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "platform/win/Random.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/racing/script/RacingScriptTest.h"

namespace {

using gfx::D3DXVECTOR3;
using racingtest::RacingScriptTest;
using scripttest::Texts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979;

// Each recorded text is parsed with std::stod so that ElementsAre can compare the values as
// numbers; a text that is not a number makes std::stod throw, and the test fails.
std::vector<double> Numbers(const Texts& texts) {
  std::vector<double> numbers;
  for (const std::string& text : texts) numbers.push_back(std::stod(text));
  return numbers;
}

// Each test gets a new level with its own race camera and player. The configuration is reset on
// both sides of the test, so a screen size or brightness set by one test never reaches the next.
class CameraFunctions : public RacingScriptTest {
 protected:
  void SetUp() override {
    RacingScriptTest::SetUp();
    cfg::ResetToDefaults();
    level = std::make_unique<CPLevel>();
    level->camera = new CPCamera();
    level->player = new CPPlayer("player");
    // camera borrows the object that level->camera holds, and is valid only while the level lives.
    camera = level->camera.Get();
  }
  void TearDown() override {
    // The borrowed camera pointer is cleared before level.reset() frees the object it points at.
    camera = nullptr;
    level.reset();
    render = nullptr;
    ReleaseRaceSingletons();
    cfg::ResetToDefaults();
    RacingScriptTest::TearDown();
  }

  // One number a chunk records.
  double Number(const std::string& code) {
    // Calls runs the chunk and returns the texts that R recorded. Any count other than one is
    // flagged, and an empty result gives 0.0, so the test goes on without indexing past the end.
    const Texts texts = Calls(code);
    EXPECT_EQ(texts.size(), 1u) << code;
    return texts.empty() ? 0.0 : std::stod(texts[0]);
  }

  std::unique_ptr<CPLevel> level;
  CPCamera* camera = nullptr;
  // Left null unless a test makes a renderer, so most tests run the script functions with no
  // renderer.
  CPSmartPtr<CPRender> render;
};

// ---- The three views ---------------------------------------------------------

TEST_F(CameraFunctions, ChangeGameCameraCyclesTheViewsAndTurnsToThePlayerInViewsZeroAndOne) {
  // The two presets have different distances (7 and 11), so activeDistance shows which view was
  // applied. The preset heading of 0.25 shows whether a view turned the camera.
  level->cameraDistance = 7.0f;
  level->camera2Distance = 11.0f;
  camera->SetHeading(0.25f);
  // Starting at view 2 makes the next ChangeGameCamera wrap round to 0.
  level->cameraMode = 2;
  // From view 2 to 0: at the identity the player faces -y, so the heading
  // is -pi/2.
  EXPECT_EQ(Calls("R(ChangeGameCamera())"), Texts{"0"});
  EXPECT_NEAR(Number("R(GetCameraZAngle())"), -kPi / 2, 1e-6);
  EXPECT_EQ(level->activeDistance, 7.0f);
  EXPECT_FALSE(camera->IsFixedViewMode());
  // Views 0 and 1 also make the player the viewed racer.
  EXPECT_EQ(level->viewedRacer, level->player.Get());

  // Half a turn about z: the player faces +y.
  level->player->SetRotation(gfx::D3DXQUATERNION(0, 0, 1, 0));
  // The new rotation is pushed into the player's transform before the camera turns to face the
  // same way as the player.
  level->player->UpdateTransform();
  EXPECT_EQ(Calls("R(ChangeGameCamera())"), Texts{"1"});
  EXPECT_NEAR(camera->GetHeading(), kPi / 2, 1e-6);
  EXPECT_EQ(level->activeDistance, 11.0f);

  // View 2 keeps the heading.
  camera->SetHeading(0.25f);
  EXPECT_EQ(Calls("R(ChangeGameCamera())"), Texts{"2"});
  EXPECT_FLOAT_EQ(camera->GetHeading(), 0.25f);
  EXPECT_TRUE(camera->IsFixedViewMode());
  // Three calls in one chunk record 0, 1 and 2: each call returns the view it switched to, and the
  // cycle wraps after 2.
  EXPECT_EQ(Calls("R(ChangeGameCamera(), ChangeGameCamera(), ChangeGameCamera())"), (Texts{"0", "1", "2"}));
  EXPECT_EQ(Calls("R(GetCameraPlayer())"), Texts{"2"});
}

TEST_F(CameraFunctions, SetCameraPlayerAppliesTheViewEveryTime) {
  level->camera2Distance = 11.0f;
  // true selects view 1, which brings in camera2Distance (11).
  EXPECT_THAT(Calls("SetCameraPlayer(true) R(GetCameraPlayer())"), ElementsAre("1"));
  EXPECT_EQ(level->activeDistance, 11.0f);
  // A second call applies view 1 again: the heading goes back to the player's.
  camera->SetHeading(0.25f);
  // activeDistance is spoiled to 3, so the check below proves that the second call applied the
  // preset again.
  level->activeDistance = 3.0f;
  EXPECT_THAT(Calls("SetCameraPlayer(1) R(GetCameraPlayer())"), ElementsAre("1"));
  EXPECT_NEAR(camera->GetHeading(), -kPi / 2, 1e-6);
  EXPECT_EQ(level->activeDistance, 11.0f);
  // nil counts as false and selects view 0.
  EXPECT_THAT(Calls("SetCameraPlayer(nil) R(GetCameraPlayer())"), ElementsAre("0"));
}

TEST_F(CameraFunctions, TheBlurCentreFollowsTheViewsPreset) {
  render = new CPRender();
  cfg::screenWidth = 640;
  cfg::screenHeight = 480;
  // A negative blur puts the centre at the top middle, (320, 0). A positive blur puts it at the
  // bottom middle, (320, 480).
  level->cameraBlur = -1.0f;
  level->camera2Blur = 1.0f;
  // Centre (320, 0) for view 0: the bottom right corner points away from it.
  ASSERT_EQ(Run("SetCameraPlayer(false)"), "");
  // The last grid direction belongs to the bottom right corner (640, 480). From (320, 0) the
  // vector is (320, 480), whose length is about 576.9, so the unit direction is about (0.555,
  // 0.832).
  gfx::D3DXVECTOR2 corner = render->GetBlurGrid().directions.back();
  EXPECT_NEAR(corner.x, 320.0 / std::hypot(320.0, 480.0), 1e-5);
  EXPECT_NEAR(corner.y, 480.0 / std::hypot(320.0, 480.0), 1e-5);
  // Centre (320, 480) for view 1: the bottom right corner points right.
  ASSERT_EQ(Run("ChangeGameCamera()"), "");
  // From (320, 480) the vector to the corner is (320, 0), which is straight right.
  corner = render->GetBlurGrid().directions.back();
  EXPECT_NEAR(corner.x, 1.0, 1e-5);
  EXPECT_NEAR(corner.y, 0.0, 1e-5);
}

// ---- Field of view --------------------------------------------------------------

TEST_F(CameraFunctions, TheFirstFieldOfViewIsTakenAtOnceLaterOnesAreEasedTo) {
  // The camera starts active, so the first call sets the current and the target field of view
  // together.
  ASSERT_EQ(Run("SetFOV(60)"), "");
  EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
  EXPECT_EQ(camera->GetTargetFieldOfView(), 60.0f);
  for (const CPSmartPtr<CPPerspectiveCamera>& view : {camera->GetView(), camera->GetView2()}) {
    // Both perspective views hold the value in radians (60 × pi/180) and are marked so that their
    // projection is rebuilt.
    EXPECT_FLOAT_EQ(view->m_fFieldOfView, 60.0f * 0.017453292f);
    EXPECT_TRUE(view->m_bProjectionChanged);
  }
  // The camera is switched off first, to show that SetFOV switches it back on.
  camera->SetActive(false);
  ASSERT_EQ(Run("SetFOV(90)"), "");
  // Only the target moves to 90; the current value and the view's radians stay at 60.
  EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
  EXPECT_EQ(camera->GetTargetFieldOfView(), 90.0f);
  EXPECT_FLOAT_EQ(camera->GetView()->m_fFieldOfView, 60.0f * 0.017453292f);
  EXPECT_TRUE(camera->IsActive());
}

TEST_F(CameraFunctions, FieldsOfViewOfThePresets) {
  level->cameraFov = 55.0f;
  level->camera2Fov = 65.5f;
  EXPECT_THAT(Calls("R(GetFov1(), GetFov2())"), ElementsAre("55", "65.5"));
}

// ---- The demo camera's sub-view ------------------------------------------------------

TEST_F(CameraFunctions, SetCameraRestartsTheDemoTurningOnlyOnAChange) {
  level->viewedHeading = 1.25f;
  // Twelve seeds let both spin directions and both pitches turn up. Each pass checks only that the
  // drawn values lie in the allowed set.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // win::srand seeds the random source that SetCamera draws the spin and the pitch from.
    win::srand(seed);
    // demoView is 1, so SetCamera(false) counts as a change. demoClock, the heading and the active
    // flag are spoiled so that the reset shows on each of them.
    level->demoView = 1;
    level->demoClock = 3.0f;
    camera->SetHeading(0.5f);
    camera->SetActive(false);
    ASSERT_EQ(Run("SetCamera(false)"), "");
    EXPECT_EQ(level->demoView, 0);
    EXPECT_EQ(level->demoClock, 0.0f);
    EXPECT_TRUE(level->demoSpin == 1.0f || level->demoSpin == -1.0f);
    // Sub-view 0 turns the camera to the level's viewedHeading.
    EXPECT_EQ(camera->GetHeading(), 1.25f);
    // The pitch is one of exactly two values, drawn anew on each change.
    EXPECT_TRUE(camera->GetPitch() == -1.5707964f || camera->GetPitch() == -0.2617994f) << camera->GetPitch();
    EXPECT_TRUE(camera->IsActive());

    // Sub-view 1 keeps the heading.
    camera->SetHeading(0.5f);
    level->demoClock = 3.0f;
    ASSERT_EQ(Run("SetCamera(true)"), "");
    EXPECT_EQ(level->demoView, 1);
    EXPECT_EQ(level->demoClock, 0.0f);
    EXPECT_EQ(camera->GetHeading(), 0.5f);

    // The same sub-view again changes nothing.
    level->demoClock = 3.0f;
    camera->SetPitch(0.1f);
    ASSERT_EQ(Run("SetCamera(1)"), "");
    EXPECT_EQ(level->demoClock, 3.0f);
    EXPECT_EQ(camera->GetPitch(), 0.1f);
  }
}

TEST_F(CameraFunctions, TheDemoPitchIsHighThreeTimesInFour) {
  int high = 0;
  // With seed 7 and 400 changes, about 300 high pitches are expected; the window below allows 250
  // to 350.
  constexpr int kRuns = 400;
  win::srand(7);
  for (int i = 0; i < kRuns; ++i) {
    // demoView is put back to 1 on every pass, so each call is a change; otherwise no new pitch
    // would be drawn.
    level->demoView = 1;
    ASSERT_EQ(Run("SetCamera(false)"), "");
    high += camera->GetPitch() == -1.5707964f ? 1 : 0;
  }
  EXPECT_GT(high, kRuns * 3 / 4 - 50);
  EXPECT_LT(high, kRuns * 3 / 4 + 50);
}

// ---- Follow point, heading, positions -----------------------------------------------

TEST_F(CameraFunctions, FollowPointHeadingAndThePositionsTheCameraAimsAt) {
  // SetCameraPos switches the camera on as well as moving the follow point.
  camera->SetActive(false);
  ASSERT_EQ(Run("SetCameraPos(1, 2, 3)"), "");
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(camera->GetFollowPoint(), D3DXVECTOR3(1, 2, 3));
  // Coordinates that are not given read as 0, so SetCameraPos(4) gives (4, 0, 0).
  ASSERT_EQ(Run("SetCameraPos(4)"), "");
  EXPECT_EQ(camera->GetFollowPoint(), D3DXVECTOR3(4, 0, 0));

  camera->SetActive(false);
  EXPECT_THAT(Calls("SetCameraZAngle(0.5) R(GetCameraZAngle())"), ElementsAre("0.5"));
  EXPECT_TRUE(camera->IsActive());

  // The first view's eye is set directly. SetView gives a target of (-1, -2, -3), so the two
  // triples below can be told apart from it.
  camera->GetView()->m_vEye = D3DXVECTOR3(7, 8, 9);
  camera->SetView(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(0, 0, 1));
  // In view 0 the second triple is the follow point (4, 0, 0) left over from above.
  EXPECT_THAT(Numbers(Calls("R(GetCameraPositions())")), ElementsAre(7, 8, 9, 4, 0, 0));
  level->cameraMode = 1;
  // Going from view 1 to view 2 makes the second triple the target given to SetView.
  ASSERT_EQ(Run("ChangeGameCamera()"), "");
  EXPECT_THAT(Numbers(Calls("R(GetCameraPositions())")), ElementsAre(7, 8, 9, -1, -2, -3));
}

// ---- Light and lens flare ---------------------------------------------------------------

TEST_F(CameraFunctions, TheLightsFifteenValuesGoRoundTrip) {
  // Type, range and position are not among the fifteen values; they are set here and checked
  // afterwards to show that SetLight leaves them alone.
  level->light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  level->light.Range = 50.0f;
  level->light.Position = {1, 2, 3};
  std::string values;
  // Builds "0.500000, 1.000000, …, 7.500000". Lua reads each of these as a number.
  for (int i = 1; i <= 15; ++i) values += (i > 1 ? ", " : "") + std::to_string(i * 0.5);
  EXPECT_THAT(Numbers(Calls("SetLight(" + values + ") R(GetLight())")),
              ElementsAre(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5));
  // Value 2 (1.0) lands in the diffuse green, value 12 (6.0) in the ambient alpha, and value 15
  // (7.5) in the direction's z.
  EXPECT_EQ(level->light.Diffuse.g, 1.0f);
  EXPECT_EQ(level->light.Ambient.a, 6.0f);
  EXPECT_EQ(level->light.Direction.z, 7.5f);
  EXPECT_EQ(level->light.Type, gfx::D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(level->light.Range, 50.0f);
  EXPECT_EQ(level->light.Position.y, 2.0f);
  // Values not given read as 0.
  EXPECT_THAT(Numbers(Calls("SetLight(9) R(GetLight())")),
              ElementsAre(9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(CameraFunctions, SetLensFlareReplacesTheSunsFlareWhateverItsArguments) {
  cfg::screenWidth = 1024;
  cfg::screenHeight = 768;
  // Two tab-separated lines, one per piece, so the flare has two pieces.
  folder.Write("Data/Interface/lensflare2.int",
               "flare.tga\t0\t1.0\t1.0\t16777215\t64\t64\t0\t0\n"
               "flare.tga\t50\t0.5\t0.5\t16777215\t64\t64\t64\t0\n");
  // The path cache is cleared so that the newly written file is found.
  win::ClearPathCache();
  ASSERT_EQ(Run("SetLensFlare(1, 2, 3)"), "");
  // The test keeps its own reference to the first flare, so its reference count can be read after
  // it is replaced.
  CPSmartPtr<CPInterface> first = level->lensFlare;
  auto* flare = dynamic_cast<CPLensFlare*>(first.Get());
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->name, "lensflare2");
  EXPECT_EQ(flare->GetPieces().size(), 2u);

  ASSERT_EQ(Run("SetLensFlare()"), "");
  auto* second = dynamic_cast<CPLensFlare*>(level->lensFlare.Get());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, flare);
  EXPECT_EQ(second->GetPieces().size(), 2u);
  // The level let the first one go: only this test holds it.
  EXPECT_EQ(first->GetRefCount(), 1);
}

// ---- The renderer's blurs and light ----------------------------------------------------

TEST_F(CameraFunctions, BlurAndLightCoefficientSetters) {
  render = new CPRender();
  // Even a tiny nonzero strength switches motion blur on; zero switches it off and stores 0.
  ASSERT_EQ(Run("SetMotionBlur(0.001)"), "");
  EXPECT_TRUE(render->IsMotionBlurOn());
  EXPECT_FLOAT_EQ(render->GetMotionBlurStrength(), 0.001f);
  ASSERT_EQ(Run("SetMotionBlur(0)"), "");
  EXPECT_FALSE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurStrength(), 0.0f);
  ASSERT_EQ(Run("SetRadialBlur(0.75) SetLightCoeff(1.5)"), "");
  EXPECT_EQ(render->GetRadialBlur(), 0.75f);
  EXPECT_EQ(render->GetLightCoefficient(), 1.5f);
}

TEST_F(CameraFunctions, TheDefaultCameraIsTheCameraOfLayer19) {
  render = new CPRender();
  ASSERT_EQ(Run("SetDefaultCamera()"), "");
  // SetDefaultCamera puts its camera on render layer 19.
  SPRenderLayer* layer = render->FindLayer(19);
  ASSERT_NE(layer, nullptr);
  auto* view = dynamic_cast<CPPerspectiveCamera*>(layer->camera.Get());
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->m_fFieldOfView, 1.2217305f);
  EXPECT_EQ(view->m_fNear, 1.0f);
  EXPECT_EQ(view->m_fFar, 1000.0f);
  EXPECT_EQ(view->m_vEye, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(view->m_vTarget, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(view->m_vUp, D3DXVECTOR3(0, 0, 1));
  // Its matrices are made: the look-at point lies ahead of the eye.
  EXPECT_FALSE(view->m_bViewChanged);
  // The eye is at the origin looking down +x, so a box around x = 10 is inside the view and a box
  // around x = -10 is not.
  EXPECT_TRUE(view->IsBoxVisible(D3DXVECTOR3(9, -1, -1), D3DXVECTOR3(11, 1, 1)));
  EXPECT_FALSE(view->IsBoxVisible(D3DXVECTOR3(-11, -1, -1), D3DXVECTOR3(-9, 1, 1)));
}

// ---- Settings and pictures ----------------------------------------------------------------

TEST_F(CameraFunctions, BrightnessAndTheScreensWidth) {
  // GetCurrentResolution returns one value, the width (1280), and never the height.
  cfg::brightness = 0.75f;
  cfg::screenWidth = 1280;
  cfg::screenHeight = 1024;
  EXPECT_THAT(Calls("R(GetBrightness(), select('#', GetCurrentResolution()), GetCurrentResolution())"),
              ElementsAre("0.75", "1", "1280"));
}

TEST_F(CameraFunctions, TheSizeOfAPictureOrNothingForWhatIsNoPicture) {
  // A real 5 × 3 picture. outside.tga below is written at the root, outside Data.
  folder.Write("Data/Textures/small.tga", rendertest::SolidTga(5, 3, 0xFF102030));
  // A picture's signature and nothing of its picture.
  folder.Write("Data/Textures/broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  folder.Write("Data/Textures/text.tga", "not a picture");
  folder.Write("outside.tga", rendertest::SolidTga(2, 2, 0));
  // The path cache is cleared so that the files just written are found.
  win::ClearPathCache();
  struct Case {
    const char* path;
    Texts size;
  };
  // In C++ "\\\\" becomes "\\" in the Lua source, which Lua reads as one backslash. Forward
  // slashes work too. A missing file, an undecodable file, a folder, or a path that leaves Data
  // through ".." or a leading backslash all give 0, 0.
  for (const Case& c :
       {Case{"Data\\\\Textures\\\\small.tga", {"5", "3"}}, Case{"Data/Textures/small.tga", {"5", "3"}},
        Case{"Data\\\\Textures\\\\missing.tga", {"0", "0"}},
        Case{"Data\\\\Textures\\\\broken.png", {"0", "0"}}, Case{"Data\\\\Textures\\\\text.tga", {"0", "0"}},
        Case{"Data\\\\Textures", {"0", "0"}}, Case{"Data\\\\..\\\\outside.tga", {"0", "0"}},
        Case{"\\\\outside.tga", {"0", "0"}}}) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Calls(std::string("R(GetTextureSize('") + c.path + "'))"), c.size);
    const std::string log = testing::internal::GetCapturedStderr();
    // Every failed lookup also writes a message to stderr.
    if (c.size[0] == "0") EXPECT_FALSE(log.empty());
  }
  // A table is not a path, and the call raises a Lua argument error.
  EXPECT_THAT(Run("GetTextureSize({})"), HasSubstr("bad argument #1 to 'GetTextureSize'"));
}

// ---- Without a level, a camera or a renderer ---------------------------------------------

TEST_F(CameraFunctions, WithoutALevelTheGettersGiveNothingAndChangeGameCameraMinusOne) {
  level.reset();
  // camera pointed into the level that was just freed.
  camera = nullptr;
  // ChangeGameCamera gives -1 when there is no level.
  EXPECT_THAT(Calls("R(ChangeGameCamera())"), ElementsAre("-1"));
  // select('#', …) counts the values returned, so 0 means that nothing was returned, not even nil.
  EXPECT_THAT(Calls("R(select('#', GetCameraZAngle()), select('#', GetFov1()), select('#', GetFov2()), "
                    "select('#', GetCameraPlayer()), select('#', GetCameraPositions()), select('#', "
                    "GetLight()))"),
              ElementsAre("0", "0", "0", "0", "0", "0"));
  // Run returns "" when no error was raised, so every setter without a level finishes quietly.
  EXPECT_EQ(Run("SetCameraPlayer(true) SetFOV(60) SetCamera(true) SetCameraPos(1, 2, 3) SetCameraZAngle(1) "
                "SetLight(1, 2, 3) SetLensFlare() SetMotionBlur(1) SetRadialBlur(1) SetLightCoeff(1) "
                "SetDefaultCamera()"),
            "");
  // The settings need neither.
  EXPECT_THAT(Calls("R(select('#', GetBrightness()), select('#', GetCurrentResolution()))"),
              ElementsAre("1", "1"));
}

TEST_F(CameraFunctions, ALevelWithoutItsCameraKeepsItsViewsAndLight) {
  // The level keeps its view settings without the camera. ChangeGameCamera still moves from view 0
  // to 1, and GetFov1 still returns the level's default of 50.
  level->camera = nullptr;
  camera = nullptr;
  EXPECT_THAT(Calls("R(ChangeGameCamera(), GetCameraPlayer(), GetFov1())"), ElementsAre("1", "1", "50"));
  EXPECT_THAT(Calls("R(select('#', GetCameraZAngle()), select('#', GetCameraPositions()))"),
              ElementsAre("0", "0"));
  EXPECT_EQ(Run("SetFOV(60) SetCamera(true) SetCameraPos(1, 2, 3) SetCameraZAngle(1)"), "");
  // SetCamera(true) still records the demo sub-view on the level.
  EXPECT_EQ(level->demoView, 1);
  EXPECT_THAT(Numbers(Calls("SetLight(2) R(GetLight())")),
              ElementsAre(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// ---- With a device -------------------------------------------------------------------------

class CameraFunctionsOnADevice : public rendertest::ResourceTest {};

TEST_F(CameraFunctionsOnADevice, ThePictureIsDecodedAsATextureOfTheFilesSize) {
  WriteData("Data/Textures/odd.tga", rendertest::SolidTga(5, 3, 0xFF102030));
  WriteData("Data/Textures/text.tga", "not a picture");
  // A separate script state running on the test device, where the picture is loaded as a real
  // texture.
  racingscripttest::RacingState lua;
  EXPECT_THAT(lua.Recorded("R(GetTextureSize('Data\\\\Textures\\\\odd.tga'))"), ElementsAre("5", "3"));
  testing::internal::CaptureStderr();
  EXPECT_THAT(lua.Recorded("R(GetTextureSize('Data\\\\Textures\\\\text.tga'))"), ElementsAre("0", "0"));
  // The message names the file that could not be decoded.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("text.tga cannot be read as a picture"));
}

}  // namespace
