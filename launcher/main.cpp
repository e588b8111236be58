// The launcher program's entry.
#include "engine/core/PProgram.h"
#include "platform/win/Files.h"

int main(int, char**) {
  SetProgram(EProgram::Launcher);
  win::ChangeToProgramFolder();
  return 0;
}
