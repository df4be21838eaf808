#pragma once
// The registry of the class library over our file-backed settings store.
//
// Two hives exist: HKEY_LOCAL_MACHINE in MachineHiveFile() and
// HKEY_CURRENT_USER in UserHiveFile(); other root keys have no store and
// nothing opens under them. Key paths use '\'; a leading '\' makes a path
// absolute from the root, otherwise it is relative to the current key (or to
// the root when no key is open). Names compare ignoring ASCII case.
//
// A TRegistry holds no file handle: an open key is a path, and every call
// reads the hive afresh (a write re-reads it under the store's lock, applies
// the one change and replaces the file), so other processes' changes are seen
// at once and never lost.
//
// Access masks are honoured: reading values needs KEY_QUERY_VALUE, listing
// subkeys KEY_ENUMERATE_SUB_KEYS, writing or deleting values KEY_SET_VALUE in
// the mask the current key was opened with; creating keys needs
// KEY_CREATE_SUB_KEY and deleting keys a write right in Access(). A registry
// object without KEY_CREATE_SUB_KEY therefore never changes the store, not
// even through OpenKey(key, true).
//
// Failures: the Boolean calls (but CreateKey) answer false; the typed readers
// and the writers raise ERegistryException with the class library's messages; a
// damaged or unreadable hive raises ERegistryFileError and a hive that cannot
// be written ERegistryWriteError (both name the file).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(ERegistryException, Exception);

// Root keys with the platform's handle values.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights with the platform's values.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_DELETE = 0x00010000;  // the standard DELETE right
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// A registry accessor: root key, access mask and at most one open key. Owned
// by its creator, as a rule within one routine; not shared between threads.
class TRegistry {
 public:
  TRegistry();  // HKEY_CURRENT_USER, KEY_ALL_ACCESS
  explicit TRegistry(std::uint32_t access);
  virtual ~TRegistry() = default;

  HKEY RootKey() const { return rootKey_; }
  void SetRootKey(HKEY rootKey);  // closes the current key when it changes
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }  // for later opens
  // The open key's path without a leading '\'; "" when none is open.
  const std::string& CurrentPath() const { return currentPath_; }
  bool HasCurrentKey() const { return open_; }

  // Opens key (creating it and its parents when canCreate and Access() allows)
  // as the current key with Access(); false, with the current key unchanged,
  // when it does not exist or cannot be created.
  bool OpenKey(const std::string& key, bool canCreate);
  // Opens an existing key with KEY_READ, which becomes Access().
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // Creates key; raises "Failed to create key <key>" when that is not possible.
  bool CreateKey(const std::string& key);
  // Deletes key with all its subkeys; false when it does not exist or may not be deleted.
  bool DeleteKey(const std::string& key);
  bool KeyExists(const std::string& key);
  bool HasSubKeys();

  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  // Size in bytes as the platform reports it (string values count their
  // terminating zero); -1 when the value cannot be read.
  int GetDataSize(const std::string& name);
  // Names of the current key's subkeys / values; cleared and left empty
  // when no key is open or the mask does not allow it.
  void GetKeyNames(TStringList& names);
  void GetValueNames(TStringList& names);

  // "" when the value is missing; raises "Invalid data type for '<name>'"
  // when it is not a string value.
  std::string ReadString(const std::string& name);
  // Raises "Failed to get data for '<name>'" when missing and "Invalid data
  // type for '<name>'" when it is not a 32-bit integer value.
  int ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  // Copies a binary value into buffer and returns its size; 0 when missing;
  // raises "Invalid data type for '<name>'" for another type or a value
  // larger than bufSize.
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize);
  std::vector<std::uint8_t> ReadBinaryData(const std::string& name);

  // Writers raise "Failed to set data for '<name>'" when no key is open, the
  // mask does not allow writing or the key has been deleted meanwhile.
  // A string value ends at its first zero byte, as on the platform.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

 protected:
  // Makes a key the current one for the lifetime of the object and restores
  // the previous state afterwards (the class library's section access).
  class CurrentKeySwitch {
   public:
    CurrentKeySwitch(TRegistry& registry, std::string path, std::uint32_t access);
    ~CurrentKeySwitch();
    CurrentKeySwitch(const CurrentKeySwitch&) = delete;
    CurrentKeySwitch& operator=(const CurrentKeySwitch&) = delete;

   private:
    TRegistry& registry_;
    bool open_;
    std::string path_;
    std::uint32_t access_;
  };

  // The full path of key (absolute or relative to the current key); false
  // when it holds an invalid name.
  bool ResolveKey(const std::string& key, std::string& path) const;
  // The hive of RootKey(); none when the root has no store.
  std::optional<HiveFile> Hive() const;
  // The current key's data in a freshly read hive; nullptr when none.
  const RegKeyData* CurrentKeyData(HiveData& data, std::uint32_t neededRight) const;

 private:
  void SetValue(const std::string& name, RegValue value);
  const RegValue* FindValue(HiveData& data, const std::string& name) const;

  HKEY rootKey_ = HKEY_CURRENT_USER;
  std::uint32_t access_ = KEY_ALL_ACCESS;
  bool open_ = false;
  std::string currentPath_;
  std::uint32_t currentAccess_ = 0;
};

}  // namespace plenor
