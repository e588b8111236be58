// The car-combat game's race level: one object that holds everything of the
// track being driven (scene objects, track paths, terrain, racers, the race
// camera, the level light), the progress of every racer along the track and
// the race state the per-frame race rules read and write. The script
// function InitLevel makes it and loads its ".lvl" file, StartLevel sets up
// the start positions and the race task, StopLevel stops it and DeleteLevel
// deletes it. There is at most one level at a time (g_pLevel, GetLevel).
//
// The level is not an engine object: whoever made it deletes it. The
// shooter's level (game/PLevel.h) is another class of the same name in a
// library never linked with this one.
//
// The first level also makes the race's singletons that outlive it: the AI
// driver pool and the shot factory (its task joins the kernel when there is
// one). ReleaseRaceSingletons lets them go at the launcher's exit.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3D9Types.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/data/PGameDataRecords.h"

class CPCamera;
class CPGameObject;
class CPInterface;
class CPLevelBranch;
class CPLine;
class CPObjUpdater;
class CPPhysicWorld;
class CPPlayer;
class CPQuadTreeNode;
class CPSpline;
struct CPRayQuery;

// A checkpoint gate and the seconds it grants.
struct SPCheckpointGate {
  CPSmartPtr<CPGameObject> object;
  float time = 0.0f;
};

// A hidden marker object shown by ShowCheckPoint, with its number.
struct SPMarker {
  int32_t number = 0;
  CPSmartPtr<CPGameObject> object;
};

// Transforms the vertices of a mesh object's render part by the matrix, then
// does the same for each of its parts (levels of detail after the first) and
// every child, recursively (the level's static objects get their scale baked
// in once, at load time).
void BakeScale(CPGameObject* object, const gfx::D3DXMATRIX& matrix);

class CPLevel;
extern CPLevel* g_pLevel;
inline CPLevel* GetLevel() {
  return g_pLevel;
}

// Makes the AI driver pool and the shot factory when they are missing.
void CreateRaceSingletons();
// Lets them go (the launcher's exit).
void ReleaseRaceSingletons();

class CPLevel {
 public:
  static constexpr int32_t kOpponentSlots = 5;
  static constexpr int32_t kProgressSlots = 20;
  // The first racer of the neutral traffic.
  static constexpr int32_t kFirstTrafficRacer = 5;
  static constexpr float kTrafficHeight = 3.0f;
  static constexpr float kCellScale = 0.1f;
  // Nodes farther than this (squared, in the ground plane) are nobody's
  // nearest.
  static constexpr float kNearestStart = 100000.0f;
  // The scene priority racers are added with.
  static constexpr int32_t kRacerPriority = 200;

  // Sets g_pLevel and the starting values, gives the sky its light to
  // colour, and makes the race singletons when this is the first level.
  CPLevel();
  // Deletes the quadtree, lets every held object go and clears g_pLevel
  // and the sky's light.
  virtual ~CPLevel();
  CPLevel(const CPLevel&) = delete;
  CPLevel& operator=(const CPLevel&) = delete;

  virtual std::string GetDescription() const { return "CPLevel"; }
  // The race runs in the race task, not here.
  virtual void Update() {}

  // Fills the empty level from "Data\Levels\<name>.lvl": scene objects,
  // markers, named points, nitro pads, gates, the track splines, the level
  // model, terrain, road collision and collision world, the spatial
  // structure, the computer racers, the player, the camera presets and the
  // light. Single mode drops the checkpoint gates, time mode the computer
  // racers. False when the file cannot be read or is damaged (the level then
  // holds no racers, paths, camera or objects).
  bool Load(const std::string& levelName, bool single, bool time);
  // A hidden marker object from a "chk<number><separator><model>" name,
  // placed with the conjugated rotation; nothing when the model cannot be
  // loaded.
  void AddMarker(const std::string& baseName, const gfx::D3DXVECTOR3& position,
                 const gfx::D3DXQUATERNION& rotation);

  // The race's frame (the race task's target): outcome, checkpoints, demo
  // camera, clocks, laps, the player's fixed steps, the computer racers,
  // nitro pads, gates, the camera, the ghost run, drawing and the lens
  // flare.
  void UpdateRace();
  // Track progress, laps and places of the player and the opponents.
  void UpdateLaps();
  // The camera preset 0, 1 or 2 (other values only set cameraMode).
  void SetCameraView(int32_t view);
  // The demo camera's sub-view 0, 1 or 2: its turning starts again in a
  // random direction, sub-view 0 takes the viewed racer's heading and 2 the
  // heading -pi, and the pitch is from above three times in four, else low.
  void ChangeDemoView(int32_t view);

