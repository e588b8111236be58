// The body of the fuzz target for level files with path records, shared
// with the regression test that replays its kept inputs. The level is
// loaded with a resource manager and a small mesh, so that the paths get
// their formations; every path then enters the scene and flies a few
// frames, and leaves again. Works in the current folder and stops the
// program (abort) when a promise of the paths is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"
#include "fuzz/FuzzBodies.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PSpline.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The mesh the inputs' paths may name: "dart" (and "enemy", the demo's).
inline bool WritePathMeshes() {
  objectfile::SPMeshRecord dart;
  dart.name = "dart";
  dart.vertices = {SPVertex{0, -0.3f, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
                   SPVertex{0.2f, 0.3f, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                   SPVertex{-0.2f, 0.3f, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0}};
  dart.indices = {0, 1, 2};
  dart.boxes = {{gfx::D3DXVECTOR4(0, 0, 0, 1), gfx::D3DXVECTOR4(0.25f, 0.25f, 0.1f, 1)}};
  CPDataFileWriter out("unused");
  objectfile::WriteMeshFile(out, {dart}, {});
  const std::vector<uint8_t> mesh = out.GetBuffer();
  const std::string rdf = "mesh = dart.msh\n[dart]\nparam = enemy\n";
  return win::CreateDirectories("Data/Meshes") && win::CreateDirectories("Data/Levels") &&
         WriteScratch("Data/Meshes/dart.msh", mesh.data(), mesh.size()) &&
         WriteScratch("Data/Meshes/dart.rdf", reinterpret_cast<const uint8_t*>(rdf.data()), rdf.size()) &&
         WriteScratch("Data/Meshes/enemy.rdf", reinterpret_cast<const uint8_t*>(rdf.data()), rdf.size());
}

inline void CollectPaths(const CPLevelBranch* node, std::vector<shooter::CPSpline*>& out) {
  if (!node) return;
  if (!node->IsLeaf()) {
    CollectPaths(node->GetLeft(), out);
    CollectPaths(node->GetRight(), out);
    return;
  }
  for (const auto& object : node->GetDynamicObjects())
    if (auto* path = dynamic_cast<shooter::CPSpline*>(object.Get())) out.push_back(path);
}

inline void LevelPaths(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!WritePathMeshes()) return;
  if (!WriteScratch("Data/Levels/fuzz.lvl", data, size)) return;
  win::ClearPathCache();
  {
    CPResourceManager resources;
    CPLevel level;
    if (level.Load("fuzz.lvl")) {
      std::vector<shooter::CPSpline*> paths;
      CollectPaths(level.GetBranchRoot(), paths);
      size_t flying = 0;
      for (shooter::CPSpline* path : paths) {
        path->AddToScene(150);
        flying += path->GetFollowers().size();
      }
      if (level.GetFollowers().size() != flying) std::abort();
      const float deltas[] = {0.016f, 0.5f, 3.0f, 0.0f};
      for (float dt : deltas) {
        g_FrameDelta = dt;
        for (shooter::CPSpline* path : paths) {
          path->UpdateFollowers();
          if (path->GetFollowers().size() != path->GetDistances().size()) std::abort();
          gfx::D3DXVECTOR3 point(0, 0, 0), tangent(0, 0, 0);
          for (float d : {-1e30f, -3.0f, 0.0f, 7.5f, 1e30f}) path->GetPoint(d, point, tangent);
        }
      }
      for (shooter::CPSpline* path : paths) path->RemoveFromScene();
      if (!level.GetPathRegistry().empty() || !level.GetFollowers().empty()) std::abort();
      g_FrameDelta = 0.0f;
    }
  }
  for (int i = 0; i < 6; ++i) CollectGarbage();
}

}  // namespace fuzzbody
