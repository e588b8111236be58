// The mesh tool: writes the binary object files of "Data\Meshes" and the
// part-animation files of "Data\Animations" from their readable sources
// (tools/zrvmesh/MeshSource.h), with the engine's own writers.
//
//   zrvmesh mesh <source> <object file>
//   zrvmesh anim <source> <animation file>
//   zrvmesh physics <source> <physics object file>
//   zrvmesh frame <source> <frame file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/PDataFile.h"
#include "tools/zrvmesh/MeshSource.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "mesh" && mode != "anim" && mode != "physics" && mode != "frame") {
    std::fprintf(stderr, "usage: zrvmesh mesh|anim|physics|frame <source> <output>\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zrvmesh: cannot read %s\n", argv[2]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  CPDataFileWriter out(argv[3]);
  std::string error;
  if (mode == "physics") {
    std::vector<objectfile::SPPhysicsRecord> objects;
    std::vector<objectfile::SPNamedTransform> transforms;
    if (!meshsource::ParsePhysics(text.str(), objects, transforms, error)) {
      std::fprintf(stderr, "zrvmesh: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    objectfile::WritePhysicsFile(out, objects, transforms);
  } else if (mode == "frame") {
    objectfile::SPAnimatedRecord root;
    if (!meshsource::ParseFrame(text.str(), root, error)) {
      std::fprintf(stderr, "zrvmesh: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    objectfile::WriteFrameFile(out, root);
  } else if (mode == "mesh") {
    std::vector<objectfile::SPMeshRecord> objects;
    std::vector<objectfile::SPNamedTransform> transforms;
    if (!meshsource::ParseMesh(text.str(), objects, transforms, error)) {
      std::fprintf(stderr, "zrvmesh: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    objectfile::WriteMeshFile(out, objects, transforms);
  } else {
    std::vector<animationfile::SPAnimationTrack> tracks;
    if (!meshsource::ParseAnimation(text.str(), tracks, error)) {
      std::fprintf(stderr, "zrvmesh: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    animationfile::WriteAnimationFile(out, tracks);
  }
  if (FAILED(out.Save())) return 1;
  return 0;
}
