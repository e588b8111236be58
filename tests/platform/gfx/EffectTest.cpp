// Effects in our dialect: parsing and its messages, techniques and their
// validity, passes drawn for real (fixed function and GLSL programs) with
// pixels read back, state saved by Begin and restored by End, pools.
#include <cstring>
#include <string>

#include "platform/gfx/Effect.h"
#include "platform/gfx/EffectDialect.h"
#include "tests/platform/gfx/GfxTestSupport.h"

namespace gfxtest {
namespace {

// Opaque ARGB colours that the tests draw with and compare read-back pixels against.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// Copies the NUL-terminated message text out of an ID3DXBuffer. A null buffer gives the empty
// string.
std::string Text(ID3DXBuffer* buffer) {
  return buffer ? std::string(static_cast<const char*>(buffer->GetBufferPointer())) : std::string();
}

// ---- the dialect's messages --------------------------------------------------
struct BadEffect {
  // The name generator below turns the spaces in what into underscores, so the result must be
  // unique among the cases.
  const char* what;
  const char* text;
  const char* message;  // expected in the error text, with its line
};

// Parameterised over BadEffect, so each malformed text goes through ParseEffect alone, with no
// device.
class DialectErrors : public ::testing::TestWithParam<BadEffect> {};

TEST_P(DialectErrors, NameTheLine) {
  effect::EffectSource source;
  std::string errors;
  // The parse must fail, and the errors must contain the expected message with its 1-based line
  // number. The length is passed explicitly.
  EXPECT_FALSE(effect::ParseEffect(GetParam().text, std::strlen(GetParam().text), &source, &errors));
  EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Effect, DialectErrors,
    ::testing::Values(
        BadEffect{"unknown state", "float a;\ntechnique T {\n pass P {\n  ZEnabel = true;\n }\n}\n",
                  "line 4: unknown state 'ZEnabel'"},
        BadEffect{"unknown value", "technique T { pass P {\n CullMode = Sideways; } }",
                  "line 2: 'Sideways' is not a value of cullmode"},
        BadEffect{"missing semicolon", "float a = 1\nfloat b;", "line 2: expected ';' after the parameter"},
        BadEffect{"default count", "\n\nfloat4 c = {1, 2, 3};", "line 3: a float4 takes 4 values, not 3"},
        BadEffect{"texture default", "texture t = 1;", "line 1: a texture parameter has no default value"},
        BadEffect{"twice", "float a;\n// note\nint a;", "line 3: 'a' is declared twice"},
        BadEffect{"unknown type", "half h;", "line 1: expected a parameter type"},
        BadEffect{"open program", "vertexshader VS {\n void main() {\n",
                  "line 1: the program 'VS' is not closed"},
        BadEffect{"one program",
                  "vertexshader VS { void main() {} }\ntechnique T {\n pass P { VertexShader = VS; }\n}",
                  "line 3: a pass with programs needs both a VertexShader and a PixelShader"},
        BadEffect{"unknown program", "technique T { pass P {\n\n PixelShader = PS; } }",
                  "line 3: unknown program 'PS'"},
        BadEffect{"wrong kind",
                  "pixelshader PS { void main() {} }\ntechnique T { pass {\nVertexShader = PS; } }",
                  "line 3: 'PS' is not a vertex program"},
        BadEffect{"texture value", "technique T { pass {\n Texture[0] = 3; } }",
                  "line 2: Texture[0] takes a texture parameter"},
        BadEffect{"texture of float", "float f;\ntechnique T { pass {\n Texture[0] = <f>; } }",
                  "line 3: the float 'f' cannot set Texture[0]"},
        BadEffect{"stage index", "technique T { pass {\n ColorOp[8] = Modulate; } }", "line 2: bad index"},
        BadEffect{"open comment", "float a;\n/* never closed\n", "the comment is not closed"},
        BadEffect{"stray", "float a;\n@", "line 2: expected a declaration"},
        BadEffect{"huge whole number", "int i;\nbool b = 55555555555555555555555555555;",
                  "line 2: expected a whole number"},
        BadEffect{"reserved name", "float zrv_World;", "line 1: names starting with 'zrv_'"}),
    [](const auto& info) {
      // Test names must be alphanumerics and underscores, so "unknown state" becomes
      // unknown_state.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// Parses one text with every kind of declaration and checks the EffectSource it yields. Parameters
// come in declaration order, and there are two programs and two techniques, one of them unnamed.
TEST(EffectDialect, ReadsDeclarationsStatesAndPrograms) {
  const char* text =
      "shared float4x4 g_m;\n"
      "float time = 0.5;\n"
      "float4 tint = {1, 0.5, 0, 1};\n"
      "bool on = true;\n"
      "int count = -3;\n"
      "texture tex0;\n"
      "/* a block\n comment */\n"
      "vertexshader VS {\n  void main() { gl_Position = vec4(0.0); }\n}\n"
      "pixelshader PS { out vec4 c; void main() { c = vec4(1.0); } }\n"
      "technique Fancy {\n"
      "  pass First {\n"
      "    ZEnable = FALSE; SrcBlend = srcalpha; ColorWriteEnable = Red | Blue;\n"
      "    FogStart = 2.5; TextureFactor = 0xFF00FF00; ColorArg1[1] = Texture | Complement;\n"
      "    Texture[1] = <tex0>; AlphaRef = <count>;\n"
      "    VertexShader = VS; PixelShader = PS;\n"
      "  }\n"
      "  pass { }\n"
      "}\n"
      "technique { pass Only { Lighting = false; } }\n";
  effect::EffectSource source;
  std::string errors;
  ASSERT_TRUE(effect::ParseEffect(text, std::strlen(text), &source, &errors)) << errors;
  ASSERT_EQ(source.params.size(), 6u);
  EXPECT_TRUE(source.params[0].shared);
  EXPECT_EQ(source.params[0].type, effect::ParamType::Float4x4);
  EXPECT_FLOAT_EQ(source.params[1].floats[0], 0.5f);
  EXPECT_FLOAT_EQ(source.params[2].floats[1], 0.5f);
  EXPECT_EQ(source.params[3].integer, 1);
  EXPECT_EQ(source.params[4].integer, -3);
  ASSERT_EQ(source.programs.size(), 2u);
  EXPECT_EQ(source.programs[0].line, 9);
  EXPECT_NE(source.programs[0].source.find("gl_Position"), std::string::npos);
  ASSERT_EQ(source.techniques.size(), 2u);
  const effect::PassDecl& pass = source.techniques[0].passes[0];
  // Passes refer to programs by index in source.programs, so VS is 0 and PS is 1.
  EXPECT_EQ(pass.vertexProgram, 0);
  EXPECT_EQ(pass.pixelProgram, 1);
  // There are eight state assignments, kept in written order. The VertexShader and PixelShader
  // assignments go into the program indices, not into states.
  ASSERT_EQ(pass.states.size(), 8u);
  EXPECT_EQ(pass.states[0].state, D3DRS_ZENABLE);
  EXPECT_EQ(pass.states[0].value, 0u);
  EXPECT_EQ(pass.states[1].value, D3DBLEND_SRCALPHA);
  EXPECT_EQ(pass.states[2].value, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
  float fogStart;
  // A float state keeps the float's bit pattern in its DWORD value, so it is read back with memcpy
  // rather than converted.
  std::memcpy(&fogStart, &pass.states[3].value, 4);
  EXPECT_FLOAT_EQ(fogStart, 2.5f);
  EXPECT_EQ(pass.states[4].value, 0xFF00FF00u);
  // ColorArg1[1] is a stage state: index holds the stage, 1, and value holds the ORed argument
  // flags.
  EXPECT_EQ(pass.states[5].kind, effect::StateKind::Stage);
  EXPECT_EQ(pass.states[5].index, 1u);
  EXPECT_EQ(pass.states[5].value, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
  EXPECT_EQ(pass.states[6].kind, effect::StateKind::Texture);
  // A parameter reference holds the parameter's index: tex0 is the sixth declaration (5) and count
  // the fifth (4).
  EXPECT_EQ(pass.states[6].param, 5);
  EXPECT_EQ(pass.states[7].param, 4);
  EXPECT_EQ(source.techniques[0].passes[1].states.size(), 0u);
  // The second technique was written without a name and gets the empty string.
  EXPECT_EQ(source.techniques[1].name, "");
}

// ---- effects on a device ---------------------------------------------------------
class EffectTest : public DeviceTest {
 protected:
  // The fixture's own effect is released before DeviceTest::TearDown releases the device. Effects
  // created into other pointers are released by their tests.
  void TearDown() override {
    if (effect_) effect_->Release();
    effect_ = nullptr;
    DeviceTest::TearDown();
  }

  // Compiles text into out, or into effect_ when out is null. Messages are kept in messages_ even
  // on D3D_OK, because a program that fails to compile is reported there without failing the
  // effect.
  HRESULT Create(const std::string& text, ID3DXEffectPool* pool = nullptr, ID3DXEffect** out = nullptr) {
    ID3DXBuffer* errors = nullptr;
    ID3DXEffect** target = out ? out : &effect_;
    HRESULT hr = D3DXCreateEffect(device_, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                  pool, target, &errors);
    messages_ = Text(errors);
    if (errors) errors->Release();
    return hr;
  }

  // Screen pixels through the world/view/projection transforms, as the
  // game's screen camera gives them.
  void ScreenTransforms() {
    D3DXMATRIX identity, view;
    D3DXMatrixIdentity(&identity);
    // The orthographic matrix maps x from 0 to kWidth and y from kHeight to 0 onto clip space, so
    // y grows downward. With identity world and projection, vertex coordinates are pixels: x =
    // kWidth lands at +1 and y = 0 at the top, +1.
    D3DXMatrixOrthoOffCenterLH(&view, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 0, 1);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &identity);
  }

  void DrawEngineRect(float left, float top, float right, float bottom, D3DCOLOR color) {
    // Four vertices in triangle-strip order (top-left, top-right, bottom-left, bottom-right) make
    // two triangles over the rectangle, all in one colour.
    EngineVertex v[4] = {{left, top, 0.5f, 0, 0, -1, color, 0, 0, 0, 0, 0},
                         {right, top, 0.5f, 0, 0, -1, color, 0, 1, 0, 0, 0},
                         {left, bottom, 0.5f, 0, 0, -1, color, 0, 0, 1, 0, 0},
                         {right, bottom, 0.5f, 0, 0, -1, color, 0, 1, 1, 0, 0}};
    ASSERT_EQ(device_->SetFVF(kEngineFvf), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(EngineVertex)), D3D_OK);
  }

  // Every pass of the current technique around one rectangle.
  void DrawWithEffect(ID3DXEffect* e, float left, float top, float right, float bottom, D3DCOLOR color) {
    UINT passes = 0;
    // Begin reports the technique's pass count. Each BeginPass applies that pass's states before
    // the draw, and End restores what Begin saved.
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
      ASSERT_EQ(e->BeginPass(p), D3D_OK);
      DrawEngineRect(left, top, right, bottom, color);
      ASSERT_EQ(e->EndPass(), D3D_OK);
    }
    ASSERT_EQ(e->End(), D3D_OK);
  }

  void ClearBlack() { device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0); }

  // Fills a 2x2 A8R8G8B8 texture row by row through Pitch, since a row may be wider than its 8
  // bytes of pixels. The caller owns the returned reference and releases it.
  IDirect3DTexture9* SolidTexture(D3DCOLOR color) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = color;
    texture->UnlockRect(0);
    return texture;
  }

