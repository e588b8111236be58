/*
 * Builds a binary tree over a level's placed objects. Each node splits its list at the middle of
 * its objects' centres along their widest axis, until a side would be empty. Each node keeps the
 * union box of its objects and sorts their object trees into static geometry, packed into one
 * render block when small enough, and dynamic objects; leaves also record their bonus objects and
 * world positions. Draw culls nodes against the camera, and UpdateRange adds a leaf's dynamic
 * objects to the scene as the scroll nears and removes a subtree's when the scroll leaves.
 * IntersectSegment prunes by box. Build must run before Split, which builds the children from
 * m_Objects.
 */
#include "game/PLevelBranch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/PLog.h"
#include "engine/core/PTokenizer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/script/PScriptManager.h"

using gfx::D3DXVECTOR3;

namespace {

// The render object's world position: the origin through its world matrix.
D3DXVECTOR3 WorldPosition(const CPGameObject& object) {
  const gfx::D3DXMATRIX& m = object.worldMatrix;
  // The translation row of a row-vector matrix, which is where the origin lands.
  return D3DXVECTOR3(m._41, m._42, m._43);
}

bool IsFinite(const CPBoundingBox& box) {
  // One NaN or infinity in any corner rejects the box.
  for (float v : {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z})
    if (!std::isfinite(v)) return false;
  return true;
}

void Hide(CPGameObject& object) {
  object.visible = false;
  for (const auto& child : object.children)
    if (child) Hide(*child);
}

}  // namespace

CPLevelBranch::~CPLevelBranch() {
  Clear();
}

// Build calls this first, so a rebuilt node starts with empty lists and no children.
void CPLevelBranch::Clear() {
  m_pRenderBlock = nullptr;
  m_pLeft = nullptr;
  m_pRight = nullptr;
  m_Objects.clear();
  m_Bonuses.clear();
  m_BonusPositions.clear();
  m_DynamicObjects.clear();
  m_StaticObjects.clear();
  m_nVertexTotal = 0;
  m_nIndexTotal = 0;
  m_bActive = false;
  m_Box = CPBoundingBox();
}

bool CPLevelBranch::IsBonus(const CPGameObject& object) {
  std::string first;
  // The first "_"-separated token of param must be exactly "bonus": "bonus_shield" qualifies,
  // "bonuses_x" does not.
  CPTokenizer parts(object.param, "_", false);
  return parts.NextToken(first) && first == "bonus";
}

void CPLevelBranch::Build(const ObjectList& objects) {
  Clear();
  for (const auto& object : objects) {
    if (!object) continue;
    if (!IsFinite(object->boundingBox)) {
      // Placed at no number (a damaged level file): it would take the whole
      // tree's box with it.
      LogPrint(GetLog(), 0, "The level object \"%s\" lies at no finite place and is left out\n",
               object->name.c_str());
      continue;
    }
    m_Objects.push_back(object);
  }
  // An empty node keeps the default box; Draw and IntersectSegment skip empty nodes.
  if (m_Objects.empty()) return;

  m_Box = m_Objects.front()->boundingBox;
  for (size_t i = 1; i < m_Objects.size(); ++i) m_Box.Merge(m_Objects[i]->boundingBox);

  int64_t vertices = 0, indices = 0;
  ObjectList tree;
  for (const auto& object : m_Objects) {
    tree.clear();
    object->CollectObjects(tree);
    const bool bonus = IsBonus(*object);
    for (auto& member : tree) {
      // A bonus's members stay dynamic even when static, so they are never packed into the shared
      // block.
      if (member->staticGeometry && !bonus) {
        // Negative counts add nothing.
        vertices += std::max(member->GetVertexCount(), 0);
        indices += std::max(member->GetIndexCount(), 0);
        m_StaticObjects.push_back(std::move(member));
      } else {
        m_DynamicObjects.push_back(std::move(member));
      }
    }
  }
  // Totals beyond what an int holds only mean "far too many" here.
  m_nVertexTotal = static_cast<int>(std::min<int64_t>(vertices, INT32_MAX));
  m_nIndexTotal = static_cast<int>(std::min<int64_t>(indices, INT32_MAX));

  if (m_nVertexTotal > 0 && m_nVertexTotal < kMaxBlockVertices) {
    CPSmartPtr<CPRenderBlock> block = new CPRenderBlock();
    // The index buffer gets at least one index, even for geometry without indices.
    if (block->CreateBuffers(1, m_nVertexTotal, std::max(m_nIndexTotal, 1))) {
      for (const auto& object : m_StaticObjects) block->AddObject(object);
      m_pRenderBlock = block;
    } else {
      LogPrint(GetLog(), 0,
               "A level part of %d static vertices gets no render block; its scenery is drawn "
               "object by object\n",
               m_nVertexTotal);
    }
  }
}

