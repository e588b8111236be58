// The object-file formats (readers' helpers and writers) and the game's
// mesh reader.
#include "engine/scene/PObjectFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/scene/PResourceManager.h"

namespace objectfile {

void WriteFloat(CPDataFileWriter& out, float value) {
  int32_t bits;
  // The float is stored as the same four bytes as an int, which memcpy copies without aliasing the
  // types.
  std::memcpy(&bits, &value, sizeof bits);
  out.WriteInt(bits);
}

void WriteTransform(CPDataFileWriter& out, const gfx::D3DXMATRIX& m) {
  // Only the first three columns are written, each from row 0 to row 3: 12 floats. The fourth
  // column is not stored; ReadTransform starts from identity, so it comes back as 0, 0, 0, 1.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) WriteFloat(out, m.m[row][column]);
}

gfx::D3DXMATRIX ReadTransform(CPDataFile& in) {
  gfx::D3DXMATRIX m;
  gfx::D3DXMatrixIdentity(&m);
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) m.m[row][column] = in.ReadFloat();
  return m;
}

std::string ReadName(CPDataFile& in) {
  char field[kNameSize];
  in.Read(field, kNameSize);
  // The name ends at the first NUL, or fills all kNameSize bytes when the field has none.
  return std::string(field, strnlen(field, kNameSize));
}

void WriteName(CPDataFileWriter& out, const std::string& name) {
  char field[kNameSize] = {};
  // At most kNameSize - 1 bytes are copied, so the zero-filled field always keeps a terminator;
  // longer names are cut.
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), kNameSize - 1));
  out.Write(field, kNameSize);
}

SPVertex ReadVertex(CPDataFile& in) {
  SPVertex v;
  // The fields are read in the same order that WriteVertex writes them: position, normal, diffuse,
  // specular and two UV pairs.
  v.x = in.ReadFloat();
  v.y = in.ReadFloat();
  v.z = in.ReadFloat();
  v.nx = in.ReadFloat();
  v.ny = in.ReadFloat();
  v.nz = in.ReadFloat();
  v.diffuse = static_cast<uint32_t>(in.ReadInt());
  v.specular = static_cast<uint32_t>(in.ReadInt());
  v.u = in.ReadFloat();
  v.v = in.ReadFloat();
  v.u2 = in.ReadFloat();
  v.v2 = in.ReadFloat();
  return v;
}

void WriteVertex(CPDataFileWriter& out, const SPVertex& v) {
  for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) WriteFloat(out, f);
  out.WriteInt(static_cast<int32_t>(v.diffuse));
  out.WriteInt(static_cast<int32_t>(v.specular));
  for (float f : {v.u, v.v, v.u2, v.v2}) WriteFloat(out, f);
}

