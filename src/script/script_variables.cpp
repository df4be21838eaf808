// Variables: lookup and store rules, variable files and text templates.

#include <algorithm>
#include <unordered_set>

#include "platform/codepage/ascii_case.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script/script_tokens.h"
#include "script/variable_file.h"

namespace plenor {

namespace {

// StoreVariable once the name's place in the list (index, -1: none) is known.
bool StoreAt(TVariableList& list, int index, std::string_view name, const TScriptValue& value, bool isConstant,
             bool create) {
  if (index >= 0) {
    TVariable& var = list.Item(index);
    if (var.isConstant && !isConstant) return false;
    var.value = value;
    return true;
  }
  if (!create) return false;
  list.Add(name, {value, value.VarType(), isConstant});
  return true;
}

bool StoreLower(TVariableList& list, std::string_view name, std::string_view lower, const TScriptValue& value,
                bool isConstant) {
  return StoreAt(list, list.IndexOfLower(lower), name, value, isConstant, true);
}

}  // namespace

bool TBasicInterpreter::VariableEvent(const std::string& name, bool isSet, TScriptValue& value, bool isGlobal) {
  bool handled = false;
  if (OnVariable) OnVariable(*this, name, isSet, value, isGlobal, handled);
  if (!handled && hostVars_) handled = hostVars_->Access(*this, name, isSet, value);
  return handled;
}

TScriptValue TBasicInterpreter::GetVariable(std::string_view name, std::string_view defaultValue) {
  if (syntaxCheck_) return TScriptValue("1");
  TScriptValue value(defaultValue == kDefaultMarker ? std::string_view("0") : defaultValue);
  if (WatchesName(name) && VariableEvent(std::string(name), false, value, false)) return value;
  std::string lower = AsciiLowerCase(name);
  int i = globals_->IndexOfLower(lower);
  if (i >= 0) return globals_->Item(i).value;
  i = locals_->IndexOfLower(lower);
  if (i >= 0) return locals_->Item(i).value;
  return value;
}

bool TBasicInterpreter::HostClaims(TVarCache& cache, std::string_view lowerName) {
  if (hostVars_->Claims(lowerName)) return true;
  cache.hostStamp = hostVars_->Stamp();
  return false;
}

bool TBasicInterpreter::CallClaimed(TUserFunction& def) {
  if (ConstantsWatched() || hostVars_->Claims("result") || hostVars_->Claims("_endoncancel")) return true;
  for (const auto& param : def.params) {
    if (!param.lower.empty() && hostVars_->Claims(param.lower)) return true;
  }
  def.hostStamp = hostVars_->Stamp();
  return false;
}

bool TBasicInterpreter::ConstantsWatched() {
  if (OnVariable) return true;
  if (!hostVars_ || constantsHostStamp_ == hostVars_->Stamp()) return false;
  if (hostVars_->Claims("true") || hostVars_->Claims("false") || hostVars_->Claims("empty")) return true;
  constantsHostStamp_ = hostVars_->Stamp();
  return false;
}

namespace {
int CachedIndex(const TVariableList& list, const std::string& lower, uint64_t& stamp, int& index) {
  if (stamp != list.Stamp()) {
    index = list.IndexOfLower(lower);
    stamp = list.Stamp();
  }
  return index;
}
}  // namespace

const TScriptValue* TBasicInterpreter::FindVariableUncached(const std::string& lower, TVarCache& cache) {
  int i = CachedIndex(*globals_, lower, cache.globalStamp, cache.globalIndex);
  if (i >= 0) return &globals_->Item(i).value;
  i = CachedIndex(*locals_, lower, cache.localStamp, cache.localIndex);
  if (i >= 0) return &locals_->Item(i).value;
  return nullptr;
}

TScriptValue TBasicInterpreter::GetVariableCached(const std::string& name, const std::string& lower, TVarCache& cache) {
  if (syntaxCheck_) return TScriptValue("1");
  TScriptValue value("0");
  if (Watches(cache, lower) && VariableEvent(name, false, value, false)) return value;
  if (const TScriptValue* v = FindVariableCached(lower, cache)) return *v;
  return value;
}

TScriptValue* TBasicInterpreter::StoredSlotUncached(const std::string& name, const std::string& lower,
                                                    TVarCache& cache) {
  if (cache.plain < 0) {
    cache.plain = !(name.empty() || lower.find('[') != std::string::npos ||
                    lower.compare(0, globalPrefix_.size(), globalPrefix_) == 0);
  }
  if (!cache.plain || Watches(cache, lower)) return nullptr;
  int g = CachedIndex(*globals_, lower, cache.globalStamp, cache.globalIndex);
  if (g >= 0 && !globals_->Item(g).isConstant) return &globals_->Item(g).value;
  int l = CachedIndex(*locals_, lower, cache.localStamp, cache.localIndex);
  if (l >= 0 && !locals_->Item(l).isConstant) return &locals_->Item(l).value;
  return nullptr;
}

void TBasicInterpreter::SetVariableCached(const std::string& name, const std::string& lower, TVarCache& cache,
                                          TScriptValue value) {
  if (cache.plain < 0) {
    cache.plain = !(name.empty() || lower.find('[') != std::string::npos ||
                    lower.compare(0, globalPrefix_.size(), globalPrefix_) == 0);
  }
  if (!name.empty() && Watches(cache, lower)) {
    TScriptValue seen = value;
    if (VariableEvent(name, true, seen, false)) return;
  }
  if (!cache.plain) {
    AssignVariable(name, value, false, false);
    return;
  }
  int g = CachedIndex(*globals_, lower, cache.globalStamp, cache.globalIndex);
  if (g >= 0 && !globals_->Item(g).isConstant) {
    globals_->Item(g).value = std::move(value);
    return;
  }
  int l = CachedIndex(*locals_, lower, cache.localStamp, cache.localIndex);
  if (l >= 0) {
    if (!locals_->Item(l).isConstant) locals_->Item(l).value = std::move(value);
    return;
  }
  uint16_t type = value.VarType();
  locals_->Add(name, {std::move(value), type, false});
}

bool TBasicInterpreter::StoreVariable(TVariableList& list, std::string_view name, const TScriptValue& value,
                                      bool isConstant, bool create) {
  return StoreAt(list, list.IndexOf(name), name, value, isConstant, create);
}

void TBasicInterpreter::SetVariable(std::string_view name, const TScriptValue& value, bool isGlobal, bool isConstant) {
  if (name.empty()) return;
  if (WatchesName(name)) {
    TScriptValue seen = value;
    if (VariableEvent(std::string(name), true, seen, isGlobal)) return;
  }
  AssignVariable(name, value, isGlobal, isConstant);
}

void TBasicInterpreter::AssignVariable(std::string_view name, const TScriptValue& value, bool isGlobal,
                                       bool isConstant) {
  if (name.empty()) return;
  std::string lower = AsciiLowerCase(name);
  if (isGlobal || lower.rfind(globalPrefix_, 0) == 0) {
    if (StoreLower(*globals_, name, lower, value, isConstant)) return;
  }
  int g = globals_->IndexOfLower(lower);
  if (g >= 0 && !globals_->Item(g).isConstant) {
    globals_->Item(g).value = value;
    return;
  }
  size_t bracket = name.find('[');
  if (bracket != std::string_view::npos) {
    std::string_view base = std::string_view(lower).substr(0, bracket);
    if (globals_->IndexOfLower(base) >= 0 && StoreLower(*globals_, name, lower, value, isConstant)) return;
  }
  StoreLower(*locals_, name, lower, value, isConstant);
}

std::string_view TBasicInterpreter::ElementLower(std::string_view name) {
  for (char c : name) {
    if (AsciiLower(c) != c) {
      elementLower_ = AsciiLowerCase(name);
      return elementLower_;
    }
  }
  return name;
}

TElementPlaces::TElementPlaces() = default;
TElementPlaces::TElementPlaces(const TElementPlaces&) {}
TElementPlaces::TElementPlaces(TElementPlaces&& other) noexcept = default;
TElementPlaces& TElementPlaces::operator=(TElementPlaces&& other) noexcept = default;
TElementPlaces::~TElementPlaces() = default;

void TElementPlaces::Make() { slots.resize(kSlots); }

void TBasicInterpreter::AppendElementName(std::string_view base, std::string_view index) {
  elementName_ += base;
  elementName_ += '[';
  elementName_ += index;
  elementName_ += ']';
}

void TBasicInterpreter::LocateIndexedElement(std::string_view base, std::string_view index, TElementPlace& place) {
  size_t start = elementName_.size();
  AppendElementName(base, index);
  LocateElement(std::string_view(elementName_).substr(start), place);
  place.index.assign(index);
  place.byWhole = false;
  elementName_.resize(start);
}

bool TBasicInterpreter::LocateIndexedStore(const TRawToken& base, std::string_view index, TElementPlace& place) {
  size_t start = elementName_.size();
  AppendElementName(base.text, index);
  if (!LocateStoredElement(std::string_view(elementName_).substr(start), base, place)) return false;
  place.index.assign(index);
  place.byWhole = false;
  return true;
}

void TBasicInterpreter::LocateElement(std::string_view name, TElementPlace& place) {
  std::string_view lower = ElementLower(name);
  place.globalStamp = globals_->Stamp();
  place.localStamp = locals_->Stamp();
  place.global = true;
  place.position = globals_->MayHoldElements() ? globals_->IndexOfLower(lower) : -1;
  if (place.position >= 0) return;
  place.global = false;
  place.position = locals_->IndexOfLower(lower);
}

bool TBasicInterpreter::LocateStoredElement(std::string_view name, const TRawToken& base, TElementPlace& place) {
  std::string_view lower = ElementLower(name);
  if (lower.substr(0, globalPrefix_.size()) == globalPrefix_) return false;
  int position = globals_->MayHoldElements() ? globals_->IndexOfLower(lower) : -1;
  bool global = position >= 0;
  if (!global) {
    // Elements of a global array go to the globals, new ones included.
    TVarCache& cache = base.varCache;
    if (cache.globalStamp != globals_->Stamp()) {
      cache.globalIndex = globals_->IndexOfLower(base.lower);
      cache.globalStamp = globals_->Stamp();
    }
    if (cache.globalIndex >= 0) return false;
    position = locals_->IndexOfLower(lower);
    if (position < 0) return false;
  }
  if ((global ? *globals_ : *locals_).Item(position).isConstant) return false;
  place.globalStamp = globals_->Stamp();
  place.localStamp = locals_->Stamp();
  place.position = position;
  place.global = global;
  return true;
}

bool TBasicInterpreter::LoadVars(std::string_view fileName, std::string_view prefix) {
  std::string disk = NormalizeWindowsPath(fileName);
  if (!FileExists(disk)) return false;
  std::string lowerPrefix = AsciiLowerCase(prefix);
  std::unordered_set<std::string> done;
  for (TVariableFileLine& line : ReadVariableFile(disk)) {
    std::string lower = AsciiLowerCase(line.name);
    if (!lowerPrefix.empty() && lower.rfind(lowerPrefix, 0) != 0) continue;
    // The first line of a name wins.
    if (!done.insert(std::move(lower)).second) continue;
    SetVariable(line.name, TScriptValue(std::move(line.value)));
  }
  return true;
}

bool TBasicInterpreter::SaveVars(std::string_view fileName, std::string_view prefix) {
  std::string lowerPrefix = AsciiLowerCase(prefix);
  std::string text;
  bool any = false;
  for (TVariableList* list : {globals_.get(), locals_.get()}) {
    for (int i = 0; i < list->Count(); ++i) {
      if (!lowerPrefix.empty() && AsciiLowerCase(list->Name(i)).rfind(lowerPrefix, 0) != 0) continue;
      text += list->Name(i) + "=" + EscapeVariableValue(list->Item(i).value.AsText()) + "\r\n";
      any = true;
    }
  }
  if (any) WriteFileAtomic(NormalizeWindowsPath(fileName), text);
  return true;
}

std::string TBasicInterpreter::ExpandTemplate(std::string_view text) {
  std::string result;
  std::string rest(text);
  while (!rest.empty()) {
    size_t bar = rest.find('|');
    if (bar == std::string::npos) {
      result += rest;
      break;
    }
    result += rest.substr(0, bar);
    rest.erase(0, bar + 1);
    size_t close = rest.find('|');
    if (close == std::string::npos) continue;  // a lone "|" is dropped
    std::string name = Trim(rest.substr(0, close));
    rest.erase(0, close + 1);
    if (name.empty()) continue;
    try {
      result += GetVariable(name, kDefaultMarker).AsText();
    } catch (const std::exception&) {
    }
  }
  return result;
}

}  // namespace plenor
