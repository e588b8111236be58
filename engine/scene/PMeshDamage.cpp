// The damage model of deformable render objects.
#include <array>

#include "engine/core/PGameObject.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Random.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

// The wheels and their damaged variants take no damage; the names are
// compared exactly.
bool IsWheel(const std::string& name) {
  static const std::array<const char*, 8> kWheels = {"w0", "w0d", "w1", "w1d", "w2", "w2d", "w3", "w3d"};
  for (const char* wheel : kWheels)
    if (name == wheel) return true;
  return false;
}

D3DXVECTOR3 PositionOf(const SPVertex& v) {
  return D3DXVECTOR3(v.x, v.y, v.z);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return gfx::D3DXVec3Length(&d);
}

// A jitter angle, uniform in [-jitter, jitter], from the program's generator.
float Jitter() {
  return CPRenderObject::kNormalJitter -
         static_cast<float>(win::rand()) / 32767.0f * (2.0f * CPRenderObject::kNormalJitter);
}

}  // namespace

SPVertex* CPRenderObject::GetDamagedVertex(const SPVertexRef& ref) {
  CPRenderObject* mesh = this;
  if (ref.mesh > 0) {
    if (ref.mesh > m_DamageMeshes.size()) return nullptr;
    mesh = m_DamageMeshes[ref.mesh - 1].Get();
  }
  if (!mesh || ref.vertex >= mesh->modelVertices.size()) return nullptr;
  return &mesh->modelVertices[ref.vertex];
}

void CPRenderObject::BuildDamageParts() {
  m_bDeformable = true;
  m_DamageParts.clear();
  m_DamageMeshes.clear();

  // Every vertex of this mesh, then every vertex of each kept mesh of the
  // owner's tree. The owner is one of them, so this mesh comes twice.
  std::vector<SPVertexRef> refs;
  auto listMesh = [&refs](CPRenderObject& mesh, uint32_t index) {
    for (uint32_t i = 0; i < mesh.modelVertices.size(); ++i) {
      mesh.modelVertices[i].diffuse = kBuiltColour;
      refs.push_back({index, i});
    }
  };
  listMesh(*this, 0);
  if (m_pOwner) {
    CPGameObject::ObjectList tree;
    m_pOwner->CollectObjects(tree);
    for (const auto& object : tree) {
      if (object->kind != RENDER_PART_MESH || IsWheel(object->name)) continue;
      CPRenderObject* mesh = object->GetRenderObject();
      if (!mesh) continue;
      uint32_t index = 0;
      if (mesh != this) {
        m_DamageMeshes.emplace_back(mesh);
        index = static_cast<uint32_t>(m_DamageMeshes.size());
      }
      listMesh(*mesh, index);
    }
  }

  std::vector<D3DXVECTOR3> positions;
  positions.reserve(refs.size());
  for (const SPVertexRef& ref : refs) positions.push_back(PositionOf(*GetDamagedVertex(ref)));

  // Weld: each vertex not yet taken starts a group of the later vertices
  // near it.
  std::vector<std::vector<SPVertexRef>> groups;
  std::vector<D3DXVECTOR3> groupPositions;
  std::vector<bool> taken(refs.size(), false);
  for (size_t i = 0; i < refs.size(); ++i) {
    if (taken[i]) continue;
    std::vector<SPVertexRef> group{refs[i]};
    for (size_t j = i + 1; j < refs.size(); ++j) {
      if (taken[j] || Distance(positions[j], positions[i]) >= kWeldDistance) continue;
      taken[j] = true;
      group.push_back(refs[j]);
    }
    groups.push_back(std::move(group));
    groupPositions.push_back(positions[i]);
  }

  // Gather: each group not yet taken starts a part of the later groups near
  // its first vertex.
  std::vector<bool> gathered(groups.size(), false);
  const D3DXMATRIX* world = m_pOwner ? &m_pOwner->worldMatrix : nullptr;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (gathered[i]) continue;
    std::vector<size_t> members{i};
    for (size_t j = i + 1; j < groups.size(); ++j) {
      if (gathered[j] || Distance(groupPositions[j], groupPositions[i]) >= kGatherDistance) continue;
      gathered[j] = true;
      members.push_back(j);
    }
    D3DXVECTOR3 minimum = groupPositions[i], maximum = groupPositions[i];
    for (size_t m : members) {
      const D3DXVECTOR3& p = groupPositions[m];
      minimum = D3DXVECTOR3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
      maximum = D3DXVECTOR3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
    }
    // A single group, or a small cluster, gets a box big enough to be hit.
    const bool small = minimum == maximum || Distance(minimum, maximum) < kMinPartDiagonal;
    const D3DXVECTOR3 centre = small ? minimum : (minimum + maximum) * 0.5f;
    const D3DXVECTOR3 half =
        small ? D3DXVECTOR3(kSmallPartHalfExtent, kSmallPartHalfExtent, kSmallPartHalfExtent)
              : (maximum - minimum) * 0.5f;
    SPDamagePart part{CPObb(centre, half)};
    for (size_t m : members) part.groups.push_back(std::move(groups[m]));
    // Placed where the owner stands now, so an impact before its next move
    // finds the box.
    if (world) part.box.worldMatrix = part.box.localMatrix * *world;
    part.box.Update();
    m_DamageParts.push_back(std::move(part));
  }
}

void CPRenderObject::ApplyImpact(D3DXVECTOR3 point, D3DXVECTOR3 direction, float strength) {
  if (!m_bDeformable || !(strength > kMinImpact)) return;
  for (SPDamagePart& part : m_DamageParts) {
    if (!(part.damage < kDamageLimit)) continue;
    float reach = kImpactReach;
    gfx::D3DXPLANE face;
    if (!part.box.IntersectRay(point, direction, reach, face)) continue;
    part.damage += strength;
    for (const auto& group : part.groups) {
      for (const SPVertexRef& ref : group) {
        SPVertex* v = GetDamagedVertex(ref);
        if (!v) continue;
        const float roll = Jitter();
        const float pitch = Jitter();
        const float yaw = Jitter();
        D3DXMATRIX turn;
        gfx::D3DXMatrixRotationYawPitchRoll(&turn, yaw, pitch, roll);
        D3DXVECTOR3 normal(v->nx, v->ny, v->nz);
        gfx::D3DXVec3TransformCoord(&normal, &normal, &turn);
        gfx::D3DXVec3Normalize(&normal, &normal);
        v->nx = normal.x;
        v->ny = normal.y;
        v->nz = normal.z;
        v->diffuse = kHitColour;
      }
    }
  }
}
