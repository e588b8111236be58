/*
 * Computes vertex and texture sizes from Direct3D formats and implements texture and buffer
 * storage over GL objects. TextureStorage keeps one CPU copy per face and level: Lock fills it
 * from GL on first use unless discarding, Unlock uploads it after a writable lock, and the copy is
 * kept for reuse. BufferStorage has two modes. In the first, a CPU copy's dirty range is sent to
 * one GL buffer when the last lock closes. In the second, used for dynamic buffers on a streaming
 * device, persistently mapped stores rotate behind fences on discarding locks.
 */
#include <algorithm>
#include <cstring>

#include "platform/gfx/detail/DeviceGL.h"

namespace gfx {

// Gives the byte stride of an FVF vertex: the position form, then 12 for a normal, 4 for point
// size, 4 per colour, and 4, 8, 12 or 16 per coordinate set. For example, XYZ|NORMAL|DIFFUSE with
// one two-component set is 12+12+4+8 = 36. An unknown position form or more than 8 sets gives 0.
UINT FvfVertexSize(DWORD fvf) {
  UINT size = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      size = 12;
      break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
      size = 16;
      break;
    case D3DFVF_XYZB1:
      size = 16;
      break;
    case D3DFVF_XYZB2:
      size = 20;
      break;
    case D3DFVF_XYZB3:
      size = 24;
      break;
    case D3DFVF_XYZB4:
      size = 28;
      break;
    case D3DFVF_XYZB5:
      size = 32;
      break;
    default:
      return 0;
  }
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return 0;
  for (UINT i = 0; i < texCount; ++i) {
    switch ((fvf >> (i * 2 + 16)) & 3) {
      case D3DFVF_TEXTUREFORMAT1:
        size += 4;
        break;
      case D3DFVF_TEXTUREFORMAT3:
        size += 12;
        break;
      case D3DFVF_TEXTUREFORMAT4:
        size += 16;
        break;
      default:
        size += 8;
        break;
    }
  }
  return size;
}

}  // namespace gfx

