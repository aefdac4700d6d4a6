/*
 * Connects the report window to the print module and to the search dialogs. printModule returns a
 * source that loads the module when it is called. printAndSearchHooks wraps that source in one
 * LazyPrintActions shared by the three print hooks, so the module is loaded at the first print
 * action and its actions object is reused afterwards. Each action receives a FormPrintWindow made
 * fresh for that call. The search and lookup hooks open modal dialogs over the form's case
 * database and do nothing without a case store.
 */
#include "workstation_actions.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/message_sink.h"
#include "core/shared_library.h"
#include "ks_set_form.h"
#include "patient_lst_form.h"
#include "workstation/core/case_store.h"
#include "workstation/print/print_module.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {
namespace {

// The report window as the print actions see it.
class FormPrintWindow final : public print::PrintWindow {
 public:
  explicit FormPrintWindow(TVelmoraReportForm& form) : form_(form) {}

  QWidget* widget() override { return &form_; }
  QLabel* statusText() override { return form_.ui().SB; }
  QProgressBar* progressBar() override { return form_.ui().SBProg; }
  void saveReport() override { form_.saveReport(); }
  // Slot n (1 to 6) goes to index n-1; a slot counts as filled when its picture is not null.
  std::array<bool, 6> filledSlots() const override {
    std::array<bool, 6> filled{};
    for (int n = 1; n <= 6; ++n)
      filled[static_cast<size_t>(n - 1)] = !form_.slotPicture(n).isNull();
    return filled;
  }
  QString studyUid() const override { return form_.currentStudyUid(); }
  std::function<QString()> studyUidSource() override {
    // Captures a guarded pointer, so a function kept after the form is deleted answers an empty
    // UID instead of reaching the form.
    return [form = QPointer<TVelmoraReportForm>(&form_)] {
      return form ? form->currentStudyUid() : QString();
    };
  }
  std::optional<CaseRow> caseRow() override {
    CaseStore* store = form_.caseStore();
    const QString uid = form_.currentStudyUid();
    // No store or no open study gives no row, and so does a failed lookup below.
    if (!store || uid.isEmpty()) return std::nullopt;
    Result<std::optional<CaseRow>> row = store->findByStudyUid(uid);
    if (!row.succeeded()) return std::nullopt;
    return std::move(*row);
  }
  QString appPath() const override { return form_.appPath(); }
  QString desktopPath() const override { return form_.getDesktopPath(); }
  QString patientName() const override { return form_.studyInfo().PatientName; }
  const WorkstationSettings& settings() const override { return form_.settings(); }

 private:
  TVelmoraReportForm& form_;
};

// The window's print actions, had from their source at the first print action.
class LazyPrintActions {
 public:
  explicit LazyPrintActions(PrintActionsSource source) : source_(std::move(source)) {}

  // `savesFirst`: the action saves the open case's report before it prints, so it still does
  // when there is nothing to print with.
  void run(TVelmoraReportForm& form, void (print::PrintActions::*action)(print::PrintWindow&),
           bool savesFirst = false) {
    // A failed load leaves actions_ empty, so every later action asks the source again.
    if (!actions_) {
      std::string why;
      actions_ = source_ ? source_(why) : nullptr;
      if (!actions_) {
        // Saves only when a study is open, that is, when the UID is not empty.
        if (savesFirst && !form.currentStudyUid().isEmpty()) form.saveReport();
        // Without a reason from the source, for instance when there is no source at all, the
        // message still says why.
        if (why.empty()) why = "no print module";
        return platform::showMessage(kPrintModuleMissingMessage + why);
      }
    }
    // Made for each call and holding only a reference to the form, so it never outlives the
    // action.
    FormPrintWindow window(form);
    (actions_.get()->*action)(window);
  }

 private:
  PrintActionsSource source_;
  std::unique_ptr<print::PrintActions> actions_;
};

}  // namespace

PrintActionsSource printModule(const QString& file) {
  // The path is worked out each time the source is called, not when the source is made.
  return [file](std::string& why) -> std::unique_ptr<print::PrintActions> {
    // Only the program's own module, never one a library search finds first.
    const QString path = file.isEmpty()
                             ? QCoreApplication::applicationDirPath() + "/../lib/libVelmoraPrint.so"
                             : file;
    platform::Result<platform::SharedLibrary> module =
        platform::SharedLibrary::open(path.toLocal8Bit().toStdString());
    if (!module.succeeded()) {
      why = module.reason();
      return nullptr;
    }
    // Its windows and jobs live on after the actions go.
    module->keepLoaded();
    auto* entry = module->function<print::PrintModuleEntry>(print::kPrintModuleEntry);
    // Made once for all loads. Its functions fetch the platform's current services at each call
    // rather than holding them.
    static const print::PrintModuleHost host{
        []() -> platform::MessageSink& { return platform::messageSink(); },
        []() -> platform::FileDialogs& { return platform::fileDialogs(); },
        []() -> platform::UrlOpener& { return platform::urlOpener(); },
        []() -> const std::string& { return platform::applicationTitle(); }};
    // A missing entry and an entry that answers null both give the version message.
    std::unique_ptr<print::PrintActions> actions(entry ? entry(&host) : nullptr);
    if (!actions)
      why = path.toLocal8Bit().toStdString() + ": not a print module of this program version (" +
            print::kPrintModuleEntry + ")";
    return actions;
  };
}

ReportFormHooks printAndSearchHooks(PrintActionsSource print) {
  ReportFormHooks hooks;
  // Shared by the three print hooks, so between them the module is loaded once.
  auto actions = std::make_shared<LazyPrintActions>(std::move(print));
  hooks.printReport = [actions](TVelmoraReportForm& form) {
    // The third argument makes these two actions save the open case even when printing is
    // unavailable.
    actions->run(form, &print::PrintActions::printReport, true);
  };
  hooks.printWord = [actions](TVelmoraReportForm& form) {
    actions->run(form, &print::PrintActions::printWord, true);
  };
  hooks.editReportFormat = [actions](TVelmoraReportForm& form) {
    actions->run(form, &print::PrintActions::editReportFormat);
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
