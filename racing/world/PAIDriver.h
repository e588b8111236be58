// The state records of the computer drivers and their pool. An AI_Vehicle
// holds what the race rules tell it about its racer each frame (speed,
// position, mass, flat heading, target) and the paths the level loader gives
// it; the driving decisions themselves reach the racers from the scripts.
// The pool keeps one record per computer racer: racers 0 to 4 (the
// opponents) in one list, racers 5 and up (the neutral traffic) in the other.
//
// The pool is a task with no per-frame work of its own. It is made with the
// first race level and kept until the launcher exits (ReleaseRaceSingletons).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;
class CPLine;
class CPSpline;

class AI_Vehicle : public CPObject {
 public:
  // Kinds of SetPath.
  enum EPathKind : int32_t { PATH_CENTRE = 0, PATH_LEFT = 1, PATH_RIGHT = 2 };
  // Kinds of SetTrackLine (the pool's SetTrackLines): the right edge is 1,
  // the left edge 2.
  enum ELineKind : int32_t { LINE_CENTRE = 0, LINE_RIGHT = 1, LINE_LEFT = 2 };

  // Every field cleared; the creation time is the program clock's.
  AI_Vehicle();
  ~AI_Vehicle() override;

  int GetSize() const override { return 372; }
  std::string GetDescription() const override { return "AI_Vehicle"; }

  // Keeps the spline under its kind (other kinds keep nothing), then takes
  // the level's three paths afresh.
  void SetPath(int32_t kind, CPSmartPtr<CPSpline> spline);
  // The track line the driver starts from, by kind (other kinds keep
  // nothing).
  void SetTrackLine(int32_t kind, CPLine* line);
  // The racer's state of this frame: the two values, the mass of its
  // physics holder, its position, the forward direction flattened (z = 0)
  // and normalised, |signed speed| and the new target (the old one let go).
  void Update(CPSmartPtr<CPGameObject> racer, const gfx::D3DXVECTOR3& forward, float signedSpeed,
              CPSmartPtr<CPGameObject> target, int32_t value1, int32_t value2);
  // Lets the target go. (Not named Release: that is the object's own
  // reference release, which the pool's holders call.)
  void ReleaseTarget();
  // Lets the target and every spline go.
  void ReleasePaths();

  float speed = 0.0f;
  gfx::D3DXVECTOR3 position{0, 0, 0};
  float mass = 0.0f;
  gfx::D3DXVECTOR3 direction{0, 0, 0};
  CPSmartPtr<CPGameObject> target;
  CPSmartPtr<CPSpline> path, leftPath, rightPath;
  CPSmartPtr<CPSpline> levelPath, levelLeftPath, levelRightPath;
  CPLine* lines[3] = {nullptr, nullptr, nullptr};
  float creationTime = 0.0f;
  bool reversed = false;
  int32_t value1 = 0;
  int32_t value2 = 0;
  // Tuning values no operation reads yet.
  float tuning1 = 1.0f;
  float tuning2 = 30.0f;
};

class CPAIDriverPool;
extern CPAIDriverPool* g_pAIDriverPool;
inline CPAIDriverPool* GetAIDriverPool() {
  return g_pAIDriverPool;
}

class CPAIDriverPool : public CPTask {
 public:
  static constexpr int32_t kOpponentCount = 5;

  // Sets g_pAIDriverPool.
  CPAIDriverPool();
  // Clears g_pAIDriverPool.
  ~CPAIDriverPool() override;

  int GetSize() const override { return 92; }
  std::string GetDescription() const override { return "CPAIDriverPool"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  void Update() override {}

  // The driver of a racer index: the opponents' below 5, else the
  // traffic's at index - 5; null for an index neither list has.
  AI_Vehicle* GetDriver(int32_t racerIndex) const;
  // Hands the track line to that driver.
  void SetTrackLines(int32_t racerIndex, int32_t kind, CPLine* line);
  // That driver's Update with the other arguments unchanged.
  void UpdateDriver(int32_t racerIndex, CPSmartPtr<CPGameObject> racer, const gfx::D3DXVECTOR3& forward,
                    float signedSpeed, CPSmartPtr<CPGameObject> target, int32_t minimum, int32_t maximum);
  // Every driver of both lists lets its target and paths go; both lists end
  // empty.
  void ReleaseAll();

  std::vector<CPSmartPtr<AI_Vehicle>> opponents;
  std::vector<CPSmartPtr<AI_Vehicle>> traffic;
  bool trafficEnabled = true;
  int32_t trafficTotal = 0;
};
