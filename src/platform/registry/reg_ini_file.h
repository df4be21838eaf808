#pragma once
// The class library's registry-ini accessor: a registry object whose open key
// plays the part of an ini file. Sections are subkeys of the current key and
// settings are values of a section; every call opens the section's subkey with
// Access() and restores the current key afterwards.
//
// Values are written as string values (integers as decimal text, Booleans as
// "1"/"0"). Reading an integer gives the default when the value is missing or
// its text is not a number; a 32-bit integer value is taken as it is. When no
// key is open (the constructor could not open or create it) reads give the
// defaults and writes raise. Failures otherwise as TRegistry.

#include <cstdint>
#include <string>

#include "platform/registry/registry.h"

namespace plenor {

class TRegIniFile : public TRegistry {
 public:
  // Opens fileName (a key path) under HKEY_CURRENT_USER, creating it.
  explicit TRegIniFile(const std::string& fileName, std::uint32_t access = KEY_ALL_ACCESS);

  const std::string& FileName() const { return fileName_; }

  using TRegistry::DeleteKey;
  using TRegistry::ReadBool;
  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::WriteBool;
  using TRegistry::WriteInteger;
  using TRegistry::WriteString;

  // Raises "Invalid data type for '<ident>'" when the value is not a string value.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue);
  int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
  // Create the section when missing; raise when it cannot be created or written.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  void ReadSection(const std::string& section, TStringList& idents);     // value names
  void ReadSections(TStringList& sections);                              // subkey names
  void ReadSectionValues(const std::string& section, TStringList& values);  // "name=value" lines
  void EraseSection(const std::string& section);  // the subkey with everything below it
  void DeleteKey(const std::string& section, const std::string& ident);  // one value

 protected:
  // For derived accessors that choose the root before opening: no key is open.
  struct NoOpen {};
  TRegIniFile(const std::string& fileName, std::uint32_t access, NoOpen);

 private:
  // The section's full path when the section key exists.
  bool SectionPath(const std::string& section, std::string& path);
  // A value of a section in data (read afresh); nullptr when the section or
  // value is missing or Access() does not allow reading.
  const RegValue* SectionValue(HiveData& data, const std::string& section, const std::string& ident);

  std::string fileName_;
};

}  // namespace plenor
