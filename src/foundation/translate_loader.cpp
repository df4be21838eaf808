#include "foundation/translate_loader.h"

#include <string>

#include "foundation/plugin_api.h"
#include "foundation/plugin_binding.h"
#include "platform/paths/paths.h"

namespace plenor {

namespace {

constexpr const char* kTranslateFile = "Translate.zpg";

PluginBinding& Binding() {
  static PluginBinding binding(kTranslateFile, "PlgDoTranslate");
  return binding;
}

// File names reach the plug-in as the file system takes them.
std::string DiskName(std::string_view ansiName) { return FsPath(ansiName).string(); }

}  // namespace

bool TranslateLoad() { return Binding().LoadFile(PluginFile(kTranslateFile)); }

bool TranslateLoaded() { return Binding().Loaded(); }

int DoTranslate(std::string_view mapFile, std::string_view inputFile, std::string_view outputFile) {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgDoTranslateFn>("PlgDoTranslate");
  if (!fn) return 0;
  return fn(DiskName(mapFile).c_str(), DiskName(inputFile).c_str(), DiskName(outputFile).c_str());
}

void TranslateEditMap(std::string_view mapFile) {
  auto lock = Binding().Lock();
  if (auto fn = Binding().Find<PlgTranslateEditMapFn>("PlgTranslateEditMap")) fn(DiskName(mapFile).c_str());
}

void TranslateUnInitialize() {
  auto lock = Binding().Lock();
  if (auto fn = Binding().Find<PlgTranslateUnInitializeFn>("PlgTranslateUnInitialize")) fn();
}

void TranslateUnload() {
  auto lock = Binding().Lock();
  TranslateUnInitialize();
  Binding().Free();
}

}  // namespace plenor
