// Reading hand-assembled binary component streams: every value kind, the
// skip policy for unknown or mistyped properties, unknown classes and
// graphics, and hostile or truncated input.

#include <gtest/gtest.h>

#include "platform/classes/text_form.h"
#include "test_classes.h"

namespace plenor::test {
namespace {

// Feeds binary component streams, taken from fixture files, converted text or bytes put together
// in place, to the reader and checks the objects, warnings and errors that come out. Most tests go
// through LoadBinary, which fills a root container and returns warnings for what it skipped, or
// throws. A few drive TReader over a TStringStream to set an option or see where the stream stops.
// Classes are looked up by name while reading, so they are registered before each test body; gtest
// also builds a new fixture, with its own root, per test.
class BinaryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    EventLog().clear();
  }
  TTestContainer root;
};

TEST_F(BinaryReaderTest, ReadsEveryValueKind) {
  std::vector<std::string> warnings = LoadBinary(ReadFixture("values.bin"), root);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(root.ComponentCount(), 2);
  TTestBlock* b = BlockNamed(root, "Block1");
  TTestBlock* b2 = BlockNamed(root, "block2");  // names compare without case
  ASSERT_TRUE(b && b2);
  EXPECT_EQ(b->Tag(), 9899);
  // The integers cover several widths: -5 fits 8 bits, -300 needs 16, 100000 needs 32 and 1 << 40
  // needs 64.
  EXPECT_EQ(b->left, -5);
  EXPECT_EQ(b->top, -300);
  EXPECT_EQ(b->width, 100000);
  EXPECT_EQ(b->height, 7);
  EXPECT_EQ(b->big, int64_t{1} << 40);
  EXPECT_EQ(b->angle, -12.375);
  EXPECT_EQ(b->ratio, 0.25);
  EXPECT_EQ(b->pageWidth, 8.5f);
  EXPECT_EQ(b->price, 12.3456);
  EXPECT_EQ(b->stamp, 45000.5);
  EXPECT_EQ(b->hint, "Caf\xe9");
  // 300 characters are more than a one-byte length can count (255), so this one needs the long
  // string form.
  EXPECT_EQ(b->note, std::string(300, 'x'));
  EXPECT_EQ(b->caption, u"Net \u0e3f");
  EXPECT_EQ(b->title, u"\u20ac5");
  EXPECT_EQ(b->kind, 1);
  EXPECT_EQ(b->color, 0x0000FF);
  EXPECT_EQ(b->cursor, -21);
  EXPECT_FALSE(b->visible);
  EXPECT_TRUE(b->locked);
  EXPECT_EQ(b->restrictions, 0b101);
  EXPECT_EQ(b->font.name, "Arial");
  EXPECT_EQ(b->font.height, -13);
  EXPECT_EQ(b->font.charset, 222);
  EXPECT_EQ(b->font.style, 0);
  EXPECT_EQ(b->pen.style, 2);
  EXPECT_EQ(b->lines, (std::vector<std::string>{"FormDesc=Invoice", "Password="}));
  ASSERT_EQ(b->cells.Count(), 2);
  auto* c0 = b->cells.ItemAs<TTestCell>(0);
  EXPECT_EQ(c0->text, u"Total:");
  EXPECT_EQ(c0->frame.pen.color, 0x808080);
  EXPECT_EQ(b->cells.ItemAs<TTestCell>(1)->angle, 90.0);
  EXPECT_EQ(b->anchor, b2);
  EXPECT_EQ(b->dcontrolId, "Paragraph");
  // The length is given because the data starts with a zero byte, which would otherwise end the
  // literal at once.
  EXPECT_EQ(b->binData, std::string("\x00\x01\xfe\xff", 4));
  EXPECT_EQ(b2->left, 1);
  EXPECT_EQ(b2->anchor, nullptr);
}

TEST_F(BinaryReaderTest, ExtendedSamplesConvertExactly) {
  LoadBinary(ReadFixture("extended.bin"), root);
  TTestBlock* b = BlockNamed(root, "Block1");
  ASSERT_TRUE(b);
  const std::vector<double> expected = {0.0, -0.0, 1.0, -1.0, 0.1, -2.5e-300, 1.7976931348623157e308,
                                        2.2250738585072014e-308, 5e-324, 3.141592653589793, -123456789.125};
  ASSERT_EQ(b->samples.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Bit patterns are compared because 0.0 == -0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(b->samples[i]), std::bit_cast<uint64_t>(expected[i])) << i;
  }
  // Written back, the values give the same bytes.
  TTestContainer copy;
  LoadBinary(SaveBinary(root), copy);
  EXPECT_EQ(SaveBinary(copy), SaveBinary(root));
}

