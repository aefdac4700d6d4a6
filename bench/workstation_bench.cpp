// The report workstation against the viewer control alone: start-up to the first image of a
// study of 500 images in 5 series, choosing the next image in the series tree, and loading the
// same file straight through the viewer control. The workstation's own part should stay within
// twice the load itself. Then the program itself from its start to its first painted window, beside
// an empty Qt Widgets program of the same size and beside that program showing one label of the
// workstation's text in its font (a new process each time, offscreen unless QT_QPA_PLATFORM names
// another platform, such as xcb on an X server).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTreeWidget>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "com/com_client.h"
#include "qt/component_host.h"
#include "temp_files.h"
#include "viewer/component/isorvane.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"
#include "workstation/ui/velmora_report_form.h"

using namespace velmora;
using namespace velmora::workstation;

namespace {

constexpr const char* kSample =
    "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";
constexpr int kSeries = 5;
constexpr int kImagesPerSeries = 100;

struct Study {
  platform::test::TempDir folder{std::filesystem::temp_directory_path(), "velmora-bench-"};
  std::filesystem::path root = folder.path();
  QString appPath;
  QString firstFile;

  Study() {
    static int argc = 1;
    static char name[] = "workstation-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    setenv("VELMORA_REGISTRY_ROOT", (root / "registry").c_str(), 1);
    platform::registerServer(SORVANE_LIBRARY);
    appPath = QString::fromStdString(root.string()) + '/';
    (void)createDatabaseIfMissing(root / "db/report.mdb", reportSchemaScript());
    (void)createDatabaseIfMissing(root / "db/mod.mdb", templateSchemaScript());
    (void)createDatabaseIfMissing(root / "db/DICOMdb.mdb", hostSchemaScript());
    std::filesystem::create_directories(root / "RepImg");
    Database host;
    (void)host.open(root / "db/DICOMdb.mdb", DbAccess::ReadWrite, nullptr);
    QSqlDatabase db = host.handle();
    db.transaction();
    QSqlQuery q(db);
    for (int s = 1; s <= kSeries; ++s) {
      const std::string series = "1.2.3." + std::to_string(s);
      q.prepare(
          "insert into Series (ReferencedStudyComponent, SeriesNumber, SeriesInstanceUID) values "
          "('1.2.3', ?, ?)");
      q.addBindValue(s);
      q.addBindValue(QString::fromStdString(series));
      q.exec();
      const auto dir = root / "RepImg/dcm/1.2.3" / series;
      std::filesystem::create_directories(dir);
      for (int i = 1; i <= kImagesPerSeries; ++i) {
        const std::string sop = series + "." + std::to_string(i);
        q.prepare("insert into [Image] (SeriesInstanceUID, SOPInstanceUID) values (?, ?)");
        q.addBindValue(QString::fromStdString(series));
        q.addBindValue(QString::fromStdString(sop));
        q.exec();
        std::filesystem::copy_file(kSample, dir / (sop + ".dcm"));
      }
    }
    db.commit();
    std::FILE* ini = std::fopen((root / "config.ini").c_str(), "wb");
    std::fputs("[config]\r\nStudyUID=1.2.3\r\nModality=CT\r\n", ini);
    std::fclose(ini);
    firstFile = appPath + "RepImg/dcm/1.2.3/1.2.3.1/1.2.3.1.1.dcm";
  }

  std::unique_ptr<TVelmoraReportForm> makeForm() const {
    ReportFormOptions options;
    options.appPath = appPath;
    options.requestQuit = [] {};
    return std::make_unique<TVelmoraReportForm>(options);
  }
};

Study& study() {
  static Study s;
  return s;
}

void chooseImage(TVelmoraReportForm& form, int series, int image) {
  QTreeWidget* tree = form.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(series));
  tree->setCurrentItem(tree->topLevelItem(series)->child(image));
}

void BM_StartUpToFirstImage(benchmark::State& state) {
  for (auto _ : state) {
    auto form = study().makeForm();
    form->FormShow();
    chooseImage(*form, 0, 0);
    state.PauseTiming();
    form.reset();  // closing is not part of the start
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToFirstImage)->Unit(benchmark::kMillisecond);

void BM_NextImageInTree(benchmark::State& state) {
  auto form = study().makeForm();
  form->FormShow();
  // Down the images of one series, as a reader steps through them; the series is listed once.
  QTreeWidget* tree = form->ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  int n = 0;
  for (auto _ : state) {
    tree->setCurrentItem(tree->topLevelItem(0)->child(n % kImagesPerSeries));
    ++n;
  }
}
BENCHMARK(BM_NextImageInTree)->Unit(benchmark::kMillisecond);

void BM_ViewerLoadStraight(benchmark::State& state) {
  study();
  platform::ComponentHost host;
  host.load(viewer::kClsidSorvane);
  platform::ComPtr<viewer::ISorvane> viewer;
  host.query(viewer);
  const std::u16string file = study().firstFile.toStdU16String();
  for (auto _ : state) {
    std::int32_t res = 0;
    viewer->LoadFromFile(file, 1, &res);
    double w = 0, c = 0;
    viewer->GetWindowWidthCenter(&w, &c);
  }
}
BENCHMARK(BM_ViewerLoadStraight)->Unit(benchmark::kMillisecond);

#if defined(VELMORA_REPORT) && defined(EMPTY_WIDGETS_APP)
long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Arg 0: the empty program; 1: VelmoraReport on the study's program folder; 2: the empty program
// with one label.
void BM_ProcessStartToFirstPaint(benchmark::State& state) {
  const bool workstation = state.range(0) == 1;
  study();  // sets QT_QPA_PLATFORM to offscreen when it is not set
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VELMORA_FIRST_PAINT_PROBE"), QStringLiteral("1"));
  if (workstation)
    env.insert(QStringLiteral("VELMORA_REGISTRY_ROOT"),
               QString::fromStdString((study().root / "registry").string()));
  const QString program = QString::fromUtf8(workstation ? VELMORA_REPORT : EMPTY_WIDGETS_APP);
  QStringList args;
  if (workstation) args << QStringLiteral("--app-path") << study().appPath;
  if (state.range(0) == 2) args << QStringLiteral("病人资料 报告图像");
  for (auto _ : state) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
    const long long started = monotonicNs();
    child.start(program, args);
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      state.SkipWithError("no first paint");
      break;
    }
    bool ok = false;
    const long long painted = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok) {
      state.SkipWithError("no first paint reported");
      break;
    }
    state.SetIterationTime(static_cast<double>(painted - started) / 1e9);
  }
}
BENCHMARK(BM_ProcessStartToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
