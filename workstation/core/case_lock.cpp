/*
 * Implements CaseLock as a write lock on one byte, at offset studyKey, of a lock file beside the
 * database. acquire opens the file and retries a non-blocking lock every 5 ms. It stops when the
 * lock is taken, when locking fails for another reason, or when the wait runs out. The open
 * descriptor is the lock, so closing it releases the lock.
 */
#include "workstation/core/case_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <thread>

namespace velmora::workstation {

namespace {

// Open-file-description locks: held per open, so two connections of one process exclude each
// other too, and closing another descriptor of the file drops none.
bool tryLock(int fd, qint64 studyKey) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(studyKey);
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

QString caseLockFile(const QString& databaseFile) {
  return databaseFile + QStringLiteral(".locks");
}

Result<void> CaseLock::acquire(const QString& databaseFile, qint64 studyKey,
                               std::chrono::milliseconds wait) {
  // Calling acquire again first drops any lock this object already holds.
  release();
  const QString file = caseLockFile(databaseFile);
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return failure(
        QStringLiteral("病例锁文件 %1 无法打开").arg(QDir::toNativeSeparators(file)).toStdString());
  (void)::fchmod(fd, 0666);  // every workstation's user locks it
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!tryLock(fd, studyKey)) {
    // EAGAIN and EACCES mean another process holds the byte; EINTR is retried in the same way.
    const bool heldByAnother = errno == EAGAIN || errno == EACCES || errno == EINTR;
    if (!heldByAnother || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      if (!heldByAnother)
        return failure(QStringLiteral("病例锁文件 %1 无法加锁")
                           .arg(QDir::toNativeSeparators(file))
                           .toStdString());
      return failure("另一台工作站正在保存此病例");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Keeping the descriptor open keeps the lock; release() closes it.
  fd_ = fd;
  return {};
}

void CaseLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace velmora::workstation
