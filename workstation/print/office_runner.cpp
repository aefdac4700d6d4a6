#include "office_runner.h"

#include <QUrl>

namespace velmora::workstation::print {

OfficeRunner::OfficeRunner(QObject* parent) : QObject(parent) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    if (process_) process_->kill();  // SIGKILL to our child's pid, nothing else
  });
}

OfficeRunner::~OfficeRunner() { stop(); }

QString OfficeRunner::profileUrl() {
  if (!profile_) profile_ = std::make_unique<QTemporaryDir>();
  return QUrl::fromLocalFile(profile_->path()).toString();
}

QStringList OfficeRunner::conversionArguments(const QString& profileUrl, const QString& document,
                                              const QString& format, const QString& outDir) {
  return {QStringLiteral("-env:UserInstallation=") + profileUrl, QStringLiteral("--headless"),
          QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir,
          document};
}

bool OfficeRunner::convert(const QString& document, const QString& format, const QString& outDir, int timeoutMs) {
  return start(office_, conversionArguments(profileUrl(), document, format, outDir), timeoutMs);
}

bool OfficeRunner::show(const QString& document) {
  return start(office_,
               {QStringLiteral("-env:UserInstallation=") + profileUrl(), QStringLiteral("--norestore"),
                QStringLiteral("--view"), document},
               0);
}

bool OfficeRunner::print(const QString& file, int timeoutMs) { return start(lp_, {QStringLiteral("--"), file}, timeoutMs); }

bool OfficeRunner::running() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 OfficeRunner::processId() const { return process_ ? process_->processId() : 0; }

void OfficeRunner::stop() {
  timeout_.stop();
  if (!process_) return;
  QProcess* p = process_;
  process_ = nullptr;
  p->disconnect(this);
  if (p->state() != QProcess::NotRunning) {
    p->kill();
    p->waitForFinished(2000);
  }
  p->deleteLater();
}

bool OfficeRunner::start(const QString& program, const QStringList& arguments, int timeoutMs) {
  stop();
  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::MergedChannels);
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
  if (timeoutMs > 0) timeout_.start(timeoutMs);
  return true;
}

}  // namespace velmora::workstation::print
