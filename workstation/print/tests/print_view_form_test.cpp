/*
 * Tests the template print checks and the print preview window. checkTemplatePrint and
 * editReportTemplate are called directly, with fake desktop services and a recording message sink.
 * The PrintPreview fixture opens a real TPrintViewForm on the shipped A4 layout and a sample case.
 * It then prints to PDF, exports, zooms or breaks the template. Results are read back through
 * pdftotext, pdfimages, the fake file dialogs and the sink.
 */
#include "print_view_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>
#include <filesystem>

#include "print_fixture.h"
#include "temp_dir.h"
#include "template_print.h"
#include "testing/fake_desktop_services.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

TEST(TemplatePrintCheck, SlotsWithoutGapAndTheTemplate) {
  TempDir dir;
  // Only the A4 and B5 six-slot templates exist, so the 16K case fails because its template file
  // is missing.
  fs::create_directories(dir / "rpt");
  for (const char* name : {"A4p6.fr3", "B5p6.fr3"})
    platform::test::writeBytes(dir / "rpt" / name, "<report/>");
  const std::string app = dir.path().string();
  struct Case {
    const char* what;
    std::array<bool, 6> filled;
    const char* paper;
    int count;
    std::string message;
    const char* templateName;
  } cases[] = {
      {"nothing filled", {}, "A4", 0, "", "A4p6.fr3"},
      {"three in a row", {true, true, true}, "A4", 3, "", "A4p6.fr3"},
      {"1 and 3 filled",
       {true, false, true},
       "A4",
       2,
       "报告图片[2]为空,请重新选择要打印的图片,尽量不要为空!",
       ""},
      {"only slot 6",
       {false, false, false, false, false, true},
       "A4",
       1,
       "报告图片[1]为空,请重新选择要打印的图片,尽量不要为空!",
       ""},
      {"B5 for one image", {true}, "B5", 1, "", "B5p6.fr3"},
      {"no 16K template", {true}, "16K", 1, "报告格式文件不存在,请确保报告格式正确!", "16Kp6.fr3"},
  };
  // In both gap cases the bracketed number in the message is the first empty slot, and the check
  // fails even though some pictures are filled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<TemplatePrintPlan> check = checkTemplatePrint(c.filled, app, c.paper);
    EXPECT_EQ(check.succeeded(), c.message.empty());
    EXPECT_EQ(check.reason(), c.message);
    if (!check.succeeded()) continue;
    EXPECT_EQ(check->imageCount, c.count);
    // The template is <paper>p6.fr3 under the application's rpt folder whatever the picture count,
    // as the B5 case with one picture shows.
    EXPECT_EQ(check->templatePath, (dir / "rpt" / c.templateName).string());
  }
}

TEST(TemplatePrintCheck, EditingOpensTheTemplateInTheDesktopEditor) {
  platform::FakeFileDialogs dialogs;
  platform::FakeUrlOpener opener;
  // The scoped objects install the fakes for the rest of the test, so editReportTemplate's open
  // requests and messages land in them.
  platform::ScopedDesktopServices services(dialogs, opener);
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink scoped(sink);
  EXPECT_TRUE(editReportTemplate("/opt/velmora", "B5"));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"/opt/velmora/rpt/B5p6.fr3"});
  EXPECT_TRUE(sink.messages().empty());
  // Without a desktop opener the failure is shown, never passed over in silence.
  opener.setResult(false);
  EXPECT_FALSE(editReportTemplate("/opt/velmora", "A4"));
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, editTemplateFailedMessage("/opt/velmora/rpt/A4p6.fr3"));
  // The opener started, then found no program for the file, or no file: said once it is known.
  opener.setResult(true);
  // Each failure the opener reports after a successful start maps to its own message. No program
  // and a general failure both give the edit-failed text for the A4 path, and a missing file gives
  // kTemplateMissingMessage.
  const std::pair<platform::OpenFailure, std::string> later[] = {
      {platform::OpenFailure::NoProgram, editTemplateFailedMessage("/opt/velmora/rpt/A4p6.fr3")},
      {platform::OpenFailure::Failed, editTemplateFailedMessage("/opt/velmora/rpt/A4p6.fr3")},
      {platform::OpenFailure::NotFound, kTemplateMissingMessage}};
  for (const auto& [why, text] : later) {
    sink.clear();
    opener.setLaterFailure(why);
    EXPECT_TRUE(editReportTemplate("/opt/velmora", "A4"));
    EXPECT_TRUE(sink.messages().empty());
    // The message appears only when the later failure is delivered, not during editReportTemplate,
    // which has already returned true.
    opener.reportFailures();
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text, text);
  }
}

