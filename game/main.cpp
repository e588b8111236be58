// The game program's entry.
#include "engine/core/PProgram.h"
#include "platform/win/Files.h"

int main(int, char**) {
  SetProgram(EProgram::Game);
  win::ChangeToProgramFolder();
  return 0;
}
