/*
 * Gives one screen element, a single textured quad, and the button that swaps between such quads
 * by pointer state. A CPWindow keeps its four corners in local coordinates, with posX and posY
 * added when its owner builds the draw buffers and when it is hit-tested. Create reads one layout
 * line; in the launcher the position goes into posX and posY and may be anchored or stretched, and
 * elsewhere it is baked into the corners. A CPButton reads one picture per state from consecutive
 * lines and hands the current state's picture to the drawing. The pointer handlers change that
 * state and, in the launcher, send commands to the interface scripts.
 */
#include "engine/interface/PWindow.h"

#include <cstdio>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PInterfaceDetail.h"
#include "engine/script/PScriptManager.h"

namespace {

// Texels over the texture's size; no size gives 0 rather than infinity.
float TextureCoordinate(float texels, float size) {
  return size != 0.0f ? texels / size : 0.0f;
}

// The category of the scripts that hear the pointer enter and leave.
constexpr const char* kPointerCategory = "interface";

void TellInterfaceScripts(const char* command, const std::string& name) {
  if (g_pScriptManager) g_pScriptManager->SendCommandByCategory(kPointerCategory, command, name);
}

}  // namespace

// m_bLauncher is fixed when the window is built, so a window keeps its mode for good.
CPWindow::CPWindow(CPInterface* owner) : m_pOwner(owner), m_bLauncher(IsLauncher()) {}

void CPWindow::SetEnabled(bool flag) {
  enabled = flag;
}

void CPWindow::SetVisible(bool show) {
  visible = show;
}

// The test is inclusive at the edges. It uses corner 0 with corner 1 for x and corner 0 with
// corner 2 for y, plus the offset, so a quad with a negative size never hits.
bool CPWindow::HitTest(float px, float py) const {
  return m_Vertices[0].x + posX <= px && px <= m_Vertices[1].x + posX && m_Vertices[0].y + posY <= py &&
         py <= m_Vertices[2].y + posY;
}

// Corners run clockwise from the top-left. Each vertex is reset first, so z and the other fields
// become zero, and each takes the current colour.
void CPWindow::SetQuad(float x0, float y0, float w, float h, float u, float v, float du, float dv) {
  const float corners[4][4] = {
      {x0, y0, u, v}, {x0 + w, y0, u + du, v}, {x0 + w, y0 + h, u + du, v + dv}, {x0, y0 + h, u, v + dv}};
  for (size_t i = 0; i < 4; ++i) {
    SPVertex& vertex = m_Vertices[i];
    vertex = SPVertex{};
    vertex.x = corners[i][0];
    vertex.y = corners[i][1];
    vertex.nz = -1.0f;  // towards the viewer, as the fonts' glyphs
    vertex.diffuse = colour;
    vertex.u = corners[i][2];
    vertex.v = corners[i][3];
  }
}

// Only moves the corners; texture coordinates and colour stay.
void CPWindow::SetSize(float w, float h) {
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (size_t i = 0; i < 4; ++i) {
    m_Vertices[i].x = corners[i][0];
    m_Vertices[i].y = corners[i][1];
    m_Vertices[i].z = 0.0f;
  }
}

void CPWindow::SetColour(uint32_t argb) {
  // Stored as well, so a later SetQuad keeps the colour.
  colour = argb;
  for (SPVertex& vertex : m_Vertices) vertex.diffuse = argb;
}

bool CPWindow::Setup(const std::string& windowName, float textureWidth, float textureHeight, float x, float y,
                     float w, float h, float u, float v, float tw, float th) {
  name = windowName;
  // The position is moved half a pixel up and left, just as in Create.
  posX = x - 0.5f;
  posY = y - 0.5f;
  visible = true;
  // For example, u 64 on a 512-texel texture gives 0.125.
  SetQuad(0.0f, 0.0f, w, h, TextureCoordinate(u, textureWidth), TextureCoordinate(v, textureHeight),
          TextureCoordinate(tw, textureWidth), TextureCoordinate(th, textureHeight));
  return true;
}

bool CPWindow::Create(CPTextStream& stream, float textureWidth, float textureHeight) {
  std::string line;
  // Each call takes exactly one line, which is how CPButton reads its pictures from consecutive
  // lines.
  stream.ReadLine(line);

  CPTokenizer fields(line, " ", true);
  std::string numbersField, visibility, placement;
  fields.NextToken(name);
  fields.NextToken(numbersField);
  const bool hasVisibility = fields.NextToken(visibility);
  const bool hasPlacement = fields.NextToken(placement);

  float n[8] = {};
  CPTokenizer numbers(numbersField, ",", true);
  std::string item;
  for (float& value : n) {
    // At most eight numbers are read; extra ones are ignored and missing ones stay 0.
    if (!numbers.NextToken(item)) break;
    value = layout::Number(item);
  }
  float w = n[2], h = n[3];
  const float u = TextureCoordinate(n[4], textureWidth), v = TextureCoordinate(n[5], textureHeight);
  const float du = TextureCoordinate(n[6], textureWidth), dv = TextureCoordinate(n[7], textureHeight);

  // Outside the launcher the position is baked into the corners, with 0.5 added, and the
  // visibility and placement words are ignored.
  if (!m_bLauncher) {
    SetQuad(n[0] + 0.5f, n[1] + 0.5f, w, h, u, v, du, dv);
    return true;
  }

  // Only a word after the visibility word places the window: a lone
  // placement word is read as the visibility word and shows the window.
  if (hasVisibility) visible = visibility != "false";
  // Without a visibility word, visible stays as it was. Any word other than "false" shows the
  // window.
  posX = n[0] - 0.5f;
  posY = n[1] - 0.5f;
  if (hasPlacement) {
    // "stretch" scales the size from layout to screen and leaves the position alone. Any other
    // word goes to ApplyAnchor.
    if (placement == "stretch") {
      // In this order: 768 x 600 x (1/768) is exactly 600 in floats.
      w = w * static_cast<float>(cfg::screenWidth) * (1.0f / CPInterface::kLayoutWidth);
      h = h * static_cast<float>(cfg::screenHeight) * (1.0f / CPInterface::kLayoutHeight);
    } else {
      CPInterface::ApplyAnchor(placement, posX, posY);
    }
  }
  SetQuad(0.0f, 0.0f, w, h, u, v, du, dv);
  return true;
}

