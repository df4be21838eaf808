#include "foundation/app_strings.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace plenor {

namespace {

// Upper-case table of the ANSI code page: ASCII letters always, and the
// accented letters of code page 1252 when that is the process's code page.
// Double-byte code pages fold ASCII only, so lead and trail bytes stay intact.
std::array<unsigned char, 256> UpperTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 32);
  if (AnsiCodePage() == kCodePageWestern) {
    for (int c = 0xE0; c <= 0xFE; ++c) {
      if (c != 0xF7) table[c] = static_cast<unsigned char>(c - 32);
    }
    table[0x9A] = 0x8A;
    table[0x9C] = 0x8C;
    table[0x9E] = 0x8E;
    table[0xFF] = 0x9F;
  }
  return table;
}

// 0-based position of search in text from start, ignoring case; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view search, size_t start,
                  const std::array<unsigned char, 256>& upper) {
  if (search.empty() || search.size() > text.size()) return std::string_view::npos;
  for (size_t i = start; i + search.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < search.size() && upper[static_cast<unsigned char>(text[i + k])] ==
                                    upper[static_cast<unsigned char>(search[k])]) {
      ++k;
    }
    if (k == search.size()) return i;
  }
  return std::string_view::npos;
}

size_t FindCase(std::string_view text, std::string_view search, size_t start) {
  if (search.empty()) return std::string_view::npos;
  return text.find(search, start);
}

template <typename Char>
std::basic_string<Char> CutAt(std::basic_string<Char>& text, size_t pos, size_t delimiterSize, bool keepWhole) {
  if (pos == std::basic_string<Char>::npos) {
    if (!keepWhole) return {};
    return std::exchange(text, std::basic_string<Char>());
  }
  std::basic_string<Char> head = text.substr(0, pos);
  text.erase(0, pos + delimiterSize);
  return head;
}

template <typename Char>
std::basic_string<Char> ReplaceAll(std::basic_string_view<Char> text, std::basic_string_view<Char> search,
                                   std::basic_string_view<Char> replacement) {
  if (search.empty()) return std::basic_string<Char>(text);
  std::basic_string<Char> out;
  size_t from = 0;
  for (size_t pos = text.find(search); pos != text.npos; pos = text.find(search, from)) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + search.size();
  }
  out.append(text.substr(from));
  return out;
}

template <typename Char>
std::basic_string<Char> Pad(std::basic_string_view<Char> text, int length, int side, Char character) {
  std::basic_string<Char> out(text);
  if (length <= 0 || out.size() >= static_cast<size_t>(length)) return out;
  size_t missing = static_cast<size_t>(length) - out.size();
  if (side == 1) out.append(missing, character);
  else out.insert(0, missing, character);
  return out;
}

template <typename Char>
std::basic_string<Char> Trim(std::basic_string_view<Char> text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<std::make_unsigned_t<Char>>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<std::make_unsigned_t<Char>>(text[end - 1]) <= ' ') --end;
  return std::basic_string<Char>(text.substr(begin, end - begin));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal with optional sign, or hexadecimal after "$" or "0x", as the
// platform's integer conversion reads them; surrounding blanks ignored.
bool TryParseInt64(std::string_view text, std::int64_t& value) {
  std::string s = Trim(text);
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  if (v.starts_with("$")) {
    base = 16;
    v.remove_prefix(1);
  } else if (v.starts_with("0x") || v.starts_with("0X")) {
    base = 16;
    v.remove_prefix(2);
  }
  if (v.empty()) return false;
  std::uint64_t magnitude = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), magnitude, base);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return false;
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string FormatNumber(std::int64_t number, size_t width) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

bool EndsInDigit(std::string_view text) { return !text.empty() && IsDigit(text.back()); }

// Stored = (plain xor kScrambleXor) + kScrambleAdd, per byte, modulo 256.
constexpr unsigned char kScrambleXor = 0x5A;
constexpr unsigned char kScrambleAdd = 0x07;

}  // namespace

std::string CutAtText(std::string& text, std::string_view delimiter, bool keepWhole) {
  return CutAt(text, FindCase(text, delimiter, 0), delimiter.size(), keepWhole);
}

std::string CutAtTextNoCase(std::string& text, std::string_view delimiter, bool keepWhole) {
  return CutAt(text, FindNoCase(text, delimiter, 0, UpperTable()), delimiter.size(), keepWhole);
}

std::string CutAtUndoubledText(std::string& text, std::string_view delimiter, bool keepWhole) {
  if (delimiter.empty()) return CutAt(text, std::string::npos, 0, keepWhole);
  std::string head;
  size_t from = 0;
  for (;;) {
    size_t pos = text.find(delimiter, from);
    if (pos == std::string::npos) break;
    size_t after = pos + delimiter.size();
    if (text.compare(after, delimiter.size(), delimiter) == 0) {
      head.append(text, from, after + delimiter.size() - from);  // kept doubled
      from = after + delimiter.size();
      continue;
    }
    head.append(text, from, pos - from);
    text.erase(0, after);
    return head;
  }
  if (keepWhole) {
    head.append(text, from);
    text.clear();
  } else {
    text.erase(0, from);
  }
  return head;
}

std::string ReplaceText(std::string_view text, std::string_view search, std::string_view replacement) {
  return ReplaceAll(text, search, replacement);
}

