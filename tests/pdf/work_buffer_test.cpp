// The content work buffer: number, colour and string forms as content
// streams carry them (also under a locale with a decimal comma), marks and
// growth.

#include "pdf/work_buffer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <string>

namespace plenor {
namespace {

struct Row {
  const char* name;
  std::function<void(TPxPDFDeviceWorkBuffer&)> write;
  std::string expected;
};

TPxColourSlot Slot(int model, float c1 = 0, float c2 = 0, float c3 = 0, float c4 = 0) {
  TPxColourSlot s;
  s.model = model;
  s.c[0] = c1, s.c[1] = c2, s.c[2] = c3, s.c[3] = c4;
  return s;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"float 2.5", [](auto& b) { b.AppendFloat(3, false, 2.5); }, "2.5 "},
      {"float 2.0 loses its decimals", [](auto& b) { b.AppendFloat(3, false, 2.0); }, "2 "},
      {"float 0.0004 at 3 decimals", [](auto& b) { b.AppendFloat(3, true, 0.0004); }, "0"},
      {"float -0.0004 has no sign", [](auto& b) { b.AppendFloat(3, true, -0.0004); }, "0"},
      {"float 12.6 at 0 decimals", [](auto& b) { b.AppendFloat(0, false, 12.6); }, "13 "},
      {"half to even, down", [](auto& b) { b.AppendFloat(0, true, 2.5); }, "2"},
      {"half to even, up", [](auto& b) { b.AppendFloat(0, true, 3.5); }, "4"},
      {"half to even at 2 decimals", [](auto& b) { b.AppendFloat(2, true, 0.125); }, "0.12"},
      {"negative", [](auto& b) { b.AppendFloat(3, true, -17.25); }, "-17.25"},
      {"7 significant digits", [](auto& b) { b.AppendFloat(3, true, 12345.678); }, "12345.68"},
      {"large number keeps 7 digits", [](auto& b) { b.AppendFloat(3, true, 123456789.0); }, "123456800"},
      {"NaN is written as 0", [](auto& b) { b.AppendFloat(3, true, std::nan("")); }, "0"},
      {"infinity is written as 0", [](auto& b) { b.AppendFloat(3, true, std::numeric_limits<double>::infinity()); },
       "0"},
      {"numbers keep their zeros",
       [](auto& b) {
         const double v[] = {0.75, 1, 0};
         b.AppendNumbers(v, 4);
       },
       "0.7500 1 0"},
      {"numbers at 7 significant digits",
       [](auto& b) {
         const double v[] = {12345.678};
         b.AppendNumbers(v, 3);
       },
       "12345.680"},
      {"numbers: the empty list", [](auto& b) { b.AppendNumbers({}, 3); }, ""},
      {"numbers: NaN",
       [](auto& b) {
         const double v[] = {std::nan(""), -2.5};
         b.AppendNumbers(v, 2);
       },
       "0 -2.50"},
      {"int, divisor 1", [](auto& b) { b.AppendInt(10); }, "10 "},
      {"int, divisor 4",
       [](auto& b) {
         b.SetDivisor(4);
         b.AppendInt(10);
       },
       "2.5 "},
      {"scaled, divisor 4",
       [](auto& b) {
         b.SetDivisor(4);
         b.AppendScaled(10.5);
       },
       "2.625 "},
      {"digits", [](auto& b) { b.AppendDigits(-42, false); }, "-42"},
      {"escaped", [](auto& b) { b.AppendEscaped("a(b)\\c\n\t\r\b\xE9"); }, "a\\(b\\)\\\\c\\n\\t\\r\\b\xE9"},
      {"stroke slot -3 with red",
       [](auto& b) {
         TPxColourSlot s = Slot(-3);
         b.AppendColour(0x0000FF, s, kStrokeColour);
       },
       "1 G "},
      {"fill, plain RGB",
       [](auto& b) {
         TPxColourSlot s;
         b.AppendColour(0x0080FF, s, kFillColour);
       },
       "1 0.502 0 rg "},
      {"black fill",
       [](auto& b) {
         TPxColourSlot s;
         b.AppendColour(0, s, kFillColour);
       },
       " 0 g "},
      {"black stroke",
       [](auto& b) {
         TPxColourSlot s;
         b.AppendColour(0, s, kStrokeColour);
       },
       " 0 G "},
      {"CMYK computed from red",
       [](auto& b) {
         TPxColourSlot s = Slot(-2);
         b.AppendColour(0x0000FF, s, kFillColour);
       },
       "0 1 1 0 k "},
      {"CMYK slot components",
       [](auto& b) {
         TPxColourSlot s = Slot(2, 0, 0, 0, 1);
         b.AppendColour(0x00FF00, s, kFillColour);
       },
       "0 0 0 1 k "},
      {"RGB slot components",
       [](auto& b) {
         TPxColourSlot s = Slot(1, 0.25f, 0.5f, 1);
         b.AppendColour(0, s, kStrokeColour);
       },
       "0.250 0.500 1 RG "},
      {"colour with a suffix",
       [](auto& b) {
         TPxColourSlot s;
         b.AppendColour(0x0000FF, s, kFillColour, " /P1 scn ");
       },
       "1 0 0 /P1 scn "},
      {"system colour resolved",
       [](auto& b) {
         TPxColourSlot s;
         b.AppendColour(0x80000005, s, kFillColour);  // clWindow: white
       },
       "1 1 1 rg "},
  };
  return rows;
}

