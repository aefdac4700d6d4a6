#pragma once
// Printing one case through its Word template, step by step without blocking the caller: fill
// and save the document in the case folder, then print it (headless conversion to PDF, then the
// print spooler) or show it in the office program; optionally end that program after a delay.
// Each step reports a status text and advances the progress. The request is over for the user
// once the document is with the spooler or in the office window, or the job failed
// (handedOver); ending an office window it showed comes after that.

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "case_snapshot.h"
#include "office_runner.h"
#include "word_report.h"

namespace velmora::workstation::print {

struct WordPrintOptions {
  std::string programFolder;
  std::string hostName;       // 医院名称
  bool preview = false;       // PrintView_word
  bool show = true;           // not NotShowWord
  int exitDelaySeconds = 10;  // ExitWordDelayTimes
  bool autoExit = false;      // AutoExitWord
  int afterPrintWaitMs = 6000;
  int officeTimeoutMs = 120000;
  QString officeProgram = QStringLiteral("soffice");
  QString printProgram = QStringLiteral("lp");
};

class WordPrintJob : public QObject {
  Q_OBJECT
 public:
  WordPrintJob(CaseSnapshot patient, WordPrintOptions options, QObject* parent = nullptr);
  ~WordPrintJob() override;

  // Starts the job; false (with the message shown) when it cannot start at all.
  bool start();
  const WordReportPlan& plan() const { return plan_; }
  const OfficeRunner& office() const { return runner_; }
  // What the user is told when the conversion outlived `timeoutMs`.
  static std::string convertTimedOutMessage(int timeoutMs);
  // ... when the office program or the spooler is not installed, and when the office cannot
  // show its window for the preview.
  static std::string officeMissingMessage(const QString& program);
  static std::string spoolerMissingMessage(const QString& program);
  static std::string previewCannotShowMessage(const QString& program);

 signals:
  void status(const QString& text);
  void progress(int step);  // 0 at start and at the end
  // Once per job: printed (or shown for the preview), or failed.
  void handedOver(bool ok);
  void finished(bool ok);

 private:
  void step(const std::string& text);
  void converted(bool ok, const QString& output);
  void convertTimedOut();
  void printed(bool ok, const QString& output);
  void afterPrint();
  void closeOffice();
  void fail(const std::string& text);
  void done(bool ok);
  void handOver(bool ok);

  CaseSnapshot patient_;
  WordPrintOptions options_;
  WordReportPlan plan_;
  OfficeRunner runner_;
  std::unique_ptr<QTemporaryDir> scratch_;
  int step_ = 0;
  bool running_ = false;
  bool handedOver_ = false;
  bool shown_ = false;  // an office window of this job is open
};

}  // namespace velmora::workstation::print
