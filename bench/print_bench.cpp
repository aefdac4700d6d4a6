// Template printing and the Word fill, each beside the work it cannot avoid:
//   a one-page report with six pictures rendered to PDF  vs  Qt writing a blank PDF page with the
//   same six pictures;  the Word fill of a template  vs  unzipping and rezipping that template.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <string>

#include "case_snapshot.h"
#include "docx_filler.h"
#include "report_exports.h"
#include "report_layout.h"
#include "report_renderer.h"
#include "temp_files.h"

namespace fs = std::filesystem;
using namespace velmora::workstation::print;

namespace {

struct Fixture {
  velmora::platform::test::TempDir folder{fs::temp_directory_path(), "velmora-print-bench-"};
  // Declared after folder, so folder is built first and its path is ready here.
  fs::path dir = folder.path();
  CaseSnapshot snapshot;
  ReportLayout layout;
  std::vector<QImage> images;

  Fixture() {
    // Static, as QGuiApplication keeps references to argc and argv, which must stay valid as long
    // as it exists.
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    // Created only when no application exists yet and never deleted, so it lasts the whole run.
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    fs::create_directories(dir / "rpt");
    for (int n = 1; n <= 6; ++n) {
      QImage image(512, 512, QImage::Format_RGB888);
      // Hues n * 50, from 50 to 300, give each picture a different colour.
      image.fill(QColor::fromHsv(n * 50, 180, 200));
      image.save(QString::fromStdString((dir / ("rpt" + std::to_string(n) + ".bmp")).string()),
                 "BMP");
      // The in-memory copies are RGB32 for the blank-page benchmark's drawing; the BMP files keep
      // RGB888.
      images.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    snapshot.Name = "张三";
    snapshot.ReportFilePath = dir.string();
    snapshot.Finding = "右肺上叶见结节影，边界清楚。\n纵隔未见肿大淋巴结。";
    snapshot.Diagnosis = "右肺上叶结节，建议随访。";
    snapshot.RptFmt = "A4p6";
    layout = loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4")).value();
    (void)writeDefaultWordTemplate((dir / "rpt" / "A4p6.docx").string(), "A4", 6);
  }
};

// Built on the first benchmark that asks for it, then shared, so setup runs outside any timed
// loop.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReportSixPicturesToPdf(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = (f.dir / "report.pdf").string();
  for (auto _ : state) {
    // The renderer is built inside the loop, so its construction counts toward each export.
    ReportRenderer renderer(f.layout, f.snapshot, 6, QStringLiteral("第一人民医院"));
    benchmark::DoNotOptimize(exportReport(renderer, ExportFormat::Pdf, out).succeeded());
  }
}
BENCHMARK(BM_ReportSixPicturesToPdf)->Unit(benchmark::kMillisecond);

void BM_BlankPdfPageSixPictures(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 600 dots per inch each 1000 x 1000 rectangle is about 1.67 inches square; picture i sits
    // at column i % 3 and row i / 3, so i = 4 lands at x = 1700, y = 3200.
    writer.setResolution(600);
    QPainter painter(&writer);
    for (size_t i = 0; i < f.images.size(); ++i)
      painter.drawImage(QRectF(200 + 1500 * (i % 3), 2000 + 1200 * (i / 3), 1000, 1000),
                        f.images[i]);
    painter.end();
    benchmark::DoNotOptimize(bytes.size());
  }
}
BENCHMARK(BM_BlankPdfPageSixPictures)->Unit(benchmark::kMillisecond);

void BM_WordFill(benchmark::State& state) {
  Fixture& f = fixture();
  WordFill fill;
  fill.fields = {{"HostName", "第一人民医院"}, {"name", "张三"}, {"Sex", "男"}, {"Age", "45岁"}};
  for (int n = 1; n <= 6; ++n)
    fill.pictures.push_back({(f.dir / ("rpt" + std::to_string(n) + ".bmp")).string()});
  fill.sizeRule = PictureSizeRule::Small;
  fill.finding = f.snapshot.Finding;
  fill.diagnosis = f.snapshot.Diagnosis;
  const std::string tpl = (f.dir / "rpt" / "A4p6.docx").string(),
                    out = (f.dir / "filled.docx").string();
  // Each iteration fills the same template into the same output path.
  for (auto _ : state) benchmark::DoNotOptimize(fillWordTemplate(tpl, fill, out).succeeded());
}
BENCHMARK(BM_WordFill)->Unit(benchmark::kMillisecond);

// Every entry of the template read and written into a new archive, plus the six pictures added:
// the zip work the fill cannot avoid.
void BM_UnzipRezipTemplate(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string tpl = (f.dir / "rpt" / "A4p6.docx").string(),
                    out = (f.dir / "rezip.docx").string();
  for (auto _ : state) {
    int err = 0;
    zip_t* in = zip_open(tpl.c_str(), ZIP_RDONLY, &err);
    // ZIP_TRUNCATE makes every iteration start from an empty archive.
    zip_t* dst = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // keep holds each entry's bytes until zip_close, since libzip reads buffer sources only when
    // the archive is written; the reserve avoids reallocating for up to 64 entries.
    std::vector<std::string> keep;
    keep.reserve(64);
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(in, static_cast<zip_uint64_t>(i), 0, &st);
      std::string bytes(st.size, '\0');
      zip_file_t* file = zip_fopen_index(in, static_cast<zip_uint64_t>(i), 0);
      zip_fread(file, bytes.data(), st.size);
      zip_fclose(file);
      keep.push_back(std::move(bytes));
      zip_file_add(dst, st.name, zip_source_buffer(dst, keep.back().data(), keep.back().size(), 0),
                   ZIP_FL_OVERWRITE);
    }
    for (int n = 1; n <= 6; ++n) {
      std::string name = "word/media/p" + std::to_string(n) + ".bmp";
      // The pictures are added as word/media/p1.bmp to p6.bmp, read from their files whole (length
      // -1) when dst is closed.
      zip_file_add(
          dst, name.c_str(),
          zip_source_file(dst, (f.dir / ("rpt" + std::to_string(n) + ".bmp")).c_str(), 0, -1),
          ZIP_FL_OVERWRITE);
    }
    // Closing dst writes the new archive; in is closed only after every entry was copied out.
    zip_close(dst);
    zip_close(in);
  }
}
BENCHMARK(BM_UnzipRezipTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
