#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>

#include "print_fixture.h"
#include "report_exports.h"
#include "report_renderer.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

class Exports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(true); }
  void SetUp() override {
    fs::create_directories(case_);
    test::writeSlotPictures(case_, 2);
  }
  ReportRenderer renderer() {
    LayoutLoad load = loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
    return ReportRenderer(*load.layout, test::sampleCase(case_), 2, QStringLiteral("第一人民医院"));
  }
  TempDir dir_;
  fs::path case_ = dir_ / "case";
};

TEST_F(Exports, PicturePagesReadBack) {
  VELMORA_REQUIRE_TOOLS("identify");
  struct Case {
    ExportFormat format;
    const char* kind;
  } cases[] = {{ExportFormat::Jpeg, "JPEG"}, {ExportFormat::Bmp, "BMP3"}, {ExportFormat::Tiff, "TIFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = renderer();
    std::string path = (dir_ / (std::string("张三") + exportExtension(c.format))).string();
    ExportResult result = exportReport(r, c.format, path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.files, std::vector<std::string>{path});
    auto id = runTool("identify -format '%m %w %h\\n' " + sh(path));
    EXPECT_EQ(id.exitCode, 0) << id.out;
    // A4 at 150 dpi
    EXPECT_EQ(id.out, std::string(c.kind) + " 1240 1754\n");
  }
}

TEST_F(Exports, TiffHoldsEveryPage) {
  VELMORA_REQUIRE_TOOLS("identify");
  CaseSnapshot s = test::sampleCase(case_);
  std::string finding;
  for (int i = 0; i < 90; ++i) finding += "长段落。\n";
  s.Finding = finding;
  LayoutLoad load = loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
  ReportRenderer r(*load.layout, s, 0, {});
  std::string path = (dir_ / "long.tif").string();
  ASSERT_TRUE(exportReport(r, ExportFormat::Tiff, path).ok);
  const int pages = r.pageCount();
  ASSERT_GE(pages, 2);
  std::string expected;
  for (int i = 0; i < pages; ++i) expected += std::to_string(i) + " ";
  EXPECT_EQ(runTool("identify -format '%p ' " + sh(path)).out, expected);
  // JPEG pages: the further ones beside the first
  auto r2 = ReportRenderer(*load.layout, s, 0, {});
  ExportResult jpg = exportReport(r2, ExportFormat::Jpeg, (dir_ / "long.jpg").string());
  ASSERT_EQ(jpg.files.size(), static_cast<size_t>(pages));
  EXPECT_EQ(jpg.files[1], (dir_ / "long_2.jpg").string());
}

TEST_F(Exports, RtfReadsBackAsText) {
  VELMORA_REQUIRE_TOOLS("unrtf");
  auto r = renderer();
  std::string path = (dir_ / "张三.rtf").string();
  ASSERT_TRUE(exportReport(r, ExportFormat::Rtf, path).ok);
  // unrtf's text mode prints '?' for every character beyond ASCII: read its HTML instead.
  std::string text = runTool("unrtf --nopict --html " + sh(path) +
                                 " | /usr/bin/python3 -c 'import html,sys; print(html.unescape(sys.stdin.read()))'",
                             velmora::test::StdErr::Discard)
                         .out;
  for (const char* value : {"第一人民医院", "张三", "CT2026-88", "右肺上叶见结节影", "建议随访"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
}

TEST_F(Exports, HtmlCarriesTextAndItsPictures) {
  VELMORA_REQUIRE_TOOLS("xmllint", "identify");
  CaseSnapshot s = test::sampleCase(case_);
  s.BodyPart = "<b>&";
  LayoutLoad load = loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
  ReportRenderer r(*load.layout, s, 2, {});
  std::string path = (dir_ / "张三.html").string();
  ExportResult result = exportReport(r, ExportFormat::Html, path);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files.size(), 3u);
  std::string html = platform::test::readBytes(path);
  EXPECT_NE(html.find("&lt;b&gt;&amp;"), std::string::npos);
  EXPECT_NE(html.find("右肺上叶见结节影"), std::string::npos);
  EXPECT_EQ(runTool("xmllint --html --noout " + sh(path)).exitCode, 0);
  for (const char* pic : {"Picture1.png", "Picture2.png"}) {
    EXPECT_NE(html.find(std::string("张三.files/") + pic), std::string::npos) << pic;
    EXPECT_EQ(runTool("identify " + sh((dir_ / "张三.files" / pic).string())).exitCode, 0) << pic;
  }
}

TEST_F(Exports, UnwritableFolderReportsAndWritesNothing) {
  auto r = renderer();
  ExportResult result = exportReport(r, ExportFormat::Pdf, (dir_ / "missing" / "x.pdf").string());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace velmora::workstation::print
