/*
 * Implements ID3DXFont on the GL device with FreeType. Init picks a font file, sizes the face from
 * the descriptor, and builds a shader program, a vertex array and a one-channel 512x512 glyph
 * atlas. DrawText splits the text into lines with Layout, measures them with Width, and places
 * each glyph through Find, which rasterises glyphs into the atlas on first use. It queues two
 * triangles per glyph in a float vector that Flush uploads and draws with blending. Find and Flush
 * share that vector: when the atlas fills, the queued quads are drawn before the atlas is emptied
 * and reused. Text bytes are read as code page 1251 and mapped to Unicode before lookup.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/D3DX9Font.h"
#include "platform/gfx/detail/DeviceGL.h"
#include "platform/win/CodePage.h"

#ifndef ZRV_FONT_FILE
// Bold and oblique variants are looked for in the same directory under this file's stem with a
// suffix, so a build can point here at any family named that way.
#define ZRV_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
#endif

namespace gfx {
namespace {

// Side of the square atlas in texels. Atlas coordinates divided by this give texture coordinates,
// and a glyph wider or taller than this minus 2 is never cached.
constexpr int kAtlasSize = 512;

// With uScreen 800x600, pixel (0,0) maps to clip (-1,1) and pixel (800,600) maps to (1,-1).
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform vec2 uScreen;
out vec2 vTexCoord;
void main() {
  // Pixels with the first row on top (the device's clip origin is upper left).
  gl_Position = vec4(aPosition.x * 2.0 / uScreen.x - 1.0, 1.0 - aPosition.y * 2.0 / uScreen.y, 0.0, 1.0);
  vTexCoord = aTexCoord;
}
)";

// The atlas stores coverage in its red channel, which scales the alpha of the uniform colour.
const char* kFragmentShader = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uAtlas;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(uColor.rgb, uColor.a * texture(uAtlas, vTexCoord).r);
}
)";

// No compile status is read here; a bad shader shows up only as a failed link, which Init checks.
GLuint Compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

// x and y give the top-left texel in the atlas. left and top offset the bitmap from the pen
// position and the baseline, and advance moves the pen in whole pixels.
struct Glyph {
  int x = 0, y = 0, width = 0, height = 0;  // in the atlas
  int left = 0, top = 0, advance = 0;       // placement in pixels
};

// Keeps a reference on the device from construction to destruction, so the device outlives every
// GL object this font deletes.
class Font final : public win::RefCounted<ID3DXFont> {
 public:
  Font(detail::DeviceGL* device, const D3DXFONT_DESC& desc) : device_(device), desc_(desc) {
    device_->AddRef();
  }

  // The device's context is made current first, because the GL objects belong to it.
  ~Font() override {
    device_->MakeCurrent();
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    device_->ForgetTexture(atlas_);
    glDeleteTextures(1, &atlas_);
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
    device_->Release();
  }

  HRESULT Init() {
    if (FT_Init_FreeType(&library_) != 0) return E_FAIL;
    std::filesystem::path regular(ZRV_FONT_FILE);
    // A weight of 600 or more counts as bold.
    bool bold = desc_.Weight >= 600, italic = desc_.Italic != FALSE;
    std::string stem = regular.stem().string();
    // For example, a bold italic request turns DejaVuSansMono.ttf into
    // DejaVuSansMono-BoldOblique.ttf.
    std::string variant = bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "";
    std::filesystem::path file = regular.parent_path() / (stem + variant + regular.extension().string());
    std::error_code ec;
    // With no variant file, the regular face is used and bold is imitated by emboldening outlines
    // in Find.
    if (variant.empty() || !std::filesystem::exists(file, ec)) {
      file = regular;
      embolden_ = bold;
    }
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
      std::fprintf(stderr, "gfx: cannot open the font %s\n", file.c_str());
      return E_FAIL;
    }
    // A height of 0 becomes 16. A negative height is the em size in pixels. A positive height is
    // the cell height, scaled down to an em: with 1000 units per em, ascender 900 and descender
    // -300, height 24 gives 24*1000/1200 = 20.
    int height = desc_.Height == 0 ? 16 : desc_.Height;
    int em =
        height < 0
            ? -height
            : std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * face_->units_per_EM /
                                                       (face_->ascender - face_->descender))));
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
    // A positive Width sets the horizontal pixel size so that 'M' advances that far. With em 20
    // and an 'M' of 12 px, Width 8 gives lround(20*8/12) = 13.
    if (desc_.Width > 0 && FT_Load_Char(face_, 'M', FT_LOAD_DEFAULT) == 0 && face_->glyph->advance.x > 0) {
      double advance = face_->glyph->advance.x / 64.0;
      FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(std::max(1L, std::lround(em * desc_.Width / advance))),
                         static_cast<FT_UInt>(em));
    }
    // A positive height is the cell height: lines are exactly that far apart.
    ascender_ = static_cast<int>(std::lround(static_cast<double>(em) * face_->ascender / face_->units_per_EM));
    // A negative height gives the line height from the face's ascender-to-descender span at the
    // chosen em.
    lineHeight_ = height > 0 ? height
                             : static_cast<int>(std::lround(static_cast<double>(em) *
                                                            (face_->ascender - face_->descender) /
                                                            face_->units_per_EM));

    // The GL objects below are created in the device's context.
    device_->MakeCurrent();
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) return E_FAIL;
    screenLocation_ = glGetUniformLocation(program_, "uScreen");
    colorLocation_ = glGetUniformLocation(program_, "uColor");
    glUseProgram(program_);
    // The atlas sampler reads unit 0, which is where Flush binds the atlas.
    glUniform1i(glGetUniformLocation(program_, "uAtlas"), 0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    // Each vertex is 16 bytes: a pixel position at offset 0 and a texture coordinate at offset 8.
    // This matches the four floats per vertex that DrawText queues.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glGenTextures(1, &atlas_);
    // The atlas is bound on the same upload unit that Find uses for glTexSubImage2D.
    glActiveTexture(detail::DeviceGL::kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // The atlas is zero-filled, so texels no glyph has claimed give zero coverage.
    std::vector<uint8_t> zeros(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
    // Nearest filtering on a single level: quads sit at whole pixels and match the glyph sizes in
    // texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Called after the program, VAO and texture bindings above were changed outside the device.
    device_->InvalidateGLState();
    return glGetError() == GL_NO_ERROR ? D3D_OK : E_FAIL;
  }

  // The caller receives its own reference.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT GetDesc(D3DXFONT_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  // Nothing is released on device loss, so the GL objects and atlas stay as they are.
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

  // The sprite is ignored. Returns the height of all lines (line count times lineHeight_), or 0
  // for null text or rect.
  INT DrawText(ID3DXSprite*, const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) override {
    if (!text || !rect) return 0;
    // A negative count means the text ends at its first NUL.
    size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    std::vector<std::string> lines = Layout(std::string(text, length), format, rect->right - rect->left);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Width(line));
    int total = static_cast<int>(lines.size()) * lineHeight_;
    // Only resizes the rect to the widest line and the total height, and draws nothing. Empty text
    // still counts as one line here.
    if (format & DT_CALCRECT) {
      rect->right = rect->left + widest;
      rect->bottom = rect->top + total;
      return total;
    }
    if (length == 0) return 0;
    int top = rect->top;
    // With rect top 0, bottom 100 and total 40, DT_VCENTER starts the first line at 30.
    if (format & DT_BOTTOM)
      top = rect->bottom - total;
    else if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - total) / 2;

    // Text is always drawn to the back buffer, with the viewport covering all of it.
    device_->BindBackBuffer();
    const int screenW = static_cast<int>(device_->BackBufferWidth()),
              screenH = static_cast<int>(device_->BackBufferHeight());
    std::vector<float> vertices;
    for (size_t i = 0; i < lines.size(); ++i) {
      int width = Width(lines[i]);
      int x = rect->left;
      if (format & DT_RIGHT)
        x = rect->right - width;
      else if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - width) / 2;
      // Each line's baseline is its top plus the ascender, in pixels from the top of the screen.
      int baseline = top + static_cast<int>(i) * lineHeight_ + ascender_;
      for (uint8_t byte : lines[i]) {
        // Find may flush the quads already queued when it refills the atlas. A glyph that cannot
        // load is skipped and does not move the pen.
        const Glyph* g = Find(win::Cp1251ToUnicode(byte), &vertices, color, rect, format, screenW, screenH);
        if (!g) continue;
        if (g->width > 0 && g->height > 0) {
          float x0 = static_cast<float>(x + g->left), y0 = static_cast<float>(baseline - g->top);
          float x1 = x0 + g->width, y1 = y0 + g->height;
          float u0 = static_cast<float>(g->x) / kAtlasSize, v0 = static_cast<float>(g->y) / kAtlasSize;
          float u1 = static_cast<float>(g->x + g->width) / kAtlasSize,
                v1 = static_cast<float>(g->y + g->height) / kAtlasSize;
          // Two triangles per glyph, six vertices of x, y, u, v.
          vertices.insert(vertices.end(), {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1,  //
                                           x0, y1, u0, v1, x1, y0, u1, v0, x1, y1, u1, v1});
        }
        x += g->advance;
      }
    }
    // Draws the quads still queued after the last line.
    Flush(&vertices, color, rect, format, screenW, screenH);
    device_->InvalidateGLState();
    return total;
  }

 private:
  // Lines after breaking at newlines (and at blanks with DT_WORDBREAK).
  std::vector<std::string> Layout(const std::string& text, DWORD format, int width) {
    // Starts with one empty line, so empty text yields one line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      // In a CRLF pair the CR is skipped and only the LF breaks the line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      // Under DT_SINGLELINE, line breaks reach the next check and are dropped.
      if ((c == '\n' || c == '\r') && !(format & DT_SINGLELINE)) {
        lines.emplace_back();
        continue;
      }
      if (c == '\t' && (format & DT_EXPANDTABS)) {
        // Tab stops fall every 8 bytes of the current line, so "abc" gets 5 spaces.
        lines.back().append(8 - lines.back().size() % 8, ' ');
        continue;
      }
      if (c == '\n' || c == '\r') continue;
      lines.back() += c;
      // Once the line is wider than the rect, it splits at its last blank, and the text after the
      // blank starts the next line. The blank itself is dropped. If there is no blank, or the only
      // one leads the line, the overlong word stays.
      if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && Width(lines.back()) > width) {
        size_t blank = lines.back().find_last_of(' ');
        if (blank != std::string::npos && blank > 0) {
          std::string rest = lines.back().substr(blank + 1);
          lines.back().resize(blank);
          lines.push_back(rest);
        }
      }
    }
    return lines;
  }

  // Sums advances, from the cache or from loading the glyph without rasterising it. Characters
  // that fail to load add nothing.
  int Width(const std::string& line) {
    int w = 0;
    for (uint8_t byte : line) {
      auto it = glyphs_.find(win::Cp1251ToUnicode(byte));
      if (it != glyphs_.end()) {
        w += it->second.advance;
      } else if (FT_Load_Char(face_, win::Cp1251ToUnicode(byte), FT_LOAD_DEFAULT) == 0) {
        w += static_cast<int>(face_->glyph->advance.x >> 6);
      }
    }
    return w;
  }

  // The glyph, rasterised into the atlas on first use. A full atlas is
  // drawn from and emptied first.
  const Glyph* Find(uint32_t code, std::vector<float>* pending, D3DCOLOR color, const RECT* rect,
                    DWORD format, int screenW, int screenH) {
    auto it = glyphs_.find(code);
    if (it != glyphs_.end()) return &it->second;
    // A glyph that fails to load or render is not cached, so it is retried on each use.
    if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT) != 0) return nullptr;
    // FreeType takes the strength in 26.6 fixed point, so y_ppem 16 thickens outlines by 16/64 of
    // a pixel.
    if (embolden_ && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&face_->glyph->outline, face_->size->metrics.y_ppem);
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    Glyph g;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = face_->glyph->bitmap_left;
    g.top = face_->glyph->bitmap_top;
    g.advance = static_cast<int>(face_->glyph->advance.x >> 6);
    // Glyphs that cannot fit with a one-texel margin are not drawn.
    if (g.width > kAtlasSize - 2 || g.height > kAtlasSize - 2) return nullptr;
    // Shelf packing: a glyph that overruns the row wraps to a new row below the tallest glyph so
    // far. Shelf 14 at penY 1 moves penY to 16.
    if (penX_ + g.width + 1 > kAtlasSize) {
      penX_ = 1;
      penY_ += shelf_ + 1;
      shelf_ = 0;
    }
    // The queued quads still point at the old atlas contents, so they are drawn before the cache
    // is cleared. Cleared glyphs are rasterised again on their next use.
    if (penY_ + g.height + 1 > kAtlasSize) {
      Flush(pending, color, rect, format, screenW, screenH);
      glyphs_.clear();
      penX_ = penY_ = 1;
      shelf_ = 0;
    }
    g.x = penX_;
    g.y = penY_;
    penX_ += g.width + 1;
    shelf_ = std::max(shelf_, g.height);
    if (g.width > 0 && g.height > 0) {
      // The bitmap rows are copied into a tightly packed buffer, because the FreeType pitch can
      // differ from the width.
      std::vector<uint8_t> rows(static_cast<size_t>(g.width) * g.height);
      for (int y = 0; y < g.height; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * g.width],
                    bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(g.width));
      device_->MakeCurrent();
      glActiveTexture(detail::DeviceGL::kUploadUnit);
      glBindTexture(GL_TEXTURE_2D, atlas_);
      glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE, rows.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The pointer stays valid until glyphs_ is cleared.
    return &glyphs_.emplace(code, g).first->second;
  }

  void Flush(std::vector<float>* vertices, D3DCOLOR color, const RECT* rect, DWORD format, int screenW,
             int screenH) {
    if (vertices->empty()) return;
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices->size() * sizeof(float)), vertices->data(),
                 GL_STREAM_DRAW);
    glUseProgram(program_);
    glUniform2f(screenLocation_, static_cast<float>(screenW), static_cast<float>(screenH));
    // D3DCOLOR is ARGB: 0x80FF0000 gives red 1, green 0, blue 0, alpha 128/255.
    glUniform4f(colorLocation_, ((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Unbinding any sampler object lets the atlas's own nearest filtering apply.
    glBindSampler(0, 0);
    glViewport(0, 0, screenW, screenH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    // Clipping uses the rect clamped to the screen: left -10, right 50 gives a scissor 50 wide. An
    // empty rect gives a zero-size scissor and draws nothing.
    if (format & DT_NOCLIP) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      glEnable(GL_SCISSOR_TEST);
      LONG l = std::max<LONG>(rect->left, 0), t = std::max<LONG>(rect->top, 0);
      LONG r = std::min<LONG>(rect->right, screenW), b = std::min<LONG>(rect->bottom, screenH);
      glScissor(l, t, std::max<LONG>(0, r - l), std::max<LONG>(0, b - t));
    }
    // Four floats per vertex.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices->size() / 4));
    vertices->clear();
  }

  detail::DeviceGL* device_;
  D3DXFONT_DESC desc_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool embolden_ = false;
  int ascender_ = 0, lineHeight_ = 0;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, atlas_ = 0;
  GLint screenLocation_ = -1, colorLocation_ = -1;
  // Rasterised glyphs, keyed by Unicode code point.
  std::unordered_map<uint32_t, Glyph> glyphs_;
  // Packing starts at texel 1, which keeps the atlas's first row and column empty.
  int penX_ = 1, penY_ = 1, shelf_ = 0;
};

}  // namespace

// *font is nulled first so that every failure leaves it null. Only a DeviceGL device is accepted.
// When Init fails, Release deletes the font.
HRESULT D3DXCreateFontIndirect(IDirect3DDevice9* device, const D3DXFONT_DESC* desc, ID3DXFont** font) {
  if (!font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  auto* gl = dynamic_cast<detail::DeviceGL*>(device);
  if (!gl || !desc) return D3DERR_INVALIDCALL;
  auto* result = new Font(gl, *desc);
  HRESULT hr = result->Init();
  if (FAILED(hr)) {
    result->Release();
    return hr;
  }
  *font = result;
  return D3D_OK;
}

// Only the height, width, weight and italic fields affect the font. FaceName is copied, truncated
// to fit, but Init always opens the configured font file.
HRESULT D3DXCreateFont(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                       BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                       const char* faceName, ID3DXFont** font) {
  D3DXFONT_DESC desc{};
  desc.Height = height;
  desc.Width = width;
  desc.Weight = weight;
  desc.MipLevels = mipLevels;
  desc.Italic = italic;
  desc.CharSet = static_cast<BYTE>(charSet);
  desc.OutputPrecision = static_cast<BYTE>(outputPrecision);
  desc.Quality = static_cast<BYTE>(quality);
  desc.PitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::snprintf(desc.FaceName, sizeof desc.FaceName, "%s", faceName);
  return D3DXCreateFontIndirect(device, &desc, font);
}

}  // namespace gfx
