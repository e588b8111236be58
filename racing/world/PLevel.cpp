/*
 * Runs the race level's life and its track bookkeeping. It makes and releases the AI driver pool
 * and shot factory singletons, and sets and clears the level and sky-light globals. It walks the
 * path spline into an ordered node list that NearestNode searches by ground-plane distance. It
 * tears a race down in Stop, tests heading against track direction, releases traffic and shows
 * checkpoint markers. AllocateGrid must run before GridCellOf and AddToGrid can place anything,
 * since an empty grid rejects every cell.
 */
#include "racing/world/PLevel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/PGameObject.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PQuadTree.h"
#include "engine/scene/PSpline.h"
#include "engine/script/PScriptManager.h"
#include "engine/sky/VertexObject.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/win/Clock.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PShot.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevelBranch.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXVECTOR3;

CPLevel* g_pLevel = nullptr;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// The heading difference wraps at this value, a little short of 2 pi, as the
// race has always measured it.
constexpr float kHeadingWrap = 6.283f;
// Beyond this the reduction by repeated steps would take too long (or never
// end); fmod gives the same class of result there.
constexpr float kStepReductionLimit = 1000.0f;

// Reduces into [0, period) by repeated steps; far values through fmod.
float Wrap(float value, float period) {
  // fmod keeps the sign, so a far negative value still needs the loop below; e.g. Wrap(-1, 2 pi)
  // gives about 5.283.
  if (std::fabs(value) > kStepReductionLimit) value = std::fmod(value, period);
  while (value >= period) value -= period;
  while (value < 0.0f) value += period;
  return value;
}

// Each holder is made on first use and never freed, so assigning null to it releases the singleton
// while the holder itself stays valid at any later call.
CPSmartPtr<CPAIDriverPool>& PoolHolder() {
  static auto* holder = new CPSmartPtr<CPAIDriverPool>();
  return *holder;
}

CPSmartPtr<CPShotFactory>& FactoryHolder() {
  static auto* holder = new CPSmartPtr<CPShotFactory>();
  return *holder;
}

}  // namespace

void CreateRaceSingletons() {
  // The global, not the holder, is tested: the pool's constructor sets it, so a pool made
  // elsewhere is not doubled.
  if (!g_pAIDriverPool) PoolHolder() = new CPAIDriverPool();
  if (!g_pShotFactory) {
    FactoryHolder() = new CPShotFactory();
    // The kernel keeps its own reference to the factory as a task; without a kernel the holder is
    // its only owner.
    if (g_pKernel) g_pKernel->AddTask(CPSmartPtr<CPTask>(FactoryHolder().Get()));
  }
}

void ReleaseRaceSingletons() {
  if (CPShotFactory* factory = FactoryHolder().Get()) {
    factory->Kill();
    factory->ReturnAll();
  }
  // Dropping the holders' references releases both singletons; the pool's destructor then clears
  // g_pAIDriverPool, so a later CreateRaceSingletons makes a new one.
  PoolHolder() = nullptr;
  FactoryHolder() = nullptr;
}

CPLevel::CPLevel() : lastTick(static_cast<float>(win::timeGetTime())) {
  g_pLevel = this;
  // The sky colours this light each frame and hands it to the renderer.
  g_pSkyLevelLight = &light;
  CreateRaceSingletons();
}

CPLevel::~CPLevel() {
  quadTree.reset();
  // Each global is cleared only while it still points here, so a newer level's values survive this
  // one's deletion.
  if (g_pSkyLevelLight == &light) g_pSkyLevelLight = nullptr;
  if (g_pLevel == this) g_pLevel = nullptr;
}

CPSmartPtr<CPCamera> CPLevel::GetCamera() const {
  return camera;
}

CPSmartPtr<CPSpline> CPLevel::GetPathSpline() const {
  return pathSpline;
}

CPSmartPtr<CPSpline> CPLevel::GetLeftSpline() const {
  return leftSpline;
}

CPSmartPtr<CPSpline> CPLevel::GetRightSpline() const {
  return rightSpline;
}

