#pragma once
// The save lock of one case, shared by every workstation on the program folder: one byte, at the
// case's key, of a lock file beside the case database. A save holds it from staging its images
// until they are moved in; the system drops it when the holder ends, even by kill -9.

#include <QString>
#include <chrono>

#include "workstation/core/result.h"

namespace velmora::workstation {

class CaseLock {
 public:
  CaseLock() = default;
  ~CaseLock() { release(); }
  CaseLock(const CaseLock&) = delete;
  CaseLock& operator=(const CaseLock&) = delete;

  // Takes the lock of case `studyKey` of the database file `databaseFile`, waiting up to `wait`
  // while another holds it. A failure's text says why, for the user, without an ending.
  Result<void> acquire(const QString& databaseFile, qint64 studyKey,
                       std::chrono::milliseconds wait = std::chrono::seconds(10));
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The lock file of a case database.
QString caseLockFile(const QString& databaseFile);

}  // namespace velmora::workstation
