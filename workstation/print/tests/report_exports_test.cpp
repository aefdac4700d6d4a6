/*
 * Checks exportReport from outside the program: each test renders the shipped A4 template for a
 * sample case and exports it into a temporary folder. Command-line tools then read the written
 * files back, with identify for the image formats, unrtf piped through Python's html.unescape for
 * RTF, and xmllint plus a Python HTML parser for HTML. File names carry Chinese and URL-special
 * characters, so every format is also checked for the paths it writes and names.
 */
#include "report_exports.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>

#include "print_fixture.h"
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
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  void SetUp() override {
    fs::create_directories(case_);
    // Two slot pictures are written before each test, matching the picture count of 2 that
    // renderer() passes.
    test::writeSlotPictures(case_, 2);
  }
  // Each call builds a fresh renderer from the shipped A4 template under the source tree, with the
  // sample case, two pictures and a host name; loops call it once per export.
  ReportRenderer renderer() {
    Result<ReportLayout> load =
        loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
    return ReportRenderer(load.value(), test::sampleCase(case_), 2, QStringLiteral("第一人民医院"));
  }
  // dir_ must stay declared before case_: members are built in declaration order, and case_ is
  // derived from dir_.
  TempDir dir_;
  fs::path case_ = dir_ / "case";
};

