#include "platform/registry/registry.h"

#include <cstring>

#include "platform/paths/paths.h"

namespace plenor {

namespace {

// The platform's limit on one key name.
constexpr size_t kMaxKeyNameLength = 255;
// Write rights of which any one allows deleting a key.
constexpr std::uint32_t kModifyRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_DELETE;

[[noreturn]] void GetDataFailed(const std::string& name) {
  throw ERegistryException("Failed to get data for '" + name + "'");
}
[[noreturn]] void SetDataFailed(const std::string& name) {
  throw ERegistryException("Failed to set data for '" + name + "'");
}
[[noreturn]] void InvalidType(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

bool ValidKeyName(std::string_view name) {
  if (name.size() > kMaxKeyNameLength) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}

void TRegistry::SetRootKey(HKEY rootKey) {
  if (rootKey == rootKey_) return;
  rootKey_ = rootKey;
  CloseKey();
}

std::optional<HiveFile> TRegistry::Hive() const {
  if (rootKey_ == HKEY_LOCAL_MACHINE) return HiveFile(MachineHiveFile());
  if (rootKey_ == HKEY_CURRENT_USER) return HiveFile(UserHiveFile());
  return std::nullopt;
}

bool TRegistry::ResolveKey(const std::string& key, std::string& path) const {
  bool relative = key.empty() || key[0] != '\\';
  path = relative && open_ ? currentPath_ : std::string();
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    std::string_view name(key.data() + start, end - start);
    if (!name.empty()) {
      if (!ValidKeyName(name)) return false;
      if (!path.empty()) path += '\\';
      path += name;
    }
    start = end + 1;
  }
  return true;
}

const RegKeyData* TRegistry::CurrentKeyData(HiveData& data, std::uint32_t neededRight) const {
  if (!open_ || !(currentAccess_ & neededRight)) return nullptr;
  auto hive = Hive();
  if (!hive) return nullptr;
  data = hive->Load();
  return data.FindKey(currentPath_);
}

const RegValue* TRegistry::FindValue(HiveData& data, const std::string& name) const {
  const RegKeyData* key = CurrentKeyData(data, KEY_QUERY_VALUE);
  return key ? key->FindValue(name) : nullptr;
}

// --- keys

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  auto hive = Hive();
  std::string path;
  if (!hive || !ResolveKey(key, path)) return false;
  if (!hive->Load().FindKey(path)) {
    if (!canCreate || !(access_ & KEY_CREATE_SUB_KEY)) return false;
    try {
      hive->Modify([&](HiveData& data) {
        if (data.FindKey(path)) return false;
        data.CreateKey(path);
        return true;
      });
    } catch (const ERegistryWriteError&) {
      return false;
    }
  }
  open_ = true;
  currentPath_ = path;
  currentAccess_ = access_;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  auto hive = Hive();
  std::string path;
  if (!hive || !ResolveKey(key, path) || !hive->Load().FindKey(path)) return false;
  access_ = KEY_READ;
  open_ = true;
  currentPath_ = path;
  currentAccess_ = KEY_READ;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  currentPath_.clear();
  currentAccess_ = 0;
}

bool TRegistry::CreateKey(const std::string& key) {
  auto hive = Hive();
  std::string path;
  if (!hive || !ResolveKey(key, path) || !(access_ & KEY_CREATE_SUB_KEY))
    throw ERegistryException("Failed to create key " + key);
  if (hive->Load().FindKey(path)) return true;
  hive->Modify([&](HiveData& data) {
    if (data.FindKey(path)) return false;
    data.CreateKey(path);
    return true;
  });
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  auto hive = Hive();
  std::string path;
  if (!hive || !ResolveKey(key, path) || path.empty() || !(access_ & kModifyRights)) return false;
  if (!hive->Load().FindKey(path)) return false;
  bool deleted = false;
  try {
    hive->Modify([&](HiveData& data) { return deleted = data.DeleteKey(path); });
  } catch (const ERegistryWriteError&) {
    return false;
  }
  // A deleted current key stays open as a stale handle would: reads find
  // nothing and writes fail.
  return deleted;
}

bool TRegistry::KeyExists(const std::string& key) {
  auto hive = Hive();
  std::string path;
  return hive && ResolveKey(key, path) && hive->Load().FindKey(path) != nullptr;
}

bool TRegistry::HasSubKeys() {
  TStringList names;
  GetKeyNames(names);
  return names.Count() > 0;
}

void TRegistry::GetKeyNames(TStringList& names) {
  names.Clear();
  HiveData data;
  if (!CurrentKeyData(data, KEY_ENUMERATE_SUB_KEYS)) return;
  for (const std::string& name : data.SubKeyNames(currentPath_)) names.Add(name);
}

void TRegistry::GetValueNames(TStringList& names) {
  names.Clear();
  HiveData data;
  const RegKeyData* key = CurrentKeyData(data, KEY_QUERY_VALUE);
  if (!key) return;
  for (const RegValue& value : key->values) names.Add(value.name);
}

// --- values

bool TRegistry::ValueExists(const std::string& name) {
  HiveData data;
  return FindValue(data, name) != nullptr;
}

bool TRegistry::DeleteValue(const std::string& name) {
  auto hive = Hive();
  if (!open_ || !(currentAccess_ & KEY_SET_VALUE) || !hive) return false;
  HiveData current = hive->Load();
  const RegKeyData* key = current.FindKey(currentPath_);
  if (!key || !key->FindValue(name)) return false;
  bool deleted = false;
  try {
    hive->Modify([&](HiveData& data) {
      RegKeyData* current = data.FindKey(currentPath_);
      return deleted = current && current->DeleteValue(name);
    });
  } catch (const ERegistryWriteError&) {
    return false;
  }
  return deleted;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) return TRegDataType::rdUnknown;
  switch (value->type) {
    case RegValueType::String: return TRegDataType::rdString;
    case RegValueType::DWord: return TRegDataType::rdInteger;
    case RegValueType::Binary: return TRegDataType::rdBinary;
  }
  return TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) return -1;
  switch (value->type) {
    case RegValueType::String: return static_cast<int>(value->data.size() + 1);
    case RegValueType::DWord: return 4;
    case RegValueType::Binary: return static_cast<int>(value->data.size());
  }
  return -1;
}