namespace gfx::detail {

// X formats reuse their A layout and force alpha to one through the texture swizzle. L8, A8 and
// A8L8 are stored in red or red-green and spread by swizzle. Compressed formats set blockBytes per
// 4×4 block, and any other format is marked unsupported.
FormatGL DescribeFormat(D3DFORMAT format) {
  FormatGL f;
  f.supported = true;
  auto swizzle = [&f](GLint r, GLint g, GLint b, GLint a) {
    f.swizzle[0] = r, f.swizzle[1] = g, f.swizzle[2] = b, f.swizzle[3] = a;
  };
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      f.blockBytes = 4, f.internalFormat = GL_RGBA8, f.format = GL_BGRA, f.type = GL_UNSIGNED_INT_8_8_8_8_REV;
      if (format == D3DFMT_X8R8G8B8) swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      f.blockBytes = 4, f.internalFormat = GL_RGBA8, f.format = GL_RGBA, f.type = GL_UNSIGNED_BYTE;
      if (format == D3DFMT_X8B8G8R8) swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_R5G6B5:
      f.blockBytes = 2, f.internalFormat = GL_RGB8, f.format = GL_RGB, f.type = GL_UNSIGNED_SHORT_5_6_5;
      break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
      f.blockBytes = 2, f.internalFormat = GL_RGB5_A1, f.format = GL_BGRA,
      f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      if (format == D3DFMT_X1R5G5B5) swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      f.blockBytes = 2, f.internalFormat = GL_RGBA4, f.format = GL_BGRA,
      f.type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
      if (format == D3DFMT_X4R4G4B4) swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      break;
    case D3DFMT_L8:
      f.blockBytes = 1, f.internalFormat = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
      swizzle(GL_RED, GL_RED, GL_RED, GL_ONE);
      break;
    case D3DFMT_A8:
      f.blockBytes = 1, f.internalFormat = GL_R8, f.format = GL_RED, f.type = GL_UNSIGNED_BYTE;
      swizzle(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
      break;
    case D3DFMT_A8L8:
      f.blockBytes = 2, f.internalFormat = GL_RG8, f.format = GL_RG, f.type = GL_UNSIGNED_BYTE;
      swizzle(GL_RED, GL_RED, GL_RED, GL_GREEN);
      break;
    case D3DFMT_DXT1:
      f.compressed = true, f.blockBytes = 8, f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      f.compressed = true, f.blockBytes = 16, f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      f.compressed = true, f.blockBytes = 16, f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      break;
    default:
      f.supported = false;
      break;
  }
  return f;
}

// Counts bytes per pixel row, or per row of 4×4 blocks when compressed. For example, DXT1 at width
// 10 gives 3 blocks × 8 = 24, and widths below 4 still count one block.
UINT LevelPitch(D3DFORMAT format, UINT width) {
  FormatGL f = DescribeFormat(format);
  return f.compressed ? std::max<UINT>(1, (width + 3) / 4) * f.blockBytes : width * f.blockBytes;
}

// Counts rows of blocks when compressed, at least one; for example, DXT5 at 64×64 is 16 rows × 256
// = 4096 bytes.
size_t LevelBytes(D3DFORMAT format, UINT width, UINT height) {
  FormatGL f = DescribeFormat(format);
  size_t rows = f.compressed ? std::max<UINT>(1, (height + 3) / 4) : height;
  return rows * LevelPitch(format, width);
}

// ---- textures ------------------------------------------------------------------------------
TextureStorage::TextureStorage(DeviceGL* device, GLenum target, UINT width, UINT height, UINT levels,
                               DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device),
      target_(target),
      width_(width),
      height_(height),
      faces_(target == GL_TEXTURE_CUBE_MAP ? 6 : 1),
      usage_(usage),
      format_(format),
      pool_(pool),
      gl_(DescribeFormat(format)) {
  UINT full = 1;
  while ((std::max(width, height) >> full) > 0) ++full;
  levels_ = (levels == 0 || levels > full) ? full : levels;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels_ = full;
  GLint maxSize = 0;
  glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
  // An unsupported format or an oversize texture leaves name_ 0 and the copy and lock arrays
  // empty.
  if (!gl_.supported || width > static_cast<UINT>(maxSize) || height > static_cast<UINT>(maxSize)) return;
  // Copies and lock states are indexed face × levels_ + level.
  copies_.resize(static_cast<size_t>(faces_) * levels_);
  locked_.assign(copies_.size(), 0);
  glGenTextures(1, &name_);
  glActiveTexture(DeviceGL::kUploadUnit);
  glBindTexture(target_, name_);
  glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
  glTexParameteriv(target_, GL_TEXTURE_SWIZZLE_RGBA, gl_.swizzle);
  // Compressed levels need explicit zero data of the level's size, while uncompressed ones are
  // allocated with null data.
  std::vector<uint8_t> zeros;
  for (UINT face = 0; face < faces_; ++face) {
    for (UINT level = 0; level < levels_; ++level) {
      UINT w = LevelWidth(level), h = LevelHeight(level);
      if (gl_.compressed) {
        zeros.assign(LevelBytes(format_, w, h), 0);
        glCompressedTexImage2D(FaceTarget(face), static_cast<GLint>(level), gl_.internalFormat, w, h, 0,
                               static_cast<GLsizei>(zeros.size()), zeros.data());
      } else {
        glTexImage2D(FaceTarget(face), static_cast<GLint>(level), static_cast<GLint>(gl_.internalFormat), w,
                     h, 0, gl_.format, gl_.type, nullptr);
      }
    }
  }
  glBindTexture(target_, 0);
  // Any GL error reported after allocation drops the texture, leaving name_ 0.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name_);
    name_ = 0;
  }
}

TextureStorage::~TextureStorage() {
  if (name_) {
    device_->MakeCurrent();
    device_->ForgetTexture(name_);
    glDeleteTextures(1, &name_);
  }
}

GLenum TextureStorage::FaceTarget(UINT face) const {
  return target_ == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target_;
}

HRESULT TextureStorage::Desc(UINT level, D3DSURFACE_DESC* desc) const {
  if (!desc || level >= levels_) return D3DERR_INVALIDCALL;
  *desc = {format_,           D3DRTYPE_SURFACE,  usage_, pool_, D3DMULTISAMPLE_NONE, 0,
           LevelWidth(level), LevelHeight(level)};
  return D3D_OK;
}

