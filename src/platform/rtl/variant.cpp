#include "platform/rtl/variant.h"

#include <cmath>

#include "platform/codepage/codepage.h"

#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

[[noreturn]] void CastError(const char* to, const char* from = "String") {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") + from + ") into type (" + to + ")");
}

int64_t RoundToInteger(double number, const char* from) {
  if (std::isfinite(number) && std::fabs(number) < 9.2e18) return int64_t(std::nearbyint(number));
  CastError("Int64", from);
}

bool TextToNumber(const std::string& text, double& number) {
  int64_t whole = 0;
  if (TryStrToInt64(text, whole)) {
    number = double(whole);
    return true;
  }
  return TryStrToFloat(text, number);
}

}  // namespace

std::string TVariant::AsString() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return IntToStr(*i);
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? "True" : "False";
  if (const auto* d = std::get_if<double>(&value_)) return FloatToStr(*d);
  if (const auto* w = std::get_if<std::u16string>(&value_)) return WideToAnsi(*w);
  return std::get<std::string>(value_);
}

std::u16string TVariant::AsWideString() const {
  if (const auto* w = std::get_if<std::u16string>(&value_)) return *w;
  return AnsiToWide(AsString());
}

int64_t TVariant::AsInteger() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return *i;
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? -1 : 0;
  if (const auto* d = std::get_if<double>(&value_)) return RoundToInteger(*d, "Double");
  const std::string text = AsString();
  int64_t whole = 0;
  if (TryStrToInt64(text, whole)) return whole;
  double number = 0;
  if (TryStrToFloat(text, number)) return RoundToInteger(number, "String");
  CastError("Int64");
}

double TVariant::AsFloat() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return double(*i);
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? -1 : 0;
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  double number = 0;
  if (TextToNumber(AsString(), number)) return number;
  CastError("Double");
}

bool TVariant::AsBoolean() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return *i != 0;
  if (const auto* b = std::get_if<bool>(&value_)) return *b;
  if (const auto* d = std::get_if<double>(&value_)) return *d != 0;
  const std::string text = AsString();
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  double number = 0;
  if (TextToNumber(text, number)) return number != 0;
  CastError("Boolean");
}

}  // namespace plenor
