// Small scenes for the physics tests: level triangles served by the terrain
// callback the way the collision world serves them, and helpers for bodies.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/Physics.h"

namespace phystest {

using phys::Quat;
using phys::Vec3;

constexpr float kGravity = 9.8f;

inline Vec3 V3(float x, float y, float z) {
  return {x, y, z, 0.0f};
}

// A rotation of `angle` radians about a unit axis.
inline Quat AxisAngle(Vec3 axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

inline float Distance(Vec3 a, Vec3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

#define EXPECT_VEC_NEAR(actual, ex, ey, ez, tolerance)       \
  do {                                                       \
    const phys::Vec3 v_ = (actual);                          \
    EXPECT_NEAR(v_.x, (ex), (tolerance)) << "x of " #actual; \
    EXPECT_NEAR(v_.y, (ey), (tolerance)) << "y of " #actual; \
    EXPECT_NEAR(v_.z, (ez), (tolerance)) << "z of " #actual; \
  } while (false)

// Level triangles handed out by the terrain callback. By default every
// triangle is a candidate; `candidates` narrows the list.
struct TestTerrain {
  struct Query {
    Vec3 minBound, maxBound;
    phys::RigidBody* body;
  };

  std::vector<Vec3> vertices;
  std::vector<phys::Triangle> triangles;
  std::vector<int32_t> candidates;
  bool allCandidates = true;
  std::vector<Query> queries;

  int AddTriangle(Vec3 a, Vec3 b, Vec3 c, int32_t material = 0) {
    const int32_t first = int32_t(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    phys::Triangle t;
    t.indices[0] = first;
    t.indices[1] = first + 1;
    t.indices[2] = first + 2;
    t.materialID = material;
    triangles.push_back(t);
    return int(triangles.size()) - 1;
  }

  // A square of side 2 * half at height z, centred on (cx, cy), as two
  // triangles wound counter-clockwise seen from above, or clockwise.
  void AddSquare(float cx, float cy, float half, float z, bool clockwise = false, int32_t material = 0) {
    const Vec3 a = V3(cx - half, cy - half, z), b = V3(cx + half, cy - half, z),
               c = V3(cx + half, cy + half, z), d = V3(cx - half, cy + half, z);
    if (clockwise) {
      AddTriangle(a, c, b, material);
      AddTriangle(a, d, c, material);
    } else {
      AddTriangle(a, b, c, material);
      AddTriangle(a, c, d, material);
    }
  }

  void Install(phys::Simulator& simulator) {
    simulator.SetTerrainTriangleQueryCallback(&TestTerrain::Serve, this);
  }

  static void Serve(const Vec3& minBound, const Vec3& maxBound, phys::RigidBody* body,
                    phys::TerrainTriangles& out, void* context) {
    auto& self = *static_cast<TestTerrain*>(context);
    self.queries.push_back({minBound, maxBound, body});
    if (self.allCandidates) {
      self.candidates.clear();
      for (int32_t i = 0; i < int32_t(self.triangles.size()); ++i) self.candidates.push_back(i);
    }
    out.candidates = self.candidates.data();
    out.candidateCount = int32_t(self.candidates.size());
    out.triangles = self.triangles.data();
    out.triangleCount = int32_t(self.triangles.size());
    out.vertices = self.vertices.data();
    out.vertexCount = int32_t(self.vertices.size());
  }
};

// A box body with one geometry, its mass and the box's inertia.
inline phys::RigidBody* MakeBox(phys::Simulator& simulator, Vec3 edges, float mass, Vec3 position,
                                int32_t material = 0) {
  phys::RigidBody* body = simulator.CreateRigidBody();
  phys::Geometry* geometry = body->AddGeometry();
  geometry->SetBoxSize(edges);
  geometry->SetMaterialIndex(material);
  body->SetInertiaTensor(phys::BoxInertiaTensor(edges, mass));
  body->SetMass(mass);
  body->UpdateBoundingInfo();
  body->SetPos(position);
  return body;
}

inline void RunSteps(phys::Simulator& simulator, int steps) {
  for (int i = 0; i < steps; ++i) simulator.Advance(phys::Simulator::kStepSeconds);
}

}  // namespace phystest
