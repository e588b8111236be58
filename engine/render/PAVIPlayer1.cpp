/*
 * Second player, bound to "video1", registers in g_pAVIPlayer1 and clears it only while still
 * registered.
 */
#include "engine/render/PAVIPlayer1.h"

CPAVIPlayer1* g_pAVIPlayer1 = nullptr;

CPAVIPlayer1::CPAVIPlayer1() : CPAVIPlayer(1) {
  g_pAVIPlayer1 = this;
}

CPAVIPlayer1::~CPAVIPlayer1() {
  if (g_pAVIPlayer1 == this) g_pAVIPlayer1 = nullptr;
}

std::string CPAVIPlayer1::GetDescription() const {
  return "CPAVIPlayer1";
}
