/*
 * Checks the pack archive loaders through the engine's data-file API. Each test writes archives
 * into a temporary folder, either built by CPPackArchiveWriter or assembled byte by byte with the
 * archivetest helpers. It then mounts them with MountPackArchives, which the launcher uses for its
 * numbered data\game*.dat files, or with OpenGameArchive, which the game uses for its single
 * zrv.dat, and reads entries back through CPDataFile. Both mounts fill globals that the fixture
 * clears around every test. Lookup keys start with the root folder, use backslashes and ignore
 * case, and a loose file on disk wins over an archived one. Failures are checked through the text
 * captured from stderr.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PFileFinder.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "tests/engine/files/ArchiveBytes.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace archivetest;

// An archive of a "Data" root holding the given files (path below the root
// -> contents), made by the engine's own writer.
Bytes MakeArchive(const std::map<std::string, std::string>& files) {
  // The root name becomes the first part of every key, so each entry is looked up as
  // "Data\\<path>".
  CPPackArchiveWriter writer("Data");
  // A failed EXPECT inside this helper marks the calling test as failed but does not stop it, so
  // the archive is still built from the entries that were accepted.
  for (const auto& [path, text] : files) EXPECT_TRUE(writer.AddFile(path, Text(text)));
  Bytes out;
  EXPECT_TRUE(writer.Build(out));
  return out;
}

class PackArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    // Tests that never call SetProgram run as the game, so the launcher mode set by other tests is
    // undone here.
    SetProgram(EProgram::Game);
  }
  // Clearing both global tables keeps one test's entries from answering another test's lookups.
  static void Reset() {
    g_PackArchives.clear();
    g_GameArchive.clear();
  }

  // Loads a data file; "<E_FAIL>" when it fails.
  static std::string Load(const std::string& name, bool scrambled = false) {
    CPDataFile file(name, scrambled);
    if (FAILED(file.Load())) return "<E_FAIL>";
    // The copy takes exactly GetSize bytes, so an empty entry compares equal to "".
    return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()));
  }

  // All paths written by the tests are relative to this folder.
  testsupport::TempFolder folder_;
};

TEST_F(PackArchiveTest, LauncherLookupOrder) {
  // In launcher mode MountPackArchives scans the data folder for files named game<number>.dat.
  SetProgram(EProgram::Launcher);
  folder_.Write("data/game.dat", MakeArchive({{"a.txt", "a from game"},
                                              {"b.txt", "b from game"},
                                              {"Scripts/Main.lua", "main from game"},
                                              {"loose.txt", "loose from game"}}));
  folder_.Write("data/game2.dat", MakeArchive({{"a.txt", "a from game2"}}));
  // The three files below are not mounted: one has a capital G in its name, one ends in .txt, and
  // one is a folder. This leaves two archives even though lookups ignore case.
  folder_.Write("data/Game3.dat", MakeArchive({{"a.txt", "not an archive: capital G"}}));
  folder_.Write("data/game10.txt", MakeArchive({{"a.txt", "not an archive: .txt"}}));
  folder_.Write("data/game5.dat/inside", "a folder with the archive form");
  folder_.Write("data/loose.txt", "loose file");
  ASSERT_EQ(MountPackArchives(), S_OK);
  ASSERT_EQ(g_PackArchives.size(), 2u);
  // The list is sorted highest number first. game.dat has no digits and counts as 0.
  EXPECT_EQ(g_PackArchives[0].number, 2);
  // The stored path starts with "Data\\" whatever the case of the folder on disk.
  EXPECT_EQ(g_PackArchives[0].path, "Data\\game2.dat");
  EXPECT_EQ(g_PackArchives[1].number, 0);

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Data\\a.txt", "a from game2"},  // the higher number wins
      {"Data\\b.txt", "b from game"},
      {"data\\scripts\\main.lua", "main from game"},  // any mix of cases
      {"DATA\\SCRIPTS\\MAIN.LUA", "main from game"},
      {"Data\\Scripts\\Main.lua", "main from game"},
      {"Data\\loose.txt", "loose file"},  // the loose file wins
      {"Data\\missing.txt", "<E_FAIL>"},
      {"a.txt", "<E_FAIL>"},       // keys begin with the root folder
      {"Data/a.txt", "<E_FAIL>"},  // keys use "\"
  };
  for (auto& c : cases) EXPECT_EQ(Load(c.name), c.expected) << c.name;
}

TEST_F(PackArchiveTest, ArchiveNumbers) {
  SetProgram(EProgram::Launcher);
  // The number is read from the text after "game" up to the first character that is not a digit.
  // For example, "game 7" gives 7, "game-3" gives -3, "game2x" gives 2 and "gamex" gives 0.
  const char* names[] = {"game.dat", "game 7.dat", "game-3.dat", "gamex.dat", "game12.dat", "game2x.dat"};
  for (const char* name : names) folder_.Write(std::string("data/") + name, MakeArchive({{"n", name}}));
  ASSERT_EQ(MountPackArchives(), S_OK);
  std::vector<std::pair<int, std::string>> order;
  for (const auto& a : g_PackArchives) order.emplace_back(a.number, a.path);
  // Highest first; equal numbers in the folder's (name) order.
  const std::vector<std::pair<int, std::string>> expected = {
      {12, "Data\\game12.dat"}, {7, "Data\\game 7.dat"}, {2, "Data\\game2x.dat"},
      {0, "Data\\game.dat"},    {0, "Data\\gamex.dat"},  {-3, "Data\\game-3.dat"}};
  // game.dat and gamex.dat both have number 0, so they keep the folder's name order.
  EXPECT_EQ(order, expected);
  // Every archive holds "n", and the one numbered 12 answers first.
  EXPECT_EQ(Load("Data\\n"), "game12.dat");
}

TEST_F(PackArchiveTest, ArchiveEntriesAreAlwaysUnscrambled) {
  SetProgram(EProgram::Launcher);
  // The writer stores entries scrambled, and loading an archive entry unscrambles it whatever
  // value CPDataFile is given for its scrambled flag.
  folder_.Write("data/game.dat", MakeArchive({{"x.bin", "plain text"}}));
  ASSERT_EQ(MountPackArchives(), S_OK);
  EXPECT_EQ(Load("Data\\x.bin", false), "plain text");
  EXPECT_EQ(Load("Data\\x.bin", true), "plain text");
}

TEST_F(PackArchiveTest, BadArchivesFailButTheOthersStayMounted) {
  SetProgram(EProgram::Launcher);
  folder_.Write("data/game.dat", MakeArchive({{"a.txt", "good"}}));
  Bytes bad = MakeArchive({{"a.txt", "bad magic"}});
  // Flipping the first byte breaks the magic.
  bad[0] ^= 0xFF;
  folder_.Write("data/game2.dat", bad);
  folder_.Write("data/game3.dat", Bytes{0xC4, 0x27});  // shorter than its header
  testing::internal::CaptureStderr();
  // The overall result is E_FAIL as soon as any archive fails, even though the good one still
  // mounts.
  EXPECT_EQ(MountPackArchives(), E_FAIL);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("game2.dat: not a pack archive"), std::string::npos) << log;
  EXPECT_NE(log.find("game3.dat"), std::string::npos) << log;
  // The two failed archives stay in the list with no entries, so the good one still answers.
  EXPECT_EQ(g_PackArchives.size(), 3u);  // the failed ones stay, empty
  EXPECT_EQ(Load("Data\\a.txt"), "good");
}

TEST_F(PackArchiveTest, NoDataFolderMountsNothing) {
  SetProgram(EProgram::Launcher);
  // A missing data folder is not an error.
  EXPECT_EQ(MountPackArchives(), S_OK);
  EXPECT_TRUE(g_PackArchives.empty());
}

TEST_F(PackArchiveTest, DirectoryRecords) {
  // Root "Data" with: an empty folder, a file whose child count must be
  // ignored, a folder with one file, a key given twice, and trailing bytes.
  const Bytes data = Join({Scrambled(Text("one")), Scrambled(Text("two")), Scrambled(Text("dup"))});
  const Bytes dir =
      Join({Folder("Data", 4), Folder("Empty", 0), Record("one.txt", 0, 3, 99), Folder("Sub", 1),
            File("Two.txt", 3, 3), File("ONE.TXT", 6, 3), Text("trailing bytes are ignored")});
  folder_.Write("zrv.dat", Archive(dir, data));
  ASSERT_EQ(OpenGameArchive(), S_OK);
  std::map<std::string, std::pair<int, int>> entries;
  for (const auto& [key, e] : g_GameArchive) entries[key] = {e.offset, e.size};
  // An 8-byte header (magic, then directory size) comes before the directory, and entry offsets
  // count from the start of the file. So "two" lies at start + 3.
  const int start = 8 + static_cast<int>(dir.size());
  // Keys are stored in lower case. ONE.TXT therefore replaces one.txt and points at "dup", and the
  // empty folder gives no key.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"data\\one.txt", {start + 6, 3}},  // the later record wins
      {"data\\sub\\two.txt", {start + 3, 3}},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(g_GameArchiveDataStart, start);
  EXPECT_EQ(Load("Data\\Sub\\two.txt"), "two");
}

TEST_F(PackArchiveTest, GameArchive) {
  folder_.Write("zrv.dat", MakeArchive({{"Scripts/list.dat", "main main.lua"}, {"loose.txt", "archived"}}));
  folder_.Write("Data/loose.txt", "loose");
  // Before the archive is opened only loose files are found.
  EXPECT_EQ(Load("Data\\Scripts\\list.dat"), "<E_FAIL>");
  ASSERT_EQ(OpenGameArchive(), S_OK);
  EXPECT_EQ(Load("data\\scripts\\LIST.DAT"), "main main.lua");
  // The loose file on disk still wins after the archive is open.
  EXPECT_EQ(Load("Data\\loose.txt"), "loose");
  // The game never looks at the launcher's archives and the reverse.
  SetProgram(EProgram::Launcher);
  // In launcher mode the game archive is not consulted at all.
  EXPECT_EQ(Load("Data\\Scripts\\list.dat"), "<E_FAIL>");
}

TEST_F(PackArchiveTest, GameArchiveFailures) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenGameArchive(), E_FAIL);  // missing
  EXPECT_NE(testing::internal::GetCapturedStderr().find("zrv.dat not found"), std::string::npos);

  folder_.Write("zrv.dat", MakeArchive({{"a", "1"}}));
  ASSERT_EQ(OpenGameArchive(), S_OK);
  ASSERT_EQ(g_GameArchive.size(), 1u);

  Bytes bad = MakeArchive({{"b", "2"}});
  // Zeroing the fourth byte breaks the magic.
  bad[3] = 0;
  folder_.Write("zrv.dat", bad);
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenGameArchive(), E_FAIL);
  testing::internal::GetCapturedStderr();
  // A failed magic check returns before the table is touched.
  EXPECT_EQ(g_GameArchive.count("data\\a"), 1u) << "a bad magic leaves the map as it was";

  // The root claims two children but only one record follows, so the directory runs out. This time
  // the earlier entry "data\\a" is gone as well.
  folder_.Write("zrv.dat", Archive(Join({Folder("Data", 2), File("a", 0, 1)}), Bytes{1}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenGameArchive(), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged directory"), std::string::npos);
  EXPECT_TRUE(g_GameArchive.empty()) << "nothing of a damaged directory is kept";
}

// Damaged archives: never a crash, a hang or a huge allocation; a clear
// failure or the damaged entries passed over.
TEST_F(PackArchiveTest, DamagedArchives) {
  const Bytes ok = Join({Folder("Data", 1), File("a", 0, 2)});
  const Bytes data = Scrambled(Text("hi"));
  // Damage at the directory level fails the whole open and keeps no entries. A damaged file record
  // is logged and passed over while the open still returns S_OK. A negative child count is read as
  // no children without a log, and a root that is itself a file gives one entry.
  struct Case {
    const char* name;
    Bytes archive;
    HRESULT result;
    size_t entries;
    // Every case logs unless it sets this to false.
    bool logs = true;
  } cases[] = {
      {"intact", Archive(ok, data), S_OK, 1, false},
      {"empty file", Bytes{}, E_FAIL, 0},
      {"header only", Archive({}, {}, kPackArchiveMagic, 0), E_FAIL, 0},
      {"directory size past the end", Archive(ok, data, kPackArchiveMagic, 4000000000LL), E_FAIL, 0},
      {"directory cut short", Archive(Bytes(ok.begin(), ok.end() - 5), {}), E_FAIL, 0},
      {"name length past the end", Archive(Record(std::string(3, 'x'), 0, 0, 0), {}, kPackArchiveMagic, 10),
       E_FAIL, 0},
      {"huge name length", Archive(Join({Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes(20, 0)}), {}), E_FAIL, 0},
      {"child count past the end", Archive(Join({Folder("Data", 0x7FFFFFFF), File("a", 0, 2)}), data), E_FAIL,
       0},
      {"file data past the end", Archive(Join({Folder("Data", 1), File("a", 0, 1000)}), data), S_OK, 0},
      {"huge file size", Archive(Join({Folder("Data", 1), File("a", 0, 0x7FFFFFFF)}), data), S_OK, 0},
      {"huge file offset", Archive(Join({Folder("Data", 1), File("a", 0x7FFFFFF0, 2)}), data), S_OK, 0},
      {"negative file size", Archive(Join({Folder("Data", 1), File("a", 0, -2)}), data), S_OK, 0},
      {"negative child count", Archive(Join({Folder("Data", -4), File("a", 0, 2)}), data), S_OK, 0, false},
      {"root is a file", Archive(File("a", 0, 2), data), S_OK, 1, false},
  };
  for (auto& c : cases) {
    // Cleared for each case, because a failed magic check would otherwise leave the previous
    // case's entries.
    g_GameArchive.clear();
    folder_.Write("zrv.dat", c.archive);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenGameArchive(), c.result) << c.name;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!log.empty(), c.logs) << c.name << ": " << log;
    EXPECT_EQ(g_GameArchive.size(), c.entries) << c.name;
    // Every entry that survives must load, so none may point outside the data.
    for (const auto& [key, entry] : g_GameArchive) {
      CPDataFile file(key);
      EXPECT_EQ(file.Load(), S_OK) << c.name;
    }
  }
}

TEST_F(PackArchiveTest, DeepFoldersDoNotExhaustTheStack) {
  Bytes dir;
  // 200000 nested folders with empty names, one child each, followed by a file at the bottom. The
  // walk must handle this depth without running out of stack.
  const int depth = 200000;
  const Bytes level = Folder("", 1);
  for (int i = 0; i < depth; ++i) dir.insert(dir.end(), level.begin(), level.end());
  const Bytes file = File("f", 0, 1);
  dir.insert(dir.end(), file.begin(), file.end());
  folder_.Write("zrv.dat", Archive(dir, Scrambled(Text("z"))));
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenGameArchive(), S_OK);
  // The file's key runs through every level and is too long, so it is logged and passed over while
  // the open still succeeds.
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");  // its key is too long: passed over
  EXPECT_TRUE(g_GameArchive.empty());
}

TEST_F(PackArchiveTest, ShortReadOfAnEntryFails) {
  // The archive shrinks after it was opened.
  folder_.Write("zrv.dat", MakeArchive({{"big.bin", std::string(5000, 'q')}}));
  ASSERT_EQ(OpenGameArchive(), S_OK);
  Bytes whole = MakeArchive({{"big.bin", std::string(5000, 'q')}});
  // The directory read at open still gives the entry 5000 bytes, but the file now ends 1000 bytes
  // short.
  whole.resize(whole.size() - 1000);
  folder_.Write("zrv.dat", whole);
  CPDataFile file("Data\\big.bin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(file.Load(), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("short read"), std::string::npos);
  // The buffer keeps the entry's full size and holds the bytes that were read before the failure.
  ASSERT_EQ(file.GetSize(), 5000) << "the buffer keeps the entry's size";
  EXPECT_EQ(file.GetData()[0], 'q');
}

TEST_F(PackArchiveTest, WriterRoundTrip) {
  CPPackArchiveWriter writer("Data");
  // "\\" and "/" both separate folders. Adding the same path again replaces the contents in place,
  // while a path through a file, a path naming a folder, and an empty path are all refused.
  EXPECT_TRUE(writer.AddFile("Scripts\\main.lua", Text("print(1)")));
  EXPECT_TRUE(writer.AddFile("Scripts/list.dat", Text("main main.lua")));
  EXPECT_TRUE(writer.AddFile("empty.bin", {}));
  EXPECT_TRUE(writer.AddFolder("Levels/Empty"));
  EXPECT_TRUE(writer.AddFile("Scripts\\main.lua", Text("print(2)")));  // replaces
  EXPECT_FALSE(writer.AddFile("empty.bin\\below", Text("x")));         // through a file
  EXPECT_FALSE(writer.AddFile("Scripts", Text("x")));                  // a folder
  EXPECT_FALSE(writer.AddFile("", Text("x")));
  Bytes archive;
  ASSERT_TRUE(writer.Build(archive));

  // The directory as stored, in order.
  const uint32_t n = archive[4] | archive[5] << 8 | archive[6] << 16 | archive[7] << 24;
  Bytes dir(archive.begin() + 8, archive.begin() + 8 + n);
  // The directory is stored scrambled and must be unscrambled before it is walked.
  UnscrambleBuffer(dir);
  std::vector<std::string> paths;
  // The callback gets each file's path, offset and size in stored order. The replaced main.lua
  // keeps its first place with the new size of 8, and the empty folder Levels/Empty yields no
  // call.
  ASSERT_EQ(WalkArchiveDirectory(dir.data(), dir.size(),
                                 [&](const std::string& path, int32_t, int32_t size) {
                                   paths.push_back(path + ":" + std::to_string(size));
                                 }),
            S_OK);
  EXPECT_EQ(paths, (std::vector<std::string>{"Data\\Scripts\\main.lua:8", "Data\\Scripts\\list.dat:13",
                                             "Data\\empty.bin:0"}));

  folder_.Write("zrv.dat", archive);
  ASSERT_EQ(OpenGameArchive(), S_OK);
  EXPECT_EQ(Load("Data\\Scripts\\main.lua"), "print(2)");
  EXPECT_EQ(Load("Data\\Scripts\\list.dat"), "main main.lua");
  // An entry of size 0 loads as an empty string.
  EXPECT_EQ(Load("Data\\empty.bin"), "");
}

TEST_F(PackArchiveTest, FileFinder) {
  folder_.Write("data/b.txt", "1");
  folder_.Write("data/A.txt", "22");
  folder_.Write("data/sub/c", "");
  // The folder part of the pattern matches "data" on disk without regard to case, and names are
  // returned as stored.
  CPFileFinder finder("DATA\\*.txt");
  ASSERT_EQ(finder.First(), S_OK);
  std::vector<std::string> names{finder.GetName()};
  while (finder.Next()) names.push_back(finder.GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt"}));

  CPFileFinder all("data\\*.*");
  ASSERT_EQ(all.First(), S_OK);
  // Calling First again restarts the search.
  ASSERT_EQ(all.First(), S_OK);  // starting again closes the first search
  std::map<std::string, bool> folders;
  do folders[all.GetName()] = all.GetAttributes() & win::FILE_ATTRIBUTE_DIRECTORY;
  while (all.Next());
  EXPECT_TRUE(folders["sub"]);
  EXPECT_FALSE(folders["b.txt"]);

  CPFileFinder none("nowhere\\*.*");
  // A pattern in a missing folder fails on First, and Next then returns false.
  EXPECT_EQ(none.First(), E_FAIL);
  EXPECT_FALSE(none.Next());
}

}  // namespace
