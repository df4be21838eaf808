// The text object form: conversion both ways, the class library's parsing
// rules, ASCII-only output and parse errors.

#include <gtest/gtest.h>

#include "platform/classes/text_form.h"
#include "test_classes.h"

namespace plenor::test {
namespace {

class TextFormTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

// Passes CR, LF and codes 32 to 126. A tab or a raw byte above 126 fails, since such characters
// are expected as #nnn codes.
bool IsAsciiText(const std::string& s) {
  for (unsigned char c : s)
    if (!(c == '\r' || c == '\n' || (c >= 32 && c <= 126))) return false;
  return true;
}

// Only fixtures whose value kinds the text can express without loss belong in this list;
// values.bin has its own test below.
TEST_F(TextFormTest, FixturesRoundTripThroughTextByteForByte) {
  for (const char* name : {"extended.bin", "unknown_property.bin", "wrong_kind.bin", "unknown_class.bin",
                           "unknown_graphic.bin", "prefix.bin", "three_blocks.bin"}) {
    std::string binary = ReadFixture(name);
    std::string text = ObjectBinaryToText(binary);
    EXPECT_TRUE(IsAsciiText(text)) << name;
    EXPECT_EQ(ObjectTextToBinary(text), binary) << name << "\n" << text;
  }
}

TEST_F(TextFormTest, KindsTheTextFormCannotTellApartSettleAfterOnePass) {
  // values.bin holds kinds the text form folds together (a small Int64, a
  // Double, a UTF-8 string, a wide string of low characters).
  std::string binary = ReadFixture("values.bin");
  std::string text = ObjectBinaryToText(binary);
  EXPECT_TRUE(IsAsciiText(text));
  std::string again = ObjectTextToBinary(text);
  // The first pass must change the bytes, or the fixture would no longer contain the folded kinds
  // this test is about. The text stays the same, and from then on the bytes do too.
  EXPECT_NE(again, binary);
  EXPECT_EQ(ObjectBinaryToText(again), text);
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(again)), again);
}

