// One 800x600 offscreen frame of 10,000 textured quads in 100 indexed
// draws: through the renderer layer, and the same geometry with plain
// OpenGL calls on a context of its own, for the layer's overhead.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/detail/GLContext.h"

namespace {

using namespace gfx;

// 100 draws of 100 quads each make up the 10,000 quads; both paths sample one 64x64 texture.
constexpr int kQuads = 10000, kDraws = 100, kWidth = 800, kHeight = 600, kTexture = 64;

// Twelve 4-byte fields make 48 bytes. The OpenGL path reads the position at offset 0, the diffuse
// colour at 24 and the first texture pair at 32, so the field order must not change.
struct Vertex {  // the engine's 48-byte vertex, 0x2D2
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
  float u, v, u2, v2;
};

// 10,000 quads of 6x6 pixels on a 100 x 100 grid over the screen.
void MakeGeometry(std::vector<Vertex>* vertices, std::vector<uint16_t>* indices) {
  vertices->clear();
  indices->clear();
  for (int q = 0; q < kQuads; ++q) {
    // Quad q sits at column q % 100 and row q / 100, 8 pixels apart across and 6 down, with
    // 6-pixel sides; for q = 205 that gives x = 40, y = 12.
    float x = (q % 100) * 8.0f, y = (q / 100) * 6.0f, s = 6.0f;
    // Alpha is forced to 0xFF so every quad is opaque; the other three bytes come from the quad
    // index through a multiply and shift.
    D3DCOLOR c = 0xFF000000 | (q * 2654435761u >> 8);
    // Corners go top-left, top-right, bottom-left, bottom-right, with texture coordinates from 0
    // to 1; the index pattern below depends on this order.
    Vertex v[4] = {{x, y, 0.5f, 0, 0, -1, c, 0, 0, 0, 0, 0},
                   {x + s, y, 0.5f, 0, 0, -1, c, 0, 1, 0, 0, 0},
                   {x, y + s, 0.5f, 0, 0, -1, c, 0, 0, 1, 0, 0},
                   {x + s, y + s, 0.5f, 0, 0, -1, c, 0, 1, 1, 0, 0}};
    vertices->insert(vertices->end(), v, v + 4);
  }
  // Each draw covers 100 quads: 400 vertices, 600 indices, absolute indices
  // below 65536 within its own 400-vertex range.
  for (int q = 0; q < kQuads; ++q) {
    // q % 100 restarts at 0 every 100 quads, so a draw's indices only run from 0 to 399 and each
    // draw supplies its own base vertex; quad 150 gets base 200.
    uint16_t b = static_cast<uint16_t>((q % 100) * 4);
    // Two triangles per quad, (0,1,2) and (2,1,3), which share the edge from corner 1 to corner 2.
    indices->insert(indices->end(),
                    {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)});
  }
}

// The texels are built in row order and shared by both paths, so both sample identical data.
std::vector<D3DCOLOR> Checker() {
  std::vector<D3DCOLOR> texels(kTexture * kTexture);
  for (int i = 0; i < kTexture * kTexture; ++i)
    texels[i] = ((i / kTexture + i) / 8) % 2 ? 0xFFFFFFFF : 0xFF808080;
  return texels;
}

