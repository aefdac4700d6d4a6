/*
 * Runs the office program and the print spooler as child QProcesses, each leading a process group
 * of its own, and opens office windows detached in their own session. start() is the shared path:
 * it ends the previous group, wires the child's exit and start failure to one finished() emission,
 * and arms the single-shot time-out that kills the whole group. convert() stages an ASCII-named
 * copy in a scratch folder, and after a zero exit collectConversion() moves the result to its
 * target. endGroup() tears down for each new run, for stop() and for the destructor, polling /proc
 * until no group member runs.
 */
#include "office_runner.h"

#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <utility>

namespace velmora::workstation::print {

OfficeRunner::OfficeRunner(QObject* parent) : QObject(parent) {
  timeout_.setSingleShot(true);
  // Fires only while a child is attached; the killed child then ends through the finished handler
  // with a crash exit, so finished() reports false and timedOut() stays true until the next run.
  connect(&timeout_, &QTimer::timeout, this, [this] {
    if (!process_) return;
    timedOut_ = true;
    signalGroup(SIGKILL);  // our child's own group, nothing else
  });
}

// A shown office window belongs to the user from then on: only conversions and print jobs end
// with their runner.
OfficeRunner::~OfficeRunner() { endGroup(group_); }

namespace {

bool isAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  return true;
}

}  // namespace

QProcessEnvironment OfficeRunner::environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // newlocale with an empty name builds the locale from the environment's LC_* and LANG values and
  // returns null when that locale is not installed; the result is only a probe and is freed at
  // once.
  if (const locale_t installed = ::newlocale(LC_ALL_MASK, "", nullptr)) {
    ::freelocale(installed);
    return env;
  }
  // The locale the environment names is missing: the office program could not read non-ASCII
  // file names under it.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return env;
}

bool OfficeRunner::canShowWindows(const QString& program) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) return false;
  const QString binary = QFileInfo(found).canonicalFilePath();
  return !QDir(QFileInfo(binary).path())
              .entryList({QStringLiteral("libvclplug_*")}, QDir::Files)
              .isEmpty();
}

QString OfficeRunner::asciiTempPath() {
  const QString temp = QDir::tempPath();
  return isAscii(temp) ? temp : QStringLiteral("/tmp");
}

QString OfficeRunner::profileUrl() {
  // Not the default template: that one carries the application's (Chinese) name.
  if (!profile_)
    profile_ =
        std::make_unique<QTemporaryDir>(asciiTempPath() + QStringLiteral("/velmora-office-XXXXXX"));
  return QUrl::fromLocalFile(profile_->path()).toString();
}

QString OfficeRunner::meaningfulOutput(const QString& output) {
  QStringList kept;
  // Lines are trimmed before the test, so blank lines drop out too; a line such as "convert
  // /tmp/x/document.docx ... using filter : writer_pdf_Export" is the progress line removed here.
  for (const QString& line : output.split('\n')) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.contains(QLatin1String("javaldx")) ||
        t.contains(QLatin1String("Java Runtime Environment")) ||
        (t.startsWith(QLatin1String("convert ")) && t.contains(QLatin1String(" using filter"))))
      continue;
    kept << t;
  }
  return kept.join('\n');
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
  // The previous child is ended before scratch_ is replaced, since replacing it deletes the folder
  // that child may still be working in.
  endGroup(group_);
  timedOut_ = false;
  scratch_ =
      std::make_unique<QTemporaryDir>(asciiTempPath() + QStringLiteral("/velmora-convert-XXXXXX"));
  const QFileInfo source(document);
  // A non-ASCII suffix is dropped: "报告.docx" is copied as document.docx, "a.文档" as document.
  const QString suffix = isAscii(source.suffix()) ? source.suffix() : QString();
  const QString copy =
      scratch_->filePath(QStringLiteral("document") + (suffix.isEmpty() ? "" : "." + suffix));
  // A format with a filter keeps only its extension: "pdf:writer_pdf_Export" gives pdf, and the
  // office names its result document.pdf.
  const QString extension = format.section(':', 0, 0);
  const QString converted = scratch_->filePath(QStringLiteral("out"));
  // Failure still returns true and reports through finished() on the next event-loop pass, like
  // any run; converted_ is cleared so nothing is collected.
  if (!scratch_->isValid() || !QDir().mkpath(converted) || !QFile::copy(document, copy)) {
    converted_.clear();
    finishSoon(false, QStringLiteral("文档无法读取: ") + document);
    return true;
  }
  converted_ = QDir(converted).filePath(QStringLiteral("document.") + extension);
  // The target keeps the original, possibly non-ASCII name, and only this process renames into it:
  // "a.b.docx" gives a.b.pdf.
  target_ = QDir(outDir).filePath(source.completeBaseName() + "." + extension);
  return start(office_, conversionArguments(profileUrl(), copy, format, converted), timeoutMs,
               environment());
}

