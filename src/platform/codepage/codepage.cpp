#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage/charset.h"

namespace plenor {
namespace {

const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageWestern: return "CP1252";
    case kCodePageThai: return "CP874";
    case kCodePageJapanese: return "CP932";
    case kCodePageChinese: return "CP936";
    case kCodePageKorean: return "CP949";
    case kCodePageChineseTraditional: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 437: return "CP437";
    case 850: return "CP850";
    case kCodePageUtf8: return "UTF-8";
    default: return nullptr;
  }
}

struct IconvHandle {
  iconv_t cd;
  explicit IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Byte <-> UTF-16 tables of one single-byte code page.
struct SingleByteTable {
  std::array<char16_t, 256> toWide{};
  std::unordered_map<char16_t, unsigned char> toByte;
  // Bytes below 0x80 decode to themselves, so ASCII runs need no lookup.
  bool asciiIdentity = false;
};

std::unique_ptr<SingleByteTable> BuildTable(int codePage) {
  IconvHandle cd("UTF-16LE", IconvName(codePage));
  if (!cd.ok()) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  for (int b = 255; b >= 0; --b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
    char16_t wide = static_cast<char16_t>(b);  // undefined bytes keep their value
    // A base letter of a code page with combining points (1255) comes
    // out only when the state is flushed.
    if (iconv(cd.cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
        iconv(cd.cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == sizeof out - 2) {
      wide = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    }
    table->toWide[b] = wide;
    table->toByte[wide] = static_cast<unsigned char>(b);  // descending loop: the lowest byte wins
  }
  table->asciiIdentity = true;
  for (int b = 0; b < 0x80; ++b) table->asciiIdentity = table->asciiIdentity && table->toWide[b] == b;
  return table;
}

const SingleByteTable* TableFor(int codePage) {
  // Tables live as long as the process: a thread may keep the last one it
  // asked for, so that line-by-line decoding takes no lock.
  thread_local int lastCodePage = 0;
  thread_local const SingleByteTable* lastTable = nullptr;
  if (lastTable && lastCodePage == codePage) return lastTable;
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<SingleByteTable>> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(codePage);
  if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
  lastCodePage = codePage;
  lastTable = it->second.get();
  return lastTable;
}

int InitialCodePage() {
  if (const char* env = std::getenv("PLENOR_CODEPAGE")) {
    int cp = std::atoi(env);
    if (IsCodePageSupported(cp)) return cp;
  }
  return kCodePageWestern;
}

std::atomic<int>& CurrentCodePage() {
  static std::atomic<int> codePage{InitialCodePage()};
  return codePage;
}

int Resolve(int codePage) { return codePage == 0 ? AnsiCodePage() : codePage; }

// Converts with iconv, replacing what cannot be converted. `replacement` is
// written in the target encoding.
std::string IconvConvert(const char* to, const char* from, std::string_view text, std::string_view replacement,
                         size_t inUnit) {
  IconvHandle cd(to, from);
  if (!cd.ok()) return std::string();
  std::string out;
  out.reserve(text.size() * 2 + 8);
  char* inPtr = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd.cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input unit and put the replacement in its place.
      size_t skip = std::min(inUnit, inLeft);
      inPtr += skip;
      inLeft -= skip;
      out.append(replacement);
    }
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd.cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, sizeof buffer - outLeft);
  return out;
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
  std::u16string result(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return result;
}

std::string ToUtf16Bytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

bool IsCodePageSupported(int codePage) {
  const char* name = IconvName(codePage);
  if (!name) return false;
  IconvHandle cd("UTF-16LE", name);
  return cd.ok();
}

int AnsiCodePage() { return CurrentCodePage().load(); }

bool SetAnsiCodePage(int codePage) {
  if (!IsCodePageSupported(codePage)) return false;
  CurrentCodePage().store(codePage);
  return true;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  Utf8ToWideInto(text, out);
  return out;
}

void Utf8ToWideInto(std::string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char c = byte(i);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    bool valid = i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string AnsiToWide(std::string_view text, int codePage) {
  std::u16string out;
  AnsiToWideInto(text, codePage, out);
  return out;
}

namespace {

// Widens text as ASCII into `out`; true when every byte lies from `lowest`
// (at most 0x7F) to 0x7F, so that the widened text is its decoding wherever
// ASCII decodes as itself. One pass, sixteen bytes at a time where the
// processor has the vector instructions: read as signed, a byte from 0x80
// up is negative, so one signed comparison with `lowest` finds both kinds
// of odd byte, and the lanes that found one stay in a register until the
// end of the text.
bool WidenAsciiInto(std::string_view text, unsigned char lowest, std::u16string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  out.resize(n);
  char16_t* wide = out.data();
  bool odd = false;
  size_t i = 0;
#if defined(__SSE2__)
  constexpr size_t kBlock = 16;
  if (n >= kBlock) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i least = _mm_set1_epi8(static_cast<char>(lowest));
    __m128i below = zero;
    auto widenBlock = [&](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      below = _mm_or_si128(below, _mm_cmplt_epi8(bytes, least));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + at), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + at + 8), _mm_unpackhi_epi8(bytes, zero));
    };
    for (; i + kBlock <= n; i += kBlock) widenBlock(i);
    // The rest as one block that ends with the text, over again what the
    // last one widened.
    if (i < n) widenBlock(n - kBlock);
    i = n;
    odd = _mm_movemask_epi8(below) != 0;
  }
#endif
  unsigned char anyHigh = 0, anyLow = 0xFF;
  for (; i < n; ++i) {
    anyHigh |= in[i];
    anyLow = std::min(anyLow, in[i]);
    wide[i] = in[i];
  }
  return !odd && anyHigh < 0x80 && anyLow >= lowest;
}

}  // namespace