TEST_F(BinaryReaderTest, SkipsUnknownPropertiesAndWrongKinds) {
  std::vector<std::string> warnings = LoadBinary(ReadFixture("unknown_property.bin"), root);
  TTestBlock* b = BlockNamed(root, "Block1");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->left, 7);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Bogus"), std::string::npos);

  TTestContainer other;
  warnings = LoadBinary(ReadFixture("wrong_kind.bin"), other);
  b = BlockNamed(other, "Block1");
  ASSERT_TRUE(b);
  // Left, Visible, Kind and Restrictions keep their constructor values, which matches the four
  // warnings below, while Top is still read.
  EXPECT_EQ(b->left, 0);
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(b->kind, 0);
  EXPECT_EQ(b->restrictions, 0);
  EXPECT_EQ(b->top, 3);
  EXPECT_EQ(warnings.size(), 4u);
}

TEST_F(BinaryReaderTest, DefinedPropertyOfAnotherKindIsSkipped) {
  // DControlID gets a number and Samples a list with a string in it. Left follows both, so it
  // reads as 3 only if each bad value is consumed to its end.
  std::string text =
      "object TTestContainer\r\n  object A: TTestBlock\r\n"
      "    DControlID = 5\r\n    Samples = (\r\n      1.5\r\n      'x')\r\n    Left = 3\r\n  end\r\nend\r\n";
  std::vector<std::string> warnings = LoadBinary(ObjectTextToBinary(text), root);
  TTestBlock* b = BlockNamed(root, "A");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->dcontrolId, "");
  EXPECT_EQ(b->left, 3);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(BinaryReaderTest, UnknownPropertyFailsWhenAskedToBeStrict) {
  TStringStream in(ReadFixture("unknown_property.bin"));
  TReader reader(in);
  // Must be set before reading starts; with the default setting the same fixture loads and only
  // gives warnings.
  reader.SetSkipUnknownProperties(false);
  EXPECT_THROW(reader.ReadRootComponent(root), EReadError);
}

TEST_F(BinaryReaderTest, UnknownClassFailsTheLoad) {
  try {
    LoadBinary(ReadFixture("unknown_class.bin"), root);
    FAIL() << "no error";
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNoSuchBlock not found");
  }
  // The item read before the unknown one goes too; no loading flag stays.
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_FALSE(root.IsLoading());
}

TEST_F(BinaryReaderTest, UnknownGraphicClassIsSkippedWithAWarning) {
  std::vector<std::string> warnings = LoadBinary(ReadFixture("unknown_graphic.bin"), root);
  TTestBlock* b1 = BlockNamed(root, "Block1");
  TTestBlock* b2 = BlockNamed(root, "Block2");
  ASSERT_TRUE(b1 && b2);
  EXPECT_TRUE(b1->picture.Empty());
  EXPECT_EQ(b1->left, 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("TWeirdGraphic"), std::string::npos);
  auto* g = dynamic_cast<TTestGraphic*>(b2->picture.Graphic());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->bytes, "PIXELS");
  EXPECT_EQ(b2->thumb.bytes, "RAW");
}

TEST_F(BinaryReaderTest, ToleratesObjectPrefixes) {
  LoadBinary(ReadFixture("prefix.bin"), root);
  ASSERT_EQ(root.ComponentCount(), 2);
  EXPECT_EQ(BlockNamed(root, "Block1")->left, 4);
  EXPECT_EQ(BlockNamed(root, "Block2")->left, 5);
}

TEST_F(BinaryReaderTest, EveryTruncationGivesAReadError) {
  const std::string full = ReadFixture("values.bin");
  for (size_t len = 0; len < full.size(); ++len) {
    // A new target for each length keeps one failed load from affecting the next.
    TTestContainer target;
    EXPECT_THROW(LoadBinary(full.substr(0, len), target), EReadError) << "length " << len;
    EXPECT_FALSE(target.IsLoading());
  }
}