  ID3DXEffect* effect_ = nullptr;
  std::string messages_;
};

// VS transforms inPosition by the built-in zrv_WorldViewProjection and passes the vertex colour
// on. TintPS ignores that colour and outputs the parameter tint, which every effect using this
// text must declare before it.
constexpr const char* kColorPrograms =
    "vertexshader VS {\n"
    "  out vec4 vColor;\n"
    "  void main() {\n"
    "    gl_Position = zrv_WorldViewProjection * vec4(inPosition.xyz, 1.0);\n"
    "    vColor = inDiffuse;\n"
    "  }\n"
    "}\n"
    "pixelshader TintPS {\n"
    "  out vec4 color;\n"
    "  void main() { color = tint; }\n"
    "}\n";

TEST_F(EffectTest, ParseErrorsFailTheEffectWithTheLine) {
  EXPECT_EQ(Create("float a;\ntechnique T {\n  pass P {\n    Lightning = true;\n  }\n}\n"), E_FAIL);
  EXPECT_EQ(effect_, nullptr);
  EXPECT_NE(messages_.find("line 4: unknown state 'Lightning'"), std::string::npos) << messages_;
}

TEST_F(EffectTest, AFixedFunctionPassDrawsWithItsStatesAndEndRestoresThem) {
  ASSERT_EQ(Create("technique T {\n"
                   "  pass P {\n"
                   "    Lighting = false;\n"
                   "    TextureFactor = 0xFF00FF00;\n"
                   "    ColorOp[0] = SelectArg1;\n"
                   "    ColorArg1[0] = TFactor;\n"
                   "    CullMode = None;\n"
                   "  }\n"
                   "}\n"),
            D3D_OK)
      << messages_;
  D3DXHANDLE technique = nullptr;
  // Searching from nullptr yields the first technique that validates.
  ASSERT_EQ(effect_->FindNextValidTechnique(nullptr, &technique), D3D_OK);
  ASSERT_EQ(effect_->SetTechnique(technique), D3D_OK);
  ScreenTransforms();
  // The device gets values that differ from the pass's, so after End a restored value can be told
  // apart from the pass's own.
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  ClearBlack();
  device_->BeginScene();
  DrawWithEffect(effect_, 0, 0, 16, 16, kRed);
  DWORD value = 0;
  // Begin with flags 0 saves state, so End brings back the factor, the colour op, and lighting and
  // cull mode at their defaults TRUE and CCW.
  device_->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
  EXPECT_EQ(value, 0xFF123456u);
  device_->GetTextureStageState(0, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, D3DTOP_SELECTARG2);
  device_->GetRenderState(D3DRS_LIGHTING, &value);
  EXPECT_EQ(value, static_cast<DWORD>(TRUE));
  device_->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, D3DCULL_CCW);
  // After End the device draws with its own states again: the vertex colour.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawEngineRect(32, 0, 48, 16, kBlue);
  device_->EndScene();
  Read();
  // The effect's square shows the pass's green texture factor instead of its red vertex colour.
  // Pixel (20, 8) lies between the two squares and keeps the black clear.
  EXPECT_EQ(Pixel(8, 8), kGreen);
  EXPECT_EQ(Pixel(40, 8), kBlue);
  EXPECT_EQ(Pixel(20, 8), kBlack);
}

