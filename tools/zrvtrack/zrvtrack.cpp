// The track tool: writes a race level file of "Data\Levels" from its
// readable source (tools/zrvtrack/TrackSource.h) with the racing game's own
// writer.
//
//   zrvtrack <source> <level file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/PDataFile.h"
#include "tools/zrvtrack/TrackSource.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrvtrack <source> <level file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zrvtrack: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  racelevel::SPLevelFileData level;
  std::string error;
  if (!tracksource::ParseTrack(text.str(), level, error)) {
    std::fprintf(stderr, "zrvtrack: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  CPDataFileWriter out(argv[2]);
  racelevel::WriteLevelFile(out, level);
  if (FAILED(out.Save())) {
    std::fprintf(stderr, "zrvtrack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
