// The WAVE reader on files made here: formats, chunk layouts, reads in
// pieces, damaged files, and the write mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/NWave.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace soundtest;

// Byte i is i*7+3 cut to one byte; since 7 and 256 share no factor, the pattern repeats only every
// 256 bytes, so a dropped, repeated or shifted byte breaks the comparison.
std::string Bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 3));
  return s;
}

// Each test gets its own folder. Open writes the bytes under one fixed name and opens them for
// reading with no format given, because the reader takes the format from the file.
class WaveFile : public ::testing::Test {
 protected:
  HRESULT Open(const std::string& bytes) {
    folder_.Write("Data/Sounds/test.wav", bytes);
    return wave_.Open("Data\\Sounds\\test.wav", nullptr, WAVEFILE_READ);
  }

  // Reads everything in pieces of `piece` bytes.
  std::string ReadAll(DWORD piece) {
    std::string got;
    std::vector<BYTE> buffer(piece);
    for (;;) {
      // Starts at a value that no piece returns, so a Read that leaves the count unset fails the
      // comparison.
      DWORD read = 12345;
      EXPECT_EQ(wave_.Read(buffer.data(), piece, &read), S_OK);
      // A count of zero marks the end, and Read returns S_OK there as well.
      if (read == 0) break;
      got.append(reinterpret_cast<const char*>(buffer.data()), read);
    }
    return got;
  }

  testsupport::TempFolder folder_;
  CNWaveFile wave_;
};