class PrintPreview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  void SetUp() override {
    fs::create_directories(case_);
    // Two slot pictures are written, matching the 2 passed to ReportRenderer in open.
    test::writeSlotPictures(case_, 2);
  }
  TPrintViewForm* open(ReportLayout layout, const std::string& name = "张三") {
    CaseSnapshot s = test::sampleCase(case_);
    s.Name = name;
    // The form gets the patient name for export file names and dir_/Desktop as the export folder.
    // It has no parent and is gone after closing, so the tests watch it through QPointer.
    auto* form = new TPrintViewForm(
        ReportRenderer(std::move(layout), s, 2, QStringLiteral("第一人民医院")),
        QString::fromStdString(name), QString::fromStdString((dir_ / "Desktop").string()));
    form->show();
    return form;
  }
  ReportLayout shipped() {
    return loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4")).value();
  }

  TempDir dir_;
  fs::path case_ = dir_ / "case";
  platform::RecordingMessageSink sink_;
  // The sink and the desktop fakes are declared before their scoped installers, so the installers
  // are destroyed first and never outlive what they point at.
  platform::ScopedMessageSink scopedSink_{sink_};
  platform::FakeFileDialogs dialogs_;
  platform::FakeUrlOpener opener_;
  platform::ScopedDesktopServices services_{dialogs_, opener_};
};

TEST_F(PrintPreview, ShowsWithoutBlockingAndPrintsTheSnapshotThenCloses) {
  VELMORA_REQUIRE_TOOLS("pdftotext", "pdfimages");
  QPointer<TPrintViewForm> form = open(shipped());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("打印预览"));
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->preview()->pageCount(), 1);
  const std::string pdf = (dir_ / "printed.pdf").string();
  form->printer().setOutputFileName(QString::fromStdString(pdf));
  form->printReport();
  // Printing closes the preview only after a delay, so the form is alive right after printReport
  // and must be gone within three seconds.
  EXPECT_TRUE(form);  // still open for half a second
  QTRY_VERIFY_WITH_TIMEOUT(!form, 3000);
  std::string text = runTool("pdftotext " + sh(pdf) + " -").out;
  EXPECT_NE(text.find("张三"), std::string::npos) << text;
  EXPECT_NE(text.find("第一人民医院"), std::string::npos) << text;
  std::string images = runTool("pdfimages -list " + sh(pdf)).out;
  // pdfimages -list prints two header lines and then one line per image, so 2 + 2 lines means both
  // slot pictures were embedded.
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 2);
  EXPECT_TRUE(sink_.messages().empty());
}

TEST_F(PrintPreview, PrintingWithoutADefaultPrinterSaysSo) {
  // Without a default printer, printReport cannot reach a real printer, which is the only case
  // this test is meant to check.
  if (!QPrinterInfo::defaultPrinterName().isEmpty())
    GTEST_SKIP() << "this machine has a default printer";
  QPointer<TPrintViewForm> form = open(shipped());
  form->printReport();
  ASSERT_EQ(sink_.messages().size(), 1u);
  EXPECT_EQ(sink_.messages()[0].text, kNoDefaultPrinterMessage);
  // Nothing was printed: the preview stays for an export.
  QTest::qWait(TPrintViewForm::kCloseDelayMs * 2);
  ASSERT_TRUE(form);
  form->close();
}

