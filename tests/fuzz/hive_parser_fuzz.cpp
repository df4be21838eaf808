// Arbitrary bytes as a settings hive file: the parser either accepts them or
// raises its file error; what it accepts must serialize and parse again to
// the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    plenor::HiveData hive = plenor::HiveData::Parse(text, "fuzz.reg");
    std::string once = hive.Serialize();
    std::string twice = plenor::HiveData::Parse(once, "fuzz.reg").Serialize();
    if (once != twice) std::abort();
  } catch (const plenor::ERegistryFileError&) {
  }
  return 0;
}