TEST_F(WaveFile, ReadsAPcmFileInPiecesOfAnySize) {
  // Larger than the I/O buffer, so reads cross its end.
  const std::string samples = Bytes(20001);
  // Stereo 8-bit at 22050 gives a block align of 2 and 44100 bytes per second. The odd 20001 bytes
  // make Chunk add a pad byte, which GetSize must not count.
  ASSERT_EQ(Open(PcmWave(samples, 2, 22050, 8)), S_OK);
  const SPWaveFormat* f = wave_.GetFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->head.wFormatTag, 1);
  EXPECT_EQ(f->head.nChannels, 2);
  EXPECT_EQ(f->head.nSamplesPerSec, 22050u);
  EXPECT_EQ(f->head.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(f->head.nBlockAlign, 2);
  EXPECT_EQ(f->head.wBitsPerSample, 8);
  EXPECT_EQ(f->head.cbSize, 0);
  EXPECT_TRUE(f->extra.empty());
  EXPECT_EQ(wave_.GetSize(), 20001u);

  // The pieces range from 1 and 7 bytes, through sizes around the I/O buffer, to more than the
  // whole data; ResetToData rewinds to the first sample each time.
  for (DWORD piece : {1u, 7u, 4096u, 8192u, 9999u, 20001u, 50000u}) {
    ASSERT_EQ(wave_.ResetToData(), S_OK);
    EXPECT_EQ(ReadAll(piece), samples) << piece;
    // At the end, reads give nothing and succeed.
    BYTE b = 0;
    DWORD read = 1;
    EXPECT_EQ(wave_.Read(&b, 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
  }
}

TEST_F(WaveFile, SkipsTheRestOfALongFormatChunkAndOtherChunks) {
  const std::string samples = Bytes(100);
  const std::string wave = Riff(
      "WAVE", Chunk("LIST", "INFOjunk") + Chunk("fmt ", PcmFormat(1, 11025, 16) + std::string("\0\0xyz", 5)) +
                  Chunk("fact", "abcd") + Chunk("data", samples) + Chunk("cue ", "tail"));
  ASSERT_EQ(Open(wave), S_OK);
  EXPECT_EQ(wave_.GetFormat()->head.nSamplesPerSec, 11025u);
  // cbSize is read from the two zero bytes, and the rest is skipped, not kept.
  EXPECT_EQ(wave_.GetFormat()->head.cbSize, 0);
  EXPECT_EQ(wave_.GetSize(), 100u);
  EXPECT_EQ(ReadAll(64), samples);
}

TEST_F(WaveFile, OtherFormatsKeepTheirExtraBytes) {
  // An ADPCM-like format: tag 2, 32 extra bytes.
  std::string fmt;
  Put16(fmt, 2);
  Put16(fmt, 1);
  Put32(fmt, 22050);
  Put32(fmt, 11100);
  Put16(fmt, 512);
  Put16(fmt, 4);
  // cbSize is 32, which matches the 32 bytes appended below.
  Put16(fmt, 32);
  const std::string extra = Bytes(32);
  ASSERT_EQ(Open(Riff("WAVE", Chunk("fmt ", fmt + extra) + Chunk("data", Bytes(512)))), S_OK);
  const SPWaveFormat* f = wave_.GetFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->head.wFormatTag, 2);
  EXPECT_EQ(f->head.nBlockAlign, 512);
  EXPECT_EQ(f->head.cbSize, 32);
  // The extra bytes come back verbatim.
  EXPECT_EQ(std::string(f->extra.begin(), f->extra.end()), extra);
  EXPECT_EQ(wave_.GetSize(), 512u);
}

TEST_F(WaveFile, DamagedFilesDoNotOpen) {
  // 14 of the 16 bytes.
  std::string shortFormat = PcmFormat(1, 22050, 16).substr(0, 14);
  std::string extraTooLong;
  Put16(extraTooLong, 2);
  extraTooLong += PcmFormat(1, 22050, 16).substr(2);
  Put16(extraTooLong, 40);  // 40 extra bytes claimed, 4 there
  extraTooLong += "abcd";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In "format cut off", a 12-byte RIFF head is followed by an fmt id that claims 16 bytes, with
  // only 2 present. In "data chunk outside the RIFF chunk", the data lies past the RIFF chunk's
  // declared end.
  const Case cases[] = {
      {"empty file", ""},
      {"not RIFF", Chunk("RIFX", "WAVE" + Chunk("fmt ", PcmFormat(1, 22050, 16)) + Chunk("data", "abcd"))},
      {"RIFF but not WAVE", Riff("AVI ", Chunk("fmt ", PcmFormat(1, 22050, 16)) + Chunk("data", "abcd"))},
      {"no format chunk", Riff("WAVE", Chunk("data", "abcd"))},
      {"format chunk too short", Riff("WAVE", Chunk("fmt ", shortFormat) + Chunk("data", "abcd"))},
      {"format cut off", Riff("WAVE", "").substr(0, 12) + "fmt " + std::string("\x10\0\0\0\1\0", 6)},
      {"extra bytes beyond the chunk", Riff("WAVE", Chunk("fmt ", extraTooLong) + Chunk("data", "abcd"))},
      {"no data chunk", Riff("WAVE", Chunk("fmt ", PcmFormat(1, 22050, 16)))},
      {"data chunk outside the RIFF chunk",
       Riff("WAVE", Chunk("fmt ", PcmFormat(1, 22050, 16))) + Chunk("data", "abcd")},
      {"head cut off", "RIFF\x10\0"},
  };
  for (const Case& c : cases) {
    // One reader serves every case; each failed Open leaves GetSize at 0 and makes Read refuse as
    // not initialized.
    EXPECT_EQ(Open(c.bytes), E_FAIL) << c.what;
    EXPECT_EQ(wave_.GetSize(), 0u) << c.what;
    BYTE b = 0;
    DWORD read = 1;
    EXPECT_EQ(wave_.Read(&b, 1, &read), CO_E_NOTINITIALIZED) << c.what;
  }
}

TEST_F(WaveFile, ACutOffDataChunkHoldsTheBytesThatAreThere) {
  const std::string samples = Bytes(600);
  // The data chunk claims 100000 bytes, but only 600 are present.
  std::string wave = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 22050, 16)) + Chunk("data", samples, 100000));
  ASSERT_EQ(Open(wave), S_OK);
  // The size is cut down to the bytes that are actually in the file.
  EXPECT_EQ(wave_.GetSize(), 600u);
  EXPECT_EQ(ReadAll(256), samples);
}

TEST_F(WaveFile, MissingFilesAndBadArguments) {
  // A null name is an invalid argument and an absent file gives E_FAIL; with no successful Open,
  // GetFormat is null and Read and ResetToData return CO_E_NOTINITIALIZED.
  EXPECT_EQ(wave_.Open(nullptr, nullptr, WAVEFILE_READ), E_INVALIDARG);
  EXPECT_EQ(wave_.Open("Data\\Sounds\\none.wav", nullptr, WAVEFILE_READ), E_FAIL);
  EXPECT_EQ(wave_.GetFormat(), nullptr);
  BYTE b = 0;
  DWORD read = 0;
  EXPECT_EQ(wave_.Read(&b, 1, &read), CO_E_NOTINITIALIZED);
  EXPECT_EQ(wave_.ResetToData(), CO_E_NOTINITIALIZED);

  ASSERT_EQ(Open(PcmWave("abcd")), S_OK);
  // Even after a successful Open, a null buffer or a null count is refused.
  EXPECT_EQ(wave_.Read(nullptr, 1, &read), E_INVALIDARG);
  EXPECT_EQ(wave_.Read(&b, 1, nullptr), E_INVALIDARG);
}

