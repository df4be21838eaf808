#pragma once
// The script language's one value type: a variant that is empty, null, a
// text, a whole number, a floating number or a Boolean, with the variant
// arithmetic and conversions of the language.
//
// Texts are bytes in the process's ANSI code page. Numbers become texts with
// 15 significant digits and the decimal separator of the process-wide format
// settings; texts become numbers in that same format. A conversion that
// cannot be made throws EVariantError, which the statement loop reports.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EVariantError, Exception);

enum class TValueKind : uint8_t { Empty, Null, Text, Integer, Float, Boolean };

// Type codes of the class library's variants, kept with a variable.
inline constexpr uint16_t varEmpty = 0x0000;
inline constexpr uint16_t varNull = 0x0001;
inline constexpr uint16_t varInteger = 0x0003;
inline constexpr uint16_t varDouble = 0x0005;
inline constexpr uint16_t varBoolean = 0x000B;
inline constexpr uint16_t varInt64 = 0x0014;
inline constexpr uint16_t varString = 0x0100;

class TScriptValue {
 public:
  TScriptValue() = default;
  // Copies and moves touch the text only for texts: values are copied on
  // every variable read and operator.
  TScriptValue(const TScriptValue& other)
      : kind_(other.kind_), numberKnown_(other.numberKnown_), digits_(other.digits_) {
    CopyNumber(other);
    if (other.kind_ == TValueKind::Text) text_ = other.text_;
  }
  TScriptValue(TScriptValue&& other) noexcept
      : kind_(other.kind_), numberKnown_(other.numberKnown_), digits_(other.digits_) {
    CopyNumber(other);
    if (other.kind_ == TValueKind::Text) text_ = std::move(other.text_);
  }
  // Assignments are kept inline: large callers (the direct paths) would
  // otherwise get an out-of-line copy on every hot store.
  [[gnu::always_inline]] TScriptValue& operator=(const TScriptValue& other) {
    if (this == &other) return *this;
    if (kind_ == TValueKind::Text || other.kind_ == TValueKind::Text) CopyText(other.text_);
    kind_ = other.kind_;
    numberKnown_ = other.numberKnown_;
    digits_ = other.digits_;
    CopyNumber(other);
    return *this;
  }
  [[gnu::always_inline]] TScriptValue& operator=(TScriptValue&& other) noexcept {
    if (this == &other) return *this;
    if (kind_ == TValueKind::Text || other.kind_ == TValueKind::Text) text_ = std::move(other.text_);
    kind_ = other.kind_;
    numberKnown_ = other.numberKnown_;
    digits_ = other.digits_;
    CopyNumber(other);
    return *this;
  }
  ~TScriptValue() = default;
  TScriptValue(std::string text) : kind_(TValueKind::Text), text_(std::move(text)) {}
  TScriptValue(std::string_view text) : kind_(TValueKind::Text), text_(text) {}
  TScriptValue(const char* text) : kind_(TValueKind::Text), text_(text) {}
  TScriptValue(int value) : kind_(TValueKind::Integer), int_(value) {}
  TScriptValue(int64_t value) : kind_(TValueKind::Integer), int_(value) {}
  TScriptValue(double value) : kind_(TValueKind::Float), float_(value) {}
  TScriptValue(bool value) : kind_(TValueKind::Boolean), bool_(value) {}
  // A text known to read as `number` (digits of a whole number, or a number
  // literal parsed under the current format settings); saves parsing again.
  static TScriptValue TextWithNumber(std::string text, double number) {
    TScriptValue v(std::move(text));
    v.float_ = number;
    v.numberKnown_ = true;
    v.digits_ = v.PlainDigitsOf(number);
    return v;
  }
  static TScriptValue MakeNull() {
    TScriptValue v;
    v.kind_ = TValueKind::Null;
    return v;
  }

  TValueKind Kind() const { return kind_; }
  bool IsText() const { return kind_ == TValueKind::Text; }
  bool IsNull() const { return kind_ == TValueKind::Null; }
  bool IsNumber() const { return kind_ == TValueKind::Integer || kind_ == TValueKind::Float; }
  uint16_t VarType() const;

