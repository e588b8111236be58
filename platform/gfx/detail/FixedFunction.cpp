/*
 * Turns an FFKey, a byte snapshot of fixed-function state, into a GLSL 3.30 vertex and fragment
 * source pair. Equality and hashing treat the key as raw memory, so two keys match only if every
 * byte matches, padding included. GenerateFixedFunction first writes the vertex program: the
 * position, optional per-vertex lighting, the fog distance and one texture coordinate per stage.
 * It then writes the fragment program, which runs the stage chain through current and temp, adds
 * specular, applies fog and runs the alpha test. The helpers in the anonymous namespace map D3D
 * enum values to GLSL expression text.
 */
#include "platform/gfx/detail/FixedFunction.h"

#include <cstring>
#include <sstream>

#include "platform/gfx/D3D9Types.h"

namespace gfx::detail {

// Compares byte by byte, so a stray byte in a pad field or in a stage past stageCount makes two
// otherwise equal states differ; keys must be zero-filled before their fields are set.
bool operator==(const FFKey& a, const FFKey& b) {
  return std::memcmp(&a, &b, sizeof(FFKey)) == 0;
}

// Mixes every byte of the key, padding and unused stages included, by xor then multiply with
// 64-bit wraparound; the cast keeps the low bits where size_t is narrower.
size_t FFKeyHash::operator()(const FFKey& key) const {
  const auto* p = reinterpret_cast<const unsigned char*>(&key);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(FFKey); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return static_cast<size_t>(h);
}

namespace {

// True only when the position field is exactly XYZRHW; XYZW and the blended forms count as
// untransformed vertices.
bool IsPretransformed(uint32_t fvf) {
  return (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
}
int TexCount(uint32_t fvf) {
  return static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
}
// Each coordinate set has two format bits starting at bit 16, so set 1 reads bits 18 and 19; any
// value other than the 1, 3 and 4 formats means two components.
int TexSize(uint32_t fvf, int set) {
  switch ((fvf >> (set * 2 + 16)) & 3) {
    case D3DFVF_TEXTUREFORMAT1:
      return 1;
    case D3DFVF_TEXTUREFORMAT3:
      return 3;
    case D3DFVF_TEXTUREFORMAT4:
      return 4;
    default:
      return 2;
  }
}

// Gives the GLSL name for a stage argument: TEXTURE names the stage's own sampled value
// tex<stage>, CONSTANT indexes uStageConst by stage, and an unknown selector falls back to
// current. The modifiers wrap that name with complement first and alpha replicate second, so
// DIFFUSE with both gives (vec4(1.0) - diffuse).aaaa.
std::string Arg(int stage, uint8_t arg) {
  std::string v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      v = "diffuse";
      break;
    case D3DTA_CURRENT:
      v = "current";
      break;
    case D3DTA_TEXTURE:
      v = "tex" + std::to_string(stage);
      break;
    case D3DTA_TFACTOR:
      v = "uTFactor";
      break;
    case D3DTA_SPECULAR:
      v = "specular";
      break;
    case D3DTA_TEMP:
      v = "temp";
      break;
    case D3DTA_CONSTANT:
      v = "uStageConst[" + std::to_string(stage) + "]";
      break;
    default:
      v = "current";
      break;
  }
  if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  if (arg & D3DTA_ALPHAREPLICATE) v = v + ".aaaa";
  return v;
}

// The expression of one texture operation on the channels `sw` ("rgb" or "a").
std::string Op(int stage, uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
               const std::string& sw) {
  // Wraps an argument and selects the channel set; for example, c("diffuse") with sw "rgb" gives
  // (diffuse).rgb.
  auto c = [&sw](const std::string& v) { return "(" + v + ")." + sw; };
  // This is the same name Arg gives for D3DTA_TEXTURE, and the texture-alpha blends read its
  // alpha.
  std::string tex = "tex" + std::to_string(stage);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return c(a1);
    case D3DTOP_SELECTARG2:
      return c(a2);
    case D3DTOP_MODULATE:
      return c(a1) + " * " + c(a2);
    case D3DTOP_MODULATE2X:
      return "2.0 * " + c(a1) + " * " + c(a2);
    case D3DTOP_MODULATE4X:
      return "4.0 * " + c(a1) + " * " + c(a2);
    case D3DTOP_ADD:
      return c(a1) + " + " + c(a2);
    case D3DTOP_ADDSIGNED:
      return c(a1) + " + " + c(a2) + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
      return "2.0 * (" + c(a1) + " + " + c(a2) + " - 0.5)";
    case D3DTOP_SUBTRACT:
      return c(a1) + " - " + c(a2);
    case D3DTOP_ADDSMOOTH:
      return c(a1) + " + " + c(a2) + " * (1.0 - " + c(a1) + ")";
    case D3DTOP_BLENDDIFFUSEALPHA:
      return "mix(" + c(a2) + ", " + c(a1) + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
      return "mix(" + c(a2) + ", " + c(a1) + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA:
      return "mix(" + c(a2) + ", " + c(a1) + ", uTFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA:
      return "mix(" + c(a2) + ", " + c(a1) + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return c(a1) + " + " + c(a2) + " * (1.0 - " + tex + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      // The four MODULATE…ADD… operations define only colour; on the alpha channel they pass the
      // first argument through. Their colour forms read the first argument's alpha as a scalar
      // without the channel swizzle.
      return sw == "a" ? c(a1) : c(a1) + " + (" + a1 + ").a * " + c(a2);
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return sw == "a" ? c(a1) : c(a1) + " * " + c(a2) + " + (" + a1 + ").a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return sw == "a" ? c(a1) : c(a1) + " + (1.0 - (" + a1 + ").a) * " + c(a2);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return sw == "a" ? c(a1) : "(1.0 - " + c(a1) + ") * " + c(a2) + " + (" + a1 + ").a";
    // The two arguments are remapped from 0..1 to -0.5..0.5, then dotted, scaled by 4 and clamped.
    // The colour channels get the scalar broadcast to vec3, so every channel gets the same value.
    case D3DTOP_DOTPRODUCT3: {
      std::string d = "clamp(4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5), 0.0, 1.0)";
      return sw == "a" ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD:
      // MULTIPLYADD and LERP are the only operations that read the third argument a0.
      return c(a0) + " + " + c(a1) + " * " + c(a2);
    case D3DTOP_LERP:
      // mix(a2, a1, a0) evaluates to a0*a1 + (1-a0)*a2.
      return "mix(" + c(a2) + ", " + c(a1) + ", " + c(a0) + ")";
    default:
      return c(a1);  // PREMODULATE and the bump operations: the first argument
  }
}

// Builds the alpha-test condition over a8, the alpha rounded to 0..255, against uAlphaRef; ALWAYS
// and unknown values let every fragment pass.
const char* Compare(uint8_t func) {
  switch (func) {
    case D3DCMP_NEVER:
      return "false";
    case D3DCMP_LESS:
      return "a8 < uAlphaRef";
    case D3DCMP_EQUAL:
      return "a8 == uAlphaRef";
    case D3DCMP_LESSEQUAL:
      return "a8 <= uAlphaRef";
    case D3DCMP_GREATER:
      return "a8 > uAlphaRef";
    case D3DCMP_NOTEQUAL:
      return "a8 != uAlphaRef";
    case D3DCMP_GREATEREQUAL:
      return "a8 >= uAlphaRef";
    default:
      return "true";
  }
}

// COLOR1 takes the diffuse vertex attribute and COLOR2 the specular one in place of the material
// uniform; any other value keeps the named uniform.
std::string MaterialSource(uint8_t source, const char* material) {
  switch (source) {
    case D3DMCS_COLOR1:
      return "aDiffuse";
    case D3DMCS_COLOR2:
      return "aSpecular";
    default:
      return material;
  }
}

}  // namespace

// Stage s in the vertex program writes vTex<s>, and the fragment program reads it under the same
// index, so both loops run over stageCount.
FFSource GenerateFixedFunction(const FFKey& key) {
  const bool rhw = IsPretransformed(key.fvf);
  const bool hasNormal = (key.fvf & D3DFVF_NORMAL) != 0;
  const int texCount = TexCount(key.fvf);
  // Flat shading qualifies the colour varyings flat, and the same qualifier is written in both
  // shaders so their interfaces match.
  const char* interp = key.flatShade ? "flat " : "";
  std::ostringstream vs, fs;

  // ---- vertex program ----
  vs << "#version 330 core\n"
     << "layout(location = 0) in vec4 aPosition;\n"
     << "layout(location = 1) in vec3 aNormal;\n"
     << "layout(location = 2) in vec4 aDiffuse;\n"
     << "layout(location = 3) in vec4 aSpecular;\n";
  // The cap of 8 keeps the coordinate attributes within locations 4 to 11.
  for (int i = 0; i < texCount && i < 8; ++i)
    vs << "layout(location = " << (4 + i) << ") in vec4 aTex" << i << ";\n";
  vs << "uniform mat4 uWorldView;\nuniform mat4 uProj;\nuniform mat3 uNormalMatrix;\n"
     << "uniform vec4 uViewport;\n"  // x, y, width, height of the viewport
     << "uniform mat4 uTexMatrix[8];\n"
     << "uniform int uLightCount;\n"
     << "uniform vec4 uLightPosType[" << kShaderLights << "];\n"
     << "uniform vec4 uLightDirRange[" << kShaderLights << "];\n"
     << "uniform vec4 uLightDiffuse[" << kShaderLights << "];\n"
     << "uniform vec4 uLightSpecular[" << kShaderLights << "];\n"
     << "uniform vec4 uLightAmbient[" << kShaderLights << "];\n"
     << "uniform vec4 uLightAtten[" << kShaderLights << "];\n"
     << "uniform vec2 uLightSpot[" << kShaderLights << "];\n"
     << "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\nuniform vec4 uMatSpecular;\n"
     << "uniform vec4 uMatEmissive;\nuniform float uMatPower;\nuniform vec4 uAmbient;\n"
     << interp << "out vec4 vDiffuse;\n"
     << interp << "out vec4 vSpecular;\n"
     << "out float vFogDistance;\n";
  // Declares one output per active stage, whether or not that stage samples a texture.
  for (int s = 0; s < key.stageCount; ++s) vs << "out vec4 vTex" << s << ";\n";
  vs << "void main() {\n";
  // These defaults let lighting and coordinate generation compile for pretransformed vertices,
  // which never set an eye position or normal.
  vs << "  vec4 eyePos = vec4(0.0, 0.0, 0.0, 1.0);\n  vec3 eyeNormal = vec3(0.0);\n";
  // Pretransformed vertices carry screen x, y, z and a reciprocal w. Multiplying by w = 1/rhw
  // turns that back into a clip-space position, so interpolation stays perspective-correct; an rhw
  // of 0 is treated as 1. For example, with the viewport at x 0 and width 800, x 399.515625 maps
  // to NDC 0.
  if (rhw) {
    // Screen pixels with Direct3D's pixel centres at integer coordinates.
    // A hair less than half a pixel keeps Direct3D's top-left rule where an
    // edge runs through pixel centres (a bar from row 758 to 768 covers rows
    // 758 to 767): the top and left edges pass just before the centres.
    vs << "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
       << "  vec2 ndc = vec2((aPosition.x + 0.484375 - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
       << "                  1.0 - (aPosition.y + 0.484375 - uViewport.y) * 2.0 / uViewport.w);\n"
       << "  gl_Position = vec4(ndc * w, aPosition.z * w, w);\n"
       << "  vFogDistance = w;\n";
  } else {
    // NDC spans 2 units across uViewport.z pixels, so 1/width is half a pixel; scaling the shift
    // by w keeps it constant after the perspective divide.
    vs << "  eyePos = uWorldView * vec4(aPosition.xyz, 1.0);\n"
       << "  gl_Position = uProj * eyePos;\n"
       // Direct3D 9 puts pixel centres at integer coordinates: shift by half a pixel.
       << "  gl_Position.xy += vec2(1.0 / uViewport.z, -1.0 / uViewport.w) * gl_Position.w;\n";
    // Without a normal attribute eyeNormal stays zero, so ndl is never positive and only ambient
    // and emissive light reach the vertex.
    if (hasNormal) {
      vs << "  eyeNormal = uNormalMatrix * aNormal;\n";
      // A zero-length normal is left as is, since normalising it would give NaN.
      if (key.normalizeNormals)
        vs << "  eyeNormal = length(eyeNormal) > 0.0 ? normalize(eyeNormal) : eyeNormal;\n";
    }
    // Range fog uses the eye-space distance; otherwise fog uses the eye-space depth z.
    vs << "  vFogDistance = " << (key.fogRange ? "length(eyePos.xyz)" : "eyePos.z") << ";\n";
  }
  // Lighting is skipped for pretransformed vertices even when the key enables it.
  if (key.lighting && !rhw) {
    // Each of the four material colours resolves to either a vertex colour attribute or a material
    // uniform before any text is written.
    std::string md = MaterialSource(key.diffuseSource, "uMatDiffuse");
    std::string ma = MaterialSource(key.ambientSource, "uMatAmbient");
    std::string ms = MaterialSource(key.specularSource, "uMatSpecular");
    std::string me = MaterialSource(key.emissiveSource, "uMatEmissive");
    // A light whose type in uLightPosType.w is 3 gets no range test and no attenuation, and 2 adds
    // the spot cone. Lights beyond range in uLightDirRange.w contribute nothing, not even ambient.
    // Attenuation is 1/(a0 + a1·d + a2·d²), and 1 when that sum is not positive. The spot factor
    // is 1 inside cosTheta, 0 outside cosPhi, and between them the normalised position raised to
    // uLightAtten.w.
    vs << "  vec3 ambientSum = vec3(0.0), diffuseSum = vec3(0.0), specularSum = vec3(0.0);\n"
       << "  vec3 toEye = " << (key.localViewer ? "normalize(-eyePos.xyz)" : "vec3(0.0, 0.0, -1.0)") << ";\n"
       << "  for (int i = 0; i < uLightCount; ++i) {\n"
       << "    vec3 L; float atten = 1.0;\n"
       << "    float type = uLightPosType[i].w;\n"
       << "    if (type == 3.0) {\n"
       << "      L = -uLightDirRange[i].xyz;\n"
       << "    } else {\n"
       << "      vec3 d = uLightPosType[i].xyz - eyePos.xyz;\n"
       << "      float dist = length(d);\n"
       << "      if (dist > uLightDirRange[i].w) continue;\n"
       << "      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
       << "      float att = uLightAtten[i].x + uLightAtten[i].y * dist + uLightAtten[i].z * dist * dist;\n"
       << "      atten = att > 0.0 ? 1.0 / att : 1.0;\n"
       << "      if (type == 2.0) {\n"
       << "        float rho = dot(-L, uLightDirRange[i].xyz);\n"
       << "        float cosTheta = uLightSpot[i].x, cosPhi = uLightSpot[i].y;\n"
       << "        float spot = rho > cosTheta ? 1.0 : (rho <= cosPhi ? 0.0 :\n"
       << "            pow(clamp((rho - cosPhi) / max(cosTheta - cosPhi, 1e-6), 0.0, 1.0), "
          "uLightAtten[i].w));\n"
       << "        atten *= spot;\n"
       << "      }\n"
       << "    }\n"
       << "    ambientSum += uLightAmbient[i].rgb * atten;\n"
       << "    float ndl = dot(eyeNormal, L);\n"
       << "    if (ndl > 0.0) {\n"
       << "      diffuseSum += uLightDiffuse[i].rgb * ndl * atten;\n";
    // Specular uses the half vector between the eye direction and the light, raised to uMatPower.
    // It is written inside the ndl > 0 test, so a light behind the surface adds no highlight.
    if (key.specularEnable) {
      vs << "      vec3 h = normalize(toEye + L);\n"
         << "      float ndh = max(dot(eyeNormal, h), 0.0);\n"
         << "      if (ndh > 0.0) specularSum += uLightSpecular[i].rgb * pow(ndh, uMatPower) * atten;\n";
    }
    // Closes the light loop and sums emissive, plus ambient material times (global ambient + light
    // ambients), plus diffuse material times the diffuse sum, clamped. Alpha comes from the
    // diffuse source, and specular alpha comes from the specular source unclamped.
    vs << "    }\n  }\n"
       << "  vec4 md = " << md << ";\n"
       << "  vDiffuse = vec4(clamp(" << me << ".rgb + " << ma
       << ".rgb * (uAmbient.rgb + ambientSum) + md.rgb * diffuseSum, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n"
       << "  vec4 ms = " << ms << ";\n"
       << "  vSpecular = vec4(clamp(ms.rgb * specularSum, 0.0, 1.0), ms.a);\n";
  } else {
    // Unlit or pretransformed vertices pass their colours straight through.
    vs << "  vDiffuse = aDiffuse;\n  vSpecular = aSpecular;\n";
  }
  // size holds the coordinate's real component count, always 1 to 4 here, so the padding before
  // the texture matrix puts the 1 in the right place.
  for (int s = 0; s < key.stageCount; ++s) {
    const auto& st = key.stages[s];
    vs << "  {\n    vec4 tc = vec4(0.0, 0.0, 0.0, 1.0);\n";
    int size = 4;
    switch (st.texGen) {
      case 1:
        vs << "    tc = vec4(eyeNormal, 1.0);\n";
        size = 3;
        break;
      case 2:
        vs << "    tc = vec4(eyePos.xyz, 1.0);\n";
        size = 3;
        break;
      case 3:
        vs << "    tc = vec4(reflect(normalize(eyePos.xyz), normalize(eyeNormal + vec3(1e-20))), 1.0);\n";
        size = 3;
        break;
      case 4:
        // Adds 1 to the reflection's z, divides by twice its length and offsets by 0.5, which maps
        // x and y into 0..1; the max guards a zero length.
        vs << "    vec3 r = reflect(normalize(eyePos.xyz), eyeNormal); r.z += 1.0;\n"
           << "    tc = vec4(r.xy / (2.0 * max(length(r), 1e-6)) + 0.5, 0.0, 1.0);\n";
        size = 2;
        break;
      default:
        // A stage naming a set the vertex lacks keeps the default (0, 0, 0, 1) and counts as two
        // components.
        if (st.texCoordSet < texCount) {
          size = TexSize(key.fvf, st.texCoordSet);
          vs << "    tc = aTex" << int(st.texCoordSet) << ";\n";
        } else {
          size = 2;
        }
        break;
    }
    if (st.transformCount) {
      // Direct3D extends a shorter coordinate with a 1 after its last
      // component, so that the next matrix row acts as the translation.
      static const char* const kPad[] = {"", "vec4(tc.x, 1.0, 0.0, 0.0)", "vec4(tc.xy, 1.0, 0.0)",
                                         "vec4(tc.xyz, 1.0)", "tc"};
      // Indexed by size, which is never 0, so the empty first entry is never used.
      vs << "    tc = uTexMatrix[" << s << "] * " << kPad[size] << ";\n";
    }
    vs << "    vTex" << s << " = tc;\n  }\n";
  }
  vs << "}\n";

  // ---- fragment program ----
  fs << "#version 330 core\n"
     << interp << "in vec4 vDiffuse;\n"
     << interp << "in vec4 vSpecular;\n"
     << "in float vFogDistance;\n";
  // Samplers are declared only for stages with a 2D or cube texture; the other stages read opaque
  // white.
  for (int s = 0; s < key.stageCount; ++s) {
    fs << "in vec4 vTex" << s << ";\n";
    if (key.stages[s].texType == 1) fs << "uniform sampler2D uTex" << s << ";\n";
    if (key.stages[s].texType == 2) fs << "uniform samplerCube uTex" << s << ";\n";
  }
  fs << "uniform vec4 uTFactor;\nuniform vec4 uStageConst[8];\nuniform float uAlphaRef;\n"
     << "uniform vec4 uFogColor;\nuniform vec4 uFogParams;\n"  // start, end, density
     << "out vec4 fragColor;\n"
     << "void main() {\n"
     << "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n"
     << "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
  // current starts as the diffuse colour. Each stage writes its result to current or temp, and
  // later stages read whatever earlier ones left.
  for (int s = 0; s < key.stageCount; ++s) {
    const auto& st = key.stages[s];
    std::string tex = "tex" + std::to_string(s);
    std::string coord = "vTex" + std::to_string(s);
    // Divides by the last component the transform produced: y for a count of 2, z for 3, w for 4.
    // Counts below 2 are not divided.
    if (st.projected && st.transformCount >= 2) {
      const char* comp[] = {"x", "x", "y", "z", "w"};
      coord = "(" + coord + " / " + coord + "." + comp[st.transformCount] + ")";
    }
    if (st.texType == 1) {
      fs << "  vec4 " << tex << " = texture(uTex" << s << ", " << coord << ".xy);\n";
    } else if (st.texType == 2) {
      fs << "  vec4 " << tex << " = texture(uTex" << s << ", " << coord << ".xyz);\n";
    } else {
      fs << "  vec4 " << tex << " = vec4(1.0);\n";
    }
    std::string c0 = Arg(s, st.colorArg0), c1 = Arg(s, st.colorArg1), c2 = Arg(s, st.colorArg2);
    std::string a0 = Arg(s, st.alphaArg0), a1 = Arg(s, st.alphaArg1), a2 = Arg(s, st.alphaArg2);
    // Any result selector other than TEMP writes to current.
    std::string dst = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current";
    fs << "  {\n    vec4 r;\n"
       << "    r.rgb = clamp(" << Op(s, st.colorOp, c0, c1, c2, "rgb") << ", 0.0, 1.0);\n";
    // A disabled alpha operation keeps current's alpha from before this stage.
    if (st.alphaOp == D3DTOP_DISABLE) {
      fs << "    r.a = current.a;\n";
    } else {
      fs << "    r.a = clamp(" << Op(s, st.alphaOp, a0, a1, a2, "a") << ", 0.0, 1.0);\n";
    }
    fs << "    " << dst << " = r;\n  }\n";
  }
  // Specular is added after all stages, to colour only.
  if (key.specularEnable) fs << "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  // The fog factor is 1 for no fog and 0 for full fog colour. For example, linear fog with start
  // 10, end 110 and distance 60 gives (110-60)/100 = 0.5.
  switch (static_cast<FogMode>(key.fogMode)) {
    case FogMode::kLinear:
      fs << "  float fog = clamp((uFogParams.y - vFogDistance) / (uFogParams.y - uFogParams.x), 0.0, 1.0);\n";
      break;
    case FogMode::kExp:
      fs << "  float fog = clamp(exp(-uFogParams.z * vFogDistance), 0.0, 1.0);\n";
      break;
    case FogMode::kExp2:
      fs << "  float fog = clamp(exp(-pow(uFogParams.z * vFogDistance, 2.0)), 0.0, 1.0);\n";
      break;
    case FogMode::kFromSpecularAlpha:
      fs << "  float fog = clamp(specular.a, 0.0, 1.0);\n";
      break;
    default:
      break;
  }
  // Mixing with the factor moves toward the fog colour as the factor falls; fogMode 0 declares no
  // factor and skips this step.
  if (key.fogMode) fs << "  current.rgb = mix(uFogColor.rgb, current.rgb, fog);\n";
  if (key.alphaFunc) {
    // Alpha is rounded to 0..255 to compare on the 8-bit reference's scale; for example, 0.5 gives
    // floor(128.0) = 128. Fragments that fail the comparison are discarded.
    fs << "  float a8 = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n"
       << "  if (!(" << Compare(key.alphaFunc) << ")) discard;\n";
  }
  fs << "  fragColor = current;\n}\n";
  return {vs.str(), fs.str()};
}

}  // namespace gfx::detail
