/*
 * Gives RIFF-style buffered file I/O over either a stdio file or a caller's memory block. Each
 * handle is a MmioFile holding one buffer window over the file (bufOffset, next, fill). Reads and
 * writes copy through that window, and LoadAt moves it, first writing back dirty bytes with
 * FlushBuffer. A file opened for writing works on a temporary file beside its target, which
 * mmioClose syncs and renames over the target only when no write failed. The chunk calls are built
 * on mmioRead, mmioWrite and mmioSeek, and mmioGetInfo, mmioSetInfo and mmioAdvance hand the same
 * window to the caller directly.
 */
#include "platform/sound/Mmio.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/Files.h"

namespace snd {

// One open handle. The logical position is bufOffset + next, and next is kept within fill. A
// memory file never moves its window, so its bufOffset stays 0.
struct MmioFile {
  FILE* file = nullptr;  // null for a memory file
  bool memory = false;
  // False for MMIO_WRITE alone; LoadAt then leaves each new window empty instead of reading the
  // file into it.
  bool readable = true;
  bool writable = false;
  bool failed = false;  // a write went wrong: the result is not put in place
  std::filesystem::path target;
  std::filesystem::path temp;  // written here, renamed over `target` at close

  std::vector<char> storage;
  char* buf = nullptr;
  // MMIO_DEFAULTBUFFER for a disk file; the caller's cchBuffer for a memory file.
  LONG cap = 0;
  LONG bufOffset = 0;  // file offset of buf[0]
  LONG next = 0;       // current position within buf
  LONG fill = 0;       // valid bytes in buf
  // Set when buf holds bytes the file does not have yet. FlushBuffer writes all fill bytes at
  // bufOffset, not only the changed ones.
  bool dirty = false;
};

namespace {

// Together with the process id, this gives each writing handle its own temporary name, even when
// the same target is opened twice.
std::atomic<unsigned> g_tempCounter{0};

// A memory file's writes already land in the caller's block, so there is nothing to write. A
// failed write sets `failed`, which makes mmioClose drop the temporary file and leave the target
// as it was.
bool FlushBuffer(MmioFile& f) {
  if (!f.dirty || f.memory) return true;
  if (std::fseek(f.file, f.bufOffset, SEEK_SET) != 0 ||
      std::fwrite(f.buf, 1, static_cast<size_t>(f.fill), f.file) != static_cast<size_t>(f.fill)) {
    f.failed = true;
    return false;
  }
  f.dirty = false;
  return true;
}

// Moves the buffer to `offset` and fills it from the file.
bool LoadAt(MmioFile& f, LONG offset) {
  // The whole block is already the buffer, so the window never moves.
  if (f.memory) return true;
  if (!FlushBuffer(f)) return false;
  // The old window is written back before it is replaced; on a flush failure the window stays
  // where it was.
  f.bufOffset = offset;
  f.next = 0;
  f.fill = 0;
  // A write-only handle gets an empty window. Because flushing writes only the fill bytes, file
  // bytes past what was written keep their old values.
  if (!f.readable) return true;
  if (std::fseek(f.file, offset, SEEK_SET) != 0) return false;
  // At or near the end of the file this is short, and it is 0 past the end; mmioRead takes a fill
  // of 0 as the end.
  f.fill = static_cast<LONG>(std::fread(f.buf, 1, static_cast<size_t>(f.cap), f.file));
  // Reaching the end of the file is not a failure; only a stream error is.
  return !std::ferror(f.file);
}

// Every file access seeks first, so this logical position, not stdio's, is what counts.
LONG Position(const MmioFile& f) {
  return f.bufOffset + f.next;
}

// RIFF stores numbers little-endian: the bytes 10 00 00 00 give 16.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Goes through mmioWrite, so the value lands in the buffer and marks it dirty like any other
// write.
bool Write32(HMMIO h, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  return mmioWrite(h, b, 4) == 4;
}

// Undoes a partial open: it closes the stream, removes any temporary file and frees the handle. It
// returns null so that callers can `return Fail(...)`.
HMMIO Fail(MMIOINFO* info, UINT error, MmioFile* f = nullptr) {
  if (info) info->wErrorRet = error;
  if (f) {
    if (f->file) std::fclose(f->file);
    if (!f->temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(f->temp, ec);
    }
    delete f;
  }
  return nullptr;
}

}  // namespace

HMMIO mmioOpen(const char* name, MMIOINFO* info, DWORD flags) {
  // The low two bits select the access mode.
  const DWORD access = flags & 3;
  auto* f = new MmioFile;
  f->readable = access == MMIO_READ || access == MMIO_READWRITE;
  // MMIO_CREATE with MMIO_READ (0) gives a handle that can both read and write.
  f->writable = access == MMIO_WRITE || access == MMIO_READWRITE || (flags & MMIO_CREATE);

  if (info && info->fccIOProc == FOURCC_MEM) {
    if (!info->pchBuffer || info->cchBuffer <= 0) return Fail(info, MMIOERR_OUTOFMEMORY, f);
    f->memory = true;
    f->buf = info->pchBuffer;
    // fill equal to cap makes the whole block count as content: reads see all of it, and
    // MMIO_SEEK_END lands at cap.
    f->cap = f->fill = info->cchBuffer;
    if (info) info->wErrorRet = MMSYSERR_NOERROR;
    return f;
  }
  // A disk file needs a name; a null or empty one fails before any path is resolved.
  if (!name || !*name) return Fail(info, MMIOERR_CANNOTOPEN, f);

  if (f->writable) {
    // Written beside the real file, put in place at close.
    auto target = win::ResolveForWrite(name);
    if (!target) return Fail(info, MMIOERR_CANNOTOPEN, f);
    f->target = *target;
    f->temp = f->target;
    // The temporary name is the target plus ".tmp<pid>_<n>", in the same directory so that the
    // final rename stays on one file system.
    f->temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter++);
    std::error_code ec;
    // Without MMIO_CREATE the file must already exist. The target is re-resolved to that file,
    // which takes a second counter value. Its bytes are copied into the temporary file so that
    // reads and partial rewrites see the old content.
    if (!(flags & MMIO_CREATE)) {
      auto existing = win::ResolveExisting(name);
      if (!existing) return Fail(info, MMIOERR_FILENOTFOUND, f);
      f->target = *existing;
      f->temp = f->target;
      f->temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter++);
      if (!std::filesystem::copy_file(f->target, f->temp, ec)) return Fail(info, MMIOERR_CANNOTOPEN, f);
      f->file = std::fopen(f->temp.c_str(), "r+b");
    } else {
      // "w+b" starts the temporary file empty; the target itself is untouched until close.
      f->file = std::fopen(f->temp.c_str(), "w+b");
    }
    if (!f->file) return Fail(info, MMIOERR_CANNOTOPEN, f);
  } else {
    // A read-only handle reads the file directly; no temporary file is made.
    f->file = win::OpenFile(name, "rb");
    if (!f->file) return Fail(info, MMIOERR_FILENOTFOUND, f);
  }
  // The window starts empty at offset 0; the first read or write loads it.
  f->storage.resize(MMIO_DEFAULTBUFFER);
  f->buf = f->storage.data();
  f->cap = MMIO_DEFAULTBUFFER;
  if (info) info->wErrorRet = MMSYSERR_NOERROR;
  return f;
}

