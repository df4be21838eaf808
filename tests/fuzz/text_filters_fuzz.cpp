// Text filter files of any bytes: parsed, then applied to a few lines.
// Stops on a filter without characters to find, on characters outside
// 1..255, and on filtering that does not end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formmodel/capture_preparation.h"
#include "foundation/desktop_control.h"
#include "platform/rtl/streams.h"

namespace {

using namespace plenor;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const TTextFilters& f : ParseTextFilters(bytes)) {
    Check(f.FilterKind <= TTextFilters::kEndOfData);
    Check(!f.FindChars.empty());
    Check(f.FindChars.find('\0') == std::string::npos && f.NewChars.find('\0') == std::string::npos);
  }
  static const std::string file = GetTempFolder() + "filters.fmp";
  WriteFileAtomic(file, bytes);
  TWideStringList lines;
  for (const char16_t* line : {u"head\fdata\tline", u"",
                               u"END \x1b"
                               u"E tail"})
    lines.Add(line);
  Check(ApplyTextFilters(lines, file));
  return 0;
}
