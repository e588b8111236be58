// "Actions.cfg" reader: any bytes load without fault in both programs'
// readers, and what the launcher writes back reads back the same.
//
//   tools/test-tree.sh 20 && cmake --build build-test --target fuzz_ActionsCfg
//   build-test/fuzz/fuzz_ActionsCfg -close_fd_mask=2 -max_total_time=60
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/input/NActionBindings.h"
#include "platform/win/Files.h"

namespace {

bool SameBinding(const SPActionBinding& a, const SPActionBinding& b) {
  // A numbered key is written as its code, so only the code must agree.
  return a.keyCode == b.keyCode && a.name == b.name && a.bound == b.bound && a.numbered == b.numbered &&
         (a.numbered || a.keyName == b.keyName);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Work in a private folder: the reader takes a file name.
  char pattern[] = "/tmp/zrv-fuzz-actions-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) abort();
  win::ClearPathCache();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!win::WriteFileAtomic("Actions.cfg", data, size)) abort();

  CNActionBindings game(EProgram::Game);
  if (game.LoadActions("Actions.cfg") != S_OK) abort();

  CNActionBindings launcher(EProgram::Launcher);
  if (launcher.LoadActions("Actions.cfg") != S_OK) abort();
  if (launcher.SaveActions("Written.cfg") != S_OK) abort();
  CNActionBindings again(EProgram::Launcher);
  if (again.LoadActions("Written.cfg") != S_OK) abort();

  if (again.ActionNames() != launcher.ActionNames()) abort();
  if (again.ActionMap().Size() != launcher.ActionMap().Size()) abort();
  for (const auto& [name, binding] : launcher.ActionMap()) {
    const SPActionBinding* read = again.ActionMap().Find(name);
    if (read == nullptr || !SameBinding(*read, binding)) abort();
  }
  return 0;
}
