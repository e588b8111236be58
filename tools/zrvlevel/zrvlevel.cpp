// The level tool: writes a shooter level file of "Data\Levels" from its
// readable source (tools/zrvlevel/LevelSource.h) with the game's own writer.
//
//   zrvlevel <source> <level file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/PDataFile.h"
#include "tools/zrvlevel/LevelSource.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrvlevel <source> <level file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zrvlevel: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  levelfile::SPLevelData level;
  std::string error;
  if (!levelsource::ParseLevel(text.str(), level, error)) {
    std::fprintf(stderr, "zrvlevel: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  CPDataFileWriter out(argv[2]);
  levelfile::WriteLevel(out, level);
  if (FAILED(out.Save())) {
    std::fprintf(stderr, "zrvlevel: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
