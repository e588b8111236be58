/*
 * Tests CPGameData, which holds a ten-entry score table and the last level and keeps them in the
 * scrambled file Data/game.dat inside a temporary folder. PlainFile builds the expected file
 * independently of the writer. It writes the level as a little-endian int32, then each entry as a
 * length-prefixed name and an int32 score, and `Scrambled` passes those bytes through
 * ScrambleBuffer. Most tests compare the file on disk with that layout byte for byte. The fixture
 * sets the program kind and creates the Data folder before any CPGameData exists. Cases cover a
 * table position, shifting entries, refused indices, saving on each change, round trips, readable
 * files with odd content, damaged or missing files, and failed writes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"
#include "game/PGameData.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using ::testing::HasSubstr;
using Table = std::vector<std::pair<std::string, int32_t>>;

// The table a fresh CPGameData holds, in descending order; tests compare (name, score) pairs in
// order against it.
const Table kDefaults = {{"AAA", 100000}, {"BBB", 90000}, {"CCC", 70000}, {"DDD", 40000}, {"EEE", 11000},
                         {"FFF", 5000},   {"GGG", 4000},  {"HHH", 3000},  {"III", 2000},  {"JJJ", 700}};

// Reads every in-range index through GetTScore, so a refusal inside the table also fails the test;
// the result always has kTableSize pairs.
Table TableOf(const CPGameData& data) {
  Table table;
  for (int i = 0; i < CPGameData::kTableSize; ++i) {
    std::string name;
    int32_t score = 0;
    EXPECT_TRUE(data.GetTScore(i, name, score));
    table.emplace_back(name, score);
  }
  return table;
}

// The file's plain layout, built here independently of the writer.
struct PlainFile {
  std::string bytes;
  PlainFile& Int(int32_t v) {
    // Least significant byte first, shifted as uint32_t so that negative values come out as two's
    // complement: 2 gives 02 00 00 00, and -1 gives four 0xFF bytes.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // The length prefix, then the raw bytes with no terminator: "AAA" takes 4 + 3 = 7 bytes.
  PlainFile& Text(const std::string& s) { return Int(static_cast<int32_t>(s.size())).Raw(s); }
  PlainFile& Raw(const std::string& s) {
    bytes += s;
    return *this;
  }
  // For kDefaults this is 4 + 10 × (4 + 3 + 4) = 114 bytes.
  static PlainFile Of(int32_t lastLevel, const Table& table) {
    PlainFile f;
    f.Int(lastLevel);
    for (const auto& [name, score] : table) f.Text(name).Int(score);
    return f;
  }
  // Scrambles a copy, so `bytes` keeps the plain layout for building other files.
  std::string Scrambled() const {
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    ScrambleBuffer(b);
    return std::string(b.begin(), b.end());
  }
};

class GameDataTest : public ::testing::Test {
 protected:
  // The program kind is set before any CPGameData is made, and writing Data/.keep creates the Data
  // folder that Save writes into.
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_GameArchive.clear();
    folder_.Write("Data/.keep", "");
  }
  // The file is stored already scrambled, as the reader expects it.
  void WriteFile(const PlainFile& plain) { folder_.Write("Data/game.dat", plain.Scrambled()); }
  std::string FileBytes() { return folder_.Read("Data/game.dat"); }

  testsupport::TempFolder folder_;
};

// The constructor registers the object in g_pGameData and the destructor clears it again; without
// a Load the object holds the defaults and level 0.
TEST_F(GameDataTest, StartsWithTheDefaultTableAndSetsTheGlobal) {
  EXPECT_EQ(g_pGameData, nullptr);
  {
    CPGameData data;
    EXPECT_EQ(g_pGameData, &data);
    EXPECT_EQ(TableOf(data), kDefaults);
    EXPECT_EQ(data.GetLastLevel(), 0);
  }
  EXPECT_EQ(g_pGameData, nullptr);
}

// GetScorePos gives the first index whose score is strictly lower. A tie therefore enters below
// the old entry: 5000 equals FFF at 5, so it goes to 6, while 5001 goes to 5. A score that does
// not beat JJJ's 700 gives -1.
TEST_F(GameDataTest, ScorePositionAtTheTableEdgesAndTies) {
  const std::pair<int32_t, int> cases[] = {
      {700, -1},      {701, 9},  {100000, 1}, {100001, 0}, {0, -1},   {INT32_MIN, -1},
      {INT32_MAX, 0}, {5000, 6}, {5001, 5},   {2000, 9},   {2001, 8},
  };
  CPGameData data;
  for (const auto& [score, position] : cases) EXPECT_EQ(data.GetScorePos(score), position) << score;
}

TEST_F(GameDataTest, MoveScores) {
  // Moving from 8 copies entry 8 into 9, so III stands twice and JJJ drops out.
  Table fromEight = kDefaults;
  fromEight[9] = {"III", 2000};
  Table fromThree = kDefaults;
  // Entries 3 to 8 shift down one place, so DDD sits at both 3 and 4.
  for (int i = 9; i > 3; --i) fromThree[i] = kDefaults[i - 1];

  // 9, anything above it, or a negative position leaves the table as it is, because there is no
  // place below the last to shift into.
  const std::pair<int, Table> cases[] = {
      {9, kDefaults}, {10, kDefaults}, {INT_MAX, kDefaults}, {8, fromEight},
      {3, fromThree}, {-1, kDefaults}, {INT_MIN, kDefaults},
  };
  for (const auto& [pos, expected] : cases) {
    CPGameData data;
    data.MoveScores(pos);
    EXPECT_EQ(TableOf(data), expected) << pos;
  }
  // Moving never saves.
  EXPECT_FALSE(folder_.Exists("Data/game.dat"));
}

// A new score enters as the scripts do it: the position, a gap, the entry.
TEST_F(GameDataTest, EnteringScores) {
  struct Case {
    int32_t score;
    int position;
    Table expected;
  };
  // Builds the expected table by inserting at `at` and dropping the last entry, which is what
  // MoveScores followed by SetTScore gives.
  auto with = [](int at, std::string name, int32_t score) {
    Table t = kDefaults;
    t.insert(t.begin() + at, {std::move(name), score});
    t.pop_back();
    return t;
  };
  const Case cases[] = {
      {200000, 0, with(0, "ZZZ", 200000)},  // drops JJJ 700
      {5000, 6, with(6, "ZZZ", 5000)},      // a tie enters below the old entry
      {701, 9, with(9, "ZZZ", 701)},        // replaces the last place
      {700, -1, kDefaults},                 // a tie with the last place stays out
      {-5, -1, kDefaults},
  };
  for (const Case& c : cases) {
    CPGameData data;
    const int p = data.GetScorePos(c.score);
    EXPECT_EQ(p, c.position) << c.score;
    // MoveScores(p) copies entry p into p + 1, freeing p for the new entry; for a position of -1
    // the table is left alone.
    if (p >= 0) {
      data.MoveScores(p);
      EXPECT_TRUE(data.SetTScore(p, "ZZZ", c.score));
    }
    EXPECT_EQ(TableOf(data), c.expected) << c.score;
  }
}

TEST_F(GameDataTest, IndicesOutsideTheTableAreRefused) {
  CPGameData data;
  // One past each end, and the extremes of int, which must not wrap into the table.
  for (int i : {-1, 10, INT_MIN, INT_MAX}) {
    std::string name = "untouched";
    int32_t score = 123;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.GetTScore(i, name, score)) << i;
    EXPECT_FALSE(data.SetTScore(i, "XXX", 5)) << i;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("outside the score table"));
    // A refused GetTScore clears its out-parameters instead of leaving the caller's values.
    EXPECT_EQ(name, "");
    EXPECT_EQ(score, 0);
  }
  EXPECT_EQ(TableOf(data), kDefaults);
  // Refused sets write nothing.
  EXPECT_FALSE(folder_.Exists("Data/game.dat"));
}

// Each SetTScore and SetLastLevel writes the whole file at once, level and table together.
TEST_F(GameDataTest, SettingAnEntryOrTheLastLevelSaves) {
  CPGameData data;
  ASSERT_TRUE(data.SetTScore(2, "NEW", 75000));
  Table expected = kDefaults;
  expected[2] = {"NEW", 75000};
  EXPECT_EQ(FileBytes(), PlainFile::Of(0, expected).Scrambled());

  data.SetLastLevel(4);
  EXPECT_EQ(FileBytes(), PlainFile::Of(4, expected).Scrambled());
}

TEST_F(GameDataTest, TheFileOnDiskIsScrambled) {
  CPGameData data;
  ASSERT_TRUE(data.Save());
  const std::string bytes = FileBytes();
  const std::string plain = PlainFile::Of(0, kDefaults).bytes;
  EXPECT_EQ(bytes, PlainFile::Of(0, kDefaults).Scrambled());
  // Neither the plain layout nor a readable name may appear on disk.
  EXPECT_NE(bytes, plain);
  EXPECT_EQ(bytes.find("AAA"), std::string::npos);
}

TEST_F(GameDataTest, SaveAndLoadRoundTrip) {
  const std::string longName(1000, 'L');
  // Empty, long and non-ASCII names, punctuation, negative scores and INT32_MIN test that every
  // name length and the full score range survive the round trip.
  const Table table = {{"", 999999},
                       {"A", 888888},
                       {"Long name", 777777},
                       {longName, 5},
                       {"\xC8\xE3\xF0\xEE\xEA", 4},
                       {"q\"u;o,te", 3},
                       {"BBB", 3},
                       {"CCC", 0},
                       {"DDD", -1},
                       {"", INT32_MIN}};
  {
    CPGameData data;
    // Each call saves, so after the loop and SetLastLevel the file holds all ten entries and level
    // -3 before `loaded` reads it.
    for (int i = 0; i < CPGameData::kTableSize; ++i) data.SetTScore(i, table[i].first, table[i].second);
    data.SetLastLevel(-3);
  }
  CPGameData loaded;
  EXPECT_TRUE(loaded.Load());
  EXPECT_EQ(TableOf(loaded), table);
  EXPECT_EQ(loaded.GetLastLevel(), -3);
}

TEST_F(GameDataTest, ANameEndsAtAZeroByte) {
  CPGameData data;
  // The name is given five bytes with a zero in the middle; the loaded copy keeps only what comes
  // before the zero.
  data.SetTScore(0, std::string("AB\0CD", 5), 1);
  CPGameData loaded;
  EXPECT_TRUE(loaded.Load());
  EXPECT_EQ(TableOf(loaded)[0], Table::value_type("AB", 1));
}

// Files the reader reads whole, whatever else they hold: a name with a zero
// byte ends there, and bytes after the table are not looked at.
TEST_F(GameDataTest, FilesTheReaderCanReadLoad) {
  // The level and the first entry: 4 + 4 + 3 + 4 = 15 bytes.
  const std::string oneEntry = PlainFile().Int(2).Text("AAA").Int(100000).bytes;
  // Skips those 15 bytes and the next 7 (BBB's length prefix and name), so `rest` starts at BBB's
  // score, 90000.
  const std::string rest = PlainFile::Of(2, kDefaults).bytes.substr(oneEntry.size() + 7);
  struct Case {
    const char* what;
    PlainFile file;
    Table::value_type second;
  };
  // The first two cases keep length 3 but put a zero byte inside the second name; the last two
  // append bytes the reader must ignore.
  const Case cases[] = {
      {"zero in a name", PlainFile().Raw(oneEntry).Int(3).Raw(std::string("B\0B", 3)).Raw(rest), {"B", 90000}},
      {"zero first", PlainFile().Raw(oneEntry).Int(3).Raw(std::string("\0BB", 3)).Raw(rest), {"", 90000}},
      {"bytes after the table", PlainFile().Raw(PlainFile::Of(2, kDefaults).bytes).Raw("x"), {"BBB", 90000}},
      {"a whole table after the table",
       PlainFile().Raw(PlainFile::Of(2, kDefaults).bytes).Raw(PlainFile::Of(5, kDefaults).bytes),
       {"BBB", 90000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.file);
    CPGameData data;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(data.Load());
    // A readable file logs nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(data.GetLastLevel(), 2);
    EXPECT_EQ(TableOf(data)[0], kDefaults[0]);
    EXPECT_EQ(TableOf(data)[1], c.second);
    EXPECT_EQ(TableOf(data)[9], kDefaults[9]);
    // The save at the end writes the table as it was read.
    EXPECT_TRUE(data.Save());
    // The second entry is saved as it was read, with a name cut at the zero byte.
    Table expected = kDefaults;
    expected[1] = c.second;
    EXPECT_EQ(FileBytes(), PlainFile::Of(2, expected).Scrambled());
  }
}

TEST_F(GameDataTest, AMissingFileKeepsTheDefaultsAndIsWrittenAtTheEnd) {
  CPGameData data;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(data.Load());
  // Load returns false and the log names the file with a backslash path.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Data\\game.dat not found"));
  EXPECT_EQ(TableOf(data), kDefaults);
  EXPECT_TRUE(data.Save());
  EXPECT_EQ(FileBytes(), PlainFile::Of(0, kDefaults).Scrambled());
}

TEST_F(GameDataTest, ADamagedFileKeepsTheScoresAndIsKeptUntilTheTableChanges) {
  const PlainFile good = PlainFile::Of(2, kDefaults);
  const std::string oneEntry = PlainFile().Int(2).Text("AAA").Int(100000).bytes;
  // Files too short for the level or for an entry, a name length past the end, the largest int32
  // length, and a negative length followed by otherwise good bytes.
  const std::pair<const char*, PlainFile> cases[] = {
      {"empty", PlainFile()},
      {"three bytes", PlainFile().Raw("\1\0\0")},
      {"only the level", PlainFile().Int(2)},
      {"cut inside a name", PlainFile().Raw(oneEntry).Int(3).Raw("BB")},
      {"last score missing", PlainFile().Raw(good.bytes.substr(0, good.bytes.size() - 4))},
      {"length beyond the end", PlainFile().Raw(oneEntry).Int(40).Raw("BBB").Int(9)},
      {"huge length", PlainFile().Raw(oneEntry).Int(INT32_MAX).Raw("BBB")},
      {"negative length", PlainFile().Raw(oneEntry).Int(-1).Raw(good.bytes.substr(oneEntry.size() + 4))},
  };
  // The entry set before Load; a failed Load leaves both the table and the level untouched.
  Table loadedBefore = kDefaults;
  loadedBefore[0] = {"KEPT", 1};
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    // A table read earlier stays as it was.
    CPGameData data;
    // These calls save, but WriteFile then replaces the file with the damaged bytes.
    data.SetTScore(0, "KEPT", 1);
    data.SetLastLevel(9);
    WriteFile(file);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.Load());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Data\\game.dat is damaged"));
    EXPECT_EQ(TableOf(data), loadedBefore);
    EXPECT_EQ(data.GetLastLevel(), 9);

    // The save at the end does not replace the damaged file...
    EXPECT_FALSE(data.Save());
    EXPECT_EQ(FileBytes(), file.Scrambled());
    // ...until the table changes.
    data.MoveScores(0);
    EXPECT_TRUE(data.Save());
    EXPECT_NE(FileBytes(), file.Scrambled());
  }
}

TEST_F(GameDataTest, AFreshGameWithADamagedFileHasTheDefaults) {
  // Level 1, then a name length of -7, which makes the file damaged.
  WriteFile(PlainFile().Int(1).Int(-7));
  CPGameData data;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(data.Load());
  // Only ends the capture; the log is not checked here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(TableOf(data), kDefaults);
  EXPECT_EQ(data.GetLastLevel(), 0);
  // SetLastLevel changes the data, so its save replaces the damaged file, and a new load reads the
  // defaults and level 1.
  EXPECT_FALSE(data.Save());
  data.SetLastLevel(1);
  CPGameData again;
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(TableOf(again), kDefaults);
  EXPECT_EQ(again.GetLastLevel(), 1);
}

TEST_F(GameDataTest, AnUnwritableFolderKeepsTheScoresInMemory) {
  // Removes the Data folder and clears the file layer's path cache after the removal.
  std::filesystem::remove_all(folder_.Path() / "Data");
  win::ClearPathCache();
  CPGameData data;
  testing::internal::CaptureStderr();
  // SetTScore reports success even though its save fails, and the entry stays in memory.
  EXPECT_TRUE(data.SetTScore(0, "ZZZ", 1));
  EXPECT_FALSE(data.Save());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Cannot write Data\\game.dat"));
  EXPECT_EQ(TableOf(data)[0], Table::value_type("ZZZ", 1));
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) leaves the old file whole.
TEST_F(GameDataTest, AFailedSaveLeavesTheOldFileWhole) {
  {
    CPGameData data;
    // Writes the default file that must survive the failed write below.
    ASSERT_TRUE(data.Save());
  }
  const std::string old = FileBytes();
  CPGameData data;
  ASSERT_TRUE(data.Load());

  // Lowers the soft file-size limit to 64 bytes. SIGXFSZ is ignored so that a write past the limit
  // fails with an error instead of ending the process.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 64;
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  // A 200-byte name makes the file larger than 64 bytes; SetTScore still returns true.
  const bool set = data.SetTScore(0, std::string(200, 'Z'), 1);
  const bool saved_ok = data.Save();
  const std::string log = testing::internal::GetCapturedStderr();
  // The limit and the handler are restored before any assertion, so later writes in this process
  // run normally.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(set);
  EXPECT_FALSE(saved_ok);
  EXPECT_THAT(log, HasSubstr("Cannot write Data\\game.dat"));
  // The old file is unchanged, and the directory holds only .keep and game.dat, so no temporary
  // file is left.
  EXPECT_EQ(FileBytes(), old);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path() / "Data"),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