void CPLevelBranch::Split() {
  // With fewer than two objects, the node stays a leaf.
  if (m_Objects.size() >= 2) {
    D3DXVECTOR3 low = m_Objects.front()->boundingBox.centre;
    D3DXVECTOR3 high = low;
    for (const auto& object : m_Objects) {
      const D3DXVECTOR3& c = object->boundingBox.centre;
      low.x = std::min(low.x, c.x), high.x = std::max(high.x, c.x);
      low.y = std::min(low.y, c.y), high.y = std::max(high.y, c.y);
      low.z = std::min(low.z, c.z), high.z = std::max(high.z, c.z);
    }
    const D3DXVECTOR3 middle = (low + high) * 0.5f;
    const D3DXVECTOR3 extent = high - low;
    // Ties favour x, then y. For example, an extent of (4, 10, 0) picks y.
    int axis = 2;
    if (extent.x >= extent.y && extent.x >= extent.z)
      axis = 0;
    else if (extent.y >= extent.x && extent.y >= extent.z)
      axis = 1;

    ObjectList above, rest;
    for (const auto& object : m_Objects) {
      const D3DXVECTOR3& c = object->boundingBox.centre;
      const float value = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
      const float split = axis == 0 ? middle.x : axis == 1 ? middle.y : middle.z;
      (value > split ? above : rest).push_back(object);
    }
    if (!above.empty() && !rest.empty()) {
      m_pLeft = new CPLevelBranch();
      m_pRight = new CPLevelBranch();
      // Each child re-sorts its own subset, so a parent's dynamic list is the union of its
      // subtree's.
      m_pLeft->Build(above);
      m_pRight->Build(rest);
      m_pLeft->Split();
      m_pRight->Split();
    }
  }

  // Bonuses are recorded at leaves only, where UpdateRange checks them.
  if (IsLeaf()) {
    m_Bonuses.clear();
    m_BonusPositions.clear();
    for (const auto& object : m_Objects) {
      if (!IsBonus(*object)) continue;
      m_Bonuses.push_back(object);
      m_BonusPositions.push_back(WorldPosition(*object));
    }
  }
}

void CPLevelBranch::QueueStatic(CPRenderBlock* frame) {
  // A node's block holds the static objects of its whole subtree, so submitting it ends the
  // descent.
  if (m_pRenderBlock) {
    m_pRenderBlock->Submit();
  } else if (!IsLeaf()) {
    m_pLeft->QueueStatic(frame);
    m_pRight->QueueStatic(frame);
  } else if (frame) {
    for (const auto& object : m_StaticObjects) frame->AddObject(object);
  }
}

void CPLevelBranch::DrawNode(CPRenderBlock* frame) {
  QueueStatic(frame);
  if (frame)
    for (const auto& object : m_DynamicObjects) frame->AddObject(object);
}

void CPLevelBranch::Draw(const CPPerspectiveCamera* camera) {
  CPRender* render = GetRender();
  if (!camera || !render) return;
  CPSmartPtr<CPRenderBlock> frame = render->GetRenderBlock();
  // The right child continues in this loop, the left one recursively.
  for (CPLevelBranch* node = this; node && !node->m_Objects.empty();) {
    const auto visibility = camera->ClassifyBox(node->m_Box.minimum, node->m_Box.maximum);
    // Returning also drops the rest of the right-hand chain this loop walks.
    if (visibility == CPPerspectiveCamera::kOutside) return;
    // A node fully in view descends only when it has no block of its own; a node that straddles
    // the view descends while its index total exceeds kDrawWholeIndices. A leaf is drawn whole.
    const bool descend = !node->IsLeaf() && (visibility == CPPerspectiveCamera::kIntersecting
                                                 ? node->m_nIndexTotal > kDrawWholeIndices
                                                 : !node->m_pRenderBlock);
    if (!descend) {
      node->DrawNode(frame.Get());
      return;
    }
    node->m_pLeft->Draw(camera);
    node = node->m_pRight.Get();
  }
}

