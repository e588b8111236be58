// Script functions over the race camera (follow point, heading, field of
// view, the three views of a track and the demo camera's sub-view), the
// level's light and lens flare, the renderer's screen blurs and a few
// display settings. Most only write a value; the camera follows on its next
// update.
//
// Without a level (or its race camera, or the renderer, which the launcher
// does not make before a race) the setters do nothing, the getters leave no
// result and ChangeGameCamera gives -1.
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderDevice.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "platform/gfx/D3DX9Tex.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

namespace racingscript {

namespace {

constexpr float kDegree = 0.017453292f;
// SetDefaultCamera's screen camera.
constexpr int32_t kDefaultCameraLayer = 19;
constexpr float kDefaultFieldOfView = 1.2217305f;  // 70 degrees
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 1000.0f;
constexpr int32_t kViews = 3;
constexpr int kLightValues = 15;

CPCamera* RaceCamera() {
  CPLevel* level = GetLevel();
  return level ? level->camera.Get() : nullptr;
}

// The light's members in the order scripts see them.
float* LightValue(gfx::D3DLIGHT9& light, int index) {
  gfx::D3DCOLORVALUE* colours[] = {&light.Diffuse, &light.Specular, &light.Ambient};
  if (index < 12) {
    gfx::D3DCOLORVALUE& colour = *colours[index / 4];
    float* channels[] = {&colour.r, &colour.g, &colour.b, &colour.a};
    return channels[index % 4];
  }
  float* direction[] = {&light.Direction.x, &light.Direction.y, &light.Direction.z};
  return direction[index - 12];
}

}  // namespace

// ---- The camera's views --------------------------------------------------------

int SetDefaultCamera(lua_State*) {
  CPRender* render = GetRender();
  if (render == nullptr) return 0;
  CPSmartPtr<CPPerspectiveCamera> camera(new CPPerspectiveCamera);
  camera->m_fFieldOfView = kDefaultFieldOfView;
  camera->m_fNear = kDefaultNear;
  camera->m_fFar = kDefaultFar;
  camera->m_vEye = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  camera->m_vTarget = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
  camera->m_vUp = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  camera->m_bViewChanged = camera->m_bProjectionChanged = true;
  camera->Update();
  render->AddToLayer(kDefaultCameraLayer, camera);
  return 0;
}

int ChangeGameCamera(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) {
    PushNumber(L, -1);
    return 1;
  }
  const int32_t next = level->cameraMode >= 0 && level->cameraMode < kViews - 1 ? level->cameraMode + 1 : 0;
  level->SetCameraView(next);
  PushNumber(L, next);
  return 1;
}

// No test for a change: each call applies the view again.
int SetCameraPlayer(lua_State* L) {
  if (CPLevel* level = GetLevel()) level->SetCameraView(BoolArg(L, 1) ? 1 : 0);
  return 0;
}

int GetCameraPlayer(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushNumber(L, level->cameraMode);
  return 1;
}

// The demo camera's sub-view, when it changes.
int SetCamera(lua_State* L) {
  CPLevel* level = GetLevel();
  const int32_t view = BoolArg(L, 1) ? 1 : 0;
  if (level && view != level->demoView) level->ChangeDemoView(view);
  return 0;
}

// ---- Follow point, heading and field of view ------------------------------------

int SetCameraPos(lua_State* L) {
  if (CPCamera* camera = RaceCamera()) {
    camera->SetFollowPoint(D3DXVECTOR3(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3)));
    camera->SetActive(true);
  }
  return 0;
}

int SetCameraZAngle(lua_State* L) {
  if (CPCamera* camera = RaceCamera()) camera->SetHeading(FloatArg(L, 1));
  return 0;
}

int GetCameraZAngle(lua_State* L) {
  CPCamera* camera = RaceCamera();
  if (camera == nullptr) return 0;
  PushNumber(L, camera->GetHeading());
  return 1;
}

// The eye, then the point the camera aims at: the fixed view's look-at
// point, else the follow point.
int GetCameraPositions(lua_State* L) {
  CPCamera* camera = RaceCamera();
  if (camera == nullptr) return 0;
  const D3DXVECTOR3 eye = camera->GetEyePosition();
  const D3DXVECTOR3& aim = camera->IsFixedViewMode() ? camera->GetFixedLookAt() : camera->GetFollowPoint();
  for (float value : {eye.x, eye.y, eye.z, aim.x, aim.y, aim.z}) PushNumber(L, value);
  return 6;
}

