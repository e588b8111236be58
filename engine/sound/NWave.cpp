/*
 * Reads and writes RIFF WAVE files through the Windows multimedia file functions. Reading starts
 * with Open, or OpenMemory for an in-memory copy, then OpenReader. OpenReader runs ReadFormat to
 * decode the "fmt " chunk and ResetToData to find the "data" chunk and stand at its first byte.
 * Read then copies samples straight out of the mmio buffer and counts down the chunk's remaining
 * size; ResetToData rewinds it at any time. Writing creates the file with a "fmt " chunk, a "fact"
 * chunk and an empty "data" chunk, and Close fills in the sizes. All of these share the open
 * handle, m_ckRiff and m_ck.
 */
#include "engine/sound/NWave.h"

#include <algorithm>
#include <cstring>

using namespace snd;

namespace {

// Chunk identifiers built from four characters, in the form the mmio chunk functions compare.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');

// The head of a format as the file stores it (little-endian, 18 bytes, the
// last two only when extra bytes follow).
constexpr LONG kFormatHead = 16;
constexpr LONG kFormatHeadWithExtra = 18;

// A block of bytes with its length, the form in which OpenMemory takes a file.
struct SoundResource {
  const void* bytes;
  DWORD size;
};

// The program's sound resources of a type ("WAVE" or "WAV") by name. Neither
// program carries any, so a name that is not a file is not found.
const SoundResource* FindSoundResource(const char* /*name*/, const char* /*type*/) {
  // Always null, so Open's fallback to resources ends in E_FAIL.
  return nullptr;
}

// Decoding by byte position works whatever the host's byte order is; for example, Le16 of the
// bytes 0x34, 0x12 is 0x1234.
uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Put16 and Put32 are the inverses, writing the low byte first.
void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// True only when all four bytes were written.
bool Write32(HMMIO file, uint32_t v) {
  unsigned char b[4];
  Put32(b, v);
  return mmioWrite(file, reinterpret_cast<const char*>(b), 4) == 4;
}

}  // namespace

CNWaveFile::~CNWaveFile() {
  Close();
}

