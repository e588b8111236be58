/*
 * Builds and walks a binary tree over the level's scene objects. Build fills the root's box, its
 * set of distinct static materials and its static and dynamic lists. Split then runs Divide on
 * each branch: Divide cuts the objects at the midpoint of their box centres on each axis and keeps
 * the candidate pair with the fewest materials in total. Draw, IntersectSegment and CollectNear
 * walk the tree with an explicit stack, skip branches whose box fails the test, and work only on
 * leaves. The shared static block must be set before Build, and Split must follow Build, because
 * Divide reads the objects Fill stored.
 */
#include "racing/world/PLevelBranch.h"

#include <algorithm>
#include <utility>

#include "engine/config/PConfig.h"
#include "engine/core/PTokenizer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PRenderPart.h"

using gfx::D3DXVECTOR3;

namespace {

// The pointer is allocated once and never freed, so the shared block is not destroyed at program
// exit, whatever order statics are torn down in.
CPSmartPtr<CPRenderBlock>& StaticBlock() {
  static CPSmartPtr<CPRenderBlock>* block = new CPSmartPtr<CPRenderBlock>();
  return *block;
}

// Axis 0 is x, 1 is y and any other value is z; Divide passes only 0 to 2.
float Component(const D3DXVECTOR3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

CPLevelBranch::CPLevelBranch() {
  m_Materials.reserve(100);
}

CPLevelBranch::~CPLevelBranch() = default;

void CPLevelBranch::SetStaticBlock(CPSmartPtr<CPRenderBlock> block) {
  StaticBlock() = std::move(block);
}

void CPLevelBranch::Build(const ObjectList& objects) {
  Fill(objects, true);
}

// Only m_Objects is replaced; the material, static and dynamic lists are appended to. Fill is
// therefore called once per branch: through Build on the root, and from Divide on each fresh
// child.
void CPLevelBranch::Fill(const ObjectList& objects, bool merge) {
  m_Objects = objects;
  // An empty list leaves the box, the materials and both lists untouched.
  if (m_Objects.empty()) return;

  // The box starts from the first object's render box rather than from an empty box, then grows to
  // cover every other object.
  m_Box = m_Objects.front()->GetRenderBox();
  for (size_t i = 1; i < m_Objects.size(); ++i) m_Box.Merge(m_Objects[i]->GetRenderBox());

  ObjectList gathered;
  // CollectObjects flattens each object's tree into gathered, so the materials of child meshes are
  // counted too; only meshes marked static contribute.
  for (const auto& object : m_Objects) object->CollectObjects(gathered);
  for (const auto& object : gathered) {
    if (object->kind != RENDER_PART_MESH || !object->staticGeometry) continue;
    auto add = [this](CPSmartPtr<CPMaterial> material) {
      // The raw-pointer set decides uniqueness, so a material shared by ten meshes counts once.
      // Its smart pointer is stored only on the first insertion, which keeps it alive while the
      // set holds the raw pointer.
      if (material && m_Materials.insert(material.Get()).second)
        m_MaterialRefs.push_back(std::move(material));
    };
    if (CPRenderObject* mesh = object->GetRenderObject()) add(mesh->GetMaterial());
    if (object->flameMaterial) add(object->flameMaterial);
  }

  // Only the root merges (merge is true only through Build), and only when the setting is nonzero
  // and a block was set. Children are filled with merge false, so no static object is merged
  // twice.
  CPRenderBlock* block = merge && cfg::static_ != 0 ? StaticBlock().Get() : nullptr;
  for (const auto& object : m_Objects) {
    // Non-static objects are never merged. Static ones are merged when a block exists, and are
    // listed for level-of-detail selection in Draw.
    if (!object->staticGeometry) {
      m_Dynamic.push_back(object);
      continue;
    }
    if (block) block->MergeObjectTree(object);
    m_Static.push_back(object);
  }
}

void CPLevelBranch::Divide() {
  if (m_Objects.empty()) return;
  // The bounds are taken over box centres, not whole boxes, so the midpoint lies between the
  // objects' centres.
  D3DXVECTOR3 lo = m_Objects.front()->GetRenderBox().centre, hi = lo;
  for (const auto& object : m_Objects) {
    const D3DXVECTOR3& c = object->GetRenderBox().centre;
    lo.x = std::min(lo.x, c.x), lo.y = std::min(lo.y, c.y), lo.z = std::min(lo.z, c.z);
    hi.x = std::max(hi.x, c.x), hi.y = std::max(hi.y, c.y), hi.z = std::max(hi.z, c.z);
  }
  const D3DXVECTOR3 mid = (lo + hi) * 0.5f;

  for (int axis = 0; axis < 3; ++axis) {
    ObjectList upper, lower;
    for (const auto& object : m_Objects) {
      // Only a strictly greater centre goes to upper, so an object exactly on the midpoint goes to
      // lower. If every centre shares one coordinate on an axis, upper stays empty there.
      if (Component(object->GetRenderBox().centre, axis) > Component(mid, axis))
        upper.push_back(object);
      else
        lower.push_back(object);
    }
    // Example: centres at x = 0, 0 and 10 give a midpoint of 5, so two objects go lower and one
    // goes upper. When the centres are equal on every axis, no axis splits and the branch stays a
    // leaf.
    if (upper.empty() || lower.empty()) continue;
    // Both candidates are filled before the comparison, so their material counts are known; a pair
    // that is not kept is released when its smart pointers leave the loop.
    CPSmartPtr<CPLevelBranch> first = new CPLevelBranch();
    CPSmartPtr<CPLevelBranch> second = new CPLevelBranch();
    first->Fill(upper, false);
    second->Fill(lower, false);
    // The first axis that separates is taken outright. A later axis replaces it only with a
    // strictly lower total, so on ties the earlier axis wins.
    if (!m_pFirst) {
      m_pFirst = first;
      m_pSecond = second;
    } else if (first->GetMaterialCount() + second->GetMaterialCount() <
               m_pFirst->GetMaterialCount() + m_pSecond->GetMaterialCount()) {
      m_pFirst = first;
      m_pSecond = second;
    }
  }
}

// Each position is the translation row of the object's world matrix, appended at the same index as
// the object.
void CPLevelBranch::GatherBonuses() {
  for (const auto& object : m_Objects) {
    if (!IsBonusParam(object->param)) continue;
    m_BonusObjects.push_back(object);
    const gfx::D3DXMATRIX& m = object->worldMatrix;
    m_BonusPositions.emplace_back(m._41, m._42, m._43);
  }
}

void CPLevelBranch::Split(int32_t /*depth*/) {
  // Depth first, the first child before the second, as a recursive split
  // would go.
  std::vector<CPLevelBranch*> pending{this};
  while (!pending.empty()) {
    CPLevelBranch* branch = pending.back();
    pending.pop_back();
    branch->Divide();
    // Objects are partitioned between the two children, so each bonus object lands in the lists of
    // exactly one leaf; inner branches keep empty bonus lists.
    if (branch->IsLeaf()) {
      branch->GatherBonuses();
      continue;
    }
    pending.push_back(branch->m_pSecond.Get());
    pending.push_back(branch->m_pFirst.Get());
  }
}

// With "_" as the separator, "bonus_3" matches, while "bonus3" does not, because its first field
// is the whole word.
bool CPLevelBranch::IsBonusParam(const std::string& param) {
  CPTokenizer tokens(param, "_", false);
  std::string first;
  return tokens.NextToken(first) && first == "bonus";
}

// Squared distances are compared throughout, so no square root is taken. Example with a limit of
// 100 and level distances 20 (level 1) and 50 (level 2): at 70, level 2 is returned (2500 < 4900 ≤
// 10000); at 30, level 1 is returned; at 10, neither range holds and the object itself comes back;
// beyond 100 the result is null.
CPGameObject* CPLevelBranch::SelectDetail(CPGameObject* object, const D3DXVECTOR3& eye) {
  const size_t count = object->GetLodCount();
  if (count < 2) return object;
  const D3DXVECTOR3 d = object->GetPosition() - eye;
  const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // The setting is squared after the conversion to float, so it compares directly with d2.
  const float limit = static_cast<float>(cfg::distance) * static_cast<float>(cfg::distance);
  if (d2 > limit) return nullptr;
  float previous = limit;
  for (size_t i = count - 1; i >= 1; --i) {
    const float s = static_cast<float>(object->GetLodDistance(i));
    if (s * s < d2 && d2 <= previous) return object->GetLodObject(i);
    previous = s * s;
  }
  return object;
}

void CPLevelBranch::Draw(const CPPerspectiveCamera& camera) {
  CPRender* render = GetRender();
  // The block is fetched once per draw. Without a block, visible leaves are still counted, but
  // nothing is queued.
  CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
  std::vector<CPLevelBranch*> pending{this};
  while (!pending.empty()) {
    CPLevelBranch* branch = pending.back();
    pending.pop_back();
    // Culling stops at the first invisible branch, so none of its leaves is counted or queued.
    if (!camera.IsBoxVisible(branch->m_Box.minimum, branch->m_Box.maximum)) continue;
    if (!branch->IsLeaf()) {
      // The second child is pushed first, so the first child is popped and handled before it.
      if (branch->m_pSecond) pending.push_back(branch->m_pSecond.Get());
      if (branch->m_pFirst) pending.push_back(branch->m_pFirst.Get());
      continue;
    }
    // Every object of a visible leaf is counted, including static ones that SelectDetail later
    // drops for distance.
    if (render) render->AddObjectsDrawn(static_cast<int32_t>(branch->m_Objects.size()));
    if (!block) continue;
    // Dynamic objects skip detail selection and are always queued whole.
    for (const auto& object : branch->m_Dynamic) block->AddObjectTree(object);
    for (const auto& object : branch->m_Static)
      if (CPGameObject* shown = SelectDetail(object.Get(), camera.m_vEye)) block->AddObjectTree(shown);
  }
}

// The walk does not stop at the first hit: every object of every reached leaf is tested, and the
// query object carries the results from one test to the next.
bool CPLevelBranch::IntersectSegment(CPRayQuery& query) {
  bool hit = false;
  std::vector<CPLevelBranch*> pending{this};
  while (!pending.empty()) {
    CPLevelBranch* branch = pending.back();
    pending.pop_back();
    // An empty branch never had its box set by Fill, so it is skipped before its box is tested.
    if (branch->m_Objects.empty() ||
        !branch->m_Box.IntersectsSegment(query.origin, query.direction, query.distance))
      continue;
    if (!branch->IsLeaf()) {
      if (branch->m_pSecond) pending.push_back(branch->m_pSecond.Get());
      if (branch->m_pFirst) pending.push_back(branch->m_pFirst.Get());
      continue;
    }
    for (const auto& object : branch->m_Objects)
      if (object->IntersectSegment(query)) hit = true;
  }
  return hit;
}

void CPLevelBranch::CollectNear(const D3DXVECTOR3& centre, float radius, std::vector<CPGameObject*>& out) {
  std::vector<CPLevelBranch*> pending{this};
  while (!pending.empty()) {
    CPLevelBranch* branch = pending.back();
    pending.pop_back();
    // Objects of a reached leaf are tested again against their own collision box, which can
    // exclude objects that the leaf's box let through.
    if (branch->m_Objects.empty() || !branch->m_Box.IntersectsSphere(centre, radius)) continue;
    if (!branch->IsLeaf()) {
      if (branch->m_pSecond) pending.push_back(branch->m_pSecond.Get());
      if (branch->m_pFirst) pending.push_back(branch->m_pFirst.Get());
      continue;
    }
    for (const auto& object : branch->m_Objects)
      if (object->GetCollisionBox().IntersectsSphere(centre, radius)) out.push_back(object.Get());
  }
}

// On the root this list holds every dynamic object, since each child is built from a subset of the
// root's objects.
void CPLevelBranch::RemoveDynamicObjects() {
  for (const auto& object : m_Dynamic) object->RemoveFromScene();
}
