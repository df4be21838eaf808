// A captured file of any bytes through the line readers and the
// pagination, in an encoding, language and page-break mode the first two
// bytes choose. Stops on a read beyond the input (ASan), on the readers
// disagreeing between a plain and a buffered stream, on lines that do not
// cover the file, on a shown line that still holds a tab or a form feed,
// and on a page table that is not a rising list of offsets inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formmodel/read_buffer_stream.h"
#include "formmodel/text_lines.h"
#include "formmodel/text_pages.h"

namespace {

using namespace plenor;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::u16string> ReadAll(TStream& stream, std::uint8_t encoding, std::uint8_t charset, bool strip) {
  std::vector<std::u16string> lines;
  std::u16string line;
  while (ReadTextLine(stream, encoding, charset, strip, line)) lines.push_back(line);
  Check(line.empty());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t encoding = data[0] & 3;
  const auto language = TLanguageType((data[0] >> 2) % 5);
  const auto mode = TPageBreakMode((data[0] >> 5) % 3);
  const int pageLines = 1 + data[1] % 80;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::uint8_t charset = LanguageAccents(language).Charset;

  {
    TStringStream detect(bytes);
    const std::uint8_t detected = DetectTextEncoding(detect);
    Check(detected <= kEncodingUtf8);
  }

  // The readers give the same lines straight from memory and buffered,
  // and the scanner's lines use up the whole file.
  for (bool strip : {true, false}) {
    TStringStream plain(bytes);
    TReadBufferStream buffered(std::make_unique<TStringStream>(bytes), 2048);
    Check(ReadAll(plain, encoding, charset, strip) == ReadAll(buffered, encoding, charset, strip));
  }
  {
    TStringStream stream(bytes);
    std::u16string line;
    while (ScanTextLine(stream, encoding, charset, line)) Check(!line.empty());
    Check(stream.Position() == int64_t(bytes.size()));
  }

  TReadBufferStream file(std::make_unique<TStringStream>(bytes));
  const TTextPagination pages = PaginateText(file, encoding, charset, mode, pageLines);
  Check(pages.PageCount >= 1 && pages.PageCount <= kMaxTextPages);
  Check(pages.PageTable.size() == std::size_t(pages.PageCount) + 1);
  Check(pages.Columns >= 130 && pages.Columns <= 3000);
  for (std::size_t n = 2; n < pages.PageTable.size(); ++n)
    Check(pages.PageTable[n] > pages.PageTable[n - 1] && pages.PageTable[n] < int64_t(bytes.size()));

  // Lines cut inside the buffer (a small one, so that lines cross its end)
  // give the pages and lines of a plain stream read line by line.
  TStringStream plain(bytes);
  TReadBufferStream small(std::make_unique<TStringStream>(bytes), 2048);
  Check(PaginateText(plain, encoding, charset, mode, pageLines).PageTable == pages.PageTable);
  Check(PaginateText(small, encoding, charset, mode, pageLines).PageTable == pages.PageTable);

  TWideStringList lines, plainLines;
  for (int n = 1; n <= pages.PageCount; ++n) {
    ReadTextPage(file, pages.PageTable[std::size_t(n)], encoding, charset, mode, pageLines, lines);
    ReadTextPage(plain, pages.PageTable[std::size_t(n)], encoding, charset, mode, pageLines, plainLines);
    Check(lines.ToVector() == plainLines.ToVector());
    Check(lines.Count() <= pageLines);
    for (int i = 0; i < lines.Count(); ++i) {
      const std::u16string& line = lines[i];
      Check(line.size() <= 3000);
      // Tabs are expanded and form feeds end the page or are dropped.
      Check(line.find_first_of(u"\t\f") == std::u16string::npos);
      std::u16string cut;
      const int first = 1 + int(line.size() % 7), last = first + int(line.size() % 23);
      CopyTextCells(line, first, last, cut, language, int(data[1]));
      Check(cut.size() <= line.size());
      Check(CharIndexToCell(line, int(line.size()) + 1, language) >= 1);
    }
  }
  return 0;
}
