#include "formmodel/text_pages.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage/charset.h"
#include "platform/codepage/codepage.h"

namespace plenor {

namespace {

constexpr int kMaxColumns = 3000;
constexpr std::size_t kMaxLineLength = 3000;

// Controls that make a line invisible when it holds nothing else: every
// code below 32 but NUL, tab, form feed, 17 and 26.
bool IsHiddenControl(char16_t c) { return c >= 1 && c < 32 && c != 9 && c != 12 && c != 17 && c != 26; }

bool OnlyHiddenControls(const std::u16string& line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), IsHiddenControl);
}

// Whether any character of a decoded line is below 32: blocks of a fixed
// length without early exit, which the compiler turns into vector code.
bool HasControl(std::u16string_view line) {
  constexpr std::size_t kBlock = 8;
  const char16_t* c = line.data();
  const std::size_t n = line.size();
  std::uint16_t found = 0;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint16_t block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) block |= c[i + j] < 32;
    found |= block;
  }
  for (; i < n; ++i) found |= c[i] < 32;
  return found != 0;
}

// Whether any byte of 8-bit text is below 32. In every 8-bit encoding
// (ASCII-based code pages and UTF-8) a character below 32 is that byte
// alone, so the bytes answer for the decoded line. The lowest byte of each
// lane is kept across the whole text and folded once at the end: a fixed
// block the compiler turns into one vector minimum per block.
bool HasControlByte(std::string_view bytes) {
  constexpr std::size_t kBlock = 16;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  unsigned char lowest[kBlock];
  std::memset(lowest, 0xFF, sizeof lowest);
  auto block = [&](std::size_t at) {
    // Copied out first: the lanes could alias the input otherwise.
    unsigned char part[kBlock];
    std::memcpy(part, in + at, kBlock);
    for (std::size_t j = 0; j < kBlock; ++j) lowest[j] = std::min(lowest[j], part[j]);
  };
  unsigned char low = 0xFF;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) block(i);
  if (i < n && n >= kBlock)
    block(n - kBlock);  // the rest as one block that ends with the text
  else
    for (; i < n; ++i) low = std::min(low, in[i]);
  for (unsigned char lane : lowest) low = std::min(low, lane);
  return low < 32;
}

// Byte offset of the first form feed of raw text; npos when none.
std::size_t FindFormFeed(std::string_view bytes, std::uint8_t encoding) {
  if (EncodingUnitSize(encoding) == 1) return bytes.find('\f');
  for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2)
    if (RawUnit(bytes, i, encoding) == u'\f') return i;
  return std::string_view::npos;
}

// Hands `onLine` the offset just past each LF of 8-bit text, in order,
// while it answers true. Where the processor has the vector instructions,
// 64 bytes are compared at a time and their LFs taken from one bit mask.
// The scan also stops where more than a chunk has gone by without an LF:
// such a line is cut by the reader, and the bytes after it need no look
// from here.
template <class OnLine>
void ScanLineEnds(std::string_view bytes, OnLine&& onLine) {
  const char* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t last = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 64;
  const __m128i feed = _mm_set1_epi8('\n');
  for (; i + kBlock <= n; i += kBlock) {
    if (i - last > kNarrowChunkBytes) return;
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < kBlock; part += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + part));
      mask |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)))) << part;
    }
    for (; mask != 0; mask &= mask - 1) {
      last = i + std::size_t(__builtin_ctzll(mask)) + 1;
      if (!onLine(last)) return;
    }
  }
#endif
  for (; i < n; ++i) {
    if (i - last > kNarrowChunkBytes) return;
    if (data[i] == '\n' && !onLine(last = i + 1)) return;
  }
}

void ExpandTabs(std::u16string_view line, std::u16string& shown) {
  shown.clear();
  for (char16_t c : line) {
    if (c == u'\t')
      shown.append(5, u' ');
    else
      shown.push_back(c);
  }
}

template <class S>
std::size_t TrimmedLength(const S& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned>(text[a]) < 33) ++a;
  while (b > a && static_cast<unsigned>(text[b - 1]) < 33) --b;
  return b - a;
}

// Pagination state carried from line to line.
struct PageCutter {
  int pageLines;
  int64_t size;
  TTextPagination& result;
  int pages = 1;
  int k = 1;
  std::size_t width = 130;

  // One line read; the next line starts at `position`.
  void LineEnds(bool formFeed, int64_t position) {
    if (k == pageLines || formFeed) {
      if (position < size - kPageTailBytes) {
        ++pages;
        result.PageTable.push_back(position);
      }
      k = 0;
    }
    ++k;
  }
};

}  // namespace

