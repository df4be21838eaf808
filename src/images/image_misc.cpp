#include "images/image_misc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace plenor {

int PercentOf(int64_t position, int64_t minimum, int64_t maximum) {
  int64_t range = maximum - minimum;
  if (range <= 0) return 0;
  int64_t value = (position - minimum) * 100 / range;
  return static_cast<int>(value < 0 ? 0 : (value > 100 ? 100 : value));
}

int ReportPercent(void* sender, int64_t position, int64_t minimum, int lastPercent, int64_t maximum,
                  const TPercentDoneEvent& event) {
  if (!event) return 0;
  int percent = PercentOf(position, minimum, maximum);
  if (percent != lastPercent) event(sender, percent);
  return percent;
}

std::string FormatDateWith(std::string_view format, double date) {
  TFormatSettings settings = FormatSettings();
  settings.ShortDateFormat = std::string(format);
  return FormatDateTime("ddddd", date, settings);
}

std::string FormatTimeWith(std::string_view format, double time) {
  TFormatSettings settings = FormatSettings();
  settings.LongTimeFormat = std::string(format);
  return FormatDateTime("tt", time, settings);
}

int SafeTrunc(double value) {
  double t = std::trunc(value);
  if (!(t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX))) {
    throw Exception("ImMisc unit: Error in SafeTrunc.");
  }
  return static_cast<int>(t);
}

int CeilValue(double value) {
  int t = SafeTrunc(value);
  return value - t > 0 ? t + 1 : t;
}

int FloorValue(double value) {
  int t = SafeTrunc(value);
  return value - t < 0 ? t - 1 : t;
}

double RoundToDecimals(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  char text[400];
  std::snprintf(text, sizeof text, "%40.*f", decimals, value);
  return std::strtod(text, nullptr);
}

std::string CreateTempFile(std::string_view prefix, std::string_view extension) {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env ? AnsiFileName(std::filesystem::path(env)) : std::string("/tmp");
  if (!DirectoryExists(folder)) throw Exception("ImMisc.CreateTempFile.GetTempPath failed");
  std::string ext(extension);
  if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
  std::string name = IncludeTrailingPathDelimiter(folder) + std::string(prefix) + "XXXXXX" + ext;
  std::string disk = FsPath(name).string();
  std::vector<char> buffer(disk.begin(), disk.end());
  buffer.push_back('\0');
  int fd = ::mkstemps(buffer.data(), static_cast<int>(ext.size()));
  if (fd < 0) throw Exception("Cannot create a temporary file in " + folder + ": " + std::strerror(errno));
  ::close(fd);
  return AnsiFileName(std::filesystem::path(buffer.data()));
}

std::string AddBackslash(std::string_view path) {
  if (path.empty()) return std::string(1, kPathDelim);
  char last = path.back();
  if (last == kPathDelim || last == ':') return std::string(path);
  return std::string(path) + kPathDelim;
}

}  // namespace plenor