TEST_F(TextFormTest, WritesTheLayoutOfTheClassLibrary) {
  std::string text = ObjectBinaryToText(ReadFixture("values.bin"));
  // Each entry is searched for on its own, so the order between entries is not checked, while an
  // entry of several lines also proves that those lines are adjacent. The suffixes s, c and d mark
  // single, currency and date values; a number without one is extended.
  for (const char* line : {
           "object TTestContainer\r\n  object Block1: TTestBlock\r\n    Tag = 9899\r\n",
           "    Angle = -12.375\r\n",
           "    PageWidth = 8.5s\r\n",
           "    Price = 12.3456c\r\n",
           "    Stamp = 45000.5d\r\n",
           "    Hint = 'Caf'#233\r\n",
           "    Caption = 'Net '#3647\r\n",
           "    Restrictions = [rsNoMove, rsNoDelete]\r\n",
           "    Font.Style = []\r\n",
           "    Lines.Strings = (\r\n      'FormDesc=Invoice'\r\n      'Password=')\r\n",
           "    Cells = <\r\n      item [0]\r\n        Text = 'Total:'\r\n        CellFrame.Pen.Color = clGray\r\n"
           "      end\r\n      item\r\n        Angle = 90.0\r\n      end>\r\n",
           "    BinData = {\r\n      0001FEFF}\r\n",
           "    Visible = False\r\n",
           "    Anchor = nil\r\n  end\r\nend\r\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
  }
  // Long strings are split into pieces joined by '+'.
  EXPECT_NE(text.find("    Note = \r\n      'xxxx"), std::string::npos);
  // Here the joint itself is checked: quote, space, plus sign, then the next piece on its own
  // indented line.
  EXPECT_NE(text.find("' +\r\n      'xxx"), std::string::npos);
}

struct ParseCase {
  const char* label;
  const char* value;     // text after "Prop = "
  std::string expected;  // value bytes (tag and payload)
};

// Builds a stream with one property: signature, class name, an empty object name, the property
// name, the value, then one zero ending the properties and one ending the children. The lengths
// are explicit (4 + 7 + 1 + 5 = 17) because a plain C string would stop at the first zero.
std::string Wrap(const std::string& value) {
  return std::string("TPF0\x06TClass\x00\x04Prop", 17) + value + std::string("\x00\x00", 2);
}

TEST_F(TextFormTest, ParsesValuesByTheClassLibraryRules) {
  // Integers take the smallest tag that fits: -128 is 02, 128 needs 03, -32769 needs 04 and
  // 2147483648 needs 13. Currency is scaled by 10000, so -1.25c becomes -12500, stored as 2C CF FF
  // and so on. For 1E2 the extended exponent is 3FFF + 6 = 4005, since 100 lies between 64 and
  // 128. Strings stay 8-bit up to code 255, and #8364 makes the whole string wide.
  const std::vector<ParseCase> cases = {
      {"int8", "-128", std::string("\x02\x80", 2)},
      {"int16", "128", std::string("\x03\x80\x00", 3)},
      {"int32", "-32769", std::string("\x04\xff\x7f\xff\xff", 5)},
      {"int64", "2147483648", std::string("\x13\x00\x00\x00\x80\x00\x00\x00\x00", 9)},
      {"hex", "$FF", std::string("\x03\xff\x00", 3)},
      {"negative hex", "-$10", std::string("\x02\xf0", 2)},
      {"extended", "1.5", std::string("\x05\x00\x00\x00\x00\x00\x00\x00\xc0\xff\x3f", 11)},
      {"exponent", "1E2", std::string("\x05\x00\x00\x00\x00\x00\x00\x00\xc8\x05\x40", 11)},
      {"single", "8.5s", std::string("\x0f\x00\x00\x08\x41", 5)},
      {"currency", "-1.25c", std::string("\x10\x2c\xcf\xff\xff\xff\xff\xff\xff", 9)},
      {"date", "2d", std::string("\x11\x00\x00\x00\x00\x00\x00\x00\x40", 9)},
      {"string", "'it''s'#13#10", std::string("\x06\x06it's\r\n", 8)},
      {"joined", "'ab' +\r\n 'cd'", std::string("\x06\x04" "abcd", 6)},
      {"byte codes", "#233#255", std::string("\x06\x02\xe9\xff", 4)},
      {"wide", "'a'#8364", std::string("\x12\x02\x00\x00\x00" "a\x00\xac\x20", 9)},
      {"ident", "clRed", std::string("\x07\x05" "clRed", 7)},
      {"dotted ident", "Form1.Block2", std::string("\x07\x0c" "Form1.Block2", 14)},
      {"true", "True", std::string("\x09", 1)},
      {"false", "false", std::string("\x08", 1)},
      {"nil", "nil", std::string("\x0d", 1)},
      {"set", "[fsBold, fsItalic]", std::string("\x0b\x06" "fsBold\x08" "fsItalic\x00", 18)},
      {"empty set", "[]", std::string("\x0b\x00", 2)},
      {"list", "(1 'a')", std::string("\x01\x02\x01\x06\x01" "a\x00", 7)},
      {"binary", "{0A0b\r\n  FF}", std::string("\x0a\x03\x00\x00\x00\x0a\x0b\xff", 8)},
      {"collection", "<item [2] X = 1 end item end>",
       std::string("\x0e\x02\x02\x01\x01X\x02\x01\x00\x01\x00\x00", 12)},
  };
  for (const ParseCase& c : cases) {
    // The object is given a class but no name, matching the empty name that Wrap puts in the
    // header.
    std::string text = std::string("object TClass\r\n  Prop = ") + c.value + "\r\nend\r\n";
    std::string binary;
    try {
      binary = ObjectTextToBinary(text);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.label << ": " << e.what();
      // Goes on to the next case, so one parse error does not hide the results of the others.
      continue;
    }
    EXPECT_EQ(binary, Wrap(c.expected)) << c.label;
  }
}

TEST_F(TextFormTest, HeadersWithInheritedInlineAndIndex) {
  std::string text =
      "object Root: TRoot\r\n"
      "  inherited A: TA\r\n  end\r\n"
      "  inline B: TB [3]\r\n  end\r\n"
      "end\r\n";
  // Plain headers have no prefix byte. The prefix F1 marks inherited; F6 combines inline (4) with
  // an index (2). The index 3 follows the prefix as 02 03, ahead of the class name, although the
  // text puts it last.
  std::string binary = ObjectTextToBinary(text);
  EXPECT_EQ(binary, std::string("TPF0\x05TRoot\x04Root\x00"
                                "\xf1\x02TA\x01" "A\x00\x00"
                                "\xf6\x02\x03\x02TB\x01" "B\x00\x00"
                                "\x00",
                                35));
  // The text already uses the writer's own layout, so it must come back character for character.
  EXPECT_EQ(ObjectBinaryToText(binary), text);
}

TEST_F(TextFormTest, ParseErrorsNameTheLine) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"object A\r\n  X = \r\nend", "line 3"},
      {"object A\r\n  X = 'open\r\nend", "Unterminated string on line 2"},
      {"object A\r\n  X = {0A1}\r\nend", "Invalid binary value on line 2"},
      {"object A\r\n  X = 99999999999999999999\r\nend", "Invalid integer"},
      {"thing A\r\nend", "'object' expected on line 1"},
      {"object A\r\n  X = 1\r\n", "'end' expected"},
      {"object A\r\n  X = #70000\r\nend", "Character code out of range"},
  };
  for (const auto& [text, message] : cases) {
    try {
      // The result is ignored because only the exception matters; returning normally is a failure.
      ObjectTextToBinary(text);
      ADD_FAILURE() << text;
    } catch (const EParserError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << text << " -> " << e.what();
    }
  }
  // Five hundred unclosed lists, one inside another, must still end in an ordinary parser error.
  std::string deep = "object A\r\n  X = " + std::string(500, '(') + "\r\nend";
  EXPECT_THROW(ObjectTextToBinary(deep), EParserError);
}

