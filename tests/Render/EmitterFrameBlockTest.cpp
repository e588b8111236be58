// The launcher's particle emitters filed into a frame block under their
// material, four corners and six indices per particle.
#include <gtest/gtest.h>

#include "Render/PIVBlock.h"
#include "Render/PRenderBlock.h"
#include "engine/scene/PParticleEmitter.h"
#include "tests/Render/RenderTestSupport.h"

namespace {

class EmitterFrameBlock : public rendertest::ResourceTest {};

TEST_F(EmitterFrameBlock, AnEmitterIsFiledUnderItsMaterialAndOneWithoutIsSkipped) {
  CPSmartPtr<CPRenderBlock> block = new CPRenderBlock();
  ASSERT_TRUE(block->IsLauncherForm());
  CPSmartPtr<CPMaterial> material = new CPMaterial(12, nullptr, nullptr);
  CPSmartPtr<CPParticleEmitter> sparks = new CPParticleEmitter("sparks", material, SPEmitterLook{});
  SPEmission emission;
  sparks->AddEmission(emission);
  // Two emissions at four corners and six indices each give the 8 vertices and 12 indices expected
  // below.
  sparks->AddEmission(emission);
  block->AddRenderPart(sparks.Get());
  // An emitter with no material has nothing to be filed under, so the frame block count stays at
  // one and the sparks block keeps only its own part.
  block->AddRenderPart(new CPParticleEmitter("bare", nullptr, SPEmitterLook{}));
  CPIVBlock* filed = block->GetFrameBlock(material.Get());
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->GetRenderParts().size(), 1u);
  EXPECT_EQ(filed->vertexCount, 8);
  EXPECT_EQ(filed->indexCount, 12);
  EXPECT_EQ(block->GetFrameBlockCount(), 1u);
  // The block is released before the material and the emitter it refers to.
  block = nullptr;
  material = nullptr;
  sparks = nullptr;
}

}  // namespace