std::string ReplaceTextNoCase(std::string_view text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return std::string(text);
  auto upper = UpperTable();
  std::string out;
  size_t from = 0;
  for (size_t pos = FindNoCase(text, search, 0, upper); pos != std::string_view::npos;
       pos = FindNoCase(text, search, from, upper)) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + search.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string ReplaceCharByText(std::string_view text, char character, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == character) out.append(replacement);
    else out.push_back(c);
  }
  return out;
}

std::string ReplaceCharOutsideQuotes(std::string_view text, std::string_view replacement, char character) {
  std::string trimmed = Trim(text);
  std::string out;
  bool inQuotes = false;
  for (char c : trimmed) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == character && !inQuotes) {
      out.append(replacement);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

std::string PadText(std::string_view text, int length, int side, char character) {
  return Pad(text, length, side, character);
}

std::string LeftText(std::string_view text, int count) {
  if (count <= 0) return {};
  return std::string(text.substr(0, static_cast<size_t>(count)));
}

std::string RightText(std::string_view text, int count) {
  if (count <= 0) return {};
  size_t n = std::min(text.size(), static_cast<size_t>(count));
  return std::string(text.substr(text.size() - n));
}

int PosNoCase(std::string_view search, std::string_view text) {
  size_t pos = FindNoCase(text, search, 0, UpperTable());
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos + 1);
}

std::string UnquoteText(std::string_view text) {
  size_t first = text.find('"');
  if (first == std::string_view::npos) return std::string(text);
  size_t second = text.find('"', first + 1);
  if (second != std::string_view::npos) return std::string(text.substr(first + 1, second - first - 1));
  if (first + 1 < text.size()) return std::string(text.substr(first + 1));
  return std::string(text.substr(0, first));
}

std::string MakeSqlSafeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') out += "''";
    else if (c == '[') out += '(';
    else if (c == ']') out += ')';
    else out += c;
  }
  return out;
}

int StrToIntInRange(std::string_view text, int minimum, int maximum, int def) {
  std::int64_t value = 0;
  if (!TryParseInt64(text, value) || value < minimum || value > maximum) return def;
  return static_cast<int>(value);
}

std::string ValueInList(std::string_view value, std::string_view list, std::string_view def) {
  std::string needle = ";" + std::string(value) + ";";
  std::string haystack = ";" + std::string(list) + ";";
  if (FindNoCase(haystack, needle, 0, UpperTable()) != std::string_view::npos) return std::string(value);
  return std::string(def);
}

std::string ExtractFileNameNoExt(std::string_view path) {
  return ChangeFileExt(ExtractFileName(path), "");
}

int LastNonDigitPos(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i) {
    if (!IsDigit(text[i - 1])) return static_cast<int>(i);
  }
  return 0;
}

std::string IncrementTrailingNumber(std::string_view text, int splitPos, std::int64_t limit) {
  std::string_view head = text, tail = text;
  if (splitPos > 0) {
    size_t split = std::min(text.size(), static_cast<size_t>(splitPos));
    head = text.substr(0, split);
    tail = text.substr(split);
  }
  std::int64_t number = 0;
  if (!TryParseInt64(tail, number)) number = 0;
  std::int64_t next = number < std::numeric_limits<std::int64_t>::max() ? number + 1 : number;
  if (next > limit) next = 0;
  return std::string(head) + FormatNumber(next, tail.size());
}

std::string NextNumberedFileName(std::string_view fileName, std::int64_t limit) {
  std::string folder = ExtractFilePath(fileName);
  std::string name = ExtractFileName(fileName);
  std::string ext = ExtractFileExt(name);
  std::string base = name.substr(0, name.size() - ext.size());
  int baseSplit = LastNonDigitPos(base);
  if (EndsInDigit(base) && baseSplit > 0) return folder + IncrementTrailingNumber(base, baseSplit, limit) + ext;
  int extSplit = LastNonDigitPos(ext);
  if (EndsInDigit(ext) && extSplit > 0) return folder + base + IncrementTrailingNumber(ext, extSplit, limit);
  return folder + IncrementTrailingNumber(base, baseSplit, limit) + ext;
}

std::string UnscrambleText(std::string_view stored) {
  std::string out(stored);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    c = static_cast<char>(static_cast<unsigned char>(b - kScrambleAdd) ^ kScrambleXor);
  }
  return out;
}

std::string ScrambleText(std::string_view plain) {
  std::string out(plain);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    c = static_cast<char>(static_cast<unsigned char>((b ^ kScrambleXor) + kScrambleAdd));
  }
  return out;
}

std::u16string WideCutAtText(std::u16string& text, std::u16string_view delimiter, bool keepWhole) {
  size_t pos = delimiter.empty() ? std::u16string::npos : text.find(delimiter);
  return CutAt(text, pos, delimiter.size(), keepWhole);
}

std::u16string WideReplaceText(std::u16string_view text, std::u16string_view search, std::u16string_view replacement) {
  return ReplaceAll(text, search, replacement);
}

std::u16string WidePadText(std::u16string_view text, int length, int side, char16_t character) {
  return Pad(text, length, side, character);
}

std::u16string WideRemoveSpaces(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u' ') out.push_back(c);
  }
  return out;
}

std::u16string WideControlCharsToBlanks(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c < 31) c = u' ';
  }
  return out;
}

std::u16string WideFileNameNoExt(std::u16string_view path) {
  size_t slash = path.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.find(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return Trim(name);
}

}  // namespace plenor
