/*
 * Builds and checks the paths of case folders under the program folder's RepImg. joinPath joins
 * two parts with one separator, and isSafePathComponent checks each name taken from UIDs or stored
 * paths. ownCaseFolder and resolveCaseFolder map a stored ReportFilePath onto this installation.
 * makeCaseFolder creates a new timestamped folder, testing suffixed names against the database and
 * the disk.
 */
#include "workstation/core/case_folders.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace velmora::workstation {

QString joinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  QString head = folder;
  while (head.size() > 1 && (head.endsWith('/') || head.endsWith('\\'))) head.chop(1);
  if (head == QLatin1String("/")) return head + name;
  QString tail = name;
  while (tail.startsWith('/') || tail.startsWith('\\')) tail.remove(0, 1);
  return head + '/' + tail;
}

QString caseFolderName(const QDateTime& when) {
  return when.toString(QStringLiteral("yyyyMMddHHmmss"));
}

bool isSafePathComponent(const QString& value) {
  if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String("..")) return false;
  for (QChar c : value)
    if (c == '/' || c == '\\' || c == QChar(0)) return false;
  return true;
}

std::optional<QString> hostImagePath(const QString& imageStore, const QString& studyUid,
                                     const QString& seriesUid, const QString& sopUid) {
  if (!isSafePathComponent(studyUid) || !isSafePathComponent(seriesUid) ||
      !isSafePathComponent(sopUid))
    return std::nullopt;
  return joinPath(joinPath(joinPath(imageStore, studyUid), seriesUid), sopUid + ".dcm");
}

bool ensureFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  if (QFileInfo(folder).isDir()) return true;
  return QDir().mkdir(folder);
}

namespace {

// The parts of a path written with "/" or "\" separators.
QStringList pathParts(const QString& path) {
  // Either separator splits the path and empty parts are dropped, so "C:\a\RepImg\c1" gives "C:",
  // "a", "RepImg" and "c1".
  return path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
}

}  // namespace

QString ownCaseFolder(const QString& stored, const QString& appPath) {
  const QStringList parts = pathParts(stored);
  // A drive root (D:\ written alone) names no folder.
  if (parts.isEmpty() || !isSafePathComponent(parts.last()) || parts.last().endsWith(':'))
    return {};
  return joinPath(joinPath(appPath, QStringLiteral("RepImg")), parts.last());
}

QString resolveCaseFolder(const QString& stored, const QString& appPath) {
  const QStringList parts = pathParts(stored);
  // Only a path whose parent folder is named RepImg, in any letter case, is redirected; any other
  // path comes back unchanged.
  if (parts.size() < 2 ||
      parts[parts.size() - 2].compare(QLatin1String("RepImg"), Qt::CaseInsensitive) != 0 ||
      !isSafePathComponent(parts.last()))
    return stored;
  const QString ours = joinPath(joinPath(appPath, QStringLiteral("RepImg")), parts.last());
  // The local folder is used only when it exists and is not the stored folder itself.
  if (QFileInfo(ours).isDir() && QFileInfo(ours) != QFileInfo(stored)) return ours;
  return stored;
}

bool isSameFolder(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  // Equal clean paths match even when neither exists; otherwise both must exist and resolve to the
  // same canonical path.
  if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
  const QFileInfo first(a), second(b);
  return first.isDir() && second.isDir() && first.canonicalFilePath() == second.canonicalFilePath();
}

Result<NewCaseFolder> makeCaseFolder(const QString& appPath, const QDateTime& when,
                                     const CaseFolderTaken& isTaken) {
  constexpr int kMaxSuffix = 1000;
  const QString base = joinPath(joinPath(appPath, QStringLiteral("RepImg")), caseFolderName(when));
  // Tries base, then base_2 and on up to base_1000, and fails once all of them are taken.
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const QString path = n == 1 ? base : base + '_' + QString::number(n);
    // Without an isTaken check, only the disk decides whether a name is free.
    if (isTaken) {
      const Result<bool> taken = isTaken(path);
      if (!taken.succeeded()) return Failure{taken.reason()};
      if (*taken) continue;
    }
    // mkdir fails when the folder already exists, so a name another process has just made is
    // skipped rather than shared.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return NewCaseFolder{path, true};
    // Any error other than EEXIST, such as a missing or read-only RepImg, stops the search and
    // returns this path with made false.
    if (errno != EEXIST) return NewCaseFolder{path, false};
  }
  return failure(QStringLiteral("图像目录 %1 中没有可用的病例文件夹名")
                     .arg(QDir::toNativeSeparators(base))
                     .toStdString());
}

}  // namespace velmora::workstation
