#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace plenor {
namespace {

TEST(CodePage, EveryByteOfASingleByteCodePageSurvivesARoundTrip) {
  for (int cp : {kCodePageWestern, kCodePageThai, 1250, 1251}) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(WideToAnsi(AnsiToWide(all, cp), cp), all) << "code page " << cp;
  }
}

TEST(CodePage, TextsOfEveryLengthDecodeAsTheirSingleBytes) {
  // Texts are widened in blocks with a last block that overlaps the one
  // before: a byte from 0x80 up anywhere, the tail included, must still go
  // through the table, and a string reused for shorter and longer texts
  // must hold exactly the new one.
  std::u16string wide;
  for (int cp : {kCodePageWestern, kCodePageThai}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t high = 0; high <= length; ++high) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(i == high ? 0xA1 : 'A' + i % 26));
        std::u16string expected;
        for (char byte : text) expected += AnsiToWide(std::string(1, byte), cp);
        AnsiToWideInto(text, cp, wide);
        EXPECT_EQ(wide, expected) << "code page " << cp << ", length " << length << ", high byte at " << high;
      }
    }
  }
}

TEST(CodePage, PrintableAsciiWidensAloneAndAnyOtherByteIsReported) {
  // Every length around the block size, with one byte of each kind at
  // every place (the tail included); 0x7F counts as printable.
  std::u16string wide;
  for (unsigned char odd : {0x00, 0x09, 0x1F, 0x7F, 0x80, 0xFF}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(i == at ? odd : ' ' + i % 95));
        const bool printable = at == length || odd == 0x7F;
        ASSERT_EQ(PrintableAsciiToWideInto(text, wide), printable) << int(odd) << " at " << at << " of " << length;
        if (printable) {
          EXPECT_EQ(wide, AnsiToWide(text, kCodePageWestern));
        }
      }
    }
  }
  EXPECT_TRUE(AsciiDecodesAsItself(kCodePageWestern));
  EXPECT_TRUE(AsciiDecodesAsItself(kCodePageThai));
  EXPECT_TRUE(AsciiDecodesAsItself(kCodePageUtf8));
  EXPECT_FALSE(AsciiDecodesAsItself(kCodePageJapanese));
}

struct Sample {
  const char* label;
  int codePage;
  std::string ansi;
  std::u16string wide;
};

TEST(CodePage, KnownCharactersConvertBothWays) {
  const Sample samples[] = {
      {"euro sign in 1252", kCodePageWestern, "\x80", u"\u20AC"},
      {"e acute in 1252", kCodePageWestern, "caf\xE9", u"caf\u00E9"},
      {"undefined byte 0x81 keeps its value", kCodePageWestern, "\x81", u"\u0081"},
      {"thai ko kai in 874", kCodePageThai, "\xA1", u"\u0E01"},
      // A letter that iconv holds back until it knows no point follows.
      {"hebrew alef in 1255", 1255, "\xE0", u"\u05D0"},
      {"japanese a in 932", kCodePageJapanese, "\x82\xA0", u"\u3042"},
      {"chinese zhong in 936", kCodePageChinese, "\xD6\xD0", u"\u4E2D"},
      {"korean ga in 949", kCodePageKorean, "\xB0\xA1", u"\uAC00"},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(AnsiToWide(s.ansi, s.codePage), s.wide) << s.label;
    EXPECT_EQ(WideToAnsi(s.wide, s.codePage), s.ansi) << s.label;
  }
}

TEST(CodePage, CharactersACodePageCannotHoldBecomeQuestionMarks) {
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db", kCodePageWestern), "a?b");
  EXPECT_EQ(WideToAnsi(u"x\U0001F600y", kCodePageWestern), "x?y");
  EXPECT_EQ(WideToAnsi(u"a\u20ACb", kCodePageJapanese), "a?b");
}

TEST(CodePage, Utf8ConversionsReplaceInvalidSequences) {
  EXPECT_EQ(Utf8ToWide("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
  EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD");  // truncated
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_EQ(AnsiToUtf8("caf\xE9", kCodePageWestern), "caf\xC3\xA9");
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9", kCodePageWestern), "caf\xE9");
}

TEST(CodePage, ProcessCodePageIsSettableOnlyToSupportedPages) {
  int before = AnsiCodePage();
  EXPECT_FALSE(SetAnsiCodePage(12345));
  EXPECT_EQ(AnsiCodePage(), before);
  ASSERT_TRUE(SetAnsiCodePage(kCodePageThai));
  EXPECT_EQ(AnsiToWide("\xA1"), u"\u0E01");
  SetAnsiCodePage(before);
}

}  // namespace
}  // namespace plenor
