// CPLevel: the shooter's one level object. Load reads a level file from
// "Data\Levels" (game/PLevelFile.h) and replaces the level camera, the
// light, the branch tree over the level's objects, the player ship and the
// star field; the play (start, scroll, stop, hit tests) runs on the same
// object.
//
// World conventions: everything moves in the plane z = 0, the view scrolls
// towards -y, the camera looks along -z from z = 14.5 with up (0, -1, 0),
// and level files are authored mirrored in x: every object's matrix is
// followed by the reflection in x = 0, and the light direction is turned to
// match.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PSmartPtr.h"
#include "game/PEnemyGrid.h"
#include "game/PLevelFile.h"
#include "platform/gfx/D3D9Types.h"
#include "platform/gfx/D3DX9Math.h"

class CPLevel;
class CPLevelBranch;
class CPObjUpdater;
class CPPerspectiveCamera;
struct CPRayQuery;
class CPStarField;

extern CPLevel* g_pLevel;
inline CPLevel* GetLevel() {
  return g_pLevel;
}

class CPLevel {
 public:
  // The objects a path is flying, each held by a reference.
  using FlyingSet = std::unordered_map<const CPGameObject*, CPSmartPtr<CPGameObject>>;
  struct SPPathEntry {
    CPSmartPtr<CPGameObject> path;
    FlyingSet objects;
  };
  // Which paths are in the scene and what each one flies, by path.
  using PathRegistry = std::unordered_map<const CPGameObject*, SPPathEntry>;

  static constexpr const char* kLevelFolder = "Data\\Levels";
  static constexpr const char* kPlayerMesh = "player.rdf";
  static constexpr const char* kEndMarker = "endlevel.rdf";
  // The resource manager's layer offset for everything of a level.
  static constexpr int32_t kMeshLayer = 10;
  // The end position is the end marker's y plus this: the view stops short
  // of the marker.
  static constexpr float kEndOffset = 10.0f;
  // The level camera.
  static constexpr float kFieldOfView = 1.0995574f;  // 63 degrees
  static constexpr float kNear = 10.0f;
  static constexpr float kFar = 500.0f;
  static constexpr float kCameraHeight = 14.5f;
  // The light.
  static constexpr float kLightRange = 10000.0f;
  // The star field around the view.
  static constexpr float kStarsXMin = -7.8f, kStarsXMax = 7.8f;
  static constexpr float kStarsYMin = -9.0f, kStarsYMax = 9.0f;
  static constexpr int kStarCount = 300;

  // Stores the global pointer. Nothing is loaded; the light is white and
  // shines along -z until a level gives it another.
  CPLevel();
  // Releases everything the level holds and clears the global pointer.
  virtual ~CPLevel();
  CPLevel(const CPLevel&) = delete;
  CPLevel& operator=(const CPLevel&) = delete;

  virtual std::string GetDescription() const { return "CPLevel"; }
  // One frame of play, run by the update task: light, elapsed time, scroll
  // towards the end position, branch range, "level_move" to the player's
  // script, "end_level" to "main" once the end is reached and no path flies
  // anything, listener and star field on the view.
  virtual void Update();

  // Loads "Data\Levels\<name>" (the name as given, no extension added):
  // empties the path registry, resets the elapsed time, and when the file
  // reads whole replaces camera, light, end position, branch tree, paths,
  // player and star field and returns true. A file that is missing or
  // damaged is reported and leaves the previous level in place (false).
  bool Load(const std::string& name);

  // Starts play: the camera into layer 9, the follow task (500) and the
  // update task (148) into the kernel, the counters but the score reset,
  // the scroll at 0 and the player in the scene. The tasks of an earlier
  // start that was not stopped end.
  void Start();
  // Ends play: particles cleared, the branch tree's dynamic objects and the
  // player out of the scene, both tasks stopped. The player is gone until
  // the next Load.
  void Stop();
  // Run by the follow task: the camera on the scroll position, then the
  // branch tree, the star field and the player queued for the frame.
  void FollowCamera();

  // False while stopped, else whether the player holds the point.
  bool HitsPlayer(const gfx::D3DXVECTOR3& point);
  // Segment tests against the player (or every flying enemy) and the branch
  // tree; the query ends with the nearest hit.
  enum ESegmentResult : int { kHit = 0, kNoHit = 1, kOutsideField = 2 };
  int TestSegmentPlayer(CPRayQuery& query);
  int TestSegmentEnemies(CPRayQuery& query);
  // The weapons system's pass, during which no enemy moves: its segment
  // tests look the flying enemies up in a grid of their boxes made at the
  // first test (game/PEnemyGrid.h) rather than walking every one for every
  // shot. The answers are the walk's. Passes may nest; the grid goes when
  // the outermost one ends.
  class CPHitPass {
   public:
    explicit CPHitPass(CPLevel* level);
    ~CPHitPass();
    CPHitPass(const CPHitPass&) = delete;
    CPHitPass& operator=(const CPHitPass&) = delete;

