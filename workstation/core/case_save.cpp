#include "workstation/core/case_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>

#include "core/atomic_file.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/case_lock.h"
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

std::filesystem::path fsPath(const QString& path) { return fsName(path).toStdString(); }

// Writes a report image under its staged name beside `target`, flushed to disk.
bool stageDurably(const QString& target, const QString& stagedName, const QByteArray& bytes) {
  platform::AtomicFileWriter file;
  return !bytes.isEmpty() && file.open(fsPath(target), fsName(stagedName).toStdString()) &&
         file.write(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()))) &&
         file.stage();
}

// Makes the folder's entries (renames, new and removed files) durable.
void syncFolder(const QString& folder) { (void)platform::syncFolder(fsPath(folder)); }

QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Whether the slot's file holds the recorded bytes (any file when the record has no size).
bool inPlace(const QString& file, const StagedFile& record) {
  if (!exists(file)) return false;
  if (record.size < 0) return true;
  QFile in(file);
  if (in.size() != record.size || !in.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&in)) return false;
  return record.sha256.isEmpty() || QString::fromLatin1(hash.result().toHex()) == record.sha256;
}

// Deletes the staged files of saves cut short before their commit (the case's lock is held).
void dropStaged(const QString& caseDir) {
  if (caseDir.isEmpty() || !isFolder(caseDir)) return;
  const QStringList names =
      QDir(caseDir).entryList({QStringLiteral(".rpt*.saving")},
                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& name : names) ::unlink(fsName(joinPath(caseDir, name)).constData());
}

void dropStaged(const StagedImages& staged) {
  for (const StagedFile& file : staged.files)
    ::unlink(fsName(joinPath(staged.folder, file.staged)).constData());
}

// A failure naming the first report image of the record that is neither staged nor in place.
Result<void> noneLost(const StagedImages& staged) {
  for (const StagedFile& file : staged.files) {
    const QString to = slotFileName(staged.folder, file.slot);
    if (!exists(joinPath(staged.folder, file.staged)) && !inPlace(to, file))
      return failure(QStringLiteral("报告图片 %1 不在病例文件夹中,也没有它的暂存文件")
                         .arg(shown(to))
                         .toStdString());
  }
  return {};
}

// Moves the staged images in and deletes the slots past them; each step can be done again.
// Nothing moves unless every file is staged or already in place. A failure names the file.
Result<void> moveIn(const StagedImages& staged) {
  for (const StagedFile& file : staged.files)
    if (file.slot < 1 || file.slot > kSlotCount || !isSafePathComponent(file.staged))
      return failure("报告图片的暂存记录无效");
  if (Result<void> whole = noneLost(staged); !whole.succeeded()) return whole;
  for (const StagedFile& file : staged.files) {
    const QString from = joinPath(staged.folder, file.staged);
    const QString to = slotFileName(staged.folder, file.slot);
    if (exists(from) && !platform::commitStaged(fsPath(from), fsPath(to)))
      return failure(QStringLiteral("报告图片 %1 无法移入病例文件夹").arg(shown(to)).toStdString());
  }
  for (int m = staged.removeFrom; m >= 1 && m <= kSlotCount; ++m) {
    const QString file = slotFileName(staged.folder, m);
    if (::unlink(fsName(file).constData()) != 0 && errno != ENOENT)
      return failure(QStringLiteral("报告图片 %1 无法删除").arg(shown(file)).toStdString());
  }
  syncFolder(staged.folder);
  return {};
}

constexpr char kDoneAtNextOpen[] = ",保存将在下次打开病例时完成!";