// The order is: write the buffer, flush and fsync the temporary file so its data is on disk, close
// it, then rename it over the target. Any failure along the way removes the temporary file and
// returns MMIOERR_CANNOTWRITE. The handle is freed on every path.
UINT mmioClose(HMMIO h, UINT) {
  if (!h) return MMIOERR_CANNOTCLOSE;
  UINT result = MMSYSERR_NOERROR;
  // FlushBuffer has also set `failed` here, so the rename below is skipped.
  if (!FlushBuffer(*h)) result = MMIOERR_CANNOTWRITE;
  if (h->file) {
    if (!h->temp.empty() && (std::fflush(h->file) != 0 || ::fsync(fileno(h->file)) != 0)) h->failed = true;
    if (std::fclose(h->file) != 0) h->failed = true;
  }
  if (!h->temp.empty()) {
    std::error_code ec;
    if (!h->failed) std::filesystem::rename(h->temp, h->target, ec);
    if (h->failed || ec) {
      // This reuses `ec`, but the result is already set to the failure.
      std::filesystem::remove(h->temp, ec);
      result = MMIOERR_CANNOTWRITE;
    } else {
      // The target has changed on disk, so the resolver's cached paths are dropped.
      win::ClearPathCache();
    }
  }
  delete h;
  return result;
}

