/*
 * Parses the effect-file dialect into an EffectSource. A Lexer turns the bytes into identifiers,
 * numbers and punctuation while counting lines. A recursive Parser then walks the top-level
 * declarations: parameters, GLSL programs, and techniques whose passes hold state assignments.
 * State names and their symbolic values are resolved against static tables that map lower-case
 * names to Direct3D constants, so matching there ignores case. Program bodies are never tokenized;
 * the parser asks the lexer for the raw text up to the matching brace. Parsing stops at the first
 * error, which is appended to the caller's string as "line <n>: <message>".
 */
#include "platform/gfx/EffectDialect.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace gfx::effect {

// Gives the number of scalar values a parameter of this type holds, which is also how many default
// values DefaultValue demands. Textures, and any type not listed, give 0.
int ParamComponents(ParamType type) {
  switch (type) {
    case ParamType::Float:
    case ParamType::Int:
    case ParamType::Bool:
      return 1;
    case ParamType::Float2:
      return 2;
    case ParamType::Float3:
      return 3;
    case ParamType::Float4:
      return 4;
    case ParamType::Float4x4:
      return 16;
    default:
      return 0;
  }
}

// Indexes the array by the enum's value, so the array must keep the same order as ParamType's
// enumerators. It is used for the type names in error messages.
const char* ParamTypeName(ParamType type) {
  static const char* const kNames[] = {"float", "float2", "float3",  "float4",     "float4x4",
                                       "int",   "bool",   "texture", "textureCUBE"};
  return kNames[static_cast<int>(type)];
}

