#pragma once
// The registry, kept as one text file per hive:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/velmora/registry/HKEY_CURRENT_USER.reg (~/.config when
//   unset) HKEY_LOCAL_MACHINE  /var/lib/velmora/registry/HKEY_LOCAL_MACHINE.reg (root writes it)
//   HKEY_CLASSES_ROOT   beside HKEY_CURRENT_USER: per user, so registering a component needs no
//                       root (as HKEY_CURRENT_USER\Software\Classes does on Windows)
// The folder of a hive is overridden by VELMORA_REGISTRY_HKCU, VELMORA_REGISTRY_HKLM or
// VELMORA_REGISTRY_HKCR, and of all three by VELMORA_REGISTRY_ROOT.
//
// Key paths use "\" and compare case-insensitively, keeping the spelling they were created with;
// value names too. Values are strings or 32-bit integers. Every call reads the hive file and every
// change rewrites it atomically, so objects and processes see each other's writes.
//
// File format (UTF-8): the line "VELMORA REGISTRY 1", then per key a line "[path]" followed by its
// values, `"name"="text"` or `"name"=dword:0000000c` ("@" names the default value; \\ \" \n \r \t
// are the escapes inside quotes).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

enum class RegistryRoot { CurrentUser, LocalMachine, ClassesRoot };
enum class RegistryValueType { None, String, Integer };

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Registry {
 public:
  explicit Registry(RegistryRoot root = RegistryRoot::CurrentUser);

  RegistryRoot rootKey() const { return root_; }
  // Closes the current key.
  void setRootKey(RegistryRoot root);
  static std::filesystem::path hiveFile(RegistryRoot root);

  // A path starting with "\" is taken from the root, any other from the current key. Opens an
  // existing key; a missing one is created (with its parents) only when `canCreate`. False when
  // the key is missing, or cannot be created (no rights to write the hive).
  bool openKey(std::string_view path, bool canCreate);
  bool openKeyReadOnly(std::string_view path);
  // Back to the root of the hive.
  void closeKey();
  // The open key's path as spelled in the hive, without a leading "\"; empty at the root.
  const std::string& currentPath() const { return current_; }

  bool keyExists(std::string_view path) const;
  // Deletes the key with all its subkeys. False when missing or the hive cannot be written.
  bool deleteKey(std::string_view path);
  std::vector<std::string> getKeyNames() const;

  bool valueExists(std::string_view name) const;
  RegistryValueType getDataType(std::string_view name) const;
  std::vector<std::string> getValueNames() const;
  // False when missing or the hive cannot be written.
  bool deleteValue(std::string_view name);

  // A missing value reads as ""; an integer value throws RegistryError.
  std::string readString(std::string_view name) const;
  // A missing or string value throws RegistryError.
  int32_t readInteger(std::string_view name) const;
  bool readBool(std::string_view name) const;

  // Throw RegistryError when the value cannot be stored (no rights, key deleted meanwhile,
  // read-only access, unreadable hive).
  void writeString(std::string_view name, std::string_view value);
  void writeInteger(std::string_view name, int32_t value);
  // Stored as the integer 1 or 0.
  void writeBool(std::string_view name, bool value);

 private:
  std::string resolve(std::string_view path) const;

  RegistryRoot root_;
  std::string current_;
  bool readOnly_ = false;
};

}  // namespace velmora::platform