void RunTable() {
  for (const Row& row : Rows()) {
    TPxPDFDeviceWorkBuffer b(16);
    row.write(b);
    EXPECT_EQ(b.Text(), row.expected) << row.name;
  }
}

TEST(WorkBuffer, NumberColourAndStringForms) { RunTable(); }

// The process locale must not reach the numbers (a German locale writes
// "2,5" through printf).
TEST(WorkBuffer, FormsAreTheSameUnderAGermanLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing (install-deps)";
  const std::locale savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  EXPECT_STREQ(probe, "2,5") << "the locale is in force";
  RunTable();
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, saved.c_str());
}

// The decimal text of x rounded exactly (halves to even) to `decimals`
// places, as content streams write numbers that fit in 7 digits.
std::string ExactDecimal(double x, int decimals, bool keepZeros) {
  char text[64];
  std::string s(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals).ptr);
  if (!keepZeros && decimals > 0) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

// Numbers of every magnitude that fits the digits at each count of
// decimals: random values, halves and their neighbouring doubles (where a
// product rounds onto or off a half) and values that round up to the next
// power of ten.
TEST(WorkBuffer, NumbersAreTheExactlyRoundedDecimals) {
  std::mt19937_64 random(7);
  for (int decimals = 0; decimals <= 6; ++decimals) {
    const double limit = std::pow(10.0, 6 - decimals), step = std::pow(10.0, -decimals);
    std::vector<double> values;
    for (int i = 0; i < 4000; ++i) {
      const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-8, 6 - decimals)(random));
      values.push_back(std::uniform_real_distribution<double>(-1, 1)(random) * magnitude);
      const double half = (double(std::uniform_int_distribution<int>(0, 20000)(random)) + 0.5) * step;
      for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, limit)})
        values.push_back(v), values.push_back(-v);
    }
    for (double v : {limit - step / 2, std::nextafter(limit, 0.0), 9.5 * step, 0.5 * step, 0.0, -0.0})
      values.push_back(v);
    for (double v : values) {
      if (!(std::abs(v) < limit)) continue;
      TPxPDFDeviceWorkBuffer b(16);
      b.AppendFloat(decimals, true, v);
      ASSERT_EQ(b.Text(), ExactDecimal(v, decimals, false)) << v << " at " << decimals;
      if (v == 0 || v == 1) continue;
      TPxPDFDeviceWorkBuffer kept(16);
      kept.AppendNumbers(std::span(&v, 1), decimals);
      ASSERT_EQ(kept.Text(), ExactDecimal(v, decimals, true)) << v << " at " << decimals;
    }
  }
}

