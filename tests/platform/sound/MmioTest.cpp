// RIFF files through the multimedia-I/O-shaped calls, used the way the WAVE
// reader uses them: find "RIFF"/"WAVE", read "fmt ", find "data", read the
// samples through the I/O buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/Mmio.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace snd;
using Bytes = std::vector<unsigned char>;

// Appends the low 16 bits of v as two little-endian bytes, the byte order of every RIFF size and
// format field built here.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutId(Bytes& b, const char* id) {
  b.insert(b.end(), id, id + 4);
}

// One chunk to be written by Riff. The body is always written whole; only the size field can be
// made to disagree with it.
struct Chunk {
  Chunk(std::string i, Bytes b, std::optional<uint32_t> claimed = std::nullopt)
      : id(std::move(i)), body(std::move(b)), claimedSize(claimed) {}
  std::string id;
  Bytes body;
  std::optional<uint32_t> claimedSize;  // a size other than the body's
};

// Builds a complete RIFF image: the outer id, a 32-bit size, the form type, then each chunk as id,
// size and body. The riff parameter lets a case replace the outer id with something that is not
// "RIFF".
Bytes Riff(const char* form, const std::vector<Chunk>& chunks, const char* riff = "RIFF") {
  Bytes inner;
  PutId(inner, form);
  for (const Chunk& c : chunks) {
    PutId(inner, c.id.c_str());
    // A claimed size replaces only the size field, so a chunk can report more bytes than it holds,
    // as the refusal cases need.
    Put32(inner, c.claimedSize.value_or(static_cast<uint32_t>(c.body.size())));
    inner.insert(inner.end(), c.body.begin(), c.body.end());
    // Odd bodies get one zero pad byte that is not counted in the chunk's own size but is counted
    // in the outer size. For example, 20011 samples take 20012 bytes.
    if (c.body.size() & 1) inner.push_back(0);
  }
  Bytes file;
  PutId(file, riff);
  // The outer size covers the form type and all chunks with their pads, not the 8-byte "RIFF"+size
  // header itself.
  Put32(file, static_cast<uint32_t>(inner.size()));
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

// Builds a format chunk body: 16 fixed bytes, then an optional 16-bit count of extra bytes, then
// the extra bytes. Leaving out the count while passing extra gives a PCM chunk longer than 16
// bytes.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra = {},
          bool withExtraSize = false) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Byte rate and block align are derived from the other fields. For example, 22050 Hz, mono, 16
  // bits gives 44100 bytes per second and a block of 2.
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  if (withExtraSize) Put16(b, static_cast<uint16_t>(extra.size()));
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

