// The renderer's one sky: replaced whole by each level that sets one.
#include <cstdio>

#include "DynamicSky/PSkyScape.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"

void CPRender::SPSkyDeleter::operator()(CPSkyScape* sky) const {
  delete sky;
}

void CPRender::SetSky(int number) {
  m_pSky.reset();
  char name[32];
  std::snprintf(name, sizeof name, "skyscape%d.txt", number);
  m_pSky.reset(new CPSkyScape());
  m_pSky->Load(name);
}