// Plain windows report no change in look, so Hover does not rebuild the buffers for them.
bool CPWindow::OnMouseOver(float, float) {
  if (m_bLauncher) TellInterfaceScripts("mouse_window_over", name);
  return false;
}

bool CPWindow::OnMouseOut(float, float) {
  if (m_bLauncher) TellInterfaceScripts("mouse_window_out", name);
  return false;
}

bool CPWindow::OnMouseDown(int, float, float) {
  return false;
}

// Any mouse button: the launcher's scripts tell the buttons apart
// themselves when they want to.
bool CPWindow::OnMouseUp(int, float px, float py) {
  // Only launcher windows with an owner react, and only to a release over the window. For example,
  // "ok" released at 100,200 sends "ok,100.00,200.00" to the owner's script.
  if (!m_bLauncher || !m_pOwner || !HitTest(px, py)) return false;
  char parameters[64];
  std::snprintf(parameters, sizeof parameters, ",%.2f,%.2f", static_cast<double>(px), static_cast<double>(py));
  CPScriptManager::SendCommandByObject(m_pOwner->GetScript(), "window", name + parameters);
  return false;
}

// ---- CPButton ------------------------------------------------------------------

CPButton::CPButton(CPInterface* owner) : CPWindow(owner) {}

const CPWindow& CPButton::Drawn() const {
  // The picture for the current state, or the button itself when that picture is missing.
  const CPWindow* picture = m_Pictures[m_nState].Get();
  return picture ? *picture : *this;
}

void CPButton::SetEnabled(bool flag) {
  // The state returns to normal and the owner's buffers are rebuilt.
  m_nState = kNormal;
  if (m_pOwner) m_pOwner->RebuildBuffers();
  enabled = flag;
}

void CPButton::SetVisible(bool show) {
  // Hiding or showing also returns the state to normal, but no rebuild happens here.
  m_nState = kNormal;
  visible = show;
}

bool CPButton::HitTest(float px, float py) const {
  // The hit area is always the normal picture's, so the over and pressed pictures do not change
  // where the button can be hit.
  return m_Pictures[kNormal] ? m_Pictures[kNormal]->HitTest(px, py) : CPWindow::HitTest(px, py);
}

bool CPButton::Create(CPTextStream& stream, float textureWidth, float textureHeight) {
  m_nState = kNormal;
  // One picture is read per state, from consecutive lines, in m_Pictures order.
  for (auto& picture : m_Pictures) {
    picture = new CPWindow(m_pOwner);
    picture->Create(stream, textureWidth, textureHeight);
  }
  const CPWindow& normal = *m_Pictures[kNormal];
  name = normal.name;
  if (m_bLauncher) {
    // The button takes its visibility and position from the normal picture; SetVisible also resets
    // the state.
    SetVisible(normal.visible);
    posX = normal.posX;
    posY = normal.posY;
  }
  return true;
}

const SPVertex* CPButton::GetVertices() const {
  // Drawing uses the current state's picture.
  return Drawn().GetVertices();
}

const uint16_t* CPButton::GetIndices() const {
  return Drawn().GetIndices();
}

bool CPButton::OnMouseOver(float, float) {
  m_nState = kOver;
  if (m_bLauncher) TellInterfaceScripts("mouse_button_over", name);
  // Reporting a change makes Hover rebuild the buffers, so the over picture shows.
  return true;
}

bool CPButton::OnMouseOut(float, float) {
  m_nState = kNormal;
  if (m_bLauncher) TellInterfaceScripts("mouse_button_out", name);
  return true;
}

bool CPButton::OnMouseDown(int button, float, float) {
  // Only the left button presses.
  if (button != 0) return false;
  m_nState = kPressed;
  return true;
}

bool CPButton::OnMouseUp(int button, float px, float py) {
  if (button != 0) return false;
  // A left release over the button returns it to over and sends "button" with its name. A release
  // elsewhere returns it to normal with no command.
  if (HitTest(px, py)) {
    m_nState = kOver;
    if (m_pOwner) CPScriptManager::SendCommandByObject(m_pOwner->GetScript(), "button", name);
  } else {
    m_nState = kNormal;
  }
  return true;
}
