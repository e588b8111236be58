// The launcher program's entry. Its command line is not used.
#include "engine/core/PProgram.h"
#include "launcher/PLauncher.h"
#include "platform/win/Files.h"

int main(int, char**) {
  SetProgram(EProgram::Launcher);
  win::ChangeToProgramFolder();
  return LauncherMain();
}
