/*
 * Runs the built zrvpack tool through the shell, inside each test's own temp folder. It checks
 * that pack, list and unpack round trip and that the engine's archive reader loads what was
 * packed. It also checks that unpacking refuses archives whose root leads out of the target
 * folder, that bad input gives a failing exit code, and that every entry of the build's zrv.dat
 * starts with data\.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kPacker = std::string(ZRV_BIN_DIR) + "/../tools/zrvpack";

// The tool's path is quoted, but `args` is not, so callers can add redirections such as
// 2>/dev/null. The result is the exit code, or -1 if the tool did not exit normally.
int RunPacker(const std::string& args, const std::string& output = "") {
  std::string command = "'" + kPacker + "' " + args;
  if (!output.empty()) command += " > '" + output + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackerTest : public ::testing::Test {
 protected:
  // The archive map is emptied so the engine reads only the pack the test opens, and emptied again
  // afterwards.
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_GameArchive.clear();
  }
  void TearDown() override { g_GameArchive.clear(); }

  std::string Load(const std::string& name) {
    CPDataFile file(name);
    if (FAILED(file.Load())) return "<E_FAIL>";
    return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()));
  }

  testsupport::TempFolder folder_;
};

TEST_F(PackerTest, RoundTrip) {
  std::string big;
  // 300000 bytes of varied content: for i = 1, 7919 >> 3 = 989, which truncates to 221 as a char.
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3));
  folder_.Write("src/Data/Scripts/list.dat", "main main.lua\n");
  folder_.Write("src/Data/Scripts/Main.lua", "print('hi')\n");
  folder_.Write("src/Data/Textures/big.bin", big);
  folder_.Write("src/Data/empty.txt", "");
  folder_.Write("src/Data/Sounds/shot.wav", "RIFF");
  folder_.Write("src/Data/.keep", "");
  fs::create_directories(folder_.Path() / "src/Data/Levels");

  // "--skip sounds" leaves out the Sounds folder despite the case difference. The .keep file and
  // the empty Levels folder do not appear in the list either.
  ASSERT_EQ(RunPacker("pack src/Data zrv.dat --skip sounds", "pack.txt"), 0);
  ASSERT_EQ(RunPacker("list zrv.dat", "list.txt"), 0);
  // Main.lua comes before list.dat because 'M' (0x4D) sorts before 'l' (0x6C).
  EXPECT_EQ(folder_.Read("list.txt"),
            "        12  Data\\Scripts\\Main.lua\n"  // byte order
            "        14  Data\\Scripts\\list.dat\n"
            "    300000  Data\\Textures\\big.bin\n"
            "         0  Data\\empty.txt\n");

  // The engine reads what the packer wrote (no loose "Data" here).
  win::ClearPathCache();
  ASSERT_EQ(OpenGameArchive(), S_OK);
  EXPECT_EQ(Load("Data\\Scripts\\list.dat"), "main main.lua\n");
  // The lookup is in lower case and still finds the file.
  EXPECT_EQ(Load("data\\scripts\\main.lua"), "print('hi')\n");
  EXPECT_EQ(Load("Data\\Textures\\big.bin"), big);
  EXPECT_EQ(Load("Data\\empty.txt"), "");
  EXPECT_EQ(Load("Data\\Sounds\\shot.wav"), "<E_FAIL>");
  EXPECT_EQ(Load("Data\\.keep"), "<E_FAIL>");

  ASSERT_EQ(RunPacker("unpack zrv.dat out"), 0);
  EXPECT_EQ(folder_.Read("out/Data/Textures/big.bin"), big);
  EXPECT_EQ(folder_.Read("out/Data/Scripts/Main.lua"), "print('hi')\n");
  EXPECT_FALSE(folder_.Exists("out/Data/Sounds"));

  // The same tree packs to the same bytes.
  ASSERT_EQ(RunPacker("pack src/Data again.dat --skip Sounds", "pack.txt"), 0);
  // Packed again with the skip in another case: the bytes match, so packing gives the same output
  // for the same tree.
  EXPECT_EQ(folder_.Read("again.dat"), folder_.Read("zrv.dat"));
}

// For roots ".." and ".", unpack must fail and write evil.txt neither in out nor in out/inner.
TEST_F(PackerTest, UnpackStaysInsideItsFolder) {
  for (const char* root : {"..", "."}) {
    CPPackArchiveWriter writer(root);
    writer.AddFile("evil.txt", {'x'});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    folder_.Write("evil.dat", bytes);
    EXPECT_NE(RunPacker("unpack evil.dat out/inner 2>/dev/null"), 0) << root;
    EXPECT_FALSE(folder_.Exists("out/evil.txt")) << root;
    EXPECT_FALSE(folder_.Exists("out/inner/evil.txt")) << root;
  }
}

TEST_F(PackerTest, BadInput) {
  folder_.Write("notes.txt", "not an archive");
  EXPECT_NE(RunPacker("list notes.txt 2>/dev/null"), 0);
  EXPECT_NE(RunPacker("list missing.dat 2>/dev/null"), 0);
  EXPECT_NE(RunPacker("pack missing out.dat 2>/dev/null"), 0);
  EXPECT_NE(RunPacker("frobnicate 2>/dev/null"), 0);
}

TEST(DemoData, TheAssembledArchiveIsReadable) {
  CPArchiveMap map;
  EXPECT_EQ(ReadArchiveDirectory(std::string(ZRV_BIN_DIR) + "/zrv.dat", map), EArchiveStatus::Ok);
  // rfind at position 0 checks only that the key starts with the lower-case prefix.
  for (const auto& [key, entry] : map) EXPECT_EQ(key.rfind("data\\", 0), 0u) << key;
}

}  // namespace
