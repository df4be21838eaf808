// Arbitrary bytes loaded as a printer profile (".ppf"). A profile that
// loads saves and loads again to the same values and driver data; one that
// does not leaves the block as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "fuzz/form_fuzz_setup.h"
#include "platform/rtl/streams.h"

// fontconfig keeps its parsed configuration for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Bytes(plenor::TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plenor;
  static test::FormFuzzSetup setup("/tmp/plenor-profile-fuzz-XXXXXX");
  const std::string file = setup.folder + "/in.ppf";
  const std::string copy = setup.folder + "/out.ppf";
  WriteFileAtomic(file, std::string(reinterpret_cast<const char*>(data), size));

  TPlDgmPersistant block;
  block.SetValue("Marker", 1);
  if (!LoadPrinterProfile(file, block)) {
    Check(block.DataList().Text() == "Marker=1\r\n" && block.Binary().Size() == 0);
    return 0;
  }
  Check(SavePrinterProfile(copy, block));
  TPlDgmPersistant again;
  Check(LoadPrinterProfile(copy, again));
  Check(again.DataList().Text() == block.DataList().Text());
  Check(Bytes(again.Binary()) == Bytes(block.Binary()));
  return 0;
}
