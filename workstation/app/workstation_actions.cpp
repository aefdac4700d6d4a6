#include "workstation_actions.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <memory>

#include "case_row_snapshot.h"
#include "core/message_sink.h"
#include "ks_set_form.h"
#include "patient_lst_form.h"
#include "print_view_form.h"
#include "report_layout.h"
#include "template_print.h"
#include "word_print_job.h"
#include "workstation/core/case_store.h"
#include "workstation/ui/repeat_guard.h"
#include "workstation/ui/report_form_hooks.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {
namespace {

using print::CaseSnapshot;

// The open case as printed now: its row and its folder.
std::optional<CaseSnapshot> snapshotOf(TVelmoraReportForm& form) {
  CaseStore* store = form.caseStore();
  const QString uid = form.currentStudyUid();
  if (!store || uid.isEmpty()) return std::nullopt;
  const Result<std::optional<CaseRow>> row = store->findByStudyUid(uid);
  if (!row.succeeded() || !*row) return std::nullopt;
  return print::caseSnapshot(**row, form.appPath());
}

std::array<bool, 6> filledSlots(const TVelmoraReportForm& form) {
  std::array<bool, 6> filled{};
  for (int n = 1; n <= 6; ++n) filled[static_cast<size_t>(n - 1)] = !form.slotPicture(n).isNull();
  return filled;
}

// An empty slot before a filled one: the save before printing has named it already.
bool hasSlotGap(const std::array<bool, 6>& filled) {
  const auto count = std::count(filled.begin(), filled.end(), true);
  return std::find(filled.begin(), filled.begin() + count, false) != filled.begin() + count;
}

QPointer<print::TPrintViewForm>& previewWindow() {
  static QPointer<print::TPrintViewForm> window;
  return window;
}

void printReport(TVelmoraReportForm& form) {
  form.saveReport();
  const std::array<bool, 6> filled = filledSlots(form);
  if (hasSlotGap(filled)) return;
  const std::string app = form.appPath().toStdString(), paper = form.settings().paper.toStdString();
  const Result<print::TemplatePrintPlan> check = print::checkTemplatePrint(filled, app, paper);
  if (!check.succeeded()) return platform::showMessage(check.reason());
  std::optional<CaseSnapshot> snapshot = snapshotOf(form);
  if (!snapshot) return;
  // A template that does not load leaves an empty report (and its format message).
  const Result<print::ReportLayout> load = print::loadReportLayout(check->templatePath);
  print::ReportRenderer renderer(load.valueOr(print::ReportLayout{}), std::move(*snapshot),
                                 check->imageCount, form.settings().hospitalName);
  auto* window = new print::TPrintViewForm(std::move(renderer), form.studyInfo().PatientName,
                                           form.getDesktopPath());
  previewWindow() = window;
  window->show();
}

void printWord(TVelmoraReportForm& form, const std::shared_ptr<RepeatGuard>& guard) {
  if (form.currentStudyUid().isEmpty()) return platform::showMessage(kNoCaseToPrintMessage);
  if (!guard->begin()) return;
  form.saveReport();
  const std::string app = form.appPath().toStdString();
  if (hasSlotGap(filledSlots(form))) return guard->end();
  CaseSnapshot snapshot = snapshotOf(form).value_or(print::missingCasePlaceholder());
  const WorkstationSettings& settings = form.settings();
  print::WordPrintOptions options;
  options.programFolder = app;
  options.hostName = settings.hospitalName.toStdString();
  options.preview = settings.printViewWord;
  options.show = !settings.notShowWord;
  options.exitDelaySeconds = settings.exitWordDelayTimes;
  options.autoExit = settings.autoExitWord;
  auto* job = new print::WordPrintJob(std::move(snapshot), options, &form);
  const auto& ui = form.ui();
  if (ui.SB) QObject::connect(job, &print::WordPrintJob::status, ui.SB, &QLabel::setText);
  if (ui.SBProg) {
    ui.SBProg->setRange(0, 7);
    QObject::connect(job, &print::WordPrintJob::progress, ui.SBProg, &QProgressBar::setValue);
  }
  QObject::connect(job, &print::WordPrintJob::finished, job, &QObject::deleteLater);
  // The window's hooks may be gone when it deletes its last job.
  QObject::connect(job, &QObject::destroyed, [weak = std::weak_ptr<RepeatGuard>(guard)] {
    if (auto g = weak.lock()) g->end();
  });
  if (!job->start()) job->deleteLater();
}

}  // namespace

ReportFormHooks printAndSearchHooks() {
  ReportFormHooks hooks;
  hooks.printReport = printReport;
  // One print and one opened template per click.
  auto wordGuard = std::make_shared<RepeatGuard>();
  hooks.printWord = [wordGuard](TVelmoraReportForm& form) { printWord(form, wordGuard); };
  auto editGuard = std::make_shared<RepeatGuard>();
  hooks.editReportFormat = [editGuard](TVelmoraReportForm& form) {
    if (!editGuard->begin()) return;
    print::editReportTemplate(form.appPath().toStdString(), form.settings().paper.toStdString());
    editGuard->end();
  };
  hooks.caseSearch = [](TVelmoraReportForm& form) {
    if (!form.caseStore()) return;
    search::TPatientLstForm search(
        form.caseStore()->database(), form.appPath(), [&form] { form.OpenCaseFromConfig(); },
        &form);
    search.exec();
  };
  hooks.lookupEditor = [](TVelmoraReportForm& form) {
    if (!form.caseStore()) return;
    search::TKSSetForm editor(form.caseStore()->database(), &form);
    editor.exec();
  };
  return hooks;
}

}  // namespace velmora::workstation
