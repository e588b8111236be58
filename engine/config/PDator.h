// Typed value bindings: one settings key tied to one program variable (a
// 32-bit integer or float) that the binding converts to and from text. The
// binding holds the variable's address; the variable outlives it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PObject.h"

class CPDator : public CPObject {
 public:
  int GetSize() const override;
  std::string GetDescription() const override { return "CPDator"; }

  // Set, Add and Subtract parse the text as a stream would (leading blanks
  // skipped, reading stops at the first character that cannot continue the
  // number). A text with no number at its start leaves the variable as it
  // was and returns false.
  virtual bool Set(const std::string& text) = 0;
  virtual bool Add(const std::string& text) = 0;
  virtual bool Subtract(const std::string& text) = 0;
  // ToString() equals the text byte for byte.
  virtual bool Equals(const std::string& text) const;
  virtual bool NotEquals(const std::string& text) const;
  // Whether ";"-separated values are handed over piece by piece.
  virtual bool IsMultiValue() const { return false; }
  virtual std::string ToString() const = 0;
};

class CPIntDator : public CPDator {
 public:
  explicit CPIntDator(int32_t* variable) : variable_(variable) {}

  bool Set(const std::string& text) override;
  bool Add(const std::string& text) override;
  bool Subtract(const std::string& text) override;
  std::string ToString() const override;

 private:
  int32_t* variable_;
};

class CPFloatDator : public CPDator {
 public:
  explicit CPFloatDator(float* variable) : variable_(variable) {}

  bool Set(const std::string& text) override;
  bool Add(const std::string& text) override;
  bool Subtract(const std::string& text) override;
  std::string ToString() const override;

 private:
  float* variable_;
};
