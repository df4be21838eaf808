#include "pdf/work_buffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/colors/colors.h"

namespace plenor {

namespace {

constexpr int kSignificant = 7;
// Room for the longest number: 309 integer digits of a double, sign,
// point and 15 decimals.
constexpr std::size_t kNumberRoom = 340;

// Writes x with at most 7 significant digits and at most `decimals`
// decimals (exactly `decimals` with `keepZeros`, else without trailing
// zeros) into `out`; answers the length. Ties round to even: to_chars
// rounds the exact binary value.
// Exact powers of ten.
constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// FormatNumber for the numbers content streams are made of: below
// 10^(6 - decimals) in magnitude every decimal asked for fits within the
// significant digits, so the text is the value rounded to a whole number
// of 10^-decimals. Answers 0 for values it leaves to FormatNumber.
std::size_t FormatShortNumber(char* out, double x, int decimals, bool keepZeros) {
  if (decimals < 0 || decimals > 6) return 0;
  const double a = std::abs(x);
  if (!(a < kPowersOfTen[6 - decimals])) return 0;
  const double scale = kPowersOfTen[decimals];
  const double p = a * scale;
  const double whole = std::floor(p);
  auto n = std::uint64_t(whole);
  if (p - whole > 0.5) {
    ++n;
  } else if (p - whole == 0.5) {
    // The product may have been rounded onto the half: its exact error
    // decides, and a true half goes to the even neighbour.
    const double error = std::fma(a, scale, -p);
    if (error > 0 || (error == 0 && n % 2 != 0)) ++n;
  }
  std::size_t length = 0;
  // A value that rounds to zero is written without its sign.
  if (x < 0 && n != 0) out[length++] = '-';
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  for (int i = 0; i < decimals; ++i, n /= 10) *--first = char('0' + n % 10);
  char* const point = first;
  do {
    *--first = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const char* last = end;
  if (!keepZeros)
    while (last > point && last[-1] == '0') --last;
  for (const char* c = first; c < point; ++c) out[length++] = *c;
  if (last > point) {
    out[length++] = '.';
    for (const char* c = point; c < last; ++c) out[length++] = *c;
  }
  return length;
}

std::size_t FormatNumber(char* out, double x, int decimals, bool keepZeros) {
  if (const std::size_t n = FormatShortNumber(out, x, decimals, keepZeros)) return n;
  if (!std::isfinite(x)) x = 0;
  decimals = std::clamp(decimals, 0, 15);
  char sci[32];
  const char* sciEnd = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific, kSignificant - 1).ptr;
  const char* e = std::find(static_cast<const char*>(sci), sciEnd, 'e');
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), sciEnd, exponent);

  std::size_t n = 0;
  int used = 0;  // decimals written
  if (exponent >= kSignificant) {
    // More integer digits than significant ones: the rounded digits, then zeros.
    const char* m = sci;
    if (*m == '-') out[n++] = *m++;
    out[n++] = m[0];
    for (int i = 2; i <= kSignificant; ++i) out[n++] = m[i];
    for (int i = kSignificant - 1; i < exponent; ++i) out[n++] = '0';
  } else {
    used = std::min(decimals, kSignificant - 1 - exponent);
    n = std::size_t(std::to_chars(out, out + kNumberRoom, x, std::chars_format::fixed, used).ptr - out);
  }
  if (keepZeros) {
    if (used < decimals) {
      if (used == 0) out[n++] = '.';
      for (int i = used; i < decimals; ++i) out[n++] = '0';
    }
  } else if (used > 0) {
    while (out[n - 1] == '0') --n;
    if (out[n - 1] == '.') --n;
  }
  // A negative value that rounds to zero is written without its sign.
  if (out[0] == '-' && std::all_of(out + 1, out + n, [](char c) { return c == '0' || c == '.'; })) {
    std::memmove(out, out + 1, --n);
  }
  return n;
}

// The two-character escape of c inside a PDF string; empty when c stands
// as it is.
std::string_view Escape(char c) {
  switch (c) {
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '(': return "\\(";
    case ')': return "\\)";
    case '\\': return "\\\\";
    default: return {};
  }
}

}  // namespace

TPxPDFDeviceWorkBuffer::TPxPDFDeviceWorkBuffer(std::size_t capacity, const TPxDevModes* ownerModes)
    : data_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)),
      modes_(ownerModes) {}