void TextureStorage::Upload(UINT face, UINT level, const void* data) {
  if (!name_ || face >= faces_ || level >= levels_) return;
  device_->MakeCurrent();
  glActiveTexture(DeviceGL::kUploadUnit);
  glBindTexture(target_, name_);
  UINT w = LevelWidth(level), h = LevelHeight(level);
  if (gl_.compressed) {
    glCompressedTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, w, h, gl_.internalFormat,
                              static_cast<GLsizei>(LevelBytes(format_, w, h)), data);
  } else {
    glTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, w, h, gl_.format, gl_.type, data);
  }
  if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && !gl_.compressed) glGenerateMipmap(target_);
  glBindTexture(target_, 0);
  // A copy kept from an earlier lock is no longer what GL holds.
  copies_[static_cast<size_t>(face) * levels_ + level].clear();
}

HRESULT TextureStorage::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || face >= faces_ || level >= levels_ || !name_) return D3DERR_INVALIDCALL;
  size_t index = static_cast<size_t>(face) * levels_ + level;
  // Each face and level can hold one lock at a time; a second lock fails until Unlock.
  if (locked_[index]) return D3DERR_INVALIDCALL;
  UINT w = LevelWidth(level), h = LevelHeight(level);
  UINT pitch = LevelPitch(format_, w);
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(w) ||
        rect->bottom > static_cast<LONG>(h) || rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // A compressed rectangle must start on a 4-pixel block boundary.
    if (gl_.compressed && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
  }
  std::vector<uint8_t>& copy = copies_[index];
  // An existing copy is reused as is. A new one is read back from GL unless the lock discards, in
  // which case it stays zero-filled.
  if (copy.empty()) {
    copy.resize(LevelBytes(format_, w, h));
    if (!(flags & D3DLOCK_DISCARD)) {
      device_->MakeCurrent();
      glActiveTexture(DeviceGL::kUploadUnit);
      glBindTexture(target_, name_);
      if (gl_.compressed) {
        glGetCompressedTexImage(FaceTarget(face), static_cast<GLint>(level), copy.data());
      } else {
        glGetTexImage(FaceTarget(face), static_cast<GLint>(level), gl_.format, gl_.type, copy.data());
      }
      glBindTexture(target_, 0);
    }
  }
  // The pointer starts at the rectangle's corner and keeps the level's pitch. For example, an
  // A8R8G8B8 level 64 wide locked at (8, 2) is offset 2×256 + 8×4 = 544; compressed rectangles
  // count in blocks.
  size_t offset = 0;
  if (rect) {
    size_t row = gl_.compressed ? static_cast<size_t>(rect->top) / 4 : static_cast<size_t>(rect->top);
    size_t column = gl_.compressed ? static_cast<size_t>(rect->left) / 4 * gl_.blockBytes
                                   : static_cast<size_t>(rect->left) * gl_.blockBytes;
    offset = row * pitch + column;
  }
  locked->Pitch = static_cast<INT>(pitch);
  locked->pBits = copy.data() + offset;
  // 1 marks a read-only lock, and 2 a writable one that Unlock must upload.
  locked_[index] = (flags & D3DLOCK_READONLY) ? 1 : 2;
  return D3D_OK;
}

HRESULT TextureStorage::Unlock(UINT face, UINT level) {
  if (face >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
  size_t index = static_cast<size_t>(face) * levels_ + level;
  if (!locked_[index]) return D3DERR_INVALIDCALL;
  bool written = locked_[index] == 2;
  locked_[index] = 0;
  if (written) {
    // The copy is moved out because Upload clears its slot, then moved back so a later lock reuses
    // it without reading from GL.
    std::vector<uint8_t> copy = std::move(copies_[index]);
    Upload(face, level, copy.data());
    copies_[index] = std::move(copy);
  }
  return D3D_OK;
}

// Only managed textures take a LOD; other pools return 0 and change nothing. Managed ones cap the
// new base level at the last level and return the previous value.
DWORD TextureStorage::SetLOD(DWORD lod) {
  DWORD old = lod_;
  if (pool_ != D3DPOOL_MANAGED) return 0;
  lod_ = std::min<DWORD>(lod, levels_ - 1);
  if (name_) {
    device_->MakeCurrent();
    glActiveTexture(DeviceGL::kUploadUnit);
    glBindTexture(target_, name_);
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod_));
    glBindTexture(target_, 0);
  }
  return old;
}

