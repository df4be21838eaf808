#pragma once
// String, number and formatting routines of the class library, with its
// semantics: 1-based positions, trimming of every character up to the blank,
// ASCII-only UpperCase/LowerCase beside code-page aware Ansi* variants, the
// class library's integer and float text rules, Format and FormatFloat.
//
// Conversions that fail throw EConvertError with the class library's message;
// the Try* and *Def variants never throw. Number and date texts follow a
// TFormatSettings: either one passed in, or the process-wide FormatSettings().

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EConvertError, Exception);

// Locale-dependent formats (United States defaults).
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  int CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 0;   // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", ... as the class library
  int CurrencyDecimals = 2;
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Two-digit years fall within this many years before or after now.
  int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings; tests may change them (not thread-safe).
TFormatSettings& FormatSettings();

// --- trimming and case
std::string Trim(std::string_view s);  // drops characters <= ' ' at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::u16string Trim(std::u16string_view s);
std::u16string TrimLeft(std::u16string_view s);
std::u16string TrimRight(std::u16string_view s);

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);  // letters of the ANSI code page
std::string AnsiLowerCase(std::string_view s);
std::u16string WideUpperCase(std::u16string_view s);
std::u16string WideLowerCase(std::u16string_view s);
char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);

int CompareStr(std::string_view a, std::string_view b);   // byte order
int CompareText(std::string_view a, std::string_view b);  // ASCII case ignored
bool SameText(std::string_view a, std::string_view b);
// Code-page aware: letters compared after lower-casing in the ANSI code page.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Case-sensitive, but ordered as the texts without case first, then a
// lower-case letter before its upper-case form.
int AnsiCompareStr(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
int WideCompareStr(std::u16string_view a, std::u16string_view b);
bool WideSameText(std::u16string_view a, std::u16string_view b);

// --- integers
std::string IntToStr(int64_t value);
std::string IntToHex(int32_t value, int digits);  // upper case, two's complement of 32 bits
std::string IntToHex(int64_t value, int digits);  // two's complement of 64 bits
// Leading blanks, a sign, then decimal digits or "$"/"0x" and hex digits; no
// trailing characters. Hex reads as the 32-bit (64-bit) pattern.
bool TryStrToInt(std::string_view s, int& value);
int StrToInt(std::string_view s);  // EConvertError "'%s' is not a valid integer value"
int StrToIntDef(std::string_view s, int defaultValue);
bool TryStrToInt64(std::string_view s, int64_t& value);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);

// --- floating point
// Blanks around the number allowed; the decimal separator of the settings;
// an optional exponent. EConvertError "'%s' is not a valid floating point value".
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings);
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& settings);
double StrToFloatDef(std::string_view s, double defaultValue);
// General format, 15 significant digits: "0.5", "1E20", "1.5E-5", "INF", "NAN".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings);
// Patterns of '0', '#', '.', ',', "E+00" and quoted literals, with up to
// three ';'-separated sections (positive;negative;zero).
std::string FormatFloat(std::string_view format, double value);
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& settings);

// --- Format
// One argument of Format: an integer (32- or 64-bit), a float, a text or a pointer.
class TFormatArg {
 public:
  struct Int {
    int64_t value;
    bool is64;
  };
  TFormatArg(int v) : value_(Int{v, false}) {}
  TFormatArg(unsigned v) : value_(Int{static_cast<int64_t>(v), true}) {}
  TFormatArg(long v) : value_(Int{static_cast<int64_t>(v), true}) {}
  TFormatArg(unsigned long v) : value_(Int{static_cast<int64_t>(v), true}) {}
  TFormatArg(long long v) : value_(Int{static_cast<int64_t>(v), true}) {}
  TFormatArg(unsigned long long v) : value_(Int{static_cast<int64_t>(v), true}) {}
  TFormatArg(double v) : value_(v) {}
  TFormatArg(float v) : value_(static_cast<double>(v)) {}
  TFormatArg(char v) : value_(std::string(1, v)) {}
  TFormatArg(const char* v) : value_(std::string(v ? v : "")) {}
  TFormatArg(std::string v) : value_(std::move(v)) {}
  TFormatArg(std::string_view v) : value_(std::string(v)) {}
  TFormatArg(const void* v) : value_(v) {}
  TFormatArg(bool) = delete;  // as in the class library, a Boolean fits no format

  const std::variant<Int, double, std::string, const void*>& Value() const { return value_; }

 private:
  std::variant<Int, double, std::string, const void*> value_;
};

// The class library's Format: %[index:][-][width][.prec]type with types
// d u x e f g n m p s, '*' taking width or precision from the arguments, "%%"
// for a percent sign. A type that does not fit its argument, a missing
// argument or a bad specifier throws
// EConvertError "Format '%s' invalid or incompatible with argument".
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);
std::string Format(std::string_view format, std::span<const TFormatArg> args);
std::string Format(std::string_view format, std::span<const TFormatArg> args, const TFormatSettings& settings);

// --- replacing, quoting, positions
enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags);
std::string QuotedStr(std::string_view s);  // 'it''s'
std::string AnsiQuotedStr(std::string_view s, char quote);
// The text between the quotes with doubled quotes made single; s itself when
// it does not start with the quote or nothing lies between the quotes.
std::string AnsiDequotedStr(std::string_view s, char quote);
// 1-based position of sub in s, 0 when absent (also for an empty sub).
int Pos(std::string_view sub, std::string_view s);
int Pos(std::u16string_view sub, std::u16string_view s);
// count characters from the 1-based index, clamped to the text.
std::string Copy(std::string_view s, int64_t index, int64_t count);
std::u16string Copy(std::u16string_view s, int64_t index, int64_t count);

}  // namespace plenor
