// The race level file: what the reader takes and refuses, byte for byte
// with the writer; the track tool's readable sources (the test tracks of
// data/RacingSources among them); the fuzz target's kept inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "fuzz/RacingLevelFileFuzzBody.h"
#include "platform/win/Files.h"
#include "racing/world/PLevelFile.h"
#include "tests/support/FuzzInputs.h"
#include "tests/support/TempFolder.h"
#include "tools/zrvtrack/TrackSource.h"

using gfx::D3DXVECTOR3;
using racelevel::SPLevelFileData;

namespace {

// Serialises the level into memory; the tests compare these bytes to check that the reader and the
// writer agree.
std::vector<uint8_t> Bytes(const SPLevelFileData& level) {
  CPDataFileWriter out("unused");
  racelevel::WriteLevelFile(out, level);
  return out.GetBuffer();
}

// extraLights holds kExtraLightSize bytes for each light after the first, so 0 or 1 lights give
// none. The bytes are filled with i*7 so that every position differs.
SPLevelFileData Sample(int32_t lights) {
  SPLevelFileData level;
  level.header = {1, 2, 3, 4};
  level.lightCount = lights;
  level.lightField = 0xA1B2C3D4u;
  for (int i = 0; i < 12; ++i) level.lightTransform[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
  level.extraLights.assign(static_cast<size_t>(lights > 1 ? lights - 1 : 0) * racelevel::kExtraLightSize, 0);
  for (size_t i = 0; i < level.extraLights.size(); ++i) level.extraLights[i] = static_cast<uint8_t>(i * 7);
  level.objects.push_back({"player", {1, 2, 3, 0, 0, 0, 1, 9, 9, 9}});
  level.objects.push_back({"checkpoint7,25", {-1, -2, -3, 0.5f, 0.5f, 0.5f, 0.5f, 2, 2, 2}});
  SPSplineRecord path;
  path.name = "c_path";
  path.closed = true;
  SPBezierSegment s;
  s.p0 = D3DXVECTOR3(0, 0, 0);
  s.p1 = D3DXVECTOR3(1, 0, 0);
  s.p2 = D3DXVECTOR3(2, 0, 0);
  s.p3 = D3DXVECTOR3(3, 0, 0);
  path.segments = {s, s};
  level.splines = {path};
  return level;
}

class LevelFile : public ::testing::Test {
 protected:
  void SetUp() override { SetProgram(EProgram::Launcher); }
  void TearDown() override { SetProgram(EProgram::Game); }

  // Reads the bytes as "Data\Levels\t.lvl"; the read position after.
  bool Read(const std::vector<uint8_t>& bytes, SPLevelFileData& out, std::string& error,
            int32_t* position = nullptr) {
    // The file is written with forward slashes but opened with backslashes, and the path cache is
    // cleared because one test reads the same name many times.
    folder.Write("Data/Levels/t.lvl", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    win::ClearPathCache();
    CPDataFile file("Data\\Levels\\t.lvl");
    EXPECT_EQ(file.Load(), S_OK);
    const bool taken = racelevel::ReadLevelFile(file, out, error);
    // Every read, accepted or refused, must stay within the file, including reads of files cut
    // short.
    EXPECT_FALSE(file.HasOverrun());
    if (position) *position = file.GetPosition();
    return taken;
  }

  testsupport::TempFolder folder;
};

TEST_F(LevelFile, ReadsWhatTheWriterWroteFieldByField) {
  for (int32_t lights : {0, 1, 3}) {
    SCOPED_TRACE(lights);
    const SPLevelFileData level = Sample(lights);
    const std::vector<uint8_t> bytes = Bytes(level);
    // Header, light count, the light records (52 + 28 per further one),
    // two objects, the spline count and one spline of two segments.
    const size_t lightBytes = lights > 0 ? 52u + 28u * static_cast<size_t>(lights - 1) : 0u;
    EXPECT_EQ(bytes.size(), 16 + 4 + lightBytes + 4 + (4 + 6 + 40) + (4 + 14 + 40) + 4 + (4 + 6 + 4 + 4 + 96));
    // Little-endian, the string's length first.
    const size_t objects = 20 + lightBytes;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + objects, bytes.begin() + objects + 10),
              (std::vector<uint8_t>{2, 0, 0, 0, 6, 0, 0, 0, 'p', 'l'}));

    SPLevelFileData read;
    std::string error;
    int32_t position = 0;
    ASSERT_TRUE(Read(bytes, read, error, &position)) << error;
    // A full read consumes every byte, neither stopping short nor reading past the end.
    EXPECT_EQ(position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(read.header, level.header);
    EXPECT_EQ(read.lightCount, lights);
    EXPECT_EQ(read.extraLights, level.extraLights);
    // With no lights these fields are not written, so they are compared only when there are
    // lights.
    if (lights > 0) {
      EXPECT_EQ(read.lightField, level.lightField);
      EXPECT_EQ(read.lightTransform, level.lightTransform);
    }
    ASSERT_EQ(read.objects.size(), 2u);
    EXPECT_EQ(read.objects[1].name, "checkpoint7,25");
    EXPECT_EQ(read.objects[1].values, level.objects[1].values);
    ASSERT_EQ(read.splines.size(), 1u);
    EXPECT_EQ(read.splines[0].name, "c_path");
    EXPECT_TRUE(read.splines[0].closed);
    ASSERT_EQ(read.splines[0].segments.size(), 2u);
    EXPECT_EQ(read.splines[0].segments[1].p2, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(read.splines[0].segments[1].p3, D3DXVECTOR3(3, 0, 0));
    // Writing the data that was read again gives the same bytes.
    EXPECT_EQ(Bytes(read), bytes);
  }
}

// Every prefix of the 358 bytes, from empty to one byte short, must be refused with an error that
// names the byte.
TEST_F(LevelFile, EveryCutShortFileIsRefused) {
  const std::vector<uint8_t> bytes = Bytes(Sample(3));
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    SPLevelFileData read;
    std::string error;
    EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)), read, error));
    EXPECT_NE(error.find("at byte"), std::string::npos) << error;
  }
}

