#include "foundation/app_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/codepage.h"

namespace plenor {
namespace {

struct CutCase {
  const char* text;
  const char* delimiter;
  bool keepWhole;
  const char* result;
  const char* rest;
};

void ExpectCuts(std::string (*cut)(std::string&, std::string_view, bool), const std::vector<CutCase>& cases) {
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(cut(text, c.delimiter, c.keepWhole), c.result) << c.text << " at " << c.delimiter;
    EXPECT_EQ(text, c.rest) << c.text << " at " << c.delimiter;
  }
}

TEST(AppStrings, CutAtText) {
  ExpectCuts(CutAtText, {
                            {"a,b,c", ",", false, "a", "b,c"},
                            {"a,b,c", ",", true, "a", "b,c"},
                            {"abc", ",", true, "abc", ""},
                            {"abc", ",", false, "", "abc"},
                            {",abc", ",", false, "", "abc"},
                            {"abc,", ",", false, "abc", ""},
                            {"key=>value", "=>", false, "key", "value"},
                            {"aXb", "x", false, "", "aXb"},
                            {"abc", "", true, "abc", ""},
                            {"abc", "", false, "", "abc"},
                            {"", ",", true, "", ""},
                        });
}

TEST(AppStrings, CutAtTextNoCase) {
  ASSERT_TRUE(SetAnsiCodePage(kCodePageWestern));
  ExpectCuts(CutAtTextNoCase, {
                                  {"fooANDbar", "and", false, "foo", "bar"},
                                  {"aXb", "x", false, "a", "b"},
                                  {"caf\xC9-x", "\xE9", false, "caf", "-x"},  // É found as é in code page 1252
                                  {"abc", "x", false, "", "abc"},
                                  {"abc", "x", true, "abc", ""},
                              });
}

TEST(AppStrings, CutAtUndoubledText) {
  ExpectCuts(CutAtUndoubledText, {
                                     {"a;;b;c", ";", false, "a;;b", "c"},
                                     {"a;;b;c", ";", true, "a;;b", "c"},
                                     {"a;b", ";", false, "a", "b"},
                                     {"a;;b", ";", true, "a;;b", ""},
                                     {"a;;b", ";", false, "a;;", "b"},
                                     {"abc", ";", false, "", "abc"},
                                     {"abc", ";", true, "abc", ""},
                                     {";;;x", ";", false, ";;", "x"},
                                     {"a::::b::c", "::", false, "a::::b", "c"},
                                     {"abc", "", true, "abc", ""},
                                 });
}

TEST(AppStrings, Replacing) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* cased;
    const char* noCase;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c", "a+b+c"},
      {"aaa", "aa", "b", "ba", "ba"},
      {"abc", "", "x", "abc", "abc"},
      {"line\\nline", "\\n", "\r\n", "line\r\nline", "line\r\nline"},
      {"Hello HELLO hello", "hello", "Bye", "Hello HELLO Bye", "Bye Bye Bye"},
      {"aXbxc", "x", "-", "aXb-c", "a-b-c"},
      {"abc", "abc", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.search, c.replacement), c.cased) << c.text;
    EXPECT_EQ(ReplaceTextNoCase(c.text, c.search, c.replacement), c.noCase) << c.text;
  }
  EXPECT_EQ(ReplaceCharByText("a|b|", '|', "<>"), "a<>b<>");
  EXPECT_EQ(ReplaceCharByText("abc", '|', "<>"), "abc");
}

TEST(AppStrings, ReplaceCharOutsideQuotes) {
  EXPECT_EQ(ReplaceCharOutsideQuotes("  a,\"b,c\",d  ", ";", ','), "a;b,c;d");
  EXPECT_EQ(ReplaceCharOutsideQuotes("x y \"z w\"", "_", ' '), "x_y_z w");
  EXPECT_EQ(ReplaceCharOutsideQuotes("\"open,end", "+", ','), "open,end");
  EXPECT_EQ(ReplaceCharOutsideQuotes("", "+", ','), "");
}

