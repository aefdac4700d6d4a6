#pragma once
// Runs the office program and the print spooler as child processes without blocking: each run
// reports through finished(); each child leads a process group of its own, and a run that
// outlives its time-out or is stopped is ended with that group (the office wrapper's children too).
// The office program gets a private profile folder so it never meets a user's running instance.
// Every folder and file name a conversion hands it is ASCII: under a locale the system lacks, it
// hangs on other names.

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

  // Headless conversion of `document` into `outDir` as `format` ("pdf"): the result is named
  // after the document (outDir/name.pdf). The office program converts a copy in a scratch folder.
  bool convert(const QString& document, const QString& format, const QString& outDir,
               int timeoutMs);
  // The document in a visible office window (its print preview stands in for Word's), detached:
  // it outlives the runner unless stop() ends it.
  bool show(const QString& document);
  // `file` to the default printer.
  bool print(const QString& file, int timeoutMs);

  bool running() const;
  // Whether the last child was ended because it outlived its time-out.
  bool timedOut() const { return timedOut_; }
  // Whether the last child could not be started (its program is not installed).
  bool failedToStart() const { return failedToStart_; }
  qint64 processId() const;
  // Ends the process groups of the last child and of the shown window; true once no process of
  // them runs any more.
  bool stop();
  // Whether a process of `group` still runs.
  static bool groupAlive(qint64 group);

  // The arguments of a headless conversion with the private profile `profileUrl`.
  static QStringList conversionArguments(const QString& profileUrl, const QString& document,
                                         const QString& format, const QString& outDir);
  // `output` without the lines the office program writes on every run (its Java launcher's
  // warnings, the progress line of a conversion).
  static QString meaningfulOutput(const QString& output);
  // The environment the office program runs in: this one, with LC_ALL=C.UTF-8 when the system
  // lacks the locale it names. The spooler runs in this one unchanged.
  static QProcessEnvironment environment();
  // Whether `program` (found on PATH) can open a window: an office built without a window system
  // (the "nogui" packages) has no VCL plug-in beside its binary and never shows one.
  static bool canShowWindows(const QString& program);
  // The system's temporary folder, or /tmp when its path is not ASCII.
  static QString asciiTempPath();

 signals:
  // ok: the child exited with code 0 within its time-out. `output` is what it wrote.
  void finished(bool ok, const QString& output);

 private:
  bool start(const QString& program, const QStringList& arguments, int timeoutMs,
             const QProcessEnvironment& env);
  void finishSoon(bool ok, const QString& output);
  // Moves the converted scratch copy to where convert() was asked to put it.
  bool collectConversion();
  QString profileUrl();
  void signalGroup(int signal);
  bool endGroup(qint64& group);

  QString office_ = QStringLiteral("soffice");
  QString lp_ = QStringLiteral("lp");
  std::unique_ptr<QTemporaryDir> profile_;
  std::unique_ptr<QTemporaryDir> scratch_;  // the copy a conversion works on, and its result
  QString converted_;                       // the result's scratch path
  QString target_;                          // where the result goes
  bool timedOut_ = false;
  bool failedToStart_ = false;
  QProcess* process_ = nullptr;
  qint64 group_ = 0;  // process group of the last child started
  qint64 shown_ = 0;  // process group of the detached window of show()
  QTimer timeout_;
};

}  // namespace velmora::workstation::print
