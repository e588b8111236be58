// A node of the race level's two-way spatial tree over the level's scene
// objects. The root is built from the loaded objects and split until no
// axis separates them; of the three axes the split that leaves the fewest
// distinct static materials in the two halves wins (x on ties), so leaves
// drawn together switch materials rarely. The tree draws the visible leaves
// with distance-based detail, answers segment and sphere queries, takes the
// dynamic objects out of the scene when the race stops, and keeps the
// leaves' "bonus" objects with their positions.
//
// With the setting "static", the static objects are merged into the static
// render block given by SetStaticBlock once, when the root is built (the
// children of the root do not merge them again).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

class CPMaterial;
class CPPerspectiveCamera;
class CPRenderBlock;

class CPLevelBranch : public CPObject {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPGameObject>>;

  CPLevelBranch();
  ~CPLevelBranch() override;

  int GetSize() const override { return 232; }
  std::string GetDescription() const override { return "CPLevelBranch"; }

  // The block that Build merges static objects into while the setting
  // "static" is on; none by default.
  static void SetStaticBlock(CPSmartPtr<CPRenderBlock> block);

  // The branch's objects, their box, the materials of their static meshes
  // (children included) and the static and dynamic lists.
  void Build(const ObjectList& objects);
  // Splits the branch and its children until no axis separates their
  // objects (without recursion: a long list cannot exhaust the stack).
  // Leaves gather their bonus objects. The candidate branches a split drops
  // are freed with the kernel pass's garbage, not here: a collection in the
  // middle of a pass would free objects that code running in the same pass
  // may still reach.
  void Split(int32_t depth);
  // The leaves the camera sees: dynamic objects as they are, static ones at
  // their level of detail for the distance from the camera's eye.
  void Draw(const CPPerspectiveCamera& camera);
  // Runs every object's segment test in the branches the segment meets;
  // true when any object was hit (the query keeps the nearest hit).
  bool IntersectSegment(CPRayQuery& query);
  // Appends (without a reference) every object of the leaves whose box
  // meets the sphere and whose own collision box meets it.
  void CollectNear(const gfx::D3DXVECTOR3& centre, float radius, std::vector<CPGameObject*>& out);
  // Every dynamic object of the branch out of the scene.
  void RemoveDynamicObjects();

  // What a static object is drawn as at the eye: the object, one of its
  // levels of detail, or null beyond the setting "distance".
  static CPGameObject* SelectDetail(CPGameObject* object, const gfx::D3DXVECTOR3& eye);
  // Whether a "param" text marks a bonus: its first "_"-separated field is
  // "bonus".
  static bool IsBonusParam(const std::string& param);

  size_t GetMaterialCount() const { return m_Materials.size(); }
  const CPBoundingBox& GetBox() const { return m_Box; }
  CPLevelBranch* GetFirstChild() const { return m_pFirst.Get(); }
  CPLevelBranch* GetSecondChild() const { return m_pSecond.Get(); }
  bool IsLeaf() const { return !m_pFirst && !m_pSecond; }
  const ObjectList& GetObjects() const { return m_Objects; }
  const ObjectList& GetBonusObjects() const { return m_BonusObjects; }
  const std::vector<gfx::D3DXVECTOR3>& GetBonusPositions() const { return m_BonusPositions; }
  const ObjectList& GetDynamicObjects() const { return m_Dynamic; }
  const ObjectList& GetStaticObjects() const { return m_Static; }

 private:
  void Fill(const ObjectList& objects, bool merge);
  // Gives the branch its best pair of children, if any axis separates.
  void Divide();
  void GatherBonuses();

  std::unordered_set<const CPMaterial*> m_Materials;
  // Keeps the materials counted above alive.
  std::vector<CPSmartPtr<CPMaterial>> m_MaterialRefs;
  CPBoundingBox m_Box;
  CPSmartPtr<CPLevelBranch> m_pFirst;
  CPSmartPtr<CPLevelBranch> m_pSecond;
  ObjectList m_Objects;
  ObjectList m_BonusObjects;
  std::vector<gfx::D3DXVECTOR3> m_BonusPositions;
  ObjectList m_Dynamic;
  ObjectList m_Static;
};