namespace {

// ---- value names of the states --------------------------------------------
struct Named {
  const char* name;
  DWORD value;
};

// Boolean states accept the words true and false in any case; StateValue still accepts plain
// numbers for them as well.
constexpr Named kBool[] = {{"true", 1}, {"false", 0}};
// Like kBool, plus usew for the W-buffer mode of ZEnable.
constexpr Named kZBuffer[] = {{"true", 1}, {"false", 0}, {"usew", D3DZB_USEW}};
constexpr Named kFill[] = {
    {"point", D3DFILL_POINT}, {"wireframe", D3DFILL_WIREFRAME}, {"solid", D3DFILL_SOLID}};
constexpr Named kShade[] = {{"flat", D3DSHADE_FLAT}, {"gouraud", D3DSHADE_GOURAUD}};
constexpr Named kBlend[] = {{"zero", D3DBLEND_ZERO},
                            {"one", D3DBLEND_ONE},
                            {"srccolor", D3DBLEND_SRCCOLOR},
                            {"invsrccolor", D3DBLEND_INVSRCCOLOR},
                            {"srcalpha", D3DBLEND_SRCALPHA},
                            {"invsrcalpha", D3DBLEND_INVSRCALPHA},
                            {"destalpha", D3DBLEND_DESTALPHA},
                            {"invdestalpha", D3DBLEND_INVDESTALPHA},
                            {"destcolor", D3DBLEND_DESTCOLOR},
                            {"invdestcolor", D3DBLEND_INVDESTCOLOR},
                            {"srcalphasat", D3DBLEND_SRCALPHASAT},
                            {"bothsrcalpha", D3DBLEND_BOTHSRCALPHA},
                            {"bothinvsrcalpha", D3DBLEND_BOTHINVSRCALPHA},
                            {"blendfactor", D3DBLEND_BLENDFACTOR},
                            {"invblendfactor", D3DBLEND_INVBLENDFACTOR}};
constexpr Named kBlendOp[] = {{"add", D3DBLENDOP_ADD},
                              {"subtract", D3DBLENDOP_SUBTRACT},
                              {"revsubtract", D3DBLENDOP_REVSUBTRACT},
                              {"min", D3DBLENDOP_MIN},
                              {"max", D3DBLENDOP_MAX}};
constexpr Named kCull[] = {{"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
constexpr Named kCmp[] = {{"never", D3DCMP_NEVER},
                          {"less", D3DCMP_LESS},
                          {"equal", D3DCMP_EQUAL},
                          {"lessequal", D3DCMP_LESSEQUAL},
                          {"greater", D3DCMP_GREATER},
                          {"notequal", D3DCMP_NOTEQUAL},
                          {"greaterequal", D3DCMP_GREATEREQUAL},
                          {"always", D3DCMP_ALWAYS}};
constexpr Named kStencilOp[] = {{"keep", D3DSTENCILOP_KEEP},       {"zero", D3DSTENCILOP_ZERO},
                                {"replace", D3DSTENCILOP_REPLACE}, {"incrsat", D3DSTENCILOP_INCRSAT},
                                {"decrsat", D3DSTENCILOP_DECRSAT}, {"invert", D3DSTENCILOP_INVERT},
                                {"incr", D3DSTENCILOP_INCR},       {"decr", D3DSTENCILOP_DECR}};
constexpr Named kFog[] = {
    {"none", D3DFOG_NONE}, {"exp", D3DFOG_EXP}, {"exp2", D3DFOG_EXP2}, {"linear", D3DFOG_LINEAR}};
constexpr Named kMaterialSource[] = {
    {"material", D3DMCS_MATERIAL}, {"color1", D3DMCS_COLOR1}, {"color2", D3DMCS_COLOR2}};
// Colour-write names are bits, so a value such as red | alpha is ORed together by StateValue.
constexpr Named kColorWrite[] = {{"red", D3DCOLORWRITEENABLE_RED},
                                 {"green", D3DCOLORWRITEENABLE_GREEN},
                                 {"blue", D3DCOLORWRITEENABLE_BLUE},
                                 {"alpha", D3DCOLORWRITEENABLE_ALPHA}};
constexpr Named kTextureOp[] = {{"disable", D3DTOP_DISABLE},
                                {"selectarg1", D3DTOP_SELECTARG1},
                                {"selectarg2", D3DTOP_SELECTARG2},
                                {"modulate", D3DTOP_MODULATE},
                                {"modulate2x", D3DTOP_MODULATE2X},
                                {"modulate4x", D3DTOP_MODULATE4X},
                                {"add", D3DTOP_ADD},
                                {"addsigned", D3DTOP_ADDSIGNED},
                                {"addsigned2x", D3DTOP_ADDSIGNED2X},
                                {"subtract", D3DTOP_SUBTRACT},
                                {"addsmooth", D3DTOP_ADDSMOOTH},
                                {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA},
                                {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA},
                                {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA},
                                {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM},
                                {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA},
                                {"premodulate", D3DTOP_PREMODULATE},
                                {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR},
                                {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA},
                                {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
                                {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
                                {"bumpenvmap", D3DTOP_BUMPENVMAP},
                                {"bumpenvmapluminance", D3DTOP_BUMPENVMAPLUMINANCE},
                                {"dotproduct3", D3DTOP_DOTPRODUCT3},
                                {"multiplyadd", D3DTOP_MULTIPLYADD},
                                {"lerp", D3DTOP_LERP}};
// complement and alphareplicate are modifier bits meant to be combined with '|', e.g. texture |
// complement, which StateValue ORs into one argument.
constexpr Named kTextureArg[] = {
    {"diffuse", D3DTA_DIFFUSE},   {"current", D3DTA_CURRENT},       {"texture", D3DTA_TEXTURE},
    {"tfactor", D3DTA_TFACTOR},   {"specular", D3DTA_SPECULAR},     {"temp", D3DTA_TEMP},
    {"constant", D3DTA_CONSTANT}, {"complement", D3DTA_COMPLEMENT}, {"alphareplicate", D3DTA_ALPHAREPLICATE}};
constexpr Named kTexCoordIndex[] = {{"passthru", D3DTSS_TCI_PASSTHRU},
                                    {"cameraspacenormal", D3DTSS_TCI_CAMERASPACENORMAL},
                                    {"cameraspaceposition", D3DTSS_TCI_CAMERASPACEPOSITION},
                                    {"cameraspacereflectionvector", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR},
                                    {"spheremap", D3DTSS_TCI_SPHEREMAP}};
constexpr Named kTransformFlags[] = {{"disable", D3DTTFF_DISABLE}, {"count1", D3DTTFF_COUNT1},
                                     {"count2", D3DTTFF_COUNT2},   {"count3", D3DTTFF_COUNT3},
                                     {"count4", D3DTTFF_COUNT4},   {"projected", D3DTTFF_PROJECTED}};
constexpr Named kAddress[] = {{"wrap", D3DTADDRESS_WRAP},
                              {"mirror", D3DTADDRESS_MIRROR},
                              {"clamp", D3DTADDRESS_CLAMP},
                              {"border", D3DTADDRESS_BORDER},
                              {"mirroronce", D3DTADDRESS_MIRRORONCE}};
constexpr Named kFilter[] = {{"none", D3DTEXF_NONE},
                             {"point", D3DTEXF_POINT},
                             {"linear", D3DTEXF_LINEAR},
                             {"anisotropic", D3DTEXF_ANISOTROPIC}};

// A pointer-and-count view of one value table. The default empty table makes FindName fail on
// every identifier, so such states take only numbers or a parameter.
struct NameTable {
  const Named* names = nullptr;
  size_t count = 0;
};
// N is deduced from the array, so adding a name to a table needs no count to be updated.
template <size_t N>
constexpr NameTable Table(const Named (&names)[N]) {
  return {names, N};
}

enum class Special : uint8_t { None, Texture, VertexProgram, PixelProgram };

// Describes one assignable state: its kind (render, stage, sampler or texture), the Direct3D state
// constant, and how a literal value is read.
struct StateInfo {
  const char* name;  // lower case
  StateKind kind;
  DWORD state;
  ValueKind valueKind;
  NameTable values;  // names the value may use besides numbers
  Special special = Special::None;
};

// FindState searches this table linearly and returns the first match, so each name must appear
// once. kind decides whether an index in brackets is allowed and which limit it is checked
// against. valueKind decides whether a literal is read as a float or as an integer.
const StateInfo kStates[] = {
    {"zenable", StateKind::Render, D3DRS_ZENABLE, ValueKind::Dword, Table(kZBuffer)},
    {"fillmode", StateKind::Render, D3DRS_FILLMODE, ValueKind::Dword, Table(kFill)},
    {"shademode", StateKind::Render, D3DRS_SHADEMODE, ValueKind::Dword, Table(kShade)},
    {"zwriteenable", StateKind::Render, D3DRS_ZWRITEENABLE, ValueKind::Dword, Table(kBool)},
    {"alphatestenable", StateKind::Render, D3DRS_ALPHATESTENABLE, ValueKind::Dword, Table(kBool)},
    {"lastpixel", StateKind::Render, D3DRS_LASTPIXEL, ValueKind::Dword, Table(kBool)},
    {"srcblend", StateKind::Render, D3DRS_SRCBLEND, ValueKind::Dword, Table(kBlend)},
    {"destblend", StateKind::Render, D3DRS_DESTBLEND, ValueKind::Dword, Table(kBlend)},
    {"cullmode", StateKind::Render, D3DRS_CULLMODE, ValueKind::Dword, Table(kCull)},
    {"zfunc", StateKind::Render, D3DRS_ZFUNC, ValueKind::Dword, Table(kCmp)},
    {"alpharef", StateKind::Render, D3DRS_ALPHAREF, ValueKind::Dword, {}},
    {"alphafunc", StateKind::Render, D3DRS_ALPHAFUNC, ValueKind::Dword, Table(kCmp)},
    {"ditherenable", StateKind::Render, D3DRS_DITHERENABLE, ValueKind::Dword, Table(kBool)},
    {"alphablendenable", StateKind::Render, D3DRS_ALPHABLENDENABLE, ValueKind::Dword, Table(kBool)},
    {"fogenable", StateKind::Render, D3DRS_FOGENABLE, ValueKind::Dword, Table(kBool)},
    {"specularenable", StateKind::Render, D3DRS_SPECULARENABLE, ValueKind::Dword, Table(kBool)},
    {"fogcolor", StateKind::Render, D3DRS_FOGCOLOR, ValueKind::Dword, {}},
    {"fogtablemode", StateKind::Render, D3DRS_FOGTABLEMODE, ValueKind::Dword, Table(kFog)},
    {"fogstart", StateKind::Render, D3DRS_FOGSTART, ValueKind::Float, {}},
    {"fogend", StateKind::Render, D3DRS_FOGEND, ValueKind::Float, {}},
    {"fogdensity", StateKind::Render, D3DRS_FOGDENSITY, ValueKind::Float, {}},
    {"rangefogenable", StateKind::Render, D3DRS_RANGEFOGENABLE, ValueKind::Dword, Table(kBool)},
    {"stencilenable", StateKind::Render, D3DRS_STENCILENABLE, ValueKind::Dword, Table(kBool)},
    {"stencilfail", StateKind::Render, D3DRS_STENCILFAIL, ValueKind::Dword, Table(kStencilOp)},
    {"stencilzfail", StateKind::Render, D3DRS_STENCILZFAIL, ValueKind::Dword, Table(kStencilOp)},
    {"stencilpass", StateKind::Render, D3DRS_STENCILPASS, ValueKind::Dword, Table(kStencilOp)},
    {"stencilfunc", StateKind::Render, D3DRS_STENCILFUNC, ValueKind::Dword, Table(kCmp)},
    {"stencilref", StateKind::Render, D3DRS_STENCILREF, ValueKind::Dword, {}},
    {"stencilmask", StateKind::Render, D3DRS_STENCILMASK, ValueKind::Dword, {}},
    {"stencilwritemask", StateKind::Render, D3DRS_STENCILWRITEMASK, ValueKind::Dword, {}},
    {"texturefactor", StateKind::Render, D3DRS_TEXTUREFACTOR, ValueKind::Dword, {}},
    {"clipping", StateKind::Render, D3DRS_CLIPPING, ValueKind::Dword, Table(kBool)},
    {"lighting", StateKind::Render, D3DRS_LIGHTING, ValueKind::Dword, Table(kBool)},
    {"ambient", StateKind::Render, D3DRS_AMBIENT, ValueKind::Dword, {}},
    {"fogvertexmode", StateKind::Render, D3DRS_FOGVERTEXMODE, ValueKind::Dword, Table(kFog)},
    {"colorvertex", StateKind::Render, D3DRS_COLORVERTEX, ValueKind::Dword, Table(kBool)},
    {"localviewer", StateKind::Render, D3DRS_LOCALVIEWER, ValueKind::Dword, Table(kBool)},
    {"normalizenormals", StateKind::Render, D3DRS_NORMALIZENORMALS, ValueKind::Dword, Table(kBool)},
    {"diffusematerialsource", StateKind::Render, D3DRS_DIFFUSEMATERIALSOURCE, ValueKind::Dword,
     Table(kMaterialSource)},
    {"specularmaterialsource", StateKind::Render, D3DRS_SPECULARMATERIALSOURCE, ValueKind::Dword,
     Table(kMaterialSource)},
    {"ambientmaterialsource", StateKind::Render, D3DRS_AMBIENTMATERIALSOURCE, ValueKind::Dword,
     Table(kMaterialSource)},
    {"emissivematerialsource", StateKind::Render, D3DRS_EMISSIVEMATERIALSOURCE, ValueKind::Dword,
     Table(kMaterialSource)},
    {"pointsize", StateKind::Render, D3DRS_POINTSIZE, ValueKind::Float, {}},
    {"colorwriteenable", StateKind::Render, D3DRS_COLORWRITEENABLE, ValueKind::Dword, Table(kColorWrite)},
    {"blendop", StateKind::Render, D3DRS_BLENDOP, ValueKind::Dword, Table(kBlendOp)},
    {"scissortestenable", StateKind::Render, D3DRS_SCISSORTESTENABLE, ValueKind::Dword, Table(kBool)},
    {"slopescaledepthbias", StateKind::Render, D3DRS_SLOPESCALEDEPTHBIAS, ValueKind::Float, {}},
    {"blendfactor", StateKind::Render, D3DRS_BLENDFACTOR, ValueKind::Dword, {}},
    {"depthbias", StateKind::Render, D3DRS_DEPTHBIAS, ValueKind::Float, {}},
    {"separatealphablendenable", StateKind::Render, D3DRS_SEPARATEALPHABLENDENABLE, ValueKind::Dword,
     Table(kBool)},
    {"srcblendalpha", StateKind::Render, D3DRS_SRCBLENDALPHA, ValueKind::Dword, Table(kBlend)},
    {"destblendalpha", StateKind::Render, D3DRS_DESTBLENDALPHA, ValueKind::Dword, Table(kBlend)},
    {"blendopalpha", StateKind::Render, D3DRS_BLENDOPALPHA, ValueKind::Dword, Table(kBlendOp)},
    // texture stages
    {"colorop", StateKind::Stage, D3DTSS_COLOROP, ValueKind::Dword, Table(kTextureOp)},
    {"colorarg0", StateKind::Stage, D3DTSS_COLORARG0, ValueKind::Dword, Table(kTextureArg)},
    {"colorarg1", StateKind::Stage, D3DTSS_COLORARG1, ValueKind::Dword, Table(kTextureArg)},
    {"colorarg2", StateKind::Stage, D3DTSS_COLORARG2, ValueKind::Dword, Table(kTextureArg)},
    {"alphaop", StateKind::Stage, D3DTSS_ALPHAOP, ValueKind::Dword, Table(kTextureOp)},
    {"alphaarg0", StateKind::Stage, D3DTSS_ALPHAARG0, ValueKind::Dword, Table(kTextureArg)},
    {"alphaarg1", StateKind::Stage, D3DTSS_ALPHAARG1, ValueKind::Dword, Table(kTextureArg)},
    {"alphaarg2", StateKind::Stage, D3DTSS_ALPHAARG2, ValueKind::Dword, Table(kTextureArg)},
    {"resultarg", StateKind::Stage, D3DTSS_RESULTARG, ValueKind::Dword, Table(kTextureArg)},
    {"texcoordindex", StateKind::Stage, D3DTSS_TEXCOORDINDEX, ValueKind::Dword, Table(kTexCoordIndex)},
    {"texturetransformflags", StateKind::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, ValueKind::Dword,
     Table(kTransformFlags)},
    {"constant", StateKind::Stage, D3DTSS_CONSTANT, ValueKind::Dword, {}},
    // samplers
    {"addressu", StateKind::Sampler, D3DSAMP_ADDRESSU, ValueKind::Dword, Table(kAddress)},
    {"addressv", StateKind::Sampler, D3DSAMP_ADDRESSV, ValueKind::Dword, Table(kAddress)},
    {"addressw", StateKind::Sampler, D3DSAMP_ADDRESSW, ValueKind::Dword, Table(kAddress)},
    {"bordercolor", StateKind::Sampler, D3DSAMP_BORDERCOLOR, ValueKind::Dword, {}},
    {"magfilter", StateKind::Sampler, D3DSAMP_MAGFILTER, ValueKind::Dword, Table(kFilter)},
    {"minfilter", StateKind::Sampler, D3DSAMP_MINFILTER, ValueKind::Dword, Table(kFilter)},
    {"mipfilter", StateKind::Sampler, D3DSAMP_MIPFILTER, ValueKind::Dword, Table(kFilter)},
    {"mipmaplodbias", StateKind::Sampler, D3DSAMP_MIPMAPLODBIAS, ValueKind::Float, {}},
    {"maxmiplevel", StateKind::Sampler, D3DSAMP_MAXMIPLEVEL, ValueKind::Dword, {}},
    {"maxanisotropy", StateKind::Sampler, D3DSAMP_MAXANISOTROPY, ValueKind::Dword, {}},
    {"srgbtexture", StateKind::Sampler, D3DSAMP_SRGBTEXTURE, ValueKind::Dword, Table(kBool)},
    // others
    {"texture", StateKind::Texture, 0, ValueKind::Dword, {}, Special::Texture},
    {"vertexshader", StateKind::Render, 0, ValueKind::Dword, {}, Special::VertexProgram},
    {"pixelshader", StateKind::Render, 0, ValueKind::Dword, {}, Special::PixelProgram},
};

// The cast to unsigned char keeps std::tolower defined for bytes above 127. The result is used for
// every case-insensitive comparison in this file.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Case-insensitive: 'ZEnable' and 'zenable' both find the same entry. Returns null for unknown
// names, which State reports as an unknown state.
const StateInfo* FindState(std::string_view name) {
  const std::string lower = Lower(name);
  for (const StateInfo& info : kStates)
    if (lower == info.name) return &info;
  return nullptr;
}

// Looks up one identifier of a value in a state's table and writes the constant to *value only on
// a match. It returns false for any name when the table is empty.
bool FindName(const NameTable& table, std::string_view name, DWORD* value) {
  const std::string lower = Lower(name);
  for (size_t i = 0; i < table.count; ++i) {
    if (lower == table.names[i].name) {
      *value = table.names[i].value;
      return true;
    }
  }
  return false;
}

// ---- tokens ----------------------------------------------------------------
enum class Tok : uint8_t { End, Ident, Number, Punct, Bad };

// line is the line on which the token starts, set after whitespace and comments are skipped. End
// tokens carry empty text.
struct Token {
  Tok kind = Tok::End;
  std::string_view text;
  int line = 1;
};

// Produces tokens one at a time over a view of the caller's bytes. Token texts are views into
// those bytes, so the data must outlive the lexer and the tokens.
class Lexer {
 public:
  Lexer(const char* data, size_t size) : text_(data, size) {}

  // Skips whitespace and comments, then classifies by the first byte: letter or '_' for
  // identifiers, digit or '.'-digit for numbers, one of the listed punctuation characters, or a
  // single Bad byte.
  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    const size_t start = pos_;
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (std::isalpha(c) || c == '_') {
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      t.kind = Tok::Ident;
    } else if (std::isdigit(c) || (c == '.' && pos_ + 1 < text_.size() &&
                                   std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      // Consumes letters, digits and dots so that suffixes and hex digits stay in one token. It
      // also takes a sign directly after e or E for exponents, unless the token began with 0x. So
      // 1.5e-3f is one token, while 0x1E-2 splits into 0x1E, '-' and 2. Validity is checked later
      // by ParseFloat or ParseDword.
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
              ((text_[pos_] == '-' || text_[pos_] == '+') &&
               (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E') &&
               !(text_[start] == '0' && pos_ > start + 1 &&
                 (text_[start + 1] == 'x' || text_[start + 1] == 'X')))))
        ++pos_;
      t.kind = Tok::Number;
    } else if (std::strchr("{}[]();=,<>|-", c) != nullptr && c != 0) {
      // strchr also matches the terminating NUL, hence the c != 0 test; a NUL byte therefore falls
      // through to Bad.
      ++pos_;
      t.kind = Tok::Punct;
    } else {
      // Any other single byte, such as a quote or a '.' not followed by a digit, becomes a Bad
      // token. The parser quotes it in whatever error it triggers.
      ++pos_;
      t.kind = Tok::Bad;
    }
    t.text = text_.substr(start, pos_ - start);
    return t;
  }

  // The raw text after an opening brace up to its matching closing brace
  // (comments are skipped while counting). False when the text ends first.
  bool Body(std::string* out, int* firstLine) {
    *firstLine = line_;
    // pos_ is just past the '{', because the parser holds that brace as its current token and has
    // not read further.
    const size_t start = pos_;
    int depth = 1;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Comments are skipped so that braces inside them are not counted, but the returned text
      // still contains them because it is cut from start.
      if (c == '/' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '/' || text_[pos_ + 1] == '*')) {
        if (!SkipComment()) return false;
        continue;
      }
      if (c == '\n') ++line_;
      if (c == '{') ++depth;
      // Example: for the text 'a { b } c }', depth goes 1→2→1→0 at the last brace. out gets 'a { b
      // } c ' and pos_ moves past that brace.
      if (c == '}' && --depth == 0) {
        *out = std::string(text_.substr(start, pos_ - start));
        ++pos_;
        return true;
      }
      ++pos_;
    }
    // Running out of text, including through an unterminated block comment, makes Program report
    // that the program is not closed.
    return false;
  }

  int Line() const { return line_; }
  bool UnterminatedComment() const { return unterminated_; }

 private:
  // At "//" or "/*": skips the comment; false for a block comment that never ends.
  bool SkipComment() {
    // A line comment stops at the newline without consuming it, so the caller's loop counts that
    // line.
    if (text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      return true;
    }
    pos_ += 2;
    while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ + 1 >= text_.size()) {
      pos_ = text_.size();
      unterminated_ = true;
      return false;
    }
    pos_ += 2;
    return true;
  }

  // Counts each newline it passes; this is the only place lines are counted outside comments and
  // program bodies.
  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '/' || text_[pos_ + 1] == '*')) {
        // On an unterminated comment pos_ is already at the end, so returning lets Next produce an
        // End token.
        if (!SkipComment()) return;
      } else {
        return;
      }
    }
  }

  std::string_view text_;
  // pos_ is the next unread byte; Body and Next both advance it, so each must be called only at
  // the token boundary the parser expects.
  size_t pos_ = 0;
  int line_ = 1;
  bool unterminated_ = false;
};

