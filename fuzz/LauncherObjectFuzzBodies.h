// The bodies of the fuzz targets for the launcher's render-object loader and
// its object files, shared with the regression test that replays every kept
// input through them. They run the launcher's forms without a device (no
// material cache, no renderer), run one frame of the loaded tree, and stop
// the program (abort) when a promise of the loader is broken: a mesh part
// whose world copy differs in size from its model, an index beyond its
// vertices or its frame's vertices, a child that does not know its parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"
#include "fuzz/FuzzBodies.h"
#include "fuzz/SceneFuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline SPVertex FuzzVertex(float x, float y) {
  return SPVertex{x, y, 0, 0, 0, 1, 0, 0, x, y, 0, 0};
}

// A good physics file: a body with a box and a cylinder, and a lid.
inline std::vector<uint8_t> GoodPhysicsFile() {
  objectfile::SPPhysicsRecord body;
  body.name = "body";
  body.vertices = {FuzzVertex(0, 0), FuzzVertex(1, 0), FuzzVertex(0, 1)};
  body.indices = {0, 1, 2};
  objectfile::SPGeometryRecord box;
  box.size[0] = box.size[1] = box.size[2] = 1;
  box.mass = 1;
  objectfile::SPGeometryRecord cylinder = box;
  cylinder.kind = 1;
  cylinder.radius = 0.5f;
  body.geometries = {box, cylinder};
  objectfile::SPPhysicsRecord lid = body;
  lid.name = "lid";
  lid.geometries = {box};
  body.children = {lid};
  CPDataFileWriter out("unused");
  objectfile::WritePhysicsFile(out, {body}, {});
  return out.GetBuffer();
}

// A good frame file: a body and an arm, two frames each.
inline std::vector<uint8_t> GoodFrameFile(float shift) {
  SPAnimationFrame frame;
  frame.vertices = {FuzzVertex(shift, 0), FuzzVertex(shift + 1, 0), FuzzVertex(shift, 1)};
  frame.indices = {0, 1, 2};
  objectfile::SPAnimatedRecord arm;
  arm.name = "arm";
  arm.storedFrameTime = 240;
  arm.frames = {frame, frame};
  objectfile::SPAnimatedRecord body = arm;
  body.name = "body";
  body.mass.mass = 1;
  body.box.size[0] = body.box.size[1] = body.box.size[2] = 1;
  body.box.mass = 1;
  body.children = {arm};
  CPDataFileWriter out("unused");
  objectfile::WriteFrameFile(out, body);
  return out.GetBuffer();
}

inline void CheckLauncherTree(const CPSmartPtr<CPGameObject>& root) {
  if (!root) return;
  CPGameObject::ObjectList tree;
  root->CollectObjects(tree);
  for (const auto& object : tree) {
    for (const auto& child : object->children)
      if (child && child->parent != object.Get()) std::abort();
    if (CPRenderObject* mesh = object->GetRenderObject()) {
      if (mesh->worldVertices.size() != mesh->modelVertices.size()) std::abort();
      for (uint16_t index : mesh->indices)
        if (index >= mesh->modelVertices.size()) std::abort();
    }
    if (CPAnimatedObject* animated = object->GetAnimatedObject()) {
      std::vector<SPVertex> vertices(static_cast<size_t>(animated->GetVertexCount()));
      std::vector<uint16_t> indices(static_cast<size_t>(animated->GetIndexCount()));
      animated->WriteVertices(vertices.data(), indices.data(), 0);
      for (uint16_t index : indices)
        if (index >= vertices.size()) std::abort();
    }
  }
}

