// Saves the report of the hand-over's case again and again, each save changing the texts and the
// report images (case_save_loop.h), until it is killed. Prints "ready" once the case is open and
// "saved N" after each save.
//   case_save_loop APPDIR
#include "case_save_loop.h"

#include <QCoreApplication>
#include <cstdio>

#include "fake_report_view.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: case_save_loop APPDIR\n");
    return 2;
  }
  const QString appPath = QString::fromLocal8Bit(argv[1]) + '/';
  Database db;
  if (const auto opened = db.open(joinPath(appPath, QStringLiteral("db/report.mdb")).toStdString(),
                                  DbAccess::ReadWrite, reportSchemaScript(), "study");
      !opened.succeeded()) {
    std::fprintf(stderr, "%s\n", opened.reason().c_str());
    return 2;
  }
  CaseStore store(db.handle());
  WorkstationSettings settings;
  test::FakeView view;
  ReportSession session(appPath, settings, view);
  session.setCaseStore(&store);
  session.readHandOver();
  if (const auto opened = session.openCase(false); !opened.succeeded()) {
    std::fprintf(stderr, "%s\n", opened.reason().c_str());
    return 2;
  }
  int save = view.field(ReportField::Name).mid(1).toInt();
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    ++save;
    view.setField(ReportField::Name, QStringLiteral("n%1").arg(save));
    view.setField(ReportField::Finding, QStringLiteral("f%1").arg(save));
    view.setField(ReportField::Diagnosis, QStringLiteral("d%1").arg(save));
    for (int slot = 1; slot <= kSlotCount; ++slot)
      view.pictures[static_cast<size_t>(slot - 1)] =
          slot <= test::imagesOfSave(save) ? test::pictureOfSave(save, slot) : QByteArray();
    if (const auto saved = session.save(); !saved.succeeded()) {
      std::fprintf(stderr, "save %d: %s\n", save, saved.reason().c_str());
      return 1;
    }
    std::printf("saved %d\n", save);
    std::fflush(stdout);
  }
}
