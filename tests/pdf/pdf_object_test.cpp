// The PDF object model: numbering and writing of objects, the number form
// of objects and the stream filters.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "document_support.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_stream.h"
#include "pdf/work_buffer.h"

namespace plenor {
namespace {

using test::TestDevice;

class PdfObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { device.StartDoc(612, 792, 0, 72); }
  TestDevice device;
};

TEST_F(PdfObjectTest, NumberReservedFirstIsKeptAndItsLineReplaced) {
  TPxPDFNull first(device), second(device), third(device);
  const std::string reference = first.GetReference();
  const int number = first.GetObjectNumber();
  EXPECT_EQ(reference, std::to_string(number) + " 0 R");
  second.WriteObject();
  third.WriteObject();
  EXPECT_EQ(second.ObjectNumber(), number + 1);
  EXPECT_EQ(third.ObjectNumber(), number + 2);
  first.WriteObject();
  EXPECT_EQ(first.ObjectNumber(), number);
  const std::string pdf = device.Finish();
  const std::vector<long> offsets = test::CheckCrossReference(pdf);
  ASSERT_GT(offsets.size(), std::size_t(number + 2));
  EXPECT_LT(offsets[std::size_t(number + 2)], offsets[std::size_t(number)]);
}

TEST_F(PdfObjectTest, WritingTwiceAddsNothing) {
  TPxPDFName name(device, "Name");
  name.WriteObject();
  const std::int64_t size = device.GetOutputSize();
  const std::string pdf = device.OutputBytes();
  name.WriteObject();
  name.StartObject();
  EXPECT_EQ(device.GetOutputSize(), size);
  EXPECT_EQ(device.OutputBytes(), pdf);
  EXPECT_NE(pdf.find(std::to_string(name.ObjectNumber()) + " 0 obj \r<<\r\n/Name\r\n>> \rendobj\r\n"),
            std::string::npos);
}

TEST_F(PdfObjectTest, NumberArrayBreaksItsLineAfterEveryNineteenthNumber) {
  TPxPDFNumArray array(device);
  for (int i = 1; i <= 19; ++i) array.Numbers.push_back(i);
  EXPECT_EQ(array.AsString(), "[ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n]");
  array.Numbers.push_back(20);
  EXPECT_EQ(array.AsString(), "[ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n20 ]");
  array.WriteObject();
  EXPECT_NE(device.OutputBytes().find(std::to_string(array.ObjectNumber()) + " 0 obj\r\n[ 1 2"), std::string::npos);
}

TEST_F(PdfObjectTest, BaseClassHasNoBody) {
  TPxCustomPDFType object(device);
  EXPECT_THROW(
      {
        try {
          object.WriteObject();
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "AsString is not implemented for this obj");
          throw;
        }
      },
      Exception);
}

TEST(PdfObjectOutputTest, WritingWhileClosedRaises) {
  TestDevice device;
  TPxPDFNull object(device);
  EXPECT_THROW(object.WriteObject(), Exception);
  EXPECT_THROW(device.WriteLine("x"), Exception);
}

TEST(FormatPdfNumberTest, Forms) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {1, "1"}, {2, "2"}, {0.5, "0.500"}, {12.3451, "12.345"}, {-3, "-3"}, {612, "612"}, {-0.25, "-0.250"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatPDFNumber(value), text) << value;
  EXPECT_EQ(FormatPDFNumber3(612), "612.000");
}

TEST(StreamFilterTest, Ascii85OfFiveBytes) {
  EXPECT_EQ(ASCII85Bytes("Hello"), "87cURDZ~>\n");
  EXPECT_EQ(ASCII85Bytes(std::string(4, '\0')), "z~>\n");
  // A last group of zeros that is not whole is written out.
  EXPECT_EQ(ASCII85Bytes(std::string(5, '\0')), "z!!~>\n");
}

TEST(StreamFilterTest, RunLengthRuns) {
  const std::string same(200, 'x');
  const std::string runs{char(130), 'x', char(184), 'x', char(128)};
  EXPECT_EQ(RunLengthBytes(same), runs);
  std::string different;
  for (int i = 0; i < 200; ++i) different += char(i);
  const std::string literal = RunLengthBytes(different);
  ASSERT_EQ(literal.size(), 1 + 128 + 1 + 72 + 1u);
  EXPECT_EQ(std::uint8_t(literal[0]), 127);
  EXPECT_EQ(literal.substr(1, 128), different.substr(0, 128));
  EXPECT_EQ(std::uint8_t(literal[129]), 71);
  EXPECT_EQ(literal.substr(130, 72), different.substr(128));
  EXPECT_EQ(std::uint8_t(literal.back()), 128);
}

TEST_F(PdfObjectTest, RunLengthThatIsNotShorterLeavesTheStreamUnfiltered) {
  device.CompressStreamMethod = wpCompressRunlength;
  TPxPDFStream stream(device);
  stream.StartStream();
  stream.Append("abcdef");
  stream.WriteStream();
  const std::string pdf = device.OutputBytes();
  EXPECT_NE(pdf.find("/Length 6 >>\r\nstream\nabcdef\nendstream"), std::string::npos);
  EXPECT_EQ(pdf.find("RunLengthDecode"), std::string::npos);
}

TEST(StreamFilterTest, HexBreaksLinesAfterFortyBytes) {
  EXPECT_EQ(ASCIIHexBytes("\x01\xAB"), "01ab>\n");
  const std::string hex = ASCIIHexBytes(std::string(41, '\xFF'));
  EXPECT_EQ(hex, std::string(80, 'f') + "\nff>\n");
}

// One deflate state compresses all the streams of a document: after every
// reset and every change of level its bytes are those of zlib's compress2.
TEST(StreamFilterTest, OneDeflateStateGivesTheBytesOfCompress2) {
  std::string content;
  for (int i = 0; i < 3000; ++i) content += "0 -96 Td[<00" + std::to_string(i % 97) + "0020>]TJ ";
  const std::vector<std::pair<std::string, int>> cases = {
      {content, 9}, {content.substr(0, 100), 9}, {"", 9}, {content, 1}, {std::string(70000, 'x'), 1}, {content, 9},
  };
  TPxDeflater deflater;
  for (const auto& [data, level] : cases) {
    uLongf size = compressBound(uLong(data.size()));
    std::string expected(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        uLong(data.size()), level),
              Z_OK);
    expected.resize(size);
    std::string out;
    ASSERT_TRUE(deflater.Compress(data, level, out)) << data.size() << " bytes at level " << level;
    EXPECT_EQ(out, expected) << data.size() << " bytes at level " << level;
  }
}

}  // namespace
}  // namespace plenor