Bytes Samples(size_t n) {
  Bytes b(n);
  // The pattern i*7+3 wraps modulo 256, so data read from a shifted offset or repeated from a
  // buffer does not compare equal.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

// What the WAVE reader takes from a file.
struct Wave {
  uint16_t tag = 0, channels = 0, bits = 0, extraSize = 0;
  uint32_t rate = 0;
  Bytes extra;
  uint32_t dataSize = 0;
  Bytes data;
};

// The WAVE reader's steps over an open file; nothing when the file is not a
// usable WAVE file. Reads the samples in pieces of `piece` bytes through
// the I/O buffer.
std::optional<Wave> ReadWave(HMMIO h, size_t piece) {
  // The first descent has no parent and no search flag, so it takes whatever chunk starts the
  // file. Its id and form type are then checked by hand.
  MMCKINFO riff;
  if (mmioDescend(h, &riff, nullptr, 0) != MMSYSERR_NOERROR) return std::nullopt;
  if (riff.ckid != FOURCC_RIFF || riff.fccType != mmioFOURCC('W', 'A', 'V', 'E')) return std::nullopt;
  MMCKINFO ck;
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  // Searching with the RIFF chunk as parent finds "fmt " wherever it sits among the chunks,
  // skipping others such as "LIST" and "fact". A format body under 16 bytes is refused.
  if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || ck.cksize < 16) return std::nullopt;
  unsigned char head[16];
  if (mmioRead(h, reinterpret_cast<char*>(head), 16) != 16) return std::nullopt;
  Wave w;
  // Fields are taken little-endian from fixed offsets. Bytes 8 to 13 (byte rate and block align)
  // are not kept.
  w.tag = static_cast<uint16_t>(head[0] | head[1] << 8);
  w.channels = static_cast<uint16_t>(head[2] | head[3] << 8);
  w.rate = static_cast<uint32_t>(head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24);
  w.bits = static_cast<uint16_t>(head[14] | head[15] << 8);
  // Only non-PCM tags read the 16-bit extra-size field and then that many bytes. Either read
  // coming up short refuses the file.
  if (w.tag != 1) {
    unsigned char es[2];
    if (mmioRead(h, reinterpret_cast<char*>(es), 2) != 2) return std::nullopt;
    w.extraSize = static_cast<uint16_t>(es[0] | es[1] << 8);
    w.extra.resize(w.extraSize);
    if (mmioRead(h, reinterpret_cast<char*>(w.extra.data()), w.extraSize) != w.extraSize) return std::nullopt;
  }
  // Ascending moves past the whole "fmt " chunk and its pad, however much of it was read. This is
  // how a 20-byte PCM format chunk has its last 4 bytes skipped.
  if (mmioAscend(h, &ck, 0) != MMSYSERR_NOERROR) return std::nullopt;
  // Back to the start of the form's chunks, then find "data".
  if (mmioSeek(h, static_cast<LONG>(riff.dwDataOffset + 4), MMIO_SEEK_SET) < 0) return std::nullopt;
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return std::nullopt;
  w.dataSize = ck.cksize;

  // Chunked reads through the I/O buffer.
  MMIOINFO info;
  // From here until mmioSetInfo, the loop works on the copied buffer pointers directly. It calls
  // only mmioAdvance to refill the buffer when pchNext reaches pchEndRead.
  if (mmioGetInfo(h, &info, 0) != MMSYSERR_NOERROR) return std::nullopt;
  uint32_t left = ck.cksize;
  // Takes the chunk in pieces of at most `piece` bytes and stops on the first empty piece. For
  // example, with piece 7 and 20011 bytes there are 2858 full pieces, one of 5, then one of 0.
  for (;;) {
    size_t m = std::min<size_t>(piece, left);
    left -= static_cast<uint32_t>(m);
    for (size_t i = 0; i < m; ++i) {
      if (info.pchNext == info.pchEndRead) {
        // An advance that succeeds but still leaves the buffer empty means there is nothing left
        // to read.
        if (mmioAdvance(h, &info, MMIO_READ) != MMSYSERR_NOERROR || info.pchNext == info.pchEndRead)
          return std::nullopt;  // the file ends inside its data
      }
      w.data.push_back(static_cast<unsigned char>(*info.pchNext++));
    }
    if (m == 0) break;
  }
  // Hands the advanced pointers back, so the handle's position matches what was consumed before it
  // is closed.
  if (mmioSetInfo(h, &info, 0) != MMSYSERR_NOERROR) return std::nullopt;
  return w;
}