   private:
    CPLevel* m_pLevel;
  };
  // A killed enemy: dropped from the followers, and from the first path
  // that flies it, which lets go of it and takes it out of the scene; a path
  // left with nothing to fly leaves the registry.
  void RemoveEnemy(const CPSmartPtr<CPGameObject>& object);

  // A path's object starts flying: the path gets its registry entry if it
  // has none, and an object not yet in the entry joins it and the
  // followers.
  void AddFollower(CPGameObject* path, const CPSmartPtr<CPGameObject>& object);
  // A path's object stops flying: it leaves the path's entry (an entry left
  // empty leaves the registry) and every place in the followers.
  void DropFollower(const CPGameObject* path, const CPGameObject* object);

  // Play: the scroll speed in units per second, the play field around the
  // view, the branch range margin, the tasks' priorities, the camera layer,
  // the player's scene priority and the listener's height.
  static constexpr float kFieldHalfWidth = 7.5f;
  static constexpr float kFieldHalfHeight = 9.0f;
  static constexpr float kRangeMargin = 10.0f;
  static constexpr int32_t kUpdatePriority = 148;
  static constexpr int32_t kFollowPriority = 500;
  static constexpr int32_t kCameraLayer = 9;
  static constexpr int32_t kPlayerPriority = 150;
  static constexpr float kListenerHeight = 5.0f;

  // The x = 0 reflection that follows every object's matrix.
  static gfx::D3DXMATRIX Mirror();
  // The light's direction for a file transform: the file's -z axis, with x
  // taken in the opposite sense to y and z.
  static gfx::D3DXVECTOR3 LightDirection(const gfx::D3DXMATRIX& transform);

  CPPerspectiveCamera* GetCamera() const { return m_pCamera.Get(); }
  CPLevelBranch* GetBranchRoot() const { return m_pBranchRoot.Get(); }
  CPStarField* GetStarField() const { return m_pStarField.Get(); }
  const CPSmartPtr<CPGameObject>& GetPlayer() const { return m_pPlayer; }
  const gfx::D3DLIGHT9& GetLight() const { return m_Light; }
  float GetEndPosition() const { return m_fEndPosition; }
  float GetElapsedTime() const { return m_fElapsedTime; }
  std::vector<CPSmartPtr<CPGameObject>>& GetFollowers() { return m_Followers; }
  // Whoever may change the registry through this also outdates the grid of
  // a hit pass.
  PathRegistry& GetPathRegistry() {
    m_bEnemyGridMade = false;
    return m_PathRegistry;
  }
  const PathRegistry& GetPathRegistry() const { return m_PathRegistry; }

  // Play state (scroll, counters); the constructor's values until the
  // level is started.
  float GetScrollPosition() const { return m_fScrollPosition; }
  bool IsFinished() const { return m_bFinished; }
  bool IsStopped() const { return m_bStopped; }
  bool IsEndSent() const { return m_bEndSent; }
  const gfx::D3DXVECTOR3& GetPlayerPosition() const { return m_vPlayerPosition; }
  CPObjUpdater* GetFollowTask() const { return m_pFollowTask.Get(); }
  CPObjUpdater* GetUpdateTask() const { return m_pUpdateTask.Get(); }
  int32_t score = 0;
  int32_t weaponUpgrade = 0;
  float armor = 5.0f;
  int32_t lives = 3;

 private:
  void ClearPathRegistry();
  // Inside a hit pass: tests the enemies the grid finds near the segment
  // (setting `hit` when one is hit) and returns true; false when there is
  // no pass or the grid cannot narrow the segment down.
  bool TestEnemiesNear(CPRayQuery& query, bool& hit);
  // Is the segment's origin inside the play field around the view?
  bool InField(const CPRayQuery& query) const;
  // Camera, light and what the file places, from a level read whole.
  void Build(const levelfile::SPLevelData& data);

  std::vector<CPSmartPtr<CPGameObject>> m_Followers;
  PathRegistry m_PathRegistry;
  // The hit pass: its depth, its grid (made at its first segment test and
  // outdated by every change of the registry) and the grid's answer.
  int m_iHitPassDepth = 0;
  bool m_bEnemyGridMade = false;
  CPEnemyGrid m_EnemyGrid;
  std::vector<CPGameObject*> m_NearEnemies;
  CPSmartPtr<CPStarField> m_pStarField;
  CPSmartPtr<CPLevelBranch> m_pBranchRoot;
  CPSmartPtr<CPPerspectiveCamera> m_pCamera;
  CPSmartPtr<CPGameObject> m_pPlayer;
  gfx::D3DLIGHT9 m_Light = {};
  float m_fEndPosition = 0.0f;
  float m_fElapsedTime = 0.0f;

  // Play state.
  float m_fScrollPosition = 0.0f;
  bool m_bFinished = false;
  bool m_bStopped = true;
  bool m_bEndSent = false;
  gfx::D3DXVECTOR3 m_vPlayerPosition = {0, 0, 0};
  CPSmartPtr<CPObjUpdater> m_pFollowTask;
  CPSmartPtr<CPObjUpdater> m_pUpdateTask;
};
