// The WAVE file reader: parses a RIFF "WAVE" file's format chunk, finds its
// "data" chunk and hands out the sample bytes, from the start as often as
// asked. Files are opened by data path as loose files (never from the data
// archive); a name that is no file is looked up among the program's sound
// resources. A write mode creates a file with its header chunks and an empty
// data chunk.
//
// The reader writes no messages: its result codes tell the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/DirectSound.h"
#include "platform/sound/Mmio.h"
#include "platform/win/WinTypes.h"

// A wave format as the "fmt " chunk holds it: the 18-byte head and, for any
// format other than PCM, head.cbSize extra bytes.
struct SPWaveFormat {
  snd::WAVEFORMATEX head;
  std::vector<uint8_t> extra;
};

constexpr DWORD WAVEFILE_READ = 1;
constexpr DWORD WAVEFILE_WRITE = 2;

class CNWaveFile {
 public:
  CNWaveFile() = default;
  // Close, then the format goes.
  ~CNWaveFile();
  CNWaveFile(const CNWaveFile&) = delete;
  CNWaveFile& operator=(const CNWaveFile&) = delete;

  // Mode WAVEFILE_READ opens a file (or sound resource) for reading; any
  // other mode creates the file with `format` for writing. S_OK, E_FAIL or
  // E_INVALIDARG.
  HRESULT Open(const char* fileName, const SPWaveFormat* format, DWORD mode);
  // Opens a copy of the bytes of a WAVE file for reading, as a memory file
  // (the way a sound resource is read).
  HRESULT OpenMemory(const void* bytes, DWORD size);
  HRESULT Close();

  // Reads the "fmt " chunk of the open file into the format.
  HRESULT ReadFormat();
  // Reading: stands on the first sample byte again. Writing: creates the
  // "data" chunk.
  HRESULT ResetToData();
  // Copies up to `count` of the sample bytes still to be read; at the end of
  // the data every read gives 0 bytes and succeeds.
  HRESULT Read(BYTE* buffer, DWORD count, DWORD* read);
  HRESULT WriteHeader(const SPWaveFormat* format);

  // The format read, or null before a file was read.
  const SPWaveFormat* GetFormat() const { return m_pFormat.get(); }
  // The data size in bytes taken when the file was opened.
  DWORD GetSize() const { return m_dwSize; }

 private:
  HRESULT OpenReader();

  std::unique_ptr<SPWaveFormat> m_pFormat;
  snd::HMMIO m_hFile = nullptr;
  snd::MMCKINFO m_ck;      // while reading: the "data" chunk, its size = bytes still to read
  DWORD m_dwSize = 0;      // the "data" chunk's size
  snd::MMCKINFO m_ckRiff;  // the enclosing "RIFF" chunk
  snd::MMIOINFO m_mmioInfoOut;
  DWORD m_dwFlags = 0;
  std::vector<char> m_Memory;  // the bytes of a memory file
};
