// Arbitrary bytes opened as a form file, in the binary form (the first
// input byte even: "TPF0" is put before the rest) or in the text form (odd:
// "object " before the rest). Errors are expected; crashes, leaks and
// unbounded allocation are not, and a failed open must leave both layers
// without items. A form that opened saves and opens again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formmodel/form_file.h"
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
  static test::FormFuzzSetup setup("/tmp/plenor-form-fuzz-XXXXXX");
  if (size < 1) return 0;
  const bool binary = (data[0] & 1) == 0;
  const std::string bytes = (binary ? std::string("TPF0") : std::string("object ")) +
                            std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string file = setup.folder + "/in.fom";
  const std::string copy = setup.folder + "/out.fom";
  WriteFileAtomic(file, bytes);

  TComponent form;
  auto* designer = form.CreateComponent<TPlDiagDesigner>();
  auto* textLayer = form.CreateComponent<TPlDiagTextLayer>();
  try {
    OpenFomFile(designer, textLayer, file, nullptr);
  } catch (const std::exception&) {
    Check(designer->BlockCount() == 0 && textLayer->DControlCount() == 0);
    return 0;
  }
  try {
    SaveFomFile(designer, textLayer, AnsiToWide(copy), binary);
  } catch (const std::exception&) {
    // A picture the stream carried that its class cannot write again.
    return 0;
  }
  TComponent again;
  OpenFomFile(again.CreateComponent<TPlDiagDesigner>(), again.CreateComponent<TPlDiagTextLayer>(), copy, nullptr);
  return 0;
}
