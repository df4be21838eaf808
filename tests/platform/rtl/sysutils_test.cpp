#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/codepage/codepage.h"

namespace plenor {
namespace {

TEST(SysUtils, TrimDropsEverythingUpToBlank) {
  EXPECT_EQ(Trim("\t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \x1F"), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(std::string_view("\0a\0", 3)), "a");
  EXPECT_EQ(Trim(u"\u3000x\t"), u"\u3000x");  // wide: also only up to the blank
  EXPECT_EQ(Trim("\xA0x"), "\xA0x");           // no-break space is no blank
}

TEST(SysUtils, CaseMappingAsciiAndCodePage) {
  EXPECT_EQ(UpperCase("abc\xE4"), "ABC\xE4");  // ASCII only
  EXPECT_EQ(LowerCase("ABC\xC4"), "abc\xC4");
  EXPECT_EQ(AnsiUpperCase("abc\xE4\xFF"), "ABC\xC4\x9F");  // ä -> Ä, ÿ -> Ÿ in 1252
  EXPECT_EQ(AnsiLowerCase("\xC4\x8A"), "\xE4\x9A");         // Ä -> ä, Š -> š
  EXPECT_EQ(WideUpperCase(u"stra\u00DFe \u0436 \u03B1"), u"STRA\u00DFE \u0416 \u0391");
  EXPECT_EQ(WideLowerCase(u"\u0130I\u0178"), u"\u0130i\u00FF");
}

TEST(SysUtils, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int compareStr;
    int compareText;
    int ansiCompareText;
  } cases[] = {
      {"abc", "abc", 0, 0, 0},
      {"abc", "ABC", 1, 0, 0},
      {"a", "B", 1, -1, -1},
      {"ab", "abc", -1, -1, -1},
      {"\xE4", "\xC4", 1, 1, 0},  // ä / Ä: the same letter only for the code-page aware compare
      {"_", "a", -1, -1, -1},
  };
  auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.compareStr) << c.a << " " << c.b;
    EXPECT_EQ(sign(CompareText(c.a, c.b)), c.compareText) << c.a << " " << c.b;
    EXPECT_EQ(sign(AnsiCompareText(c.a, c.b)), c.ansiCompareText) << c.a << " " << c.b;
  }
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("\xE4", "\xC4"));
  EXPECT_TRUE(AnsiSameText("\xE4x", "\xC4X"));
  EXPECT_LT(AnsiCompareStr("a", "A"), 0);  // lower case first
  EXPECT_LT(AnsiCompareStr("A", "b"), 0);  // but letters before case
  EXPECT_EQ(AnsiCompareStr("Ab", "Ab"), 0);
}

TEST(SysUtils, DoubleByteCodePageComparesCharacters) {
  const int saved = AnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(kCodePageJapanese));
  // Full-width A and a in Shift-JIS; the trail bytes are ASCII letters that must not be folded.
  EXPECT_TRUE(AnsiSameText("\x82\x60", "\x82\x81"));
  EXPECT_FALSE(AnsiSameText("\x83\x41", "\x83\x61"));  // katakana A / ta: different characters
  EXPECT_EQ(AnsiUpperCase("a\x83\x61"), "A\x83\x61");
  SetAnsiCodePage(saved);
}

TEST(SysUtils, IntegerTexts) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"+7", true, 7},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"0XFF", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$100000000", false, 0},
      {"42 ", false, 0},
      {"4 2", false, 0},
      {"12abc", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.0", false, 0},
      {"\t1", false, 0},
  };
  for (const auto& c : cases) {
    int value = -99;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
  try {
    StrToInt("x1");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_THROW(StrToInt64(""), EConvertError);
}

TEST(SysUtils, IntToStrAndHex) {
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToStr(int64_t{1} << 40), "1099511627776");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 0), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
}

TEST(SysUtils, FloatTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},      {" -2.25 ", true, -2.25}, {"1e3", true, 1000},   {"1.5E-2", true, 0.015},
      {".5", true, 0.5},       {"5.", true, 5},          {"+3", true, 3},       {"1,5", false, 0},
      {"", false, 0},          {".", false, 0},          {"1e", false, 0},      {"1e400", false, 0},
      {"abc", false, 0},       {"INF", false, 0},        {"0x10", false, 0},    {"1e-400", true, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", comma), 1.5);
  try {
    StrToFloat("x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid floating point value");
  }
  EXPECT_DOUBLE_EQ(StrToFloatDef("bad", 2.5), 2.5);
}