TEST_F(EffectTest, ProgramsDrawWithParametersAndBuiltIns) {
  ASSERT_EQ(Create(std::string("float4 tint = {1, 0, 0, 1};\n") + kColorPrograms +
                   "technique T { pass P { CullMode = None; VertexShader = VS; PixelShader = TintPS; } }\n"),
            D3D_OK)
      << messages_;
  // A clean compile leaves no messages at all.
  EXPECT_EQ(messages_, "");
  ASSERT_EQ(effect_->SetTechnique(effect_->GetTechnique(0)), D3D_OK);
  ScreenTransforms();
  ClearBlack();
  device_->BeginScene();
  DrawWithEffect(effect_, 0, 0, 16, 16, kBlue);
  const D3DXVECTOR4 green(0, 1, 0, 1);
  // Changing tint between two Begin/End runs shows that the program reads the parameter at draw
  // time. The left square is red, the right one green, and the blue vertex colour is ignored by
  // TintPS.
  ASSERT_EQ(effect_->SetVector("tint", &green), D3D_OK);
  DrawWithEffect(effect_, 16, 0, 32, 16, kBlue);
  // Outside the effect the fixed function draws again.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // With lighting off and SELECTARG2 on stage 0, the fixed-function square shows its blue vertex
  // colour.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  DrawEngineRect(32, 0, 48, 16, kBlue);
  device_->EndScene();
  Read();
  EXPECT_EQ(Pixel(8, 8), kRed);
  EXPECT_EQ(Pixel(24, 8), kGreen);
  EXPECT_EQ(Pixel(40, 8), kBlue);
}

