#pragma once
// Small helpers shared by the image formats, transforms and viewers:
// progress reporting, safe truncation, temporary files, rectangle sizes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plenor {

// Progress handler: Sender is the object at work (an image, a transform, or
// none), Percent 0 to 100.
using TPercentDoneEvent = std::function<void(void* Sender, int Percent)>;

// Percent of Position in Minimum..Maximum, clamped to 0..100 (0 for an empty
// range). The handler is called only when the value differs from
// lastPercent; callers keep the result as their next lastPercent. Without a
// handler the result is 0 and nothing is called.
// The percent alone: (Position - Minimum) * 100 div (Maximum - Minimum),
// clamped to 0..100, 0 for an empty range.
int PercentOf(int64_t position, int64_t minimum, int64_t maximum);

int ReportPercent(void* sender, int64_t position, int64_t minimum, int lastPercent, int64_t maximum,
                  const TPercentDoneEvent& event);

// A date (or time) formatted with the given pattern as the short-date (or
// long-time) format, leaving the process's settings untouched.
std::string FormatDateWith(std::string_view format, double date);
std::string FormatTimeWith(std::string_view format, double time);

// Truncation toward zero; a value that does not fit an int (or NaN) raises
// "ImMisc unit: Error in SafeTrunc.".
int SafeTrunc(double value);
int CeilValue(double value);
int FloorValue(double value);
// Value rounded to that many decimals through its decimal text form.
double RoundToDecimals(double value, int decimals);

// Creates a new empty file (mode 0600, unpredictable name) in the user's
// temporary folder: prefix + random part + extension (a "." is put in front
// of a non-empty extension without one). Returns its name; the caller deletes
// it. Raises "ImMisc.CreateTempFile.GetTempPath failed" when there is no
// temporary folder and a plain exception when the file cannot be made.
std::string CreateTempFile(std::string_view prefix, std::string_view extension);

// The path with a trailing delimiter unless it ends in one or in ':'.
std::string AddBackslash(std::string_view path);

template <class Rect>
int RectWidthIncl(const Rect& r) {
  return r.Right - r.Left + 1;
}
template <class Rect>
int RectHeightIncl(const Rect& r) {
  return r.Bottom - r.Top + 1;
}
inline int LimitInt(int value, int minValue, int maxValue) {
  return value < minValue ? minValue : (value > maxValue ? maxValue : value);
}
inline void SwapInt(int& a, int& b) {
  int t = a;
  a = b;
  b = t;
}
inline bool AllBitsSet(uint32_t value, uint32_t mask) { return (value & mask) == mask; }

}  // namespace plenor