// Degrees. The camera eases towards the value, except on its first one,
// which both views take at once.
int SetFOV(lua_State* L) {
  CPCamera* camera = RaceCamera();
  if (camera == nullptr) return 0;
  const float degrees = FloatArg(L, 1);
  camera->SetTargetFieldOfView(degrees);
  camera->SetActive(true);
  if (camera->GetFieldOfView() != 0.0f) return 0;
  camera->SetFieldOfView(degrees);
  for (const CPSmartPtr<CPPerspectiveCamera>& view : {camera->GetView(), camera->GetView2()}) {
    view->m_fFieldOfView = degrees * kDegree;
    view->m_bProjectionChanged = true;
  }
  return 0;
}

int GetFov1(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushNumber(L, level->cameraFov);
  return 1;
}

int GetFov2(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushNumber(L, level->camera2Fov);
  return 1;
}

// ---- Light and lens flare ------------------------------------------------------------

// Diffuse, specular and ambient r, g, b, a, then the direction x, y, z.
int GetLight(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  for (int i = 0; i < kLightValues; ++i) PushNumber(L, *LightValue(level->light, i));
  return kLightValues;
}

// The same 15 values; the light's kind, place, range and cone stay.
int SetLight(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  for (int i = 0; i < kLightValues; ++i) *LightValue(level->light, i) = FloatArg(L, i + 1);
  return 0;
}

// Any arguments are ignored.
int SetLensFlare(lua_State*) {
  if (CPLevel* level = GetLevel()) level->SetLensFlare();
  return 0;
}

// ---- The renderer's blurs and light ---------------------------------------------------

int SetMotionBlur(lua_State* L) {
  if (CPRender* render = GetRender()) render->SetMotionBlur(FloatArg(L, 1));
  return 0;
}

int SetRadialBlur(lua_State* L) {
  if (CPRender* render = GetRender()) render->SetRadialBlur(FloatArg(L, 1));
  return 0;
}

int SetLightCoeff(lua_State* L) {
  if (CPRender* render = GetRender()) render->SetLightCoefficient(FloatArg(L, 1));
  return 0;
}

// ---- Display settings and pictures ------------------------------------------------------

int GetBrightness(lua_State* L) {
  PushNumber(L, cfg::brightness);
  return 1;
}

// The width only.
int GetCurrentResolution(lua_State* L) {
  PushNumber(L, cfg::screenWidth);
  return 1;
}

// The size of a picture of the game's tree, decoded as a texture; 0, 0 for
// a file that cannot be read or decoded. Without a device (no renderer) the
// picture is decoded without making the texture, with the same answer.
int GetTextureSize(lua_State* L) {
  const std::string path = RequiredStringArg(L, 1);
  gfx::D3DXIMAGE_INFO info{};
  bool decoded = false;
  if (IsPathInProgramFolder(L, path, "picture")) {
    CPDataFile file(path);
    if (SUCCEEDED(file.Load()) && file.GetSize() > 0) {
      const auto size = static_cast<gfx::UINT>(file.GetSize());
      if (gfx::IDirect3DDevice9* device = GetRenderDevice()) {
        gfx::IDirect3DTexture9* texture = nullptr;
        decoded = SUCCEEDED(gfx::D3DXCreateTextureFromFileInMemoryEx(
            device, file.GetData(), size, gfx::D3DX_DEFAULT, gfx::D3DX_DEFAULT, gfx::D3DX_DEFAULT, 0,
            gfx::D3DFMT_UNKNOWN, gfx::D3DPOOL_MANAGED, gfx::D3DX_DEFAULT, gfx::D3DX_DEFAULT, 0, &info,
            nullptr, &texture));
        if (texture) texture->Release();
      } else {
        // A cube map makes no plain texture.
        decoded = SUCCEEDED(gfx::D3DXGetImageInfoFromFileInMemory(file.GetData(), size, &info)) &&
                  info.ResourceType == gfx::D3DRTYPE_TEXTURE;
      }
    }
    if (!decoded) LogPrint(GetLog(), 0, "GetTextureSize: %s cannot be read as a picture\n", path.c_str());
  }
  PushNumber(L, decoded ? info.Width : 0);
  PushNumber(L, decoded ? info.Height : 0);
  return 2;
}

}  // namespace racingscript
