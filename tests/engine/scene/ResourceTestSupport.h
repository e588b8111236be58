// The resource manager's test fixture: an offscreen device with the
// material cache (from the renderer's resource fixture), a resource
// manager, and helpers that write ".rdf", object and animation files into
// the test's data folder with the engine's own writers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/PDataFile.h"
#include "engine/scene/PAnimationFile.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace resourcetest {

using objectfile::SPBoxRecord;
using objectfile::SPMeshRecord;
using objectfile::SPNamedTransform;

// Returns a matrix built by D3DXMatrixTranslation, which places the offset in its fourth row.
inline gfx::D3DXMATRIX Translation(float x, float y, float z) {
  gfx::D3DXMATRIX m;
  gfx::D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

inline SPVertex Vertex(float x, float y, float z, uint32_t colour = 0xFF123456) {
  // The normal is (0, 0, -1) and the specular colour is 0xFF00FF00. Four different texture
  // coordinates let the tests tell each one apart after a read.
  return SPVertex{x, y, z, 0, 0, -1, colour, 0xFF00FF00, 0.25f, 0.75f, 0.5f, 0.125f};
}

// A triangle object with one box.
inline SPMeshRecord Triangle(const std::string& name, std::vector<SPMeshRecord> children = {}) {
  // Three vertices, indices 0, 1, 2, and one box whose w components are 7 and 9, which the load
  // test checks are kept.
  SPMeshRecord r;
  r.name = name;
  r.vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
  r.indices = {0, 1, 2};
  r.boxes = {{gfx::D3DXVECTOR4(0.5f, 0.5f, 0, 7), gfx::D3DXVECTOR4(0.5f, 0.5f, 0.1f, 9)}};
  r.children = std::move(children);
  return r;
}

inline std::vector<uint8_t> MeshFileBytes(const std::vector<SPMeshRecord>& objects,
                                          const std::vector<SPNamedTransform>& transforms = {}) {
  // The writer only fills a buffer here; its name is never opened, and the buffer is returned as
  // the file's bytes.
  CPDataFileWriter out("unused");
  objectfile::WriteMeshFile(out, objects, transforms);
  return out.GetBuffer();
}

inline std::vector<uint8_t> AnimationFileBytes(const std::vector<animationfile::SPAnimationTrack>& tracks) {
  CPDataFileWriter out("unused");
  animationfile::WriteAnimationFile(out, tracks);
  return out.GetBuffer();
}

class ResourceManagerTest : public rendertest::ResourceTest {
 protected:
  // Game is the default; a subclass may pass another program to the base fixture.
  explicit ResourceManagerTest(EProgram program = EProgram::Game) : ResourceTest(program) {}
  void SetUp() override {
    rendertest::ResourceTest::SetUp();
    // The manager is made after the base fixture has set up the device and material cache. The
    // check shows that making it sets the global that GetResourceManager returns.
    resources_ = std::make_unique<CPResourceManager>();
    EXPECT_EQ(GetResourceManager(), resources_.get());
  }
  void TearDown() override {
    // Deep trees free one level per collection.
    while (!g_PendingDeletes.empty()) CollectGarbage();
    // The manager is destroyed only after the pending deletes are gone, and destroying it clears
    // the global again.
    resources_.reset();
    EXPECT_EQ(GetResourceManager(), nullptr);
    rendertest::ResourceTest::TearDown();
  }

  void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) {
    folder_.Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    // Clears the path cache after each write, so a file rewritten within one test, such as cut.msh
    // in a loop, is looked up afresh.
    win::ClearPathCache();
  }
  void WriteMesh(const std::string& file, const std::vector<SPMeshRecord>& objects,
                 const std::vector<SPNamedTransform>& transforms = {}) {
    WriteBytes("Data/Meshes/" + file, MeshFileBytes(objects, transforms));
  }
  // ".rdf" text goes into the same Data/Meshes folder as the mesh files, through the base
  // fixture's WriteData.
  void WriteRdf(const std::string& file, const std::string& text) { WriteData("Data/Meshes/" + file, text); }

  // Loads with the log captured into log_.
  CPSmartPtr<CPGameObject> Load(const std::string& name, int32_t layerOffset = 0) {
    // Stderr is captured around the load alone, and log_ is replaced on every call, so later
    // checks see only the most recent load's output.
    testing::internal::CaptureStderr();
    CPSmartPtr<CPGameObject> root = resources_->LoadRenderObject(name, layerOffset);
    log_ = testing::internal::GetCapturedStderr();
    return root;
  }

  std::unique_ptr<CPResourceManager> resources_;
  // The standard error output of the last Load, where the manager writes its log lines.
  std::string log_;
};

}  // namespace resourcetest