TEST_F(PrintPreview, ExportsNamedAfterThePatientInTheDesktopFolder) {
  struct Case {
    const char* name;
    ExportFormat format;
    const char* proposed;
  } cases[] = {
      {"张三", ExportFormat::Pdf, "张三.pdf"},
      {"../../etc/x", ExportFormat::Html, "_.._etc_x.html"},
      {"", ExportFormat::Rtf, "report.rtf"},
      {"李四", ExportFormat::Jpeg, "李四.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    const fs::path chosen = dir_ / c.proposed;
    // The fake dialog answers with `chosen`. The request it records shows the file name and folder
    // the form proposed.
    dialogs_.scriptAnswer(chosen.string());
    QPointer<TPrintViewForm> form = open(shipped(), c.name);
    form->exportTo(c.format);
    const auto& request = dialogs_.requests().back();
    // The proposed name is the patient name made safe, plus the format's extension, which is .jpg
    // for JPEG.
    EXPECT_EQ(request.options.fileName, c.proposed);
    EXPECT_EQ(request.options.initialFolder, (dir_ / "Desktop").string());
    EXPECT_TRUE(fs::exists(chosen));
    QTRY_VERIFY_WITH_TIMEOUT(!form, 3000);
  }
}

TEST_F(PrintPreview, AFailedExportSaysSoInChinese) {
  dialogs_.scriptAnswer((dir_ / "no such folder" / "张三.pdf").string());
  QPointer<TPrintViewForm> form = open(shipped(), "张三");
  form->exportTo(ExportFormat::Pdf);
  ASSERT_EQ(sink_.messages().size(), 1u);
  // rfind from position 0 checks that the message starts with the prefix.
  EXPECT_EQ(sink_.messages()[0].text.rfind("导出失败: ", 0), 0u) << sink_.messages()[0].text;
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

TEST_F(PrintPreview, ZoomAndPageModes) {
  QPointer<TPrintViewForm> form = open(shipped());
  form->zoomActualSize();
  // Zooming in and out moves the factor by 0.1 each step, not by a ratio: 1.0 becomes 1.1, and two
  // steps out give 0.9.
  EXPECT_DOUBLE_EQ(form->preview()->zoomFactor(), 1.0);
  form->zoomIn();
  EXPECT_NEAR(form->preview()->zoomFactor(), 1.1, 1e-9);
  form->zoomOut();
  form->zoomOut();
  EXPECT_NEAR(form->preview()->zoomFactor(), 0.9, 1e-9);
  form->showWholePage();
  EXPECT_EQ(form->preview()->zoomMode(), QPrintPreviewWidget::FitInView);
  form->showPageWidth();
  EXPECT_EQ(form->preview()->zoomMode(), QPrintPreviewWidget::FitToWidth);
  form->showManyPages();
  EXPECT_EQ(form->preview()->viewMode(), QPrintPreviewWidget::AllPagesView);
  form->closeReport();
  QTRY_VERIFY(!form);
}

TEST_F(PrintPreview, TemplateWithoutTitleBandIsReportedAndStillShown) {
  ReportLayout layout = shipped();
  // Clearing every band also removes the title band. The error reaches the sink only after the
  // form is shown, hence QTRY_COMPARE, and the page is still rendered.
  layout.bands.clear();
  QPointer<TPrintViewForm> form = open(layout);
  QTRY_COMPARE(sink_.messages().size(), size_t{1});
  EXPECT_EQ(sink_.messages()[0].text, "报告格式出错,请检查报告格式是否正确!");
  EXPECT_EQ(form->preview()->pageCount(), 1);
  form->close();
}

}  // namespace
}  // namespace velmora::workstation::print
