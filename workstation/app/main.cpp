// VelmoraReport: the report workstation.
//
//   VelmoraReport [--app-path DIR] [--init-db] [--snapshot PREFIX]
//   VelmoraReport --help
//
// The program folder is the executable's folder unless --app-path or VELMORA_APP_PATH names
// another. --init-db creates the missing case and template databases (and RepImg/) there, and
// an empty host database where it is looked for, and ends. --snapshot shows the first image of the
// handed-over study and writes PREFIX-window.png (the main window) and PREFIX-viewer.png (what the
// viewer shows), then ends.

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <thread>
#include <utility>

#include "command_line.h"
#include "core/desktop_services.h"
#include "first_paint_probe.h"
#include "program_setup.h"
#include "qt/component_host.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"
#include "workstation/core/settings.h"
#include "workstation/ui/velmora_report_form.h"

using namespace velmora;
using namespace velmora::workstation;

namespace {

int initDatabases(const QString& appPath) {
  int failures = 0;
  // The host database where the workstation looks for it (HKLM "Database Dir", else db/): an
  // empty one until the host fills it.
  const std::pair<QString, const char*> files[] = {
      {joinPath(appPath, QStringLiteral("db/report.mdb")), reportSchemaScript()},
      {joinPath(appPath, QStringLiteral("db/mod.mdb")), templateSchemaScript()},
      {loadHostSettings(appPath).databaseFile, hostSchemaScript()}};
  for (const auto& [file, script] : files) {
    const Result<void> made = createDatabaseIfMissing(file.toStdString(), script);
    if (!made.succeeded()) {
      std::fprintf(stderr, "cannot create %s: %s\n", file.toLocal8Bit().constData(),
                   made.reason().c_str());
      ++failures;
    }
  }
  QDir().mkpath(joinPath(appPath, QStringLiteral("RepImg")));
  return failures ? 1 : 0;
}

// Shows the first image of the first series and writes the two pictures.
void takeSnapshot(TVelmoraReportForm& form, const QString& prefix) {
  QTreeWidget* tree = form.ui().ImageTree;
  (void)form.viewer();  // loaded now even when no image is chosen
  form.ui().showHideLeftPanel->trigger();
  if (tree->topLevelItemCount() > 0) {
    tree->setCurrentItem(tree->topLevelItem(0));
    if (tree->topLevelItem(0)->childCount() > 0)
      tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  }
  QApplication::processEvents();
  bool ok = form.grab().save(prefix + "-window.png");
  if (QWidget* viewer = form.ui().Sorvane1->controlWidget())
    ok = viewer->grab().save(prefix + "-viewer.png") && ok;
  else
    ok = false;
  std::fprintf(stderr, "%s %s-window.png and %s-viewer.png\n", ok ? "wrote" : "could not write",
               prefix.toLocal8Bit().constData(), prefix.toLocal8Bit().constData());
  // The road of one report goes on: the shown image into the first report slot, the case saved.
  // Without a handed-over study no case is open and nothing is saved (saving would wait on a
  // message box that nobody closes).
  if (form.caseDir().isEmpty()) {
    std::fprintf(stderr, "no case is open: nothing was saved\n");
    return;
  }
  form.fillSlotFromViewer(1);
  if (!form.saveReport()) std::fprintf(stderr, "the demo case was not saved\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Read before anything needs a display.
  const CommandLine line = parseCommandLine(argc, argv);
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "VelmoraReport: %s\n%s", line.error.c_str(), kUsage);
    return 2;
  }
  const auto programFolder = [&line] {
    QString appPath = QString::fromLocal8Bit(line.appPath.c_str());
    if (appPath.isEmpty()) appPath = qEnvironmentVariable("VELMORA_APP_PATH");
    if (appPath.isEmpty()) appPath = QCoreApplication::applicationDirPath();
    return QDir(appPath).absolutePath() + '/';
  };
  if (line.initDb) {
    // Creating the databases needs no windows (and no display).
    QCoreApplication core(argc, argv);
    return initDatabases(programFolder());
  }
  // fontconfig reads its configuration and font caches (10-20 ms) while Qt connects to the
  // display and the program is set up; the window's first text would otherwise wait for it.
  std::thread fontWarmUp([] { FcInit(); });
  // The menus stay in the window on every desktop; asking the session bus for a global menu
  // would be the first thing the window waits for.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora报告系统"));
  platform::setApplicationTitle("Velmora报告系统");
  useChineseUi();
  const QString appPath = programFolder();
  const QString snapshot = QString::fromLocal8Bit(line.snapshot.c_str());

  int code = 0;
  {
    ProgramSetup setup;
    ReportFormOptions options = setup.formOptions(appPath);
    fontWarmUp.join();  // the window is the first to ask for a font
    TVelmoraReportForm form(std::move(options));
    setup.setMessageParent(&form);
    probeFirstPaint(form);
    form.show();
    if (!snapshot.isEmpty() && !form.terminateRequested())
      QTimer::singleShot(0, &form, [&form, snapshot] {
        takeSnapshot(form, snapshot);
        QCoreApplication::quit();
      });
    code = app.exec();
    // A start-up that ended on a failure.
    if (form.terminateRequested() && code == 0) code = 1;
    setup.setMessageParent(nullptr);
  }
  return code;
}
