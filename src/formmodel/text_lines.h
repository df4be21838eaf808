#pragma once
// Captured text line by line, and the character cells of a line.
//
// A captured print file is ANSI text in the code page of its language, or
// UTF-8 or UTF-16 with a byte-order mark. These routines read it one line
// at a time in bounded chunks, decode it to UTF-16, and cut lines into the
// fixed-pitch cells of the text layer's grid by the language's rules (Thai
// combining marks take no cell, CJK characters take two). They need no
// canvas: the spooler's check pass reads the first lines of each captured
// file with them, and the text layer builds its pages on them.
//
// Captured files are untrusted: reads never go beyond the chunk they asked
// for, and bytes that do not decode (invalid UTF-8, lone surrogates, an odd
// UTF-16 byte, a double-byte lead byte at the end) become U+FFFD. Decoding
// never fails a line.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/streams.h"

namespace plenor {

class TReadBufferStream;

enum TLanguageType : unsigned char { ltDefault, ltThai, ltJapanese, ltChinese, ltKorean };
enum TPageBreakMode : unsigned char { tpFormFeed, tpLinesPerpage, tpBoth };

// Encodings of a captured file.
inline constexpr std::uint8_t kEncodingAnsi = 0;
inline constexpr std::uint8_t kEncodingUtf16LE = 1;
inline constexpr std::uint8_t kEncodingUtf16BE = 2;
inline constexpr std::uint8_t kEncodingUtf8 = 3;

// Chunk sizes of one read: a physical line longer than that arrives as
// several lines.
inline constexpr std::size_t kWideChunkBytes = 2000;
inline constexpr std::size_t kNarrowChunkBytes = 1000;

// One row of the language table.
struct TLanguageAccents {
  // Characters that occupy no cell of their own.
  std::u16string CombiningChars;
  // Codes of double-width characters (0 and 0: none).
  int DoubleWidthLow = 0;
  int DoubleWidthHigh = 0;
  // The charset that decodes ANSI text of the language.
  std::uint8_t Charset = 0;
};

// The process-wide language table, one row per TLanguageType.
using TLanguageTable = std::array<TLanguageAccents, 5>;
TLanguageTable InitLanguageTable();
const TLanguageTable& LanguageTable();
// The row of a language; values above ltKorean give the ltDefault row.
const TLanguageAccents& LanguageAccents(TLanguageType language);

// Reads a byte-order mark at the stream's position: FF FE gives UTF-16LE,
// FE FF UTF-16BE, EF BB BF UTF-8, each with the mark consumed; anything
// else leaves the position and gives ANSI.
std::uint8_t DetectTextEncoding(TStream& stream);

// The next line of the stream, without its LF; with stripCR also without
// the CRs at its start and end. A leading U+FEFF or U+00FF is removed.
// False (and an empty line) when nothing could be read.
bool ReadTextLine(TStream& stream, std::uint8_t encoding, std::uint8_t charset, bool stripCR, std::u16string& line);
// The pagination's reader: the next line as it stands, LF included.
bool ScanTextLine(TStream& stream, std::uint8_t encoding, std::uint8_t charset, std::u16string& line);

// 8-bit text in the code page of a charset (0 or unknown: the process's
// ANSI code page).
void DecodeCharsetText(std::string_view text, std::uint8_t charset, std::u16string& wide);

// The cells First to Last - 1 of a line by the language's cell rules (First
// below 1 counts as 1). Flags bit 0: characters below 33 trimmed at both
// ends; any of bits 4 to 7: characters below 31 become blanks.
void CopyTextCells(std::u16string_view line, int first, int last, std::u16string& text, TLanguageType language,
                   int flags);
// The cell column where the character at 1-based charIndex begins.
int CharIndexToCell(std::u16string_view line, int charIndex, TLanguageType language);
// The cells a character takes: 0, 1 or 2 (a surrogate pair counts once,
// on its first unit; its second unit takes none).
int CharacterCells(std::u16string_view line, std::size_t index, TLanguageType language);

// --- the readers' common step, for pagination ---

// One physical line as the readers cut it.
struct TRawTextLine {
  // The line's bytes, its LF included when it has one; valid until the
  // next read from the stream.
  std::string_view Bytes;
  bool HasLineFeed = false;
};

// Reads the next raw line: one chunk at the stream's position, cut after
// the first LF or, for a chunk without one, at the last character boundary
// (so that no character is split between two lines); the stream then
// stands just after the line. `scratch` holds the chunk when the stream
// cannot lend its own buffer. False when nothing could be read.
bool ReadRawTextLine(TStream& stream, std::uint8_t encoding, int codePage, TRawTextLine& line, std::string& scratch);
// Raw lines one after another, cut as ReadRawTextLine cuts them. From a
// TReadBufferStream with 8-bit text the lines are cut inside the stream's
// buffer, with no stream call per line (a long captured file has millions
// of lines). The stream's own position is brought up to date only when the
// buffer is refilled and at the end; until then Position() is the reader's
// and the stream must not be used otherwise.
class TRawLineReader {
 public:
  TRawLineReader(TStream& stream, std::uint8_t encoding, int codePage);
  // Leaves the stream at Position().
  ~TRawLineReader();
  TRawLineReader(const TRawLineReader&) = delete;
  TRawLineReader& operator=(const TRawLineReader&) = delete;

