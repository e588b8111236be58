/*
 * Tests CPTokenizer. It splits text at a delimiter that may be several characters long, trims
 * blanks around each field and, when quotes are on, treats double-quoted text as one field, with a
 * doubled quote standing for a single quote. Split gathers fields until NextToken returns false.
 * The cases show the edge rules: a leading or inner empty field is kept, a trailing one is
 * dropped, and a quoted single blank is not trimmed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PTokenizer.h"

namespace {

// Empty fields between delimiters are kept as empty strings, so the result vector shows them.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter, bool quotes) {
  CPTokenizer tokenizer(text, delimiter, quotes);
  std::vector<std::string> fields;
  std::string field;
  while (tokenizer.NextToken(field)) fields.push_back(field);
  return fields;
}

TEST(Tokenizer, Fields) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* delimiter;
    bool quotes;
    V fields;
  } cases[] = {
      {"a;b;c", ";", false, V{"a", "b", "c"}},
      {" 1 , 2 ,3 ", ",", false, V{"1", "2", "3"}},
      {"a;;b", ";", false, V{"a", "", "b"}},
      {"a;b;", ";", false, V{"a", "b"}},
      {";a", ";", false, V{"", "a"}},
      {"", ";", false, V{}},
      {"   ", ";", false, V{}},
      {"screenWidth = 800", " = ", false, V{"screenWidth", "800"}},
      {"a =b = c", " = ", false, V{"a =b", "c"}},
      // The character that breaks a partial match is not a new match start.
      {"a  = b", " = ", false, V{"a  = b"}},
      {"x==y", "==", false, V{"x", "y"}},
      {"x=", "==", false, V{"x"}},  // a pending partial match at the end is dropped
      {"\"a;b\";c", ";", true, V{"a;b", "c"}},
      {"\"a;b\";c", ";", false, V{"\"a", "b\"", "c"}},
      {"\"say \"\"hi\"\"\";x", ";", true, V{"say \"hi\"", "x"}},
      {"\" \";x", ";", true, V{" ", "x"}},  // one blank stays untrimmed
      {"\"  \";x", ";", true, V{"", "x"}},
      {"a;\"b;c", ";", true, V{"a", "b;c"}},  // an unterminated quote takes the rest
      {"ab\"\"c", ";", true, V{"abc"}},
      {"load level1.lua 20", " ", false, V{"load", "level1.lua", "20"}},
  };
  // The input text is printed on failure, since the expected vectors alone do not identify the
  // case.
  for (auto& c : cases) EXPECT_EQ(Split(c.text, c.delimiter, c.quotes), c.fields) << "\"" << c.text << "\"";
}

TEST(Tokenizer, UsedUpStaysUsedUp) {
  CPTokenizer tokenizer("a", ",", false);
  std::string field = "junk";
  ASSERT_TRUE(tokenizer.NextToken(field));
  EXPECT_EQ(field, "a");
  EXPECT_FALSE(tokenizer.NextToken(field));
  // A false result also clears the field instead of leaving its old value ("junk" or "a").
  EXPECT_EQ(field, "");
  EXPECT_FALSE(tokenizer.NextToken(field));
}

}  // namespace