void TextureStorage::GenerateMips() {
  if (!name_ || gl_.compressed || levels_ < 2) return;
  device_->MakeCurrent();
  glActiveTexture(DeviceGL::kUploadUnit);
  glBindTexture(target_, name_);
  glGenerateMipmap(target_);
  glBindTexture(target_, 0);
  // Every CPU copy is dropped because the levels below the base changed; the next lock reads them
  // back.
  for (auto& c : copies_) c.clear();
}

// ---- buffers -------------------------------------------------------------------------------
namespace {

// Stores of one streamed buffer at most: the one in use and those the GL
// may still read. A discarding lock beyond them waits for the oldest.
constexpr size_t kMaxStores = 4;
// Stores stay mapped for reading and writing while the GL uses them, and coherent mapping needs no
// explicit flush.
constexpr GLbitfield kStoreAccess =
    GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

// A failed wait counts as signalled, so WaitFor stops instead of retrying it.
bool Signalled(GLsync fence, GLbitfield flags, GLuint64 timeout) {
  const GLenum r = glClientWaitSync(fence, flags, timeout);
  return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED || r == GL_WAIT_FAILED;
}

// Waits in one-second steps (the timeout is in nanoseconds) until the fence passes, and each wait
// also flushes pending commands.
void WaitFor(GLsync fence) {
  while (!Signalled(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000)) {
  }
}

}  // namespace

BufferStorage::BufferStorage(DeviceGL* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool)
    : device_(device), target_(target), length_(length), usage_(usage), pool_(pool) {
  // Streaming needs both a dynamic buffer and device support. Otherwise the buffer keeps a
  // zero-filled CPU copy, which is also the GL buffer's initial content.
  streamed_ = (usage & D3DUSAGE_DYNAMIC) && device->StreamsBuffers();
  if (streamed_) {
    current_ = MakeStore();
    return;
  }
  bytes_.assign(length, 0);
  glGenBuffers(1, &name_);
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  glBufferData(GL_COPY_WRITE_BUFFER, length, bytes_.data(),
               (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // An allocation error leaves name_ 0.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &name_);
    name_ = 0;
  }
}

BufferStorage::~BufferStorage() {
  if (streamed_) {
    device_->MakeCurrent();
    DeleteStore(current_);
    for (Store& store : retired_) DeleteStore(store);
    return;
  }
  if (name_) {
    device_->MakeCurrent();
    device_->ForgetBuffer(name_);
    glDeleteBuffers(1, &name_);
  }
}

// Allocates immutable storage of the buffer's length, mapped for its whole life. On failure it
// returns an empty Store with name 0 and null data.
BufferStorage::Store BufferStorage::MakeStore() {
  Store store;
  glGenBuffers(1, &store.name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, store.name);
  glBufferStorage(GL_COPY_WRITE_BUFFER, length_, nullptr, kStoreAccess);
  store.data = static_cast<uint8_t*>(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, length_, kStoreAccess));
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (!store.data || glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &store.name);
    return {};
  }
  // What a new buffer reads before it is written, as in the kept form.
  std::memset(store.data, 0, length_);
  return store;
}

// Deletes whichever of fence and buffer exist and resets the store, so an empty store passes
// through unchanged.
void BufferStorage::DeleteStore(Store& store) {
  if (store.fence) glDeleteSync(store.fence);
  if (store.name) {
    device_->ForgetBuffer(store.name);
    glDeleteBuffers(1, &store.name);  // unmaps it
  }
  store = {};
}