  // The next line; false when nothing could be read.
  bool Next(TRawTextLine& line);
  // Where the next line starts.
  int64_t Position() const { return buffered_ ? base_ + int64_t(at_) : stream_.Position(); }
  void SetPosition(int64_t position);
  // The bytes already in memory from Position() on; empty when there is no
  // buffer to look into.
  std::string_view Ahead() const;

 private:
  void Refill();

  TStream& stream_;
  TReadBufferStream* buffered_ = nullptr;
  std::uint8_t encoding_;
  int codePage_;
  std::string scratch_;
  // The buffered bytes from base_ on, and the next line's place in them.
  std::string_view view_;
  int64_t base_ = 0;
  std::size_t at_ = 0;
  bool toEnd_ = false;
};

// Decodes a line's text bytes into `line` as ReadTextLine gives them (a
// leading U+FEFF or U+00FF removed).
void DecodeLineText(std::string_view bytes, std::uint8_t encoding, int codePage, std::u16string& line);
// The line ReadTextLine gives for a raw line, into `line` (its storage
// reused, so that a page of lines needs no new strings).
void TextLineFromRaw(const TRawTextLine& raw, std::uint8_t encoding, int codePage, bool stripCR, std::u16string& line);
// Decodes raw bytes of the encoding (ANSI in `codePage`) into `text`.
void DecodeRawText(std::string_view bytes, std::uint8_t encoding, int codePage, std::u16string& text);
// Bytes per code unit of an encoding: 2 for UTF-16, else 1.
inline std::size_t EncodingUnitSize(std::uint8_t encoding) {
  return encoding == kEncodingUtf16LE || encoding == kEncodingUtf16BE ? 2 : 1;
}
// The code unit at a byte offset of raw text.
inline char16_t RawUnit(std::string_view bytes, std::size_t offset, std::uint8_t encoding) {
  const auto a = static_cast<unsigned char>(bytes[offset]);
  if (EncodingUnitSize(encoding) == 1) return a;
  const auto b = static_cast<unsigned char>(bytes[offset + 1]);
  return encoding == kEncodingUtf16BE ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
}

// The text bytes of a raw line that ends in LF, cut as RawLineText cuts.
std::string_view RawLineTextWithFeed(const TRawTextLine& raw, std::uint8_t encoding, bool stripCR);
// The text bytes of a raw line: without its LF and, with stripCR, without
// the CRs at its start and end. The common line, 8-bit and ending in
// CR LF, is cut here without a call.
inline std::string_view RawLineText(const TRawTextLine& raw, std::uint8_t encoding, bool stripCR) {
  if (!raw.HasLineFeed) return raw.Bytes;
  const std::string_view bytes = raw.Bytes;
  if (EncodingUnitSize(encoding) == 1 && bytes.size() >= 3 && bytes[0] != '\r' && bytes[bytes.size() - 3] != '\r')
    return bytes.substr(0, bytes.size() - (stripCR && bytes[bytes.size() - 2] == '\r' ? 2 : 1));
  return RawLineTextWithFeed(raw, encoding, stripCR);
}

}  // namespace plenor
