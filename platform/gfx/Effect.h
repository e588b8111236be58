// D3DX effects as the engine calls them, over effect files in our own text
// dialect (docs/effects.md): parameters, techniques with passes, state
// assignments by their Direct3D names, and optional GLSL programs.
//
// Handles (D3DXHANDLE) are what the Get*By* calls return; as in D3DX, every
// call that takes a handle also takes the name itself. A handle of one
// effect given to another is looked up by its name there.
#pragma once

#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"

namespace gfx {

using D3DXHANDLE = const char*;

// Begin's flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;        // restore nothing at End
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;  // keep the pass's programs after End
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 4;

class ID3DXBuffer : public IUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// The storage of shared parameters: effects created with the same pool share
// the value of every parameter they both declare `shared` (same name and type).
class ID3DXEffectPool : public IUnknown {};

struct D3DXEFFECT_DESC {
  const char* Creator;
  UINT Parameters;
  UINT Techniques;
  UINT Functions;  // GLSL programs
};

struct D3DXTECHNIQUE_DESC {
  const char* Name;
  UINT Passes;
  UINT Annotations;
};

struct D3DXPASS_DESC {
  const char* Name;
  UINT Annotations;
  bool HasPrograms;  // false: the pass draws with the fixed-function states
};

enum D3DXPARAMETER_CLASS : DWORD { D3DXPC_SCALAR, D3DXPC_VECTOR, D3DXPC_MATRIX_ROWS, D3DXPC_OBJECT };
enum D3DXPARAMETER_TYPE : DWORD {
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURECUBE = 9,
};
constexpr DWORD D3DX_PARAMETER_SHARED = 1;

struct D3DXPARAMETER_DESC {
  const char* Name;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  DWORD Flags;  // D3DX_PARAMETER_SHARED
  UINT Bytes;
};

class ID3DXEffect : public IUnknown {
 public:
  // Adds a reference to the device / the pool (null when created without).
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetPool(ID3DXEffectPool** pool) = 0;
  virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;

  // Parameters have no members here: `parent` must be null. Null when missing.
  virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;
  virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
  virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;

  // A technique is valid when the programs of all its passes compiled and
  // linked here. D3D_OK or E_FAIL.
  virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
  // The first valid technique after `technique` (from the first when null);
  // S_FALSE and a null handle when there is none.
  virtual HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) = 0;
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;

  // Begin saves every device state the technique's passes assign (with
  // `flags` 0) and End puts them back. Between BeginPass and EndPass the
  // pass's states are set and its programs (if any) draw. CommitChanges
  // re-applies the states that take parameter values (textures) after a
  // Set* inside a pass; program uniforms follow Set* at the next draw.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, int value) = 0;
  virtual HRESULT GetInt(D3DXHANDLE parameter, int* value) = 0;
  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
  // float, float2, float3 and float4 take the leading components.
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) = 0;
  virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* value) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) = 0;
  virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* value) = 0;
  // The parameter keeps a reference to the texture; null clears it.
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  // Adds a reference to the texture returned.
  virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

  // The device is about to be reset / has been reset. Between the two the
  // effect cannot Begin.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

// Compiles an effect from the bytes of an effect file. `defines` and
// `include` must be null (the dialect has neither). With a pool, parameters
// declared `shared` live in the pool. On a failure `errors` (when given)
// receives the messages, "line <n>: <message>" each; on success it receives
// the messages of techniques whose programs did not compile, or null.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const void* defines,
                         void* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool);
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

}  // namespace gfx