TEST_F(TextFormTest, WideStringsOfLowCharactersComeBackAsEightBit) {
  // The class library's rule: only a code above 255 keeps a string wide.
  std::string binary = Wrap(std::string("\x12\x01\x00\x00\x00\xe9\x00", 7));
  std::string text = ObjectBinaryToText(binary);
  EXPECT_NE(text.find("Prop = #233"), std::string::npos);
  EXPECT_EQ(ObjectTextToBinary(text), Wrap(std::string("\x06\x01\xe9", 3)));
}

TEST_F(TextFormTest, FloatsKeepEveryBit) {
  // The values include repeating binary fractions, a negative, 1e4000, which is far beyond the
  // range of a double, and an integer with more digits than a double can hold exactly.
  for (long double v : {0.1L, 1.0L / 3.0L, -2.5e-300L, 1e4000L, 3.0L, 123456789012345678.0L}) {
    TExtendedBytes e = LongDoubleToExtended(v);
    std::string binary = Wrap(std::string("\x05", 1) + std::string(e.begin(), e.end()));
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)), binary) << static_cast<double>(v);
  }
  for (float f : {0.1f, 8.5f, -1e-30f, 3.4e38f}) {
    // Copies the four bytes of the float as they lie in memory, which matches the stream's byte
    // order on a little-endian machine.
    std::string binary = Wrap(std::string("\x0f", 1) + std::string(reinterpret_cast<char*>(&f), 4));
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)), binary) << f;
  }
  EXPECT_EQ(FormatExtendedText(DoubleToExtended(8.5)), "8.5");
  // The trailing ".0" matters: a bare 100 would be parsed as an integer and come back under
  // another tag.
  EXPECT_EQ(FormatExtendedText(DoubleToExtended(100.0)), "100.0");
}

TEST_F(TextFormTest, BinaryToTextRejectsMalformedInput) {
  std::string binary = ReadFixture("values.bin");
  // Cuts the stream at every seventh length, starting with empty input. The bound is strict, so
  // the complete stream is never tried.
  for (size_t len = 0; len < binary.size(); len += 7)
    EXPECT_THROW(ObjectBinaryToText(binary.substr(0, len)), EReadError) << len;
  // A name that is no identifier would not survive the text form.
  EXPECT_THROW(ObjectBinaryToText(std::string("TPF0\x06TClass\x00\x03P q\x08\x00\x00", 19)), EReadError);
}

TEST_F(TextFormTest, ConversionStopsAfterOneObject) {
  // No line break follows "end", so the expected position is exactly the length of this text. The
  // quoted 'object B' must not be taken for the start of a new object.
  std::string first = "object A\r\n  X = 'object B'\r\nend";
  std::string second = "\r\nobject B\r\nend\r\n";
  TStringStream in(first + second);
  TStringStream out1, out2;
  ObjectTextToBinary(in, out1);
  // The converter may not leave the stream further on than the object's end, even if it read
  // ahead; otherwise the next call would miss the header of B.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(first.size()));
  ObjectTextToBinary(in, out2);
  // The second object has neither properties nor children: signature, class name B, an empty name
  // and two end markers make 4 + 2 + 1 + 2 = 9 bytes.
  EXPECT_EQ(out2.DataString(), std::string("TPF0\x01" "B\x00\x00\x00", 9));
}

}  // namespace
}  // namespace plenor::test
