// CSV captures of any bytes turned into pages of fields. Stops when the
// text has a page per record read but not a form feed per page, or when a
// conversion of some lines reports nothing written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formmodel/capture_preparation.h"
#include "foundation/desktop_control.h"
#include "platform/rtl/streams.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plenor;
  static const std::string csv = GetTempFolder() + "capture.csv";
  static const std::string text = GetTempFolder() + "capture.txt";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteFileAtomic(csv, bytes);
  const bool written = CsvToText(csv, text);
  Check(written == !bytes.empty());
  if (written) {
    const std::string out = ReadFileBytes(text);
    Check(!out.empty() && out.back() == '\f');
  }
  return 0;
}
