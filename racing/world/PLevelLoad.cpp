// CPLevel::Load: the race level from its file. The file is read and checked
// whole before anything is built, so a damaged file leaves the level empty.
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PBoundingBox.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PQuadTree.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSpline.h"
#include "platform/win/Clock.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"
#include "racing/world/PLevelFile.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

// Joined with the level name and ".lvl" to form the path of the level file.
constexpr const char* kLevelFolder = "Data\\Levels\\";
// The width and height of the level area. The terrain quad and the quad tree bounds are sized from
// it, while the file's header floats are ignored.
constexpr float kLevelSize = 3000.0f;
// Cars are put this far above their start marks and drop onto the road.
constexpr float kStartLift = 2.0f;
// Seconds added to the time a gate record carries after its comma.
constexpr float kGateBonus = 9.0f;
// The camera's first distance; it is replaced by activeDistance once the view is chosen.
constexpr float kFollowDistance = 7.0f;
constexpr float kStartPitch = -1.5707964f;
constexpr float kDegrees = 0.0174533f;
constexpr float kLightRange = 10000.0f;
constexpr float kLightColour = 0.99609375f;
constexpr gfx::D3DCOLOR kAmbient = 0xFF7F7F7F;
// The height of the terrain quad, just below z = 0.
constexpr float kLandDepth = -0.6f;
// The detail texture repeats 0.2 times per unit, so across 3000 units it repeats 600 times.
constexpr float kDetailRepeat = 0.2f;
constexpr float kQuadTreeHeight = 100.0f;

constexpr int32_t kObjectLayer = 20;
constexpr int32_t kLevelMeshLayer = 0;
constexpr int32_t kLandLayer = 17;
constexpr int32_t kRoadLayer = 19;

// The name with every trailing decimal digit removed.
std::string BaseName(const std::string& name) {
  // Examples: "tree12" gives "tree", "12" gives an empty name, and "a1b" is unchanged.
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  return name.substr(0, end);
}

bool StartsWith(const std::string& text, const char* prefix) {
  // rfind starting at position 0 can match only at the start of the text.
  return text.rfind(prefix, 0) == 0;
}

// The rotations of scenery and markers from the file pass through this, while racers and the
// player take the file rotation unchanged.
D3DXQUATERNION Conjugate(const D3DXQUATERNION& q) {
  return D3DXQUATERNION(-q.x, -q.y, -q.z, q.w);
}

// Calls f with each part of the object: its levels of detail after the
// first entry, which is the object itself.
template <class F>
void ForEachPart(CPGameObject* object, F&& f) {
  // The loop starts at 1 and skips null entries and entries equal to the object, so the recursion
  // never steps straight back into the same object.
  for (size_t i = 1; i < object->GetLodCount(); ++i) {
    CPGameObject* part = object->GetLodObject(i);
    if (part && part != object) f(part);
  }
}

// The box-refit flag (the shadow that grows the render box) off over the
// whole tree: the children, the parts, and theirs.
void ClearBoxRefit(CPGameObject* object) {
  if (!object) return;
  object->shadow = false;
  for (const auto& child : object->children) ClearBoxRefit(child.Get());
  // Passing this function back into ForEachPart clears each part's own children and parts too.
  ForEachPart(object, ClearBoxRefit);
}

// The object and its parts (and theirs) become level geometry; whatever
// stands in for the object farther away is of the same kind. Its children
// keep their own mark.
void MarkLevelGeometry(CPGameObject* object) {
  object->staticGeometry = true;
  ForEachPart(object, MarkLevelGeometry);
}

// The heading of a rotation: the direction its car faces (local -y) as an
// angle about z.
float HeadingOf(const D3DXQUATERNION& rotation) {
  D3DXMATRIX r;
  gfx::D3DXMatrixRotationQuaternion(&r, &rotation);
  D3DXVECTOR3 forward;
  const D3DXVECTOR3 back(0, -1, 0);
  gfx::D3DXVec3TransformNormal(&forward, &back, &r);
  // The angle comes from x alone and its sign from y, so headings cover both halves of the circle.
  const float heading = SafeAcos(forward.x);
  return forward.y < 0.0f ? -heading : heading;
}

