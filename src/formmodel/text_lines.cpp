#include "formmodel/text_lines.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "formmodel/read_buffer_stream.h"
#include "platform/codepage/charset.h"
#include "platform/codepage/codepage.h"

namespace plenor {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsWide(std::uint8_t encoding) { return encoding == kEncodingUtf16LE || encoding == kEncodingUtf16BE; }

bool IsUtf8(std::uint8_t encoding, int codePage) {
  return encoding == kEncodingUtf8 || (!IsWide(encoding) && codePage == kCodePageUtf8);
}

// Where a chunk without LF may end so that no character is cut in two:
// before a high surrogate, an incomplete UTF-8 sequence or a lone lead
// byte at its end.
std::size_t CharacterBoundary(std::string_view chunk, std::uint8_t encoding, int codePage) {
  const std::size_t n = chunk.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(chunk[i]); };
  if (IsWide(encoding)) {
    if (n >= 2 && IsHighSurrogate(RawUnit(chunk, n - 2, encoding))) return n - 2;
    return n;
  }
  if (IsUtf8(encoding, codePage)) {
    std::size_t k = n;
    std::size_t continuation = 0;
    while (k > 0 && continuation < 3 && (byte(k - 1) & 0xC0) == 0x80) {
      --k;
      ++continuation;
    }
    if (k == 0) return n;
    const unsigned char lead = byte(k - 1);
    const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length > continuation + 1 ? k - 1 : n;
  }
  if (IsDoubleByteCodePage(codePage)) {
    std::size_t i = 0;
    while (i < n) {
      if (!IsLeadByte(codePage, byte(i))) {
        ++i;
      } else if (i + 1 >= n) {
        return i;
      } else {
        i += 2;
      }
    }
  }
  return n;
}

void DecodeUtf16(std::string_view bytes, std::uint8_t encoding, std::u16string& out) {
  out.clear();
  out.reserve(bytes.size() / 2 + 1);
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = RawUnit(bytes, 2 * i, encoding);
    if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(RawUnit(bytes, 2 * i + 2, encoding))) {
      out.push_back(u);
      out.push_back(RawUnit(bytes, 2 * i + 2, encoding));
      ++i;
    } else {
      out.push_back(IsHighSurrogate(u) || IsLowSurrogate(u) ? kReplacement : u);
    }
  }
  if (bytes.size() % 2 != 0) out.push_back(kReplacement);
}

bool IsCombining(const TLanguageAccents& row, char16_t c) { return row.CombiningChars.find(c) != std::u16string::npos; }

// Code units of the character at i: 2 for a surrogate pair.
std::size_t CharLength(std::u16string_view line, std::size_t i) {
  return IsHighSurrogate(line[i]) && i + 1 < line.size() && IsLowSurrogate(line[i + 1]) ? 2 : 1;
}

// The range is tested on the first code unit, as the table was made for
// them: a character beyond the 16-bit range (its first unit a surrogate)
// is double-width like every code from 10000 up.
bool IsDoubleWidth(const TLanguageAccents& row, char16_t unit) {
  return row.DoubleWidthHigh > 0 && unit >= row.DoubleWidthLow && unit <= row.DoubleWidthHigh;
}

}  // namespace

TLanguageTable InitLanguageTable() {
  TLanguageTable table;
  std::u16string thai = u"\u0E31";
  for (char16_t c = 0x0E34; c <= 0x0E3A; ++c) thai.push_back(c);
  for (char16_t c = 0x0E47; c <= 0x0E4D; ++c) thai.push_back(c);
  table[ltDefault] = {u"", 0, 0, 0};
  table[ltThai] = {thai, 0, 0, 222};
  table[ltJapanese] = {u"", 10000, 99999, 128};
  table[ltChinese] = {u"", 10000, 99999, 136};
  table[ltKorean] = {u"", 10000, 99999, 129};
  return table;
}

const TLanguageTable& LanguageTable() {
  static const TLanguageTable table = InitLanguageTable();
  return table;
}

const TLanguageAccents& LanguageAccents(TLanguageType language) {
  return LanguageTable()[language <= ltKorean ? language : ltDefault];
}

