#include "workstation/core/case_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "workstation/core/case_folders.h"
#include "workstation/core/report_images.h"

namespace velmora::workstation {

namespace {

QByteArray fsName(const QString& path) { return QFile::encodeName(path); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

Failure notWritten(const QString& file) {
  return failure(
      QStringLiteral("报告图片 %1 无法写入病例文件夹,报告未保存!").arg(shown(file)).toStdString());
}

Failure notRemoved(const QString& file) {
  return failure(QStringLiteral("报告图片 %1 无法删除,报告未保存!").arg(shown(file)).toStdString());
}

bool isFolder(const QString& path) {
  struct stat st {};
  return ::lstat(fsName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString& path) {
  struct stat st {};
  return ::lstat(fsName(path).constData(), &st) == 0;
}

// Writes the whole file and flushes it to disk.
bool writeDurably(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(fsName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  bool ok = left > 0;
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    at += n > 0 ? n : 0;
    left -= n > 0 ? n : 0;
  }
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// Makes the folder's entries (renames, new and removed files) durable.
void syncFolder(const QString& folder) {
  const int fd = ::open(fsName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void dropStaged(const QString& caseDir) {
  if (caseDir.isEmpty()) return;
  for (int n = 1; n <= kSlotCount; ++n)
    ::unlink(fsName(stagedSlotFileName(caseDir, n)).constData());
}

// Moves the staged images in and deletes the slots past them; each step can be done again.
Result<void> moveIn(const StagedImages& staged) {
  for (int n = 1; n <= staged.written && n <= kSlotCount; ++n) {
    const QString from = stagedSlotFileName(staged.folder, n);
    const QString to = slotFileName(staged.folder, n);
    if (exists(from) && ::rename(fsName(from).constData(), fsName(to).constData()) != 0)
      return failure(QStringLiteral("报告图片 %1 无法移入病例文件夹,保存将在下次打开病例时完成!")
                         .arg(shown(to))
                         .toStdString());
  }
  for (int m = staged.removeFrom; m >= 1 && m <= kSlotCount; ++m) {
    const QString file = slotFileName(staged.folder, m);
    if (::unlink(fsName(file).constData()) != 0 && errno != ENOENT)
      return failure(QStringLiteral("报告图片 %1 无法删除,保存将在下次打开病例时完成!")
                         .arg(shown(file))
                         .toStdString());
  }
  syncFolder(staged.folder);
  return {};
}

}  // namespace

QString stagedSlotFileName(const QString& caseDir, int slot) {
  return joinPath(caseDir, QStringLiteral(".rpt%1.bmp.saving").arg(slot));
}

Result<void> saveCase(CaseStore& store, qint64 studyKey, const QString& caseDir,
                      const CaseSave& save) {
  const int written = static_cast<int>(save.images.size());
  if (written > kSlotCount) return failure("more report images than slots");
  const bool touchesFiles = written > 0 || save.removeFrom > 0;
  if (touchesFiles && !isFolder(caseDir)) return notWritten(slotFileName(caseDir, 1));
  // Every step after the commit must succeed: what would stop it stops the save now.
  for (int n = 1; n <= written; ++n)
    if (isFolder(slotFileName(caseDir, n))) return notWritten(slotFileName(caseDir, n));
  for (int m = save.removeFrom; m >= 1 && m <= kSlotCount; ++m) {
    const QString file = slotFileName(caseDir, m);
    if (isFolder(file) || (exists(file) && ::access(fsName(caseDir).constData(), W_OK) != 0))
      return notRemoved(file);
  }
  for (int n = 1; n <= written; ++n)
    if (!writeDurably(stagedSlotFileName(caseDir, n), save.images[static_cast<size_t>(n - 1)])) {
      dropStaged(caseDir);
      return notWritten(slotFileName(caseDir, n));
    }
  if (written > 0) syncFolder(caseDir);
  const StagedImages staged{caseDir, written, save.removeFrom};
  const Result<void> committed = touchesFiles ? store.updateColumns(studyKey, save.columns, staged)
                                              : store.updateColumns(studyKey, save.columns);
  if (!committed.succeeded()) {
    dropStaged(caseDir);
    return failure("报告未保存: " + committed.reason());
  }
  if (!touchesFiles) return {};
  if (const Result<void> moved = moveIn(staged); !moved.succeeded()) return moved;
  if (const Result<void> cleared = store.clearStagedImages(studyKey); !cleared.succeeded())
    return failure("报告已保存,但病例数据库无法更新: " + cleared.reason());
  return {};
}

Result<void> finishCaseSave(CaseStore& store, qint64 studyKey, const QString& caseDir) {
  const Result<std::optional<StagedImages>> staged = store.stagedImages(studyKey);
  if (!staged.succeeded()) return failure("病例数据库无法读取: " + staged.reason());
  if (!*staged) {
    dropStaged(caseDir);
    return {};
  }
  // Only this program folder's case folder is written, whatever folder the record names (a
  // database copied from another installation).
  StagedImages here = **staged;
  here.folder = caseDir;
  if (caseDir.isEmpty() || !isFolder(caseDir)) here.written = here.removeFrom = 0;
  if (const Result<void> moved = moveIn(here); !moved.succeeded()) return moved;
  if (const Result<void> cleared = store.clearStagedImages(studyKey); !cleared.succeeded())
    return failure("病例数据库无法更新: " + cleared.reason());
  return {};
}

}  // namespace velmora::workstation