// Copies out of the window and reloads it at the current position when it runs out. It stops early
// at the end of the file, or at the end of a memory block. For example, with an 8192-byte window
// and the position at 8190, reading 4 copies 2 bytes, reloads at 8192, then copies 2 more.
LONG mmioRead(HMMIO h, char* out, LONG count) {
  if (!h || !h->readable || count < 0 || (!out && count > 0)) return -1;
  LONG done = 0;
  while (done < count) {
    LONG avail = h->fill - h->next;
    if (avail <= 0) {
      if (h->memory) break;
      // LoadAt writes back dirty bytes first, so a read right after a write sees what was written.
      if (!LoadAt(*h, Position(*h))) return -1;
      // A window that loads 0 bytes is the end of the file; the bytes copied so far are returned.
      if (h->fill == 0) break;
      continue;
    }
    LONG n = std::min(avail, count - done);
    std::memcpy(out + done, h->buf + h->next, static_cast<size_t>(n));
    h->next += n;
    done += n;
  }
  return done;
}

// Copies into the window and grows fill to cover what was written. When the window is full it is
// written back and reloaded at the current position, so a readable file keeps the following bytes
// and overwrites them in place. A memory file stops at the end of its block and returns the short
// count.
LONG mmioWrite(HMMIO h, const char* in, LONG count) {
  if (!h || !h->writable || count < 0 || (!in && count > 0)) return -1;
  LONG done = 0;
  while (done < count) {
    LONG space = h->cap - h->next;
    if (space <= 0) {
      if (h->memory) break;  // a memory file does not grow
      // The next window must end within LONG_MAX.
      if (Position(*h) > LONG_MAX - h->cap || !LoadAt(*h, Position(*h))) return -1;
      continue;
    }
    LONG n = std::min(space, count - done);
    std::memcpy(h->buf + h->next, in + done, static_cast<size_t>(n));
    h->next += n;
    h->fill = std::max(h->fill, h->next);
    h->dirty = true;
    done += n;
  }
  return done;
}

// The target is computed in 64 bits so that base + offset cannot overflow before the range check.
LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  if (!h) return -1;
  int64_t base = 0;
  if (origin == MMIO_SEEK_CUR) {
    base = Position(*h);
  } else if (origin == MMIO_SEEK_END) {
    if (h->memory) {
      base = h->cap;
    } else {
      if (!FlushBuffer(*h) || std::fseek(h->file, 0, SEEK_END) != 0) return -1;
      // After the flush, this is the larger of the stream's length and the end of the window.
      base = std::max<int64_t>(std::ftell(h->file), int64_t{h->bufOffset} + h->fill);
    }
  } else if (origin != MMIO_SEEK_SET) {
    return -1;
  }
  int64_t target = base + offset;
  // A disk file may seek past its end; a later write there extends it. A memory file may go no
  // further than cap.
  if (target < 0 || target > LONG_MAX || (h->memory && target > h->cap)) return -1;
  // A target inside the window, or at its end, only moves next, with no I/O. For example, with
  // bufOffset 8192 and fill 100, a target of 8250 gives next 58.
  if (target >= h->bufOffset && target <= int64_t{h->bufOffset} + h->fill) {
    h->next = static_cast<LONG>(target - h->bufOffset);
  } else {
    if (!FlushBuffer(*h)) return -1;
    h->bufOffset = static_cast<LONG>(target);
    h->next = h->fill = 0;
  }
  return static_cast<LONG>(target);
}

