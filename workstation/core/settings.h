#pragma once
// The workstation's own settings (HKEY_CURRENT_USER "\software\Velmora Medical\Report") and the
// host's (HKEY_LOCAL_MACHINE "\software\Velmora Medical\Velmora\settings", only read).

#include <QString>
#include <optional>
#include <string>

#include "workstation/core/result.h"

namespace velmora::workstation {

inline constexpr const char* kSettingsKey = "\\software\\Velmora Medical\\Report";
inline constexpr const char* kHostSettingsKey = "\\software\\Velmora Medical\\Velmora\\settings";

// The report text sizes the settings page accepts, in points.
inline constexpr int kMinEditFontSize = 6;
inline constexpr int kMaxEditFontSize = 72;
std::string fontSizeOutOfRangeMessage(int size);

struct WorkstationSettings {
  int editFontSize = 12;                              // "EditFontSize"
  QString paper = QStringLiteral("A4");               // "纸张"
  QString hospitalName = QStringLiteral("样例医院");  // "医院名称"
  bool notShowWord = false;                           // "NotShowWord"
  bool printViewWord = false;                         // "PrintView_word"
  bool autoExitWord = true;                           // "AutoExitWord"
  int exitWordDelayTimes = 10;                        // "ExitWordDelayTimes"
  bool useVideoCap = true;                            // "UseVideoCap"
};

struct LoadedSettings {
  WorkstationSettings values;
  bool keyOpened = false;  // false: nothing was read, and values are all empty, false or 0
};

// Opens the key (creating it when absent) and reads each value that exists; the others keep
// their defaults. Nothing is written.
LoadedSettings loadWorkstationSettings();

// The texts of the settings page, checked before anything is written.
struct SettingsForm {
  QString hospitalName;
  QString paper;
  bool notShowWord = false, printViewWord = false, autoExitWord = false;
  QString exitWordDelayTimes;
  QString editFontSize;
  bool useVideoCap = false;
};

// The settings of the form, or the message for the user that says what is wrong with it.
Result<WorkstationSettings> checkSettingsForm(const SettingsForm& form);

// Writes all eight values; fails when the key cannot be written.
Result<void> saveWorkstationSettings(const WorkstationSettings& settings);

struct HostSettings {
  QString databaseFile;  // "Database Dir" + "DICOMdb.mdb"
  QString imageStore;    // "Storage Dir"
};
// Missing values (also a key that cannot be opened) give AppPath + "db/DICOMdb.mdb" and
// AppPath + "RepImg/dcm".
HostSettings loadHostSettings(const QString& appPath);

// The start-up message when the host database is not at `file`, naming where it was looked for.
std::string hostDatabaseMissingMessage(const QString& file);

}  // namespace velmora::workstation