// The camera element of a car description: from the document's top level
// first, then under its root element.
const TiXmlElement* CameraElement(const CPGameObject& racer, const char* name) {
  // Only the launcher's form carries a description.
  if (!racer.IsLauncherForm()) return nullptr;
  const TiXmlDocument& document = racer.GetDescriptionDocument();
  // An element at the document's top level wins over one of the same name under the root element.
  if (const TiXmlElement* element = document.FirstChildElement(name)) return element;
  const TiXmlElement* root = document.RootElement();
  return root ? root->FirstChildElement(name) : nullptr;
}

// An attribute read as a number, stored only when present.
bool ReadAttribute(const TiXmlElement* element, const char* name, float& out) {
  double value = 0.0;
  // A missing element, a missing attribute or a non-numeric value leaves out unchanged, so the
  // field keeps its earlier value.
  if (!element || element->QueryDoubleAttribute(name, &value) != TIXML_SUCCESS) return false;
  out = static_cast<float>(value);
  return true;
}

// Where a camera element's attributes go; null: not read.
struct SPPresetFields {
  float* distance;
  float* height;
  float* angle;
  float* angleDiv;
  float* distanceDiv;
  float* blur;
  float* fov;
};

// The attributes the element has into the fields; an "angle" also pitches
// the camera (degrees to radians).
void ReadPreset(const TiXmlElement* element, const SPPresetFields& fields, CPCamera& camera) {
  const std::pair<const char*, float*> attributes[] = {
      {"distance", fields.distance}, {"height", fields.height}, {"angle_div", fields.angleDiv},
      {"distance_div", fields.distanceDiv}, {"blur", fields.blur}, {"fov", fields.fov}};
  for (const auto& [name, field] : attributes)
    if (field) ReadAttribute(element, name, *field);
  // The pitch changes only when an angle is present. Each preset read with an angle overwrites the
  // pitch, so the last one read wins.
  if (fields.angle && ReadAttribute(element, "angle", *fields.angle)) camera.SetPitch(*fields.angle * kDegrees);
}

// The level name is looked up in a fixed table of ten levels. An unknown name gives an empty
// prefix, so the racer names become bare numbers.
std::string RacerPrefix(const std::string& levelName) {
  struct Entry {
    const char* level;
    const char* prefix;
  };
  static const Entry kPrefixes[] = {
      {"level3", "subaru"}, {"level5", "subaru"}, {"level4", "celica"}, {"level6", "celica"},
      {"level7", "lister"}, {"level8", "lister"}, {"level2", "viper"},  {"level9", "viper"},
      {"level1", "tvr"},    {"level10", "tvr"},
  };
  for (const Entry& e : kPrefixes)
    if (levelName == e.level) return e.prefix;
  return "";
}

struct SPStart {
  D3DXVECTOR3 position{0, 0, 0};
  // The default rotation is the identity quaternion.
  D3DXQUATERNION rotation{0, 0, 0, 1};
};

}  // namespace

// Vertices are transformed in place and copied to worldVertices, so the scale is baked into the
// geometry. Load calls this for objects without physics data: with the record's scale for scenery,
// and with the identity for the road.
void BakeScale(CPGameObject* object, const D3DXMATRIX& matrix) {
  if (!object) return;
  if (object->kind == RENDER_PART_MESH) {
    if (CPRenderObject* mesh = object->GetRenderObject()) {
      mesh->TransformVertices(matrix);
      mesh->worldVertices = mesh->modelVertices;
      // The main box is kept in the same space as the vertices.
      const CPObb& box = object->GetMainBox();
      D3DXVECTOR3 centre(box.GetCentre().x, box.GetCentre().y, box.GetCentre().z);
      D3DXVECTOR3 half(box.GetHalfExtents().x, box.GetHalfExtents().y, box.GetHalfExtents().z);
      gfx::D3DXVec3TransformCoord(&centre, &centre, &matrix);
      // Only the diagonal scales the half extents, which matches the scaling matrices Load passes.
      // For example, a scale of (2, -3, 4) turns half extents of (1, 1, 1) into (2, 3, 4), since
      // fabs removes the sign.
      half = D3DXVECTOR3(std::fabs(half.x * matrix._11), std::fabs(half.y * matrix._22),
                         std::fabs(half.z * matrix._33));
      object->SetBoxData(CPObb(centre, half));
    }
  }
  // A part is drawn whole, children and all, in the object's place farther
  // away, so it takes the scale whole too.
  ForEachPart(object, [&matrix](CPGameObject* part) { BakeScale(part, matrix); });
  // Children take the same matrix as their parent.
  for (const auto& child : object->children) BakeScale(child.Get(), matrix);
}

