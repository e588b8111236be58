/*
 * These tests check the Windows-style file layer against real files. Each test writes into a
 * TempFolder and then names those files with backslashes and any case. Lookup must match each path
 * part without regard to case and prefer an exact spelling. Opening, existence checks, folder
 * creation, atomic writes, wildcard matching and FindFirstFile-style listing all go through that
 * lookup.
 */
#include "platform/win/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;

// Reads in 256-byte chunks until fread returns 0 and leaves closing the file to the caller.
std::string ReadAll(FILE* f) {
  std::string s;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

struct ResolveCase {
  const char* name;
  // The expected path is compared as a normalised path rather than as a string.
  const char* expected;  // relative real path, or nullptr for "not found"
};

TEST(PathResolver, MatchesEachComponentIgnoringCase) {
  TempFolder dir;
  dir.Write("Data/Scripts/list.dat", "x");
  dir.Write("data2/enemies.dat", "x");
  dir.Write("DATA3/Saves/save1.sav", "x");

  // The cases show that each part matches without regard to case, forward slashes are accepted and
  // a doubled backslash acts as one separator. A trailing backslash names a folder, and a missing
  // last part or folder gives no result.
  const ResolveCase cases[] = {
      {"Data\\Scripts\\LIST.DAT", "Data/Scripts/list.dat"},
      {"data\\scripts\\list.dat", "Data/Scripts/list.dat"},
      {"Data/Scripts/list.dat", "Data/Scripts/list.dat"},
      {"DATA2\\Enemies.Dat", "data2/enemies.dat"},
      {"data3\\saves\\", "DATA3/Saves"},
      {"Data\\\\Scripts\\list.dat", "Data/Scripts/list.dat"},
      {"Data\\Scripts\\missing.dat", nullptr},
      {"Nope\\list.dat", nullptr},
  };
  for (const auto& c : cases) {
    auto path = win::ResolveExisting(c.name);
    if (!c.expected) {
      EXPECT_FALSE(path) << c.name;
      continue;
    }
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(std::filesystem::path(*path).lexically_normal(), std::filesystem::path(c.expected))
        << c.name;
  }
}

TEST(PathResolver, PrefersTheExactSpellingWhenTwoDifferOnlyInCase) {
  TempFolder dir;
  dir.Write("a/File.txt", "upper");
  dir.Write("a/file.txt", "lower");
  // Two files differ only in case here, so each spelling must open its own file, as the different
  // contents show.
  FILE* f = win::OpenFile("a\\file.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "lower");
  fclose(f);
  f = win::OpenFile("A\\File.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "upper");
  fclose(f);
}

TEST(PathResolver, SeesFilesMadeAfterTheFolderWasCached) {
  TempFolder dir;
  dir.Write("Data/one.txt", "1");
  // The first two lookups come before Two.txt exists, so the last one passes only if the resolver
  // looks again rather than relying on what it saw earlier.
  EXPECT_TRUE(win::FileExists("data\\ONE.txt"));
  EXPECT_FALSE(win::FileExists("data\\two.txt"));
  dir.Write("Data/Two.txt", "2");
  EXPECT_TRUE(win::FileExists("data\\two.txt"));
}

TEST(PathResolver, WritingReusesAnExistingFileAndKeepsTheGivenSpellingOtherwise) {
  TempFolder dir;
  dir.Write("Data/Config.CFG", "old");
  // Writing under another case must overwrite the file that exists rather than create a second one
  // beside it.
  FILE* f = win::OpenFile("data\\config.cfg", "w");
  ASSERT_NE(f, nullptr);
  fputs("new", f);
  fclose(f);
  EXPECT_EQ(dir.Read("Data/Config.CFG"), "new");

  // A new file keeps the case given for its own name but goes into the existing "Data" folder.
  f = win::OpenFile("DATA\\Fresh.Txt", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(dir.Exists("Data/Fresh.Txt"));
  EXPECT_TRUE(win::FileExists("data\\fresh.txt"));

  // A missing folder is not created by opening a file for writing.
  EXPECT_EQ(win::OpenFile("NoFolder\\x.txt", "wb"), nullptr);
}

TEST(PathResolver, TextAndBinaryModesReadTheSameBytes) {
  TempFolder dir;
  dir.Write("t.txt", "a\r\nb\n");
  // Text mode performs no newline translation here, so "\r\n" comes back unchanged.
  for (const char* mode : {"r", "rt", "rb"}) {
    FILE* f = win::OpenFile("T.TXT", mode);
    ASSERT_NE(f, nullptr) << mode;
    EXPECT_EQ(ReadAll(f), "a\r\nb\n") << mode;
    fclose(f);
  }
}

TEST(PathResolver, ExistenceTellsFilesFromFolders) {
  TempFolder dir;
  dir.Write("Data/Saves/a.sav", "x");
  EXPECT_TRUE(win::FileExists("DATA\\Saves\\A.SAV"));
  // A trailing backslash names a folder: FileExists rejects folders and DirectoryExists rejects
  // files.
  EXPECT_FALSE(win::FileExists("DATA\\Saves\\"));
  EXPECT_TRUE(win::DirectoryExists("DATA\\Saves\\"));
  EXPECT_FALSE(win::DirectoryExists("DATA\\Saves\\a.sav"));
}

TEST(PathResolver, AFolderDoesNotOpenAsAFile) {
  TempFolder dir;
  dir.Write("Data/Effects/simple.fx", "x");
  // Folders, with or without a trailing backslash, and "." are refused in both read and update
  // modes.
  for (const char* name : {"Data\\Effects\\", "data\\effects", "."}) {
    EXPECT_EQ(win::OpenFile(name, "rb"), nullptr) << name;
    EXPECT_EQ(win::OpenFile(name, "r+b"), nullptr) << name;
  }
}

TEST(PathResolver, CreateDirectoriesReusesExistingFolders) {
  TempFolder dir;
  dir.Write("Data/x", "");
  // The existing "Data" folder is reused rather than a "DATA" folder being made, so only Saves is
  // created.
  EXPECT_TRUE(win::CreateDirectories("DATA\\Saves\\"));
  EXPECT_TRUE(dir.Exists("Data/Saves"));
  EXPECT_FALSE(dir.Exists("DATA"));
}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempFolder dir;
  dir.Write("Data/game.dat", "old contents");
  ASSERT_TRUE(win::WriteFileAtomic("data\\GAME.dat", std::string_view("new")));
  EXPECT_EQ(dir.Read("Data/game.dat"), "new");
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Path() / "Data"))
    names.push_back(e.path().filename().string());
  // After the write only the target file remains in the folder, with no temporary left beside it.
  EXPECT_EQ(names, std::vector<std::string>{"game.dat"});
}

TEST(AtomicWrite, FailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
  TempFolder dir;
  EXPECT_FALSE(win::WriteFileAtomic("Missing\\x.cfg", std::string_view("x")));
  // A failed write leaves the folder completely empty, with neither the target nor any temporary.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(Wildcards, MatchLikeWindows) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "game2.dat", true}, {"*.*", "noext", true},      {"*.dat", "GAME.DAT", true},
      {"*.dat", "game.data", false}, {"game?.dat", "game2.dat", true}, {"game?.dat", "game.dat", false},
      {"g*e*.dat", "gxxexx.dat", true}, {"*", "", true},          {"a*", "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(win::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FindFiles, EnumeratesLikeFindFirstFile) {
  TempFolder dir;
  dir.Write("Data/game.dat", "12345");
  dir.Write("Data/Game2.dat", "x");
  // A folder whose name looks like a file must still be reported with the directory attribute.
  dir.Write("Data/game3.dat/inner", "x");  // a folder with the archive form

  win::WIN32_FIND_DATA found;
  win::FindHandle h = win::FindFirstFile("data\\*.*", &found);
  ASSERT_NE(h, nullptr);
  std::vector<std::pair<std::string, uint32_t>> seen;
  do {
    seen.emplace_back(found.cFileName, found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY);
  } while (win::FindNextFile(h, &found));
  win::FindClose(h);

  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {".", 0x10}, {"..", 0x10}, {"game.dat", 0}, {"Game2.dat", 0}, {"game3.dat", 0x10}};
  EXPECT_EQ(seen, expected);
}

TEST(FindFiles, NothingForAMissingFolderOrNoMatch) {
  TempFolder dir;
  dir.Write("Data/a.txt", "");
  win::WIN32_FIND_DATA found;
  // A missing folder and a pattern with no match both give a null handle rather than an empty
  // listing.
  EXPECT_EQ(win::FindFirstFile("nothere\\*.*", &found), nullptr);
  EXPECT_EQ(win::FindFirstFile("data\\*.dat", &found), nullptr);
}

}  // namespace

namespace {

TEST(ProgramFolder, BecomesTheCurrentDirectory) {
  const auto before = std::filesystem::current_path();
  ASSERT_TRUE(win::ChangeToProgramFolder());
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  // The program folder is the one holding the running executable, as /proc/self/exe shows.
  EXPECT_EQ(std::filesystem::current_path(), exe.parent_path());
  std::filesystem::current_path(before);
  // The old current directory is restored and the path cache cleared, so later lookups start
  // afresh.
  win::ClearPathCache();
}

}  // namespace
