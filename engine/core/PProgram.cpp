/*
 * Holds the running program, the game until an entry sets it.
 */
#include "engine/core/PProgram.h"

namespace {
EProgram g_program = EProgram::Game;
}

EProgram GetProgram() { return g_program; }
void SetProgram(EProgram program) { g_program = program; }
