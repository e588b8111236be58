/*
 * Tests CPTextStream, which reads a byte buffer of given length line by line. It ends lines at LF,
 * CRLF or a zero byte, trims blanks, skips blank lines and both comment styles, and gives a
 * bracketed header as its inner text with IsPlainLine returning 0. ReadAll pairs each line with
 * that flag, so one table can check content and kind together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PTextStream.h"

namespace {

struct Line {
  std::string text;
  int plain;
  bool operator==(const Line& o) const { return text == o.text && plain == o.plain; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.text << "\", " << l.plain << "}";
}

// Stops at the first false from ReadLine, so lines after an empty "[]" header are not collected.
std::vector<Line> ReadAll(const std::string& text) {
  CPTextStream stream(text.data(), static_cast<int32_t>(text.size()));
  std::vector<Line> lines;
  std::string line;
  while (stream.ReadLine(line)) lines.push_back({line, stream.IsPlainLine()});
  return lines;
}

TEST(TextStream, Lines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Line> lines;
  } cases[] = {
      {"lf", "a\nb\n", {{"a", 1}, {"b", 1}}},
      {"crlf", "a\r\nb\r\n", {{"a", 1}, {"b", 1}}},
      {"no final line feed", "a\nb", {{"a", 1}, {"b", 1}}},
      {"zero byte ends a line", std::string("a\0b\n", 4), {{"a", 1}, {"b", 1}}},
      {"blank lines skipped and lines trimmed", "\n \t\n  x y \t\n\n", {{"x y", 1}}},
      {"line comment drops the whole line", "key = 5 // five\nnext\n", {{"next", 1}}},
      {"block comment", "a\nb /* start\nc\nend */ d\ne\n", {{"a", 1}, {"e", 1}}},
      {"block on one line", "/* x */\nf\n", {{"f", 1}}},
      {"section", "[Weapons]\nlaser\n", {{"Weapons", 0}, {"laser", 1}}},
      {"bracket with more text is ordinary", "[a] b\n", {{"[a] b", 1}}},
      {"section with blanks around", "  [ a ]\r\n", {{" a ", 0}}},
      {"only comments and blanks", "// one\n\n/* two\nthree */\n   \n", {}},
      {"empty", "", {}},
  };
  // The case name is printed on failure because the table has no other label.
  for (auto& c : cases) EXPECT_EQ(ReadAll(c.text), c.lines) << c.name;
}

TEST(TextStream, EmptyBracketsEndTheStreamLikeTheEndOfText) {
  const std::string text = "a\n[]\nb\n";
  CPTextStream stream(text.data(), static_cast<int32_t>(text.size()));
  std::string line;
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(stream.ReadLine(line));
  // A false result also clears the output line.
  EXPECT_EQ(line, "");
  // The stream goes on after the empty section: callers that stop at false
  // never see "b".
  EXPECT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "b");
}

TEST(TextStream, ReadsOnlyTheGivenBytes) {
  const char text[] = {'a', 'b', '\n', 'c', 'd'};  // no terminator
  // A length of 4 covers "ab\n" and 'c' only; 'd' lies outside and is never read.
  CPTextStream stream(text, 4);
  std::string line;
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "ab");
  ASSERT_TRUE(stream.ReadLine(line));
  EXPECT_EQ(line, "c");
  EXPECT_FALSE(stream.ReadLine(line));
  // Once the end is reached, further reads keep returning false.
  EXPECT_FALSE(stream.ReadLine(line));

  // A null buffer reads as empty whatever length is given.
  CPTextStream none(nullptr, 10);
  EXPECT_FALSE(none.ReadLine(line));
}

}  // namespace