void CPLevel::AddMarker(const std::string& baseName, const D3DXVECTOR3& position, const D3DXQUATERNION& rotation) {
  // "chk", the number, one separator, the model.
  size_t at = 3;
  int32_t number = 0;
  while (at < baseName.size() && std::isdigit(static_cast<unsigned char>(baseName[at]))) {
    // The cap of 100000000 keeps number * 10 + 9 within int32 however long the run of digits.
    number = std::min(number * 10 + (baseName[at] - '0'), 100000000);
    ++at;
  }
  // Both "chk12" and "chk12_" fail here, because no character follows the separator position, so
  // neither can name a model.
  if (at + 1 >= baseName.size()) {
    LogPrint(GetLog(), 0, "Level: the marker \"%s\" names no model\n", baseName.c_str());
    return;
  }
  const std::string model = baseName.substr(at + 1) + ".rdf";
  CPResourceManager* resources = GetResourceManager();
  CPSmartPtr<CPGameObject> object = resources ? resources->LoadRenderObject(model, kObjectLayer) : nullptr;
  if (!object) return;
  // Markers are loaded hidden and kept with their number; nothing here adds them to the scene.
  object->visible = false;
  object->SetPosition(position);
  object->SetRotation(Conjugate(rotation));
  object->UpdateTransform();
  markers.push_back(SPMarker{number, object});
}

