// Saves the report of the hand-over's case again and again, each save changing the texts and the
// report images (case_save_loop.h), until it is killed. Prints "ready" once the case is open and
// "saved N" after each save. With COUNT and TAG it makes COUNT saves named by TAG, goes on after
// a failed save ("failed N: why") and ends.
//   case_save_loop APPDIR [COUNT TAG]
#include "case_save_loop.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "fake_report_view.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: case_save_loop APPDIR [COUNT TAG]\n");
    return 2;
  }
  const int count = argc == 4 ? std::atoi(argv[2]) : -1;
  const char tag = argc == 4 ? argv[3][0] : 'n';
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
  int save = count < 0 ? view.field(ReportField::Name).mid(1).toInt() : 0;
  std::puts("ready");
  std::fflush(stdout);
  while (count < 0 || save < count) {
    ++save;
    view.setField(ReportField::Name, QStringLiteral("%1%2").arg(QLatin1Char(tag)).arg(save));
    view.setField(ReportField::Finding, QStringLiteral("f%1").arg(save));
    view.setField(ReportField::Diagnosis, QStringLiteral("d%1").arg(save));
    for (int slot = 1; slot <= kSlotCount; ++slot)
      view.pictures[static_cast<size_t>(slot - 1)] =
          slot <= test::imagesOfSave(save) ? test::pictureOfSave(save, slot, tag) : QByteArray();
    if (const auto saved = session.save(); !saved.succeeded()) {
      if (count < 0) {
        std::fprintf(stderr, "save %d: %s\n", save, saved.reason().c_str());
        return 1;
      }
      std::printf("failed %d: %s\n", save, saved.reason().c_str());
      std::fflush(stdout);
      continue;
    }
    std::printf("saved %d\n", save);
    std::fflush(stdout);
  }
  return 0;
}