TEST_F(EffectTest, ProgramsCoverTheSamePixelsAsTheFixedFunction) {
  // Direct3D 9 samples at integer pixel coordinates: an edge at 0.25 leaves
  // pixel 0 out and takes pixel 32 in.
  ASSERT_EQ(Create(std::string("float4 tint = {0, 1, 0, 1};\n") + kColorPrograms +
                   "technique T { pass P { CullMode = None; VertexShader = VS; PixelShader = TintPS; } }\n"),
            D3D_OK);
  effect_->SetTechnique(effect_->GetTechnique(0));
  ScreenTransforms();
  ClearBlack();
  device_->BeginScene();
  // Worked edges: a left edge at 0.25 passes pixel 0's sample at 0, so pixel 0 stays black while
  // pixel 1 is covered. A right edge at 32.25 covers the sample at 32 but not 33. Rows follow the
  // same rule: row 0 is out and row 8 is in.
  DrawWithEffect(effect_, 0.25f, 0.25f, 32.25f, 8.25f, kBlue);
  device_->EndScene();
  Read();
  EXPECT_EQ(Pixel(0, 4), kBlack);
  EXPECT_EQ(Pixel(1, 4), kGreen);
  EXPECT_EQ(Pixel(32, 4), kGreen);
  EXPECT_EQ(Pixel(33, 4), kBlack);
  EXPECT_EQ(Pixel(4, 0), kBlack);
  EXPECT_EQ(Pixel(4, 8), kGreen);
}

