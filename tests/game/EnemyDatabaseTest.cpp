/*
 * Tests how the enemy database reads a text file of one enemy per line, a name and six
 * semicolon-separated values, into records looked up by name. Each test writes its text as
 * Data/enemies.dat in a temporary folder, clears the path cache, captures stderr while Load runs,
 * then checks the records through GetEnemyData and the count through GetCount. The fixture empties
 * the game archive before and after every test, so that only ReadsFromTheArchive, which opens one
 * itself, reads through it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "game/PEnemyDatabase.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The six values in the order of the file (and of GetEnemyData's results).
struct FileOrder {
  // The fields mirror value1, text2, value3, text4, text5 and value6 in file order; the defaulted
  // == lets one EXPECT_EQ compare a whole record.
  float v1;
  std::string t2;
  float v3;
  std::string t4;
  std::string t5;
  int32_t v6;
  bool operator==(const FileOrder&) const = default;
};

FileOrder InFileOrder(const SPEnemyData& e) {
  return {e.value1, e.text2, e.value3, e.text4, e.text5, e.value6};
}

// Prints a record as its semicolon line, so that a failed comparison shows readable values.
std::ostream& operator<<(std::ostream& os, const FileOrder& f) {
  return os << f.v1 << ";" << f.t2 << ";" << f.v3 << ";" << f.t4 << ";" << f.t5 << ";" << f.v6;
}

class EnemyDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_GameArchive.clear();
  }
  void TearDown() override { g_GameArchive.clear(); }

  // Loads the text as "data\enemies.dat"; returns the log.
  std::string LoadText(CPEnemyDatabase& db, const std::string& text) {
    folder_.Write("Data/enemies.dat", text);
    // Called after every change to the folder, so that path lookups see the file as it now is; the
    // missing-file test does the same after deleting it.
    win::ClearPathCache();
    // The captured stderr is the log that cases check for reports; the EXPECT_TRUE inside means
    // every caller of LoadText expects the load to succeed.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(db.Load("data\\enemies.dat"));
    return testing::internal::GetCapturedStderr();
  }

  testsupport::TempFolder folder_;
};

TEST_F(EnemyDatabaseTest, TheRecordKeepsItsFieldOrder) {
  CPEnemyDatabase db;
  LoadText(db, "drone 1.5;mesh_a;20;shot_b;boom;3\n");
  // The structured binding takes the record's members in declaration order, which is not the file
  // order: the two floats (file values 1 and 3), then texts 4, 2 and 5, then the integer; the
  // static_asserts pin these types.
  const auto& [a, b, c, d, e, f] = db.GetEnemyData("drone");
  static_assert(std::is_same_v<decltype(a), const float> && std::is_same_v<decltype(b), const float>);
  static_assert(std::is_same_v<decltype(c), const std::string> &&
                std::is_same_v<decltype(d), const std::string>);
  static_assert(std::is_same_v<decltype(e), const std::string> && std::is_same_v<decltype(f), const int32_t>);
  EXPECT_EQ(a, 1.5f);      // file value 1
  EXPECT_EQ(b, 20.0f);     // 3
  EXPECT_EQ(c, "shot_b");  // 4
  EXPECT_EQ(d, "mesh_a");  // 2
  EXPECT_EQ(e, "boom");    // 5
  EXPECT_EQ(f, 3);         // 6
}

TEST_F(EnemyDatabaseTest, Lines) {
  struct Case {
    const char* line;
    const char* name;
    FileOrder expected;
    bool logged;  // a line with missing values is reported
  };
  // Worked cases: "12abc" keeps its leading 12, "7.9" gives the integer 7, "0x10", "inf" and "nan"
  // give 0, 1e99 and 99999999999 clamp to HUGE_VALF and INT32_MAX, and 1e-99 gives 0. Words after
  // the sixth value and a seventh value are ignored, and only lines short of six values are
  // reported.
  const Case cases[] = {
      {"drone 1.5;mesh_a;20;shot_b;boom;3", "drone", {1.5f, "mesh_a", 20, "shot_b", "boom", 3}, false},
      {"drone 1.5;mesh_a;20;shot_b;boom;3 further words",
       "drone",
       {1.5f, "mesh_a", 20, "shot_b", "boom", 3},
       false},
      {"  drone 1.5;mesh_a;20;shot_b;boom;3\r", "drone", {1.5f, "mesh_a", 20, "shot_b", "boom", 3}, false},
      {"\"big boss\" 2;\"my mesh\";3;w;e;4", "big boss", {2, "my mesh", 3, "w", "e", 4}, false},
      {"a ;;;;;", "a", {0, "", 0, "", "", 0}, true},  // no sixth value after the last ";"
      {"numbers 12abc;m;-2.5e1;w;e;7.9", "numbers", {12, "m", -25, "w", "e", 7}, false},
      {"words abc;m;.5;w;e;x", "words", {0, "m", 0.5f, "w", "e", 0}, false},
      {"odd 0x10;m;inf;w;e;nan", "odd", {0, "m", 0, "w", "e", 0}, false},
      {"big 1e99;m;-1e99;w;e;99999999999", "big", {HUGE_VALF, "m", -HUGE_VALF, "w", "e", INT32_MAX}, false},
      {"small 1e-99;m;+3;w;e;-99999999999", "small", {0, "m", 3, "w", "e", INT32_MIN}, false},
      {"short 1;m", "short", {1, "m", 0, "", "", 0}, true},
      {"alone", "alone", {0, "", 0, "", "", 0}, true},
      {"seven 1;a;2;b;c;3;9", "seven", {1, "a", 2, "b", "c", 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CPEnemyDatabase db;
    const std::string log = LoadText(db, std::string(c.line) + "\n");
    // Each case loads into a fresh database, so exactly one record is expected.
    EXPECT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(InFileOrder(db.GetEnemyData(c.name)), c.expected);
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr("enemy \"" + std::string(c.name) + "\" has"));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
}

// Both comment styles, blank lines and CRLF endings are skipped, so "ghost" inside the block
// comment never loads. The second "drone" replaces the first, with "comes again" logged.
TEST_F(EnemyDatabaseTest, ManyLinesCommentsAndADuplicateName) {
  CPEnemyDatabase db;
  const std::string log = LoadText(db,
                                   "// name speed;mesh;hp;weapon;explosion;score\n"
                                   "drone 1;a;2;b;c;3\r\n"
                                   "\n"
                                   "/* older enemies\n"
                                   "ghost 9;9;9;9;9;9\n"
                                   "*/\n"
                                   "fighter 4;d;5;e;f;6\r\n"
                                   "drone 7;g;8;h;i;9");
  EXPECT_EQ(db.GetCount(), 2u);
  EXPECT_EQ(InFileOrder(db.GetEnemyData("drone")), (FileOrder{7, "g", 8, "h", "i", 9}));
  EXPECT_EQ(InFileOrder(db.GetEnemyData("fighter")), (FileOrder{4, "d", 5, "e", "f", 6}));
  EXPECT_THAT(log, HasSubstr("enemy \"drone\" comes again"));
  // Checked again after the lookups to show that finding a known name adds no record.
  EXPECT_EQ(db.GetCount(), 2u);
}

