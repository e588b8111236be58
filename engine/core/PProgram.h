// Which of the two programs is running. Classes whose behaviour differs
// between the game and the launcher read this one setting; each program's
// entry sets it before anything else.
#pragma once

enum class EProgram { Game, Launcher };

EProgram GetProgram();
void SetProgram(EProgram program);

inline bool IsLauncher() {
  return GetProgram() == EProgram::Launcher;
}