// One frame of what a load made, as a level runs it: the tree joins the
// scene, so its particle systems and part animations become kernel tasks,
// and one kernel pass updates them over a frame of 1/20 s. An update that
// never returns (a particle system whose time owed never shrinks) is a
// finding. The tree leaves the scene again and the kernel lets its tasks go.
inline void RunOneFrame(const CPSmartPtr<CPGameObject>& root) {
  // The priority the racing level puts its objects into the scene with.
  constexpr int32_t kScenePriority = 200;
  constexpr float kFrameTime = 0.05f;
  if (!root || g_pKernel) return;
  const float frameDelta = g_FrameDelta;
  const bool active = g_AppActive;
  {
    CPKernel kernel;
    g_AppActive = true;
    g_FrameDelta = kFrameTime;
    root->AddToScene(kScenePriority);
    kernel.RunPass();
    root->RemoveFromScene();
    kernel.KillAllTasks();
    kernel.RunPass();
  }
  g_FrameDelta = frameDelta;
  g_AppActive = active;
}

// The launcher's load of "x.rdf" beside good files of every kind:
// "good.msh", "good.p3d", the frame files "a.frm" and "b.frm" and a
// "wrong.rdf" that is empty.
inline void LoadLauncherObject() {
  const std::string wrong = "mesh = empty\n";
  if (!WriteBytes("Data/Meshes/good.msh", GoodMeshFile()) ||
      !WriteScratch("Data/Meshes/wrong.rdf", reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size()))
    return;
  win::ClearPathCache();
  SetProgram(EProgram::Launcher);
  {
    CPAnimationCache animations;
    CPResourceManager resources;
    CPSmartPtr<CPGameObject> root = resources.LoadRenderObject("x.rdf", 20);
    CheckLauncherTree(root);
    RunOneFrame(root);
  }
  while (!g_PendingDeletes.empty()) CollectGarbage();
  SetProgram(EProgram::Game);
}

inline bool PrepareLauncherFolder() {
  return win::CreateDirectories("Data/Meshes") && win::CreateDirectories("Data/Animations") &&
         WriteBytes("Data/Meshes/good.p3d", GoodPhysicsFile()) && WriteBytes("Data/Meshes/a.frm", GoodFrameFile(0)) &&
         WriteBytes("Data/Meshes/b.frm", GoodFrameFile(1));
}

// The input is the ".rdf" file.
inline void LauncherRdf(const uint8_t* data, size_t size) {
  if (!PrepareLauncherFolder() || !WriteScratch("Data/Meshes/x.rdf", data, size)) return;
  LoadLauncherObject();
}

// The input is the physics file "m.p3d", named by an ".rdf" with every kind
// of line.
inline void PhysicsObjectFile(const uint8_t* data, size_t size) {
  const std::string rdf =
      "mesh = m.p3d\nsprite = s, 0, 0, 0, 1, lid, 0, 1, 0, 0.5\nlight = l, body, -, 0, 0, 1, 1, 1, 1, 0.1, 5\n"
      "lod = good.p3d, 50\nlod = null, 100\npsystem = p, lid, 0, 0, 0, 0.2, smoke\nlinekeypoint = 1, 2, 3\n"
      "[body]\nparam = body\nvertexeffect = fade 10\n[lid]\nanimation = open,a.anm\n";
  if (!PrepareLauncherFolder() ||
      !WriteScratch("Data/Meshes/x.rdf", reinterpret_cast<const uint8_t*>(rdf.data()), rdf.size()) ||
      !WriteScratch("Data/Meshes/m.p3d", data, size))
    return;
  LoadLauncherObject();
}

// The first byte picks which frame file the rest is: even, the first one
// (which builds the objects); odd, the second (which adds its animations to
// the objects of the good first one).
inline void FrameFile(const uint8_t* data, size_t size) {
  if (size == 0 || !PrepareLauncherFolder()) return;
  const bool later = (data[0] & 1) != 0;
  const std::string rdf = std::string("mesh = anim;run,") + (later ? "a.frm" : "m.frm") + ";jump," +
                          (later ? "m.frm" : "b.frm") + "\nsprite = s, 0, 0, 0, 1, body\nlod = null, 10\n";
  if (!WriteScratch("Data/Meshes/x.rdf", reinterpret_cast<const uint8_t*>(rdf.data()), rdf.size()) ||
      !WriteScratch("Data/Meshes/m.frm", data + 1, size - 1))
    return;
  LoadLauncherObject();
}

}  // namespace fuzzbody