HRESULT CNWaveFile::Open(const char* fileName, const SPWaveFormat* format, DWORD mode) {
  if (fileName == nullptr) return E_INVALIDARG;
  // Closing first lets one object be reopened. The format and size are cleared so that a failed
  // open keeps nothing of the previous file.
  Close();
  m_pFormat.reset();
  m_dwSize = 0;
  m_dwFlags = mode;

  // Any mode other than WAVEFILE_READ writes, and MMIO_CREATE makes a new empty file.
  if (mode != WAVEFILE_READ) {
    if (format == nullptr) return E_INVALIDARG;
    m_hFile = mmioOpen(fileName, nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    if (m_hFile == nullptr) return E_FAIL;
    if (FAILED(WriteHeader(format))) {
      mmioClose(m_hFile, 0);
      m_hFile = nullptr;
      return E_FAIL;
    }
    // This leaves the file positioned inside a new "data" chunk.
    return ResetToData();
  }

  m_hFile = mmioOpen(fileName, nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (m_hFile == nullptr) {
    // A name that cannot be opened as a file is looked up as a resource, first of type "WAVE" and
    // then "WAV".
    const SoundResource* resource = FindSoundResource(fileName, "WAVE");
    if (resource == nullptr) resource = FindSoundResource(fileName, "WAV");
    if (resource == nullptr) return E_FAIL;
    return OpenMemory(resource->bytes, resource->size);
  }
  return OpenReader();
}

HRESULT CNWaveFile::OpenMemory(const void* bytes, DWORD size) {
  Close();
  m_pFormat.reset();
  m_dwSize = 0;
  m_dwFlags = WAVEFILE_READ;
  // Empty input is refused, and so is input over INT32_MAX bytes, since the mmio buffer length is
  // a LONG.
  if (bytes == nullptr || size == 0 || size > static_cast<DWORD>(INT32_MAX)) return E_FAIL;
  // The bytes are copied, so the memory file does not depend on the caller's buffer; the copy
  // lives until Close.
  m_Memory.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = m_Memory.data();
  info.cchBuffer = static_cast<LONG>(size);
  m_hFile = mmioOpen(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
  if (m_hFile == nullptr) {
    m_Memory.clear();
    return E_FAIL;
  }
  return OpenReader();
}

HRESULT CNWaveFile::OpenReader() {
  // Either failure closes the file, so a failed open never leaves a handle behind.
  if (FAILED(ReadFormat())) {
    Close();
    return E_FAIL;
  }
  if (FAILED(ResetToData())) {
    Close();
    return E_FAIL;
  }
  // The size is the data chunk's length after ResetToData has cut it to the bytes actually
  // present.
  m_dwSize = m_ck.cksize;
  return S_OK;
}

HRESULT CNWaveFile::ReadFormat() {
  if (m_hFile == nullptr) return CO_E_NOTINITIALIZED;
  // Every failure drops the stored format, and the one being built is freed with its unique_ptr.
  auto fail = [this] {
    m_pFormat.reset();
    return E_FAIL;
  };

  // A zeroed chunk with no flags descends into the file's first chunk, whatever it is; only a RIFF
  // chunk of form WAVE is accepted.
  m_ckRiff = MMCKINFO();
  if (mmioDescend(m_hFile, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR) return fail();
  if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != kWave) return fail();

  MMCKINFO ck;
  ck.ckid = kFmt;
  // This searches inside the RIFF chunk for the first "fmt " chunk. A chunk under 16 bytes cannot
  // hold the head and is refused.
  if (mmioDescend(m_hFile, &ck, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail();
  if (ck.cksize < static_cast<DWORD>(kFormatHead)) return fail();

  unsigned char head[kFormatHeadWithExtra] = {};
  if (mmioRead(m_hFile, reinterpret_cast<char*>(head), kFormatHead) != kFormatHead) return fail();
  auto format = std::make_unique<SPWaveFormat>();
  format->head.wFormatTag = Le16(head);
  format->head.nChannels = Le16(head + 2);
  format->head.nSamplesPerSec = Le32(head + 4);
  format->head.nAvgBytesPerSec = Le32(head + 8);
  format->head.nBlockAlign = Le16(head + 12);
  format->head.wBitsPerSample = Le16(head + 14);
  format->head.cbSize = 0;

  // Any other format than PCM carries the size of its extra bytes and then
  // the bytes, inside the chunk. A chunk of only the 16 bytes has none.
  if (format->head.wFormatTag != WAVE_FORMAT_PCM && ck.cksize >= static_cast<DWORD>(kFormatHeadWithExtra)) {
    if (mmioRead(m_hFile, reinterpret_cast<char*>(head + kFormatHead), 2) != 2) return fail();
    const WORD extra = Le16(head + kFormatHead);
    // The check on ck.cksize >= 18 above keeps this subtraction from going below zero. Example: a
    // 50-byte chunk allows up to 32 extra bytes, and an extra size of 33 is refused.
    if (extra > ck.cksize - kFormatHeadWithExtra) return fail();
    format->head.cbSize = extra;
    format->extra.resize(extra);
    if (extra > 0 && mmioRead(m_hFile, reinterpret_cast<char*>(format->extra.data()), extra) != extra)
      return fail();
  }

  // Ascending moves past whatever remains of the chunk, including its pad byte, wherever the reads
  // stopped.
  if (mmioAscend(m_hFile, &ck, 0) != MMSYSERR_NOERROR) return fail();
  // The format is stored only once the whole chunk has been read.
  m_pFormat = std::move(format);
  return S_OK;
}

HRESULT CNWaveFile::ResetToData() {
  if (m_hFile == nullptr) return CO_E_NOTINITIALIZED;

  if (m_dwFlags == WAVEFILE_READ) {
    // The RIFF chunk's dwDataOffset points at its form type; 4 bytes further is the first
    // sub-chunk, where the search for "data" starts.
    if (mmioSeek(m_hFile, static_cast<LONG>(m_ckRiff.dwDataOffset + 4), MMIO_SEEK_SET) == -1) return E_FAIL;
    m_ck = MMCKINFO();
    m_ck.ckid = kData;
    if (mmioDescend(m_hFile, &m_ck, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return E_FAIL;
    // A chunk may claim more bytes than the file holds (a cut-off file):
    // only the bytes there are sample data.
    const LONG end = mmioSeek(m_hFile, 0, MMIO_SEEK_END);
    if (end == -1 || mmioSeek(m_hFile, static_cast<LONG>(m_ck.dwDataOffset), MMIO_SEEK_SET) == -1)
      return E_FAIL;
    // Example: a data chunk at offset 44 that claims 10000 bytes, in a file of 5044 bytes, keeps
    // 5000; a data offset past the file's end gives 0.
    const DWORD present = static_cast<DWORD>(std::max<LONG>(end - static_cast<LONG>(m_ck.dwDataOffset), 0));
    m_ck.cksize = std::min(m_ck.cksize, present);
    return S_OK;
  }

  // In write mode this starts a "data" chunk of size 0 and keeps the buffer state in m_mmioInfoOut
  // for Close.
  m_ck = MMCKINFO();
  m_ck.ckid = kData;
  m_ck.cksize = 0;
  if (mmioCreateChunk(m_hFile, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;
  if (mmioGetInfo(m_hFile, &m_mmioInfoOut, 0) != MMSYSERR_NOERROR) return E_FAIL;
  return S_OK;
}

HRESULT CNWaveFile::Read(BYTE* buffer, DWORD count, DWORD* read) {
  if (m_hFile == nullptr) return CO_E_NOTINITIALIZED;
  if (buffer == nullptr || read == nullptr) return E_INVALIDARG;
  *read = 0;

  MMIOINFO info;
  // Reads copy straight from mmio's own I/O buffer, which this info describes, and refill it with
  // mmioAdvance whenever it runs empty.
  if (mmioGetInfo(m_hFile, &info, 0) != MMSYSERR_NOERROR) return E_FAIL;

  // The remaining size is reduced before copying, so the next Read goes on after these bytes.
  // Example: with 1000 left and a count of 4096, this Read gives 1000 and leaves 0, and the next
  // Read gives 0 bytes with S_OK.
  const DWORD wanted = std::min(count, m_ck.cksize);
  m_ck.cksize -= wanted;
  DWORD done = 0;
  while (done < wanted) {
    if (info.pchNext == info.pchEndRead) {
      if (mmioAdvance(m_hFile, &info, MMIO_READ) != MMSYSERR_NOERROR) return E_FAIL;
      // If advancing brought no new bytes, the file ended inside the chunk.
      if (info.pchNext == info.pchEndRead) return E_FAIL;
    }
    const DWORD n = std::min<DWORD>(wanted - done, static_cast<DWORD>(info.pchEndRead - info.pchNext));
    std::memcpy(buffer + done, info.pchNext, n);
    info.pchNext += n;
    done += n;
  }

  // The advanced pointer is written back so the handle's position matches what was read.
  if (mmioSetInfo(m_hFile, &info, 0) != MMSYSERR_NOERROR) return E_FAIL;
  *read = wanted;
  return S_OK;
}

HRESULT CNWaveFile::Close() {
  if (m_hFile == nullptr) {
    m_Memory.clear();
    // With no handle this returns success in read mode or for an object never opened (flags 0),
    // and CO_E_NOTINITIALIZED in write mode.
    return m_dwFlags == WAVEFILE_READ || m_dwFlags == 0 ? S_OK : CO_E_NOTINITIALIZED;
  }
  HRESULT hr = S_OK;
  if (m_dwFlags != WAVEFILE_READ) {
    // The sizes of "data" and "RIFF" go in at ascending; "fact" gets its
    // sample count, 0 since no samples are ever written.
    m_mmioInfoOut.dwFlags |= MMIO_DIRTY;
    // Marking the buffer dirty makes mmioSetInfo flush the written bytes. Ascending out of "data"
    // and then "RIFF" writes their sizes, and the RIFF chunk is entered again from the file's
    // start to look for "fact".
    if (mmioSetInfo(m_hFile, &m_mmioInfoOut, 0) != MMSYSERR_NOERROR || mmioAscend(m_hFile, &m_ck, 0) != 0 ||
        mmioAscend(m_hFile, &m_ckRiff, 0) != 0 || mmioSeek(m_hFile, 0, MMIO_SEEK_SET) == -1 ||
        mmioDescend(m_hFile, &m_ckRiff, nullptr, 0) != 0) {
      hr = E_FAIL;
    } else {
      m_ck = MMCKINFO();
      m_ck.ckid = kFact;
      // A file without a "fact" chunk is left as it is.
      if (mmioDescend(m_hFile, &m_ck, &m_ckRiff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
        if (!Write32(m_hFile, 0) || mmioAscend(m_hFile, &m_ck, 0) != 0) hr = E_FAIL;
      }
      if (mmioAscend(m_hFile, &m_ckRiff, 0) != 0) hr = E_FAIL;
    }
  }
  // This runs even after a failed step, so the handle is always closed and the object always ends
  // up closed.
  if (mmioClose(m_hFile, 0) != MMSYSERR_NOERROR) hr = E_FAIL;
  m_hFile = nullptr;
  m_Memory.clear();
  return hr;
}

HRESULT CNWaveFile::WriteHeader(const SPWaveFormat* format) {
  if (m_hFile == nullptr) return CO_E_NOTINITIALIZED;
  if (format == nullptr) return E_INVALIDARG;

  m_ckRiff = MMCKINFO();
  // MMIO_CREATERIFF with form WAVE starts the file; the size of 0 is replaced when Close ascends
  // out of the chunk.
  m_ckRiff.fccType = kWave;
  m_ckRiff.cksize = 0;
  if (mmioCreateChunk(m_hFile, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR) return E_FAIL;

  m_ck = MMCKINFO();
  m_ck.ckid = kFmt;
  // 16 is only a starting size; ascending writes the real length, which is 16 for PCM or 18 plus
  // the extra bytes otherwise.
  m_ck.cksize = kFormatHead;
  if (mmioCreateChunk(m_hFile, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;

  const bool pcm = format->head.wFormatTag == WAVE_FORMAT_PCM;
  // The extra count is the smaller of cbSize and the bytes actually held, so nothing past the
  // vector is copied. Example: a cbSize of 32 with 20 bytes held writes 20 bytes and stores 20.
  const WORD extra = pcm ? 0 : static_cast<WORD>(std::min<size_t>(format->head.cbSize, format->extra.size()));
  std::vector<unsigned char> bytes(pcm ? kFormatHead : kFormatHeadWithExtra + extra);
  Put16(&bytes[0], format->head.wFormatTag);
  Put16(&bytes[2], format->head.nChannels);
  Put32(&bytes[4], format->head.nSamplesPerSec);
  Put32(&bytes[8], format->head.nAvgBytesPerSec);
  Put16(&bytes[12], format->head.nBlockAlign);
  Put16(&bytes[14], format->head.wBitsPerSample);
  if (!pcm) {
    Put16(&bytes[16], extra);
    std::copy_n(format->extra.begin(), extra, bytes.begin() + kFormatHeadWithExtra);
  }
  const LONG size = static_cast<LONG>(bytes.size());
  if (mmioWrite(m_hFile, reinterpret_cast<const char*>(bytes.data()), size) != size) return E_FAIL;
  if (mmioAscend(m_hFile, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;

  MMCKINFO fact;
  fact.ckid = kFact;
  fact.cksize = 0;
  if (mmioCreateChunk(m_hFile, &fact, 0) != MMSYSERR_NOERROR) return E_FAIL;
  // A placeholder sample count, which Close overwrites with 0.
  if (!Write32(m_hFile, 0xFFFFFFFFu)) return E_FAIL;
  if (mmioAscend(m_hFile, &fact, 0) != MMSYSERR_NOERROR) return E_FAIL;
  return S_OK;
}