std::optional<Wave> ReadWaveFile(const char* name, size_t piece = 1000) {
  // MMIO_ALLOCBUF gives the handle an I/O buffer, which the pointer loop in ReadWave needs.
  HMMIO h = mmioOpen(name, nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (!h) return std::nullopt;
  auto w = ReadWave(h, piece);
  // The handle is closed, and the close checked, even when the read was refused.
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  return w;
}

// The byte vector is taken by value, so the memory block that pchBuffer points into stays alive
// until after mmioClose.
std::optional<Wave> ReadWaveMemory(Bytes bytes, size_t piece = 1000) {
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<char*>(bytes.data());
  info.cchBuffer = static_cast<LONG>(bytes.size());
  // A null name together with FOURCC_MEM opens the caller's block as the file.
  HMMIO h = mmioOpen(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
  if (!h) return std::nullopt;
  auto w = ReadWave(h, piece);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  return w;
}

class Mmio : public ::testing::Test {
 protected:
  testsupport::TempFolder folder_;
};

TEST_F(Mmio, ReadsPcmInPiecesOfAnySize) {
  Bytes samples = Samples(20011);  // more than two I/O buffers, odd length
  folder_.Write("Data/Sounds/Shot.wav", Riff("WAVE", {{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", samples}}));
  // Piece sizes span 1 byte, sizes on and just past the 4096 and 8192 boundaries, the exact data
  // length, and more than the data. The min in ReadWave caps 100000 at what is left.
  for (size_t piece : {1, 7, 4096, 8192, 8193, 20011, 100000}) {
    // The name differs from the written path in case and uses backslashes; opening it is expected
    // to find the same file.
    auto w = ReadWaveFile("DATA\\sounds\\shot.WAV", piece);
    ASSERT_TRUE(w) << piece;
    EXPECT_EQ(w->tag, 1);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->rate, 22050u);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->dataSize, samples.size());
    EXPECT_EQ(w->data, samples) << piece;
  }
}

TEST_F(Mmio, ReadsTheSameFromMemory) {
  Bytes samples = Samples(9000);
  auto w = ReadWaveMemory(Riff("WAVE", {{"fmt ", Fmt(1, 2, 44100, 8)}, {"data", samples}}), 333);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->channels, 2);
  EXPECT_EQ(w->data, samples);
}

TEST_F(Mmio, FormatChunksLongerThanSixteenBytesAndOtherChunksAreSkipped) {
  Bytes samples = Samples(101);
  // Four extra bytes with no size field make a 20-byte PCM format chunk, whose tail the reader
  // must skip.
  Bytes fmt = Fmt(1, 1, 11025, 8, {0, 0, 0xAA, 0xBB}, false);
  auto w = ReadWaveMemory(
      Riff("WAVE", {{"LIST", Bytes(33, 'x')}, {"fmt ", fmt}, {"fact", Bytes(4, 1)}, {"data", samples}}));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rate, 11025u);
  EXPECT_EQ(w->data, samples);
}

TEST_F(Mmio, NonPcmFormatsCarryTheirExtraBytes) {
  Bytes extra = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  // With the size field the format chunk is 16 + 2 + 32 = 50 bytes, and tag 2 makes the reader
  // take the extra bytes.
  auto w = ReadWaveMemory(Riff("WAVE", {{"fmt ", Fmt(2, 1, 22050, 4, extra, true)}, {"data", Samples(64)}}));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->tag, 2);
  EXPECT_EQ(w->extraSize, extra.size());
  EXPECT_EQ(w->extra, extra);
}

TEST_F(Mmio, BadFilesAreRefused) {
  Bytes fmt = Fmt(1, 1, 22050, 16);
  Bytes good = Riff("WAVE", {{"fmt ", fmt}, {"data", Samples(100)}});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not RIFF", Riff("WAVE", {{"fmt ", fmt}, {"data", Samples(100)}}, "RIFX")},
      {"not WAVE", Riff("AVI ", {{"fmt ", fmt}, {"data", Samples(100)}})},
      {"no fmt", Riff("WAVE", {{"data", Samples(100)}})},
      {"no data", Riff("WAVE", {{"fmt ", fmt}})},
      {"short fmt", Riff("WAVE", {{"fmt ", Bytes(fmt.begin(), fmt.begin() + 12)}, {"data", Samples(10)}})},
      {"extra bytes cut off",
       Riff("WAVE", {{"fmt ", Fmt(2, 1, 22050, 4, {}, false)}, {"data", Samples(10)}})},
      {"data claims more than there is", Riff("WAVE", {{"fmt ", fmt}, {"data", Samples(100), 5000}})},
      {"fmt claims more than the form", Riff("WAVE", {{"fmt ", fmt, 0x7FFFFFF0}, {"data", Samples(10)}})},
      {"chunk size at the top of the range", Riff("WAVE", {{"junk", {}, 0xFFFFFFFF}, {"fmt ", fmt}})},
  };
  // The good file is 12 + 8 + 16 + 8 + 100 = 144 bytes. Every third prefix from 0 to 141 bytes is
  // refused.
  for (size_t cut = 0; cut + 1 < good.size(); cut += 3)
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
  for (const Case& c : cases) {
    // Each case goes through both the memory and the disk paths, and both must refuse it.
    EXPECT_FALSE(ReadWaveMemory(c.bytes)) << c.what << " " << c.bytes.size();
    folder_.Write("bad.wav", c.bytes);
    EXPECT_FALSE(ReadWaveFile("bad.wav")) << c.what << " " << c.bytes.size();
  }
}

TEST_F(Mmio, MissingFilesAndArchiveOnlyNamesDoNotOpen) {
  MMIOINFO info;
  EXPECT_EQ(mmioOpen("Data\\Sounds\\none.wav", &info, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  // A failed open reports its reason through wErrorRet of the passed MMIOINFO.
  EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
  // With no name and no FOURCC_MEM there is nothing to open.
  EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
  MMIOINFO mem;
  mem.fccIOProc = FOURCC_MEM;
  EXPECT_EQ(mmioOpen(nullptr, &mem, MMIO_READ), nullptr);  // no block
}

// A WAVE file written the way the reader's write mode writes one, including
// samples put straight into the I/O buffer, then read back.
TEST_F(Mmio, WritesChunksWithTheirSizesAndPutsTheFileInPlaceAtClose) {
  folder_.Write("Out/old.wav", "old contents");
  // Opens an existing file under a different case and separators. The old contents must survive
  // until mmioClose, as checked below.
  HMMIO h = mmioOpen("out\\OLD.wav", nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff;
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  // MMIO_CREATERIFF writes the outer header with the form type from riff.fccType. The real size is
  // filled in by the mmioAscend on riff.
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  MMCKINFO ck;
  ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ck.cksize = 16;
  ASSERT_EQ(mmioCreateChunk(h, &ck, 0), MMSYSERR_NOERROR);
  Bytes fmt = Fmt(1, 1, 8000, 8);
  ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(fmt.data()), 16), 16);
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // The data chunk starts with size 0, and ascending must write the count actually written: 10001,
  // as checked below.
  ck.cksize = 0;
  ASSERT_EQ(mmioCreateChunk(h, &ck, 0), MMSYSERR_NOERROR);

  Bytes samples = Samples(10001);
  MMIOINFO info;
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  for (unsigned char s : samples) {
    // When the buffer is full, it is marked dirty before advancing so its contents are written out
    // and a fresh buffer is handed back.
    if (info.pchNext == info.pchEndWrite) {
      info.dwFlags |= MMIO_DIRTY;
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
    }
    *info.pchNext++ = static_cast<char>(s);
  }
  // The last, partly filled buffer must be marked dirty too, or its bytes are not written by
  // mmioSetInfo.
  info.dwFlags |= MMIO_DIRTY;
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, samples.size());
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(folder_.Read("Out/old.wav"), "old contents");  // nothing in place before the close
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  auto w = ReadWaveFile("Out\\old.wav", 999);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rate, 8000u);
  EXPECT_EQ(w->data, samples);
  std::string file = folder_.Read("Out/old.wav");
  // 12 bytes of outer header, 8 + 16 for "fmt ", 8 for the data header, then 10001 samples, which
  // is odd and so padded.
  EXPECT_EQ(file.size(), 12 + 8 + 16 + 8 + samples.size() + 1);  // with the pad byte
  // Only the low two size bytes are compared; 10046 - 8 = 10038 fits in them.
  EXPECT_EQ(static_cast<unsigned char>(file[4]) | static_cast<unsigned char>(file[5]) << 8,
            static_cast<int>(file.size() - 8));
}