TEST_F(EffectTest, TexturesReachTheStageTheirPassBindsThemTo) {
  ASSERT_EQ(Create("texture tex0;\n"
                   "vertexshader VS {\n"
                   "  out vec2 vUv;\n"
                   "  void main() { gl_Position = zrv_WorldViewProjection * vec4(inPosition.xyz, 1.0);\n"
                   "                vUv = inTexCoord0.xy; }\n"
                   "}\n"
                   "pixelshader PS { in vec2 vUv; out vec4 c; void main() { c = texture(tex0, vUv); } }\n"
                   "technique T { pass P { CullMode = None; Texture[2] = <tex0>;\n"
                   "  VertexShader = VS; PixelShader = PS; } }\n"),
            D3D_OK)
      << messages_;
  IDirect3DTexture9* red = SolidTexture(kRed);
  IDirect3DTexture9* blue = SolidTexture(kBlue);
  // The device binds blue to stage 2 before the draw. The pass must then bind red over it, and End
  // must put blue back.
  device_->SetTexture(2, blue);
  ASSERT_EQ(effect_->SetTexture(effect_->GetParameterByName(nullptr, "tex0"), red), D3D_OK);
  effect_->SetTechnique(effect_->GetTechnique(0));
  ScreenTransforms();
  ClearBlack();
  device_->BeginScene();
  // The vertex colour is black, so a red pixel can only come from the texture.
  DrawWithEffect(effect_, 0, 0, 16, 16, kBlack);
  device_->EndScene();
  Read();
  EXPECT_EQ(Pixel(8, 8), kRed);
  // End gave stage 2 its texture back.
  IDirect3DBaseTexture9* bound = nullptr;
  device_->GetTexture(2, &bound);
  EXPECT_EQ(bound, blue);
  // GetTexture added a reference, which is released here. Stage 2 is unbound before both textures
  // are released.
  if (bound) bound->Release();
  device_->SetTexture(2, nullptr);
  red->Release();
  blue->Release();
}

