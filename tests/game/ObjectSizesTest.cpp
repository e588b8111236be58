// The size engine classes report: the constant their class documents, in the
// program that asks; game objects that keep the object base's size report
// the base's constant. (The timer, the script task, the part animation, the
// bindings, the box and the game object have theirs beside their own tests.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PParticlesObject.h"
#include "game/PStarField.h"

namespace {

struct SizeCase {
  const char* name;
  std::function<CPObject*()> make;
  int game;
  int launcher;  // 0: the class is the game's only
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ObjectSizes : public ::testing::TestWithParam<SizeCase> {
 protected:
  void TearDown() override {
    SetProgram(EProgram::Game);
    CollectGarbage();
  }
};

TEST_P(ObjectSizes, AreTheDocumentedConstants) {
  const SizeCase& c = GetParam();
  SetProgram(EProgram::Game);
  std::unique_ptr<CPObject> inGame(c.make());
  EXPECT_EQ(inGame->GetSize(), c.game);
  if (c.launcher == 0) return;
  SetProgram(EProgram::Launcher);
  std::unique_ptr<CPObject> inLauncher(c.make());
  EXPECT_EQ(inLauncher->GetSize(), c.launcher);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ObjectSizes,
    ::testing::Values(SizeCase{"CPObjUpdater", [] { return new CPObjUpdater; }, 40, 32},
                      SizeCase{"CPIVBlock", [] { return new CPIVBlock; }, 56, 72},
                      SizeCase{"CPRenderBlock", [] { return new CPRenderBlock; }, 68, 0},
                      SizeCase{"CPIVertexBuffer", [] { return new CPIVertexBuffer; }, 80, 0},
                      // Game objects that keep the base's size.
                      SizeCase{"CPParticlesObject", [] { return new CPParticlesObject; }, 408, 0},
                      SizeCase{"CPStarField", [] { return new CPStarField; }, 408, 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