TEST_F(LevelFile, BadCountsAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    size_t offset;  // of the int32 replaced
    int32_t value;
    const char* message;
  };
  // Offsets in Sample(1): header 0, light count 16, first light 20..71,
  // object count 72, first name length 76, second 126, spline count 184,
  // spline name length 188, flag 198, segment count 202.
  const Case cases[] = {
      {"negative light count", 16, -1, "bad light count -1"},
      {"more lights than bytes", 16, 1000000, "bad light count"},
      {"negative object count", 72, -5, "bad object count -5"},
      {"huge object count", 72, 0x7FFFFFFF, "bad object count"},
      {"negative name length", 76, -1, "bad object name length"},
      {"name past the end", 76, 100000, "bad object name length"},
      {"negative spline count", 184, -2, "bad spline count"},
      {"huge spline count", 184, 40000000, "bad spline count"},
      {"spline name past the end", 188, 1 << 30, "bad spline name length"},
      {"negative segment count", 202, -3, "bad segment count"},
      {"segments past the end", 202, 3, "bad segment count 3"},
  };
  // The unpatched file is read first, so each refusal below comes from the one int32 that was
  // replaced.
  const std::vector<uint8_t> good = Bytes(Sample(1));
  {
    SPLevelFileData read;
    std::string error;
    ASSERT_TRUE(Read(good, read, error)) << error;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    ASSERT_LE(c.offset + 4, bytes.size());
    // The four bytes at the offset are overwritten in host byte order.
    std::memcpy(&bytes[c.offset], &c.value, 4);
    SPLevelFileData read;
    std::string error;
    EXPECT_FALSE(Read(bytes, read, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// An object takes three numbers (position), eight, or ten, and what is left out defaults to
// rotation 0 0 0 1 and scale 1 1 1. A "#" starts a comment anywhere on a line.
TEST(TrackSource, ReadsEveryStatement) {
  const char* text =
      "# a comment\n"
      "header 1 2 3 4\n"
      "lights 2\n"
      "object tree12 1 2 3   # position only\n"
      "object rock 1 2 3 0 0 0.5 0.5\n"
      "object sign 1 2 3 0 0 0 1 4 5 6\n"
      "spline left open\n"
      "segment 0 0 0  1 0 0  2 0 0  3 0 0\n"
      "end\n"
      "circle c_path 10 20 1 5\n";
  SPLevelFileData level;
  std::string error;
  ASSERT_TRUE(tracksource::ParseTrack(text, level, error)) << error;
  EXPECT_EQ(level.header, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(level.lightCount, 2);
  ASSERT_EQ(level.objects.size(), 3u);
  EXPECT_EQ(level.objects[0].name, "tree12");
  EXPECT_EQ(level.objects[0].values, (std::array<float, 10>{1, 2, 3, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(level.objects[1].values, (std::array<float, 10>{1, 2, 3, 0, 0, 0.5f, 0.5f, 1, 1, 1}));
  EXPECT_EQ(level.objects[2].values, (std::array<float, 10>{1, 2, 3, 0, 0, 0, 1, 4, 5, 6}));
  ASSERT_EQ(level.splines.size(), 2u);
  EXPECT_EQ(level.splines[0].name, "left");
  EXPECT_FALSE(level.splines[0].closed);
  ASSERT_EQ(level.splines[0].segments.size(), 1u);
  EXPECT_EQ(level.splines[0].segments[0].p1, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(level.splines[0].segments[0].p3, D3DXVECTOR3(3, 0, 0));
  // The circle: four segments built clockwise from +x (driven counter-
  // clockwise), joined end to start and closed.
  const SPSplineRecord& circle = level.splines[1];
  EXPECT_TRUE(circle.closed);
  ASSERT_EQ(circle.segments.size(), 4u);
  // The circle centred at (10, 20, 1) with radius 5 starts at (15, 20, 1), and its first quarter
  // ends at (10, 15, 1) on the -y side.
  EXPECT_EQ(circle.segments[0].p0, D3DXVECTOR3(15, 20, 1));
  EXPECT_EQ(circle.segments[0].p3, D3DXVECTOR3(10, 15, 1));
  EXPECT_EQ(circle.segments[3].p3, circle.segments[0].p0);
  EXPECT_LT(circle.segments[0].p1.y, 20.0f);
  const D3DXVECTOR3 mid = circle.segments[1].PointAt(0.5f) - D3DXVECTOR3(10, 20, 1);
  EXPECT_NEAR(std::sqrt(mid.x * mid.x + mid.y * mid.y), 5.0f, 0.01f);
}

TEST(TrackSource, RefusesMistakesWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {Case{"object a 1 2\n", "line 1: object"}, Case{"\nobject a 1 2 3 4\n", "line 2: object"},
                        Case{"object a 1 2 x\n", "line 1: object"}, Case{"lights -1\n", "line 1: lights"},
                        Case{"lights 1.5\n", "line 1: lights"}, Case{"header 1 2 3\n", "line 1: header"},
                        Case{"segment 0 0 0 0 0 0 0 0 0 0 0 0\n", "line 1: a segment outside"},
                        Case{"spline a open\nobject b 1 2 3\n", "line 2: a spline is open"},
                        Case{"spline a open\n", "\"a\" is not closed"}, Case{"end\n", "line 1: \"end\""},
                        Case{"circle a 0 0 0 0\n", "line 1: circle"}, Case{"road 1\n", "unknown statement"}}) {
    SCOPED_TRACE(c.text);
    SPLevelFileData level;
    std::string error;
    EXPECT_FALSE(tracksource::ParseTrack(c.text, level, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(LevelFile, TheTestTracksReadAndRoundTrip) {
  for (const char* name : {"ring", "square"}) {
    SCOPED_TRACE(name);
    // ZRV_SOURCE_DIR points the test at the track sources in the repository.
    std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/RacingSources/" + name + ".track", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    SPLevelFileData level;
    std::string error;
    ASSERT_TRUE(tracksource::ParseTrack(text.str(), level, error)) << error;
    EXPECT_FALSE(level.objects.empty());
    bool path = false;
    // Each test track must contain a closed spline named "c_path".
    for (const SPSplineRecord& spline : level.splines) path |= spline.name == "c_path" && spline.closed;
    EXPECT_TRUE(path);
    SPLevelFileData read;
    ASSERT_TRUE(Read(Bytes(level), read, error)) << error;
    EXPECT_EQ(Bytes(read), Bytes(level));
  }
}

// The saved fuzz inputs are replayed through the fuzz body, and at least one must exist, so an
// empty set of inputs fails the test.
TEST(LevelFileFuzzRegressions, LevelFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingLevelFile", fuzzbody::RacingLevelFile), 0u);
}

}  // namespace