TEST_F(EffectTest, TheFirstValidTechniqueSkipsProgramsThatDoNotCompile) {
  // Create still succeeds, because a program that does not compile only makes the techniques using
  // it invalid.
  ASSERT_EQ(Create(std::string("float4 tint;\n") + kColorPrograms +
                   "pixelshader BrokenPS {\n"
                   "  out vec4 c;\n"
                   "  void main() { c = undefinedThing; }\n"
                   "}\n"
                   "technique Broken { pass { VertexShader = VS; PixelShader = BrokenPS; } }\n"
                   "technique Fallback { pass { Lighting = false; } }\n"),
            D3D_OK);
  EXPECT_NE(messages_.find("line 15:"), std::string::npos) << messages_;
  EXPECT_NE(messages_.find("Broken"), std::string::npos) << messages_;
  EXPECT_EQ(effect_->ValidateTechnique(effect_->GetTechniqueByName("Broken")), E_FAIL);
  D3DXHANDLE first = nullptr;
  ASSERT_EQ(effect_->FindNextValidTechnique(nullptr, &first), D3D_OK);
  EXPECT_EQ(first, effect_->GetTechniqueByName("Fallback"));
  D3DXHANDLE next = nullptr;
  // S_FALSE with a null handle means no valid technique follows Fallback.
  EXPECT_EQ(effect_->FindNextValidTechnique(first, &next), S_FALSE);
  EXPECT_EQ(next, nullptr);
  // The broken technique cannot begin.
  UINT passes = 0;
  effect_->SetTechnique("Broken");
  // SetTechnique by name accepts the broken technique, but Begin refuses it.
  EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);
}

TEST_F(EffectTest, ASampledTextureNeedsAStage) {
  // PS samples tex0, but no Texture[n] state in any pass binds it to a stage.
  ASSERT_EQ(Create("texture tex0;\n"
                   "vertexshader VS { void main() { gl_Position = inPosition; } }\n"
                   "pixelshader PS { out vec4 c; void main() { c = texture(tex0, vec2(0.5)); } }\n"
                   "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n"),
            D3D_OK);
  // The effect still compiles and reports the missing binding. Its only technique is invalid, so
  // the search finds none.
  EXPECT_NE(messages_.find("binds it to no stage"), std::string::npos) << messages_;
  D3DXHANDLE technique = nullptr;
  EXPECT_EQ(effect_->FindNextValidTechnique(nullptr, &technique), S_FALSE);
}

TEST_F(EffectTest, SharedParametersReachEveryEffectOfThePool) {
  const std::string text =
      std::string("shared float4 tint = {1, 0, 0, 1};\n") + kColorPrograms +
      "technique T { pass P { CullMode = None; VertexShader = VS; PixelShader = TintPS; } }\n";
  ID3DXEffectPool* pool = nullptr;
  // Effects created with the pool share the storage of their shared parameters. Loner, made
  // without a pool, keeps its own tint.
  ASSERT_EQ(D3DXCreateEffectPool(&pool), D3D_OK);
  ID3DXEffect *a = nullptr, *b = nullptr, *loner = nullptr;
  ASSERT_EQ(Create(text, pool, &a), D3D_OK);
  ASSERT_EQ(Create(text, pool, &b), D3D_OK);
  ASSERT_EQ(Create(text, nullptr, &loner), D3D_OK);
  const D3DXVECTOR4 green(0, 1, 0, 1);
  ASSERT_EQ(a->SetVector(a->GetParameterByName(nullptr, "tint"), &green), D3D_OK);
  D3DXVECTOR4 seen;
  // A value set through a is read back through b.
  ASSERT_EQ(b->GetVector("tint", &seen), D3D_OK);
  EXPECT_FLOAT_EQ(seen.y, 1.0f);
  // A handle of one effect names the parameter in another.
  ASSERT_EQ(loner->GetVector(a->GetParameterByName(nullptr, "tint"), &seen), D3D_OK);
  EXPECT_FLOAT_EQ(seen.x, 1.0f);

  for (ID3DXEffect* e : {a, b, loner}) e->SetTechnique(e->GetTechnique(0));
  ScreenTransforms();
  ClearBlack();
  device_->BeginScene();
  // b draws green from the pooled tint, and loner draws red from its own.
  DrawWithEffect(b, 0, 0, 16, 16, kBlack);
  DrawWithEffect(loner, 16, 0, 32, 16, kBlack);
  device_->EndScene();
  Read();
  EXPECT_EQ(Pixel(8, 8), kGreen);
  EXPECT_EQ(Pixel(24, 8), kRed);

  // A shared parameter of another type does not fit the pool.
  ID3DXEffect* clash = nullptr;
  // A shared declaration whose type differs from the pool's fails creation, and the message names
  // the pool's type.
  EXPECT_EQ(Create("shared float tint;\n", pool, &clash), E_FAIL);
  EXPECT_NE(messages_.find("line 1: the shared parameter 'tint' is a float4 in the pool"), std::string::npos)
      << messages_;
  // a and b are released before the pool they were created with.
  for (ID3DXEffect* e : {a, b, loner}) e->Release();
  pool->Release();
}

