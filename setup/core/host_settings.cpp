/*
 * Reads the host's two registry keys under HKEY_LOCAL_MACHINE without creating them, and writes
 * the one library path value, reporting which step failed.
 */
#include "setup/core/host_settings.h"

#include "core/registry.h"

namespace velmora::setup {

using platform::Registry;
using platform::RegistryError;
using platform::RegistryRoot;

HostSettings readHostSettings() {
  HostSettings settings;
  Registry registry(RegistryRoot::LocalMachine);
  // A value of the wrong type or an unreadable hive leaves the field empty, like a missing key.
  try {
    if (registry.openKey(kInterfaceKey, false))
      settings.libraryPath = registry.readString(kPathValue);
  } catch (const RegistryError&) {
  }
  // Sits outside the try, so the key is closed even when the read threw, before the same Registry
  // opens the next key.
  registry.closeKey();
  try {
    if (registry.openKey(kSettingsKey, false)) {
      settings.databaseDir = registry.readString(kDatabaseDirValue);
      // Set only when the directory was read: "/srv/dicom/db/" gives "/srv/dicom/db/DICOMdb.mdb",
      // and a throwing read leaves both fields empty.
      settings.databaseFile = settings.databaseDir + kDatabaseFileName;
    }
  } catch (const RegistryError&) {
  }
  registry.closeKey();
  return settings;
}

std::string defaultLibraryPath(const std::string& toolFolder) {
  return toolFolder + kDefaultLibraryName;
}

std::string defaultDatabaseFile(const std::string& databaseDir) {
  return databaseDir + kDatabaseFileName;
}

SaveResult saveLibraryPath(const std::string& libraryPath) {
  Registry registry(RegistryRoot::LocalMachine);
  // Passing true creates the key when it is missing; a false result means even that failed.
  if (!registry.openKey(kInterfaceKey, true)) return SaveResult::KeyNotOpened;
  try {
    registry.writeString(kPathValue, libraryPath);
  } catch (const RegistryError&) {
    return SaveResult::WriteFailed;
  }
  return SaveResult::Saved;
}

}  // namespace velmora::setup