  // The path's nodes in driving order and the nearest node of the player,
  // the start and each of the first five racers that are not neutral. A
  // level without a path or a player leaves those parts empty (-1).
  void InitRacePositions();
  // A new race on the loaded level (StartLevel): race state, the AI driver
  // pool, the collision world and the race task in the kernel (each listed
  // once however often a race starts), the camera's views and the shadow
  // transform in the render layers, the player and the level model in the
  // scene, the time limit, the messages to "gamemenu", the lap timers and
  // the start positions. Steps that need a missing kernel, renderer, script
  // manager or game data are skipped.
  void StartRace();
  // Ends the race task and the collision world's task without touching the
  // rest of the level, so that a level another one replaced never updates
  // again.
  void EndRaceTasks();
  // Ends the race: traffic, scene objects, racers, paths, drivers, tree,
  // tasks, grid, sounds and the mesh cache, in that order. Steps that need
  // a missing part are skipped.
  void Stop();
  // Whether the viewed racer heads against the track direction.
  bool IsPlayerMovingBackwards() const;
  // Releases the neutral traffic: racers from index 5 on stand still at
  // height 3 with their bodies active.
  void ActivateTraffic();
  void DeactivateTraffic() { trafficActive = false; }
  // The level light into the renderer's lights while it holds fewer than 30.
  void AddLight();
  // A new lens flare from the layout "lensflare2" replaces the sun's; the
  // race rules decide each frame where and whether it shows.
  void SetLensFlare();
  // The marker at the cursor becomes the current one, is shown and
  // announced to the scripts of the category "main" ("say_show"); with the
  // cursor past the last marker there is no current marker. The cursor
  // stays where it is.
  void ShowCheckPoint();
  // The object into the grid cell of its position; positions outside the
  // level area (or before the grid is made) are ignored.
  void AddToGrid(CPSmartPtr<CPGameObject> object);
  // gridWidth x gridHeight empty cells over the level area, and the zeroed
  // counts.
  void AllocateGrid();
  // The index of the grid cell of a point, or -1 outside the level area.
  int32_t GridCellOf(const gfx::D3DXVECTOR3& point) const;

  void SetCarPrefix(const std::string& prefix) { carPrefix = prefix; }
  int32_t GetLevelIndex() const { return levelIndex; }
  CPSmartPtr<CPCamera> GetCamera() const;
  CPSmartPtr<CPSpline> GetPathSpline() const;
  CPSmartPtr<CPSpline> GetLeftSpline() const;
  CPSmartPtr<CPSpline> GetRightSpline() const;

  // The index of the node nearest the point in the ground plane (the later
  // on ties), -1 when none is within the search.
  int32_t NearestNode(const gfx::D3DXVECTOR3& point) const;

  // ---- ray and sphere queries (PLevelRay.cpp) ----
  // The first object list of the queries is `objects`, the second
  // `nitroPads`.
  // The tree (unless "quadlevels" is set), then, when the segment passes
  // within 10 units of the player in the ground plane, every object of the
  // two lists. The hit point becomes origin + direction x the distance
  // left: the nearest hit, or the segment's end.
  bool CrossPlayerRay(CPRayQuery& query, gfx::D3DXVECTOR3& hitPoint);
  // The same with the player's own racer among the objects near it.
  bool CrossInterfaceRay(CPRayQuery& query, gfx::D3DXVECTOR3& hitPoint);
  // The first racer in list order that the segment hits, else the racer the
  // camera follows.
  bool HitsRacer(CPRayQuery& query);
  // The player's weapon step with the aim point and the object under it.
  void SetWeaponPos(const gfx::D3DXVECTOR3& aimPoint, CPSmartPtr<CPGameObject> target);
  // Appends (without a reference) the objects whose first box meets the
  // sphere: from the tree, the player, the first list near the player, the
  // grid cells around the player and the second list. An object may come
  // more than once.
  void CollectObjectsNear(const gfx::D3DXVECTOR3& centre, float radius, std::vector<CPGameObject*>& out);

