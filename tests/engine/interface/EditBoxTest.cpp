// The launcher's edit boxes: keys, the maximum, SetText and the caret.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/interface/PEditBox.h"
#include "engine/scene/PRenderObject.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

// The font is loaded in SetUp, so font "f" named by each record exists before Make lays out any
// text.
class EditBox : public LauncherInterfaceTest {
 protected:
  void SetUp() override {
    LauncherInterfaceTest::SetUp();
    LoadFont();
  }

  // Builds an edit box over a mesh object that has its own render object, placed at 10.5, 20.5. A
  // null initial text picks the constructor without one.
  CPSmartPtr<CPEditBox> Make(int32_t maximum, const char* initial = nullptr) {
    SPInterfaceText record;
    CPSmartPtr<CPGameObject> object(new CPGameObject("text"));
    object->kind = RENDER_PART_MESH;
    object->renderPart = new CPRenderObject(object.Get());
    record.object = object;
    record.font = "f";
    record.x = 10.5f;
    record.y = 20.5f;
    return initial ? new CPEditBox(record, maximum, initial) : new CPEditBox(record, maximum);
  }

  // The glyphs shown: one quad per character and the caret.
  static size_t Quads(const CPEditBox& box) {
    // Each glyph and the caret are drawn as 4 vertices, so the number of quads is the vertex count
    // divided by 4.
    return box.GetRecord().object->GetRenderObject()->modelVertices.size() / 4;
  }
};

TEST_F(EditBox, KeysEditTheTextWithinTheMaximum) {
  struct Case {
    int32_t maximum;
    const char* initial;
    std::vector<int> keys;
    const char* text;
  };
  // Lower-case letters come out upper-cased, and 8 is backspace. In the "LONGER" cases a key adds
  // a character only while the text is shorter than the maximum: after three backspaces "LON" has
  // 3 characters, so 'x' is refused; after four, "LO" accepts it and gives "LOX".
  const Case cases[] = {
      {8, "ABCDEFGH", {'i', '9', ' '}, "ABCDEFGH"},  // full: letters, digits and blanks refused
      {8, "ABCDEFGH", {8}, "ABCDEFG"},
      {8, "", {'a', '1', 'b'}, "A1B"},
      {8, "", {'a', ' ', 'b', '-', '.', '^', 0x0D}, "A B"},  // other keys change nothing
      {8, "", {8, 8}, ""},                               // backspace on empty
      {3, "LONGER", {'x', ' '}, "LONGER"},               // the initial text stays whole
      {3, "LONGER", {8, 8, 8, 'x'}, "LON"},
      {3, "LONGER", {8, 8, 8, 8, 'x'}, "LOX"},
      {8, "", {0xE0, 0xC0, 0xB8}, "\xE0\xC0\xB8"},  // Cyrillic letters, not upper-cased
  };
  for (const Case& c : cases) {
    CPSmartPtr<CPEditBox> box = Make(c.maximum, c.initial);
    // The keys are stored as int so that the byte values can be written plainly, and each is
    // narrowed to the byte that ProcessKey takes.
    for (int key : c.keys) box->ProcessKey(static_cast<uint8_t>(key));
    EXPECT_EQ(box->GetText(), c.text) << c.initial;
    // The quad count follows the text after every key, which shows the layout is redone whenever
    // the text changes.
    EXPECT_EQ(Quads(*box), box->GetText().size() + 1) << c.initial;  // and the caret
  }
}

TEST_F(EditBox, SetTextKeepsTheFirstMaximumCharacters) {
  CPSmartPtr<CPEditBox> box = Make(5);
  // Twenty characters are cut to the maximum of 5, which gives five glyph quads plus the caret.
  box->SetText("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(box->GetText(), "ABCDE");
  EXPECT_EQ(Quads(*box), 6u);
  box->SetText("AB");
  EXPECT_EQ(box->GetText(), "AB");
}

TEST_F(EditBox, AnEmptyBoxShowsTheCaretAtItsCorner) {
  CPSmartPtr<CPEditBox> box = Make(4);
  EXPECT_EQ(box->GetText(), "");
  const auto& vertices = box->GetRecord().object->GetRenderObject()->modelVertices;
  // An empty box has only the caret quad, and its first vertex lies at the record's x and y.
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_FLOAT_EQ(vertices[0].x, 10.5f);
  EXPECT_FLOAT_EQ(vertices[0].y, 20.5f);
  // Backspace on an empty box still leaves just the caret quad.
  box->ProcessKey(8);
  EXPECT_EQ(vertices.size(), 4u);
}

TEST_F(EditBox, AnUnchangedTextIsNotLaidOutAgain) {
  CPSmartPtr<CPEditBox> box = Make(2, "AB");
  CPRenderObject* glyphs = box->GetRecord().object->GetRenderObject();
  // The vertices are cleared so that any new layout would show up. 'C' is refused because "AB"
  // already fills the maximum of 2, so nothing is laid out. Backspace then leaves "A", which gives
  // 2 quads, or 8 vertices.
  glyphs->modelVertices.clear();
  box->ProcessKey('C');
  EXPECT_TRUE(glyphs->modelVertices.empty());
  box->ProcessKey(8);
  EXPECT_EQ(glyphs->modelVertices.size(), 8u);
}

}  // namespace
}  // namespace launchertest
