// The binary object files under "Data\Meshes": the object hierarchy and the
// geometry of render objects. Every number is a little-endian 32-bit integer
// or float, read and written field by field, with no padding.
//
//   file            int32 (not used), int32 object count, the object records,
//                   then optionally the named-transform table
//   mesh record     int32 tag (not used), 260-byte NUL-terminated name,
//                   int32 vertex count, vertices (48 bytes each),
//                   int32 index count, 16-bit indices,
//                   int32 box count, box records (96 bytes each),
//                   int32 child count, child mesh records
//   vertex          x y z nx ny nz (floats), diffuse and specular colours
//                   (uint32, the diffuse one replaced on reading), u v u2 v2
//   box record      24 floats: 0-2 the centre, 4-6 the half-extents; floats
//                   3 and 7 travel with the box, 8-23 are not used
//   named transforms int32 count, then per entry a length-prefixed name and
//                   a transform record
//
// The launcher also reads two more kinds of record:
//   physics record  (object files whose name ends in "p3d") int32 tag,
//                   260-byte name, placement (7 floats: position x y z,
//                   rotation quaternion x y z w), mass record (13 words),
//                   vertices and indices as in the mesh record, int32
//                   geometry count, geometry records (13 words each), int32
//                   child count, child physics records
//   geometry record int32 kind, then 12 floats: sizes a b c, position x y z,
//                   rotation quaternion x y z w, radius, mass. A box (kind
//                   0) stands on its position: its centre is b / 2 above it
//                   in z. A cylinder (kind 1) has the length b and the
//                   radius. Other kinds are read and skipped. The mass
//                   record has the same shape; only a, b, c and the mass
//                   count.
//   frame file      int32, int32 (neither used), then one animated record
//   animated record 260-byte name (no tag), placement, mass record, box
//                   record (a geometry record; both only count when their
//                   mass is above 0), the vertex-animation field
//                   (PAnimation.h), int32 geometry count, geometry records,
//                   int32 child count, child animated records
//   transform       12 floats: the first, second and third columns of a
//                   row-vector 4x4 matrix (rows 0 to 3 each, so the fourth
//                   value of a column is its translation); the fourth column
//                   is (0, 0, 0, 1)
//
// The readers live in CPResourceManager; the writers below are the one
// definition of the format that the mesh tool and the tests write with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PObb.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/scene/PAnimation.h"
#include "platform/gfx/D3DX9Math.h"

class CPDataFile;
class CPDataFileWriter;