bool OfficeRunner::collectConversion() {
  const QString converted = std::exchange(converted_, QString());
  if (!QFileInfo::exists(converted)) return true;  // nothing came out: the caller sees no result
  // QFile::rename does not overwrite, so an earlier result of the same name is removed first.
  QFile::remove(target_);
  return QFile::rename(converted, target_);
}

void OfficeRunner::finishSoon(bool ok, const QString& output) {
  // Deferred so that a caller connecting to finished() after the call returns still receives it.
  QTimer::singleShot(0, this, [this, ok, output] { emit finished(ok, output); });
}

bool OfficeRunner::show(const QString& document) {
  endGroup(shown_);
  // Detached, as the leader of a session of its own (setsid keeps the process id).
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setProgram(QStringLiteral("setsid"));
  p.setArguments({office_, QStringLiteral("-env:UserInstallation=") + profileUrl(),
                  QStringLiteral("--norestore"), QStringLiteral("--view"), document});
  qint64 pid = 0;
  // setsid makes the office program leader of a new session and group under setsid's own pid, so
  // that pid serves as the window's group for endGroup().
  if (!p.startDetached(&pid)) return false;
  shown_ = pid;
  return true;
}

bool OfficeRunner::print(const QString& file, int timeoutMs) {
  converted_.clear();
  // The spooler speaks the user's language: the office's locale override is not for it.
  return start(lp_, {QStringLiteral("--"), file}, timeoutMs,
               QProcessEnvironment::systemEnvironment());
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
  // A negative pid addresses every process of the group.
  if (group_ > 0) ::kill(static_cast<pid_t>(-group_), signal);
}

bool OfficeRunner::endGroup(qint64& group) {
  // For the attached group the QProcess is let go first: with its signals disconnected from this,
  // its end emits no finished().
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
  // Still alive after both: the group id is kept, so a later stop() tries again.
  if (groupAlive(group)) return false;
  group = 0;
  return true;
}

bool OfficeRunner::stop() {
  const bool attachedGone = endGroup(group_);
  return endGroup(shown_) && attachedGone;
}

bool OfficeRunner::start(const QString& program, const QStringList& arguments, int timeoutMs,
                         const QProcessEnvironment& env) {
  endGroup(group_);
  timedOut_ = false;
  failedToStart_ = false;
  process_ = new QProcess(this);
  process_->setProcessEnvironment(env);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // A group of its own, so that ending it reaches what the office wrapper starts.
  process_->setChildProcessModifier([] { ::setpgid(0, 0); });
  QProcess* p = process_;
  connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
    // A process already replaced, or let go by endGroup(), is ignored.
    if (p != process_) return;
    timeout_.stop();
    QString output = QString::fromLocal8Bit(p->readAll());
    process_ = nullptr;
    p->deleteLater();
    bool ok = status == QProcess::NormalExit && code == 0;
    if (ok && !converted_.isEmpty() && !collectConversion()) {
      ok = false;
      output = QStringLiteral("无法写入 ") + target_;
    }
    emit finished(ok, output);
  });
  connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
    if (p != process_ || error != QProcess::FailedToStart) return;
    timeout_.stop();
    failedToStart_ = true;
    const QString output = p->errorString();
    process_ = nullptr;
    p->deleteLater();
    emit finished(false, output);
  });
  p->start(program, arguments);
  // Zero when the program did not start, which endGroup() and signalGroup() treat as no group.
  group_ = p->processId();
  if (timeoutMs > 0) timeout_.start(timeoutMs);
  return true;
}

}  // namespace velmora::workstation::print