void CPLevelBranch::UpdateRange(float scroll, float margin, const PlayerTest& hitsPlayer) {
  // For example, with centre.y = -50, halfExtents.y = 5 and a margin of 10, the node is in range
  // while the scroll lies strictly between -65 and -35.
  const bool inRange = std::fabs(scroll - m_Box.centre.y) < m_Box.halfExtents.y + margin;
  if (!inRange) {
    if (m_bActive) Deactivate();
    return;
  }
  if (!IsLeaf()) {
    m_pLeft->UpdateRange(scroll, margin, hitsPlayer);
    m_pRight->UpdateRange(scroll, margin, hitsPlayer);
  } else {
    // Objects enter the scene only when a leaf first becomes active, not on every update.
    if (!m_bActive)
      for (const auto& object : m_DynamicObjects) object->AddToScene(kScenePriority);
    CheckBonuses(hitsPlayer);
  }
  m_bActive = true;
}

void CPLevelBranch::CheckBonuses(const PlayerTest& hitsPlayer) {
  if (!hitsPlayer) return;
  for (size_t i = 0; i < m_Bonuses.size(); ++i) {
    CPGameObject& bonus = *m_Bonuses[i];
    // A collected bonus is hidden, so it fires once until something shows it again.
    if (!bonus.visible) continue;
    const D3DXVECTOR3& p = m_BonusPositions[i];
    const float d = kBonusReach;
    // Probes at the centre and kBonusReach away along ±x and ±y catch a player just beside the
    // point.
    const D3DXVECTOR3 probes[] = {p, p + D3DXVECTOR3(d, 0, 0), p - D3DXVECTOR3(d, 0, 0),
                                  p + D3DXVECTOR3(0, d, 0), p - D3DXVECTOR3(0, d, 0)};
    bool touched = false;
    for (const D3DXVECTOR3& probe : probes)
      if (hitsPlayer(probe)) {
        touched = true;
        break;
      }
    if (!touched) continue;

    char coordinates[160];
    // The command's argument is the bonus's param followed by ",x,y,z" in world coordinates.
    std::snprintf(coordinates, sizeof(coordinates), ",%f,%f,%f", p.x, p.y, p.z);
    if (CPScriptManager* scripts = GetScriptManager())
      scripts->SendCommandByName(kBonusScript, kBonusCommand, bonus.param + coordinates);
    Hide(bonus);
  }
}

void CPLevelBranch::Deactivate() {
  // This node's dynamic objects are those of its whole subtree.
  RemoveObjects();
  ClearActive();
}

void CPLevelBranch::ClearActive() {
  m_bActive = false;
  if (m_pLeft) m_pLeft->ClearActive();
  if (m_pRight) m_pRight->ClearActive();
}

void CPLevelBranch::RemoveObjects() {
  for (const auto& object : m_DynamicObjects) object->RemoveFromScene();
}

bool CPLevelBranch::IntersectSegment(CPRayQuery& query) {
  if (m_Objects.empty()) return false;
  // A miss on the node's box skips its whole subtree.
  if (!m_Box.IntersectsSegment(query.origin, query.direction, query.distance)) return false;
  if (!IsLeaf()) {
    // Both children: a hit on the left shortens the query, so the right one
    // only answers with something nearer.
    const bool left = m_pLeft->IntersectSegment(query);
    const bool right = m_pRight->IntersectSegment(query);
    return left || right;
  }
  bool hit = false;
  // Every object is tested, not stopping at the first hit, so the query ends at the nearest one.
  for (const auto& object : m_Objects)
    if (object->IntersectSegment(query)) hit = true;
  return hit;
}
