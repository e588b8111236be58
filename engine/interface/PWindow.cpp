#include "engine/interface/PWindow.h"

#include <cstdlib>
#include <vector>

#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/interface/PInterface.h"
#include "engine/script/PScriptManager.h"

namespace {

// A decimal number; an empty or missing item is 0.
float ToFloat(const std::string& text) {
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

// Texels over the texture's size; no size gives 0 rather than infinity.
float TextureCoordinate(float texels, float size) {
  return size != 0.0f ? texels / size : 0.0f;
}

}  // namespace

CPWindow::CPWindow(CPInterface* owner) : m_pOwner(owner) {}

void CPWindow::SetEnabled(bool flag) {
  enabled = flag;
}

bool CPWindow::HitTest(float x, float y) const {
  return m_Vertices[0].x <= x && x <= m_Vertices[1].x && m_Vertices[0].y <= y && y <= m_Vertices[2].y;
}

bool CPWindow::Create(CPTextStream& stream, float textureWidth, float textureHeight) {
  std::string line;
  stream.ReadLine(line);

  CPTokenizer fields(line, " ", true);
  std::string numbersField;
  fields.NextToken(name);
  fields.NextToken(numbersField);

  float n[8] = {};
  CPTokenizer numbers(numbersField, ",", true);
  std::string item;
  for (float& value : n) {
    if (!numbers.NextToken(item)) break;
    value = ToFloat(item);
  }

  const float x = n[0] + 0.5f, y = n[1] + 0.5f, w = n[2], h = n[3];
  const float u = TextureCoordinate(n[4], textureWidth), v = TextureCoordinate(n[5], textureHeight);
  const float du = TextureCoordinate(n[6], textureWidth), dv = TextureCoordinate(n[7], textureHeight);
  const float corners[4][4] = {
      {x, y, u, v}, {x + w, y, u + du, v}, {x + w, y + h, u + du, v + dv}, {x, y + h, u, v + dv}};
  for (size_t i = 0; i < 4; ++i) {
    SPVertex& vertex = m_Vertices[i];
    vertex = SPVertex{};
    vertex.x = corners[i][0];
    vertex.y = corners[i][1];
    vertex.nz = -1.0f;  // towards the viewer, as the fonts' glyphs
    vertex.diffuse = 0xFFFFFFFF;
    vertex.u = corners[i][2];
    vertex.v = corners[i][3];
  }
  return true;
}

bool CPWindow::OnMouseOver(float, float) {
  return false;
}

bool CPWindow::OnMouseOut(float, float) {
  return false;
}

bool CPWindow::OnMouseDown(int, float, float) {
  return false;
}

bool CPWindow::OnMouseUp(int, float, float) {
  return false;
}

// ---- CPButton ------------------------------------------------------------------

CPButton::CPButton(CPInterface* owner) : CPWindow(owner) {}

const CPWindow& CPButton::Drawn() const {
  const CPWindow* picture = m_Pictures[m_nState].Get();
  return picture ? *picture : *this;
}

void CPButton::SetEnabled(bool flag) {
  m_nState = kNormal;
  if (m_pOwner) m_pOwner->RebuildBuffers();
  enabled = flag;
}

bool CPButton::HitTest(float x, float y) const {
  return m_Pictures[kNormal] ? m_Pictures[kNormal]->HitTest(x, y) : CPWindow::HitTest(x, y);
}

bool CPButton::Create(CPTextStream& stream, float textureWidth, float textureHeight) {
  m_nState = kNormal;
  for (auto& picture : m_Pictures) {
    picture = new CPWindow(m_pOwner);
    picture->Create(stream, textureWidth, textureHeight);
  }
  name = m_Pictures[kNormal]->name;
  return true;
}

const SPVertex* CPButton::GetVertices() const {
  return Drawn().GetVertices();
}

const uint16_t* CPButton::GetIndices() const {
  return Drawn().GetIndices();
}

bool CPButton::OnMouseOver(float, float) {
  m_nState = kOver;
  return true;
}

bool CPButton::OnMouseOut(float, float) {
  m_nState = kNormal;
  return true;
}

bool CPButton::OnMouseDown(int button, float, float) {
  if (button != 0) return false;
  m_nState = kPressed;
  return true;
}

bool CPButton::OnMouseUp(int button, float x, float y) {
  if (button != 0) return false;
  if (HitTest(x, y)) {
    m_nState = kOver;
    if (m_pOwner) CPScriptManager::SendCommandByObject(m_pOwner->GetScript(), "button", name);
  } else {
    m_nState = kNormal;
  }
  return true;
}