void TPxPDFDeviceWorkBuffer::EnsureSpace(std::size_t n) {
  if (n + length_ < capacity_) return;
  std::size_t growth = n;
  if (n < growth_) {
    growth = growth_;
    growth_ *= 2;
  }
  const std::size_t capacity = length_ + growth;
  std::unique_ptr<char[]> data(new char[capacity]);
  std::memcpy(data.get(), data_.get(), length_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void TPxPDFDeviceWorkBuffer::Put(const char* text, std::size_t n) {
  if (n == 0) return;
  EnsureSpace(n);
  std::memcpy(data_.get() + length_, text, n);
  length_ += n;
}

void TPxPDFDeviceWorkBuffer::AppendText(std::string_view text) { Put(text.data(), text.size()); }

void TPxPDFDeviceWorkBuffer::AppendFloat(int decimals, bool noBlank, double x) {
  char out[kNumberRoom + 1];
  std::size_t n = FormatNumber(out, x, decimals, false);
  if (!noBlank) out[n++] = ' ';
  Put(out, n);
}

void TPxPDFDeviceWorkBuffer::AppendScaled(double x) {
  if (divisor_ != 0 && divisor_ != 1) x /= divisor_;
  AppendFloat(3, false, x);
}

void TPxPDFDeviceWorkBuffer::AppendInt(std::int64_t n) {
  if (divisor_ > 1)
    AppendFloat(1, false, double(n) / divisor_);
  else
    AppendDigits(n, true);
}

void TPxPDFDeviceWorkBuffer::AppendDigits(std::int64_t n, bool blank) {
  char out[24];
  std::size_t len = std::size_t(std::to_chars(out, out + 22, n).ptr - out);
  if (blank) out[len++] = ' ';
  Put(out, len);
}

void TPxPDFDeviceWorkBuffer::AppendNumbers(std::span<const double> values, int decimals) {
  char out[kNumberRoom + 2];
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::size_t n = 0;
    if (i > 0) out[n++] = ' ';
    const double v = values[i];
    if (v == 0 || !std::isfinite(v))
      out[n++] = '0';
    else if (v == 1)
      out[n++] = '1';
    else
      n += FormatNumber(out + n, v, decimals, true);
    Put(out, n);
  }
}

void TPxPDFDeviceWorkBuffer::AppendEscaped(std::string_view text) {
  EnsureSpace(text.size() * 2);
  for (const char& c : text) {
    const std::string_view escape = Escape(c);
    if (escape.empty())
      Put(&c, 1);
    else
      AppendText(escape);
  }
}

void TPxPDFDeviceWorkBuffer::AppendColour(COLORREF colour, TPxColourSlot& slot, int kind, std::string_view suffix) {
  if (modes_ && modes_->Has(wpConvertColorsToCMYK) && slot.model != 2) slot.model = -2;
  const std::uint32_t rgb = ColorToRGB(TColor(colour));
  const double r = (rgb & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = ((rgb >> 16) & 0xFF) / 255.0;
  if (slot.model == -2) {
    double c = 1 - r, m = 1 - g, y = 1 - b;
    const double k = std::min({1.0, c, m, y});
    if (k != 1) {
      c = (c - k) / (1 - k), m = (m - k) / (1 - k), y = (y - k) / (1 - k);
    } else {
      c = m = y = 0;
    }
    slot.c[0] = float(c), slot.c[1] = float(m), slot.c[2] = float(y), slot.c[3] = float(k);
  } else if (slot.model == -3) {
    slot.c[0] = float(r), slot.c[1] = float(g), slot.c[2] = float(b), slot.c[3] = float(std::min({r, g, b}));
  }
  const double drawing[3] = {r, g, b};
  if (!suffix.empty()) {
    AppendNumbers(drawing, 3);
    AppendText(suffix);
    return;
  }
  static constexpr std::string_view kStroke[4] = {"RG", "RG", "K", "G"}, kFill[4] = {"rg", "rg", "k", "g"};
  const int model = std::abs(slot.model);
  const int form = model >= 1 && model <= 3 ? model : 0;
  const std::string_view op = kind == kStrokeColour ? kStroke[form] : kind == kFillColour ? kFill[form] : "";
  const double components[4] = {slot.c[0], slot.c[1], slot.c[2], slot.c[3]};
  if (form == 1 || form == 2) {
    AppendNumbers(std::span(components, std::size_t(form == 1 ? 3 : 4)), 3);
  } else if (form == 3) {
    AppendNumbers(std::span(components, 1), 3);
  } else if ((rgb & 0xFFFFFF) == 0) {
    // Black as gray.
    AppendText(" 0");
    if (!op.empty()) {
      AppendText(" ");
      AppendText(kind == kStrokeColour ? "G" : "g");
    }
    AppendText(" ");
    return;
  } else {
    AppendNumbers(drawing, 3);
  }
  AppendText(" ");
  if (!op.empty()) {
    AppendText(op);
    AppendText(" ");
  }
}

void TPxPDFDeviceWorkBuffer::Mark(int mode) {
  switch (mode) {
    case 1:
      markState_ = 1;
      markPosition_ = length_;
      held_.clear();
      break;
    case 2:
      if (markState_ == 1 && markPosition_ <= length_) {
        held_.assign(data_.get() + markPosition_, length_ - markPosition_);
        length_ = markPosition_;
        markState_ = 2;
      }
      break;
    case 0:
      if (markState_ == 2) {
        const std::string held = std::move(held_);
        held_.clear();
        AppendText(held);
      }
      markState_ = 0;
      break;
    case 3:
      held_.clear();
      markState_ = 0;
      break;
  }
}

void TPxPDFDeviceWorkBuffer::FlushTo(TStream& stream) {
  Mark(0);
  if (length_ > 0) stream.WriteBuffer(data_.get(), std::int64_t(length_));
}

void TPxPDFDeviceWorkBuffer::Clear() {
  length_ = 0;
  growth_ = 256;
  markState_ = 0;
  markPosition_ = 0;
  held_.clear();
}

std::string FormatPDFNumber3(double value) {
  char out[kNumberRoom + 1];
  return std::string(out, FormatNumber(out, value, 3, true));
}

std::string FormatPDFNumber(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  if (value == 1) return "1";
  if (value == std::trunc(value) && std::abs(value) < 1e15) return std::to_string(std::int64_t(value));
  return FormatPDFNumber3(value);
}

std::string EscapePdfString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const std::string_view escape = Escape(c);
    if (!escape.empty()) {
      out += escape;
    } else if (u < 32 || u > 127) {
      const char octal[4] = {'\\', char('0' + (u >> 6)), char('0' + ((u >> 3) & 7)), char('0' + (u & 7))};
      out.append(octal, 4);
    } else {
      out += c;
    }
  }
  return out;
}

void SwapBytes(std::u16string& text, std::size_t count) {
  count = std::min(count, text.size());
  for (std::size_t i = 0; i < count; ++i) text[i] = char16_t((text[i] >> 8) | (text[i] << 8));
}

}  // namespace plenor
