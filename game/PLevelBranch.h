// CPLevelBranch: one node of a level's spatial tree. A node has two
// children or none and divides the level's objects (scenery, enemies and
// paths) by the centres of their boxes. The tree
//   - merges the static scenery of every subtree with fewer than
//     kMaxBlockVertices static vertices into a render block of its own,
//     once, when it is built;
//   - queues for each frame what the level camera sees, stopping at nodes
//     that lie wholly in view and have a block, or that the view cuts but
//     that hold few indices;
//   - adds the dynamic objects of a leaf to the scene when the scrolling
//     view comes within range of it, and takes them out when it has passed;
//   - keeps the bonuses of its leaves and, while a leaf is in range, tells
//     the script "player" when the player touches one ("bonus").
//
// The level builds a new tree on every load (Build on the root with the
// load list, then Split), calls UpdateRange from its frame update and Draw
// from its camera task, and RemoveObjects on the root when it stops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

class CPPerspectiveCamera;
class CPRenderBlock;

class CPLevelBranch : public CPObject {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPGameObject>>;
  // Whether the player's collision volume holds a world point (the level's
  // HitsPlayer, which also answers false while the level is stopped).
  using PlayerTest = std::function<bool(const gfx::D3DXVECTOR3&)>;

  // A subtree with this many static vertices or more gets no block of its
  // own (16-bit indices and batches of a sensible size).
  static constexpr int kMaxBlockVertices = 12000;
  // A node the view cuts is drawn whole up to this many static indices.
  static constexpr int kDrawWholeIndices = 2000;
  // Priority of the dynamic objects a leaf adds to the scene.
  static constexpr int32_t kScenePriority = 150;
  // How far around a bonus the player's volume is probed.
  static constexpr float kBonusReach = 0.27f;
  // The script told of every pick-up, and the command.
  static constexpr const char* kBonusScript = "player";
  static constexpr const char* kBonusCommand = "bonus";

  CPLevelBranch() = default;
  ~CPLevelBranch() override;

  int GetSize() const override { return static_cast<int>(sizeof(CPLevelBranch)); }
  std::string GetDescription() const override { return "CPLevelBranch"; }

  // Fills this node from the list (null entries, and objects whose box is
  // not finite, with a log line, are dropped): its own
  // references, the box over the objects' boxes, the objects and all their
  // descendants sorted into static and dynamic ones, and, for fewer than
  // kMaxBlockVertices static vertices, a render block with the static ones
  // merged. A bonus and its descendants count as dynamic whatever their
  // flags say, so that a bonus picked up is no longer drawn. Whatever the
  // node held before (children included) is dropped first.
  void Build(const ObjectList& objects);
  // Divides the objects between two new children along the axis on which
  // the centres of their boxes spread widest (x, then y, then z on ties):
  // centres above the midpoint go left, the others right; recursively.
  // A node whose objects cannot be divided stays a leaf. Leaves then note
  // their bonuses with their world positions at this moment.
  void Split();
  // Queues what the camera sees: render blocks for the frame, dynamic
  // objects into the renderer's frame block. Nothing without a renderer or
  // camera.
  void Draw(const CPPerspectiveCamera* camera);
  // A node is in range when |scroll - centre y| < half-height + margin.
  // Leaves coming into range add their dynamic objects to the scene; every
  // leaf in range checks its visible bonuses against the player (at the
  // bonus and 0.27 to each side in x and y) and sends "bonus" with
  // "<param>,<x>,<y>,<z>" to the script "player" for one touched, then hides
  // it with its descendants. A subtree leaving range takes its dynamic
  // objects out of the scene. Without a player test no bonus is picked up.
  void UpdateRange(float scroll, float margin, const PlayerTest& hitsPlayer = {});
  // Takes this node's dynamic objects (those of the whole subtree) out of
  // the scene.
  void RemoveObjects();
  // Tests the segment against the objects of the leaves whose boxes it
  // meets; the query ends with the nearest hit.
  bool IntersectSegment(CPRayQuery& query);

  // "bonus" alone, or "bonus" and "_" and anything.
  static bool IsBonus(const CPGameObject& object);

  bool IsLeaf() const { return !m_pLeft; }
  bool IsActive() const { return m_bActive; }
  const CPLevelBranch* GetLeft() const { return m_pLeft.Get(); }
  const CPLevelBranch* GetRight() const { return m_pRight.Get(); }
  CPRenderBlock* GetRenderBlock() const { return m_pRenderBlock.Get(); }
  const CPBoundingBox& GetBox() const { return m_Box; }
  const ObjectList& GetObjects() const { return m_Objects; }
  const ObjectList& GetStaticObjects() const { return m_StaticObjects; }
  const ObjectList& GetDynamicObjects() const { return m_DynamicObjects; }
  const ObjectList& GetBonuses() const { return m_Bonuses; }
  const std::vector<gfx::D3DXVECTOR3>& GetBonusPositions() const { return m_BonusPositions; }
  int GetVertexTotal() const { return m_nVertexTotal; }
  int GetIndexTotal() const { return m_nIndexTotal; }

 private:
  void Clear();
  // This node's static scenery: its block, else its children's, else (a
  // leaf too large for a block) the objects one by one into the frame.
  void QueueStatic(CPRenderBlock* frame);
  void DrawNode(CPRenderBlock* frame);
  void CheckBonuses(const PlayerTest& hitsPlayer);
  // Out of range: the dynamic objects leave the scene and the whole subtree
  // goes inactive.
  void Deactivate();
  void ClearActive();

  CPSmartPtr<CPRenderBlock> m_pRenderBlock;
  CPBoundingBox m_Box;
  CPSmartPtr<CPLevelBranch> m_pLeft;
  CPSmartPtr<CPLevelBranch> m_pRight;
  ObjectList m_Objects;
  ObjectList m_Bonuses;
  std::vector<gfx::D3DXVECTOR3> m_BonusPositions;
  ObjectList m_DynamicObjects;
  ObjectList m_StaticObjects;
  int m_nVertexTotal = 0;
  int m_nIndexTotal = 0;
  bool m_bActive = false;
};
