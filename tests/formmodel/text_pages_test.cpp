// Pagination and page reading on streams: the page cap, read failures,
// form feeds found ahead in a buffered stream and pages read in place.

#include "formmodel/text_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formmodel/read_buffer_stream.h"

namespace plenor {
namespace {

// A memory stream whose reads fail once the position reaches `failAt`.
class TFailingStream : public TStringStream {
 public:
  TFailingStream(std::string data, int64_t failAt) : TStringStream(std::move(data)), failAt_(failAt) {}
  int64_t Read(void* buffer, int64_t count) override {
    if (Position() >= failAt_) throw EReadError("Stream read error");
    return TStringStream::Read(buffer, count);
  }

 private:
  int64_t failAt_;
};

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

// The cap holds for lines read one by one from a plain stream and for
// lines counted in one scan of a buffered stream's bytes.
TEST(TextPages, PaginationStopsAtTheMostPagesAFileGets) {
  std::string text;
  for (int i = 0; i < kMaxTextPages + 50; ++i) text += "x\r\n";
  TStringStream plain(text);
  TReadBufferStream buffered(std::make_unique<TStringStream>(text));
  for (TStream* stream : {static_cast<TStream*>(&plain), static_cast<TStream*>(&buffered)}) {
    const TTextPagination pages = PaginateText(*stream, kEncodingAnsi, 0, tpLinesPerpage, 1);
    EXPECT_EQ(pages.PageCount, kMaxTextPages);
    ASSERT_EQ(pages.PageTable.size(), size_t(kMaxTextPages) + 1);
    EXPECT_EQ(pages.PageTable[2], 3);
    EXPECT_EQ(pages.PageTable.back(), int64_t(kMaxTextPages - 1) * 3);
  }
}

TEST(TextPages, AFailedReadEndsPaginationAndThePageWithWhatWasFound) {
  const std::string text = NumberedLines(30);
  TFailingStream paginated(text, 100);
  const TTextPagination pages = PaginateText(paginated, kEncodingAnsi, 0, tpLinesPerpage, 5);
  EXPECT_GE(pages.PageCount, 2);
  EXPECT_LT(pages.PageCount, 6);

  TFailingStream shown(text, 40);
  TWideStringList lines;
  lines.Add(u"old");
  ReadTextPage(shown, 0, kEncodingAnsi, 0, tpBoth, 66, lines);
  ASSERT_GE(lines.Count(), 1);
  EXPECT_EQ(lines[0], u"Line 1");
  EXPECT_LT(lines.Count(), 30);
}

// Pages are read into the list in place: a shorter page after a longer one
// leaves none of the longer page's lines, and a line shorter than the one
// it replaces keeps nothing of it.
TEST(TextPages, AShorterPageReplacesEveryLineOfTheLongerOne) {
  TStringStream stream("A long first line\r\nsecond\r\nthird\r\n\fxxxxxxxx\r\n\ty\r\n");
  const TTextPagination pages = PaginateText(stream, kEncodingAnsi, 0, tpBoth, 66);
  ASSERT_EQ(pages.PageCount, 2);
  TWideStringList lines;
  ReadTextPage(stream, pages.PageTable[1], kEncodingAnsi, 0, tpBoth, 66, lines);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[0], u"A long first line");
  ReadTextPage(stream, pages.PageTable[2], kEncodingAnsi, 0, tpBoth, 66, lines);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::u16string>{u"xxxxxxxx", u"     y"}));
}

// Pagination looks ahead for form feeds through a buffered stream's bytes;
// the pages must be those found line by line on a plain stream, across
// buffer refills and with form feeds at line starts, mid-line and at line
// ends.
TEST(TextPages, PagesOfABufferedStreamAreThoseOfAPlainOne) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += "Line " + std::to_string(i);
    if (i % 97 == 0) text += "\f";
    if (i % 41 == 0) text += " mid\fline";
    text += "\r\n";
    if (i % 53 == 0) text += "\f";
  }
  for (const TPageBreakMode mode : {tpFormFeed, tpLinesPerpage, tpBoth}) {
    TStringStream plain(text);
    TReadBufferStream buffered(std::make_unique<TStringStream>(text));
    const TTextPagination expected = PaginateText(plain, kEncodingAnsi, 0, mode, 66);
    const TTextPagination found = PaginateText(buffered, kEncodingAnsi, 0, mode, 66);
    EXPECT_GT(expected.PageCount, 100) << int(mode);
    EXPECT_EQ(found.PageTable, expected.PageTable) << int(mode);
    EXPECT_EQ(found.Columns, expected.Columns) << int(mode);
  }
}