TTextPagination PaginateText(TStream& stream, std::uint8_t encoding, std::uint8_t charset, TPageBreakMode mode,
                             int pageLines) {
  TTextPagination result;
  const int codePage = CodePageOfCharset(charset);
  // In a single-byte code page a byte is a character: the width needs no
  // decoding.
  const bool bytesAreCharacters = encoding != kEncodingUtf16LE && encoding != kEncodingUtf16BE &&
                                  encoding != kEncodingUtf8 && !IsDoubleByteCodePage(codePage) &&
                                  codePage != kCodePageUtf8;
  const std::size_t unit = EncodingUnitSize(encoding);
  // Form feeds in 8-bit text are looked for ahead through the buffered
  // bytes, once per page rather than once per line: no byte before
  // formFeedFreeUntil is one.
  int64_t formFeedFreeUntil = 0;
  PageCutter cut{pageLines, 0, result};
  try {
    cut.size = stream.Size();
    stream.SetPosition(0);
    TRawLineReader reader(stream, encoding, codePage);
    TRawTextLine raw;
    std::u16string decoded;
    int64_t lineStart = 0;
    while (cut.pages < kMaxTextPages) {
      if (unit == 1) {
        // The lines that lie whole in the bytes at hand, hold no form feed
        // (or the mode reads past them), need no cut and are no wider
        // than the widest so far are counted in one scan; the first line
        // that is not goes the way below.
        const int64_t at = reader.Position();
        std::string_view ahead = reader.Ahead();
        if (mode != tpLinesPerpage) ahead = ahead.substr(0, std::size_t(std::max<int64_t>(formFeedFreeUntil - at, 0)));
        std::size_t counted = 0;
        ScanLineEnds(ahead, [&](std::size_t end) {
          const std::size_t length = end - counted;
          if (length > kNarrowChunkBytes || length > cut.width) return false;
          counted = end;
          cut.LineEnds(false, at + int64_t(end));
          return cut.pages < kMaxTextPages;
        });
        if (counted > 0) {
          reader.SetPosition(at + int64_t(counted));
          lineStart = reader.Position();
          if (cut.pages >= kMaxTextPages) break;
        }
      }
      if (!reader.Next(raw)) break;
      // No decoding makes a line longer than its bytes: a line no longer
      // than the widest so far needs no look.
      if (raw.Bytes.size() > cut.width) {
        if (bytesAreCharacters) {
          cut.width = std::max(cut.width, TrimmedLength(raw.Bytes));
        } else {
          DecodeRawText(raw.Bytes, encoding, codePage, decoded);
          cut.width = std::max(cut.width, TrimmedLength(decoded));
        }
      }
      bool formFeedFound = false;
      if (mode != tpLinesPerpage && lineStart + int64_t(raw.Bytes.size()) > formFeedFreeUntil) {
        const std::size_t formFeed = FindFormFeed(raw.Bytes, encoding);
        if (formFeed != std::string_view::npos) {
          // The rest of the line starts the next page.
          reader.SetPosition(lineStart + int64_t(formFeed + unit));
          formFeedFound = true;
        } else if (unit == 1) {
          const std::string_view ahead = reader.Ahead();
          const std::size_t next = ahead.find('\f');
          formFeedFreeUntil = reader.Position() + int64_t(next == std::string_view::npos ? ahead.size() : next);
        }
      }
      lineStart = reader.Position();
      cut.LineEnds(formFeedFound, lineStart);
    }
  } catch (const EStreamError&) {
    // A failed read ends the pagination; the pages found so far stay.
  }
  const int pages = cut.pages;
  const std::size_t width = cut.width;
  result.PageCount = pages;
  result.Columns = int(std::min<std::size_t>(width, kMaxColumns));
  return result;
}

void ReadTextPage(TStream& stream, int64_t offset, std::uint8_t encoding, std::uint8_t charset, TPageBreakMode mode,
                  int pageLines, TWideStringList& lines) {
  // The page's lines take the place of the previous page's: strings are
  // swapped, not copied, and keep their storage, so showing page after
  // page allocates nothing.
  int count = 0;
  auto add = [&lines, &count](std::u16string& text) {
    if (text.size() > kMaxLineLength) text.resize(kMaxLineLength);
    if (count < lines.Count())
      lines.SwapStrings(count, text);
    else
      lines.Add(text);
    ++count;
  };
  try {
    stream.SetPosition(offset);
    const int codePage = CodePageOfCharset(charset);
    TRawLineReader reader(stream, encoding, codePage);
    const bool narrow = EncodingUnitSize(encoding) == 1;
    // Where ASCII decodes as itself, a line of printable ASCII is widened
    // and known to hold no control in one pass.
    const bool asciiAsItself = encoding == kEncodingUtf8 || (narrow && AsciiDecodesAsItself(codePage));
    TRawTextLine raw;
    std::u16string line, shown;
    for (int k = 0; k < pageLines; ++k) {
      if (asciiAsItself) {
        // The lines of printable ASCII that lie whole in the bytes at hand
        // and need no cut are taken in one scan; the first line that is
        // not goes the way below.
        const int64_t at = reader.Position();
        const std::string_view ahead = reader.Ahead();
        std::size_t taken = 0;
        ScanLineEnds(ahead, [&](std::size_t end) {
          if (end - taken > kNarrowChunkBytes) return false;
          const TRawTextLine whole{ahead.substr(taken, end - taken), true};
          if (!PrintableAsciiToWideInto(RawLineText(whole, encoding, true), line)) return false;
          add(line);
          taken = end;
          return ++k < pageLines;
        });
        if (taken > 0) {
          reader.SetPosition(at + int64_t(taken));
          if (k >= pageLines) break;
        }
      }
      if (!reader.Next(raw)) break;
      const std::string_view text = RawLineText(raw, encoding, true);
      if (asciiAsItself && PrintableAsciiToWideInto(text, line)) {
        add(line);
        continue;
      }
      DecodeLineText(text, encoding, codePage, line);
      // Most lines hold no control character at all: no tab, form feed or
      // hidden control to look for.
      if (narrow ? !HasControlByte(text) : !HasControl(line)) {
        add(line);
        continue;
      }
      if (OnlyHiddenControls(line)) continue;
      if (line.find(u'\t') != std::u16string::npos) {
        ExpandTabs(line, shown);
        line.swap(shown);
      }
      const std::size_t formFeed = line.find(u'\f');
      if (formFeed != std::u16string::npos) {
        if (mode != tpLinesPerpage) {
          line.resize(formFeed);
          add(line);
          break;
        }
        // Pagination reads past form feeds in this mode, so the page does too.
        std::erase(line, u'\f');
      }
      add(line);
    }
  } catch (const EStreamError&) {
    // A failed read ends the page; the lines read so far stay.
  }
  while (lines.Count() > count) lines.Delete(lines.Count() - 1);
}

}  // namespace plenor