// finishCaseSave with the case's lock held.
Result<void> finishLocked(CaseStore& store, qint64 studyKey, const QString& caseDir,
                          LostImages lost, bool* imagesLost) {
  const Result<std::optional<StagedImages>> staged = store.stagedImages(studyKey);
  if (!staged.succeeded()) return failure("病例数据库无法读取: " + staged.reason());
  if (!*staged) {
    dropStaged(caseDir);
    return {};
  }
  // Only this program folder's case folder is written, whatever folder the record names (a
  // database copied from another installation). While it is missing the record stays.
  StagedImages here = **staged;
  here.folder = caseDir;
  if (caseDir.isEmpty() || !isFolder(caseDir))
    return failure(QStringLiteral("病例文件夹 %1 不存在,上次保存的报告图片尚未移入")
                       .arg(shown(caseDir))
                       .toStdString());
  // An empty folder is taken for one not there yet (a share not mounted), never for lost images.
  const bool emptyFolder =
      QDir(caseDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  if (const Result<void> whole = noneLost(here); !whole.succeeded()) {
    if (emptyFolder || lost == LostImages::Refuse) {
      if (imagesLost) *imagesLost = !emptyFolder;
      return failure("上次保存的" + whole.reason());
    }
    dropStaged(here);
  } else if (const Result<void> moved = moveIn(here); !moved.succeeded()) {
    return failure("上次保存的" + moved.reason());
  }
  if (const Result<void> cleared = store.clearStagedImages(studyKey); !cleared.succeeded())
    return failure("病例数据库无法更新: " + cleared.reason());
  return {};
}

Result<void> lockCase(CaseLock& lock, CaseStore& store, qint64 studyKey) {
  return lock.acquire(store.database().databaseName(), studyKey);
}

}  // namespace

Result<void> saveCase(CaseStore& store, qint64 studyKey, const QString& caseDir,
                      const CaseSave& save, LostImages lost) {
  const int written = static_cast<int>(save.images.size());
  if (written > kSlotCount) return failure("more report images than slots");
  const bool touchesFiles = written > 0 || save.removeFrom > 0;
  // From staging to move-in no other save of the case runs, here or on another workstation.
  CaseLock lock;
  if (const Result<void> locked = lockCase(lock, store, studyKey); !locked.succeeded())
    return failure("报告未保存: " + locked.reason() + "!");
  if (const Result<void> finished = finishLocked(store, studyKey, caseDir, lost, nullptr);
      !finished.succeeded())
    return failure("报告未保存: " + finished.reason() + "!");
  if (touchesFiles && !isFolder(caseDir)) return notWritten(slotFileName(caseDir, 1));
  // Every step after the commit must succeed: what would stop it stops the save now.
  for (int n = 1; n <= written; ++n)
    if (isFolder(slotFileName(caseDir, n))) return notWritten(slotFileName(caseDir, n));
  for (int m = save.removeFrom; m >= 1 && m <= kSlotCount; ++m) {
    const QString file = slotFileName(caseDir, m);
    if (isFolder(file) ||
        (exists(file) && ::faccessat(AT_FDCWD, fsName(caseDir).constData(), W_OK, AT_EACCESS) != 0))
      return notRemoved(file);
  }
  // Staged under names of this save only.
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  StagedImages staged{caseDir, {}, save.removeFrom};
  for (int n = 1; n <= written; ++n) {
    const QByteArray& bytes = save.images[static_cast<size_t>(n - 1)];
    staged.files.push_back({n, QStringLiteral(".rpt%1.%2.bmp.saving").arg(n).arg(token),
                            bytes.size(), sha256Of(bytes)});
    if (!stageDurably(slotFileName(caseDir, n), staged.files.back().staged, bytes)) {
      dropStaged(staged);
      return notWritten(slotFileName(caseDir, n));
    }
  }
  if (written > 0) syncFolder(caseDir);
  const Result<void> committed = touchesFiles ? store.updateColumns(studyKey, save.columns, staged)
                                              : store.updateColumns(studyKey, save.columns);
  if (!committed.succeeded()) {
    dropStaged(staged);
    return failure("报告未保存: " + committed.reason());
  }
  if (!touchesFiles) return {};
  if (const Result<void> moved = moveIn(staged); !moved.succeeded())
    return failure(moved.reason() + kDoneAtNextOpen);
  if (const Result<void> cleared = store.clearStagedImages(studyKey); !cleared.succeeded())
    return failure("报告已保存,但病例数据库无法更新: " + cleared.reason());
  return {};
}

Result<void> finishCaseSave(CaseStore& store, qint64 studyKey, const QString& caseDir,
                            bool* imagesLost) {
  if (imagesLost) *imagesLost = false;
  CaseLock lock;
  if (const Result<void> locked = lockCase(lock, store, studyKey); !locked.succeeded())
    return locked;
  return finishLocked(store, studyKey, caseDir, LostImages::Refuse, imagesLost);
}

}  // namespace velmora::workstation