void LayerFrame(benchmark::State& state) {
  IDirect3DDevice9* device = nullptr;
  // Without a device the benchmark is marked as skipped, and the rest of the run goes on.
  if (CreateOffscreenDevice(kWidth, kHeight, &device) != D3D_OK) {
    state.SkipWithError("no offscreen device");
    return;
  }
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  MakeGeometry(&vertices, &indices);
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0x2D2,
                             D3DPOOL_MANAGED, &vb, nullptr);
  device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                            D3DPOOL_MANAGED, &ib, nullptr);
  void* p = nullptr;
  // In Direct3D 9 a lock of size 0 covers the whole buffer, so the full array is copied; the
  // geometry is uploaded once, before timing starts.
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, indices.data(), indices.size() * 2);
  ib->Unlock();
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(kTexture, kTexture, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
  std::vector<D3DCOLOR> texels = Checker();
  std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
  texture->UnlockRect(0);

  // The renderer's screen camera: pixels, y down.
  D3DXMATRIX view, identity;
  // Left 0, right 800, bottom 600 and top 0 map pixel coordinates to clip space with y growing
  // downward. The projection stays identity, so this matrix alone does the mapping.
  D3DXMatrixOrthoOffCenterLH(&view, 0, kWidth, kHeight, 0, 0, 1);
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &identity);
  // Lighting is off, so each vertex's diffuse colour is used as given; culling is off, so triangle
  // winding does not matter.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  // The stage's second input is the vertex diffuse colour, so each quad's colour takes part
  // alongside the texture.
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTexture(0, texture);
  device->SetFVF(0x2D2);

  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->SetIndices(ib);
    for (int d = 0; d < kDraws; ++d)
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d * 400, 0, 400, d * 600, 200);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // Waits for the frame to finish, so the timed iteration includes the finished rendering rather
    // than just queued commands.
    glFinish();
  }
  state.counters["quads"] = kQuads;
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  texture->Release();
  vb->Release();
  ib->Release();
  device->Release();
}
BENCHMARK(LayerFrame)->Unit(benchmark::kMillisecond);

// Attribute locations 0, 2 and 4 match the vertex pointers set up below: position, diffuse colour
// and the first texture pair.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aDiffuse;
layout(location = 4) in vec2 aTex;
uniform mat4 uViewProj;
out vec4 vDiffuse;
out vec2 vTex;
void main() {
  gl_Position = uViewProj * vec4(aPosition, 1.0);
  vDiffuse = aDiffuse;
  vTex = aTex;
}
)";
const char* kFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec2 vTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vTex) * vDiffuse; }
)";

void PlainGLFrame(benchmark::State& state) {
  std::string error;
  auto context = detail::CreateSurfacelessContext(&error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  context->MakeCurrent();
  GLuint fbo, color, depth;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &color);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  // An upper-left origin with depth from 0 to 1 follows the Direct3D conventions, so the same D3DX
  // matrix yields the same picture as the layer path.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);

  GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(vs, 1, &kVertexShader, nullptr);
  glShaderSource(fs, 1, &kFragmentShader, nullptr);
  glCompileShader(vs);
  glCompileShader(fs);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glUseProgram(program);
  D3DXMATRIX view;
  D3DXMatrixOrthoOffCenterLH(&view, 0, kWidth, kHeight, 0, 0, 1);
  // No transpose is needed: D3DX stores its row-vector matrices row by row, and OpenGL reads that
  // memory as a column-major matrix applied to column vectors, which is the same transform.
  glUniformMatrix4fv(glGetUniformLocation(program, "uViewProj"), 1, GL_FALSE, &view._11);
  glUniform1i(glGetUniformLocation(program, "uTex"), 0);

  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  MakeGeometry(&vertices, &indices);
  GLuint vao, vbo, ibo, texture;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(2);
  // A size of GL_BGRA reads the four colour bytes in BGRA order and normalises them, which matches
  // how a D3DCOLOR lies in memory.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(24));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(32));
  std::vector<D3DCOLOR> texels = Checker();
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Reversed 8-bit packing with BGRA reads each texel as one 32-bit value with alpha in its high
  // byte, the D3DCOLOR layout.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexture, kTexture, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The texture has only level 0, so a max level of 0 keeps it complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glViewport(0, 0, kWidth, kHeight);

  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int d = 0; d < kDraws; ++d)
      glDrawElementsBaseVertex(GL_TRIANGLES, 600, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(d * 600 * 2),
                               d * 400);
    glFlush();
    // Like the layer path, each iteration waits until the frame has finished rendering.
    glFinish();
  }
  state.counters["quads"] = kQuads;
  glDeleteTextures(1, &texture);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &color);
  glDeleteRenderbuffers(1, &depth);
}
BENCHMARK(PlainGLFrame)->Unit(benchmark::kMillisecond);

}  // namespace