TEST(SysUtils, FloatToStrGeneralForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-2.5e-10, "-2.5E-10"},
      {1234.5678, "1234.5678"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(2.5, comma), "2,5");
}

TEST(SysUtils, FloatRoundTripThroughText) {
  for (double v : {0.5, -123.25, 1e-7, 98765.4321, 3.14159265358979}) {
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(v)), v) << v;
  }
}

TEST(SysUtils, FloatToStrFFormats) {
  EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffFixed, 15, 2), "1234.57");
  EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffNumber, 15, 2), "1,234.57");
  EXPECT_EQ(FloatToStrF(345.6789, TFloatFormat::ffFixed, 5, 3), "345.680");  // precision limits digits
  EXPECT_EQ(FloatToStrF(-0.001, TFloatFormat::ffFixed, 15, 2), "0.00");      // no minus for a rounded zero
  EXPECT_EQ(FloatToStrF(0.125, TFloatFormat::ffFixed, 15, 2), "0.13");       // halves away from zero
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2), "1.235E+03");
  EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2), "($1,234.50)");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffCurrency, 15, 2), "$1,234.50");
}

TEST(SysUtils, FormatFloatPatterns) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", -0.5, "-0.50"},
      {"0.00", 0, "0.00"},
      {"0.00", 2.005, "2.00"},  // the double lies just below 2.005
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", 12.5, "12.50"},
      {"#,##0", 999.5, "1,000"},
      {"0", 2.5, "3"},
      {"#.##", 0.5, ".5"},
      {"0.##", 1, "1"},
      {"0.##", 1.5, "1.5"},
      {"000", 7, "007"},
      {"000-00", 12345, "123-45"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"'$'0.00", 5, "$5.00"},
      {"0.00\" kg\"", 1.5, "1.50 kg"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"", 1.5, "1.5"},
      {"0.00", -0.001, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
}

TEST(SysUtils, StringReplaceFlags) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    TReplaceFlags flags;
    const char* result;
  } cases[] = {
      {"a.b.c", ".", "-", 0, "a-b.c"},
      {"a.b.c", ".", "-", rfReplaceAll, "a-b-c"},
      {"Abc abc", "ABC", "x", rfReplaceAll, "Abc abc"},
      {"Abc abc", "ABC", "x", rfReplaceAll | rfIgnoreCase, "x x"},
      {"\xC4pfel \xE4pfel", "\xE4PFEL", "fruit", rfReplaceAll | rfIgnoreCase, "fruit fruit"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"abc", "", "x", rfReplaceAll, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.result) << c.text;
}

TEST(SysUtils, QuotingRoundTrips) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"x\"", '"'), "\"say \"\"x\"\"\"");
  struct Case {
    const char* quoted;
    const char* plain;
  } cases[] = {
      {"'it''s'", "it's"}, {"'abc' tail", "abc"}, {"'open", "open"}, {"plain", "plain"}, {"''", "''"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.quoted, '\''), c.plain) << c.quoted;
  for (const char* s : {"a", "'", "a''b", " x "}) EXPECT_EQ(AnsiDequotedStr(QuotedStr(s), '\''), s) << s;
}

TEST(SysUtils, PosAndCopyAreOneBased) {
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos(u"\u0416", u"a\u0416"), 2);
  struct Case {
    int64_t index;
    int64_t count;
    const char* result;
  } cases[] = {
      {1, 2, "ab"}, {2, 100, "bcd"}, {0, 2, "ab"}, {-5, 1, "a"}, {5, 1, ""}, {4, 1, "d"}, {2, 0, ""}, {2, -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Copy("abcd", c.index, c.count), c.result) << c.index << "," << c.count;
  EXPECT_EQ(Copy(u"\u0416bc", 1, 1), u"\u0416");
}

}  // namespace
}  // namespace plenor
