// The body of the WAVE reader's fuzz target, shared with the regression test
// that runs every kept input through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound/NWave.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// Reads all sample bytes in pieces of `piece` bytes; false when a read fails.
inline bool ReadWave(CNWaveFile& wave, DWORD piece, std::string* out) {
  std::vector<BYTE> buffer(piece);
  for (;;) {
    DWORD read = 0;
    if (FAILED(wave.Read(buffer.data(), piece, &read))) return false;
    if (read == 0) return true;
    if (read > piece) abort();
    out->append(reinterpret_cast<const char*>(buffer.data()), read);
  }
}

// The input is a WAVE file. It is read from memory and from a file in the
// current folder in pieces of different sizes; both reads must agree with
// each other and with the data size. A format that was read is written into
// a new file, which must read back the same.
inline void WaveFile(const uint8_t* data, size_t size) {
  const DWORD piece = size > 0 ? 1 + data[0] % 61 * 97 : 1;

  CNWaveFile memory;
  const HRESULT fromMemory = memory.OpenMemory(data, static_cast<DWORD>(size));
  std::string memoryBytes;
  if (SUCCEEDED(fromMemory)) {
    if (memory.GetFormat() == nullptr) abort();
    if (!ReadWave(memory, piece, &memoryBytes) || memoryBytes.size() != memory.GetSize()) abort();
    std::string again;
    if (FAILED(memory.ResetToData()) || !ReadWave(memory, 65536, &again) || again != memoryBytes) abort();
  }

  FILE* f = win::OpenFile("fuzz.wav", "wb");
  if (f == nullptr) return;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return;
  CNWaveFile file;
  const HRESULT fromFile = file.Open("fuzz.wav", nullptr, WAVEFILE_READ);
  if (SUCCEEDED(fromFile) != SUCCEEDED(fromMemory) && size > 0) abort();
  if (SUCCEEDED(fromFile)) {
    std::string fileBytes;
    if (!ReadWave(file, piece + 4093, &fileBytes) || fileBytes != memoryBytes) abort();

    const SPWaveFormat format = *file.GetFormat();
    {
      CNWaveFile writer;
      if (FAILED(writer.Open("written.wav", &format, WAVEFILE_WRITE)) || FAILED(writer.Close())) abort();
    }
    CNWaveFile back;
    if (FAILED(back.Open("written.wav", nullptr, WAVEFILE_READ))) abort();
    const SPWaveFormat* read = back.GetFormat();
    if (read->head.wFormatTag != format.head.wFormatTag || read->head.nChannels != format.head.nChannels ||
        read->head.nSamplesPerSec != format.head.nSamplesPerSec || read->head.cbSize != format.head.cbSize ||
        read->extra != format.extra || back.GetSize() != 0)
      abort();
  }
}

}  // namespace fuzzbody
