// Arbitrary bytes read as a form's key summary, thumbnail and property
// block, in both formats: the first input byte picks the older format
// (odd: the bytes as they are, 576-byte records) or the current one (even:
// "TPF0" put before the rest, or "object " when bit 1 is set). Errors are expected; crashes, leaks and
// unbounded allocation are not, and nothing is left half-read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "formmodel/form_file.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/partial_form_readers.h"
#include "fuzz/form_fuzz_setup.h"
#include "images/bitmap_graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/rtl/streams.h"

// fontconfig keeps its parsed configuration for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plenor;
  static test::FormFuzzSetup setup("/tmp/plenor-keyinfo-fuzz-XXXXXX");
  if (size < 1) return 0;
  const bool old = (data[0] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string file = setup.folder + "/in.fom";
  const char* head = old ? "" : (data[0] & 2) != 0 ? "object " : "TPF0";
  WriteFileAtomic(file, head + rest);
  const std::u16string name = AnsiToWide(file);

  TFormInfo info;
  try {
    ReadFomKeyInfo(name, info);
  } catch (const std::exception&) {
    // Every failure is an error naming the form.
  }
  TBitmapGraphic thumbnail;
  std::string description;
  try {
    ReadFomThumbnail(name, thumbnail, description);
  } catch (const std::exception&) {
  }
  if (!old) {
    TPlDgmPersistant target;
    try {
      LoadFomPropertyBlock(name, kPrinterPropertiesName, target);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