// Lines are cut inside a buffered stream's buffer: pages and the lines of
// every page must be those of a plain stream, for long lines that cross
// the 1000-byte chunk and the buffer's end, for buffers barely larger than
// a chunk, and for multi-byte text whose characters may straddle a cut.
TEST(TextPages, LinesCutInTheBufferAreThoseReadLineByLine) {
  struct Case {
    const char* what;
    std::uint8_t encoding;
    std::uint8_t charset;
    std::string piece;  // one character of the text's own kind
  };
  const Case cases[] = {
      {"ANSI", kEncodingAnsi, 0, "x"},
      {"UTF-8", kEncodingUtf8, 0, "\xC3\xA9"},
      {"Shift-JIS", kEncodingAnsi, 128, "\x82\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (int i = 0; text.size() < 100000; ++i) {
      text += "Line " + std::to_string(i) + " ";
      // Now and then a line of 1,000 to 3,000 bytes.
      for (int n = i % 29 == 0 ? 500 + (i * 37) % 1000 : i % 7; n > 0; --n) text += c.piece;
      if (i % 61 == 0) text += "\f";
      if (i % 43 == 0) text += " mid\fline";
      text += i % 5 == 0 ? "\n" : "\r\n";
    }
    for (const TPageBreakMode mode : {tpFormFeed, tpLinesPerpage, tpBoth}) {
      for (const std::size_t bufferSize : {std::size_t(1000), std::size_t(4099), std::size_t(65536)}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", buffer " << bufferSize);
        TStringStream plain(text);
        TReadBufferStream buffered(std::make_unique<TStringStream>(text), bufferSize);
        const TTextPagination expected = PaginateText(plain, c.encoding, c.charset, mode, 66);
        const TTextPagination found = PaginateText(buffered, c.encoding, c.charset, mode, 66);
        ASSERT_GT(expected.PageCount, 10);
        ASSERT_EQ(found.PageTable, expected.PageTable);
        EXPECT_EQ(found.Columns, expected.Columns);
        TWideStringList plainLines, bufferedLines;
        for (int n = 1; n <= expected.PageCount; ++n) {
          ReadTextPage(plain, expected.PageTable[std::size_t(n)], c.encoding, c.charset, mode, 66, plainLines);
          ReadTextPage(buffered, expected.PageTable[std::size_t(n)], c.encoding, c.charset, mode, 66, bufferedLines);
          ASSERT_EQ(bufferedLines.ToVector(), plainLines.ToVector()) << "page " << n;
        }
      }
    }
  }
}

// Lines that lie whole in a buffered stream's bytes are counted and shown
// in one scan, which hands over to the line-by-line way at the first line
// it cannot take: a line of exactly one chunk (taken) and one a byte
// longer (cut), a line wider than the widest so far, a tab, a line of
// controls only, an 8-bit character, a form feed, bare line ends, and the
// last line without its LF. Pages, columns and every page's lines must be
// those of a plain stream.
TEST(TextPages, LinesScannedInTheBufferAreThoseReadOneByOne) {
  const std::string odd[] = {
      std::string(998, 'a') + "\r\n",
      std::string(1000, 'b') + "\n",
      std::string(129, 'c') + "\r\n",
      std::string(131, 'd') + "\n",
      std::string(400, 'e') + "\r\n",
      "\tTabbed\r\n",
      "\x1b\x1b\r\n",
      "Caf\xC3\xA9 \xE9\r\n",
      "\r\r\n",
      "\n",
      "mid\fpage\r\n",
      "\f\r\n",
  };
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) {
    text += "Item " + std::to_string(i) + "\r\n";
    if (i % 11 == 0) text += odd[std::size_t(i / 11) % std::size(odd)];
  }
  text += "no line feed at the end";
  struct Case {
    const char* what;
    std::uint8_t encoding;
    std::uint8_t charset;
  };
  for (const Case& c :
       {Case{"ANSI", kEncodingAnsi, 0}, Case{"UTF-8", kEncodingUtf8, 0}, Case{"Shift-JIS", kEncodingAnsi, 128}}) {
    for (const TPageBreakMode mode : {tpFormFeed, tpLinesPerpage, tpBoth}) {
      for (const std::size_t bufferSize : {std::size_t(1000), std::size_t(1024), std::size_t(65536)}) {
        SCOPED_TRACE(testing::Message() << c.what << ", mode " << int(mode) << ", buffer " << bufferSize);
        TStringStream plain(text);
        TReadBufferStream buffered(std::make_unique<TStringStream>(text), bufferSize);
        const TTextPagination expected = PaginateText(plain, c.encoding, c.charset, mode, 66);
        const TTextPagination found = PaginateText(buffered, c.encoding, c.charset, mode, 66);
        ASSERT_GT(expected.PageCount, 10);
        ASSERT_EQ(found.PageTable, expected.PageTable);
        EXPECT_EQ(found.Columns, expected.Columns);
        TWideStringList plainLines, bufferedLines;
        for (int n = 1; n <= expected.PageCount; ++n) {
          ReadTextPage(plain, expected.PageTable[std::size_t(n)], c.encoding, c.charset, mode, 66, plainLines);
          ReadTextPage(buffered, expected.PageTable[std::size_t(n)], c.encoding, c.charset, mode, 66, bufferedLines);
          ASSERT_EQ(bufferedLines.ToVector(), plainLines.ToVector()) << "page " << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace plenor
