#pragma once
// The host workstation's registry values that the settings tool shows, and the one it stores:
// the path of the report library the host loads.

#include <string>

namespace velmora::setup {

inline constexpr char kInterfaceKey[] =
    "\\SOFTWARE\\Velmora Medical\\Velmora\\VelmoraStudyInterface";
inline constexpr char kSettingsKey[] = "\\SOFTWARE\\Velmora Medical\\Velmora\\Settings";
inline constexpr char kPathValue[] = "path";
inline constexpr char kDatabaseDirValue[] = "Database Dir";
inline constexpr char kDefaultLibraryName[] = "VelmoraStudy.dll";
inline constexpr char kDatabaseFileName[] = "DICOMdb.mdb";

struct HostSettings {
  std::string libraryPath;  // "path"; empty when the key is missing
  std::string
      databaseDir;  // "Database Dir" as stored (ends with its separator); empty when missing
  std::string databaseFile;  // databaseDir + "DICOMdb.mdb" when the key exists, else empty
};

// Reads both keys of HKEY_LOCAL_MACHINE without creating them.
HostSettings readHostSettings();

// What "恢复默认" offers. `toolFolder` and `databaseDir` end with their separator.
std::string defaultLibraryPath(const std::string& toolFolder);
std::string defaultDatabaseFile(const std::string& databaseDir);

enum class SaveResult { Saved, KeyNotOpened, WriteFailed };

// Opens the interface key (creating it when missing) and writes "path" := `libraryPath`, which may
// be empty. Nothing else is written.
SaveResult saveLibraryPath(const std::string& libraryPath);

}  // namespace velmora::setup