// bytes is a std::string because the streams hold zero bytes; message is a fragment the error text
// must contain.
struct HostileCase {
  const char* label;
  std::string bytes;
  const char* message;
};

// Signature, root header and the end of the root's properties.
std::string Header() { return std::string("TPF0\x0eTTestContainer\x00\x00", 21); }
// Opens a block named X: length 10 and the class name, then length 1 and the name. The property
// list stays open, so appended bytes are read as its first property.
std::string BlockHeader() { return std::string("\x0aTTestBlock\x01X", 13); }

TEST_F(BinaryReaderTest, HostileStreamsGiveClearErrors) {
  // The huge lengths have no data behind them: 0xFFFFFFFF for the long string, 0x7FFFFFFF for the
  // wide one and 0x10000000 for the binary, stored low byte first. Each must be checked against
  // what the stream still holds. In the bad tag case 0x63 is 99.
  const std::vector<HostileCase> cases = {
      {"bad signature", "TPF1", "Invalid stream format"},
      {"empty", "", "Invalid stream format"},
      {"huge long string", Header() + BlockHeader() + std::string("\x04Hint\x0c\xff\xff\xff\xff", 10),
       "exceeds"},
      {"huge wide string", Header() + BlockHeader() + std::string("\x04Hint\x12\xff\xff\xff\x7f", 10), "exceeds"},
      {"huge binary", Header() + BlockHeader() + std::string("\x07" "BinData\x0a\x00\x00\x00\x10", 13), "exceeds"},
      {"bad tag", Header() + BlockHeader() + std::string("\x04Left\x63", 6), "Invalid value tag 99"},
      {"deep lists", Header() + BlockHeader() + "\x05Bogus" + std::string(200, '\x01'), "nested too deeply"},
      {"bad name", Header() + std::string("\x0aTTestBlock\x03" "a b\x00\x00", 17), "not a valid component name"},
  };
  for (const HostileCase& c : cases) {
    TTestContainer target;
    try {
      LoadBinary(c.bytes, target);
      // ADD_FAILURE does not return, so the remaining cases still run.
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.label << ": " << e.what();
    }
  }
}

TEST_F(BinaryReaderTest, DuplicateNamesFailTheLoad) {
  // Each block ends with two zero bytes, one closing its properties and one its children; the last
  // zero closes the root's children. X and x clash because names ignore case.
  std::string dup = Header() + std::string("\x0aTTestBlock\x01X\x00\x00", 15) +
                    std::string("\x0aTTestBlock\x01x\x00\x00", 15) + std::string("\x00", 1);
  try {
    LoadBinary(dup, root);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("A component named x already exists"), std::string::npos);
  }
  EXPECT_EQ(root.ComponentCount(), 0);
}

TEST_F(BinaryReaderTest, ReaderLeavesStreamAfterTheObject) {
  std::string first = ReadFixture("three_blocks.bin");
  TStringStream in(first + "TRAILER");
  {
    TReader reader(in);
    reader.ReadRootComponent(root);
  }
  // The position must stand right behind the object and not count any of the seven trailing bytes.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(first.size()));
}

TEST_F(BinaryReaderTest, ValueReaderConversions) {
  // One stream of loose values read through the typed calls.
  TStringStream out;
  {
    TWriter w(out);
    // -129 is the first value below the 8-bit range, so it is stored in 16 bits.
    w.WriteInteger(-129);
    w.WriteInteger(int64_t{5000000000});
    // Currency is scaled by 10000: 15000 reads back as 1.5.
    w.WriteCurrency(15000);
    w.WriteString("abc");
    w.WriteIdent("True");
    w.WriteIdent("clRed");
    w.WriteSet({"a", "b"});
  }
  TStringStream in(out.DataString());
  TReader r(in);
  // NextValue only looks at the tag; the ReadInteger after it still gets the whole value.
  EXPECT_EQ(r.NextValue(), TValueType::vaInt16);
  EXPECT_EQ(r.ReadInteger(), -129);
  EXPECT_THROW(r.ReadInteger(), EReadError);  // Int64 beyond 32 bits
  // The failed ReadInteger has still used up the Int64, or this call would not find the currency
  // value.
  EXPECT_EQ(r.ReadFloat(), 1.5);
  EXPECT_EQ(r.ReadWideString(), u"abc");
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadIdent(), "clRed");
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(r.NextValue(), EReadError);
}

}  // namespace
}  // namespace plenor::test
