// The states every frame starts from, as each program's renderer sets them
// after start-up and after a reset: the scene's ambient light, the fog
// colour and the texture filters; and the start line the renderer logs.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/PProgram.h"
#include "engine/render/PRender.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

class DefaultStates : public ::testing::Test {
 protected:
  void SetUp() override { ResetForDrawing(kSize); }
  void TearDown() override {
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  void Start(EProgram program) {
    SetProgram(program);
    ASSERT_TRUE(renderer_.Start());
  }

  DWORD RenderState(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    EXPECT_EQ(renderer_.render->GetDevice()->GetRenderState(state, &value), D3D_OK);
    return value;
  }
  DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state) {
    DWORD value = 0;
    EXPECT_EQ(renderer_.render->GetDevice()->GetSamplerState(sampler, state, &value), D3D_OK);
    return value;
  }

  static constexpr int kSize = 16;
  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
};

TEST_F(DefaultStates, TheGamesAmbientIsItsConstantAndItsFiltersLinear) {
  Start(EProgram::Game);
  // What a level's sky would set does not reach the game's defaults.
  renderer_.render->SetAmbient(0xFF102030, 0.1f, 0.2f, 0.3f);
  renderer_.render->SetAnisotropyFactor(1.0f);
  renderer_.render->SetDefaultStates();
  EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFF787878u);
  for (DWORD s = 0; s < 2; ++s) {
    EXPECT_EQ(SamplerState(s, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(s, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(s, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR);
  }
}

TEST_F(DefaultStates, TheLaunchersAmbientAndFogColourAreTheRenderersOwn) {
  Start(EProgram::Launcher);
  EXPECT_EQ(RenderState(D3DRS_AMBIENT), CPRender::kGameAmbient);
  EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), renderer_.render->GetFogColour());

  // The ambient light and the fog colour take effect at once...
  renderer_.render->SetAmbient(0xFF102030, 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f);
  renderer_.render->SetFogColour(0xFF405060);
  EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFF102030u);
  EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFF405060u);
  EXPECT_FLOAT_EQ(renderer_.render->GetAmbientVector().z, 0x30 / 255.0f);
  EXPECT_FLOAT_EQ(renderer_.render->GetAmbientVector().w, 1.0f);

  // ...and come back after a reset, when a frame changed them.
  renderer_.render->GetDevice()->SetRenderState(D3DRS_AMBIENT, 0);
  renderer_.render->GetDevice()->SetRenderState(D3DRS_FOGCOLOR, 0);
  renderer_.render->ResetDevice();
  EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFF102030u);
  EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFF405060u);
}

// The renderer says its start in Russian, as Windows-1251 bytes; the log
// writes the line in UTF-8.
TEST_F(DefaultStates, TheStartLineReachesTheLogInUtf8) {
  testing::internal::CaptureStderr();
  Start(EProgram::Game);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "\xD0\x98\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB8\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB7\xD0\xB0\xD1\x86"
                "\xD0\xB8\xD1\x8F \xD1\x80\xD0\xB5\xD0\xBD\xD0\xB4\xD0\xB5\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB3\xD0\xB0\n"),
            std::string::npos);  // Инициализация рендеринга
}

struct AnisotropyCase {
  float factor;
  float shareOfMaximum;  // of the device's maximum, rounded up; 0: linear
};

class LauncherAnisotropy : public DefaultStates, public ::testing::WithParamInterface<AnisotropyCase> {};

TEST_P(LauncherAnisotropy, FiltersSamplerZeroByTheFactor) {
  Start(EProgram::Launcher);
  const int32_t maximum = renderer_.render->GetMaxAnisotropy();
  ASSERT_GE(maximum, 1);
  renderer_.render->SetAnisotropyFactor(GetParam().factor);
  renderer_.render->SetDefaultStates();
  if (GetParam().shareOfMaximum == 0) {
    EXPECT_EQ(SamplerState(0, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
  } else {
    EXPECT_EQ(SamplerState(0, D3DSAMP_MAGFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), D3DTEXF_ANISOTROPIC);
    const auto expected =
        static_cast<DWORD>(std::min<double>(maximum, std::ceil(maximum * GetParam().shareOfMaximum)));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MAXANISOTROPY), expected);
  }
  EXPECT_EQ(SamplerState(0, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR);
  // The second sampler always filters linearly.
  EXPECT_EQ(SamplerState(1, D3DSAMP_MAGFILTER), D3DTEXF_LINEAR);
  EXPECT_EQ(SamplerState(1, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
  EXPECT_EQ(SamplerState(1, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR);
}

INSTANTIATE_TEST_SUITE_P(Factors, LauncherAnisotropy,
                         ::testing::Values(AnisotropyCase{0.0f, 0}, AnisotropyCase{-1.0f, 0},
                                           AnisotropyCase{0.01f, 0.01f}, AnisotropyCase{0.5f, 0.5f},
                                           AnisotropyCase{1.0f, 1.0f}, AnisotropyCase{4.0f, 4.0f}));

}  // namespace
}  // namespace rendertest
