#include "foundation/lookup_ado_loader.h"

#include <array>

#include "foundation/plugin_api.h"
#include "foundation/plugin_binding.h"
#include "platform/paths/paths.h"

namespace plenor {

namespace {

constexpr const char* kLookupAdoFile = "LookupAdo.zpg";
constexpr size_t kMaxFieldLength = PLG_FIELD_BUFFER_SIZE - 1;

PluginBinding& Binding() {
  static PluginBinding binding(kLookupAdoFile, "PlgLookupAdoLocate");
  return binding;
}

}  // namespace

bool LookupAdoLoad(std::string_view folder) {
  std::string file = folder.empty() ? PluginFile(kLookupAdoFile)
                                    : FindFileNoCase(NormalizeWindowsPath(folder), kLookupAdoFile);
  return Binding().LoadFile(file);
}

bool LookupAdoLoaded() { return Binding().Loaded(); }

int LookupAdoExecute() {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgLookupAdoExecuteFn>("PlgLookupAdoExecute");
  return fn ? fn() : 0;
}

void LookupAdoReOpen() {
  auto lock = Binding().Lock();
  if (auto fn = Binding().Find<PlgLookUpAdoReOpenFn>("PlgLookUpAdoReOpen")) fn();
}

int LookupAdoLocate(std::string_view keyField, std::string_view value) {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgLookupAdoLocateFn>("PlgLookupAdoLocate");
  return fn ? fn(std::string(keyField).c_str(), std::string(value).c_str()) : 0;
}

std::string LookupAdoFieldAsString(std::string_view fieldName) {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgLookupAdoFieldAsStringFn>("PlgLookupAdoFieldAsString");
  if (!fn) return {};
  // The plug-in is promised 301 bytes; the slack behind them keeps a plug-in
  // that writes a little too much from damaging anything else.
  std::array<char, 1024> buffer{};
  fn(std::string(fieldName).c_str(), buffer.data());
  buffer.back() = '\0';
  std::string value(buffer.data());
  if (value.size() > kMaxFieldLength) value.resize(kMaxFieldLength);
  return value;
}

int LookupAdoFieldAsBoolean(std::string_view fieldName) {
  auto lock = Binding().Lock();
  auto fn = Binding().Find<PlgLookupAdoFieldAsBooleanFn>("PlgLookupAdoFieldAsBoolean");
  return fn ? fn(std::string(fieldName).c_str()) : 0;
}

void LookupAdoUnInitialize() {
  auto lock = Binding().Lock();
  if (auto fn = Binding().Find<PlgLookupAdoUnInitializeFn>("PlgLookupAdoUnInitialize")) fn();
}

void LookupAdoUnload() {
  auto lock = Binding().Lock();
  LookupAdoUnInitialize();
  Binding().Free();
}

}  // namespace plenor
