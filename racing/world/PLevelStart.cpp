// CPLevel::StartRace, the start of a race on a loaded level (the script
// function StartLevel), and the ending of a replaced level's tasks.
//
// A script may start a race again without stopping the one before, or stop
// and start within one frame, before the kernel has unlinked the stopped
// tasks. Either way each task stays listed once: a task the kernel still
// lists is started again in place instead of being added a second time, and
// an earlier race task is ended before the new one joins.
#include <cstdio>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/script/PScriptManager.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PPhysicWorld.h"

namespace {

constexpr int32_t kDriverPoolPriority = 100;
constexpr int32_t kPhysicWorldPriority = 400;
constexpr int32_t kRaceTaskPriority = 500;
// The camera's views: the scene's and the sky's.
constexpr int32_t kViewLayer = 16;
constexpr int32_t kSecondViewLayer = 120;
// The terrain's layer draws untransformed; the shadow layer (the first
// view's) flattens what it draws onto the ground along the light.
constexpr int32_t kFlatLayer = 17;
constexpr int32_t kShadowLayer = 16;
constexpr float kRaceTimeLimit = 600.0f;
// Every opponent's line of the players panel starts with this many laps at
// the round time.
constexpr size_t kPanelLaps = 5;

bool ListIn(const CPKernel::TaskList& tasks, const CPTask* task) {
  for (const auto& listed : tasks)
    if (listed.Get() == task) return true;
  return false;
}

// The task with that priority in the kernel's list, once.
void ListOnce(CPKernel& kernel, CPTask* task, int32_t priority) {
  if (task == nullptr) return;
  task->SetPriority(priority);
  if (ListIn(kernel.GetActiveTasks(), task) || ListIn(kernel.GetSuspendedTasks(), task)) {
    // Stopped but not yet unlinked: it runs again where it stands.
    if (!task->IsRunning()) task->Start();
    return;
  }
  kernel.AddTask(CPSmartPtr<CPTask>(task));
}

}  // namespace

void CPLevel::StartRace() {
  CPKernel* kernel = g_pKernel;
  CPRender* render = GetRender();
  CPGameDataManager* data = GetGameDataManager();

  // Nobody has a place yet, and the frame that started the race advances
  // no clock.
  placeToFinish = 0;
  finished = false;
  firstPlace = secondPlace = thirdPlace = -1;
  stepRemainder = 0.0f;
  g_FrameDelta = 0.0f;

  // The drivers steer before the bodies move, and the race rules read the
  // moved bodies.
  CPAIDriverPool* pool = GetAIDriverPool();
  if (pool) pool->SetPriority(kDriverPoolPriority);
  CPPhysicWorld* world = physicWorld ? physicWorld.Get() : GetRacePhysicWorld();
  if (world && kernel) ListOnce(*kernel, world, kPhysicWorldPriority);

  if (camera) {
    camera->AddViewToLayer(kViewLayer);
    camera->AddSecondViewToLayer(kSecondViewLayer);
  }

  // The scene's layer also draws the flat shadows: its transform throws
  // what it draws onto z = 0 along the light. The terrain's layer draws as
  // it stands.
  if (render) {
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    render->SetLayerTransform(&identity, kFlatLayer);
    const gfx::D3DXVECTOR4 towards(light.Direction.x, light.Direction.y, light.Direction.z, 0.0f);
    const gfx::D3DXPLANE ground(0.0f, 0.0f, -1.0f, 0.0f);
    gfx::D3DXMATRIX shadow;
    gfx::D3DXMatrixShadow(&shadow, &towards, &ground);
    render->SetLayerTransform(&shadow, kShadowLayer);
  }

  // A race started again ends the earlier race task, so one race runs.
  if (raceTask) raceTask->Kill();
  raceTask = new CPObjUpdater();
  raceTask->SetCallback(this, &CPLevel::UpdateRace);
  raceTask->SetKind(TASK_LEVEL);
  raceTask->SetPriority(kRaceTaskPriority);
  if (kernel) kernel->AddTask(CPSmartPtr<CPTask>(raceTask.Get()));

  if (pool && kernel) ListOnce(*kernel, pool, kDriverPoolPriority);

  stopped = false;
  if (player) player->AddToScene(kRacerPriority);
  if (levelMesh) levelMesh->AddToScene(kRacerPriority);

  timeLeft = kRaceTimeLimit;
  markerCursor = markers.begin();

  // The game menu shows the money and sets up the race display.
  if (CPScriptManager* scripts = GetScriptManager()) {
    if (data) {
      char money[64];
      std::snprintf(money, sizeof money, "%.2f", static_cast<double>(data->money));
      scripts->SendCommandByName("gamemenu", "set_money", money);
    }
    scripts->SendCommandByName("gamemenu", "init_game_interface", "");
  }

  // The lap being driven starts at 0; every opponent's first laps at the
  // round time.
  if (data) {
    data->SetLapTime(0.0f);
    for (auto& [key, entry] : data->PlayersPanel()) {
      if (entry.lapTimes.size() < kPanelLaps) entry.lapTimes.resize(kPanelLaps, 0.0f);
      for (size_t lap = 0; lap < kPanelLaps; ++lap) entry.lapTimes[lap] = data->roundTime;
    }
  }

  InitRacePositions();
}

void CPLevel::EndRaceTasks() {
  if (raceTask) {
    raceTask->Kill();
    raceTask = nullptr;
  }
  if (physicWorld) physicWorld->Kill();
}
