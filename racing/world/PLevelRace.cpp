// The race rules: CPLevel::UpdateRace, the race task's frame, with the lap
// counting (UpdateLaps) and the camera presets (SetCameraView). They talk
// to the scripts only through commands: "place", "show_message",
// "checkpoint" and "bonus_points" to "game_interface", "game_over" to
// "jeep", "level_failed" to the category "main".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PLensFlare.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PQuadTree.h"
#include "engine/scene/PSpline.h"
#include "engine/script/PScriptManager.h"
#include "engine/sky/PSkyScape.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/win/Clock.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// The player's car always advances in steps of exactly this length, whatever the frame length; see
// step 9 of UpdateRace.
constexpr float kPlayerStep = 1.0f / 60.0f;
// Seconds between demo camera changes in step 3; each change is a coin toss between ChangeDemoView
// and SetCameraView.
constexpr float kDemoPeriod = 1.5f;
constexpr float kDemoSpinRate = 0.3f;
// The two pitches ChangeDemoView picks from, -pi/2 and -pi/12 radians; the first is taken three
// times in four.
constexpr float kDemoTopPitch = -1.5707964f;
constexpr float kDemoLowPitch = -0.2617994f;
// Seconds after a nitro pad sound during which further pad touches refill the tank silently.
constexpr float kPadSoundCooldown = 2.0f;
// The nitro reserve cap; a pad adds this much and clamps to it, so any pad touch fills the tank.
constexpr float kNitroFull = 100.0f;
// Seconds of raceClock between recorded ghost samples in step 17.
constexpr float kGhostPeriod = 0.05f;
constexpr float kTrackSearch = 40.0f;
// The value the place slots hold for the player; opponents are stored by their opponent index
// 0..kOpponentSlots-1, so it has to differ from each of those.
constexpr int32_t kPlayerId = 10;
// A node jump of this many or more in one frame is taken as crossing the start node and is wrapped
// by WrapStep.
constexpr int32_t kProgressWrap = 15;
// Nodes short of the full ring that still count as a lap, for the player here and for opponents
// below; see LapProgress.
constexpr int32_t kPlayerLapMargin = 20;
constexpr int32_t kOpponentLapMargin = 50;
// Greatest distance of the player from the line through startPoint along startLine for a lap to
// count.
constexpr float kStartLineReach = 2.0f;
// On the first lap, shown progress is zeroed at the start node while the counted progress is below
// this.
constexpr int32_t kFirstLapReset = 70;
// Lap time slots a new opponent panel entry gets; step 6 counts down only the slot at the entry's
// lapCount while it is below this size.
constexpr int32_t kPanelTimes = 5;
// Lap counts a script may set are not trusted to size the lap times.
constexpr int32_t kMaxLapEntries = 10000;
// Share of the sound volume for the car sound in camera views 0, 1 and 2.
constexpr float kSoundShares[] = {0.3f, 0.35f, 0.4f};

const char* const kInterface = "game_interface";

// Commands go by script name; with no script manager the command is dropped.
void SendToInterface(const char* command, const std::string& params) {
  if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByName(kInterface, command, params);
}

// Each race outcome in UpdateRace pairs this with a show_message to the interface.
void SendGameOver() {
  if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByName("jeep", "game_over", "");
}

// Into [0, period) by repeated steps (far values through fmod).
float Reduce(float value, float period) {
  // Non-finite input maps to 0 so the loops cannot run forever; e.g. Reduce(-7, 2pi) gives -7 +
  // 6.283 = -0.717, then 5.566.
  if (!std::isfinite(value)) return 0.0f;
  if (std::fabs(value) > 1000.0f) value = std::fmod(value, period);
  while (value >= period) value -= period;
  while (value < 0.0f) value += period;
  return value;
}

D3DXMATRIX RotationOf(const CPGameObject& object) {
  D3DXMATRIX r;
  gfx::D3DXMatrixRotationQuaternion(&r, &object.GetRotation());
  return r;
}