std::string TRegistry::ReadString(const std::string& name) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) return std::string();
  if (value->type != RegValueType::String) InvalidType(name);
  return value->data;
}

int TRegistry::ReadInteger(const std::string& name) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) GetDataFailed(name);
  if (value->type != RegValueType::DWord) InvalidType(name);
  return static_cast<int>(value->number);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) return 0;
  if (value->type != RegValueType::Binary || bufSize < 0 || value->data.size() > static_cast<size_t>(bufSize))
    InvalidType(name);
  if (!value->data.empty()) {
    if (!buffer) GetDataFailed(name);
    std::memcpy(buffer, value->data.data(), value->data.size());
  }
  return static_cast<int>(value->data.size());
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& name) {
  HiveData data;
  const RegValue* value = FindValue(data, name);
  if (!value) return {};
  if (value->type != RegValueType::Binary) InvalidType(name);
  return std::vector<std::uint8_t>(value->data.begin(), value->data.end());
}

void TRegistry::SetValue(const std::string& name, RegValue value) {
  auto hive = Hive();
  if (!open_ || !(currentAccess_ & KEY_SET_VALUE) || !hive) SetDataFailed(name);
  value.name = name;
  hive->Modify([&](HiveData& data) {
    RegKeyData* key = data.FindKey(currentPath_);
    if (!key) SetDataFailed(name);
    const RegValue* old = key->FindValue(name);
    if (old && old->type == value.type && old->data == value.data && old->number == value.number) return false;
    key->SetValue(std::move(value));
    return true;
  });
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  RegValue v;
  v.type = RegValueType::String;
  v.data = value.substr(0, value.find('\0'));
  SetValue(name, std::move(v));
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  RegValue v;
  v.type = RegValueType::DWord;
  v.number = static_cast<std::uint32_t>(value);
  SetValue(name, std::move(v));
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
  if (bufSize < 0 || (bufSize > 0 && !buffer)) SetDataFailed(name);
  RegValue v;
  v.type = RegValueType::Binary;
  if (bufSize > 0) v.data.assign(static_cast<const char*>(buffer), static_cast<size_t>(bufSize));
  SetValue(name, std::move(v));
}

// --- section access

TRegistry::CurrentKeySwitch::CurrentKeySwitch(TRegistry& registry, std::string path, std::uint32_t access)
    : registry_(registry),
      open_(registry.open_),
      path_(std::move(registry.currentPath_)),
      access_(registry.currentAccess_) {
  registry.open_ = true;
  registry.currentPath_ = std::move(path);
  registry.currentAccess_ = access;
}

TRegistry::CurrentKeySwitch::~CurrentKeySwitch() {
  registry_.open_ = open_;
  registry_.currentPath_ = std::move(path_);
  registry_.currentAccess_ = access_;
}

}  // namespace plenor
