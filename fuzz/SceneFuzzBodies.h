// The bodies of the fuzz targets for the render-object loader, shared with
// the regression test that runs every kept input through them. They work in
// the current folder, without a device (the material cache is not made, so
// descriptions give no materials) and stop the program (abort) when a
// promise of the loader is broken: a tree whose vertex arrays differ in
// size, an index beyond its object's vertices, a vertex that is not white.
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
#include "engine/scene/PAnimationFile.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// A good object file: a body with two children, one box each.
inline std::vector<uint8_t> GoodMeshFile() {
  auto triangle = [](const char* name) {
    objectfile::SPMeshRecord r;
    r.name = name;
    r.vertices = {SPVertex{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, SPVertex{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
                  SPVertex{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}};
    r.indices = {0, 1, 2};
    r.boxes = {{gfx::D3DXVECTOR4(0.5f, 0.5f, 0, 0), gfx::D3DXVECTOR4(0.5f, 0.5f, 0.1f, 0)}};
    return r;
  };
  objectfile::SPMeshRecord body = triangle("body");
  body.children = {triangle("arm"), triangle("leg")};
  gfx::D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, 1, 2, 3);
  CPDataFileWriter out("unused");
  objectfile::WriteMeshFile(out, {body}, {{"arm", at}});
  return out.GetBuffer();
}

inline std::vector<uint8_t> GoodAnimationFile() {
  gfx::D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, 0, 1, 0);
  CPDataFileWriter out("unused");
  animationfile::WriteAnimationFile(out, {{"arm", {{1, at}, {1, at}, {1, at}}}, {"body", {{0.5f, at}}}});
  return out.GetBuffer();
}

inline void CheckTree(const CPSmartPtr<CPGameObject>& root) {
  if (!root) return;
  CPGameObject::ObjectList tree;
  root->CollectObjects(tree);
  for (const auto& object : tree) {
    const size_t count = object->modelVertices.size();
    if (object->worldVertices.size() != count) std::abort();
    for (uint16_t index : object->indices)
      if (index >= count) std::abort();
    for (const SPVertex& v : object->modelVertices)
      if (v.diffuse != objectfile::kVertexColour) std::abort();
    for (const auto& child : object->children)
      if (child->parent != object.Get()) std::abort();
  }
}

inline void LoadAndCheck(const char* rdf) {
  SetProgram(EProgram::Game);
  {
    CPResourceManager resources;
    CheckTree(resources.LoadRenderObject(rdf, 0));
  }
  while (!g_PendingDeletes.empty()) CollectGarbage();
}

inline bool WriteBytes(const char* name, const std::vector<uint8_t>& bytes) {
  return WriteScratch(name, bytes.data(), bytes.size());
}

// The input is an ".rdf" file beside a good object file "good.msh", a good
// animation file "a.anm" and a "wrong.rdf" that names the good file.
inline void RdfFile(const uint8_t* data, size_t size) {
  if (!win::CreateDirectories("Data/Meshes") || !win::CreateDirectories("Data/Animations")) return;
  const std::string wrong = "mesh = good.msh\n[body]\nanimation = idle,a.anm\n";
  if (!WriteBytes("Data/Meshes/good.msh", GoodMeshFile()) ||
      !WriteBytes("Data/Animations/a.anm", GoodAnimationFile()) ||
      !WriteScratch("Data/Meshes/wrong.rdf", reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size()) ||
      !WriteScratch("Data/Meshes/x.rdf", data, size))
    return;
  win::ClearPathCache();
  LoadAndCheck("x.rdf");
}

// The first byte picks what the rest is: even, the object file "m.msh"
// named by a fixed ".rdf"; odd, the animation file that the fixed ".rdf"
// gives to the good object file's objects.
inline void MeshFile(const uint8_t* data, size_t size) {
  if (size == 0 || !win::CreateDirectories("Data/Meshes") || !win::CreateDirectories("Data/Animations"))
    return;
  const bool animation = (data[0] & 1) != 0;
  const std::string rdf = std::string("mesh = ") + (animation ? "good.msh" : "m.msh") +
                          "\n[body]\nanimation = idle,a.anm;walk,a.anm\nvertexeffect = fade 10\n"
                          "[arm]\nparam = x\n";
  if (!WriteBytes("Data/Meshes/good.msh", GoodMeshFile()) ||
      !WriteScratch("Data/Meshes/x.rdf", reinterpret_cast<const uint8_t*>(rdf.data()), rdf.size()) ||
      !WriteScratch(animation ? "Data/Animations/a.anm" : "Data/Meshes/m.msh", data + 1, size - 1))
    return;
  win::ClearPathCache();
  LoadAndCheck("x.rdf");
}

}  // namespace fuzzbody