TEST_F(WaveFile, NamesAreFoundInAnyLetterCase) {
  // The folders and the file are written in different letter cases from the name that is asked
  // for.
  folder_.Write("data/sounds/Shot.WAV", PcmWave("abcd"));
  EXPECT_EQ(wave_.Open("Data\\Sounds\\shot.wav", nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(wave_.GetSize(), 4u);
}

TEST_F(WaveFile, MemoryFilesReadLikeFiles) {
  const std::string samples = Bytes(3000);
  const std::string wave = PcmWave(samples);
  ASSERT_EQ(wave_.OpenMemory(wave.data(), static_cast<DWORD>(wave.size())), S_OK);
  EXPECT_EQ(wave_.GetSize(), 3000u);
  EXPECT_EQ(ReadAll(1000), samples);
  // Zero bytes fail, and so do 20 bytes, which stop after the RIFF head and the format chunk's id
  // and size.
  EXPECT_EQ(wave_.OpenMemory(wave.data(), 0), E_FAIL);
  EXPECT_EQ(wave_.OpenMemory(wave.data(), 20), E_FAIL);
}

TEST_F(WaveFile, WriteModeMakesTheHeaderAndAnEmptyDataChunk) {
  SPWaveFormat pcm;
  pcm.head.wFormatTag = 1;
  pcm.head.nChannels = 2;
  pcm.head.nSamplesPerSec = 44100;
  pcm.head.nAvgBytesPerSec = 176400;
  pcm.head.nBlockAlign = 4;
  pcm.head.wBitsPerSample = 16;
  // Creates the Data/Sounds folder; the last case shows that opening for writing fails where no
  // folder exists.
  folder_.Write("Data/Sounds/other.txt", "");
  {
    CNWaveFile writer;
    ASSERT_EQ(writer.Open("Data\\Sounds\\made.wav", &pcm, WAVEFILE_WRITE), S_OK);
    ASSERT_EQ(writer.Close(), S_OK);
  }
  // Close writes the 16-byte PCM format, a zeroed 4-byte fact chunk and an empty data chunk, byte
  // for byte.
  const std::string expected = Riff("WAVE", Chunk("fmt ", PcmFormat(2, 44100, 16)) +
                                                Chunk("fact", std::string(4, '\0')) + Chunk("data", ""));
  EXPECT_EQ(folder_.Read("Data/Sounds/made.wav"), expected);
  ASSERT_EQ(wave_.Open("Data\\Sounds\\made.wav", nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(wave_.GetSize(), 0u);
  EXPECT_EQ(wave_.GetFormat()->head.nBlockAlign, 4);

  SPWaveFormat other = pcm;
  other.head.wFormatTag = 2;
  // cbSize 6 with six extra bytes; the file written below keeps both, and they read back
  // unchanged.
  other.head.cbSize = 6;
  other.extra = {1, 2, 3, 4, 5, 6};
  {
    CNWaveFile writer;
    ASSERT_EQ(writer.Open("Data\\Sounds\\other.wav", &other, WAVEFILE_WRITE), S_OK);
  }  // closed by the destructor
  ASSERT_EQ(wave_.Open("Data\\Sounds\\other.wav", nullptr, WAVEFILE_READ), S_OK);
  EXPECT_EQ(wave_.GetFormat()->head.cbSize, 6);
  EXPECT_EQ(wave_.GetFormat()->extra, other.extra);

  CNWaveFile writer;
  // Write mode needs a format to write.
  EXPECT_EQ(writer.Open("Data\\Sounds\\none.wav", nullptr, WAVEFILE_WRITE), E_INVALIDARG);
  EXPECT_EQ(writer.Open("No\\Such\\Folder\\x.wav", &pcm, WAVEFILE_WRITE), E_FAIL);
}

}  // namespace
