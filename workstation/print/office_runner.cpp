#include "office_runner.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

namespace velmora::workstation::print {

OfficeRunner::OfficeRunner(QObject* parent) : QObject(parent) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    if (process_) signalGroup(SIGKILL);  // our child's own group, nothing else
  });
}

// A shown office window belongs to the user from then on: only conversions and print jobs end
// with their runner.
OfficeRunner::~OfficeRunner() { endGroup(group_); }

QString OfficeRunner::profileUrl() {
  if (!profile_) profile_ = std::make_unique<QTemporaryDir>();
  return QUrl::fromLocalFile(profile_->path()).toString();
}

QStringList OfficeRunner::conversionArguments(const QString& profileUrl, const QString& document,
                                              const QString& format, const QString& outDir) {
  return {QStringLiteral("-env:UserInstallation=") + profileUrl,
          QStringLiteral("--headless"),
          QStringLiteral("--norestore"),
          QStringLiteral("--convert-to"),
          format,
          QStringLiteral("--outdir"),
          outDir,
          document};
}

bool OfficeRunner::convert(const QString& document, const QString& format, const QString& outDir,
                           int timeoutMs) {
  return start(office_, conversionArguments(profileUrl(), document, format, outDir), timeoutMs);
}

bool OfficeRunner::show(const QString& document) {
  endGroup(shown_);
  // Detached, as the leader of a session of its own (setsid keeps the process id).
  QProcess p;
  p.setProgram(QStringLiteral("setsid"));
  p.setArguments({office_, QStringLiteral("-env:UserInstallation=") + profileUrl(),
                  QStringLiteral("--norestore"), QStringLiteral("--view"), document});
  qint64 pid = 0;
  if (!p.startDetached(&pid)) return false;
  shown_ = pid;
  return true;
}

bool OfficeRunner::print(const QString& file, int timeoutMs) {
  return start(lp_, {QStringLiteral("--"), file}, timeoutMs);
}

bool OfficeRunner::running() const {
  return (process_ && process_->state() != QProcess::NotRunning) || groupAlive(shown_);
}

qint64 OfficeRunner::processId() const { return process_ ? process_->processId() : shown_; }

bool OfficeRunner::groupAlive(qint64 group) {
  if (group <= 0) return false;
  // A member counts while it runs: a zombie nobody has reaped yet is gone.
  const QStringList entries =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // pid (comm) state ppid pgrp ...: the fields after the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z") return true;
  }
  return false;
}

void OfficeRunner::signalGroup(int signal) {
  if (group_ > 0) ::kill(static_cast<pid_t>(-group_), signal);
}

bool OfficeRunner::endGroup(qint64& group) {
  if (&group == &group_) {
    timeout_.stop();
    if (process_) {
      QProcess* p = process_;
      process_ = nullptr;
      p->disconnect(this);
      p->deleteLater();
    }
  }
  if (!groupAlive(group)) return group = 0, true;
  // The office program's wrapper and everything it started: asked first, then ended.
  const auto pgid = static_cast<pid_t>(-group);
  ::kill(pgid, SIGTERM);
  QElapsedTimer clock;
  clock.start();
  while (groupAlive(group) && clock.elapsed() < 3000) QThread::msleep(20);
  if (groupAlive(group)) ::kill(pgid, SIGKILL);
  clock.restart();
  while (groupAlive(group) && clock.elapsed() < 2000) QThread::msleep(20);
  if (groupAlive(group)) return false;
  group = 0;
  return true;
}

bool OfficeRunner::stop() {
  const bool attachedGone = endGroup(group_);
  return endGroup(shown_) && attachedGone;
}

bool OfficeRunner::start(const QString& program, const QStringList& arguments, int timeoutMs) {
  endGroup(group_);
  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // A group of its own, so that ending it reaches what the office wrapper starts.
  process_->setChildProcessModifier([] { ::setpgid(0, 0); });
  QProcess* p = process_;
  connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
    if (p != process_) return;
    timeout_.stop();
    const QString output = QString::fromLocal8Bit(p->readAll());
    process_ = nullptr;
    p->deleteLater();
    emit finished(status == QProcess::NormalExit && code == 0, output);
  });
  connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
    if (p != process_ || error != QProcess::FailedToStart) return;
    timeout_.stop();
    const QString output = p->errorString();
    process_ = nullptr;
    p->deleteLater();
    emit finished(false, output);
  });
  p->start(program, arguments);
  group_ = p->processId();
  if (timeoutMs > 0) timeout_.start(timeoutMs);
  return true;
}

}  // namespace velmora::workstation::print