TEST_F(EnemyDatabaseTest, AnUnknownNameGetsAnEmptyRecord) {
  CPEnemyDatabase db;
  LoadText(db, "drone 1;a;2;b;c;3\n");
  // Looking up an unknown name inserts an empty record, raising the count from 1 to 2; the same
  // reference comes back next time, and "Drone" counts as a third name.
  SPEnemyData& unknown = db.GetEnemyData("nobody");
  EXPECT_EQ(InFileOrder(unknown), (FileOrder{0, "", 0, "", "", 0}));
  EXPECT_EQ(db.GetCount(), 2u);
  // The same record on the next lookup; names are case-sensitive.
  EXPECT_EQ(&db.GetEnemyData("nobody"), &unknown);
  db.GetEnemyData("Drone");
  EXPECT_EQ(db.GetCount(), 3u);
}

TEST_F(EnemyDatabaseTest, AMissingFileIsReportedAndKeepsTheEntries) {
  CPEnemyDatabase db;
  LoadText(db, "drone 1;a;2;b;c;3\n");
  std::filesystem::remove(folder_.Path() / "Data/enemies.dat");
  win::ClearPathCache();
  testing::internal::CaptureStderr();
  // A failed load returns false and logs "Cannot load" but leaves the records of the earlier load
  // in place.
  EXPECT_FALSE(db.Load("data\\enemies.dat"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Cannot load data\\enemies.dat"));
  EXPECT_EQ(db.GetCount(), 1u);
  EXPECT_EQ(db.GetEnemyData("drone").value6, 3);
}

TEST_F(EnemyDatabaseTest, AnEmptyFileIsRead) {
  CPEnemyDatabase db;
  EXPECT_THAT(LoadText(db, ""), IsEmpty());
  EXPECT_EQ(db.GetCount(), 0u);
}

TEST_F(EnemyDatabaseTest, ReadsFromTheArchive) {
  // The pack holds "enemies.dat" under "Data" and is written as zrv.dat. With no loose file, the
  // lower-case backslash path still finds it once OpenGameArchive has succeeded.
  CPPackArchiveWriter writer("Data");
  const std::string text = "drone 1;a;2;b;c;3\n";
  ASSERT_TRUE(writer.AddFile("enemies.dat", std::vector<uint8_t>(text.begin(), text.end())));
  std::vector<uint8_t> archive;
  ASSERT_TRUE(writer.Build(archive));
  folder_.Write("zrv.dat", archive);
  win::ClearPathCache();
  ASSERT_EQ(OpenGameArchive(), S_OK);

  CPEnemyDatabase db;
  EXPECT_TRUE(db.Load("data\\enemies.dat"));
  EXPECT_EQ(InFileOrder(db.GetEnemyData("drone")), (FileOrder{1, "a", 2, "b", "c", 3}));
}

// Constructing a database points g_pEnemyDatabase at it, and destroying it sets the pointer back
// to null.
TEST_F(EnemyDatabaseTest, TheGlobalPointer) {
  EXPECT_EQ(g_pEnemyDatabase, nullptr);
  {
    CPEnemyDatabase db;
    EXPECT_EQ(g_pEnemyDatabase, &db);
  }
  EXPECT_EQ(g_pEnemyDatabase, nullptr);
}

// The demo data reads cleanly: every line has its six values.
TEST_F(EnemyDatabaseTest, TheDemoEnemies) {
  // Reads the demo file from the source tree and expects no report, at least four records, and a
  // "drone" whose first, third and sixth values are positive.
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/enemies.dat", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CPEnemyDatabase db;
  EXPECT_THAT(LoadText(db, text), IsEmpty());
  EXPECT_GE(db.GetCount(), 4u);
  const SPEnemyData& drone = db.GetEnemyData("drone");
  EXPECT_GT(drone.value1, 0.0f);
  EXPECT_FALSE(drone.text2.empty());
  EXPECT_GT(drone.value3, 0.0f);
  EXPECT_GT(drone.value6, 0);
}

}  // namespace