std::uint8_t DetectTextEncoding(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t remaining = stream.Size() - start;
  unsigned char mark[3] = {0, 0, 0};
  if (remaining >= 2 && stream.Read(mark, 2) == 2) {
    if (mark[0] == 0xFF && mark[1] == 0xFE) return kEncodingUtf16LE;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return kEncodingUtf16BE;
  }
  stream.SetPosition(start);
  if (remaining >= 3 && stream.Read(mark, 3) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return kEncodingUtf8;
  stream.SetPosition(start);
  return kEncodingAnsi;
}

bool ReadRawTextLine(TStream& stream, std::uint8_t encoding, int codePage, TRawTextLine& line, std::string& scratch) {
  line = {};
  const std::size_t chunk = IsWide(encoding) ? kWideChunkBytes : kNarrowChunkBytes;
  std::string_view view;
  auto* buffered = typeid(stream) == typeid(TReadBufferStream) ? static_cast<TReadBufferStream*>(&stream) : nullptr;
  if (buffered) {
    view = buffered->Peek(chunk);
  } else {
    scratch.resize(chunk);
    const int64_t n = stream.Read(scratch.data(), int64_t(chunk));
    if (n <= 0 || n > int64_t(chunk)) return false;
    view = std::string_view(scratch.data(), std::size_t(n));
  }
  if (view.empty()) return false;

  std::size_t end = view.size();
  if (IsWide(encoding)) {
    for (std::size_t i = 0; i + 1 < view.size(); i += 2) {
      if (RawUnit(view, i, encoding) == u'\n') {
        end = i + 2;
        line.HasLineFeed = true;
        break;
      }
    }
  } else if (const void* lf = std::memchr(view.data(), '\n', view.size())) {
    end = std::size_t(static_cast<const char*>(lf) - view.data()) + 1;
    line.HasLineFeed = true;
  }
  // A full chunk without LF continues in the next read: it ends on a
  // character boundary. A short one is the end of the stream.
  if (!line.HasLineFeed && view.size() == chunk) end = CharacterBoundary(view, encoding, codePage);
  line.Bytes = view.substr(0, end);

  if (buffered)
    buffered->Seek(int64_t(end), TSeekOrigin::soCurrent);
  else if (end != view.size())
    stream.Seek(int64_t(end) - int64_t(view.size()), TSeekOrigin::soCurrent);
  return true;
}

TRawLineReader::TRawLineReader(TStream& stream, std::uint8_t encoding, int codePage)
    : stream_(stream), encoding_(encoding), codePage_(codePage) {
  if (typeid(stream) == typeid(TReadBufferStream) && !IsWide(encoding)) {
    auto* buffered = static_cast<TReadBufferStream*>(&stream);
    if (buffered->BufferSize() >= kNarrowChunkBytes) {
      buffered_ = buffered;
      base_ = buffered->Position();
    }
  }
}

TRawLineReader::~TRawLineReader() {
  if (buffered_) buffered_->SetPosition(Position());
}

void TRawLineReader::Refill() {
  buffered_->SetPosition(base_ + int64_t(at_));
  base_ += int64_t(at_);
  at_ = 0;
  // What the stream holds already serves, so that a page read after the
  // one before it reads nothing again; the stream reads only when that is
  // less than a chunk short of the end.
  view_ = buffered_->Buffered();
  toEnd_ = !view_.empty() && buffered_->BufferReachesEnd();
  if (view_.size() < kNarrowChunkBytes && !toEnd_) {
    view_ = buffered_->Peek(buffered_->BufferSize());
    toEnd_ = buffered_->BufferReachesEnd();
  }
}

bool TRawLineReader::Next(TRawTextLine& line) {
  if (!buffered_) return ReadRawTextLine(stream_, encoding_, codePage_, line, scratch_);
  // A line that may go on beyond the buffer is cut after a refill; a
  // buffer that holds less than one chunk from its start holds all there
  // is, as a chunk read from the stream would.
  std::size_t left = view_.size() - at_;
  if (left < kNarrowChunkBytes && !(toEnd_ && left > 0)) {
    Refill();
    left = view_.size();
    if (left == 0) {
      line = {};
      return false;
    }
  }
  const char* start = view_.data() + at_;
  const std::size_t length = std::min(left, kNarrowChunkBytes);
  std::size_t end = length;
  line.HasLineFeed = false;
  if (const void* lf = std::memchr(start, '\n', length)) {
    end = std::size_t(static_cast<const char*>(lf) - start) + 1;
    line.HasLineFeed = true;
  } else if (length == kNarrowChunkBytes) {
    end = CharacterBoundary(std::string_view(start, length), encoding_, codePage_);
  }
  line.Bytes = std::string_view(start, end);
  at_ += end;
  return true;
}

void TRawLineReader::SetPosition(int64_t position) {
  if (!buffered_) return stream_.SetPosition(position);
  if (position >= base_ && position <= base_ + int64_t(view_.size())) {
    at_ = std::size_t(position - base_);
  } else {
    base_ = position;
    at_ = 0;
    view_ = {};
    toEnd_ = false;
  }
}

std::string_view TRawLineReader::Ahead() const { return buffered_ ? view_.substr(at_) : std::string_view(); }

void DecodeRawText(std::string_view bytes, std::uint8_t encoding, int codePage, std::u16string& text) {
  if (bytes.empty())
    text.clear();
  else if (IsWide(encoding))
    DecodeUtf16(bytes, encoding, text);
  else if (encoding == kEncodingUtf8)
    Utf8ToWideInto(bytes, text);
  else
    AnsiToWideInto(bytes, codePage, text);
}

std::string_view RawLineTextWithFeed(const TRawTextLine& raw, std::uint8_t encoding, bool stripCR) {
  std::string_view bytes = raw.Bytes;
  const std::size_t unit = EncodingUnitSize(encoding);
  bytes.remove_suffix(unit);
  if (stripCR) {
    while (!bytes.empty() && RawUnit(bytes, 0, encoding) == u'\r') bytes.remove_prefix(unit);
    while (bytes.size() >= unit && RawUnit(bytes, bytes.size() - unit, encoding) == u'\r') bytes.remove_suffix(unit);
  }
  return bytes;
}

void DecodeLineText(std::string_view bytes, std::uint8_t encoding, int codePage, std::u16string& line) {
  DecodeRawText(bytes, encoding, codePage, line);
  // Page 1 begins before the byte-order mark, and U+00FF is the attribute
  // marker's byte, which never starts a line's text.
  if (!line.empty() && (line[0] == u'\uFEFF' || line[0] == u'\u00FF')) line.erase(0, 1);
}

void TextLineFromRaw(const TRawTextLine& raw, std::uint8_t encoding, int codePage, bool stripCR, std::u16string& line) {
  DecodeLineText(RawLineText(raw, encoding, stripCR), encoding, codePage, line);
}

bool ReadTextLine(TStream& stream, std::uint8_t encoding, std::uint8_t charset, bool stripCR, std::u16string& line) {
  line.clear();
  const int codePage = CodePageOfCharset(charset);
  TRawTextLine raw;
  std::string scratch;
  if (!ReadRawTextLine(stream, encoding, codePage, raw, scratch)) return false;
  TextLineFromRaw(raw, encoding, codePage, stripCR, line);
  return true;
}

bool ScanTextLine(TStream& stream, std::uint8_t encoding, std::uint8_t charset, std::u16string& line) {
  line.clear();
  const int codePage = CodePageOfCharset(charset);
  TRawTextLine raw;
  std::string scratch;
  if (!ReadRawTextLine(stream, encoding, codePage, raw, scratch)) return false;
  DecodeRawText(raw.Bytes, encoding, codePage, line);
  return true;
}

void DecodeCharsetText(std::string_view text, std::uint8_t charset, std::u16string& wide) {
  DecodeRawText(text, kEncodingAnsi, CodePageOfCharset(charset), wide);
}

int CharacterCells(std::u16string_view line, std::size_t index, TLanguageType language) {
  const TLanguageAccents& row = LanguageAccents(language);
  const char16_t c = line[index];
  if (!row.CombiningChars.empty()) return IsCombining(row, c) ? 0 : 1;
  if (row.DoubleWidthHigh <= 0) return 1;
  if (IsLowSurrogate(c) && index > 0 && IsHighSurrogate(line[index - 1])) return 0;
  return IsDoubleWidth(row, c) ? 2 : 1;
}

void CopyTextCells(std::u16string_view line, int first, int last, std::u16string& text, TLanguageType language,
                   int flags) {
  text.clear();
  if (first < 1) first = 1;
  const TLanguageAccents& row = LanguageAccents(language);
  const std::size_t n = line.size();
  if (!row.CombiningChars.empty()) {
    int counter = 1;
    bool lastCopied = false;
    std::size_t i = 0;
    for (; i < n && counter < last; ++i) {
      if (!IsCombining(row, line[i])) ++counter;
      lastCopied = counter > first;
      if (lastCopied) text.push_back(line[i]);
    }
    // Marks that follow the last base character copied belong to it.
    for (int k = 0; lastCopied && k < 2 && i < n && IsCombining(row, line[i]); ++k, ++i) text.push_back(line[i]);
  } else if (row.DoubleWidthHigh > 0) {
    int cell = 1;
    std::size_t i = 0;
    while (i < n && cell < last) {
      const std::size_t length = CharLength(line, i);
      if (cell >= first) text.append(line.substr(i, length));
      cell += IsDoubleWidth(row, line[i]) ? 2 : 1;
      i += length;
    }
  } else if (last > first && std::size_t(first) <= n) {
    text.assign(line.substr(std::size_t(first) - 1, std::size_t(last - first)));
  }

  if (flags & 1) {
    std::size_t a = 0, b = text.size();
    while (a < b && text[a] < 33) ++a;
    while (b > a && text[b - 1] < 33) --b;
    text = text.substr(a, b - a);
  }
  if (flags & 0xF0)
    for (char16_t& c : text)
      if (c < 31) c = u' ';
}

int CharIndexToCell(std::u16string_view line, int charIndex, TLanguageType language) {
  const TLanguageAccents& row = LanguageAccents(language);
  if (row.CombiningChars.empty() && row.DoubleWidthHigh <= 0) return charIndex;
  const std::size_t before = std::min(line.size(), std::size_t(std::max(charIndex - 1, 0)));
  int cell = 1;
  for (std::size_t i = 0; i < before; ++i) cell += CharacterCells(line, i, language);
  return cell;
}

}  // namespace plenor