TEST_F(EffectTest, LightsAndMaterialAreBuiltIns) {
  // zrv_LightCount, zrv_LightDiffuse and zrv_MaterialDiffuse come from the device's lights and
  // material. Worked: light diffuse (1,1,0,1) times material diffuse (0,1,1,1), component by
  // component, gives (0,1,0,1), which is green.
  ASSERT_EQ(Create("vertexshader VS { out vec4 v;\n"
                   "  void main() { gl_Position = zrv_WorldViewProjection * vec4(inPosition.xyz, 1.0);\n"
                   "    v = zrv_LightCount > 0 ? zrv_LightDiffuse[0] * zrv_MaterialDiffuse : vec4(1.0); } }\n"
                   "pixelshader PS { in vec4 v; out vec4 c; void main() { c = v; } }\n"
                   "technique T { pass { CullMode = None; VertexShader = VS; PixelShader = PS; } }\n"),
            D3D_OK)
      << messages_;
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 0, 1};
  light.Direction = {0, 0, 1};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  D3DMATERIAL9 material{};
  material.Diffuse = {0, 1, 1, 1};
  device_->SetMaterial(&material);
  effect_->SetTechnique(effect_->GetTechnique(0));
  ScreenTransforms();
  ClearBlack();
  device_->BeginScene();
  DrawWithEffect(effect_, 0, 0, 16, 16, kBlack);
  device_->EndScene();
  Read();
  EXPECT_EQ(Pixel(8, 8), kGreen);
}

