/*
 * Builds a quad tree over x and y from a level's game objects and draws it. Build takes its depth
 * from the quadlevels setting and sorts each object into the quadrant that strictly holds its
 * position. It then fits each leaf to its objects' render boxes and each parent to the union of
 * its children. Draw descends into visible children and queues the objects of near enough leaves.
 */
#include "engine/scene/PQuadTree.h"

#include <cmath>
#include <cstdint>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"

using gfx::D3DXVECTOR3;

namespace {

bool StrictlyContains(const CPBoundingBox& box, const D3DXVECTOR3& p) {
  // Edges are excluded: an object exactly on the line between two quadrants, or on the outer
  // border, matches no quadrant.
  return std::fabs(box.centre.x - p.x) < box.halfExtents.x &&
         std::fabs(box.centre.y - p.y) < box.halfExtents.y &&
         std::fabs(box.centre.z - p.z) < box.halfExtents.z;
}

// Grows `box` by `other` and recomputes centre and half-extents from the
// new bounds.
void Grow(CPBoundingBox& box, const CPBoundingBox& other) {
  box.minimum.x = std::fmin(box.minimum.x, other.minimum.x);
  box.minimum.y = std::fmin(box.minimum.y, other.minimum.y);
  box.minimum.z = std::fmin(box.minimum.z, other.minimum.z);
  box.maximum.x = std::fmax(box.maximum.x, other.maximum.x);
  box.maximum.y = std::fmax(box.maximum.y, other.maximum.y);
  box.maximum.z = std::fmax(box.maximum.z, other.maximum.z);
  box.UpdateCentre();
}

}  // namespace

CPQuadTreeNode::~CPQuadTreeNode() = default;

void CPQuadTreeNode::SetBounds(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents) {
  auto box = std::make_unique<CPBoundingBox>();
  box->minimum = centre - halfExtents;
  box->maximum = centre + halfExtents;
  box->centre = centre;
  box->halfExtents = halfExtents;
  m_pBox = std::move(box);
}

void CPQuadTreeNode::SetChild(int index, CPQuadTreeNode* child) {
  // Ownership is taken before the index is checked, so a child given with a bad index is freed.
  std::unique_ptr<CPQuadTreeNode> owned(child);
  if (index < 0 || index >= kChildCount) return;
  m_pChildren[index] = std::move(owned);
}

void CPQuadTreeNode::AddObject(CPSmartPtr<CPGameObject> object) {
  m_Objects.push_back(std::move(object));
}

CPQuadTreeNode* CPQuadTreeNode::GetChild(int index) const {
  return index >= 0 && index < kChildCount ? m_pChildren[index].get() : nullptr;
}

bool CPQuadTreeNode::IsLeaf() const {
  for (const auto& child : m_pChildren)
    if (child) return false;
  return true;
}

// quadlevels -2 gives 0, so the root is a leaf; a value above kMaxDepth gives kMaxDepth. report
// only decides whether the clamp is logged.
int CPQuadTreeNode::GetDepthSetting(bool report) {
  if (cfg::quadlevels < 0) {
    if (report) LogPrint(GetLog(), 0, "QuadTree: quadlevels %d is negative; 0 is used\n", cfg::quadlevels);
    return 0;
  }
  if (cfg::quadlevels > kMaxDepth) {
    if (report)
      LogPrint(GetLog(), 0,
               "QuadTree: quadlevels %d of config.cfg would make 4^%d leaves; the tree is built %d deep\n",
               cfg::quadlevels, cfg::quadlevels, kMaxDepth);
    return kMaxDepth;
  }
  return cfg::quadlevels;
}

void CPQuadTreeNode::Build(const ObjectList& objects, int depth) {
  BuildTo(objects, depth, GetDepthSetting(true));
}

void CPQuadTreeNode::BuildTo(const ObjectList& objects, int depth, int levels) {
  // A node without bounds starts as a point at the origin; no object then fits its quadrants.
  if (!m_pBox) SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));

  if (depth >= levels) {
    // With no objects the leaf keeps its own box; otherwise the first object's render box replaces
    // it and the others grow it.
    CPBoundingBox box = *m_pBox;
    bool first = true;
    for (const auto& object : objects) {
      if (!object) continue;
      AddObject(object);
      if (first) {
        box = object->GetRenderBox();
        box.UpdateCentre();
        first = false;
      } else {
        Grow(box, object->GetRenderBox());
      }
    }
    SetBounds(box.centre, box.halfExtents);
    return;
  }

  const D3DXVECTOR3 c = m_pBox->centre;
  const D3DXVECTOR3 e = m_pBox->halfExtents;
  const float hx = e.x * 0.5f;
  const float hy = e.y * 0.5f;
  // Only x and y are halved; z keeps the full extent. Centre (0,0,0) with half extents
  // (100,100,50) gives children at (±50,±50,0) with (50,50,50).
  const D3DXVECTOR3 half(hx, hy, e.z);
  const D3DXVECTOR3 centres[kChildCount] = {
      D3DXVECTOR3(c.x - hx, c.y - hy, c.z), D3DXVECTOR3(c.x + hx, c.y + hy, c.z),
      D3DXVECTOR3(c.x + hx, c.y - hy, c.z), D3DXVECTOR3(c.x - hx, c.y + hy, c.z)};
  std::unique_ptr<CPQuadTreeNode> children[kChildCount];
  ObjectList lists[kChildCount];
  for (int i = 0; i < kChildCount; ++i) {
    children[i] = std::make_unique<CPQuadTreeNode>();
    children[i]->SetBounds(centres[i], half);
  }
  for (const auto& object : objects) {
    if (!object) continue;
    for (int i = 0; i < kChildCount; ++i)
      if (StrictlyContains(*children[i]->m_pBox, object->GetPosition())) {
        lists[i].push_back(object);
        break;
      }
  }
  for (int i = 0; i < kChildCount; ++i) children[i]->BuildTo(lists[i], depth + 1, levels);

  // A child without objects keeps its quadrant box, so it still counts in this union.
  CPBoundingBox box = *children[0]->m_pBox;
  for (int i = 1; i < kChildCount; ++i) Grow(box, *children[i]->m_pBox);
  SetBounds(box.centre, box.halfExtents);
  for (int i = 0; i < kChildCount; ++i) SetChild(i, children[i].release());
}

void CPQuadTreeNode::Draw(const CPPerspectiveCamera& camera) {
  bool leaf = true;
  for (const auto& child : m_pChildren) {
    if (!child) continue;
    leaf = false;
    if (child->m_pBox && camera.IsBoxVisible(child->m_pBox->minimum, child->m_pBox->maximum))
      child->Draw(camera);
  }
  // A node with any child draws none of its own objects.
  if (!leaf || m_Objects.empty() || !m_pBox) return;

  const D3DXVECTOR3 d = camera.m_vEye - m_pBox->centre;
  // The product is taken in 64 bits: distance 1000 gives 1,000,000, so a leaf whose centre is 800
  // from the eye (640,000) is drawn. The negated test skips a distance that is not a number.
  const float limit = static_cast<float>(static_cast<int64_t>(cfg::distance) * cfg::distance);
  if (!(d.x * d.x + d.y * d.y + d.z * d.z < limit)) return;
  CPRender* render = GetRender();
  if (!render) return;
  CPSmartPtr<CPRenderBlock> block = render->GetRenderBlock();
  // The count is added even when there is no frame block.
  render->AddObjectsDrawn(static_cast<int32_t>(m_Objects.size()));
  if (!block) return;
  for (const auto& object : m_Objects) block->AddObjectTree(object);
}
