/*
 * Tests CPIntDator and CPFloatDator, which are CPDator bindings that read and write a variable
 * they point to through text. Set parses text into the variable and returns whether it parsed; on
 * failure the variable keeps its old value. Add and Subtract parse their text and then change the
 * variable. ToString prints the variable, and Equals and NotEquals compare text against that
 * printed form. TearDown collects garbage so that the released bindings are freed, and it restores
 * the Game program.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/config/PDator.h"
#include "engine/core/PProgram.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PGarbage.h"

namespace {

class DatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CollectGarbage();
    SetProgram(EProgram::Game);
  }
};

TEST_F(DatorTest, IntConversions) {
  // Parsing takes the leading number and ignores what follows, so "1.9" gives 1, "640px" gives 640
  // and "0x10" gives 0. Text with no leading number, or a value beyond the int32_t range, fails
  // and leaves the 42 in place.
  struct Case {
    const char* text;
    int32_t expected;
    bool ok;
  } cases[] = {
      {"800", 800, true}, {"  800  ", 800, true},     {"-1", -1, true},
      {"1.9", 1, true},   {"640px", 640, true},       {"0x10", 0, true},
      {"+7", 7, true},    {"yes", 42, false},         {"", 42, false},
      {"-", 42, false},   {"99999999999", 42, false},
  };
  for (auto& c : cases) {
    int32_t value = 42;
    CPSmartPtr<CPDator> binding(new CPIntDator(&value));
    EXPECT_EQ(binding->Set(c.text), c.ok) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

TEST_F(DatorTest, FloatConversions) {
  // A comma ends the number, so "1,5" reads as 1. Text with no number fails and keeps 0.25.
  struct Case {
    const char* text;
    float expected;
    bool ok;
  } cases[] = {
      {"0.5", 0.5f, true},  {".5", 0.5f, true},  {"5e-1", 0.5f, true},   {"1,5", 1.0f, true},
      {"0.50", 0.5f, true}, {"-2", -2.0f, true}, {"word", 0.25f, false}, {"", 0.25f, false},
  };
  for (auto& c : cases) {
    float value = 0.25f;
    CPSmartPtr<CPDator> binding(new CPFloatDator(&value));
    EXPECT_EQ(binding->Set(c.text), c.ok) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

TEST_F(DatorTest, ToStringEqualsAddSubtract) {
  float volume = 0;
  CPSmartPtr<CPDator> f(new CPFloatDator(&volume));
  f->Set("0.50");
  EXPECT_EQ(f->ToString(), "0.5");
  // Equals compares text, not numbers, so "0.50" differs from the "0.5" that ToString produces.
  EXPECT_FALSE(f->Equals("0.50"));
  EXPECT_TRUE(f->NotEquals("0.50"));
  EXPECT_TRUE(f->Equals("0.5"));
  volume = 22050;
  EXPECT_EQ(f->ToString(), "22050");
  volume = 1;
  // 1 - 2.5 = -1.5, and adding 0.5 afterwards gives -1.
  f->Subtract("2.5");
  EXPECT_EQ(volume, -1.5f);
  f->Add("0.5");
  EXPECT_EQ(volume, -1.0f);

  int32_t width = 5;
  CPSmartPtr<CPDator> i(new CPIntDator(&width));
  i->Add("10");
  EXPECT_EQ(width, 15);
  i->Subtract("20");
  EXPECT_EQ(width, -5);
  EXPECT_EQ(i->ToString(), "-5");
  EXPECT_TRUE(i->Equals("-5"));
  EXPECT_FALSE(i->Equals("-05"));
  EXPECT_FALSE(i->IsMultiValue());
  // Add returns false for text that does not parse and leaves the value unchanged.
  EXPECT_FALSE(i->Add("x"));
  EXPECT_EQ(width, -5);
}

// Both bindings describe themselves as "CPDator". GetSize depends on the program that is set at
// the moment of the call.
TEST_F(DatorTest, DescriptionAndSizePerProgram) {
  int32_t v = 0;
  float f = 0;
  CPSmartPtr<CPDator> a(new CPIntDator(&v));
  CPSmartPtr<CPDator> b(new CPFloatDator(&f));
  EXPECT_EQ(a->GetDescription(), "CPDator");
  EXPECT_EQ(b->GetDescription(), "CPDator");
  SetProgram(EProgram::Game);
  EXPECT_EQ(a->GetSize(), 20);
  SetProgram(EProgram::Launcher);
  EXPECT_EQ(b->GetSize(), 12);
}

}  // namespace
