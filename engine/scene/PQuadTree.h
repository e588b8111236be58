// The racing level's quadtree over the ground plane: built once from the
// level's static objects, walked every frame to hand the objects of the
// leaves the camera sees, within the draw distance, to the renderer's frame
// block.
//
// The depth is the setting "quadlevels" (0: the level builds no tree; a
// negative value counts as 0, one beyond kMaxDepth as kMaxDepth) and the
// draw radius the setting "distance".
// Every inner node has four children and every leaf sits at the full depth,
// so a tree of depth n has 4^n leaves whatever the objects. An object goes
// to the first quadrant that strictly contains its position; one on a
// dividing line, on the outer border or outside the node's height range is
// left out of the tree.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;
class CPPerspectiveCamera;

class CPQuadTreeNode {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPGameObject>>;
  static constexpr int kChildCount = 4;
  // The deepest tree built. Every leaf exists at every depth, so depth n
  // costs 4^n leaves whatever the level holds: 8 gives 65536 leaves about
  // 12 units wide on a level of 3000 (smaller than most objects, far inside
  // the draw distance) in a few megabytes; 16 would ask for four billion. A
  // deeper setting is logged and built as this one.
  static constexpr int kMaxDepth = 8;

  CPQuadTreeNode() = default;
  virtual ~CPQuadTreeNode();
  CPQuadTreeNode(const CPQuadTreeNode&) = delete;
  CPQuadTreeNode& operator=(const CPQuadTreeNode&) = delete;

  // A new box with minimum = centre - half-extents, maximum = centre +
  // half-extents.
  void SetBounds(const gfx::D3DXVECTOR3& centre, const gfx::D3DXVECTOR3& halfExtents);
  // Deletes the child in that place (0 to 3) and keeps the node; an index
  // out of range deletes the node instead.
  void SetChild(int index, CPQuadTreeNode* child);
  void AddObject(CPSmartPtr<CPGameObject> object);
  // Builds the subtree from `depth` down to the setting's depth: a leaf's
  // box is the union of its objects' render boxes (its quadrant when it has
  // none), an inner node's the union of its children's.
  void Build(const ObjectList& objects, int depth);
  // The objects of the leaves whose boxes the camera can see and whose
  // centres lie within the draw distance of the eye go to the renderer's
  // frame block (with their trees), and their count to its objects-drawn
  // counter. The node's own box is not tested.
  void Draw(const CPPerspectiveCamera& camera);

  CPQuadTreeNode* GetChild(int index) const;
  bool IsLeaf() const;
  const ObjectList& GetObjects() const { return m_Objects; }
  // Null until SetBounds.
  const CPBoundingBox* GetBox() const { return m_pBox.get(); }

  // The settings' depth, negative values counted as 0 and values beyond
  // kMaxDepth as kMaxDepth (each with a log line when `report` is set).
  static int GetDepthSetting(bool report = false);

 private:
  // Build with the depth of the leaves already settled.
  void BuildTo(const ObjectList& objects, int depth, int levels);

  std::unique_ptr<CPQuadTreeNode> m_pChildren[kChildCount];
  ObjectList m_Objects;
  std::unique_ptr<CPBoundingBox> m_pBox;
};