D3DXVECTOR3 Apply(const D3DXMATRIX& r, const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  gfx::D3DXVec3TransformNormal(&out, &v, &r);
  return out;
}

// Objects face along their local -Y axis; this is that axis in world space.
D3DXVECTOR3 ForwardOf(const CPGameObject& object) {
  return Apply(RotationOf(object), D3DXVECTOR3(0, -1, 0));
}

// Angle in the XY plane from +X: acos of x gives 0..pi and the sign of y picks the half, e.g.
// forward (0,-1,0) gives -pi/2.
float HeadingOf(const D3DXVECTOR3& forward) {
  const float heading = SafeAcos(forward.x);
  return forward.y < 0.0f ? -heading : heading;
}

// The lap time entry at the index, grown with zeros when missing; null for
// an index out of reason.
float* LapEntry(std::vector<float>& times, int32_t index) {
  // A negative or too large index returns null without resizing, so lapCount 0, index -1, yields
  // null.
  if (index < 0 || index >= kMaxLapEntries) return nullptr;
  // Growth fills with zeros, e.g. size 2 and index 4 gives size 5 with entries 2..4 at 0.
  if (static_cast<size_t>(index) >= times.size()) times.resize(static_cast<size_t>(index) + 1, 0.0f);
  return &times[static_cast<size_t>(index)];
}

// The progress that completes a lap: the path's node count less the margin,
// and never less than half the ring, so that on a short path a racer
// standing at the start node does not complete a lap every frame.
int32_t LapProgress(int32_t nodes, int32_t margin) {
  // E.g. 100 nodes with margin 20 gives max(80, 50) = 80; 30 nodes with margin 50 gives max(-20,
  // 15) = 15.
  return std::max(nodes - margin, nodes / 2);
}

// The wrapped node step: a jump across the start counts as the short way.
int32_t WrapStep(int32_t step, int32_t nodes) {
  // On a ring of 100 nodes, moving from node 98 to node 1 gives -97, which becomes -97 + 99 = 2.
  if (step <= -kProgressWrap) step += nodes - 1;
  if (step >= kProgressWrap) step -= nodes - 1;
  return step;
}

// Puts the racer into the first free place slot, unless the player already
// holds one of the others.
void TakePlace(CPLevel& level, int32_t who) {
  // Only the first empty slot, in the order first, second, third, is considered; a racer already
  // in any other slot is not placed twice, and with all three full nothing happens.
  int32_t* slots[] = {&level.firstPlace, &level.secondPlace, &level.thirdPlace};
  for (int32_t* slot : slots) {
    if (*slot != -1) continue;
    bool elsewhere = false;
    for (int32_t* other : slots)
      if (other != slot && *other == who) elsewhere = true;
    if (!elsewhere) *slot = who;
    return;
  }
}

}  // namespace

void CPLevel::SetCameraView(int32_t view) {
  // cameraMode is stored even for an out-of-range view, which then changes nothing else; views 0
  // and 2 share the first preset and only the blur differs for view 2.
  cameraMode = view;
  if (view < 0 || view > 2) return;
  // Any valid view puts the camera back on the player's car.
  viewedRacer = player.Get();
  if (view == 1) {
    activeHeight = camera2Height;
    activeDistance = camera2Distance;
    activeAngleDiv = camera2AngleDiv;
    activeDistanceDiv = camera2DistanceDiv;
    activeAngle = camera2Angle;
  } else {
    activeHeight = cameraHeight;
    activeDistance = cameraDistance;
    activeAngleDiv = cameraAngleDiv;
    activeDistanceDiv = cameraDistanceDiv;
    activeAngle = cameraAngle;
  }
  if (camera) camera->SetFixedViewMode(view == 2);
  if (CPRender* render = GetRender()) render->SetBlurCentre(view == 0 ? cameraBlur : view == 1 ? camera2Blur : camera3Blur);
  // The chase views start from the car's current heading; view 2 gets its heading from step 16 of
  // UpdateRace each frame instead.
  if (view != 2 && camera && player) camera->SetHeading(HeadingOf(ForwardOf(*player)));
  // Indexed by view, which the early return has limited to 0..2.
  if (player) player->SetCarSoundVolume(cfg::soundVolume * kSoundShares[view]);
}

