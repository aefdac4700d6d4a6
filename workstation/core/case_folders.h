#pragma once
// Program-folder paths and case folders: AppPath/RepImg/<yyyyMMddhhmmss>, one per case.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "workstation/core/result.h"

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

// Whether a folder name is kept by a case row; a database error is a failure.
using CaseFolderTaken = std::function<Result<bool>(const QString&)>;

// A new case folder of `when`, made under appPath + "RepImg/": the 14-digit name, with a suffix
// "_2", "_3"... when `isTaken` reports the name as a case row's folder or a folder of that name
// is already on disk. The folder is made with a mkdir that fails when it exists, so two
// workstations never get the same one. When "RepImg" is missing or cannot be written, nothing is
// made and the path is the first free name (the row records it all the same).
struct NewCaseFolder {
  QString path;
  bool made = false;
};
Result<NewCaseFolder> makeCaseFolder(const QString& appPath, const QDateTime& when,
                                     const CaseFolderTaken& isTaken);

// The case folder of a stored ReportFilePath. A path under another program folder's "RepImg"
// (a copied or restored installation) becomes the folder of the same name under this program
// folder's "RepImg" when that exists; any other path is kept as stored.
QString resolveCaseFolder(const QString& stored, const QString& appPath);

// The folder a case writes into: always the folder of the stored path's name under this program
// folder's "RepImg", whatever folder the path names (another installation's, a Windows path such
// as D:\Velmora\RepImg\20090423101010), existing or not. Empty when the path names no usable
// folder name (empty, ".", "..").
QString ownCaseFolder(const QString& stored, const QString& appPath);

// Whether two paths name the same folder (the same clean path, or the same existing folder).
bool isSameFolder(const QString& a, const QString& b);

// Creates `folder` (one level) when it does not exist; true when it exists afterwards.
bool ensureFolder(const QString& folder);

}  // namespace velmora::workstation