// Accepts what std::from_chars reads as a float over the whole text, after dropping one trailing f
// or F: '2.5f' gives 2.5 and '1e3' gives 1000. The f is kept when the text starts with 0x, where
// it would be a hex digit. Because the whole text must be consumed, '1.2.3' is rejected.
bool ParseFloat(std::string_view text, float* out) {
  if (!text.empty() && (text.back() == 'f' || text.back() == 'F') &&
      !(text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))
    text.remove_suffix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads decimal, or hexadecimal after a 0x prefix: '0x10' gives 16. A value that does not fit a
// DWORD makes from_chars report out of range, so the parse fails. A bare '0x' is read in base 10
// and fails on the 'x'.
bool ParseDword(std::string_view text, DWORD* out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// A single-pass recursive-descent parser with one token of lookahead in tok_. Each rule starts at
// its first token and leaves tok_ at the first token after what it consumed. A declaration is
// appended to out_ only after it parses fully. References (programs in passes, parameters in
// states) are resolved against what is already declared, so a name must be declared above its use.
class Parser {
 public:
  Parser(const char* data, size_t size, EffectSource* out, std::string* errors)
      : lex_(data, size), out_(out), errors_(errors) {
    // Primes the lookahead so that every rule can inspect tok_ before consuming it.
    Advance();
  }

  bool Run() {
    while (ok_ && tok_.kind != Tok::End) TopLevel();
    // The open-comment check comes at the end, because an unterminated comment reads as end of
    // input and would otherwise pass silently. An earlier error takes precedence over it.
    if (ok_ && lex_.UnterminatedComment()) Fail(lex_.Line(), "the comment is not closed");
    return ok_;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }

  // Keeps only the first error: once ok_ is false, later calls are ignored. Every rule checks ok_
  // or a return value so that parsing unwinds without piling up follow-on messages.
  void Fail(int line, const std::string& message) {
    if (!ok_) return;
    ok_ = false;
    *errors_ += "line " + std::to_string(line) + ": " + message + "\n";
  }
  // Quotes at most 40 characters of the token, so a long stray token cannot flood the message.
  std::string Quote(const Token& t) const {
    if (t.kind == Tok::End) return "the end of the file";
    return "'" + std::string(t.text.substr(0, 40)) + "'";
  }

  // Punct tokens are always one character long, so testing the first byte is enough.
  bool IsPunct(char c) const { return tok_.kind == Tok::Punct && tok_.text[0] == c; }
  bool Expect(char c, const char* what) {
    if (!IsPunct(c)) {
      Fail(tok_.line, std::string("expected ") + what + " but found " + Quote(tok_));
      return false;
    }
    Advance();
    return true;
  }
  bool ExpectIdent(std::string* name, const char* what) {
    if (tok_.kind != Tok::Ident) {
      Fail(tok_.line, std::string("expected ") + what + " but found " + Quote(tok_));
      return false;
    }
    *name = std::string(tok_.text);
    Advance();
    return true;
  }

  // Returns the index into out_->params, or -1 when the name is missing; StateAssign keeps this
  // index, so params must only ever be appended.
  int FindParam(std::string_view name) const {
    for (size_t i = 0; i < out_->params.size(); ++i)
      if (out_->params[i].name == name) return static_cast<int>(i);
    return -1;
  }
  int FindProgram(std::string_view name) const {
    for (size_t i = 0; i < out_->programs.size(); ++i)
      if (out_->programs[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // Parameters and programs share one namespace, so a parameter cannot reuse a program's name or
  // the reverse. Technique names are checked separately in Technique.
  bool NameTaken(const std::string& name, int line) {
    if (FindParam(name) >= 0 || FindProgram(name) >= 0) {
      Fail(line, "'" + name + "' is declared twice");
      return true;
    }
    return false;
  }

  // 'technique' must be lower case, while the program keywords match in any case. Every other
  // identifier is taken as the start of a parameter, so a misspelt keyword is reported as a bad
  // parameter type.
  void TopLevel() {
    if (tok_.kind != Tok::Ident) {
      Fail(tok_.line, "expected a declaration but found " + Quote(tok_));
      return;
    }
    const std::string_view word = tok_.text;
    if (word == "technique") {
      Technique();
    } else if (Lower(word) == "vertexshader" || Lower(word) == "pixelshader") {
      Program(Lower(word) == "vertexshader");
    } else {
      Parameter();
    }
  }

  // Type names are case-sensitive. float1, matrix and texture2D are accepted as aliases for float,
  // float4x4 and texture.
  static bool TypeOf(std::string_view word, ParamType* type) {
    static const std::pair<const char*, ParamType> kTypes[] = {
        {"float", ParamType::Float},       {"float1", ParamType::Float},
        {"float2", ParamType::Float2},     {"float3", ParamType::Float3},
        {"float4", ParamType::Float4},     {"float4x4", ParamType::Float4x4},
        {"matrix", ParamType::Float4x4},   {"int", ParamType::Int},
        {"bool", ParamType::Bool},         {"texture", ParamType::Texture},
        {"texture2D", ParamType::Texture}, {"textureCUBE", ParamType::TextureCube}};
    for (const auto& [name, t] : kTypes) {
      if (word == name) {
        *type = t;
        return true;
      }
    }
    return false;
  }

  void Parameter() {
    ParamDecl p;
    p.line = tok_.line;
    // 'shared' is an optional prefix that is only recorded here; pooling of the value happens when
    // the effect is created.
    if (tok_.text == "shared") {
      p.shared = true;
      Advance();
    }
    if (tok_.kind != Tok::Ident || !TypeOf(tok_.text, &p.type)) {
      Fail(tok_.line,
           "expected a parameter type (float, float2, float3, float4, float4x4, int, bool, "
           "texture, textureCUBE) but found " +
               Quote(tok_));
      return;
    }
    Advance();
    const int nameLine = tok_.line;
    if (!ExpectIdent(&p.name, "a parameter name")) return;
    // rfind with position 0 is a starts-with test; names with the zrv_ prefix are refused.
    if (p.name.rfind("zrv_", 0) == 0) {
      Fail(nameLine, "names starting with 'zrv_' belong to the built-in uniforms");
      return;
    }
    if (NameTaken(p.name, nameLine)) return;
    if (IsPunct('=')) {
      Advance();
      if (!DefaultValue(&p)) return;
    }
    if (!Expect(';', "';' after the parameter")) return;
    // The parameter becomes visible to FindParam only here, after its ';', so a state cannot refer
    // to a half-parsed parameter.
    out_->params.push_back(std::move(p));
  }

  // One number, with an optional sign.
  bool Number(float* value) {
    // The line is taken before the sign so that errors point at the '-'. The sign is a separate
    // '-' token, so '- 2' and '-2' both give -2.
    const int line = tok_.line;
    bool negative = false;
    if (IsPunct('-')) {
      negative = true;
      Advance();
    }
    if (tok_.kind != Tok::Number || !ParseFloat(tok_.text, value)) {
      Fail(line, "expected a number but found " + Quote(tok_));
      return false;
    }
    if (negative) *value = -*value;
    Advance();
    return true;
  }

  bool DefaultValue(ParamDecl* p) {
    const int line = tok_.line;
    if (p->type == ParamType::Texture || p->type == ParamType::TextureCube) {
      Fail(line, "a texture parameter has no default value");
      return false;
    }
    // A bool default may be written as true or false in any case, or as a number, which the code
    // below reduces to 0 or 1.
    if (p->type == ParamType::Bool && tok_.kind == Tok::Ident) {
      const std::string word = Lower(tok_.text);
      if (word != "true" && word != "false") {
        Fail(line, "expected true or false but found " + Quote(tok_));
        return false;
      }
      p->integer = word == "true";
      p->hasDefault = true;
      Advance();
      return true;
    }
    // n is the exact count the braces must hold; a one-component type may be written with or
    // without braces.
    const int n = ParamComponents(p->type);
    std::vector<float> values;
    if (IsPunct('{')) {
      Advance();
      while (true) {
        float v;
        if (!Number(&v)) return false;
        // Collection stops at 16 values, the largest count ParamComponents gives, so a 17th value
        // fails here before the count check below.
        if (values.size() < 16)
          values.push_back(v);
        else {
          Fail(line, "too many values for a " + std::string(ParamTypeName(p->type)));
          return false;
        }
        if (IsPunct(',')) {
          Advance();
          continue;
        }
        if (!Expect('}', "',' or '}'")) return false;
        break;
      }
    } else {
      float v;
      if (!Number(&v)) return false;
      values.push_back(v);
    }
    // Example: 'float3 c = {1, 2};' fails with 'a float3 takes 3 values, not 2'. 'float4 v = 1;'
    // fails the same way.
    if (static_cast<int>(values.size()) != n) {
      Fail(line, "a " + std::string(ParamTypeName(p->type)) + " takes " + std::to_string(n) + " value" +
                     (n == 1 ? "" : "s") + ", not " + std::to_string(values.size()));
      return false;
    }
    if (p->type == ParamType::Int || p->type == ParamType::Bool) {
      // The bounds keep the cast to int32_t in range; the upper one is the largest float below
      // 2^31. The round-trip comparison rejects fractions, so 3.5 fails while 3.0 gives 3.
      if (!(values[0] >= -2147483648.0f && values[0] <= 2147483520.0f) ||
          values[0] != static_cast<float>(static_cast<int32_t>(values[0]))) {
        Fail(line, "expected a whole number");
        return false;
      }
      p->integer = static_cast<int32_t>(values[0]);
      // Any nonzero number makes a bool true: 'bool b = 5;' stores 1.
      if (p->type == ParamType::Bool) p->integer = p->integer != 0;
    } else {
      // floats receives exactly n values, since the count check above has passed.
      for (size_t i = 0; i < values.size(); ++i) p->floats[i] = values[i];
    }
    p->hasDefault = true;
    return true;
  }

  void Program(bool vertex) {
    ProgramDecl program;
    program.vertex = vertex;
    // Skips the VertexShader or PixelShader keyword; the caller already decided which kind this
    // is.
    Advance();
    const int line = tok_.line;
    if (!ExpectIdent(&program.name, "a program name")) return;
    if (NameTaken(program.name, line)) return;
    if (!IsPunct('{')) {
      Fail(tok_.line, "expected '{' before the program's text but found " + Quote(tok_));
      return;
    }
    // The lexer already stands after the '{' token.
    if (!lex_.Body(&program.source, &program.line)) {
      Fail(line, "the program '" + program.name + "' is not closed with '}'");
      return;
    }
    out_->programs.push_back(std::move(program));
    // The lookahead must be refreshed here: tok_ still holds the '{', while the lexer now stands
    // after the closing brace.
    Advance();
  }

  void Technique() {
    TechniqueDecl technique;
    technique.line = tok_.line;
    Advance();
    // The technique name is optional. Unnamed techniques skip the duplicate check, so several of
    // them may exist.
    if (tok_.kind == Tok::Ident) {
      technique.name = std::string(tok_.text);
      Advance();
    }
    for (const TechniqueDecl& t : out_->techniques) {
      if (!technique.name.empty() && t.name == technique.name) {
        Fail(technique.line, "the technique '" + technique.name + "' is declared twice");
        return;
      }
    }
    if (!Expect('{', "'{' after the technique")) return;
    // Only 'pass' blocks may appear inside a technique; the loop ends at '}' or at the first
    // error.
    while (ok_ && !IsPunct('}')) {
      if (tok_.kind != Tok::Ident || tok_.text != "pass") {
        Fail(tok_.line, "expected 'pass' or '}' but found " + Quote(tok_));
        return;
      }
      Pass(&technique);
    }
    // On an error the technique is dropped, and the closing brace is not consumed.
    if (!ok_) return;
    Advance();
    out_->techniques.push_back(std::move(technique));
  }

  void Pass(TechniqueDecl* technique) {
    PassDecl pass;
    pass.line = tok_.line;
    Advance();
    // Pass names are optional and are not checked for duplicates.
    if (tok_.kind == Tok::Ident) {
      pass.name = std::string(tok_.text);
      Advance();
    }
    if (!Expect('{', "'{' after the pass")) return;
    while (ok_ && !IsPunct('}')) State(&pass);
    if (!ok_) return;
    Advance();
    // Programs come in pairs: a pass names both a vertex and a pixel program, or neither. With
    // neither, the pass draws with the fixed-function states.
    if ((pass.vertexProgram >= 0) != (pass.pixelProgram >= 0)) {
      Fail(pass.line, "a pass with programs needs both a VertexShader and a PixelShader");
      return;
    }
    technique->passes.push_back(std::move(pass));
  }

  // value := term { '|' term }; term := name | number | '-' number
  bool StateValue(const StateInfo& info, DWORD* value) {
    *value = 0;
    // Terms are ORed into one DWORD. 'srcalpha' alone gives D3DBLEND_SRCALPHA, and 'red | green'
    // gives both colour-write bits.
    while (true) {
      const int line = tok_.line;
      // An identifier must be in the state's own name table. States with an empty table reject
      // every identifier, including true and false.
      if (tok_.kind == Tok::Ident) {
        DWORD v;
        if (!FindName(info.values, tok_.text, &v)) {
          Fail(line, "'" + std::string(tok_.text.substr(0, 40)) + "' is not a value of " + info.name);
          return false;
        }
        *value |= v;
        Advance();
      } else if (info.valueKind == ValueKind::Float) {
        float f;
        if (!Number(&f)) return false;
        std::memcpy(value, &f, 4);
        return true;
      } else {
        bool negative = false;
        if (IsPunct('-')) {
          negative = true;
          Advance();
        }
        DWORD v;
        if (tok_.kind != Tok::Number || !ParseDword(tok_.text, &v)) {
          Fail(line, "expected a value of " + std::string(info.name) + " but found " + Quote(tok_));
          return false;
        }
        *value |= negative ? 0u - v : v;
        Advance();
      }
      // A missing '|' ends the value; the caller then expects the ';'.
      if (!IsPunct('|')) return true;
      Advance();
    }
  }

  void State(PassDecl* pass) {
    StateAssign s;
    s.line = tok_.line;
    if (tok_.kind != Tok::Ident) {
      Fail(tok_.line, "expected a state name or '}' but found " + Quote(tok_));
      return;
    }
    // Lookup ignores case. s.label keeps the spelling as written, so error messages quote the
    // effect file.
    const StateInfo* info = FindState(tok_.text);
    if (!info) {
      Fail(tok_.line, "unknown state '" + std::string(tok_.text.substr(0, 40)) + "'");
      return;
    }
    s.label = std::string(tok_.text);
    Advance();
    if (IsPunct('[')) {
      Advance();
      float index;
      const int line = tok_.line;
      if (!Number(&index)) return;
      // Stage states check the index against kMaxTextureStages, while sampler and texture states
      // check it against kMaxSamplers; render states take no index. Example: 'ColorOp[1.0]' gives
      // index 1 and the label 'ColorOp[1]', while [1.5] and [-1] fail.
      const DWORD limit = info->kind == StateKind::Stage ? kMaxTextureStages : kMaxSamplers;
      if (info->kind == StateKind::Render || !(index >= 0 && index < static_cast<float>(limit)) ||
          index != static_cast<float>(static_cast<int>(index))) {
        Fail(line, "bad index for " + s.label);
        return;
      }
      s.index = static_cast<DWORD>(index);
      s.label += "[" + std::to_string(s.index) + "]";
      if (!Expect(']', "']'")) return;
    }
    if (!Expect('=', "'=' after the state name")) return;
    // Program states do not become StateAssign entries; they only store the program's index in the
    // pass. A second assignment of the same kind replaces the first.
    if (info->special == Special::VertexProgram || info->special == Special::PixelProgram) {
      const bool vertex = info->special == Special::VertexProgram;
      const int line = tok_.line;
      std::string name;
      if (!ExpectIdent(&name, "a program name")) return;
      const int program = FindProgram(name);
      if (program < 0) {
        Fail(line, "unknown program '" + name + "'");
        return;
      }
      // The program's kind must match the state: a pixel program assigned to VertexShader is
      // refused.
      if (out_->programs[program].vertex != vertex) {
        Fail(line, "'" + name + "' is not a " + (vertex ? "vertex" : "pixel") + " program");
        return;
      }
      (vertex ? pass->vertexProgram : pass->pixelProgram) = program;
      // A missing ';' is still caught: Expect clears ok_, which the pass loop checks.
      Expect(';', "';' after the state");
      return;
    }
    s.kind = info->kind;
    s.state = info->state;
    s.valueKind = info->valueKind;
    // '<name>' makes the state refer to a parameter, stored as its index in params, instead of to
    // a literal value.
    if (IsPunct('<')) {
      Advance();
      const int line = tok_.line;
      std::string name;
      if (!ExpectIdent(&name, "a parameter name")) return;
      s.param = FindParam(name);
      if (s.param < 0) {
        Fail(line, "unknown parameter '" + name + "'");
        return;
      }
      const ParamType type = out_->params[s.param].type;
      const bool isTexture = type == ParamType::Texture || type == ParamType::TextureCube;
      // Texture states take only texture parameters, and other states only one-component
      // parameters (float, int or bool). For example, a float3 bound to AlphaRef fails.
      if (isTexture != (info->special == Special::Texture) || (!isTexture && ParamComponents(type) != 1)) {
        Fail(line, "the " + std::string(ParamTypeName(type)) + " '" + name + "' cannot set " + s.label);
        return;
      }
      if (!Expect('>', "'>'")) return;
    } else if (info->special == Special::Texture) {
      Fail(tok_.line, s.label + " takes a texture parameter: <name>");
      return;
    } else if (!StateValue(*info, &s.value)) {
      return;
    }
    if (!Expect(';', "';' after the state")) return;
    // States are kept in the order written, which is the order the pass lists them.
    pass->states.push_back(std::move(s));
  }

  Lexer lex_;
  Token tok_;
  EffectSource* out_;
  std::string* errors_;
  // Becomes false at the first error and never returns to true; every rule loop tests it.
  bool ok_ = true;
};

}  // namespace

// Resets *out first, so a failed parse leaves only what was appended before the error. Messages
// are appended to *errors without clearing it.
bool ParseEffect(const char* data, size_t size, EffectSource* out, std::string* errors) {
  *out = EffectSource();
  // A null buffer is parsed as empty text, which succeeds with an empty EffectSource.
  if (data == nullptr) size = 0;
  Parser parser(data ? data : "", size, out, errors);
  return parser.Run();
}

}  // namespace gfx::effect