namespace objectfile {

constexpr int32_t kNameSize = 260;
constexpr int32_t kVertexSize = 48;
constexpr int32_t kIndexSize = 2;
constexpr int32_t kBoxRecordSize = 96;
constexpr int32_t kTransformSize = 48;
constexpr int32_t kPlacementSize = 28;
constexpr int32_t kGeometryRecordSize = 52;
// The smallest mesh record: tag, name and four counts of zero.
constexpr int32_t kMinMeshRecordSize = 4 + kNameSize + 4 * 4;
// The smallest physics and animated records.
constexpr int32_t kMinPhysicsRecordSize = 4 + kNameSize + kPlacementSize + kGeometryRecordSize + 4 * 4;
constexpr int32_t kMinAnimatedRecordSize = kNameSize + kPlacementSize + 2 * kGeometryRecordSize + 8 + 2 * 4;
// Where the bounds of a mesh's vertices start before the first vertex
// widens them (the animations and the physics reader).
constexpr float kBoundsMin = 5000000.0f;
constexpr float kBoundsMaxXZ = -500000.0f;
constexpr float kBoundsMaxY = -5000000.0f;
// Deeper hierarchies are taken for damaged files.
constexpr int kMaxDepth = 64;
// Every vertex the game reads is white: the colour comes from the material.
constexpr uint32_t kVertexColour = 0xFFFFFFFF;

struct SPBoxRecord {
  gfx::D3DXVECTOR4 centre;
  gfx::D3DXVECTOR4 halfExtents;
};

struct SPMeshRecord {
  std::string name;
  std::vector<SPVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<SPBoxRecord> boxes;
  std::vector<SPMeshRecord> children;
};

// A geometry record, and the shape of the mass and box records.
struct SPGeometryRecord {
  int32_t kind = 0;
  // a, b, c: a box's sizes; b is a cylinder's length.
  float size[3] = {0, 0, 0};
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXQUATERNION rotation{0, 0, 0, 1};
  float radius = 0.0f;
  float mass = 0.0f;
};

struct SPPhysicsRecord {
  std::string name;
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXQUATERNION rotation{0, 0, 0, 1};
  SPGeometryRecord mass;
  std::vector<SPVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<SPGeometryRecord> geometries;
  std::vector<SPPhysicsRecord> children;
};

struct SPAnimatedRecord {
  std::string name;
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXQUATERNION rotation{0, 0, 0, 1};
  SPGeometryRecord mass;
  SPGeometryRecord box;
  // In the file's unit of 1/2400 s.
  float storedFrameTime = 0.0f;
  std::vector<SPAnimationFrame> frames;
  std::vector<SPGeometryRecord> geometries;
  std::vector<SPAnimatedRecord> children;
};

struct SPNamedTransform {
  std::string name;
  gfx::D3DXMATRIX transform;
};

// Floats and transform records in their file form.
void WriteFloat(CPDataFileWriter& out, float value);
void WriteTransform(CPDataFileWriter& out, const gfx::D3DXMATRIX& transform);
// Identity with the three columns of the record (the fourth column stays
// (0, 0, 0, 1)).
gfx::D3DXMATRIX ReadTransform(CPDataFile& in);

// A name field of 260 bytes: the text up to its first NUL (all 260 bytes
// when there is none). Writing cuts a longer name to 259 bytes.
std::string ReadName(CPDataFile& in);
void WriteName(CPDataFileWriter& out, const std::string& name);

// One vertex record, every field in file order.
SPVertex ReadVertex(CPDataFile& in);
void WriteVertex(CPDataFileWriter& out, const SPVertex& vertex);

// One 16-bit index, little-endian.
uint16_t ReadIndex(CPDataFile& in);
void WriteIndex(CPDataFileWriter& out, uint16_t index);

// Reads a count of records of at least recordSize bytes each; false (with
// a log line naming the file, the object and the offset) when it is
// negative or more than the data left can hold.
bool ReadCount(CPDataFile& file, const char* what, int32_t recordSize, const std::string& object,
               int32_t& count);

// The vertex count and vertices (each given the colour, and widening the
// bounds when they are given), then the index count and indices, each one
// of the vertices. False, with a log line, when a count or an index does
// not fit.
bool ReadMeshGeometry(CPDataFile& file, const std::string& object, uint32_t colour, std::vector<SPVertex>& vertices,
                      std::vector<uint16_t>& indices, gfx::D3DXVECTOR3* minimum = nullptr,
                      gfx::D3DXVECTOR3* maximum = nullptr);
// The box count and box records, each appended as a box with the record's
// centre and half-extents. False, with a log line, when the count does not
// fit.
bool ReadBoxRecords(CPDataFile& file, const std::string& object, std::vector<CPSmartPtr<CPObb>>& boxes);
// The box around vertex bounds taken from the starting values above. With
// no vertex the bounds never closed: the box is then an empty one at the
// object's own origin, so that an object that draws nothing (a grouping
// root such as a level's) does not stretch its render box millions of units
// towards the starting values.
CPObb VertexBoundsBox(const gfx::D3DXVECTOR3& minimum, const gfx::D3DXVECTOR3& maximum);

SPGeometryRecord ReadGeometryRecord(CPDataFile& in);
void WriteGeometryRecord(CPDataFileWriter& out, const SPGeometryRecord& record);
// Moves the read position on by count bytes (an overrun past the end).
void Skip(CPDataFile& in, int32_t count);
// Moves past one vertex-animation field without keeping it; false when the
// field does not fit in the data.
bool SkipVertexAnimation(CPDataFile& in);

void WriteMeshRecord(CPDataFileWriter& out, const SPMeshRecord& record);
// A whole object file: the header with the object count, the records and,
// when there are any, the named transforms.
void WriteMeshFile(CPDataFileWriter& out, const std::vector<SPMeshRecord>& objects,
                   const std::vector<SPNamedTransform>& transforms);

void WritePhysicsRecord(CPDataFileWriter& out, const SPPhysicsRecord& record);
// A whole physics object file ("p3d"): the header with the object count,
// the records and, when there are any, the named transforms.
void WritePhysicsFile(CPDataFileWriter& out, const std::vector<SPPhysicsRecord>& objects,
                      const std::vector<SPNamedTransform>& transforms);
void WriteAnimatedRecord(CPDataFileWriter& out, const SPAnimatedRecord& record);
// A frame file: the header and the one root record.
void WriteFrameFile(CPDataFileWriter& out, const SPAnimatedRecord& root);

}  // namespace objectfile