int32_t CPLevel::NearestNode(const D3DXVECTOR3& point) const {
  float best = kNearestStart;
  int32_t nearest = -1;
  for (size_t i = 0; i < pathNodes.size(); ++i) {
    const float dx = pathNodes[i]->centre.x - point.x;
    const float dy = pathNodes[i]->centre.y - point.y;
    const float d = dx * dx + dy * dy;
    // With <= the later node wins ties, and a start of 100000 excludes nodes farther than about
    // 316 units: at 300 units (90000) a node counts, at 320 (102400) it does not.
    if (d <= best) {
      best = d;
      nearest = static_cast<int32_t>(i);
    }
  }
  return nearest;
}

void CPLevel::InitRacePositions() {
  playerProgress = 0;
  pathNodes.clear();
  if (pathSpline) {
    CPLine* first = pathSpline->GetFirstLine();
    // A ring never holds more lines than the spline made; a broken one ends
    // the walk there.
    const size_t limit = pathSpline->GetLines().size();
    // The size limit ends the walk on a chain that never comes back to its first line, which would
    // otherwise loop for ever.
    for (CPLine* line = first; line && pathNodes.size() < limit;) {
      pathNodes.push_back(line);
      // A reversed level walks the ring backwards, so node order follows the driving direction.
      line = reversed ? line->previous : line->next;
      if (line == first) break;
    }
  }

  playerNode = player ? NearestNode(player->GetPosition()) : -1;
  startNode = NearestNode(startPoint);
  startLine.z = 0.0f;
  playerProgress = 0;

  // The progress arrays only grow to 20 slots, never shrink, keeping slots filled by earlier
  // races.
  if (racerNode.size() < static_cast<size_t>(kProgressSlots)) racerNode.resize(kProgressSlots, 0);
  if (racerProgress.size() < static_cast<size_t>(kProgressSlots)) racerProgress.resize(kProgressSlots, 0);
  int32_t slot = 0;
  for (const auto& racer : racers) {
    // Only non-neutral racers take slots, at most 5; neutral ones are skipped without using a
    // slot.
    if (slot >= kOpponentSlots) break;
    if (!racer || racer->IsNeutral()) continue;
    racerNode[static_cast<size_t>(slot++)] = NearestNode(racer->GetPosition());
  }

  racerCursor = 0;
  racerCursorIndex = 0;
}

void CPLevel::Stop() {
  DeactivateTraffic();

  if (levelMesh) levelMesh->RemoveFromScene();
  pathSpline = leftSpline = rightSpline = nullptr;
  pathLineHint = nullptr;

  pathNodes.clear();
  racerNode.clear();
  racerProgress.clear();

  timeRunning = false;

  for (const auto& object : objects) object->RemoveFromScene();
  objects.clear();

  for (const auto& racer : racers)
    if (racer) racer->RemoveFromScene();
  racers.clear();
  if (player) player->RemoveFromScene();

  if (CPAIDriverPool* pool = GetAIDriverPool()) {
    pool->ReleaseAll();
    pool->Stop();
  }
  if (CPPhysicWorld* world = GetRacePhysicWorld()) world->Stop();

  if (branchTree) {
    branchTree->RemoveDynamicObjects();
    branchTree = nullptr;
  }

  ghostCar = nullptr;

  if (raceTask) {
    raceTask->Stop();
    raceTask = nullptr;
  }

  stopped = true;
  grid.clear();
  grid.shrink_to_fit();
  gridCounts.clear();
  gridCounts.shrink_to_fit();

  viewedRacer = nullptr;
  player = nullptr;
  lensFlare = nullptr;

  if (g_pParticles) g_pParticles->Clear();
  if (CPGameDataManager* data = GetGameDataManager()) data->levelStarted = false;

  if (CNAudio* audio = GetAudio()) {
    // Every sound is stopped and rewound so the next race plays each from its start.
    for (auto& entry : audio->GetSounds()) {
      if (!entry.second) continue;
      entry.second->Stop();
      entry.second->Rewind();
    }
  }
  for (CNSound* sound : g_SoundList) {
    sound->Stop();
    sound->Rewind();
  }

  if (CPRender* render = GetRender()) render->ClearMeshCache();
}

