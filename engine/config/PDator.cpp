/*
 * Converts text to and from the bound 32-bit integer or float. Set, Add and Subtract read a number
 * through Parse and change the variable only when one was read. ToString writes it through Format,
 * and Equals compares that text.
 */
#include "engine/config/PDator.h"

#include <sstream>

#include "engine/core/PProgram.h"

namespace {

template <class T>
bool Parse(const std::string& text, T* value) {
  std::istringstream stream(text);
  // The classic locale keeps "." as the decimal point whatever the program's global locale is, so
  // parsing and formatting agree.
  stream.imbue(std::locale::classic());
  // Parsing into a local and copying only on success leaves *value untouched when no number starts
  // the text.
  T parsed{};
  if (!(stream >> parsed)) return false;
  *value = parsed;
  return true;
}

template <class T>
std::string Format(T value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

}  // namespace

int CPDator::GetSize() const {
  return IsLauncher() ? 12 : 20;
}

bool CPDator::Equals(const std::string& text) const {
  return ToString() == text;
}

bool CPDator::NotEquals(const std::string& text) const {
  return !Equals(text);
}

bool CPIntDator::Set(const std::string& text) {
  return Parse(text, variable_);
}

bool CPIntDator::Add(const std::string& text) {
  int32_t value;
  if (!Parse(text, &value)) return false;
  *variable_ = static_cast<int32_t>(static_cast<uint32_t>(*variable_) + static_cast<uint32_t>(value));
  return true;
}

bool CPIntDator::Subtract(const std::string& text) {
  int32_t value;
  if (!Parse(text, &value)) return false;
  *variable_ = static_cast<int32_t>(static_cast<uint32_t>(*variable_) - static_cast<uint32_t>(value));
  return true;
}

std::string CPIntDator::ToString() const {
  return Format(*variable_);
}

bool CPFloatDator::Set(const std::string& text) {
  return Parse(text, variable_);
}

bool CPFloatDator::Add(const std::string& text) {
  float value;
  if (!Parse(text, &value)) return false;
  *variable_ += value;
  return true;
}

bool CPFloatDator::Subtract(const std::string& text) {
  float value;
  if (!Parse(text, &value)) return false;
  *variable_ -= value;
  return true;
}

std::string CPFloatDator::ToString() const {
  return Format(*variable_);
}