TEST(WorkBuffer, ConvertToCmykModeChangesEverySlotButCmyk) {
  const TPxDevModes modes{wpConvertColorsToCMYK};
  TPxPDFDeviceWorkBuffer b(16, &modes);
  TPxColourSlot plain, gray = Slot(3, 0.5f), cmyk = Slot(2, 0.1f, 0.2f, 0.3f, 0.4f);
  b.AppendColour(0x00FF00, plain, kFillColour);
  b.AppendColour(0x000000, gray, kStrokeColour);
  b.AppendColour(0x000000, cmyk, kFillColour);
  EXPECT_EQ(b.Text(), "1 0 1 0 k 0 0 0 1 K 0.100 0.200 0.300 0.400 k ");
  EXPECT_EQ(plain.model, -2);
  EXPECT_EQ(gray.model, -2);
  EXPECT_EQ(cmyk.model, 2);
}

TEST(WorkBuffer, MarkCutsAndAppendsAgain) {
  TPxPDFDeviceWorkBuffer b(8);
  b.AppendText("1 0 0 1 ");
  b.Mark(1);
  b.AppendText("10 20 m 30 40 l ");
  b.Mark(2);
  EXPECT_EQ(b.Text(), "1 0 0 1 ");
  EXPECT_EQ(b.HeldText(), "10 20 m 30 40 l ");
  b.AppendText("0 g ");
  b.Mark(0);
  EXPECT_EQ(b.Text(), "1 0 0 1 0 g 10 20 m 30 40 l ");

  TPxPDFDeviceWorkBuffer same(8);
  same.AppendText("q ");
  same.Mark(1);
  same.AppendText("re ");
  same.Mark(2);
  same.Mark(0);
  EXPECT_EQ(same.Text(), "q re ");

  TPxPDFDeviceWorkBuffer dropped(8);
  dropped.Mark(1);
  dropped.AppendText("x ");
  dropped.Mark(2);
  dropped.Mark(3);
  dropped.Mark(0);
  EXPECT_EQ(dropped.Text(), "");

  TStringStream out("");
  TPxPDFDeviceWorkBuffer flushed(8);
  flushed.AppendText("a ");
  flushed.Mark(1);
  flushed.AppendText("b ");
  flushed.Mark(2);
  flushed.FlushTo(out);
  EXPECT_EQ(out.DataString(), "a b ");
}

TEST(WorkBuffer, GrowsGeometrically) {
  TPxPDFDeviceWorkBuffer b(2000);
  int reallocations = 0;
  std::size_t capacity = b.Capacity();
  while (b.Length() < 10'000'000) {
    b.AppendText("123.456 789.012 l ");
    if (b.Capacity() != capacity) {
      ++reallocations;
      capacity = b.Capacity();
    }
  }
  RecordProperty("reallocations_for_10MB", reallocations);
  std::printf("reallocations for a 10 MB stream: %d\n", reallocations);
  EXPECT_LE(reallocations, 20);
  b.Clear();
  EXPECT_EQ(b.Length(), 0u);
}

TEST(WorkBuffer, StringHelpers) {
  EXPECT_EQ(EscapePdfString("\xE9"), "\\351");
  EXPECT_EQ(EscapePdfString(""), "");
  EXPECT_EQ(EscapePdfString(std::string("a\x01(\x7F)", 5)), "a\\001\\(\x7F\\)");
  std::u16string wide = u"\x0102\x4142z";
  SwapBytes(wide, 2);
  EXPECT_EQ(wide, u"\x0201\x4241z");
}

}  // namespace
}  // namespace plenor
