// RIFF files in the shape of the Windows multimedia file I/O calls: open a
// file by its data path or a block of memory, descend into chunks ("RIFF"
// with its form type, "fmt ", "data", ...), read, write, seek, ascend, and
// reach the I/O buffer directly (mmioGetInfo, mmioAdvance, mmioSetInfo).
//
// Here:
// - Files are opened by data path through the resolver (loose files only,
//   any letter case). Every file is buffered (MMIO_DEFAULTBUFFER bytes).
// - A file opened for writing (MMIO_CREATE, or MMIO_READWRITE) is written to
//   a temporary file beside it and replaces the old file only when
//   mmioClose succeeds: a failed or abandoned write leaves the old file.
// - A memory file (MMIOINFO.fccIOProc = FOURCC_MEM over pchBuffer and
//   cchBuffer bytes) is the caller's block itself; it does not grow.
// - Chunk sizes are taken as the file gives them: a chunk may claim more
//   bytes than the file holds, and reads then end early at the end of file.
//   A search never leaves its parent chunk and stops at the end of file.
#pragma once

#include "platform/win/WinTypes.h"

namespace snd {

using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | static_cast<FOURCC>(static_cast<BYTE>(b)) << 8 |
         static_cast<FOURCC>(static_cast<BYTE>(c)) << 16 | static_cast<FOURCC>(static_cast<BYTE>(d)) << 24;
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

// Open flags.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_CREATE = 0x00001000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// I/O buffer state.
constexpr DWORD MMIO_DIRTY = 0x10000000;
// mmioDescend / mmioCreateChunk.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
constexpr UINT MMIO_CREATERIFF = 0x0020;
constexpr UINT MMIO_CREATELIST = 0x0040;

constexpr LONG MMIO_DEFAULTBUFFER = 8192;

// Results.
constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMIOERR_FILENOTFOUND = 257;
constexpr UINT MMIOERR_OUTOFMEMORY = 258;
constexpr UINT MMIOERR_CANNOTOPEN = 259;
constexpr UINT MMIOERR_CANNOTCLOSE = 260;
constexpr UINT MMIOERR_CANNOTREAD = 261;
constexpr UINT MMIOERR_CANNOTWRITE = 262;
constexpr UINT MMIOERR_CANNOTSEEK = 263;
constexpr UINT MMIOERR_CANNOTEXPAND = 264;
constexpr UINT MMIOERR_CHUNKNOTFOUND = 265;
constexpr UINT MMIOERR_UNBUFFERED = 266;

// mmioSeek origins (the C library's values).
constexpr int MMIO_SEEK_SET = 0;
constexpr int MMIO_SEEK_CUR = 1;
constexpr int MMIO_SEEK_END = 2;

// The I/O buffer as the caller sees it: bytes from pchNext up to pchEndRead
// are the file's next bytes; writing up to pchEndWrite is allowed when the
// caller sets MMIO_DIRTY before handing the record back.
struct MMIOINFO {
  DWORD dwFlags = 0;
  FOURCC fccIOProc = 0;
  UINT wErrorRet = 0;
  LONG cchBuffer = 0;
  char* pchBuffer = nullptr;
  char* pchNext = nullptr;
  char* pchEndRead = nullptr;
  char* pchEndWrite = nullptr;
  LONG lBufOffset = 0;
  LONG lDiskOffset = 0;
};

struct MMCKINFO {
  FOURCC ckid = 0;
  DWORD cksize = 0;
  FOURCC fccType = 0;
  DWORD dwDataOffset = 0;  // the first byte after the chunk's 8-byte head
  DWORD dwFlags = 0;       // MMIO_DIRTY: made by mmioCreateChunk, size written at ascend
};

struct MmioFile;
using HMMIO = MmioFile*;

// Null on failure; the reason is in info->wErrorRet when info is given.
HMMIO mmioOpen(const char* name, MMIOINFO* info, DWORD flags);
// Writes what is pending; for a written file, puts it in place.
UINT mmioClose(HMMIO file, UINT flags);
// Bytes read (0 at the end), -1 on failure.
LONG mmioRead(HMMIO file, char* buffer, LONG count);
// Bytes written, -1 on failure.
LONG mmioWrite(HMMIO file, const char* buffer, LONG count);
// The new position, -1 on failure.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
UINT mmioFlush(HMMIO file, UINT flags);

// Reads the chunk head at the current position (with MMIO_FINDCHUNK,
// MMIO_FINDRIFF or MMIO_FINDLIST: the first chunk from here on that matches
// ck->ckid or ck->fccType), and stands on its data (after the form type of
// a "RIFF" or "LIST" chunk).
UINT mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
// Stands behind the chunk (and its pad byte). For a chunk made by
// mmioCreateChunk, first writes its real size and the pad byte.
UINT mmioAscend(HMMIO file, MMCKINFO* ck, UINT flags);
UINT mmioCreateChunk(HMMIO file, MMCKINFO* ck, UINT flags);

UINT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT flags);
UINT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT flags);
// Takes the caller's record back (as mmioSetInfo), writes the buffer if it
// is dirty and fills it with the next bytes of the file. At the end of the
// file it succeeds with pchNext == pchEndRead.
UINT mmioAdvance(HMMIO file, MMIOINFO* info, UINT flags);

}  // namespace snd