// Writes only into the temporary file; the target is replaced at mmioClose.
UINT mmioFlush(HMMIO h, UINT) {
  if (!h) return MMIOERR_CANNOTWRITE;
  return FlushBuffer(*h) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

// Each pass reads an 8-byte head at the position, plus the form type for "RIFF" and "LIST".
// Without a find flag the first chunk matches. A chunk that does not match is skipped by seeking
// past its data and pad byte, and the search never crosses the end of the parent's data.
UINT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
  if (!h || !ck) return MMIOERR_CHUNKNOTFOUND;
  // Without a parent there is no bound; the search ends when a head can no longer be read.
  const int64_t end = parent ? int64_t{parent->dwDataOffset} + parent->cksize : INT64_MAX;
  for (;;) {
    int64_t at = Position(*h);
    if (at + 8 > end) return MMIOERR_CHUNKNOTFOUND;
    unsigned char head[12];
    if (mmioRead(h, reinterpret_cast<char*>(head), 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    FOURCC id = Le32(head);
    DWORD size = Le32(head + 4);
    FOURCC type = 0;
    bool form = id == FOURCC_RIFF || id == FOURCC_LIST;
    if (form) {
      if (at + 12 > end || mmioRead(h, reinterpret_cast<char*>(head + 8), 4) != 4)
        return MMIOERR_CHUNKNOTFOUND;
      type = Le32(head + 8);
    }
    bool match = true;
    // When more than one find flag is given, the last test here wins.
    if (flags & MMIO_FINDCHUNK) match = id == ck->ckid;
    if (flags & MMIO_FINDRIFF) match = id == FOURCC_RIFF && type == ck->fccType;
    if (flags & MMIO_FINDLIST) match = id == FOURCC_LIST && type == ck->fccType;
    if (match) {
      if (at + 8 > LONG_MAX) return MMIOERR_CHUNKNOTFOUND;
      ck->ckid = id;
      ck->cksize = size;
      ck->fccType = type;
      // dwDataOffset points right after the 8-byte head, so for a form it is the form type; the
      // handle itself stands 4 bytes further on, on the data.
      ck->dwDataOffset = static_cast<DWORD>(at + 8);
      ck->dwFlags = 0;
      return MMSYSERR_NOERROR;
    }
    // For example, a chunk at 12 with size 5 has its data at 20..24 and a pad byte at 25, so the
    // next head is at 12 + 8 + 5 + 1 = 26.
    int64_t behind = at + 8 + size + (size & 1);
    if (behind > end || behind > LONG_MAX) return MMIOERR_CHUNKNOTFOUND;
    if (mmioSeek(h, static_cast<LONG>(behind), MMIO_SEEK_SET) < 0) return MMIOERR_CHUNKNOTFOUND;
  }
}

// A chunk made by mmioCreateChunk (MMIO_DIRTY) takes its size from the current position: the size
// field is patched if it differs, and a pad byte is written if the size is odd. This requires the
// handle to stand at the end of the chunk's data. Any other chunk is left by seeking past its data
// and pad byte.
UINT mmioAscend(HMMIO h, MMCKINFO* ck, UINT) {
  if (!h || !ck) return MMIOERR_CANNOTSEEK;
  if (ck->dwFlags & MMIO_DIRTY) {
    int64_t size = int64_t{Position(*h)} - ck->dwDataOffset;
    if (size < 0 || size > UINT32_MAX) return MMIOERR_CANNOTSEEK;
    if (size != ck->cksize) {
      LONG back = Position(*h);
      // The size field is the 4 bytes just before dwDataOffset; the position is restored
      // afterwards so that the pad byte goes at the end of the data.
      if (mmioSeek(h, static_cast<LONG>(ck->dwDataOffset) - 4, MMIO_SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
      if (!Write32(h, static_cast<uint32_t>(size))) return MMIOERR_CANNOTWRITE;
      if (mmioSeek(h, back, MMIO_SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
      ck->cksize = static_cast<DWORD>(size);
    }
    if (size & 1) {
      char pad = 0;
      if (mmioWrite(h, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
    }
    ck->dwFlags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
  }
  // For example, dwDataOffset 20 with cksize 5 gives 20 + 5 + 1 = 26.
  int64_t behind = int64_t{ck->dwDataOffset} + ck->cksize + (ck->cksize & 1);
  if (behind > LONG_MAX || mmioSeek(h, static_cast<LONG>(behind), MMIO_SEEK_SET) < 0)
    return MMIOERR_CANNOTSEEK;
  return MMSYSERR_NOERROR;
}

// Writes the head at the current position with ck->cksize as it stands, to be corrected by
// mmioAscend. For "RIFF" and "LIST" the form type follows and counts as the first 4 bytes of the
// data.
UINT mmioCreateChunk(HMMIO h, MMCKINFO* ck, UINT flags) {
  if (!h || !ck) return MMIOERR_CANNOTWRITE;
  if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
  // When both create flags are given, "LIST" wins.
  if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
  LONG at = Position(*h);
  if (!Write32(h, ck->ckid) || !Write32(h, ck->cksize)) return MMIOERR_CANNOTWRITE;
  if ((ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) && !Write32(h, ck->fccType))
    return MMIOERR_CANNOTWRITE;
  ck->dwDataOffset = static_cast<DWORD>(at + 8);
  ck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

// Exposes the handle's own buffer. A handle that cannot write gets pchEndWrite at fill, so nothing
// beyond the loaded bytes. lDiskOffset is the end of the window.
UINT mmioGetInfo(HMMIO h, MMIOINFO* info, UINT) {
  if (!h || !info) return MMIOERR_CANNOTREAD;
  info->dwFlags = h->dirty ? MMIO_DIRTY : 0;
  info->fccIOProc = h->memory ? FOURCC_MEM : FOURCC_DOS;
  info->wErrorRet = 0;
  info->cchBuffer = h->cap;
  info->pchBuffer = h->buf;
  info->pchNext = h->buf + h->next;
  info->pchEndRead = h->buf + h->fill;
  info->pchEndWrite = h->buf + (h->writable ? h->cap : h->fill);
  info->lBufOffset = h->bufOffset;
  info->lDiskOffset = h->bufOffset + h->fill;
  return MMSYSERR_NOERROR;
}

// Only pchNext and MMIO_DIRTY are taken back. Written bytes count when the handle can write, and
// fill grows to cover them. Otherwise next is pulled back to fill.
UINT mmioSetInfo(HMMIO h, const MMIOINFO* info, UINT) {
  if (!h || !info) return MMIOERR_CANNOTWRITE;
  if (info->pchNext < h->buf || info->pchNext > h->buf + h->cap) return MMIOERR_CANNOTSEEK;
  h->next = static_cast<LONG>(info->pchNext - h->buf);
  if ((info->dwFlags & MMIO_DIRTY) && h->writable) {
    h->dirty = true;
    h->fill = std::max(h->fill, h->next);
  }
  if (h->next > h->fill) h->next = h->fill;  // nothing was read or written there
  return MMSYSERR_NOERROR;
}

// Takes the caller's record back, then reloads the window at the position; LoadAt writes a dirty
// buffer first. A failed write-back reports MMIOERR_CANNOTWRITE rather than a read error. The
// caller's record is refreshed afterwards.
UINT mmioAdvance(HMMIO h, MMIOINFO* info, UINT flags) {
  if (!h) return MMIOERR_CANNOTREAD;
  if (info) {
    UINT r = mmioSetInfo(h, info, 0);
    if (r != MMSYSERR_NOERROR) return r;
  }
  if ((flags & MMIO_WRITE) && !h->writable) return MMIOERR_CANNOTWRITE;
  if (!(flags & MMIO_WRITE) && !h->readable) return MMIOERR_CANNOTREAD;
  // A memory file's window is the whole block, so there is nothing to load.
  if (!h->memory) {
    if (Position(*h) > LONG_MAX - h->cap) return MMIOERR_CANNOTEXPAND;
    bool wasDirty = h->dirty;
    if (!LoadAt(*h, Position(*h))) return wasDirty && h->failed ? MMIOERR_CANNOTWRITE : MMIOERR_CANNOTREAD;
  }
  if (info) mmioGetInfo(h, info, 0);
  return MMSYSERR_NOERROR;
}

}  // namespace snd
