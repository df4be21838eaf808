#include "platform/registry/reg_ini_file.h"

#include "platform/rtl/sysutils.h"

namespace plenor {

TRegIniFile::TRegIniFile(const std::string& fileName, std::uint32_t access)
    : TRegistry(access), fileName_(fileName) {
  OpenKey(fileName, true);
}

TRegIniFile::TRegIniFile(const std::string& fileName, std::uint32_t access, NoOpen)
    : TRegistry(access), fileName_(fileName) {}

bool TRegIniFile::SectionPath(const std::string& section, std::string& path) {
  // Without an open key a section would land below the root: read nothing.
  if (!HasCurrentKey() || !ResolveKey(section, path)) return false;
  return KeyExists('\\' + path);
}

const RegValue* TRegIniFile::SectionValue(HiveData& data, const std::string& section, const std::string& ident) {
  auto hive = Hive();
  std::string path;
  if (!hive || !HasCurrentKey() || !(Access() & KEY_QUERY_VALUE) || !ResolveKey(section, path)) return nullptr;
  data = hive->Load();
  const RegKeyData* key = data.FindKey(path);
  return key ? key->FindValue(ident) : nullptr;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  HiveData data;
  const RegValue* value = SectionValue(data, section, ident);
  if (!value) return defaultValue;
  if (value->type != RegValueType::String) throw ERegistryException("Invalid data type for '" + ident + "'");
  return value->data;
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) {
  HiveData data;
  const RegValue* value = SectionValue(data, section, ident);
  if (!value) return defaultValue;
  switch (value->type) {
    case RegValueType::String: return StrToIntDef(value->data, defaultValue);
    case RegValueType::DWord: return static_cast<int>(value->number);
    default: return defaultValue;
  }
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  std::string path;
  if (!HasCurrentKey() || !ResolveKey(section, path)) throw ERegistryException("Failed to create key " + section);
  if (!KeyExists('\\' + path)) CreateKey('\\' + path);
  CurrentKeySwitch in(*this, path, Access());
  TRegistry::WriteString(ident, value);
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

void TRegIniFile::ReadSection(const std::string& section, TStringList& idents) {
  idents.Clear();
  std::string path;
  if (!SectionPath(section, path)) return;
  CurrentKeySwitch in(*this, path, Access());
  GetValueNames(idents);
}

void TRegIniFile::ReadSections(TStringList& sections) { GetKeyNames(sections); }

void TRegIniFile::ReadSectionValues(const std::string& section, TStringList& values) {
  TStringList idents;
  ReadSection(section, idents);
  values.Clear();
  for (const std::string& ident : idents) values.Add(ident + '=' + ReadString(section, ident, std::string()));
}

void TRegIniFile::EraseSection(const std::string& section) {
  if (HasCurrentKey()) TRegistry::DeleteKey(section);
}

void TRegIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  std::string path;
  if (!SectionPath(section, path)) return;
  CurrentKeySwitch in(*this, path, Access());
  DeleteValue(ident);
}

}  // namespace plenor
