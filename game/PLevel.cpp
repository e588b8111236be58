/*
 * Holds the one running shooter level. Load reads a level file whole, then Build replaces the
 * camera, the light, the branch tree over placed meshes and spline paths, the player and the star
 * field. Start registers two kernel tasks: Update scrolls, detects the end and feeds scripts and
 * audio, and FollowCamera places the camera and queues drawing. Both run until Stop or the
 * destructor kills them. The path registry maps each path to the objects it flies; AddFollower,
 * DropFollower and RemoveEnemy keep it and m_Followers in step, and every change marks the enemy
 * grid as outdated. Segment tests first check the segment's origin against the play field around
 * the scroll position, then use the grid inside a CPHitPass or walk the whole registry.
 */
#include "game/PLevel.h"

#include <cstdio>

#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "game/PLevelBranch.h"
#include "game/PSpline.h"
#include "game/PStarField.h"
#include "game/PWeaponsSystem.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

// Set by the constructor, so the most recently constructed level takes over; the destructor clears
// it only while it still points at that level.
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
  // The updaters hold no reference to the level: once it is gone they must
  // not run again.
  if (m_pFollowTask) m_pFollowTask->Kill();
  if (m_pUpdateTask) m_pUpdateTask->Kill();
  m_pFollowTask = nullptr;
  m_pUpdateTask = nullptr;
  // Drops every flying object's reference and empties the registry, which also marks the enemy
  // grid as outdated.
  ClearPathRegistry();
  m_pPlayer = nullptr;
  m_pCamera = nullptr;
  m_pBranchRoot = nullptr;
  m_pStarField = nullptr;
  m_Followers.clear();
  if (g_pLevel == this) g_pLevel = nullptr;
}

void CPLevel::ClearPathRegistry() {
  // The grid keeps raw pointers into the registry's objects, so it must be rebuilt once they are
  // released.
  m_bEnemyGridMade = false;
  for (auto& [path, entry] : m_PathRegistry) entry.objects.clear();
  m_PathRegistry.clear();
}

D3DXMATRIX CPLevel::Mirror() {
  // The plane x = 0, so the matrix negates x and leaves y and z alone.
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
  // a is the transformed origin and b the transformed (0,0,-1); y and z are b - a, the file's -z
  // axis, while x is a - b. For example, the identity gives a = (0,0,0) and b = (0,0,-1), so the
  // direction is (0,0,-1); a transform sending -z to (1,0,0) gives (-1,0,0).
  return D3DXVECTOR3(a.x - b.x, b.y - a.y, b.z - a.z);
}