TEST(AppStrings, SpacesPaddingAndEnds) {
  EXPECT_EQ(RemoveSpaces(" a b  c "), "abc");
  EXPECT_EQ(RemoveSpaces("a\tb"), "a\tb");
  struct Case {
    const char* text;
    int length;
    int side;
    char pad;
    const char* expected;
  } cases[] = {
      {"7", 3, 0, '0', "007"},      {"7", 3, 1, ' ', "7  "},   {"7", 3, 2, '*', "**7"},
      {"1234", 3, 0, '0', "1234"},  {"123", 3, 1, 'x', "123"}, {"", 2, 1, 'x', "xx"},
      {"ab", -1, 0, 'x', "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(PadText(c.text, c.length, c.side, c.pad), c.expected) << c.text;
  EXPECT_EQ(LeftText("abcdef", 2), "ab");
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(LeftText("ab", 5), "ab");
  EXPECT_EQ(RightText("ab", 5), "ab");
  EXPECT_EQ(LeftText("ab", 0), "");
  EXPECT_EQ(RightText("ab", -1), "");
}

TEST(AppStrings, PosNoCase) {
  EXPECT_EQ(PosNoCase("B", "abc"), 2);
  EXPECT_EQ(PosNoCase("ABC", "xabc"), 2);
  EXPECT_EQ(PosNoCase("x", "abc"), 0);
  EXPECT_EQ(PosNoCase("", "abc"), 0);
  EXPECT_EQ(PosNoCase("abcd", "abc"), 0);
}

TEST(AppStrings, UnquoteText) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"say \"hi\" now", "hi"}, {"\"C:\\Forms\\a.FOM\"", "C:\\Forms\\a.FOM"},
      {"\"abc", "abc"},         {"abc\"", "abc"},
      {"plain", "plain"},       {"\"\"", ""},
      {"\"", ""},               {"a\"b\"c\"d", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnquoteText(c.text), c.expected) << c.text;
}

TEST(AppStrings, MakeSqlSafeText) {
  EXPECT_EQ(MakeSqlSafeText("O'Neil [x]"), "O''Neil (x)");
  EXPECT_EQ(MakeSqlSafeText("''"), "''''");
  EXPECT_EQ(MakeSqlSafeText("plain"), "plain");
}

TEST(AppStrings, StrToIntInRange) {
  struct Case {
    const char* text;
    int minimum, maximum, def, expected;
  } cases[] = {
      {"12", 1, 10, 5, 5},   {"7", 1, 10, 5, 7},      {"1", 1, 10, 5, 1},  {"10", 1, 10, 5, 10},
      {"0", 1, 10, 5, 5},    {"abc", 1, 10, 5, 5},    {"", 1, 10, 5, 5},   {" 8 ", 1, 10, 5, 8},
      {"-3", -5, 0, 1, -3},  {"7x", 1, 10, 5, 5},     {"$A", 1, 20, 5, 10}, {"99999999999", 0, 2147483647, 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToIntInRange(c.text, c.minimum, c.maximum, c.def), c.expected) << c.text;
  }
}

