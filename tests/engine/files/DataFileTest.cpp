/*
 * Tests CPDataFile reading and CPDataFileWriter saving loose files written into a temporary
 * folder. Each test sets the program to Game and empties g_GameArchive first. A file is opened
 * with a backslash name in any letter case, loaded whole, and then read with a moving position.
 * Numbers are little-endian, reads past the end give zeros and set HasOverrun, and a scramble flag
 * unscrambles on load and scrambles on save.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"
#include "tests/engine/files/ArchiveBytes.h"
#include "tests/support/TempFolder.h"

namespace {

using archivetest::Bytes;

// Each value becomes four little-endian bytes, the same layout that ReadInt expects.
Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values) archivetest::PutU32(out, static_cast<uint32_t>(v));
  return out;
}

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_GameArchive.clear();
  }
  // Files written through folder_ with forward-slash paths are opened by CPDataFile with backslash
  // names.
  testsupport::TempFolder folder_;
};

TEST_F(DataFileTest, TypedReadsAreLittleEndian) {
  // 0x01020304 is stored as 04 03 02 01, so reading it back correctly shows little-endian order.
  Bytes bytes = Ints({-2, 0x01020304});
  const float f = 1.5f;
  uint8_t fb[4];
  std::memcpy(fb, &f, 4);
  bytes.insert(bytes.end(), fb, fb + 4);
  folder_.Write("Data/values.bin", bytes);

  CPDataFile file("Data\\Values.bin");
  ASSERT_EQ(file.Load(), S_OK);
  EXPECT_EQ(file.GetSize(), 12);
  EXPECT_EQ(file.ReadInt(), -2);
  EXPECT_EQ(file.ReadInt(), 0x01020304);
  EXPECT_EQ(file.ReadFloat(), 1.5f);
  EXPECT_FALSE(file.HasOverrun());
  // The name is kept in lower case, whatever case the constructor was given.
  EXPECT_EQ(file.GetName(), "data\\values.bin");
}

TEST_F(DataFileTest, ReadStringStopsAtAZeroButSkipsTheWholeBlock) {
  struct Case {
    std::string block;
    std::string text;
  } cases[] = {{std::string("ab\0cd", 5), "ab"}, {"hello", "hello"}, {"", ""}, {std::string("\0x", 2), ""}};
  for (auto& c : cases) {
    Bytes bytes = Ints({static_cast<int32_t>(c.block.size())});
    bytes.insert(bytes.end(), c.block.begin(), c.block.end());
    archivetest::PutU32(bytes, 77);
    folder_.Write("s.bin", bytes);
    CPDataFile file("s.bin");
    ASSERT_EQ(file.Load(), S_OK);
    EXPECT_EQ(file.ReadString(), c.text);
    // The marker 77 after the block shows the position moved past the whole block, not just past
    // the text.
    EXPECT_EQ(file.ReadInt(), 77) << "the next value follows the whole block";
  }
}

TEST_F(DataFileTest, ReadsPastTheEndYieldZerosAndAreRemembered) {
  folder_.Write("short.bin", Bytes{1, 0});
  CPDataFile file("short.bin");
  ASSERT_EQ(file.Load(), S_OK);
  // The two real bytes 01 00 are padded with two zeros, so the value reads as 1.
  EXPECT_EQ(file.ReadInt(), 1);  // two real bytes, two zeros
  EXPECT_TRUE(file.HasOverrun());
  EXPECT_EQ(file.ReadInt(), 0);
  EXPECT_EQ(file.ReadFloat(), 0.0f);
  uint8_t buffer[8];
  std::memset(buffer, 0xAA, sizeof buffer);
  file.Read(buffer, 8);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  // The position stops at the file size, 2, and does not move past the end.
  EXPECT_EQ(file.GetPosition(), 2);
}

TEST_F(DataFileTest, HugeStringLengthsAreSafe) {
  // 0x7FFFFFFF and 100 exceed the two bytes that follow, and -5 is negative; each must give at
  // most those two characters.
  for (int32_t length : {0x7FFFFFFF, 100, -5}) {
    Bytes bytes = Ints({length});
    bytes.push_back('a');
    bytes.push_back('b');
    folder_.Write("len.bin", bytes);
    CPDataFile file("len.bin");
    ASSERT_EQ(file.Load(), S_OK);
    const std::string s = file.ReadString();
    EXPECT_LE(s.size(), 2u) << length;
    if (length > 0) {
      EXPECT_TRUE(file.HasOverrun()) << length;
    }
  }
}

TEST_F(DataFileTest, ScrambledFlagAppliesToLooseFiles) {
  Bytes plain = archivetest::Text("secret score table");
  folder_.Write("Data/game.dat", archivetest::Scrambled(plain));

  // With the flag set, Load returns the bytes unscrambled.
  CPDataFile scrambled("Data\\game.dat", true);
  ASSERT_EQ(scrambled.Load(), S_OK);
  EXPECT_EQ(Bytes(scrambled.GetData(), scrambled.GetData() + scrambled.GetSize()), plain);

  CPDataFile raw("Data\\game.dat", false);
  ASSERT_EQ(raw.Load(), S_OK);
  EXPECT_EQ(Bytes(raw.GetData(), raw.GetData() + raw.GetSize()), archivetest::Scrambled(plain));
}

TEST_F(DataFileTest, MissingFileFailsWithAnEmptyBuffer) {
  CPDataFile file("Data\\nothing.dat");
  EXPECT_EQ(file.Load(), E_FAIL);
  // A failed load leaves size 0, so later reads give zeros.
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_EQ(file.ReadInt(), 0);
}

TEST_F(DataFileTest, LoadReadsAgainAndKeepsThePosition) {
  folder_.Write("a.bin", Ints({1, 2}));
  CPDataFile file("a.bin");
  ASSERT_EQ(file.Load(), S_OK);
  EXPECT_EQ(file.ReadInt(), 1);
  folder_.Write("a.bin", Ints({5, 6}));
  ASSERT_EQ(file.Load(), S_OK);
  // The second Load reads the new contents but keeps position 4, so the next value is 6, not 5.
  EXPECT_EQ(file.ReadInt(), 6);
}

TEST_F(DataFileTest, WriterSavesScrambledAndLeavesItsBufferScrambled) {
  CPDataFileWriter writer("Data\\Saves\\slot1.dat", true);
  // Writing a placeholder file creates Data/Saves, the folder the save needs.
  folder_.Write("Data/Saves/.keep", "");
  writer.WriteInt(7);
  writer.WriteString("pilot");
  const float f = 2.25f;
  writer.Write(&f, 4);
  // A length of zero or a negative length appends nothing, as the expected plain bytes show.
  writer.Write("x", 0);
  writer.Write("x", -3);
  const Bytes plain = [&] {
    Bytes b = Ints({7, 5});
    for (char c : std::string("pilot")) b.push_back(static_cast<uint8_t>(c));
    uint8_t fb[4];
    std::memcpy(fb, &f, 4);
    b.insert(b.end(), fb, fb + 4);
    return b;
  }();
  EXPECT_EQ(writer.GetBuffer(), plain);
  ASSERT_EQ(writer.Save(), S_OK);
  // Save scrambles the buffer in place, so the buffer holds the bytes that were written to disk.
  EXPECT_EQ(writer.GetBuffer(), archivetest::Scrambled(plain));
  // A second save writes the same bytes, not scrambled twice.
  ASSERT_EQ(writer.Save(), S_OK);

  // A name in different letter case opens the file that was just saved.
  CPDataFile file("data\\saves\\SLOT1.dat", true);
  ASSERT_EQ(file.Load(), S_OK);
  EXPECT_EQ(file.ReadInt(), 7);
  EXPECT_EQ(file.ReadString(), "pilot");
  EXPECT_EQ(file.ReadFloat(), 2.25f);
}

TEST_F(DataFileTest, FailedSaveKeepsTheOldFile) {
  folder_.Write("Data/game.dat", "old scores");
  // A folder where the temporary file would go makes the write fail: the
  // name's folder is missing.
  CPDataFileWriter missingFolder("Data\\NoSuchFolder\\game.dat", false);
  missingFolder.WriteInt(1);
  EXPECT_EQ(missingFolder.Save(), E_FAIL);

  // A target that is a folder cannot be replaced by a file.
  folder_.Write("Data/taken/inside.txt", "x");
  CPDataFileWriter onFolder("Data\\taken", false);
  onFolder.WriteInt(1);
  EXPECT_EQ(onFolder.Save(), E_FAIL);
  // The failed save left the folder and its contents unchanged.
  EXPECT_EQ(folder_.Read("Data/taken/inside.txt"), "x");
  // Neither failed save touched the existing game.dat.
  EXPECT_EQ(folder_.Read("Data/game.dat"), "old scores");
}

}  // namespace