TEST_F(Exports, PicturePagesReadBack) {
  VELMORA_REQUIRE_TOOLS("identify");
  // kind is the format name identify prints for the written file; a BMP export reads back as BMP3.
  struct Case {
    ExportFormat format;
    const char* kind;
  } cases[] = {
      {ExportFormat::Jpeg, "JPEG"}, {ExportFormat::Bmp, "BMP3"}, {ExportFormat::Tiff, "TIFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = renderer();
    std::string path = (dir_ / (std::string("张三") + exportExtension(c.format))).string();
    const auto result = exportReport(r, c.format, path);
    ASSERT_TRUE(result.succeeded()) << result.reason();
    // A one-page report yields exactly one file, at the requested path.
    EXPECT_EQ(*result, std::vector<std::string>{path});
    // identify prints one "format width height" line per frame, so one matching line also shows
    // there is a single page: 210 mm × 150 / 25.4 ≈ 1240 px and 297 mm ≈ 1754 px.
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
  // With no pictures and no host name, ninety repeated paragraphs push the finding past one page.
  for (int i = 0; i < 90; ++i) finding += "长段落。\n";
  s.Finding = finding;
  Result<ReportLayout> load =
      loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
  ReportRenderer r(load.value(), s, 0, {});
  std::string path = (dir_ / "long.tif").string();
  ASSERT_TRUE(exportReport(r, ExportFormat::Tiff, path).succeeded());
  // The count is read after the export and compared with the TIFF's frames, so the TIFF must hold
  // every page the renderer counted.
  const int pages = r.pageCount();
  ASSERT_GE(pages, 2);
  std::string expected;
  // %p prints each frame's index from 0, so three pages give "0 1 2 " with its trailing space.
  for (int i = 0; i < pages; ++i) expected += std::to_string(i) + " ";
  EXPECT_EQ(runTool("identify -format '%p ' " + sh(path)).out, expected);
  // JPEG pages: the further ones beside the first
  auto r2 = ReportRenderer(load.value(), s, 0, {});
  const auto jpg = exportReport(r2, ExportFormat::Jpeg, (dir_ / "long.jpg").string());
  ASSERT_EQ(jpg.value().size(), static_cast<size_t>(pages));
  // JPEG writes one file per page; the second page's name adds _2 to the requested stem.
  EXPECT_EQ(jpg.value()[1], (dir_ / "long_2.jpg").string());
}

TEST_F(Exports, RtfReadsBackAsText) {
  VELMORA_REQUIRE_TOOLS("unrtf");
  auto r = renderer();
  std::string path = (dir_ / "张三.rtf").string();
  ASSERT_TRUE(exportReport(r, ExportFormat::Rtf, path).succeeded());
  // unrtf's text mode prints '?' for every character beyond ASCII: read its HTML instead.
  std::string text =
      runTool(
          "unrtf --nopict --html " + sh(path) +
              " | /usr/bin/python3 -c 'import html,sys; print(html.unescape(sys.stdin.read()))'",
          velmora::test::StdErr::Discard)
          .out;
  // Each value only needs to appear somewhere in the decoded text; their order is checked in the
  // next test.
  for (const char* value : {"第一人民医院", "张三", "CT2026-88", "右肺上叶见结节影", "建议随访"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
}

TEST_F(Exports, RtfFollowsTheLayoutOrder) {
  VELMORA_REQUIRE_TOOLS("unrtf");
  auto r = renderer();
  std::string path = (dir_ / "order.rtf").string();
  ASSERT_TRUE(exportReport(r, ExportFormat::Rtf, path).succeeded());
  // With pictures: unrtf writes each to a file and leaves an <img> where it stands.
  std::string text =
      runTool(
          "cd " + sh(dir_.path().string()) + " && unrtf --html " + sh(path) +
              " | /usr/bin/python3 -c 'import html,sys; print(html.unescape(sys.stdin.read()))'",
          velmora::test::StdErr::Discard)
          .out;
  // unrtf runs from the temporary folder, so the picture files it writes stay there.
  std::vector<std::string> sequence = {"第一人民医院", "姓名",     "张三",     "检查设备",
                                       "<img",         "<img",     "影像所见", "右肺上叶见结节影",
                                       "诊断意见",     "建议随访", "报告医生"};
  // Each search starts just past the previous match, which forces this order: the two "<img"
  // entries must be two distinct tags between the equipment field and the findings heading.
  size_t at = 0;
  for (const auto& value : sequence) {
    const size_t found = text.find(value, at);
    ASSERT_NE(found, std::string::npos) << value << " after " << at << "\n" << text;
    at = found + value.size();
  }
}

TEST_F(Exports, HtmlCarriesTextAndItsPictures) {
  VELMORA_REQUIRE_TOOLS("xmllint", "identify");
  CaseSnapshot s = test::sampleCase(case_);
  // Markup characters in a field must reach the page escaped, as &lt;b&gt;&amp;.
  s.BodyPart = "<b>&";
  Result<ReportLayout> load =
      loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", "A4"));
  ReportRenderer r(load.value(), s, 2, {});
  std::string path = (dir_ / "张三.html").string();
  const auto result = exportReport(r, ExportFormat::Html, path);
  ASSERT_TRUE(result.succeeded()) << result.reason();
  // Three paths come back; the two pictures are then looked up in a folder named after the page's
  // stem.
  EXPECT_EQ(result->size(), 3u);
  std::string html = platform::test::readBytes(path);
  EXPECT_NE(html.find("&lt;b&gt;&amp;"), std::string::npos);
  EXPECT_NE(html.find("右肺上叶见结节影"), std::string::npos);
  EXPECT_EQ(runTool("xmllint --html --noout " + sh(path)).exitCode, 0);
  for (const char* pic : {"Picture1.png", "Picture2.png"})
    EXPECT_EQ(runTool("identify " + sh((dir_ / "张三.files" / pic).string())).exitCode, 0) << pic;
}

// The pictures an HTML page names, resolved as a browser does, that exist.
std::string resolvedPictures(const std::string& htmlPath) {
  // The script collects every img src and resolves it against a file: URL built from the page's
  // percent-quoted absolute path. It then unquotes the result and prints each basename with
  // whether that file exists, so an unescaped '#' or '?' in a name would resolve to a missing
  // file.
  return runTool(
             "/usr/bin/python3 -c \"import os,sys,urllib.parse\n"
             "from html.parser import HTMLParser\n"
             "class P(HTMLParser):\n"
             "  found=[]\n"
             "  def handle_starttag(self,tag,attrs):\n"
             "    if tag=='img': P.found.append(dict(attrs)['src'])\n"
             "P().feed(open(sys.argv[1],encoding='utf-8').read())\n"
             "base=urllib.parse.urljoin('file:', "
             "urllib.parse.quote(os.path.abspath(sys.argv[1])))\n"
             "for s in P.found:\n"
             "  f=urllib.parse.unquote(urllib.parse.urlparse(urllib.parse.urljoin(base,s)).path)\n"
             "  print(os.path.basename(f), os.path.isfile(f))\" " +
             sh(htmlPath))
      .out;
}

TEST_F(Exports, HtmlPicturePathsSurviveAnyPatientName) {
  VELMORA_REQUIRE_TOOLS("identify");
  // '#' starts a URL fragment, '?' a query, "%20" would decode to a space, and spaces and '&' need
  // escaping too; both pictures must still resolve.
  for (const char* name : {"张三", "张#三", "李%20四", "王?五 & 六"}) {
    SCOPED_TRACE(name);
    auto r = renderer();
    std::string path = (dir_ / (std::string(name) + ".html")).string();
    ASSERT_TRUE(exportReport(r, ExportFormat::Html, path).succeeded());
    EXPECT_EQ(resolvedPictures(path), "Picture1.png True\nPicture2.png True\n");
  }
}

TEST_F(Exports, UnwritableFolderReportsAndWritesNothing) {
  auto r = renderer();
  // The missing folder is never created, so the PDF cannot be opened for writing; the failure must
  // carry a non-empty reason.
  const auto result = exportReport(r, ExportFormat::Pdf, (dir_ / "missing" / "x.pdf").string());
  EXPECT_FALSE(result.succeeded());
  EXPECT_FALSE(result.reason().empty());
}

}  // namespace
}  // namespace velmora::workstation::print
