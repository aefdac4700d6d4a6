// VelmoraReport: the report workstation.
//
//   VelmoraReport [--app-path DIR] [--init-db] [--snapshot PREFIX]
//
// The program folder is the executable's folder unless --app-path or VELMORA_APP_PATH names
// another. --init-db creates the missing case and template databases (and RepImg/) there and
// ends. --snapshot shows the first image of the handed-over study and writes PREFIX-window.png
// (the main window) and PREFIX-viewer.png (what the viewer shows), then ends.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "core/desktop_services.h"
#include "program_setup.h"
#include "qt/component_host.h"
#include "qt/qt_translations.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"
#include "workstation/ui/velmora_report_form.h"

using namespace velmora;
using namespace velmora::workstation;

namespace {

QString optionValue(QStringList& args, const QString& name) {
  const qsizetype at = args.indexOf(name);
  if (at < 0 || at + 1 >= args.size()) return {};
  const QString value = args.at(at + 1);
  args.remove(at, 2);
  return value;
}

int initDatabases(const QString& appPath) {
  int failures = 0;
  const std::pair<const char*, const char*> files[] = {{"db/report.mdb", reportSchemaScript()},
                                                       {"db/mod.mdb", templateSchemaScript()}};
  for (const auto& [name, script] : files) {
    const Result<void> made =
        createDatabaseIfMissing(joinPath(appPath, QString::fromLatin1(name)).toStdString(), script);
    if (!made.succeeded()) {
      std::fprintf(stderr, "cannot create %s: %s\n", name, made.reason().c_str());
      ++failures;
    }
  }
  QDir().mkpath(joinPath(appPath, QStringLiteral("RepImg")));
  return failures ? 1 : 0;
}

// Shows the first image of the first series and writes the two pictures.
void takeSnapshot(TVelmoraReportForm& form, const QString& prefix) {
  QTreeWidget* tree = form.ui().ImageTree;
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
  form.fillSlotFromViewer(1);
  if (!form.saveReport()) std::fprintf(stderr, "the demo case was not saved\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--init-db")) {
      // Creating the databases needs no windows (and no display).
      QCoreApplication core(argc, argv);
      QStringList args = core.arguments();
      QString appPath = optionValue(args, QStringLiteral("--app-path"));
      if (appPath.isEmpty()) appPath = qEnvironmentVariable("VELMORA_APP_PATH");
      if (appPath.isEmpty()) appPath = QCoreApplication::applicationDirPath();
      return initDatabases(QDir(appPath).absolutePath() + '/');
    }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora报告系统"));
  platform::setApplicationTitle("Velmora报告系统");
  platform::installQtTranslations();
  QStringList args = app.arguments();
  args.removeFirst();
  QString appPath = optionValue(args, QStringLiteral("--app-path"));
  if (appPath.isEmpty()) appPath = qEnvironmentVariable("VELMORA_APP_PATH");
  if (appPath.isEmpty()) appPath = QCoreApplication::applicationDirPath();
  appPath = QDir(appPath).absolutePath() + '/';
  const QString snapshot = optionValue(args, QStringLiteral("--snapshot"));

  int code = 0;
  {
    ProgramSetup setup;
    TVelmoraReportForm form(setup.formOptions(appPath));
    setup.setMessageParent(&form);
    form.show();
    if (!snapshot.isEmpty() && !form.terminateRequested())
      QTimer::singleShot(0, &form, [&form, snapshot] {
        takeSnapshot(form, snapshot);
        QCoreApplication::quit();
      });
    code = app.exec();
    setup.setMessageParent(nullptr);
  }
  return code;
}