  // ---- members, in the order of the level's record ----
  CPSmartPtr<CPGameObject> ghostCar;
  float raceClock = 0.0f;
  float ghostSampleTime = 0.0f;
  int32_t ghostIndex = 0;
  int32_t trafficCount = 0;
  int32_t cameraMode = 0;
  // The sun's lens flare (an interface).
  CPSmartPtr<CPInterface> lensFlare;
  float camera2Angle = 0.0f, cameraAngle = 0.0f, activeAngle = 0.0f;
  float demoSpin = 1.0f;
  bool demoMode = true;
  std::string carPrefix = "zil_130_";
  std::vector<std::string> racerNames;
  float lastTick = 0.0f;
  CPSmartPtr<CPSpline> pathSpline, leftSpline, rightSpline;
  bool levelFailedSent = false;
  CPNameHashMap<gfx::D3DXVECTOR3> sources{100};
  std::list<SPMarker> markers;
  std::list<SPMarker>::iterator markerCursor = markers.end();
  CPSmartPtr<CPGameObject> currentMarker;
  CPSmartPtr<CPGameObject> checkpointArrow;
  CPSmartPtr<CPObjUpdater> raceTask;
  CPSmartPtr<CPGameObject> levelMesh;
  CPSmartPtr<CPGameObject> roadPhysics;
  CPSmartPtr<CPGameObject> land;
  CPSmartPtr<CPLevelBranch> branchTree;
  std::unique_ptr<CPQuadTreeNode> quadTree;
  std::list<CPSmartPtr<CPGameObject>> objects;
  std::vector<std::vector<CPSmartPtr<CPGameObject>>> grid;
  std::vector<int32_t> gridCounts;
  CPSmartPtr<CPCamera> camera;
  gfx::D3DLIGHT9 light = {};
  float levelWidth = 10.0f, levelHeight = 10.0f;
  float timeLeft = 0.0f;
  float viewedSpeed = 0.0f;
  gfx::D3DCOLOR ambient = 0;
  float activeDistance = 7.0f, activeHeight = 2.0f;
  float camera2Distance = 0.0f, camera2Height = 0.0f, cameraDistance = 0.0f, cameraHeight = 0.0f,
        camera3Distance = 0.0f, camera3Height = 0.0f;
  float camera2Blur = 0.0f, cameraBlur = 0.0f, camera3Blur = 0.0f;
  float activeAngleDiv = 0.0f, activeDistanceDiv = 0.0f;
  float camera2AngleDiv = 0.0f, camera2DistanceDiv = 0.0f, cameraAngleDiv = 0.0f, cameraDistanceDiv = 0.0f;
  int32_t gridWidth = 0, gridHeight = 0;
  int32_t levelIndex = 0;
  CPSmartPtr<CPPlayer> player;
  // The racer the camera follows; not counted.
  CPPlayer* viewedRacer = nullptr;
  std::vector<CPSmartPtr<CPPlayer>> racers;
  float viewedHeading = 0.0f;
  gfx::D3DXVECTOR3 viewedForward{0, 0, 0};
  int32_t demoView = 0;
  float demoTimer = 0.0f;
  CPLine* pathLineHint = nullptr;
  bool trafficActive = true;
  std::vector<CPLine*> pathNodes;
  std::vector<int32_t> racerNode = std::vector<int32_t>(kProgressSlots, 0);
  std::vector<int32_t> racerProgress = std::vector<int32_t>(kProgressSlots, 0);
  // The racer the per-frame progress walk resumes at, and its index.
  size_t racerCursor = 0;
  int32_t racerCursorIndex = 0;
  bool timeRunning = false;
  int32_t playerNode = -1;
  int32_t playerProgress = 0;
  int32_t startNode = -1;
  gfx::D3DXVECTOR3 startLine{0, 0, 0};
  gfx::D3DXVECTOR3 startPoint{0, 0, 0};
  int32_t firstPlace = -1, secondPlace = -1, thirdPlace = -1;
  bool finished = false;
  float nitroPadCooldown = 0.0f;
  bool timeMode = false;
  std::string bestRunCar;
  std::vector<SPGhostSample> ghostSamples;
  bool singleMode = false;
  float demoClock = 0.0f;
  bool gameOver = false;
  float trackDirection = 0.0f;
  bool reversed = false;
  std::list<CPSmartPtr<CPGameObject>> nitroPads;
  int32_t placeToFinish = 0;
  std::vector<SPCheckpointGate> checkpoints;
  float checkpointTime = 0.0f;
  int32_t lastCheckpoint = -1;
  int32_t checkpointsPassed = 0;
  float cameraFov = 50.0f, camera2Fov = 50.0f;
  bool stopped = false;
  float stepRemainder = 0.0f;

  // The collision world the load makes; it lives as long as the level.
  CPSmartPtr<CPPhysicWorld> physicWorld;
  // The level's file could not be read: the level is kept but never
  // started (InitLevel sets it).
  bool loadFailed = false;

 private:
  bool CrossRay(CPRayQuery& query, gfx::D3DXVECTOR3& hitPoint, bool withPlayer);
};
