// The launcher's resource-manager fixture: an offscreen device with the
// material cache, the launcher's resource manager and animation cache, and
// helpers that write ".rdf", object, physics and frame files with the
// engine's own writers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/PGarbage.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PObjectFile.h"
#include "engine/scene/PResourceManager.h"
#include "tests/engine/scene/ResourceTestSupport.h"

namespace launcherresourcetest {

using objectfile::SPAnimatedRecord;
using objectfile::SPGeometryRecord;
using objectfile::SPMeshRecord;
using objectfile::SPPhysicsRecord;
using resourcetest::Triangle;
using resourcetest::Vertex;

// Fills a kind-0 geometry record whose three sizes go into size[0], size[1] and size[2] in the
// order a, b, c, placed at the origin with mass 1 unless given.
inline SPGeometryRecord Box(float a, float b, float c, gfx::D3DXVECTOR3 at = {0, 0, 0}, float mass = 1) {
  SPGeometryRecord r;
  r.kind = 0;
  r.size[0] = a, r.size[1] = b, r.size[2] = c;
  r.position = at;
  r.mass = mass;
  return r;
}

// A physics record holding one triangle at (0,0,0), (1,0,0) and (0,1,0) in the z = 0 plane,
// indexed 0, 1, 2. Children are moved in, so a whole tree can be built in one nested expression.
inline SPPhysicsRecord PhysicsTriangle(const std::string& name, std::vector<SPPhysicsRecord> children = {}) {
  SPPhysicsRecord r;
  r.name = name;
  r.vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
  r.indices = {0, 1, 2};
  r.children = std::move(children);
  return r;
}

// An animated record whose one frame is a triangle shifted by `shift`.
inline SPAnimatedRecord AnimatedTriangle(const std::string& name, float shift,
                                         std::vector<SPAnimatedRecord> children = {}) {
  SPAnimatedRecord r;
  r.name = name;
  r.storedFrameTime = 240;  // 0.1 s
  SPAnimationFrame frame;
  frame.vertices = {Vertex(shift, 0, 0), Vertex(shift + 1, 0, 0), Vertex(shift, 1, 0)};
  frame.indices = {0, 1, 2};
  // Both stored frames are copies of the same frame, so whichever frame is read gives the triangle
  // shifted by `shift` along x.
  r.frames = {frame, frame};
  r.children = std::move(children);
  return r;
}

class LauncherResourceTest : public resourcetest::ResourceManagerTest {
 protected:
  LauncherResourceTest() : ResourceManagerTest(EProgram::Launcher) {}
  // The animation cache is made before the base fixture's SetUp and dropped only after its
  // TearDown, so it outlives everything the base builds. The ASSERT stops the test if the resource
  // manager did not come up in launcher form.
  void SetUp() override {
    animations_ = std::make_unique<CPAnimationCache>();
    resourcetest::ResourceManagerTest::SetUp();
    ASSERT_TRUE(resources_->IsLauncherForm());
  }
  void TearDown() override {
    resourcetest::ResourceManagerTest::TearDown();
    animations_.reset();
  }

  // Serialises the objects with the engine's physics writer, with an empty second list, and
  // returns the writer's buffer. The bytes can be used as they are or stored through WritePhysics.
  static std::vector<uint8_t> PhysicsBytes(const std::vector<SPPhysicsRecord>& objects) {
    CPDataFileWriter out("unused");
    objectfile::WritePhysicsFile(out, objects, {});
    return out.GetBuffer();
  }
  // Every helper file lands under "Data/Meshes/", so callers pass only the bare file name.
  void WritePhysics(const std::string& file, const std::vector<SPPhysicsRecord>& objects) {
    WriteBytes("Data/Meshes/" + file, PhysicsBytes(objects));
  }
  // Same as PhysicsBytes, but for a single root animated record and its children, through the
  // frame writer.
  static std::vector<uint8_t> FrameBytes(const SPAnimatedRecord& root) {
    CPDataFileWriter out("unused");
    objectfile::WriteFrameFile(out, root);
    return out.GetBuffer();
  }
  void WriteFrame(const std::string& file, const SPAnimatedRecord& root) {
    WriteBytes("Data/Meshes/" + file, FrameBytes(root));
  }

  std::unique_ptr<CPAnimationCache> animations_;
};

}  // namespace launcherresourcetest