void AnsiToWideInto(std::string_view text, int codePage, std::u16string& out) {
  codePage = Resolve(codePage);
  if (codePage == kCodePageUtf8) return Utf8ToWideInto(text, out);
  if (!IsDoubleByteCodePage(codePage)) {
    if (const SingleByteTable* table = TableFor(codePage)) {
      // Text is mostly ASCII: only a text with a byte from 0x80 up goes
      // through the table.
      if (table->asciiIdentity && WidenAsciiInto(text, 0, out)) return;
      const char16_t* toWide = table->toWide.data();
      const auto* in = reinterpret_cast<const unsigned char*>(text.data());
      const size_t n = text.size();
      out.resize(n);
      char16_t* wide = out.data();
      for (size_t i = 0; i < n; ++i) wide[i] = toWide[in[i]];
      return;
    }
  }
  const char* name = IconvName(codePage);
  if (!name) return AnsiToWideInto(text, kCodePageWestern, out);
  out = FromUtf16Bytes(IconvConvert("UTF-16LE", name, text, std::string("\xFD\xFF", 2), 1));
}

bool AsciiDecodesAsItself(int codePage) {
  codePage = Resolve(codePage);
  if (codePage == kCodePageUtf8) return true;
  if (IsDoubleByteCodePage(codePage)) return false;
  const SingleByteTable* table = TableFor(codePage);
  return table && table->asciiIdentity;
}

bool PrintableAsciiToWideInto(std::string_view text, std::u16string& wide) { return WidenAsciiInto(text, 32, wide); }

std::string WideToAnsi(std::u16string_view text, int codePage) {
  codePage = Resolve(codePage);
  if (codePage == kCodePageUtf8) return WideToUtf8(text);
  if (!IsDoubleByteCodePage(codePage)) {
    if (const SingleByteTable* table = TableFor(codePage)) {
      std::string out;
      out.reserve(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        auto it = table->toByte.find(text[i]);
        out.push_back(it == table->toByte.end() ? '?' : static_cast<char>(it->second));
        // A surrogate pair is one character: one '?' for both halves.
        if (it == table->toByte.end() && text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
          ++i;
        }
      }
      return out;
    }
  }
  const char* name = IconvName(codePage);
  if (!name) return WideToAnsi(text, kCodePageWestern);
  return IconvConvert(name, "UTF-16LE", ToUtf16Bytes(text), "?", 2);
}

std::string AnsiToUtf8(std::string_view text, int codePage) {
  if (Resolve(codePage) == kCodePageUtf8) return std::string(text);
  return WideToUtf8(AnsiToWide(text, codePage));
}

std::string Utf8ToAnsi(std::string_view text, int codePage) {
  if (Resolve(codePage) == kCodePageUtf8) return std::string(text);
  return WideToAnsi(Utf8ToWide(text), codePage);
}

}  // namespace plenor
