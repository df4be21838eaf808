#include <gtest/gtest.h>

#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

TEST(Format, Conversions) {
  struct Case {
    std::string result;
    std::string expected;
  } cases[] = {
      {Format("%s at %s", {"form", std::string("10:00")}), "form at 10:00"},
      {Format("%d", {42}), "42"},
      {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
      {Format("%.4d", {-12}), "-0012"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%u", {int64_t{-1}}), "18446744073709551615"},
      {Format("%x", {255}), "FF"},
      {Format("%.4x", {255}), "00FF"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%d%%", {50}), "50%"},
      {Format("%f", {3.14159}), "3.14"},
      {Format("%.0f", {2.5}), "3"},
      {Format("%.3f", {-1.0}), "-1.000"},
      {Format("%e", {1234.5}), "1.23450000000000E+003"},
      {Format("%.3e", {-0.000123}), "-1.23E-004"},
      {Format("%g", {0.5}), "0.5"},
      {Format("%g", {0.000001}), "1E-6"},
      {Format("%g", {1e20}), "1E20"},
      {Format("%.3g", {1234.0}), "1.23E3"},
      {Format("%n", {1234567.891}), "1,234,567.89"},
      {Format("%.0n", {1234.5}), "1,235"},
      {Format("%m", {-5.0}), "($5.00)"},
      {Format("%.2s", {"abc"}), "ab"},
      {Format("%-4s|", {"ab"}), "ab  |"},
      {Format("%*d", {4, 7}), "   7"},
      {Format("%-*.*f|", {7, 1, 2.25}), "2.3    |"},
      {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
      {Format("%s", {'c'}), "c"},
      {Format("%D %S", {1, "x"}), "1 x"},
      {Format("no arguments", {}), "no arguments"},
      {Format("%p", {static_cast<const void*>(nullptr)}), std::string(sizeof(void*) * 2, '0')},
      {Format("%s", {static_cast<const char*>(nullptr)}), ""},
      {Format("%d", {static_cast<long long>(1) << 40}), "1099511627776"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(Format, MismatchesAndBadSpecifiers) {
  struct Case {
    const char* format;
    std::vector<TFormatArg> args;
  } cases[] = {
      {"%d", {"text"}},
      {"%d", {1.5}},
      {"%s", {1}},
      {"%f", {1}},  // an integer is no float, as in the class library
      {"%e", {"1"}},
      {"%x", {2.0}},
      {"%p", {1}},
      {"%d %d", {1}},  // missing argument
      {"%", {1}},      // specifier cut off
      {"%5", {1}},
      {"%k", {1}},     // unknown type
      {"%*d", {"w", 1}},
      {"%3:d", {1}},
  };
  for (const auto& c : cases) {
    try {
      Format(c.format, c.args);
      ADD_FAILURE() << "no exception for " << c.format;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Format '") + c.format + "' invalid or incompatible with argument");
    }
  }
}

TEST(Format, FollowsTheSettings) {
  TFormatSettings german;
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  german.CurrencyString = "EUR";
  german.CurrencyFormat = 3;
  std::vector<TFormatArg> args{1234.5};
  EXPECT_EQ(Format("%n", args, german), "1.234,50");
  EXPECT_EQ(Format("%m", args, german), "1.234,50 EUR");
  EXPECT_EQ(Format("%g", args, german), "1234,5");
}

}  // namespace
}  // namespace plenor
