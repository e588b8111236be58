// The text of an effect file in our dialect, parsed into declarations:
// parameters, GLSL programs and techniques with their passes and state
// assignments. Only the text is checked here (no GL), so tools and the fuzz
// target can use it; docs/effects.md describes the dialect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/D3D9Types.h"

namespace gfx::effect {

enum class ParamType : uint8_t { Float, Float2, Float3, Float4, Float4x4, Int, Bool, Texture, TextureCube };

// Number of floats a value of the type holds (1 for int and bool, 0 for textures).
int ParamComponents(ParamType type);
const char* ParamTypeName(ParamType type);

struct ParamDecl {
  std::string name;
  ParamType type = ParamType::Float;
  bool shared = false;
  bool hasDefault = false;
  float floats[16] = {};  // float types; row-major for float4x4
  int32_t integer = 0;    // int and bool
  int line = 0;
};

struct ProgramDecl {
  std::string name;
  bool vertex = true;  // else a pixel program
  std::string source;  // the GLSL text between the braces
  int line = 0;        // the line on which the source starts
};

enum class StateKind : uint8_t { Render, Stage, Sampler, Texture };
enum class ValueKind : uint8_t { Dword, Float };

struct StateAssign {
  StateKind kind = StateKind::Render;
  DWORD state = 0;  // D3DRS_*, D3DTSS_* or D3DSAMP_*; unused for Texture
  DWORD index = 0;  // stage or sampler
  ValueKind valueKind = ValueKind::Dword;
  DWORD value = 0;    // the value, or the float's bits
  int param = -1;     // index of a parameter whose value is taken at BeginPass
  std::string label;  // the state as written, for messages
  int line = 0;
};

struct PassDecl {
  std::string name;
  std::vector<StateAssign> states;
  int vertexProgram = -1;  // index into the programs, or -1
  int pixelProgram = -1;
  int line = 0;
};

struct TechniqueDecl {
  std::string name;
  std::vector<PassDecl> passes;
  int line = 0;
};

struct EffectSource {
  std::vector<ParamDecl> params;
  std::vector<ProgramDecl> programs;
  std::vector<TechniqueDecl> techniques;
};

// Parses the bytes of an effect file. On failure returns false and appends
// one line per error to `errors`: "line <n>: <message>\n".
bool ParseEffect(const char* data, size_t size, EffectSource* out, std::string* errors);

}  // namespace gfx::effect
