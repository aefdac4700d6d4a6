// Saves the report of the hand-over's case again and again, each save changing the texts and the
// report images (case_save_loop.h), until it is killed. Prints "ready" once the case is open and
// "saved N" after each save. With COUNT and TAG it makes COUNT saves named by TAG, goes on after
// a failed save ("failed N: why") and ends. With --hold it holds the case database's write lock
// for MS milliseconds ("held" once taken); with --new-case it waits for the wall clock to reach AT
// (milliseconds since the epoch), opens a new case of study UID and prints its case folder.
//   case_save_loop APPDIR [COUNT TAG]
//   case_save_loop APPDIR --hold MS
//   case_save_loop APPDIR --new-case UID AT
#include "case_save_loop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_report_view.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool hold = argc == 4 && std::strcmp(argv[2], "--hold") == 0;
  const bool newCase = argc == 5 && std::strcmp(argv[2], "--new-case") == 0;
  if (argc != 2 && argc != 4 && !newCase) {
    std::fprintf(stderr,
                 "usage: case_save_loop APPDIR [COUNT TAG | --hold MS | --new-case UID AT]\n");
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
  if (hold) {
    QSqlQuery lock(db.handle());
    if (!lock.exec(QStringLiteral("begin immediate"))) return 2;
    std::puts("held");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(std::atol(argv[3])));
    return lock.exec(QStringLiteral("commit")) ? 0 : 2;
  }
  CaseStore store(db.handle());
  WorkstationSettings settings;
  test::FakeView view;
  ReportSession session(appPath, settings, view);
  session.setCaseStore(&store);
  if (newCase) {
    const qint64 at = std::atoll(argv[4]);
    while (QDateTime::currentMSecsSinceEpoch() < at) QThread::msleep(1);
    view.setField(ReportField::StudyUidLabel, QString::fromLocal8Bit(argv[3]));
    if (const auto opened = session.openCase(false); !opened.succeeded()) {
      std::fprintf(stderr, "%s\n", opened.reason().c_str());
      return 1;
    }
    std::printf("%s\n", session.caseDir().toLocal8Bit().constData());
    return 0;
  }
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