// Retires the current store behind a fence that covers the draws issued so far, then picks a store
// to write. It takes the first retired store whose fence has passed, else makes a new one while
// fewer than kMaxStores are retired, else waits for the oldest. For example, with 4 retired and
// none signalled, it blocks on retired_.front().
void BufferStorage::Rename() {
  current_.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  retired_.push_back(current_);
  current_ = {};
  auto take = [this](size_t i) {
    current_ = retired_[i];
    retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
    glDeleteSync(current_.fence);
    current_.fence = nullptr;
  };
  for (size_t i = 0; i < retired_.size(); ++i) {
    if (Signalled(retired_[i].fence, 0, 0)) {
      take(i);
      break;
    }
  }
  if (!current_.name && retired_.size() < kMaxStores) current_ = MakeStore();
  if (!current_.name) {
    WaitFor(retired_.front().fence);
    take(0);
  }
  // The chosen store has no pending draws, so the next write needs no wait.
  drawn_ = false;
}

// Without renaming, waits until every command issued so far completes, so the current store can be
// overwritten.
void BufferStorage::WaitForDraws() {
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  WaitFor(fence);
  glDeleteSync(fence);
  drawn_ = false;
}

HRESULT BufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  const size_t length = length_;
  // Size 0 means from offset to the end, and a size-0 lock starting at the end of a non-empty
  // buffer is refused. For example, length 100 with offset 40 and size 0 locks bytes 40 to 100.
  if (offset > length || (size == 0 && offset == length && length > 0)) return D3DERR_INVALIDCALL;
  size_t end = size == 0 ? length : static_cast<size_t>(offset) + size;
  if (end > length) return D3DERR_INVALIDCALL;
  if (streamed_) {
    // The GL only reads buffers: reading never waits.
    if (!(flags & D3DLOCK_READONLY) && drawn_) {
      device_->MakeCurrent();
      // A store another lock still points into is not left behind.
      if ((flags & D3DLOCK_DISCARD) && locks_ == 0) {
        Rename();
      } else if (!(flags & D3DLOCK_NOOVERWRITE)) {
        // Reached for a plain write, or for a discard while another lock is open; NOOVERWRITE
        // skips the wait.
        WaitForDraws();
      }
    }
    // A failed store allocation leaves no data, so the lock fails.
    if (!current_.data) return D3DERR_INVALIDCALL;
    ++locks_;
    *data = current_.data + offset;
    return D3D_OK;
  }
  ++locks_;
  if (!(flags & D3DLOCK_READONLY)) {
    // A discard on a dynamic kept buffer makes Unlock reallocate the whole GL buffer instead of
    // updating a sub-range.
    if ((flags & D3DLOCK_DISCARD) && (usage_ & D3DUSAGE_DYNAMIC)) discard_ = true;
    // The dirty range grows to cover every writable lock since the last upload, and read-only
    // locks leave it alone.
    dirtyBegin_ = std::min<size_t>(dirtyBegin_, offset);
    dirtyEnd_ = std::max(dirtyEnd_, end);
  }
  *data = bytes_.data() + offset;
  return D3D_OK;
}

HRESULT BufferStorage::Unlock() {
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  // A streamed store is the GL's own, mapped coherently: nothing to send.
  if (--locks_ > 0 || streamed_ || dirtyBegin_ >= dirtyEnd_) return D3D_OK;
  // Reached only for a kept buffer whose last open lock closes with a non-empty dirty range.
  device_->MakeCurrent();
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  if (discard_) {
    // A new store so the draws still reading the old one need not wait.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(),
                 GL_DYNAMIC_DRAW);
  } else {
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(dirtyBegin_),
                    static_cast<GLsizeiptr>(dirtyEnd_ - dirtyBegin_), bytes_.data() + dirtyBegin_);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // Marks an empty range by setting begin above any end.
  dirtyBegin_ = SIZE_MAX;
  dirtyEnd_ = 0;
  discard_ = false;
  return D3D_OK;
}

// Reports the storage's usage, pool and length along with the vertex format given at creation.
HRESULT VertexBufferGL::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, storage_.Usage(),
           storage_.Pool(),   storage_.Length(),     fvf_};
  return D3D_OK;
}

HRESULT IndexBufferGL::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {format_, D3DRTYPE_INDEXBUFFER, storage_.Usage(), storage_.Pool(), storage_.Length()};
  return D3D_OK;
}

}  // namespace gfx::detail