void CPLevel::ChangeDemoView(int32_t view) {
  // demoClock restarts so the spin of demo view 1 in step 16 begins at angle 0; the spin direction
  // is a coin toss, and view 2's reference in step 16 is the heading turned by pi.
  demoView = view;
  demoClock = 0.0f;
  demoSpin = win::rand() % 2 == 1 ? 1.0f : -1.0f;
  if (camera) {
    if (view == 0) camera->SetHeading(viewedHeading);
    if (view == 2) camera->SetHeading(-kPi);
  }
  const float pitch = win::rand() % 4 != 0 ? kDemoTopPitch : kDemoLowPitch;
  if (camera) camera->SetPitch(pitch);
}

// Counts progress in path nodes: each racer's nearest node is compared with the one stored last
// time and the wrapped difference added. The viewed racer feeds playerProgress, reset each lap,
// and the total in lapTimes.progress; opponents feed racerProgress and their panel entries.
void CPLevel::UpdateLaps() {
  CPGameDataManager* data = GetGameDataManager();
  const int32_t nodes = static_cast<int32_t>(pathNodes.size());
  // With no data or an empty path nothing is counted and the stored nodes stay as they were.
  if (!data || nodes == 0) return;
  SPLapTimes& laps = data->lapTimes;

  if (viewedRacer) {
    const D3DXVECTOR3 at = viewedRacer->GetPosition();
    const int32_t n = NearestNode(at);
    // NearestNode returning -1 leaves progress untouched.
    if (n != -1 && n != playerNode) {
      const int32_t step = WrapStep(n - playerNode, nodes);
      playerProgress += step;
      laps.progress += step;
      playerNode = n;
    }
    // A lap ends only with enough progress, at the start node and within kStartLineReach of the
    // start line, so passing the start node far to one side does not count.
    if (playerProgress >= LapProgress(nodes, kPlayerLapMargin) && n == startNode) {
      D3DXVECTOR3 direction = startLine, towards = startPoint - at, across;
      gfx::D3DXVec3Normalize(&direction, &direction);
      gfx::D3DXVec3Cross(&across, &towards, &direction);
      if (gfx::D3DXVec3Length(&across) <= kStartLineReach) {
        // Makes sure the entry for the lap just finished exists (lapCount 1 gives index 0) before
        // the count moves on; the next lap's entry is then zeroed.
        LapEntry(laps.times, laps.lapCount - 1);
        laps.lapCount = std::min(laps.lapCount + 1, kMaxLapEntries);
        if (float* entry = LapEntry(laps.times, laps.lapCount - 1)) *entry = 0.0f;
        playerProgress = 0;
        // The total drops any overshoot, e.g. 100 nodes and lapCount now 3 gives 99 * 2 = 198.
        laps.progress = (nodes - 1) * (laps.lapCount - 1);
        // Going past roundsCount places the player; reaching the last lap, or finishing an earlier
        // one, shows a message instead.
        if (data->roundsCount < laps.lapCount)
          TakePlace(*this, kPlayerId);
        else if (data->roundsCount == laps.lapCount)
          SendToInterface("show_message", "posledniy_krug!");
        else
          SendToInterface("show_message", "krug_proiden!");
      }
    }
    // Holds the shown progress at 0 while the racer sits at the start node early in lap 1.
    if (n == startNode && playerProgress < kFirstLapReset && laps.lapCount == 1) laps.progress = 0;
  }

  CPNameHashMap<SPPanelEntry>& panel = data->PlayersPanel();
  int32_t slot = 0;
  // slot counts opponents only, skipping null entries and the player, so racerNode, racerProgress
  // and the panel keys follow opponent order rather than positions in racers, up to
  // kOpponentSlots.
  for (const auto& racer : racers) {
    if (slot >= kOpponentSlots) break;
    if (!racer || racer->HasFlag(RACER_PLAYER)) continue;
    const size_t j = static_cast<size_t>(slot);
    const std::string key = std::to_string(slot);
    ++slot;
    const int32_t n = NearestNode(racer->GetPosition());
    if (n != -1 && n != racerNode[j]) {
      const int32_t step = WrapStep(n - racerNode[j], nodes);
      // The panel entry is created only when the opponent first reaches the start node below;
      // racerProgress counts before that anyway.
      if (SPPanelEntry* entry = panel.Find(key)) entry->progress += step;
      racerProgress[j] += step;
      racerNode[j] = n;
    }
    if (racerProgress[j] >= LapProgress(nodes, kOpponentLapMargin) && n == startNode) {
      if (SPPanelEntry* entry = panel.Find(key)) {
        entry->lapCount = std::min(entry->lapCount + 1, kMaxLapEntries);
        entry->progress = (nodes - 1) * (entry->lapCount - 1);
        // slot has already been incremented, so slot - 1 is this opponent's index, the value the
        // place slots hold.
        if (entry->lapCount > data->roundsCount) TakePlace(*this, slot - 1);
      }
      racerProgress[j] = 0;
    }
    if (n == startNode) {
      SPPanelEntry* entry = panel.Find(key);
      if (!entry) {
        // A new entry starts on lap 1 with kPanelTimes zeroed times and progress -1, which the
        // next line turns to 0.
        entry = &panel[key];
        entry->lapCount = 1;
        entry->lapTimes.assign(kPanelTimes, 0.0f);
        entry->progress = -1;
      }
      if (entry->lapCount == 1 && entry->progress < kFirstLapReset) entry->progress = 0;
    }
  }
}