TEST_F(EffectTest, ParametersByHandleOrNameWithTheirTypes) {
  ASSERT_EQ(Create("float time = 2;\nint n = 4;\nbool b;\nfloat4x4 m;\ntexture tex0;\n"
                   "technique A { pass { } }\ntechnique B { pass One { } pass Two { } }\n"),
            D3D_OK);
  // Name lookups are case-sensitive, and unknown names give nullptr.
  D3DXHANDLE time = effect_->GetParameterByName(nullptr, "time");
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(effect_->GetParameterByName(nullptr, "Time"), nullptr);
  EXPECT_EQ(effect_->GetParameterByName(nullptr, "tex1"), nullptr);
  float f = 0;
  EXPECT_EQ(effect_->GetFloat(time, &f), D3D_OK);
  EXPECT_FLOAT_EQ(f, 2.0f);
  EXPECT_EQ(effect_->SetFloat("time", 3.5f), D3D_OK);
  EXPECT_EQ(effect_->GetFloat(time, &f), D3D_OK);
  EXPECT_FLOAT_EQ(f, 3.5f);
  int n = 0;
  EXPECT_EQ(effect_->GetInt("n", &n), D3D_OK);
  EXPECT_EQ(n, 4);
  // A float cannot be set into the int n. SetMatrix with a null pointer on the float time is
  // refused as well.
  EXPECT_EQ(effect_->SetFloat("n", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect_->SetMatrix("time", nullptr), D3DERR_INVALIDCALL);
  D3DXMATRIX m, back;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  EXPECT_EQ(effect_->SetMatrix("m", &m), D3D_OK);
  EXPECT_EQ(effect_->GetMatrix("m", &back), D3D_OK);
  EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
  // Any non-zero value set as a bool reads back as TRUE.
  EXPECT_EQ(effect_->SetBool("b", 7), D3D_OK);
  BOOL b = 0;
  EXPECT_EQ(effect_->GetBool("b", &b), D3D_OK);
  EXPECT_EQ(b, TRUE);
  D3DXEFFECT_DESC desc;
  ASSERT_EQ(effect_->GetDesc(&desc), D3D_OK);
  // There are five parameters and two techniques, and GetTechnique past the last one gives
  // nullptr.
  EXPECT_EQ(desc.Parameters, 5u);
  EXPECT_EQ(desc.Techniques, 2u);
  D3DXTECHNIQUE_DESC technique;
  ASSERT_EQ(effect_->GetTechniqueDesc(effect_->GetTechnique(1), &technique), D3D_OK);
  EXPECT_STREQ(technique.Name, "B");
  EXPECT_EQ(technique.Passes, 2u);
  EXPECT_EQ(effect_->GetTechnique(2), nullptr);
  D3DXPASS_DESC pass;
  // Passes are indexed within their technique, so index 1 of B is Two. A pass without programs
  // reports HasPrograms false.
  ASSERT_EQ(effect_->GetPassDesc(effect_->GetPass(effect_->GetTechnique(1), 1), &pass), D3D_OK);
  EXPECT_STREQ(pass.Name, "Two");
  EXPECT_FALSE(pass.HasPrograms);
  D3DXPARAMETER_DESC param;
  // Parameters are indexed in declaration order, so index 3 is m, a row-major float4x4 of 16
  // floats, 64 bytes.
  ASSERT_EQ(effect_->GetParameterDesc(effect_->GetParameter(nullptr, 3), &param), D3D_OK);
  EXPECT_STREQ(param.Name, "m");
  EXPECT_EQ(param.Class, D3DXPC_MATRIX_ROWS);
  EXPECT_EQ(param.Bytes, 64u);
}

TEST_F(EffectTest, PassesFollowBeginAndTheDeviceLoss) {
  ASSERT_EQ(Create("technique T { pass { } pass { } }\n"), D3D_OK);
  UINT passes = 0;
  // Begin needs a technique to be chosen first.
  EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);  // no technique chosen yet
  effect_->SetTechnique(effect_->GetTechnique(0));
  // BeginPass is only valid between Begin and End.
  EXPECT_EQ(effect_->BeginPass(0), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  // Pass indices run from 0 to passes minus 1, and passes cannot nest.
  EXPECT_EQ(effect_->BeginPass(2), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect_->BeginPass(1), D3D_OK);
  EXPECT_EQ(effect_->BeginPass(0), D3DERR_INVALIDCALL);  // still inside pass 1
  EXPECT_EQ(effect_->CommitChanges(), D3D_OK);
  EXPECT_EQ(effect_->EndPass(), D3D_OK);
  EXPECT_EQ(effect_->End(), D3D_OK);
  // A second End without a matching Begin is refused.
  EXPECT_EQ(effect_->End(), D3DERR_INVALIDCALL);
  // After OnLostDevice, Begin is refused until OnResetDevice.
  EXPECT_EQ(effect_->OnLostDevice(), D3D_OK);
  EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect_->OnResetDevice(), D3D_OK);
  EXPECT_EQ(effect_->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(effect_->End(), D3D_OK);
}

TEST_F(EffectTest, StatesTakeParameterValuesAtBeginPass) {
  ASSERT_EQ(Create("int ref = 7;\nfloat start = 4;\n"
                   "technique T { pass { AlphaRef = <ref>; FogStart = <start>; } }\n"),
            D3D_OK);
  effect_->SetTechnique(effect_->GetTechnique(0));
  // ref is changed after the technique is set, and AlphaRef still gets 99, so <ref> is read at
  // BeginPass.
  effect_->SetInt("ref", 99);
  UINT passes = 0;
  // With D3DXFX_DONOTSAVESTATE Begin saves nothing, so End has nothing to restore.
  ASSERT_EQ(effect_->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect_->BeginPass(0), D3D_OK);
  DWORD value = 0;
  device_->GetRenderState(D3DRS_ALPHAREF, &value);
  EXPECT_EQ(value, 99u);
  device_->GetRenderState(D3DRS_FOGSTART, &value);
  float f;
  std::memcpy(&f, &value, 4);
  EXPECT_FLOAT_EQ(f, 4.0f);
  effect_->EndPass();
  effect_->End();
  // Without saved state End leaves the pass's values.
  device_->GetRenderState(D3DRS_ALPHAREF, &value);
  EXPECT_EQ(value, 99u);
}

}  // namespace
}  // namespace gfxtest
