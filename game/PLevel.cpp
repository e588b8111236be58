#include "game/PLevel.h"

#include "Render/PRenderBlock.h"
#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PResourceManager.h"
#include "game/PLevelBranch.h"
#include "game/PStarField.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

CPLevel* g_pLevel = nullptr;

CPLevel::CPLevel() : m_PathRegistry(193) {
  g_pLevel = this;
  m_Light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  m_Light.Diffuse = {1, 1, 1, 1};
  m_Light.Specular = {1, 1, 1, 1};
  m_Light.Direction = {0, 0, -1};
  m_Light.Range = kLightRange;
}

CPLevel::~CPLevel() {
  ClearPathRegistry();
  m_pPlayer = nullptr;
  m_pCamera = nullptr;
  m_pBranchRoot = nullptr;
  m_pStarField = nullptr;
  m_Followers.clear();
  if (g_pLevel == this) g_pLevel = nullptr;
}

void CPLevel::ClearPathRegistry() {
  for (auto& [path, entry] : m_PathRegistry) entry.objects.clear();
  m_PathRegistry.clear();
}

D3DXMATRIX CPLevel::Mirror() {
  const gfx::D3DXPLANE plane(1, 0, 0, 0);
  D3DXMATRIX m;
  gfx::D3DXMatrixReflect(&m, &plane);
  return m;
}

D3DXVECTOR3 CPLevel::LightDirection(const D3DXMATRIX& transform) {
  const D3DXVECTOR4 origin(0, 0, 0, 1), back(0, 0, -1, 1);
  D3DXVECTOR4 a, b;
  gfx::D3DXVec4Transform(&a, &origin, &transform);
  gfx::D3DXVec4Transform(&b, &back, &transform);
  return D3DXVECTOR3(a.x - b.x, b.y - a.y, b.z - a.z);
}

bool CPLevel::Load(const std::string& name) {
  ClearPathRegistry();
  m_fElapsedTime = 0.0f;

  const std::string fileName = std::string(kLevelFolder) + "\\" + name;
  CPDataFile file(fileName, /*scrambled=*/false);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Cannot load the level %s\n", fileName.c_str());
    return false;
  }
  // Read whole before anything changes, so that a damaged file leaves the
  // previous level as it was.
  levelfile::SPLevelData data;
  std::string error;
  if (!levelfile::ReadLevel(file, data, error)) {
    LogPrint(GetLog(), 0, "The level %s is damaged (%s); it is not loaded\n", fileName.c_str(),
             error.c_str());
    return false;
  }
  Build(data);
  return true;
}

void CPLevel::Build(const levelfile::SPLevelData& data) {
  CPSmartPtr<CPPerspectiveCamera> camera = new CPPerspectiveCamera();
  camera->m_fFieldOfView = kFieldOfView;
  camera->m_fNear = kNear;
  camera->m_fFar = kFar;
  camera->m_vEye = D3DXVECTOR3(0, 0, kCameraHeight);
  camera->m_vTarget = D3DXVECTOR3(0, 0, 0);
  camera->m_vUp = D3DXVECTOR3(0, -1, 0);
  camera->m_bProjectionChanged = true;
  camera->m_bViewChanged = true;
  m_pCamera = camera;

  m_Light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  m_Light.Ambient = {0, 0, 0, 0};
  m_Light.Range = kLightRange;
  if (data.lightCount > 0) {
    const uint32_t c = data.light.colour;
    const float scale = 0.003921569f;
    const gfx::D3DCOLORVALUE colour = {static_cast<float>((c >> 16) & 0xFF) * scale,
                                       static_cast<float>((c >> 8) & 0xFF) * scale,
                                       static_cast<float>(c & 0xFF) * scale, 1.0f};
    m_Light.Diffuse = colour;
    m_Light.Specular = colour;
    const D3DXVECTOR3 direction = LightDirection(levelfile::ToMatrix(data.light.transform));
    m_Light.Direction = {direction.x, direction.y, direction.z};
  }

  CPResourceManager* resources = GetResourceManager();
  if (!resources)
    LogPrint(GetLog(), 0, "CPLevel: no resource manager; the level has no objects and no player\n");
  const D3DXMATRIX mirror = Mirror();
  bool hasEnd = false;
  CPLevelBranch::ObjectList loadList;
  for (const auto& record : data.objects) {
    const std::string meshName = record.name + ".rdf";
    const D3DXMATRIX m = levelfile::ToMatrix(record.transform);
    if (meshName == kEndMarker) {
      m_fEndPosition = record.transform[7] + kEndOffset;
      hasEnd = true;
      continue;
    }
    if (meshName == kPlayerMesh || !resources) continue;
    CPSmartPtr<CPGameObject> object = resources->LoadRenderObject(meshName, kMeshLayer);
    if (!object) continue;
    object->parentMatrix = m * mirror;
    object->verticesFixed = false;
    object->placed = true;
    object->UpdateTransform();
    loadList.push_back(object);
  }
  if (!hasEnd)
    LogPrint(GetLog(), 0, "CPLevel: the level has no end marker; it ends at %f as the one before\n",
             m_fEndPosition);

  m_pBranchRoot = new CPLevelBranch();

  // The paths are kept as read; each becomes a path object of the load
  // list once paths can fly.
  m_PathRecords = data.paths;

  m_pPlayer = resources ? resources->LoadRenderObject(kPlayerMesh, kMeshLayer) : CPSmartPtr<CPGameObject>();

  m_pBranchRoot->Build(loadList);
  m_pBranchRoot->Split();

  m_pCamera->Update();

  CPSmartPtr<CPStarField> stars = new CPStarField();
  stars->Create(kStarsXMin, kStarsXMax, kStarsYMin, kStarsYMax, kStarCount);
  m_pStarField = stars;
}