TEST(AppStrings, ValueInList) {
  struct Case {
    const char* value;
    const char* list;
    const char* expected;
  } cases[] = {
      {"b", "A;B;C", "b"}, {"d", "A;B;C", "x"}, {"b", "AB;C", "x"},  {"A", "a", "A"},
      {"", "A;B", "x"},    {"", "A;;B", ""},    {"", "A;B;", ""},    {"B;C", "A;B;C", "B;C"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueInList(c.value, c.list, "x"), c.expected) << c.value << " in " << c.list;
}

TEST(AppStrings, FileNamePartsAndDigits) {
  EXPECT_EQ(ExtractFileNameNoExt("/a/b/report.final.txt"), "report.final");
  EXPECT_EQ(ExtractFileNameNoExt("name"), "name");
  EXPECT_EQ(ExtractFileNameNoExt("/a.b/c"), "c");
  EXPECT_EQ(LastNonDigitPos("abc123"), 3);
  EXPECT_EQ(LastNonDigitPos("a1b2"), 3);
  EXPECT_EQ(LastNonDigitPos("123"), 0);
  EXPECT_EQ(LastNonDigitPos(""), 0);
}

TEST(AppStrings, IncrementTrailingNumber) {
  struct Case {
    const char* text;
    int split;
    long long limit;
    const char* expected;
  } cases[] = {
      {"x09", 1, 99, "x10"},
      {"x99", 1, 99, "x00"},
      {"x99", 1, 1000, "x100"},
      {"abc", 3, 100, "abc1"},
      {"abc", 0, 100, "abc001"},  // no split: head and tail are the whole text
      {"7", 0, 100, "78"},
      {"ab12", 10, 100, "ab121"},  // split beyond the end: the tail is empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IncrementTrailingNumber(c.text, c.split, c.limit), c.expected) << c.text << " at " << c.split;
  }
}

TEST(AppStrings, NextNumberedFileName) {
  struct Case {
    const char* name;
    long long limit;
    const char* expected;
  } cases[] = {
      {"report07.txt", 99999999, "report08.txt"},
      {"data.001", 99999999, "data.002"},
      {"report.txt", 99999999, "report1.txt"},
      {"x99.txt", 99, "x00.txt"},
      {"/forms/Label3", 99999999, "/forms/Label4"},
      {"Obj00001", 99999999, "Obj00002"},
      {"Label", 99999999, "Label1"},
      {"/a.b/c9.x", 99999999, "/a.b/c10.x"},
      {"a.b.7", 99999999, "a.b.8"},
      {"report09", 99999999, "report10"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextNumberedFileName(c.name, c.limit), c.expected) << c.name;
}

TEST(AppStrings, ScrambledTextsComeBack) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  EXPECT_EQ(UnscrambleText(ScrambleText(every)), every);
  EXPECT_EQ(ScrambleText(UnscrambleText(every)), every);
  std::string stored = ScrambleText("secret");
  EXPECT_EQ(stored.size(), 6u);
  EXPECT_NE(stored, "secret");
  EXPECT_EQ(UnscrambleText(stored), "secret");
  EXPECT_EQ(UnscrambleText(""), "");
}

TEST(AppStrings, WideCutAtText) {
  struct Case {
    const char16_t* text;
    const char16_t* delimiter;
    bool keepWhole;
    const char16_t* result;
    const char16_t* rest;
  } cases[] = {
      {u"a,b,c", u",", false, u"a", u"b,c"},     {u"abc", u",", true, u"abc", u""},
      {u"abc", u",", false, u"", u"abc"},        {u"\u0E01|\u0E02", u"|", false, u"\u0E01", u"\u0E02"},
      {u"abc", u"", false, u"", u"abc"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(WideCutAtText(text, c.delimiter, c.keepWhole), c.result);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(AppStrings, WideRoutines) {
  EXPECT_EQ(WideReplaceText(u"a\u00E9b\u00E9", u"\u00E9", u"e"), u"aeb" u"e");
  EXPECT_EQ(WideReplaceText(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(WideReplaceText(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(WidePadText(u"7", 3, 0, u'0'), u"007");
  EXPECT_EQ(WidePadText(u"7", 3, 1, u'\u3000'), u"7\u3000\u3000");
  EXPECT_EQ(WidePadText(u"1234", 3, 1, u' '), u"1234");
  EXPECT_EQ(WideRemoveSpaces(u" a b\u3000c\t"), u"ab\u3000c\t");
  std::u16string controls = {u'a', u'\t', u'b', 0x1F, 0x01, 0x00, u'\r', u'\n', 0x1E, 0x20AC};
  std::u16string blanked = {u'a', u' ', u'b', 0x1F, u' ', u' ', u' ', u' ', u' ', 0x20AC};
  EXPECT_EQ(WideControlCharsToBlanks(controls), blanked);
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {u"/x/y/ my file.tar.gz", u"my file"}, {u" name ", u"name"}, {u"/a.b/c", u"c"},
      {u".hidden", u""},                     {u"\u0E01.txt", u"\u0E01"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideFileNameNoExt(c.path), c.expected);
}

}  // namespace
}  // namespace plenor
