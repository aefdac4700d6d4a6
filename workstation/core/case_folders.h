#pragma once
// Program-folder paths and case folders: AppPath/RepImg/<yyyyMMddhhmmss>, one per case.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace velmora::workstation {

// `folder` and `name` joined with exactly one "/" (a trailing "/" or "\" of the folder is kept
// as the separator). An empty folder gives `name`.
QString joinPath(const QString& folder, const QString& name);

// The 14-digit case folder name of a moment: year, month, day, hour, minute, second.
QString caseFolderName(const QDateTime& when);

// A value usable as one path component: not empty, no "/", "\" or NUL, not "." or "..".
bool isSafePathComponent(const QString& value);

// Host image store + study UID + series UID + SOP UID ".dcm"; nullopt when a UID is unsafe.
std::optional<QString> hostImagePath(const QString& imageStore, const QString& studyUid,
                                     const QString& seriesUid, const QString& sopUid);

struct NewCaseFolder {
  QString path;          // without a trailing separator
  bool created = false;  // false when the folder could not be made (RepImg missing, no rights)
};

// Makes the case folder of `when` under appPath + "RepImg" (one level only; RepImg must exist).
// A name that `isTaken` reports as another case's folder gets a suffix "_2", "_3"... An existing
// folder nobody keeps is reused.
NewCaseFolder newCaseFolder(const QString& appPath, const QDateTime& when,
                            const std::function<bool(const QString&)>& isTaken);

// The case folder of a stored ReportFilePath. A path under another program folder's "RepImg"
// (a copied or restored installation) becomes the folder of the same name under this program
// folder's "RepImg" when that exists; any other path is kept as stored.
QString resolveCaseFolder(const QString& stored, const QString& appPath);

// Creates `folder` (one level) when it does not exist; true when it exists afterwards.
bool ensureFolder(const QString& folder);

}  // namespace velmora::workstation
