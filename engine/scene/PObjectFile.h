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

#include "engine/core/PVertex.h"
#include "platform/gfx/D3DX9Math.h"

class CPDataFile;
class CPDataFileWriter;

namespace objectfile {

constexpr int32_t kNameSize = 260;
constexpr int32_t kVertexSize = 48;
constexpr int32_t kIndexSize = 2;
constexpr int32_t kBoxRecordSize = 96;
constexpr int32_t kTransformSize = 48;
// The smallest mesh record: tag, name and four counts of zero.
constexpr int32_t kMinMeshRecordSize = 4 + kNameSize + 4 * 4;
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

void WriteMeshRecord(CPDataFileWriter& out, const SPMeshRecord& record);
// A whole object file: the header with the object count, the records and,
// when there are any, the named transforms.
void WriteMeshFile(CPDataFileWriter& out, const std::vector<SPMeshRecord>& objects,
                   const std::vector<SPNamedTransform>& transforms);

}  // namespace objectfile
