#include "word_print_job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "core/message_sink.h"
#include "template_print.h"

namespace velmora::workstation::print {

WordPrintJob::WordPrintJob(CaseSnapshot patient, WordPrintOptions options, QObject* parent)
    : QObject(parent), patient_(std::move(patient)), options_(std::move(options)) {
  runner_.setOfficeProgram(options_.officeProgram);
  runner_.setPrintProgram(options_.printProgram);
}

// A job ended before its outcome ends what it started.
WordPrintJob::~WordPrintJob() {
  if (running_) runner_.stop();
}

void WordPrintJob::step(const std::string& text) {
  emit status(QString::fromStdString(text));
  emit progress(++step_);
}

void WordPrintJob::fail(const std::string& text) {
  // A failed job leaves no office program behind, a window it started included.
  runner_.stop();
  // The step under way ("... 正在打印!") is over.
  emit status(QString::fromStdString(wordStatusFailed(patient_.Name)));
  platform::showMessage(text);
  done(false);
}

void WordPrintJob::handOver(bool ok) {
  if (handedOver_) return;
  handedOver_ = true;
  emit handedOver(ok);
}

void WordPrintJob::done(bool ok) {
  running_ = false;
  step_ = 0;
  emit progress(0);
  handOver(ok);
  emit finished(ok);
}

bool WordPrintJob::start() {
  running_ = true;
  emit progress(0);
  const std::string& name = patient_.Name;
  step(wordStatusCreating(name));
  Result<WordReportPlan> planned =
      planWordReport(patient_, options_.programFolder, options_.hostName);
  if (!planned.succeeded()) return fail(planned.reason()), false;
  plan_ = std::move(planned).value();
  // Every way of printing goes through the office program.
  if (QStandardPaths::findExecutable(options_.officeProgram).isEmpty())
    return fail(officeMissingMessage(options_.officeProgram)), false;
  const QString folder = QFileInfo(QString::fromStdString(plan_.documentPath)).path();
  const bool made = !plan_.documentPath.empty() && !QFileInfo(folder).isDir();
  if (plan_.documentPath.empty() || (made && !QDir().mkpath(folder)))
    return fail("无法在病例文件夹中保存Word文档: " +
                (patient_.writeFolder.empty() ? patient_.caseDir() : patient_.writeFolder)),
           false;
  const Result<WordFilled> filled =
      fillWordTemplate(plan_.templatePath, plan_.fill, plan_.documentPath);
  if (!filled.succeeded()) {
    if (made) QDir().rmdir(folder);
    return fail(filled.reason()), false;
  }
  step(wordStatusCreated(name));
  step(wordStatusSaved(name));
  if (!filled->missingBookmarks.empty()) {
    std::string list;
    for (const auto& b : filled->missingBookmarks) list += (list.empty() ? "" : ", ") + b;
    platform::messageSink().show({"报告格式中缺少书签: " + list, platform::applicationTitle(),
                                  platform::MessageIcon::Warning, platform::MessageButtons::Ok});
  }
  step(wordStatusPrinting(name));
  const QString document = QString::fromStdString(plan_.documentPath);
  if (options_.preview || options_.show) {
    // Shown in the office program's window: the user previews or prints from there. An office
    // without a window system would run unseen until ended: it only converts.
    shown_ = OfficeRunner::canShowWindows(options_.officeProgram) && runner_.show(document);
    if (options_.preview) {
      if (!shown_) return fail(previewCannotShowMessage(options_.officeProgram)), false;
      QTimer::singleShot(0, this, [this] { afterPrint(); });
      return true;
    }
  }
  scratch_ = std::make_unique<QTemporaryDir>();
  auto* converter = new OfficeRunner(this);
  converter->setOfficeProgram(options_.officeProgram);
  connect(converter, &OfficeRunner::finished, this,
          [this, converter](bool ok, const QString& output) {
            converter->deleteLater();
            if (converter->timedOut()) return convertTimedOut();
            if (converter->failedToStart()) {
              QFile::remove(QString::fromStdString(plan_.documentPath));
              return fail(officeMissingMessage(options_.officeProgram));
            }
            converted(ok, output);
          });
  converter->convert(document, QStringLiteral("pdf"), scratch_->path(), options_.officeTimeoutMs);
  return true;
}

void WordPrintJob::converted(bool ok, const QString& output) {
  const QString pdf =
      QDir(scratch_->path())
          .filePath(QFileInfo(QString::fromStdString(plan_.documentPath)).completeBaseName() +
                    QStringLiteral(".pdf"));
  if (!ok || QFileInfo(pdf).size() <= 0) {
    // The office program exits 0 when it cannot load the document: no output is the failure.
    // What could not be printed is not left in the case folder as its report.
    QFile::remove(QString::fromStdString(plan_.documentPath));
    std::string why = OfficeRunner::meaningfulOutput(output).toStdString();
    return fail("文档转换失败: " + (why.empty() ? std::string("没有生成打印文件") : why));
  }
  auto* spooler = new OfficeRunner(this);
  spooler->setPrintProgram(options_.printProgram);
  connect(spooler, &OfficeRunner::finished, this,
          [this, spooler](bool printedOk, const QString& out) {
            spooler->deleteLater();
            if (spooler->failedToStart()) return fail(spoolerMissingMessage(options_.printProgram));
            printed(printedOk, out);
          });
  spooler->print(pdf, options_.officeTimeoutMs);
}

void WordPrintJob::convertTimedOut() {
  QFile::remove(QString::fromStdString(plan_.documentPath));
  fail(convertTimedOutMessage(options_.officeTimeoutMs));
}

std::string WordPrintJob::convertTimedOutMessage(int timeoutMs) {
  return "文档转换超时: 办公软件在 " + std::to_string((timeoutMs + 999) / 1000) +
         " 秒内没有完成转换,请稍后重新打印!";
}

std::string WordPrintJob::officeMissingMessage(const QString& program) {
  return "文档转换失败: 找不到办公软件 " + program.toStdString() +
         ",请安装 LibreOffice Writer (软件包 libreoffice-writer 或 libreoffice-writer-nogui)!";
}

std::string WordPrintJob::spoolerMissingMessage(const QString& program) {
  return "打印失败: 找不到打印程序 " + program.toStdString() + ",请安装 CUPS (软件包 cups-client)!";
}

std::string WordPrintJob::previewCannotShowMessage(const QString& program) {
  return "无法显示打印预览: 办公软件 " + program.toStdString() +
         " 没有图形界面,请安装 LibreOffice Writer (软件包 libreoffice-writer)!";
}

namespace {

// lp's words for a system without a default printer, in English and in CUPS's Chinese.
bool saysNoDefaultPrinter(const QString& output) {
  return output.contains(QLatin1String("default destination"), Qt::CaseInsensitive) ||
         output.contains(QStringLiteral("默认目标"));
}

}  // namespace

void WordPrintJob::printed(bool ok, const QString& output) {
  if (!ok && saysNoDefaultPrinter(output)) return fail(kNoDefaultPrinterMessage);
  if (!ok) return fail("打印失败: " + output.trimmed().toStdString());
  afterPrint();
}

void WordPrintJob::afterPrint() {
  step(wordStatusPrinted(patient_.Name));
  // Nothing of the office runs on: nothing to wait for, nothing to close.
  if (!shown_) return done(true);
  handOver(true);
  QTimer::singleShot(options_.afterPrintWaitMs, this, [this] {
    if (!options_.autoExit) return done(true);
    step(wordStatusClosingIn(patient_.Name, options_.exitDelaySeconds));
    QTimer::singleShot(options_.exitDelaySeconds * 1000, this, [this] { closeOffice(); });
  });
}

void WordPrintJob::closeOffice() {
  if (!runner_.stop()) {
    // Printed all the same: the status keeps the closing notice.
    platform::showMessage("Word未能关闭: 进程仍在运行");
    return done(false);
  }
  step(wordStatusClosed(patient_.Name));
  done(true);
}

}  // namespace velmora::workstation::print