uint16_t ReadIndex(CPDataFile& in) {
  uint8_t b[2];
  in.Read(b, 2);
  // Little-endian, whatever the host's byte order: the bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void WriteIndex(CPDataFileWriter& out, uint16_t index) {
  const uint8_t b[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
  out.Write(b, 2);
}

void WriteMeshRecord(CPDataFileWriter& out, const SPMeshRecord& record) {
  // The tag is always written as 0; ReadMeshRecord reads it and ignores it.
  out.WriteInt(0);
  WriteName(out, record.name);
  out.WriteInt(static_cast<int32_t>(record.vertices.size()));
  for (const SPVertex& v : record.vertices) WriteVertex(out, v);
  out.WriteInt(static_cast<int32_t>(record.indices.size()));
  for (uint16_t i : record.indices) WriteIndex(out, i);
  out.WriteInt(static_cast<int32_t>(record.boxes.size()));
  for (const SPBoxRecord& box : record.boxes) {
    for (float f : {box.centre.x, box.centre.y, box.centre.z, box.centre.w, box.halfExtents.x,
                    box.halfExtents.y, box.halfExtents.z, box.halfExtents.w})
      WriteFloat(out, f);
    // Only the first 8 of the 24 floats carry data; the rest are zeros, so each box is as long as
    // ReadBoxRecords expects.
    for (int i = 8; i < 24; ++i) WriteFloat(out, 0.0f);
  }
  out.WriteInt(static_cast<int32_t>(record.children.size()));
  for (const SPMeshRecord& child : record.children) WriteMeshRecord(out, child);
}

bool ReadCount(CPDataFile& file, const char* what, int32_t recordSize, const std::string& object,
               int32_t& count) {
  const int32_t at = file.GetPosition();
  count = file.ReadInt();
  const int32_t left = file.GetSize() - file.GetPosition();
  // Dividing the bytes left avoids multiplying count by the record size, which could overflow. For
  // example, 100 bytes left with 48-byte records allow at most 2. On failure, count still holds
  // the value that was read.
  if (file.HasOverrun() || count < 0 || count > left / recordSize) {
    LogPrint(GetLog(), 0,
             "Object file %s is damaged: object \"%s\" declares %d %s at offset %d, with %d bytes left\n",
             file.GetName().c_str(), object.c_str(), count, what, at, file.HasOverrun() ? 0 : left);
    return false;
  }
  return true;
}

bool ReadMeshGeometry(CPDataFile& file, const std::string& object, uint32_t colour, std::vector<SPVertex>& vertices,
                      std::vector<uint16_t>& indices, gfx::D3DXVECTOR3* minimum, gfx::D3DXVECTOR3* maximum) {
  int32_t count = 0;
  if (!ReadCount(file, "vertices", kVertexSize, object, count)) return false;
  // The count was bounded by the bytes left, so the resize cannot ask for more vertices than the
  // file can hold.
  vertices.resize(static_cast<size_t>(count));
  for (SPVertex& v : vertices) {
    v = ReadVertex(file);
    // The colour argument replaces the diffuse colour stored in the file.
    v.diffuse = colour;
    // Bounds grow only when both pointers are given, and the caller must seed them. On failure the
    // vectors stay partly filled.
    if (minimum && maximum) {
      *minimum = gfx::D3DXVECTOR3(std::min(minimum->x, v.x), std::min(minimum->y, v.y), std::min(minimum->z, v.z));
      *maximum = gfx::D3DXVECTOR3(std::max(maximum->x, v.x), std::max(maximum->y, v.y), std::max(maximum->z, v.z));
    }
  }
  if (!ReadCount(file, "indices", kIndexSize, object, count)) return false;
  indices.resize(static_cast<size_t>(count));
  for (uint16_t& index : indices) {
    index = ReadIndex(file);
    // Every index must name an existing vertex, so with zero vertices any index fails.
    if (index >= vertices.size()) {
      LogPrint(GetLog(), 0,
               "Object file %s is damaged: object \"%s\" has the index %u for %zu vertices at offset %d\n",
               file.GetName().c_str(), object.c_str(), index, vertices.size(), file.GetPosition() - 2);
      return false;
    }
  }
  return true;
}

bool ReadBoxRecords(CPDataFile& file, const std::string& object, std::vector<CPSmartPtr<CPObb>>& boxes) {
  int32_t count = 0;
  if (!ReadCount(file, "boxes", kBoxRecordSize, object, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    float f[24];
    // All 24 floats are read to keep the file position right, but only the first eight become the
    // box's centre and half extents.
    for (float& value : f) value = file.ReadFloat();
    // New boxes are appended to what the vector already holds.
    boxes.emplace_back(
        new CPObb(gfx::D3DXVECTOR4(f[0], f[1], f[2], f[3]), gfx::D3DXVECTOR4(f[4], f[5], f[6], f[7])));
  }
  return true;
}

CPObb VertexBoundsBox(const gfx::D3DXVECTOR3& minimum, const gfx::D3DXVECTOR3& maximum) {
  // Inverted bounds on any axis, for example seeds that no vertex moved, or a NaN, give a zero
  // box.
  if (!(minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z))
    return CPObb(gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXVECTOR3(0, 0, 0));
  return CPObb((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

SPGeometryRecord ReadGeometryRecord(CPDataFile& in) {
  SPGeometryRecord r;
  // The record is one int (the kind) followed by 12 floats; WriteGeometryRecord writes the same
  // order.
  r.kind = in.ReadInt();
  for (float& f : r.size) f = in.ReadFloat();
  r.position.x = in.ReadFloat();
  r.position.y = in.ReadFloat();
  r.position.z = in.ReadFloat();
  r.rotation.x = in.ReadFloat();
  r.rotation.y = in.ReadFloat();
  r.rotation.z = in.ReadFloat();
  r.rotation.w = in.ReadFloat();
  r.radius = in.ReadFloat();
  r.mass = in.ReadFloat();
  return r;
}

void WriteGeometryRecord(CPDataFileWriter& out, const SPGeometryRecord& r) {
  out.WriteInt(r.kind);
  for (float f : {r.size[0], r.size[1], r.size[2], r.position.x, r.position.y, r.position.z, r.rotation.x,
                  r.rotation.y, r.rotation.z, r.rotation.w, r.radius, r.mass})
    WriteFloat(out, f);
}

void Skip(CPDataFile& in, int32_t count) {
  uint8_t chunk[4096];
  // The skipped bytes are read through a buffer in chunks of at most 4096; a count of 0 or less
  // reads nothing.
  while (count > 0) {
    const int32_t n = std::min<int32_t>(count, sizeof chunk);
    in.Read(chunk, n);
    count -= n;
  }
}

bool SkipVertexAnimation(CPDataFile& in) {
  auto left = [&in] { return in.HasOverrun() ? 0 : in.GetSize() - in.GetPosition(); };
  const int32_t frames = in.ReadInt();
  // The float after the frame count is read only to move past it.
  in.ReadFloat();
  // Each frame takes at least its two counts.
  if (in.HasOverrun() || frames < 0 || frames > left() / 8) return false;
  for (int32_t k = 0; k < frames; ++k) {
    const int32_t vertices = in.ReadInt();
    // Each count is bounded by the bytes left, so the multiplication in Skip cannot overflow.
    if (in.HasOverrun() || vertices < 0 || vertices > left() / kVertexSize) return false;
    Skip(in, vertices * kVertexSize);
    const int32_t indices = in.ReadInt();
    if (in.HasOverrun() || indices < 0 || indices > left() / kIndexSize) return false;
    Skip(in, indices * kIndexSize);
  }
  // Reports success only when no read went past the end of the file.
  return !in.HasOverrun();
}

namespace {

void WritePlacement(CPDataFileWriter& out, const gfx::D3DXVECTOR3& p, const gfx::D3DXQUATERNION& q) {
  // Position first, then the quaternion as x, y, z, w.
  for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) WriteFloat(out, f);
}

void WriteGeometries(CPDataFileWriter& out, const std::vector<SPGeometryRecord>& geometries) {
  out.WriteInt(static_cast<int32_t>(geometries.size()));
  for (const SPGeometryRecord& g : geometries) WriteGeometryRecord(out, g);
}

void WriteNamedTransforms(CPDataFileWriter& out, const std::vector<SPNamedTransform>& transforms) {
  // An empty list writes nothing, not even a zero count, so the file ends right after the objects.
  if (transforms.empty()) return;
  out.WriteInt(static_cast<int32_t>(transforms.size()));
  for (const SPNamedTransform& entry : transforms) {
    out.WriteString(entry.name);
    WriteTransform(out, entry.transform);
  }
}

}  // namespace

void WritePhysicsRecord(CPDataFileWriter& out, const SPPhysicsRecord& record) {
  // Writes the same leading tag 0 and fixed name field as a mesh record, followed by the placement
  // and the mass record.
  out.WriteInt(0);
  WriteName(out, record.name);
  WritePlacement(out, record.position, record.rotation);
  WriteGeometryRecord(out, record.mass);
  out.WriteInt(static_cast<int32_t>(record.vertices.size()));
  for (const SPVertex& v : record.vertices) WriteVertex(out, v);
  out.WriteInt(static_cast<int32_t>(record.indices.size()));
  for (uint16_t i : record.indices) WriteIndex(out, i);
  WriteGeometries(out, record.geometries);
  out.WriteInt(static_cast<int32_t>(record.children.size()));
  for (const SPPhysicsRecord& child : record.children) WritePhysicsRecord(out, child);
}

void WritePhysicsFile(CPDataFileWriter& out, const std::vector<SPPhysicsRecord>& objects,
                      const std::vector<SPNamedTransform>& transforms) {
  out.WriteInt(0);
  out.WriteInt(static_cast<int32_t>(objects.size()));
  for (const SPPhysicsRecord& record : objects) WritePhysicsRecord(out, record);
  WriteNamedTransforms(out, transforms);
}

void WriteAnimatedRecord(CPDataFileWriter& out, const SPAnimatedRecord& record) {
  // Unlike the mesh and physics records, this record has no leading tag.
  WriteName(out, record.name);
  WritePlacement(out, record.position, record.rotation);
  WriteGeometryRecord(out, record.mass);
  WriteGeometryRecord(out, record.box);
  vertexanimation::WriteVertexAnimation(out, record.storedFrameTime, record.frames);
  WriteGeometries(out, record.geometries);
  out.WriteInt(static_cast<int32_t>(record.children.size()));
  for (const SPAnimatedRecord& child : record.children) WriteAnimatedRecord(out, child);
}

void WriteFrameFile(CPDataFileWriter& out, const SPAnimatedRecord& root) {
  out.WriteInt(0);
  // The count is always 1: a frame file holds exactly one root record.
  out.WriteInt(1);
  WriteAnimatedRecord(out, root);
}

void WriteMeshFile(CPDataFileWriter& out, const std::vector<SPMeshRecord>& objects,
                   const std::vector<SPNamedTransform>& transforms) {
  out.WriteInt(0);
  out.WriteInt(static_cast<int32_t>(objects.size()));
  for (const SPMeshRecord& record : objects) WriteMeshRecord(out, record);
  WriteNamedTransforms(out, transforms);
}

}  // namespace objectfile

using namespace objectfile;

CPSmartPtr<CPGameObject> CPResourceManager::ReadMeshObject(CPDataFile& file, CPDescriptionSections& sections,
                                                           int32_t layerOffset) {
  if (m_bLauncher) return ReadLauncherMeshRecord(file, sections, layerOffset, 0);
  return ReadMeshRecord(file, sections, layerOffset, 0);
}

CPSmartPtr<CPGameObject> CPResourceManager::ReadMeshRecord(CPDataFile& file, CPDescriptionSections& sections,
                                                           int32_t layerOffset, int depth) {
  const int32_t start = file.GetPosition();
  // The depth limit stops the recursion over children in deeply nested or damaged files.
  if (depth >= kMaxDepth) {
    LogPrint(GetLog(), 0, "Object file %s is damaged: objects nested deeper than %d levels at offset %d\n",
             file.GetName().c_str(), kMaxDepth, start);
    return nullptr;
  }
  file.ReadInt();  // the tag
  std::string name = ReadName(file);
  ToLower(name);
  // A single overrun check after both reads catches a file that ends anywhere in the tag or the
  // name.
  if (file.HasOverrun()) {
    LogPrint(GetLog(), 0, "Object file %s is damaged: it ends inside the object record at offset %d\n",
             file.GetName().c_str(), start);
    return nullptr;
  }
  CPSmartPtr<CPGameObject> object = new CPGameObject(name);

  // On damage, the partly built object is dropped along with its smart pointer, and no bounds are
  // collected here.
  if (!ReadMeshGeometry(file, name, kVertexColour, object->modelVertices, object->indices) ||
      !ReadBoxRecords(file, name, object->parts))
    return nullptr;
  // The world vertices start as a copy of the model vertices.
  object->worldVertices = object->modelVertices;

  int32_t count = 0;
  // The children count is bounded by the smallest size a child record can take.
  if (!ReadCount(file, "children", kMinMeshRecordSize, name, count)) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    CPSmartPtr<CPGameObject> child = ReadMeshRecord(file, sections, layerOffset, depth + 1);
    // A single damaged child fails the whole tree.
    if (!child) return nullptr;
    object->AddChild(child);
  }

  // The map's operator[] inserts an empty section for a name without one, so such an object gets
  // an empty description. Children are described before their parent.
  ApplyDescription(object, sections[name], layerOffset);
  return object;
}