TEST_F(Mmio, ReadWriteChangesACopyAndReplacesTheFileWhole) {
  folder_.Write("a.bin", std::string(20000, 'a'));
  HMMIO h = mmioOpen("A.BIN", nullptr, MMIO_ALLOCBUF | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  // The write at 9000 lands in the handle's copy; reading from 8999 must show it next to the
  // untouched bytes.
  ASSERT_EQ(mmioSeek(h, 9000, MMIO_SEEK_SET), 9000);
  ASSERT_EQ(mmioWrite(h, "bbbb", 4), 4);
  // Seven zeroed bytes leave room for the terminator after the six read, so EXPECT_STREQ can
  // compare.
  char back[7] = {};
  ASSERT_EQ(mmioSeek(h, 8999, MMIO_SEEK_SET), 8999);
  ASSERT_EQ(mmioRead(h, back, 6), 6);
  EXPECT_STREQ(back, "abbbba");
  // Overwriting inside the file leaves its length at 20000.
  EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_END), 20000);
  EXPECT_EQ(folder_.Read("a.bin"), std::string(20000, 'a'));
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  std::string expected(20000, 'a');
  expected.replace(9000, 4, "bbbb");
  EXPECT_EQ(folder_.Read("a.bin"), expected);
}

TEST_F(Mmio, MemoryFilesDoNotGrow) {
  char block[10] = {};
  MMIOINFO info;
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = block;
  info.cchBuffer = sizeof block;
  HMMIO h = mmioOpen(nullptr, &info, MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  // A memory file is capped at its block: 10 of the 12 bytes are taken.
  EXPECT_EQ(mmioWrite(h, "0123456789AB", 12), 10);
  // Seeking past the block's end fails with -1.
  EXPECT_EQ(mmioSeek(h, 11, MMIO_SEEK_SET), -1);
  // Seeking 1 back from the end lands on the last byte, which is read once; the next read returns
  // 0.
  EXPECT_EQ(mmioSeek(h, -1, MMIO_SEEK_END), 9);
  char c = 0;
  EXPECT_EQ(mmioRead(h, &c, 1), 1);
  EXPECT_EQ(c, '9');
  EXPECT_EQ(mmioRead(h, &c, 1), 0);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

// Files made by another program.
TEST_F(Mmio, ReadsWaveFilesMadeBySox) {
  // Both files are made by an external command-line tool, so the test stops here if that tool
  // cannot be found.
  ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox is missing: tools/install-deps.sh installs it";
  ASSERT_EQ(std::system("sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.25 sine 440 2>/dev/null"), 0);
  ASSERT_EQ(std::system("sox -n -r 11025 -c 2 -b 8 noise.wav synth 0.2 whitenoise 2>/dev/null"), 0);
  auto tone = ReadWaveFile("tone.wav", 512);
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->rate, 22050u);
  // A quarter second at 22050 Hz is 5512 whole frames of 2 bytes each, which is 11024 bytes.
  EXPECT_EQ(tone->dataSize, 22050u / 4 * 2);
  EXPECT_EQ(tone->data.size(), tone->dataSize);
  auto noise = ReadWaveFile("noise.wav", 100);
  ASSERT_TRUE(noise);
  EXPECT_EQ(noise->channels, 2);
  EXPECT_EQ(noise->bits, 8);
  // 0.2 s at 11025 Hz is 2205 frames, with two one-byte channels each.
  EXPECT_EQ(noise->dataSize, 2205u * 2);
}

}  // namespace
