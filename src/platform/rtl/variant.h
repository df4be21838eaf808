#pragma once
// The class library's Variant as far as the system's name=value holders and
// the scripts' property access use it: an integer, a Boolean, a floating
// point number, an 8-bit or a wide text, converted on demand by the class
// library's rules (wide texts through the process's ANSI code page). Texts convert to numbers as the string routines
// read them (a whole number, else a decimal rounded to the even
// neighbour) and to Booleans when they are "True" or "False" (any letter
// case) or a number (not 0 is True); a True converts to the integer -1.
// A text that fits neither raises EVariantTypeCastError, whose message
// names the two types and never the value.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);

class TVariant {
 public:
  TVariant(int value) : value_(int64_t(value)) {}
  TVariant(int64_t value) : value_(value) {}
  TVariant(bool value) : value_(value) {}
  TVariant(std::string value) : value_(std::move(value)) {}
  TVariant(std::string_view value) : value_(std::string(value)) {}
  TVariant(const char* value) : value_(std::string(value ? value : "")) {}
  TVariant(double value) : value_(value) {}
  TVariant(std::u16string value) : value_(std::move(value)) {}

  bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
  bool IsBoolean() const { return std::holds_alternative<bool>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  bool IsFloat() const { return std::holds_alternative<double>(value_); }
  bool IsWideString() const { return std::holds_alternative<std::u16string>(value_); }

  // Integers in decimal, Booleans as "True" or "False", numbers as
  // FloatToStr writes them, texts as they are.
  std::string AsString() const;
  std::u16string AsWideString() const;
  // Floating point numbers rounded to the even neighbour.
  int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;

  bool operator==(const TVariant&) const = default;

 private:
  std::variant<int64_t, bool, std::string, double, std::u16string> value_;
};

}  // namespace plenor
