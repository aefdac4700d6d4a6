#include "print_actions.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <utility>

#include "case_row_snapshot.h"
#include "core/message_sink.h"
#include "print_view_form.h"
#include "report_layout.h"
#include "template_print.h"
#include "word_print_job.h"
#include "word_report.h"
#include "workstation/ui/repeat_guard.h"

namespace velmora::workstation::print {
namespace {

// The open case as printed now: its row and its folder.
std::optional<CaseSnapshot> snapshotOf(PrintWindow& window) {
  std::optional<CaseRow> row = window.caseRow();
  if (!row) return std::nullopt;
  return caseSnapshot(*row, window.appPath());
}

// An empty slot before a filled one: the save before printing has named it already.
bool hasSlotGap(const std::array<bool, 6>& filled) {
  const auto count = std::count(filled.begin(), filled.end(), true);
  return std::find(filled.begin(), filled.begin() + count, false) != filled.begin() + count;
}

QPointer<TPrintViewForm>& previewWindow() {
  static QPointer<TPrintViewForm> window;
  return window;
}

class WindowPrintActions final : public PrintActions {
 public:
  void printReport(PrintWindow& window) override {
    window.saveReport();
    const std::array<bool, 6> filled = window.filledSlots();
    if (hasSlotGap(filled)) return;
    const std::string app = window.appPath().toStdString(),
                      paper = window.settings().paper.toStdString();
    const Result<TemplatePrintPlan> check = checkTemplatePrint(filled, app, paper);
    if (!check.succeeded()) return platform::showMessage(check.reason());
    std::optional<CaseSnapshot> snapshot = snapshotOf(window);
    if (!snapshot) return;
    // A template that does not load leaves an empty report (and its format message).
    const Result<ReportLayout> load = loadReportLayout(check->templatePath);
    ReportRenderer renderer(load.valueOr(ReportLayout{}), std::move(*snapshot), check->imageCount,
                            window.settings().hospitalName);
    auto* preview =
        new TPrintViewForm(std::move(renderer), window.patientName(), window.desktopPath());
    previewWindow() = preview;
    preview->show();
  }

  void printWord(PrintWindow& window) override {
    if (window.studyUid().isEmpty()) return platform::showMessage(kNoCaseToPrintMessage);
    if (!wordGuard_->begin()) {
      if (QLabel* status = window.statusText())
        status->setText(QString::fromUtf8(kWordPrintIgnoredStatus));
      return;
    }
    window.saveReport();
    if (hasSlotGap(window.filledSlots())) return wordGuard_->end();
    CaseSnapshot snapshot = snapshotOf(window).value_or(missingCasePlaceholder());
    const WorkstationSettings& settings = window.settings();
    WordPrintOptions options;
    options.programFolder = window.appPath().toStdString();
    options.hostName = settings.hospitalName.toStdString();
    options.preview = settings.printViewWord;
    options.show = !settings.notShowWord;
    options.exitDelaySeconds = settings.exitWordDelayTimes;
    options.autoExit = settings.autoExitWord;
    auto* job = new WordPrintJob(std::move(snapshot), options, window.widget());
    *latestJob_ = job;
    // The status bar speaks of the latest print while its case is open: an earlier job still
    // closing its office, or one of another patient, is not shown.
    const auto shown = [latest = std::weak_ptr<QPointer<WordPrintJob>>(latestJob_), job,
                        uid = window.studyUid(), openUid = window.studyUidSource()] {
      const auto l = latest.lock();
      return l && *l == job && openUid() == uid;
    };
    if (QLabel* status = window.statusText())
      QObject::connect(job, &WordPrintJob::status, status, [status, shown](const QString& text) {
        if (shown()) status->setText(text);
      });
    if (QProgressBar* progress = window.progressBar()) {
      progress->setRange(0, 7);
      QObject::connect(job, &WordPrintJob::progress, progress, [progress, shown](int step) {
        if (shown()) progress->setValue(step);
      });
    }
    QObject::connect(job, &WordPrintJob::finished, job, &QObject::deleteLater);
    // The next request may come once this one is with the spooler or the office window, or has
    // failed. These actions may be gone by then.
    const auto release = [weak = std::weak_ptr<RepeatGuard>(wordGuard_),
                          released = std::make_shared<bool>(false)] {
      if (std::exchange(*released, true)) return;
      if (auto g = weak.lock()) g->end();
    };
    QObject::connect(job, &WordPrintJob::handedOver, job, release);
    QObject::connect(job, &QObject::destroyed, release);
    if (!job->start()) job->deleteLater();
  }

  void editReportFormat(PrintWindow& window) override {
    if (!editGuard_.begin()) return;
    editReportTemplate(window.appPath().toStdString(), window.settings().paper.toStdString());
    editGuard_.end();
  }

 private:
  std::shared_ptr<RepeatGuard> wordGuard_ = std::make_shared<RepeatGuard>();
  std::shared_ptr<QPointer<WordPrintJob>> latestJob_ = std::make_shared<QPointer<WordPrintJob>>();
  RepeatGuard editGuard_;
};

}  // namespace

std::unique_ptr<PrintActions> makePrintActions() { return std::make_unique<WindowPrintActions>(); }

}  // namespace velmora::workstation::print