// Runs one frame in fixed order: outcome from the place slots, checkpoint countdown, demo camera,
// clocks, laps, player and opponent simulation, pads and gates, camera, ghost recording and
// playback, then drawing. finished keeps the outcome from being sent twice; gameOver stops the
// countdown and gate checks.
void CPLevel::UpdateRace() {
  CPGameDataManager* data = GetGameDataManager();
  CPRender* render = GetRender();

  // 1. The outcome.
  if (!finished) {
    // Without time mode, first place always sends 1st, but finish and game_over follow only when
    // placeToFinish is not negative; otherwise only finished is set.
    if (firstPlace == kPlayerId) {
      if (!timeMode) {
        SendToInterface("place", "1st");
        finished = true;
        if (placeToFinish >= 0) {
          SendToInterface("show_message", "finish!");
          SendGameOver();
          gameOver = true;
        }
      } else {
        // The lap just completed; a run of fewer laps has no time to keep.
        bool won = false;
        // lapCount - 2 indexes the lap just completed, since finishing a lap adds one to lapCount
        // and opens a new entry; e.g. after one lap lapCount is 2 and times[0] is read.
        if (data && levelIndex >= 1 && levelIndex <= kLevelRecordCount && data->lapTimes.lapCount >= 2 &&
            static_cast<size_t>(data->lapTimes.lapCount - 2) < data->lapTimes.times.size()) {
          const float t = data->lapTimes.times[static_cast<size_t>(data->lapTimes.lapCount - 2)];
          SPLevelRecord& record = data->levelRecords[levelIndex - 1];
          // A best time of 0 means no record yet; a new best also keeps the car and the recorded
          // samples, which step 18 plays back on later runs.
          if (record.bestTime == 0.0f || t < record.bestTime) {
            record.bestTime = t;
            record.modelName = bestRunCar;
            record.path = ghostSamples;
            won = true;
          }
        }
        SendToInterface("show_message", won ? "finish!" : "lost!");
        SendGameOver();
        gameOver = true;
        finished = true;
      }
    } else if (secondPlace == kPlayerId || thirdPlace == kPlayerId) {
      const bool second = secondPlace == kPlayerId;
      SendToInterface("place", second ? "2nd" : "3rd");
      finished = true;
      // placeToFinish is the lowest place that still wins: 0 wins only first, 1 also second, 2
      // also third.
      SendToInterface("show_message", placeToFinish >= (second ? 1 : 2) ? "finish!" : "lost!");
      SendGameOver();
      gameOver = true;
    }
    // With all three places held by opponents the player can no longer place, so the race ends as
    // lost.
    if (!finished) {
      bool taken = true;
      for (int32_t slot : {firstPlace, secondPlace, thirdPlace})
        if (slot == -1 || slot == kPlayerId) taken = false;
      if (taken) {
        finished = true;
        SendToInterface("show_message", "lost!");
        SendGameOver();
        gameOver = true;
      }
    }
  }

  // 2. The checkpoint countdown.
  if (data && data->levelStarted && lastCheckpoint != -1 && !gameOver && !finished && !singleMode) {
    checkpointTime -= g_FrameDelta;
    if (checkpointTime <= 0.0f) {
      SendToInterface("checkpoint", "timeout!,1");
      SendToInterface("show_message", "lost!");
      SendGameOver();
      gameOver = true;
      checkpointTime = 0.0f;
      finished = true;
    }
  }

  // 3. The demo camera.
  if (demoMode) {
    demoTimer += g_FrameDelta;
    // Half the changes pick a random demo view, skipped when it equals the current one; the other
    // half switch between camera views 0 and 1.
    if (demoTimer > kDemoPeriod) {
      demoTimer = 0.0f;
      if (win::rand() % 2 == 1) {
        const int32_t k = win::rand() % 3;
        if (k != demoView) ChangeDemoView(k);
      } else {
        SetCameraView(win::rand() % 2);
      }
    }
  }

  // 4. The clocks.
  raceClock += g_FrameDelta;
  timeLeft -= g_FrameDelta;
  // demoClock runs on wall-clock milliseconds rather than g_FrameDelta; the first frame's step
  // depends on the value lastTick starts with.
  const float now = static_cast<float>(win::timeGetTime());
  const float realStep = (now - lastTick) * 0.001f;
  lastTick = now;

  // 5. Laps.
  UpdateLaps();

  // 6. The lap timers.
  if (timeRunning && data) {
    // The player's lap time and the level timer count up with frame time; the panel times count
    // down.
    data->SetLapTime(data->GetLapTime() + g_FrameDelta);
    data->levelTimer += g_FrameDelta;
    // An entry whose lap count has passed its times (an opponent going on
    // after the finish) is left alone.
    for (auto& entry : data->PlayersPanel()) {
      SPPanelEntry& panel = entry.second;
      if (panel.lapCount >= 0 && static_cast<size_t>(panel.lapCount) < panel.lapTimes.size())
        panel.lapTimes[static_cast<size_t>(panel.lapCount)] -= g_FrameDelta;
    }
  }

  // 7.
  demoClock += realStep;

  // 8. The level time limit.
  if (timeLeft < 0.0f && !levelFailedSent) {
    timeLeft = 0.0f;
    if (CPScriptManager* scripts = GetScriptManager()) scripts->SendCommandByCategory("main", "level_failed", "");
    levelFailedSent = true;
  }

  // 9. The player in fixed steps.
  if (!demoMode && player) {
    // The remainder carries over, so a 25 ms frame runs one step and keeps about 8.3 ms; a long
    // frame runs several steps in a row.
    stepRemainder += g_FrameDelta;
    while (stepRemainder >= kPlayerStep) {
      player->Update(kPlayerStep);
      stepRemainder -= kPlayerStep;
    }
  }

  // 10. The viewed racer.
  D3DXVECTOR3 forward = viewedForward, up(0, 0, 1);
  float heading = viewedHeading;
  if (viewedRacer) {
    const D3DXMATRIX r = RotationOf(*viewedRacer);
    forward = Apply(r, D3DXVECTOR3(0, -1, 0));
    up = Apply(r, D3DXVECTOR3(0, 0, 1));
    // 0 when forward lies flat, -pi/2 when it points straight along +Z; passed to the camera as
    // its roll target.
    const float carPitch = std::fabs(SafeAcos(forward.z)) - kHalfPi;
    heading = HeadingOf(forward);
    const CPCar* car = viewedRacer->GetCar();
    viewedSpeed = car ? car->speed : 0.0f;
    if (camera) {
      camera->SetAngleDivisor(activeAngleDiv);
      camera->SetRollTarget(carPitch);
      camera->SetPitch(activeAngle);
      camera->SetTargetHeight(viewedRacer->GetPosition().z);
    }

    // 11. Distance and follow point.
    if (camera) {
      const D3DXVECTOR3 at = viewedRacer->GetPosition();
      if (demoView == 1) {
        // In demo view 1 the distance grows with speed, e.g. distance 10, divisor 20 and speed 40
        // give 12; a zero divisor adds nothing.
        camera->SetDistance(activeDistance + (activeDistanceDiv != 0.0f ? viewedSpeed / activeDistanceDiv : 0.0f));
        camera->SetFollowPoint(at + D3DXVECTOR3(0, 0, activeHeight * 2.0f / 3.0f));
      } else if (cameraMode == 0 || cameraMode == 1) {
        camera->SetDistanceDivisor(activeDistanceDiv);
        camera->SetDistance(activeDistance);
        camera->SetFollowPoint(at + D3DXVECTOR3(0, 0, activeHeight));
      }
      // The camera gets the velocity's length, tiny squares taken as 0, while viewedSpeed uses the
      // car's speed field.
      float speed = 0.0f;
      if (car) {
        const float square = gfx::D3DXVec3LengthSq(&car->velocity);
        if (square >= 1e-6f) speed = std::sqrt(square);
      }
      camera->SetCarSpeed(speed);
    }
  }

  // 12. The racers.
  CPAIDriverPool* pool = GetAIDriverPool();
  for (size_t i = 0; i < racers.size(); ++i) {
    CPPlayer* racer = racers[i].Get();
    if (!racer) continue;
    const D3DXVECTOR3 f = ForwardOf(*racer);
    // Opponent slots always run; later entries only while traffic is active, though step 20 draws
    // every racer.
    if (trafficActive || i < static_cast<size_t>(kOpponentSlots)) {
      const CPCar* car = racer->GetCar();
      const float speed = car ? car->speed : 0.0f;
      const float signedSpeed = racer->throttle < 0.0f ? speed : -speed;
      if (pool)
        pool->UpdateDriver(static_cast<int32_t>(i), racers[i], f, signedSpeed, racers[i], racer->minimum,
                           racer->maximum);
      racer->Update(g_FrameDelta);
    }
    if (i < static_cast<size_t>(kOpponentSlots) && data) {
      const D3DXVECTOR3 at = racer->GetPosition();
      // Keyed by the index into racers, while the panel in UpdateLaps keys by opponent count; the
      // keys agree only when no null or player entry comes earlier.
      data->racerPositions[std::to_string(i)] = {at.x, at.y};
    }
  }

  // 13. The track direction.
  if (pathSpline && player && pathLineHint) {
    float search = kTrackSearch;
    // Runs only with a line hint set; search is a local copy of kTrackSearch.
    trackDirection = pathSpline->FindClosestLine(player->GetPosition(), search, 1, pathLineHint);
  }

  // 14. Nitro pads.
  nitroPadCooldown = std::max(0.0f, nitroPadCooldown - g_FrameDelta);
  CPCar* playerCar = player ? player->GetCar() : nullptr;
  if (player) {
    const D3DXVECTOR3 at = player->GetPosition();
    for (const auto& pad : nitroPads) {
      const CPBoundingBox& box = pad->GetCollisionBox();
      if (!box.ContainsPoint(at)) continue;
      if (playerCar) {
        // The pad sound needs a tank that is not full and an ended cooldown; a sound still playing
        // restarts from the beginning.
        if (playerCar->nitroReserve != kNitroFull && nitroPadCooldown == 0.0f) {
          CNAudio* audio = GetAudio();
          if (CPSmartPtr<CNSound> sound = audio ? audio->GetSound("fast") : nullptr) {
            if (sound->IsPlaying()) {
              sound->Stop();
              sound->Rewind();
            }
            sound->Play(0, 0);
          }
          nitroPadCooldown = kPadSoundCooldown;
        }
        // The refill itself happens on every frame inside the box, cooldown or not.
        playerCar->nitroReserve = std::min(playerCar->nitroReserve + kNitroFull, kNitroFull);
      }
      // Opponents in the same box are filled only while the player is in it too, since this loop
      // runs per pad the player touches.
      for (const auto& racer : racers) {
        CPCar* car = racer ? racer->GetCar() : nullptr;
        if (car && car != playerCar && box.ContainsPoint(racer->GetPosition()))
          car->nitroReserve = std::min(car->nitroReserve + kNitroFull, kNitroFull);
      }
    }
  }

  // 15. Checkpoint gates.
  if (!singleMode && !checkpoints.empty() && player && !gameOver) {
    const D3DXVECTOR3 at = player->GetPosition();
    const int32_t gates = static_cast<int32_t>(checkpoints.size());
    for (int32_t i = 0; i < gates; ++i) {
      const SPCheckpointGate& gate = checkpoints[static_cast<size_t>(i)];
      // The gate last passed is skipped, so standing in it counts once; the break lets at most one
      // gate count per frame.
      if (i == lastCheckpoint || !gate.object || !gate.object->GetCollisionBox().ContainsPoint(at)) continue;
      ++checkpointsPassed;
      if (checkpointTime > 0.0f) {
        char text[64];
        // Truncated to tenths.
        std::snprintf(text, sizeof text, "%f", static_cast<double>(std::trunc(checkpointTime * 10.0f) * 0.1f));
        SendToInterface("bonus_points", "time," + GetStringText("bonus_time") + "," + text);
      }
      // Each gate replaces what was left with its own time.
      checkpointTime = gate.time;
      // checkpointsPassed runs up to gates + 1 and then restarts at 1; with 4 gates the fifth pass
      // on lap 3 sends no checkpoint message.
      const bool lastOfRace = data && data->lapTimes.lapCount == 3 && checkpointsPassed == gates + 1;
      // The first gate sends 0, later gates 1.
      if (!lastOfRace) SendToInterface("checkpoint", lastCheckpoint != -1 ? "checkpoint!,1" : "checkpoint!,0");
      lastCheckpoint = i;
      if (checkpointsPassed > gates) checkpointsPassed = 1;
      break;
    }
  }

  // 16. The camera.
  if (viewedRacer && camera) {
    const D3DXVECTOR3 at = viewedRacer->GetPosition();
    // Modes 0 and 1 set a heading reference in [0, 2pi), turned by pi in demo view 2, or a spin
    // angle in demo view 1; mode 2 places the eye at camera3Height along up and camera3Distance
    // along forward, looking along forward.
    if (cameraMode == 0 || cameraMode == 1) {
      if (demoView == 1)
        camera->SetSpinAngle(demoSpin * demoClock * kDemoSpinRate);
      else if (demoView == 2)
        camera->SetHeadingReference(Reduce(heading - kPi, kTwoPi));
      else
        camera->SetHeadingReference(Reduce(heading, kTwoPi));
    } else if (cameraMode == 2) {
      viewedForward = forward;
      const D3DXVECTOR3 eye = at + up * camera3Height + forward * camera3Distance;
      camera->SetView(eye, eye + forward, up);
      camera->SetHeading(heading);
    }
    viewedForward = forward;
    viewedHeading = heading;
    camera->Update();
  }

  // 17. Recording the run.
  if (timeMode && player && ghostSampleTime + kGhostPeriod < raceClock) {
    ghostSampleTime = raceClock;
    SPGhostSample sample;
    const D3DXVECTOR3 at = player->GetPosition();
    const gfx::D3DXQUATERNION& q = player->GetRotation();
    sample.position[0] = at.x, sample.position[1] = at.y, sample.position[2] = at.z;
    sample.rotation[0] = q.x, sample.rotation[1] = q.y, sample.rotation[2] = q.z, sample.rotation[3] = q.w;
    sample.time = ghostSampleTime;
    ghostSamples.push_back(sample);
  }

  CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;

  // 18. Playing the best run back.
  if (timeMode && ghostCar && data && levelIndex >= 1 && levelIndex <= kLevelRecordCount) {
    const std::vector<SPGhostSample>& samples = data->levelRecords[levelIndex - 1].path;
    const int32_t count = static_cast<int32_t>(samples.size());
    // ghostIndex is kept between frames and only walked forward, following a rising raceClock; an
    // index outside the path restarts at 0.
    if (ghostIndex < 0 || ghostIndex >= count) ghostIndex = 0;
    while (ghostIndex < count - 1 && samples[static_cast<size_t>(ghostIndex)].time < raceClock) ++ghostIndex;
    // The ghost moves only between the first and last samples; before the second or after the last
    // it stays put. Position is interpolated, rotation taken from the later sample.
    if (count > 0 && ghostIndex > 0 && samples[static_cast<size_t>(ghostIndex)].time >= raceClock) {
      const SPGhostSample& p = samples[static_cast<size_t>(ghostIndex - 1)];
      const SPGhostSample& c = samples[static_cast<size_t>(ghostIndex)];
      const float span = c.time - p.time;
      // E.g. samples at 1.00 and 1.05 with raceClock 1.02 give t = 0.4.
      const float t = span > 0.0f ? (raceClock - p.time) / span : 1.0f;
      ghostCar->SetPosition(Lerp3(D3DXVECTOR3(p.position[0], p.position[1], p.position[2]),
                                  D3DXVECTOR3(c.position[0], c.position[1], c.position[2]), t));
      ghostCar->SetRotation(gfx::D3DXQUATERNION(c.rotation[0], c.rotation[1], c.rotation[2], c.rotation[3]));
      ghostCar->UpdateTransform();
    }
    // Drawn whether or not the ghost moved this frame.
    if (block) block->AddObjectTree(ghostCar);
  }

  // 19. The terrain.
  if (cfg::brightness != 0.0f && land && block) block->AddObject(land);

  // 20. The racers, then the player.
  if (block) {
    for (const auto& racer : racers)
      if (racer) racer->Draw(block, camera);
    // The player is drawn after the racers and not at all in demo mode.
    if (!demoMode && player) player->Draw(block, camera);
  }

  // 21. The level.
  if (camera) {
    CPSmartPtr<CPPerspectiveCamera> view = camera->GetView();
    // The branch tree draws only when there is no quad tree.
    if (quadTree)
      quadTree->Draw(*view);
    else if (branchTree)
      branchTree->Draw(*view);
  }

  // 22. The sun's lens flare.
  auto* flare = dynamic_cast<CPLensFlare*>(lensFlare.Get());
  if (flare && cfg::lensflare != 0 && render && camera) {
    D3DXVECTOR3 screen;
    render->WorldToScreen(&screen, &SkySunPosition);
    // Visible only when the sun projects inside the screen, lies above z 0 and the camera looks
    // towards it, a non-negative dot product of the two directions.
    if (screen.x >= 0.0f && screen.x < static_cast<float>(cfg::screenWidth) && screen.y >= 0.0f &&
        screen.y < static_cast<float>(cfg::screenHeight) && SkySunPosition.z > 0.0f) {
      CPSmartPtr<CPPerspectiveCamera> view = camera->GetView();
      D3DXVECTOR3 sun = SkySunPosition, look = view->m_vTarget - view->m_vEye;
      gfx::D3DXVec3Normalize(&sun, &sun);
      gfx::D3DXVec3Normalize(&look, &look);
      flare->SetLightVisible(gfx::D3DXVec3Dot(&sun, &look) >= 0.0f);
      flare->SetLightPosition(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y));
    } else {
      flare->SetLightVisible(false);
    }
    // Rendered on every frame the flare is on, visible or not.
    flare->Render();
  }
}