bool CPLevel::IsPlayerMovingBackwards() const {
  float a = trackDirection;
  if (reversed) a += kPi;
  if (!std::isfinite(a) || !std::isfinite(viewedHeading)) return false;
  a = Wrap(a, kTwoPi);
  // Example: track direction 0, viewed heading 3.14 gives d = 3.14, inside (1.57, 4.713), so
  // backwards; heading -1 wraps to 5.283 and is not.
  const float d = Wrap(viewedHeading - a, kHeadingWrap);
  return 1.57f < d && d < 4.713f;
}

void CPLevel::ActivateTraffic() {
  // Traffic is enabled only when the pool counts some traffic.
  if (CPAIDriverPool* pool = GetAIDriverPool()) pool->trafficEnabled = pool->trafficTotal != 0;
  trafficActive = true;

  for (size_t i = kFirstTrafficRacer; i < racers.size(); ++i) {
    CPPlayer* racer = racers[i].Get();
    if (!racer) continue;
    racer->visible = true;
    if (!racer->IsInScene()) racer->AddToScene(kRacerPriority);
    const D3DXVECTOR3 at = racer->GetPosition();
    // Racers without a kit rigid body are only moved and redrawn.
    phys::RigidBody* body = CPKitBody::RigidBodyOf(racer->physicData.Get());
    if (body) {
      // Force, torque, momentum and velocity are zeroed before the move, and the body is activated
      // only after the new transform, so it starts at rest at height 3.
      body->SetForce(phys::Vec3{}, phys::Vec3{at.x, at.y, at.z, 0.0f});
      body->SetTorque(phys::Vec3{});
      body->SetAngularMomentum(phys::Vec3{});
      body->SetVelocity(phys::Vec3{});
    }
    racer->SetPosition(D3DXVECTOR3(at.x, at.y, kTrafficHeight));
    racer->UpdateTransform();
    if (body) body->Active(true);
  }
}

void CPLevel::AddLight() {
  if (CPRender* render = GetRender()) render->AddLight(light);
}

void CPLevel::ShowCheckPoint() {
  // With the cursor at the end nothing is shown and no script message goes out.
  if (markerCursor == markers.end()) {
    currentMarker = nullptr;
    return;
  }
  currentMarker = markerCursor->object;
  if (currentMarker) currentMarker->visible = true;
  if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByCategory("main", "say_show", "");
}

void CPLevel::AllocateGrid() {
  // Truncating: a 1000 x 500 level makes 100 x 50 = 5000 cells; a negative size gives 0 cells.
  gridWidth = static_cast<int32_t>(levelWidth * kCellScale);
  gridHeight = static_cast<int32_t>(levelHeight * kCellScale);
  const size_t cells =
      static_cast<size_t>(std::max(gridWidth, 0)) * static_cast<size_t>(std::max(gridHeight, 0));
  grid.assign(cells, {});
  gridCounts.assign(cells, 0);
}

int32_t CPLevel::GridCellOf(const D3DXVECTOR3& point) const {
  const float column = (levelWidth * 0.5f + point.x) * kCellScale;
  const float row = (levelHeight * 0.5f + point.y) * kCellScale;
  // Written so that a value that is not a number fails too.
  if (!(column >= 0.0f && column < static_cast<float>(gridWidth)) ||
      !(row >= 0.0f && row < static_cast<float>(gridHeight)))
    return -1;
  // Cells are stored column by column: column 3, row 7 with gridHeight 50 is cell 157.
  const int32_t cell = static_cast<int32_t>(column) * gridHeight + static_cast<int32_t>(row);
  // Checked against the grid too, so a grid smaller than the current width and height yields -1
  // rather than an index past its end.
  return static_cast<size_t>(cell) < grid.size() ? cell : -1;
}

void CPLevel::AddToGrid(CPSmartPtr<CPGameObject> object) {
  if (!object) return;
  const int32_t cell = GridCellOf(object->GetPosition());
  if (cell >= 0) grid[static_cast<size_t>(cell)].push_back(std::move(object));
}