bool CPLevel::Load(const std::string& name) {
  // The registry is emptied and the time reset before the file is even opened, so these happen
  // even when loading then fails.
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

  // Ambient is black on every load; the type and range are set again whatever the constructor
  // left.
  m_Light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  m_Light.Ambient = {0, 0, 0, 0};
  m_Light.Range = kLightRange;
  // With no light in the file, the diffuse, specular and direction of the previous level (or the
  // constructor's white along -z) stay.
  if (data.lightCount > 0) {
    const uint32_t c = data.light.colour;
    // 1/255, so a channel of 0xFF maps to 1.0; for example c = 0x80FF00 gives r = 128/255 ≈ 0.502,
    // g = 1.0 and b = 0.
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
  // Without a resource manager, every mesh record is skipped and the player is empty; paths are
  // still loaded and the tree is still built.
  if (!resources)
    LogPrint(GetLog(), 0, "CPLevel: no resource manager; the level has no objects and no player\n");
  const D3DXMATRIX mirror = Mirror();
  bool hasEnd = false;
  CPLevelBranch::ObjectList loadList;
  for (const auto& record : data.objects) {
    const std::string meshName = record.name + ".rdf";
    const D3DXMATRIX m = levelfile::ToMatrix(record.transform);
    // The comparison is made after ".rdf" is appended, so the record's name must be "endlevel".
    // When several end markers appear, the last one wins.
    if (meshName == kEndMarker) {
      // For example, a transform[7] of -300 gives an end position of -290, where Update clamps the
      // scroll.
      m_fEndPosition = record.transform[7] + kEndOffset;
      hasEnd = true;
      continue;
    }
    // The player record only marks a name: the player is loaded once below, wherever the record
    // stands.
    if (meshName == kPlayerMesh || !resources) continue;
    CPSmartPtr<CPGameObject> object = resources->LoadRenderObject(meshName, kMeshLayer);
    if (!object) continue;
    // In D3DX's row-vector order, the file transform applies first and the x reflection after it.
    object->parentMatrix = m * mirror;
    object->verticesFixed = false;
    object->placed = true;
    object->UpdateTransform();
    loadList.push_back(object);
  }
  // The end position is then whatever the previous Load set, or 0 before any level.
  if (!hasEnd)
    LogPrint(GetLog(), 0, "CPLevel: the level has no end marker; it ends at %f as the one before\n",
             m_fEndPosition);

  // Assigning the smart pointer releases the previous level's tree.
  m_pBranchRoot = new CPLevelBranch();

  for (const auto& record : data.paths) {
    CPSmartPtr<shooter::CPSpline> path = new shooter::CPSpline();
    if (!path->Load(record)) continue;
    path->SetCamera(m_pCamera);
    // Paths join the mesh list, so the branch tree places, draws and range-updates them like
    // scenery.
    loadList.emplace_back(path.Get());
  }

  m_pPlayer = resources ? resources->LoadRenderObject(kPlayerMesh, kMeshLayer) : CPSmartPtr<CPGameObject>();

  // Split partitions the m_Objects that Build fills, so this order is required.
  m_pBranchRoot->Build(loadList);
  m_pBranchRoot->Split();

  m_pCamera->Update();

  CPSmartPtr<CPStarField> stars = new CPStarField();
  stars->Create(kStarsXMin, kStarsXMax, kStarsYMin, kStarsYMax, kStarCount);
  m_pStarField = stars;
}

// ---- play ---------------------------------------------------------------------

void CPLevel::Start() {
  if (CPRender* render = GetRender()) render->AddToLayer(kCameraLayer, m_pCamera.Get());

  // Tasks of an earlier start without a stop would run the level twice a
  // frame and outlive it: they end here.
  if (m_pFollowTask) m_pFollowTask->Kill();
  if (m_pUpdateTask) m_pUpdateTask->Kill();
  m_pFollowTask = new CPObjUpdater();
  m_pFollowTask->SetCallback(this, &CPLevel::FollowCamera);
  m_pFollowTask->SetKind(TASK_LEVEL);
  m_pFollowTask->SetPriority(kFollowPriority);
  m_pUpdateTask = new CPObjUpdater();
  m_pUpdateTask->SetCallback(this, &CPLevel::Update);
  m_pUpdateTask->SetKind(TASK_LEVEL);
  m_pUpdateTask->SetPriority(kUpdatePriority);
  // Without a kernel the tasks exist but never run, so the level never scrolls.
  if (g_pKernel) {
    g_pKernel->AddTask(m_pFollowTask.Get());
    g_pKernel->AddTask(m_pUpdateTask.Get());
  } else {
    LogPrint(GetLog(), 0, "CPLevel: no kernel; the level does not run\n");
  }

  m_bEndSent = false;
  weaponUpgrade = 0;
  lives = 3;
  armor = 5.0f;
  m_bFinished = false;
  // Play always restarts at scroll 0; the score is left as it is.
  m_fScrollPosition = 0.0f;

  if (m_pPlayer) m_pPlayer->AddToScene(kPlayerPriority);
  // Hit tests answer only after this, since HitsPlayer and both segment tests return early while
  // stopped.
  m_bStopped = false;
}

void CPLevel::Update() {
  // The level light is added only while the renderer has room below kMaxLights.
  if (CPRender* render = GetRender(); render && render->lightCount < CPRender::kMaxLights)
    render->AddLight(m_Light);

  m_fElapsedTime += g_FrameDelta;
  // A step of zero once finished freezes the scroll, the player's move and the star field.
  const float step = m_bFinished ? 0.0f : g_FrameDelta;

  // Checked before this frame's scroll: "end_level" follows the frame that
  // reached the end, and waits for the last path to leave the scene.
  if (m_bFinished && m_PathRegistry.empty() && !m_bEndSent) {
    if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByName("main", "end_level", "");
    m_bEndSent = true;
  }

  // The scroll runs down by one frame delta per update. For example, with the end at -290, the
  // scroll at -289.99 and a delta of 0.02, the scroll reaches -290.01 and is clamped to -290;
  // end_level can go out at the next update at the earliest, and only once the registry is empty.
  m_fScrollPosition -= step;
  if (m_fScrollPosition < m_fEndPosition) {
    m_fScrollPosition = m_fEndPosition;
    m_bFinished = true;
  }

  // Branches within kRangeMargin of the scroll bring their dynamic objects into the scene, and
  // each bonus touched by the player is collected.
  if (m_pBranchRoot)
    m_pBranchRoot->UpdateRange(m_fScrollPosition, kRangeMargin,
                               [this](const D3DXVECTOR3& point) { return HitsPlayer(point); });

  if (m_pPlayer) {
    char text[64];
    // 0 - step, not -step: a finished level moves by "0.000000", not "-0.000000".
    std::snprintf(text, sizeof text, "%f", 0.0f - step);
    CPScriptManager::SendCommandByObject(m_pPlayer->GetScript(), "level_move", text);
    const D3DXVECTOR3 origin(0, 0, 0);
    // The origin through the world matrix gives the player's world position, cached for other
    // code.
    gfx::D3DXVec3TransformCoord(&m_vPlayerPosition, &origin, &m_pPlayer->worldMatrix);
  }

  if (CNAudio* audio = GetAudio())
    audio->SetListenerPosition({0.0f, m_fScrollPosition, kListenerHeight}, {0.0f, 0.0f, 0.0f});

  if (m_pStarField) m_pStarField->Scroll(-step, m_fScrollPosition);
}

void CPLevel::FollowCamera() {
  if (m_pCamera) {
    // The eye is always kCameraHeight straight above the target, so the view looks down -z at the
    // scroll position.
    m_pCamera->m_vTarget = D3DXVECTOR3(0, m_fScrollPosition, 0);
    m_pCamera->m_vEye = D3DXVECTOR3(0, m_fScrollPosition, kCameraHeight);
    m_pCamera->m_bViewChanged = true;
    m_pCamera->Update();
  }
  if (m_pBranchRoot) m_pBranchRoot->Draw(m_pCamera.Get());
  CPRender* render = GetRender();
  CPSmartPtr<CPRenderBlock> frame = render ? render->GetRenderBlock() : CPSmartPtr<CPRenderBlock>();
  // Without a render block, neither the star field nor the player is queued, though the branch
  // tree has already drawn.
  if (!frame) return;
  if (m_pStarField) frame->AddObject(m_pStarField.Get());
  if (m_pPlayer) frame->AddObjectTree(m_pPlayer);
}

void CPLevel::Stop() {
  // Shots and particles are cleared first, before the tasks end.
  if (CPParticlesManager* particles = g_pParticles) particles->Clear();
  if (g_pWeapons) g_pWeapons->ClearShots();
  if (m_pBranchRoot) m_pBranchRoot->RemoveObjects();
  if (m_pFollowTask) m_pFollowTask->Kill();
  if (m_pUpdateTask) m_pUpdateTask->Kill();
  m_pFollowTask = nullptr;
  m_pUpdateTask = nullptr;
  // The player reference is released here, so a Start without a new Load has no player.
  if (m_pPlayer) {
    m_pPlayer->RemoveFromScene();
    m_pPlayer = nullptr;
  }
  m_bStopped = true;
}

bool CPLevel::HitsPlayer(const D3DXVECTOR3& point) {
  if (m_bStopped || !m_pPlayer) return false;
  return m_pPlayer->ContainsPoint(point);
}

bool CPLevel::InField(const CPRayQuery& query) const {
  const float x = query.origin.x, y = query.origin.y;
  // The bounds are inclusive. For example, at scroll -100 an origin with x in [-7.5, 7.5] and y in
  // [-109, -91] is inside.
  return !(x < -kFieldHalfWidth || x > kFieldHalfWidth || y > m_fScrollPosition + kFieldHalfHeight ||
           y < m_fScrollPosition - kFieldHalfHeight);
}

int CPLevel::TestSegmentPlayer(CPRayQuery& query) {
  if (m_bStopped) return kNoHit;
  if (!InField(query)) return kOutsideField;
  // Both run, so that the query ends with the nearest of all hits.
  const bool hitPlayer = m_pPlayer && m_pPlayer->IntersectSegment(query);
  const bool hitLevel = m_pBranchRoot && m_pBranchRoot->IntersectSegment(query);
  return hitPlayer || hitLevel ? kHit : kNoHit;
}

int CPLevel::TestSegmentEnemies(CPRayQuery& query) {
  if (m_bStopped) return kNoHit;
  if (!InField(query)) return kOutsideField;
  bool hit = false;
  // Outside a hit pass, or when the grid cannot narrow the segment, every object of every path is
  // tested.
  if (!TestEnemiesNear(query, hit))
    for (auto& [path, entry] : m_PathRegistry)
      for (auto& [key, object] : entry.objects)
        if (object && object->IntersectSegment(query)) hit = true;
  // The tree is tested after the enemies, so the query ends with the nearer of the two.
  if (m_pBranchRoot && m_pBranchRoot->IntersectSegment(query)) hit = true;
  return hit ? kHit : kNoHit;
}

bool CPLevel::TestEnemiesNear(CPRayQuery& query, bool& hit) {
  // Outside any CPHitPass the grid is neither built nor used.
  if (m_iHitPassDepth == 0) return false;
  if (!m_bEnemyGridMade) {
    // In the order of the walk, which the grid's candidates keep.
    std::vector<CPGameObject*> enemies;
    // Built lazily on the first test of a pass and again after any registry change marks it
    // outdated.
    for (auto& [path, entry] : m_PathRegistry)
      for (auto& [key, object] : entry.objects) enemies.push_back(object.Get());
    m_EnemyGrid.Build(enemies);
    m_bEnemyGridMade = true;
  }
  // m_NearEnemies is a reused buffer holding the grid's candidates for this segment.
  if (!m_EnemyGrid.Candidates(query.origin, query.direction, query.distance, m_NearEnemies)) return false;
  for (CPGameObject* object : m_NearEnemies)
    if (object->IntersectSegment(query)) hit = true;
  return true;
}

CPLevel::CPHitPass::CPHitPass(CPLevel* level) : m_pLevel(level) {
  if (m_pLevel) ++m_pLevel->m_iHitPassDepth;
}

CPLevel::CPHitPass::~CPHitPass() {
  // Only the outermost pass clears the grid. With two nested passes, the inner destructor lowers
  // the depth to 1 and returns, and the outer one lowers it to 0 and clears.
  if (!m_pLevel || --m_pLevel->m_iHitPassDepth > 0) return;
  m_pLevel->m_bEnemyGridMade = false;
  m_pLevel->m_EnemyGrid.Clear();
}

void CPLevel::RemoveEnemy(const CPSmartPtr<CPGameObject>& object) {
  if (!object) return;
  m_bEnemyGridMade = false;
  // A reference of our own: the containers below may hold the last ones.
  const CPSmartPtr<CPGameObject> keep = object;
  std::erase_if(m_Followers, [&](const CPSmartPtr<CPGameObject>& f) { return f.Get() == keep.Get(); });
  for (auto it = m_PathRegistry.begin(); it != m_PathRegistry.end(); ++it) {
    auto found = it->second.objects.find(keep.Get());
    if (found == it->second.objects.end()) continue;
    it->second.objects.erase(found);
    // The path is copied before the erase below invalidates the entry.
    const CPSmartPtr<CPGameObject> path = it->second.path;
    // The iterator is not used after this erase because the function returns below.
    if (it->second.objects.empty()) m_PathRegistry.erase(it);
    // A path that is not a spline cannot release the object, so it is taken out of the scene
    // directly.
    if (auto* spline = dynamic_cast<shooter::CPSpline*>(path.Get()))
      spline->RemoveFollower(keep.Get());
    else
      keep->RemoveFromScene();
    // Only the first path found that flies the object is handled.
    return;
  }
}

void CPLevel::AddFollower(CPGameObject* path, const CPSmartPtr<CPGameObject>& object) {
  if (!path || !object) return;
  m_bEnemyGridMade = false;
  // operator[] creates the entry the first time this path flies something.
  SPPathEntry& entry = m_PathRegistry[path];
  if (!entry.path) entry.path = path;
  // A second add of the same object to the same path changes nothing, so it never appears twice in
  // m_Followers through one path.
  if (entry.objects.emplace(object.Get(), object).second) m_Followers.push_back(object);
}

void CPLevel::DropFollower(const CPGameObject* path, const CPGameObject* object) {
  if (!object) return;
  m_bEnemyGridMade = false;
  // A reference of our own: the containers below may hold the last ones.
  const CPSmartPtr<CPGameObject> keep(const_cast<CPGameObject*>(object));
  // An unknown path still lets the object leave the followers below.
  if (auto entry = m_PathRegistry.find(path); entry != m_PathRegistry.end()) {
    entry->second.objects.erase(object);
    if (entry->second.objects.empty()) m_PathRegistry.erase(entry);
  }
  std::erase_if(m_Followers, [object](const CPSmartPtr<CPGameObject>& f) { return f.Get() == object; });
}
