#pragma once
// Runs the office program and the print spooler as child processes without blocking: each run
// reports through finished(); a run that outlives its time-out is ended by its own process id.
// The office program gets a private profile folder so it never meets a user's running instance.

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace velmora::workstation::print {

class OfficeRunner : public QObject {
  Q_OBJECT
 public:
  explicit OfficeRunner(QObject* parent = nullptr);
  ~OfficeRunner() override;

  // Programs to run ("soffice" and "lp" found on PATH unless set).
  void setOfficeProgram(const QString& program) { office_ = program; }
  void setPrintProgram(const QString& program) { lp_ = program; }

  // Headless conversion of `document` into `outDir` as `format` ("pdf").
  bool convert(const QString& document, const QString& format, const QString& outDir, int timeoutMs);
  // The document in a visible office window (its print preview stands in for Word's).
  bool show(const QString& document);
  // `file` to the default printer.
  bool print(const QString& file, int timeoutMs);

  bool running() const;
  qint64 processId() const;
  // Ends the running child (only it: by its process id).
  void stop();

  // The arguments of a headless conversion with the private profile `profileUrl`.
  static QStringList conversionArguments(const QString& profileUrl, const QString& document, const QString& format,
                                         const QString& outDir);

 signals:
  // ok: the child exited with code 0 within its time-out. `output` is what it wrote.
  void finished(bool ok, const QString& output);

 private:
  bool start(const QString& program, const QStringList& arguments, int timeoutMs);
  QString profileUrl();

  QString office_ = QStringLiteral("soffice");
  QString lp_ = QStringLiteral("lp");
  std::unique_ptr<QTemporaryDir> profile_;
  QProcess* process_ = nullptr;
  QTimer timeout_;
};

}  // namespace velmora::workstation::print