  // The text of the value: numbers with 15 significant digits, Booleans
  // "True"/"False", empty and null as an empty text.
  std::string AsText() const;
  // The text itself when the value is a text (no copy).
  const std::string& TextRef() const { return text_; }
  // Numeric conversions; throw EVariantError when a text is no number.
  double AsFloat() const { return kind_ == TValueKind::Float ? float_ : AsFloatOther(); }
  // Rounds halves to the even neighbour; throws when outside 64 bits.
  int64_t AsInteger() const {
    if (kind_ == TValueKind::Integer) return int_;
    if (kind_ == TValueKind::Text && digits_) return static_cast<int64_t>(float_);
    return AsIntegerOther();
  }
  // AsInteger without conversion work where there is none to do: whole
  // numbers, and texts known to read as a whole number exactly. False for
  // anything else.
  bool QuickWhole(int64_t& out) const {
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    if (kind_ == TValueKind::Integer) {
      out = int_;
      return true;
    }
    if (kind_ == TValueKind::Text && digits_) {
      out = static_cast<int64_t>(float_);
      return true;
    }
    if (kind_ != TValueKind::Text || !numberKnown_) return false;
    if (!(float_ >= -kExactWhole && float_ <= kExactWhole)) return false;  // AsInteger checks the range
    out = static_cast<int64_t>(float_);
    return static_cast<double>(out) == float_;
  }
  // The whole number n itself (not a text or float of it).
  bool IsInteger(int64_t n) const { return kind_ == TValueKind::Integer && int_ == n; }
  // The number of a text AssignWholeNumberText made, of at most 15 digits
  // (exact as a float); false for anything else.
  [[gnu::always_inline]] bool ShortWholeNumber(double& out) const {
    if (kind_ != TValueKind::Text || !digits_ || text_.size() > 15) return false;
    out = float_;
    return true;
  }
  // As AsInteger, but throws when outside 32 bits.
  int32_t AsInt32() const;
  bool TryAsFloat(double& out) const;
  // A text that AssignWholeNumberText made, the digits of a number >= 0.
  bool IsWholeNumberText() const { return kind_ == TValueKind::Text && digits_; }
  // Makes the value the text of whole number n (as TextWithNumber would),
  // reusing the text's storage.
  [[gnu::always_inline]] void AssignWholeNumberText(int64_t n) {
    // A loop counter holding the digits of n - 1 (exact as a float) is
    // counted up in place.
    if (kind_ == TValueKind::Text && digits_ && n > 0 && float_ == static_cast<double>(n - 1) &&
        text_.size() <= 15) {
      size_t i = text_.size();
      while (i > 0 && text_[i - 1] == '9') text_[--i] = '0';
      if (i == 0) text_.insert(text_.begin(), '1');
      else ++text_[i - 1];
      float_ = static_cast<double>(n);
      return;
    }
    AssignWholeNumberTextOther(n);
  }
  // True when the value already is what AssignWholeNumberText(n) makes
  // (below 2^53 no other whole number has the same float).
  bool IsWholeNumberText(int64_t n) const {
    return digits_ && kind_ == TValueKind::Text && !text_.empty() && n < (int64_t{1} << 53) &&
           float_ == static_cast<double>(n);
  }
  // Makes the value a plain text (or the texts a and b joined), reusing the
  // text's storage; each may be this value's own text.
  void AssignText(std::string_view text) {
    if (text.data() != text_.data() || text.size() != text_.size()) text_.assign(text.data(), text.size());
    kind_ = TValueKind::Text;
    numberKnown_ = false;
    digits_ = false;
  }
  void AssignJoined(const std::string& a, const std::string& b);
  // Makes the value the floating number v (keeps the text's storage).
  void AssignFloat(double v) {
    kind_ = TValueKind::Float;
    numberKnown_ = false;
    digits_ = false;
    float_ = v;
  }

 private:
  double AsFloatOther() const;
  int64_t AsIntegerOther() const;
  void AssignWholeNumberTextOther(int64_t n);
  void CopyNumber(const TScriptValue& other) { std::memcpy(&int_, &other.int_, sizeof int_); }
  // A short text of the same length (a counter's next digits, mostly) is
  // copied over the old one without a call.
  void CopyText(const std::string& text) {
    size_t n = text.size();
    if (n != text_.size() || n > 16) {
      text_ = text;
      return;
    }
    for (size_t i = 0; i < n; ++i) text_[i] = text[i];
  }

  TValueKind kind_ = TValueKind::Empty;
  bool numberKnown_ = false;
  bool digits_ = false;  // a known number whose text is its plain digits (AssignWholeNumberText)
  // The text is the plain digits of whole number n, as AssignWholeNumberText
  // writes them (no sign, no leading zero, exact as a float).
  bool PlainDigitsOf(double n) const {
    if (text_.empty() || text_.size() > 15 || (text_.size() > 1 && text_[0] == '0')) return false;
    double read = 0;
    for (char c : text_) {
      if (c < '0' || c > '9') return false;
      read = read * 10 + (c - '0');
    }
    return read == n;
  }
  std::string text_;
  union {
    int64_t int_ = 0;
    double float_;
    bool bool_;
  };
};

// Number <-> text in the language's format.
std::string FloatToScriptText(double value);
bool TryScriptTextToFloat(std::string_view text, double& out);

// Variant arithmetic. "+" joins two texts; otherwise texts are converted to
// numbers. Whole numbers stay whole where the operation allows it. A floating
// result too large for a double raises EVariantError(kFloatOverflow), a
// division by zero kFloatDivisionByZero.
inline constexpr const char* kFloatOverflow = "Floating point overflow";
inline constexpr const char* kFloatDivisionByZero = "Floating point division by zero";
TScriptValue VarAdd(const TScriptValue& a, const TScriptValue& b);
TScriptValue VarSub(const TScriptValue& a, const TScriptValue& b);
TScriptValue VarMul(const TScriptValue& a, const TScriptValue& b);
TScriptValue VarDivide(const TScriptValue& a, const TScriptValue& b);  // "/"
TScriptValue VarIntDiv(const TScriptValue& a, const TScriptValue& b);  // "div"
TScriptValue VarMod(const TScriptValue& a, const TScriptValue& b);     // "mod"
// "^": the exponent is made whole first.
TScriptValue VarPower(const TScriptValue& a, const TScriptValue& b);
TScriptValue VarNegate(const TScriptValue& a);
TScriptValue VarToFloat(const TScriptValue& a);
// -1, 0 or 1. Two texts compare as texts; otherwise as numbers.
int VarCompare(const TScriptValue& a, const TScriptValue& b);

}  // namespace plenor
