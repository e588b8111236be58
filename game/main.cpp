// The game program's entry. The program takes no arguments.
#include "engine/core/PProgram.h"
#include "game/PApplication.h"
#include "platform/win/Files.h"

int main(int, char**) {
  SetProgram(EProgram::Game);
  win::ChangeToProgramFolder();
  return GameMain();
}
