/*
 * Keeps a capped, upper-cased one-line text and lays it out with a trailing caret through the font
 * manager each time it changes.
 */
#include "engine/interface/PEditBox.h"

#include "engine/interface/PFontManager.h"
#include "platform/win/CodePage.h"

namespace {

// Upper case as the C locale has it: ASCII letters only.
char ToUpperC(uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

CPEditBox::CPEditBox(const SPInterfaceText& record, int32_t maximum) : m_Record(record), m_nMaximum(maximum) {
  Layout();
}

CPEditBox::CPEditBox(const SPInterfaceText& record, int32_t maximum, const std::string& initial)
    : m_Record(record), m_Text(initial), m_nMaximum(maximum) {
  Layout();
}

void CPEditBox::ProcessKey(uint8_t c) {
  // Compared in 64 bits, so a maximum of 0 or below never leaves room. With maximum 3 and "AB", a
  // "c" gives "ABC"; a further letter is then ignored and nothing is laid out again.
  const bool room = static_cast<int64_t>(m_Text.size()) < m_nMaximum;
  if (win::IsCharAlphaNumericA(c) && room) {
    m_Text += ToUpperC(c);
  } else if (c == kBlank && room) {
    m_Text += ' ';
  } else if (c == kBackspace) {
    if (!m_Text.empty()) m_Text.pop_back();
  } else {
    return;
  }
  Layout();
}

void CPEditBox::SetText(const std::string& text) {
  m_Text = m_nMaximum > 0 ? text.substr(0, static_cast<size_t>(m_nMaximum)) : std::string();
  Layout();
}

void CPEditBox::Layout() {
  m_Record.text = m_Text;
  if (g_pFontManager)
    g_pFontManager->LayoutText(m_Record.object, m_Record.x, m_Record.y, m_Record.font, m_Text + kCaret);
}