bool CPLevel::Load(const std::string& levelName, bool single, bool time) {
  CPGameDataManager* data = GetGameDataManager();
  CPResourceManager* resources = GetResourceManager();
  CPRender* render = GetRender();

  // Race timing and ghost sampling restart on every load.
  raceClock = ghostSampleTime = 0.0f;
  ghostIndex = 0;
  timeMode = time;
  singleMode = single;
  // A negative transport count is clamped to zero.
  trafficCount = data ? std::max(data->transportCount, 0) : 0;

  CPAIDriverPool* pool = GetAIDriverPool();
  if (pool) {
    pool->trafficTotal = trafficCount;
    // Traffic is switched off only when there is none; a positive count leaves the pool's enabled
    // flag as it was.
    if (trafficCount == 0) pool->trafficEnabled = false;
    // The pool is emptied, then refilled with the fixed number of opponents and one traffic
    // vehicle per counted transport.
    pool->ReleaseAll();
    for (int32_t i = 0; i < CPAIDriverPool::kOpponentCount; ++i) pool->opponents.push_back(new AI_Vehicle());
    for (int32_t i = 0; i < trafficCount; ++i) pool->traffic.push_back(new AI_Vehicle());
  }

  // Seeded from the millisecond clock, so the idle animation speeds and delays differ between
  // loads.
  win::srand(win::timeGetTime());

  levelIndex = 0;
  // Only "level1" to "level10" give an index. Any other name keeps 0, which means no ghost car,
  // sky 0 and the road model "road_phys0.rdf".
  for (int32_t i = 1; i <= 10; ++i)
    if (levelName == "level" + std::to_string(i)) levelIndex = i;

  if (timeMode && levelIndex > 0 && data && resources) {
    // Level index 1 maps to record 0.
    const SPLevelRecord& record = data->levelRecords[levelIndex - 1];
    if (!record.modelName.empty()) ghostCar = resources->LoadRenderObject(record.modelName + "_.rdf", kObjectLayer);
  }

  if (render) render->SetSky(levelIndex);

  demoMode = cfg::rolling != 0;
  win::srand(win::timeGetTime());
  levelFailedSent = false;

  // For example, "level3" gives "Data\Levels\level3.lvl".
  const std::string path = kLevelFolder + levelName + ".lvl";
  CPDataFile file(path);
  // Both read failures return before the camera, the light, the objects or the physics world are
  // created.
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Level: %s cannot be read\n", path.c_str());
    return false;
  }
  racelevel::SPLevelFileData level;
  std::string error;
  if (!racelevel::ReadLevelFile(file, level, error)) {
    LogPrint(GetLog(), 0, "Level: %s is damaged: %s\n", path.c_str(), error.c_str());
    return false;
  }

  sources.Clear();
  if (resources) resources->SetVertexColour(CPResourceManager::kDefaultVertexColour);

  // Each load creates a fresh camera.
  camera = new CPCamera();
  camera->SetDistance(kFollowDistance);

  light = gfx::D3DLIGHT9{};
  light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  light.Range = kLightRange;
  levelWidth = levelHeight = kLevelSize;
  // The light shines along -z, straight down in this z-up level, the same direction as the shadow
  // projection below.
  light.Direction = {0.0f, 0.0f, -1.0f};
  light.Diffuse = light.Specular = {kLightColour, kLightColour, kLightColour, 0.0f};
  ambient = kAmbient;
  if (render) {
    render->SetAmbient(kAmbient, 0.5f, 0.5f, 0.5f);
    render->SetDefaultStates();
  }

  // A w of 0 makes the shadow light directional. The plane (0, 0, -1, 0.5) is z = 0.5, so shadows
  // are flattened onto that height.
  const gfx::D3DXVECTOR4 shadowLight(0.0f, 0.0f, -1.0f, 0.0f);
  const gfx::D3DXPLANE ground(0.0f, 0.0f, -1.0f, 0.5f);
  gfx::D3DXMatrixShadow(&g_ShadowProjection, &shadowLight, &ground);

  AllocateGrid();

  // ---- the object records ----
  SPStart playerStart;
  // The start used when the file has no player record.
  playerStart.position = D3DXVECTOR3(100.0f, 100.0f, 1.0f);
  std::vector<SPStart> enemyStarts;
  CPLevelBranch::ObjectList sceneObjects;
  bool haveLeftPost = false, haveRightPost = false;
  D3DXVECTOR3 leftPost(0, 0, 0), rightPost(0, 0, 0);

  // Records are matched on the name without its trailing digits, so "tree1" and "tree2" both load
  // "tree.rdf".
  for (const racelevel::SPLevelObject& record : level.objects) {
    const auto& f = record.values;
    const D3DXVECTOR3 position(f[0], f[1], f[2]);
    const D3DXQUATERNION rotation(f[3], f[4], f[5], f[6]);
    std::string base = BaseName(record.name);

    if (base == "player") {
      playerStart = SPStart{position, rotation};
      continue;
    }
    if (StartsWith(base, "enemy")) {
      // In time mode the enemy starts are dropped, so no computer racers are created.
      if (!timeMode) enemyStarts.push_back(SPStart{position, rotation});
      continue;
    }
    bool fromGate = false;
    float seconds = 0.0f;
    // Every record whose name starts with "che" is skipped in single mode. Otherwise
    // "checkpoint2,12.5" gives the base "checkpoint" and 12.5 seconds, which later becomes a gate
    // time of 21.5.
    if (StartsWith(base, "che")) {
      if (singleMode) continue;
      const size_t comma = record.name.find(',');
      base = BaseName(record.name.substr(0, comma));
      // strtof reads as much of a number as it can and gives 0 when there is none; an infinite or
      // NaN result is reset to 0.
      if (comma != std::string::npos) seconds = std::strtof(record.name.c_str() + comma + 1, nullptr);
      if (!std::isfinite(seconds)) seconds = 0.0f;
      fromGate = true;
    }
    if (StartsWith(base, "chk")) {
      AddMarker(base, position, rotation);
      continue;
    }
    if (StartsWith(base, "src")) {
      // "src_a" is stored under "a", while "src" and "src_" are stored under an empty key. A later
      // record with the same key overwrites the earlier position.
      sources[base.size() > 4 ? base.substr(4) : std::string()] = position;
      continue;
    }

    const std::string model = base + ".rdf";
    // The start posts contribute only their positions; no model is loaded for them.
    if (model == "stolb_start_left.rdf") {
      leftPost = position;
      haveLeftPost = true;
      continue;
    }
    if (model == "stolb_start_right.rdf") {
      rightPost = position;
      haveRightPost = true;
      continue;
    }

    CPSmartPtr<CPGameObject> object = resources ? resources->LoadRenderObject(model, kObjectLayer) : nullptr;
    if (!object) continue;
    ClearBoxRefit(object.Get());
    // Objects with physics data keep their model's scale; the record's three scale floats f7 to f9
    // are baked in only when there is none.
    if (!object->physicData) {
      D3DXMATRIX scale;
      gfx::D3DXMatrixScaling(&scale, f[7], f[8], f[9]);
      BakeScale(object.Get(), scale);
    }
    object->SetPosition(position);
    object->SetRotation(Conjugate(rotation));
    object->UpdateTransform();
    // Marking happens after the object is placed. The branch tree later puts these objects in its
    // static lists and merges them into the static block.
    MarkLevelGeometry(object.Get());
    if (object->physicData && object->kind == RENDER_PART_ANIMATED) {
      SPAnimationRequest idle;
      idle.name = "idle";
      // With rand in 0 to 32767, the speed spans 0.8 to 1.2 and the delay spans 0 to 1.
      idle.speed = 0.8f + 0.4f * static_cast<float>(win::rand()) * (1.0f / 32767.0f);
      idle.delay = static_cast<float>(win::rand()) * (1.0f / 32767.0f);
      object->SetAnimation(idle, true);
    }
    sceneObjects.push_back(object);
    object->AddToScene(kRacerPriority);
    object->collision = true;
    objects.push_back(object);

    // Both arrow models count as nitro pads.
    if (model == "arrow_blue.rdf" || model == "arrow_blue_b.rdf") nitroPads.push_back(object);
    // Any "che" record that loads one of the two checkpoint models becomes a gate. Its time is the
    // seconds after its comma (0 when there is none) plus kGateBonus.
    if (fromGate && (model == "checkpoint.rdf" || model == "checkpoint_a.rdf"))
      checkpoints.push_back(SPCheckpointGate{object, seconds + kGateBonus});
  }
  // -1 means no checkpoint has been passed yet.
  lastCheckpoint = -1;
  checkpointTime = 0.0f;
  checkpointsPassed = 0;

  // ---- the splines ----
  for (const SPSplineRecord& record : level.splines) {
    CPSmartPtr<CPSpline> spline = new CPSpline();
    spline->Build(record);
    // A later spline with the same name replaces an earlier one; splines with other names are
    // built and then dropped.
    if (record.name == "c_path")
      pathSpline = spline;
    else if (record.name == "left")
      leftSpline = spline;
    else if (record.name == "right")
      rightSpline = spline;
  }
  for (const auto& [spline, name] : {std::pair{&pathSpline, "c_path"}, std::pair{&leftSpline, "left"},
                                     std::pair{&rightSpline, "right"}}) {
    // Missing or empty splines are only logged, and the load goes on.
    if (!*spline)
      LogPrint(GetLog(), 0, "Level %s: no spline \"%s\"; the race cannot run on it\n", levelName.c_str(), name);
    else if (!(*spline)->GetFirstLine())
      LogPrint(GetLog(), 0, "Level %s: the spline \"%s\" has no lines\n", levelName.c_str(), name);
  }

  if (resources) levelMesh = resources->LoadRenderObject(levelName + ".rdf", kLevelMeshLayer);

  // Only one of the two structures is created here, and the build step below tests quadTree to
  // choose between them.
  if (cfg::quadlevels != 0)
    quadTree = std::make_unique<CPQuadTreeNode>();
  else
    branchTree = new CPLevelBranch();

  physicWorld = new CPPhysicWorld();

  // ---- the terrain ----
  if (cfg::brightness != 0.0f && resources) {
    land = resources->LoadRenderObject("land.rdf", kLandLayer);
    CPRenderObject* mesh = land ? land->GetRenderObject() : nullptr;
    if (mesh) {
      if (CPMaterialManager* materials = GetMaterialManager())
        mesh->SetMaterial(materials->GetMaterial(
            kLandLayer, "terrain2.fx", {levelName + "\\color.dds", levelName + "\\detail1.dds"}));
      // The model's own physics data is dropped; the quad is added to the physics world as ground
      // instead.
      land->physicData = nullptr;
      land->visible = true;
      MarkLevelGeometry(land.Get());
      // The model's geometry is replaced by a single quad of the level's size. The colour texture
      // is stretched over it once (uv 0 to 1), and the detail texture repeats by kDetailRepeat.
      const float w = levelWidth * 0.5f, h = levelHeight * 0.5f;
      const float corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      mesh->modelVertices.assign(4, SPVertex{});
      for (size_t i = 0; i < 4; ++i) {
        SPVertex& v = mesh->modelVertices[i];
        v.x = corners[i][0], v.y = corners[i][1], v.z = kLandDepth;
        v.nx = 0, v.ny = 0, v.nz = 1;
        v.diffuse = 0xFFFFFFFF;
        v.u = uv[i][0], v.v = uv[i][1];
        v.u2 = uv[i][0] * kDetailRepeat * levelWidth;
        v.v2 = uv[i][1] * kDetailRepeat * levelHeight;
      }
      mesh->worldVertices = mesh->modelVertices;
      // The indices 0,1,2 and 0,2,3 wind counter-clockwise when seen from +z.
      mesh->indices = {0, 1, 2, 0, 2, 3};
      physicWorld->AddGroundPart(CPSmartPtr<CPRenderPart>(mesh));
    } else {
      LogPrint(GetLog(), 0, "Level %s: land.rdf gives no mesh; no terrain\n", levelName.c_str());
    }
  }

  // ---- the road collision and the collision world ----
  if (resources) roadPhysics = resources->LoadRenderObject("road_phys" + std::to_string(levelIndex) + ".rdf", kRoadLayer);
  // The road model is named by level index, for example "road_phys3.rdf" for "level3".
  if (roadPhysics) {
    ClearBoxRefit(roadPhysics.Get());
    if (!roadPhysics->physicData) {
      D3DXMATRIX identity;
      gfx::D3DXMatrixIdentity(&identity);
      BakeScale(roadPhysics.Get(), identity);
      roadPhysics->SetPosition(D3DXVECTOR3(0, 0, 0));
      roadPhysics->SetRotation(D3DXQUATERNION(0, 0, 0, 1));
      roadPhysics->UpdateTransform();
      roadPhysics->visible = true;
      MarkLevelGeometry(roadPhysics.Get());
    }
    // The grid is built whether or not the road had physics data; only the baking and placing
    // depend on it.
    physicWorld->BuildGrid(CPSmartPtr<CPRenderObject>(roadPhysics->GetRenderObject()));
  }
  // Create runs even when no terrain or road was added.
  physicWorld->Create();

  // ---- the spatial structure ----
  CPSmartPtr<CPRenderBlock> staticBlock = render && cfg::static_ != 0 ? render->GetStaticBlock() : nullptr;
  CPIVertexBuffer* staticBuffer = staticBlock ? staticBlock->GetBuffer() : nullptr;
  if (staticBuffer) staticBuffer->Lock(0, 0, true, -1);
  if (quadTree) {
    // s is half the larger side, 1500 for the fixed level size.
    const float s = 0.5f * std::max(levelWidth, levelHeight);
    quadTree->SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(s, s, kQuadTreeHeight));
    quadTree->Build(sceneObjects, 0);
  } else {
    // The block is set before Build because Fill reads it there, and Split follows because Divide
    // needs the filled root.
    CPLevelBranch::SetStaticBlock(staticBlock);
    branchTree->Build(sceneObjects);
    branchTree->Split(0);
    camera->SetBranch(branchTree);
  }
  if (staticBuffer) staticBuffer->Unlock(true);

  // ---- the computer racers ----
  if (data) carPrefix = data->playerCar;
  const std::string prefix = RacerPrefix(levelName);
  // There is one racer per enemy record, numbered from 1 in file order. When a racer's model is
  // missing, the racer is skipped but its name is still recorded.
  for (size_t i = 0; i < enemyStarts.size(); ++i) {
    const std::string racerName = prefix + std::to_string(i + 1);
    racerNames.push_back(racerName);
    CPSmartPtr<CPGameObject> model = resources ? resources->LoadRenderObject(racerName + "_enemy.rdf", kObjectLayer)
                                               : nullptr;
    if (!model) {
      LogPrint(GetLog(), 0, "Level %s: no model for the racer %s\n", levelName.c_str(), racerName.c_str());
      continue;
    }
    CPSmartPtr<CPPlayer> racer = new CPPlayer();
    racer->CloneFrom(model);
    racer->name = racerName;
    racer->SetPosition(enemyStarts[i].position + D3DXVECTOR3(0, 0, kStartLift));
    racer->SetRotation(enemyStarts[i].rotation);
    racer->UpdateTransform();
    racer->AddToScene(kRacerPriority);
    physicWorld->RegisterObject(racer.Get());
    physicWorld->AddObject(racer.Get(), true, CPPhysicWorld::kCarMaterial);
    physicWorld->CreateCar(racer, false);
    if (CPRenderObject* body = racer->GetRenderObject()) {
      body->SetBaked(false);
      body->BuildDamageParts();
    }
    racer->CreateShadow();
    // Taken before the push, so it is this racer's position in racers, which is used for its track
    // lines.
    const int32_t index = static_cast<int32_t>(racers.size());
    racers.push_back(racer);

    const TiXmlElement* element = CameraElement(*racer, "camera");
    // Every racer's description writes the shared camera2 distance, height and angle, so the last
    // racer read sets them unless the player's "camera2" preset changes them later.
    ReadPreset(element, {&camera2Distance, &camera2Height, &camera2Angle, nullptr, nullptr, nullptr, nullptr}, *camera);
    // Truncated, within what an int32 holds (NaN is no number and is left out).
    float bound = 0.0f;
    if (ReadAttribute(element, "min", bound) && !std::isnan(bound))
      racer->minimum = static_cast<int32_t>(std::clamp(bound, -2.0e9f, 2.0e9f));
    if (ReadAttribute(element, "max", bound) && !std::isnan(bound))
      racer->maximum = static_cast<int32_t>(std::clamp(bound, -2.0e9f, 2.0e9f));

    if (pool) {
      pool->SetTrackLines(index, AI_Vehicle::LINE_CENTRE, pathSpline ? pathSpline->GetFirstLine() : nullptr);
      pool->SetTrackLines(index, AI_Vehicle::LINE_LEFT, leftSpline ? leftSpline->GetFirstLine() : nullptr);
      pool->SetTrackLines(index, AI_Vehicle::LINE_RIGHT, rightSpline ? rightSpline->GetFirstLine() : nullptr);
    }
  }
  bestRunCar = carPrefix;

  // ---- the player ----
  CPSmartPtr<CPGameObject> model =
      resources ? resources->LoadRenderObject(carPrefix + (demoMode ? "_enemy.rdf" : ".rdf"), kObjectLayer) : nullptr;
  if (model) {
    // Some car models have children hidden by name; a child that is missing is ignored.
    auto hide = [&](const char* child) {
      if (CPSmartPtr<CPGameObject> part = model->FindChild(child)) part->visible = false;
    };
    if (carPrefix == "uaz") hide("light");
    if (carPrefix == "volswagen_toureg") {
      hide("halo");
      hide("halo_blend");
    }
  } else {
    LogPrint(GetLog(), 0, "Level %s: no model for the player's car %s\n", levelName.c_str(), carPrefix.c_str());
  }
  // The player is created even without a model, so player is set whenever Load returns true.
  player = new CPPlayer();
  if (model) player->CloneFrom(model);
  player->name = carPrefix;
  player->AddToScene(kRacerPriority);
  player->SetPosition(playerStart.position + D3DXVECTOR3(0, 0, kStartLift));
  player->SetRotation(playerStart.rotation);
  player->UpdateTransform();
  if (CPRenderObject* body = player->GetRenderObject()) {
    body->SetBaked(false);
    body->BuildDamageParts();
  }
  // In demo mode the player joins the racer list as its last entry.
  if (demoMode) {
    racerNames.push_back(carPrefix);
    racers.push_back(player);
  }

  // ---- the camera presets ----
  camera->SetPitch(kStartPitch);
  ReadPreset(CameraElement(*player, "camera"),
             {&cameraDistance, &cameraHeight, &cameraAngle, &cameraAngleDiv, &cameraDistanceDiv, &cameraBlur, &cameraFov},
             *camera);
  ReadPreset(CameraElement(*player, "camera2"),
             {&camera2Distance, &camera2Height, &camera2Angle, &camera2AngleDiv, &camera2DistanceDiv, &camera2Blur,
              &camera2Fov},
             *camera);
  ReadPreset(CameraElement(*player, "camera3"),
             {&camera3Distance, &camera3Height, nullptr, nullptr, nullptr, &camera3Blur, nullptr}, *camera);

  camera->SetHeading(HeadingOf(player->GetRotation()));

  physicWorld->RegisterObject(player.Get());
  physicWorld->AddObject(player.Get(), true, CPPhysicWorld::kCarMaterial);
  physicWorld->CreateCar(player, true);

  SetCameraView(0);
  camera->SetDistance(activeDistance);

  player->CreateShadow();

  // ---- closing ----
  viewedRacer = player.Get();
  if (data) {
    player->flags = data->playerType;
    data->SetLapTime(0.0f);
    data->SetLapCount(1);
  }
  CPLine* firstLine = pathSpline ? pathSpline->GetFirstLine() : nullptr;
  pathLineHint = firstLine;
  // Example: posts at (10, 0, 0) and (-10, 0, 0) give a start line of (20, 0, 0) and a start point
  // at the origin.
  if (haveLeftPost && haveRightPost) {
    startLine = leftPost - rightPost;
    startPoint = (leftPost + rightPost) * 0.5f;
  } else if (firstLine) {
    // Without the posts the start line lies across the path at its first
    // line, through its centre (only its direction counts).
    LogPrint(GetLog(), 0, "Level %s: no start posts; the start line lies across the path's first line\n",
             levelName.c_str());
    // A line is driven from its B towards its A.
    D3DXVECTOR3 along = firstLine->a - firstLine->b;
    along.z = 0.0f;
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    // left is the horizontal direction turned a quarter turn counter-clockwise from along, with +y
    // used when the line has no length. For example, along (3, 4) gives a length of 5 and left
    // (-0.8, 0.6).
    const D3DXVECTOR3 left = length > 0.0f ? D3DXVECTOR3(-along.y / length, along.x / length, 0) : D3DXVECTOR3(0, 1, 0);
    // The start point takes the line's centre for x and y and the height of its end a.
    startPoint = D3DXVECTOR3(firstLine->centre.x, firstLine->centre.y, firstLine->a.z);
    startLine = left;
  } else {
    LogPrint(GetLog(), 0, "Level %s: no start posts and no path; the race has no start line\n", levelName.c_str());
  }
  if (render) {
    render->SetMotionBlur(0.0f);
    render->SetMotionBlurAlpha(255);
  }
  for (CPSpline* spline : {pathSpline.Get(), leftSpline.Get(), rightSpline.Get()})
    if (spline) spline->DropToGround();
  // Without a path the player starts with no current line (null).
  player->currentTrackLine = firstLine;
  player->localPlayer = true;
  return true;
}
