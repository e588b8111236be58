// CPEditBox: a one-line text entry of a launcher screen (a "textedit"
// layout line). It shows its text followed by the caret "_" in its text
// object, which the screen's text table refers to as well; the racing
// script functions find it by name and feed it keys.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PObject.h"
#include "engine/interface/PInterface.h"

class CPEditBox : public CPObject {
 public:
  static constexpr uint8_t kBackspace = 0x08;
  static constexpr uint8_t kBlank = 0x20;
  static constexpr const char* kCaret = "_";

  // An empty text, laid out as the caret alone.
  CPEditBox(const SPInterfaceText& record, int32_t maximum);
  // The initial text is kept whole, even beyond the maximum; keys then add
  // nothing until deletions bring it below.
  CPEditBox(const SPInterfaceText& record, int32_t maximum, const std::string& initial);

  int GetSize() const override { return 36; }
  std::string GetDescription() const override { return "CPEditBox"; }

  // A letter or digit of the code page (upper-cased as the C locale does)
  // or a blank is appended while the text is shorter than the maximum; a
  // backspace removes the last character. Every change is laid out again;
  // any other key changes nothing.
  void ProcessKey(uint8_t character);
  // The first `maximum` characters of the text, laid out.
  void SetText(const std::string& text);
  const std::string& GetText() const { return m_Text; }
  int32_t GetMaximum() const { return m_nMaximum; }
  const SPInterfaceText& GetRecord() const { return m_Record; }

 private:
  // The text and the caret into the text object.
  void Layout();

  SPInterfaceText m_Record;
  std::string m_Text;
  int32_t m_nMaximum;
};
