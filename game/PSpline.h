// The shooter's path (a game object of type "CPSpline"): a chain of cubic
// Bezier segments from a level file along which an enemy formation flies.
// The path's description names the mesh its objects use, how many fly, how
// far apart they start, how fast they go, how they turn and how their part
// animations are staggered. Loading clones the objects and places them at
// their starting distances; when the level's branch tree brings the path
// into range, its objects join the scene and the level's registry of flying
// enemies, and a mover task advances them every frame, turns them, queues
// the ones the camera sees for drawing and takes them off the path at the
// end (or wraps them round on a closed path).
//
// Distances along a segment map linearly to its curve parameter over the
// segment's chord length, so objects speed up and slow down along curves,
// and a negative distance continues the first segment's curve backwards
// before its start: authored formations rely on both.
//
// The launcher's engine has a spline class of the same name with other
// content; the shooter's lives in its own namespace so that the two never
// meet at link time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PSmartPtr.h"
#include "game/PLevelFile.h"
#include "platform/gfx/D3DX9Math.h"

class CPDataFile;
class CPObjUpdater;
class CPPerspectiveCamera;

namespace shooter {

// The angle of a vector in x and y: acos(x / |v|), negated when y < 0. An
// object turned about z by this plus pi/2 has its nose (local -y) along v.
// A vector of no length has the angle 0.
float DirectionAngle(const gfx::D3DXVECTOR3& v);

// The rotation about z that turns the object's nose from its current
// heading towards the target point by at most maxTurn radians, the shorter
// way round (path movers and homing rockets steer with it).
float TurnTowards(const CPGameObject& object, const gfx::D3DXVECTOR3& target, float maxTurn);

class CPSpline : public CPGameObject {
 public:
  // One cubic segment: start C0, handles C1 and C2, end C3, and its chord
  // length as the stepping along the curve measures it.
  struct SPSegment {
    gfx::D3DXVECTOR3 c0, c1, c2, c3;
    float length = 0.0f;
    gfx::D3DXVECTOR3 At(float t) const;
  };

  // How the objects turn: along the path, towards the player quickly or
  // slowly; any other mode keeps a fixed half-turn.
  enum EMode : int32_t { kAlongPath = 1, kTurnFast = 2, kTurnSlow = 3 };
  static constexpr float kTurnFastRate = 2.5f;  // radians per second
  static constexpr float kTurnSlowRate = 0.5f;
  // The description's fields and their separator.
  static constexpr const char* kSeparator = "-";
  // The resource manager's layer of the mesh, and the display strip's
  // material.
  static constexpr int32_t kMeshLayer = 10;
  static constexpr int32_t kStripLayer = 10;
  static constexpr const char* kStripEffect = "test.fx";
  static constexpr const char* kStripTexture = "error.tga";
  // Clone type name.
  static constexpr const char* kCloneName = "clone";
  // The mover task's kind.
  static constexpr int32_t kMoverKind = 1;
  // Limits that keep a damaged level file from asking for millions of
  // objects, or for a strip beyond what 16-bit indices number.
  static constexpr int32_t kMaxFollowers = 4096;
  static constexpr int32_t kMaxStripUnits = 65535 / 3;

  CPSpline();
  ~CPSpline() override;

  int GetSize() const override { return static_cast<int>(sizeof(CPSpline)); }
  std::string GetDescription() const override { return "CPSpline"; }
  // Only the path itself: its objects fly on their own, not as its parts.
  void CollectObjects(ObjectList& list) override;

  // Reads one path record from the file's read position and builds the
  // path; false (reported) when the record is damaged.
  bool Load(CPDataFile& file);
  // Builds the path from a record as read: segments (x negated) and their
  // lengths, the display strip, the objects with their start distances and
  // animation offsets, and the collision box over the formation. False
  // (reported) for a path whose points are not all finite numbers.
  bool Load(const levelfile::SPLevelPath& record);
  void SetCamera(CPSmartPtr<CPPerspectiveCamera> camera);

  // The point and the tangent (the curve 0.001 further on minus the point,
  // not normalised) at the distance along the path. False, leaving both
  // unchanged, beyond the end of an open path; a closed path wraps round.
  bool GetPoint(float distance, gfx::D3DXVECTOR3& point, gfx::D3DXVECTOR3& tangent) const;

  // Into range: every object into the scene and the level's registry, and
  // the mover task into the kernel at the priority.
  void AddToScene(int32_t priority) override;
  // Out of range or the level stops: every object out of the scene and the
  // registry, the mover task stopped. The objects and their distances stay.
  void RemoveFromScene() override;
  // The mover task's frame: move, turn, place, queue what the camera sees,
  // and take objects past the end of an open path off it.
  virtual void UpdateFollowers();
  // Takes the first occurrence of the object off the path and out of the
  // scene (a killed enemy).
  virtual void RemoveFollower(const CPGameObject* object);

  const std::vector<CPSmartPtr<CPGameObject>>& GetFollowers() const { return m_Followers; }
  const std::vector<float>& GetDistances() const { return m_Distances; }
  const std::vector<SPSegment>& GetSegments() const { return m_Segments; }
  CPObjUpdater* GetMoverTask() const { return m_pMover.Get(); }
  const std::string& GetMeshName() const { return m_MeshName; }
  float GetSpeed() const { return m_fSpeed; }
  float GetSpacing() const { return m_fSpacing; }
  float GetAnimationStep() const { return m_fAnimationStep; }
  int32_t GetMode() const { return m_nMode; }
  bool IsClosed() const { return m_bClosed; }
  float GetTotalLength() const { return m_fTotalLength; }

 private:
  // The rotation about z of an object at a point with this tangent (modes
  // 1 and the fixed half-turn; the turning modes steer in UpdateFollowers).
  float FixedAngle(const gfx::D3DXVECTOR3& tangent) const;
  // Point and tangent at the path's very end.
  void EndPoint(gfx::D3DXVECTOR3& point, gfx::D3DXVECTOR3& tangent) const;
  void BuildStrip();
  void MakeFollowers(int32_t count);
  // A distance on a closed path brought into (0, total length].
  float Wrap(float distance) const;
  void StopMover();

  CPSmartPtr<CPObjUpdater> m_pMover;
  std::vector<CPSmartPtr<CPGameObject>> m_Followers;
  std::vector<float> m_Distances;
  std::vector<SPSegment> m_Segments;
  CPSmartPtr<CPPerspectiveCamera> m_pCamera;
  std::string m_MeshName;
  float m_fSpeed = 0.0f;
  float m_fSpacing = 0.0f;
  float m_fAnimationStep = 0.0f;
  int32_t m_nMode = 0;
  bool m_bClosed = false;
  float m_fTotalLength = 0.0f;
};

}  // namespace shooter
