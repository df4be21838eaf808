#include "foundation/overprint_loader.h"

#include <string>

#include "foundation/plugin_api.h"
#include "foundation/plugin_binding.h"
#include "platform/paths/paths.h"

namespace plenor {

namespace {

constexpr const char* kOverprintFile = "Overprint.zpg";

PluginBinding& Binding() {
  static PluginBinding binding(kOverprintFile, "PlgDoOverprint");
  return binding;
}

}  // namespace

bool OverprintLoad() { return Binding().LoadFile(PluginFile(kOverprintFile)); }

bool OverprintLoaded() { return Binding().Loaded(); }

void OverprintInitialize() {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgOverprintInitializeFn>("PlgOverprintInitialize");
  if (!fn) return;
  if (int32_t code = fn(); code != 0) {
    throw EPluginError("Overprint initialization failed with code " + std::to_string(code));
  }
}

int DoOverprint(std::string_view inputFile, std::string_view outputFile) {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgDoOverprintFn>("PlgDoOverprint");
  if (!fn) return 0;
  return fn(FsPath(inputFile).c_str(), FsPath(outputFile).c_str());
}

void OverprintUnload() { Binding().Free(); }

}  // namespace plenor
