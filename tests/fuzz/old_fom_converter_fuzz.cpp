// Arbitrary bytes converted as an older-format form (576-byte records).
// Errors are expected; crashes, leaks and unbounded allocation are not. On
// every exit the design layer leaves its loading bracket, and a form that
// converted saves in the current format and opens again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formmodel/form_file.h"
#include "formmodel/old_fom_converter.h"
#include "fuzz/form_fuzz_setup.h"
#include "platform/codepage/codepage.h"
#include "platform/rtl/streams.h"

// fontconfig keeps its parsed configuration for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace {

using namespace plenor;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static test::FormFuzzSetup setup("/tmp/plenor-oldfom-fuzz-XXXXXX");
  const std::string file = setup.folder + "/in.fom";
  const std::string copy = setup.folder + "/out.fom";
  WriteFileAtomic(file, std::string(reinterpret_cast<const char*>(data), size));

  TComponent form;
  auto* designer = form.CreateComponent<TPlDiagDesigner>();
  auto* textLayer = form.CreateComponent<TPlDiagTextLayer>();
  try {
    ConvertOldFomFile(*designer, *textLayer, file, nullptr);
  } catch (const EFomFileError&) {
    Check(!designer->InLoadingBracket());
    return 0;
  }
  Check(!designer->InLoadingBracket());
  SaveFomFile(designer, textLayer, AnsiToWide(copy), false);
  TComponent again;
  OpenFomFile(again.CreateComponent<TPlDiagDesigner>(), again.CreateComponent<TPlDiagTextLayer>(), copy, nullptr);
  return 0;
}
