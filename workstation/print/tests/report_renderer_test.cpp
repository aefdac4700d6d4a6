/*
 * Renders case reports with ReportRenderer from the shipped templates and checks them as a reader
 * would see them. PDFs exported through exportReport are read with poppler's pdftotext, pdfimages,
 * pdfinfo and pdftoppm, and some pages are compared pixel by pixel with a page lacking one sign or
 * character. The fixture supplies the shipped layout, the PDF export into a temporary folder and
 * parsers for pdfimages and pdfinfo output. The tests cover picture counts, paper size, missing
 * bands and slot files, findings and diagnosis overflowing onto later pages, long field values,
 * glyph coverage, RTF from other producers, raised and lowered runs, and case rows from copied
 * installations.
 */
#include "report_renderer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "case_row_snapshot.h"
#include "copied_installation.h"
#include "print_fixture.h"
#include "report_exports.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "workstation/core/rtf_text.h"
#include "workstation/tests/rtf_cases.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

class TemplatePrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }

  // On a load failure the test is marked failed and a default ReportLayout comes back, so the test
  // can go on.
  ReportLayout shipped(const std::string& paper) {
    Result<ReportLayout> load =
        loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", paper));
    EXPECT_TRUE(load.succeeded()) << load.reason();
    return load.valueOr(ReportLayout{});
  }

  // Returns the path even when the export failed, after recording the failure; name lets one test
  // keep several PDFs side by side.
  std::string pdf(ReportRenderer& renderer, const std::string& name = "out.pdf") {
    std::string path = (dir_ / name).string();
    const auto r = exportReport(renderer, ExportFormat::Pdf, path);
    EXPECT_TRUE(r.succeeded()) << r.reason();
    return path;
  }

  // pdfimages -list prints two header lines and then one line per image, so five lines mean three
  // images.
  static int pdfImageCount(const std::string& path) {
    std::string list = runTool("pdfimages -list " + sh(path), velmora::test::StdErr::Discard).out;
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines - 2;  // two header lines
  }

  // Returns what follows "key:" and its spaces up to the line's end in pdfinfo's output, or an
  // empty string when the key is absent.
  static std::string pdfInfo(const std::string& path, const char* key) {
    std::string info = runTool("pdfinfo " + sh(path)).out;
    std::smatch m;
    std::regex re(std::string(key) + ":\\s+([^\\n]*)");
    return std::regex_search(info, m, re) ? m[1].str() : "";
  }

  TempDir dir_;
  // Declared after dir_ so that dir_ is built first; case_ is derived from it.
  fs::path case_ = dir_ / "case";
};

TEST_F(TemplatePrint, PdfShowsFieldsFindingsAndOnePicturePerFilledSlot) {
  VELMORA_REQUIRE_TOOLS("pdftotext", "pdfimages", "pdfinfo");
  fs::create_directories(case_);
  test::writeSlotPictures(case_, 6);
  // Six slot pictures exist, but only the first count may be embedded. Text, page count and A4
  // size are checked only at count 3.
  for (int count = 0; count <= 6; ++count) {
    SCOPED_TRACE(count);
    ReportRenderer renderer(shipped("A4"), test::sampleCase(case_), count,
                            QStringLiteral("第一人民医院"));
    std::string path = pdf(renderer);
    EXPECT_EQ(pdfImageCount(path), count);
    if (count != 3) continue;
    std::string text = runTool("pdftotext -layout " + sh(path) + " -").out;
    for (const char* value :
         {"第一人民医院", "CT检查报告单", "张三", "男", "45岁", "CT2026-88", "呼吸内科", "胸部",
          "右肺上叶见结节影", "纵隔未见肿大淋巴结", "建议随访", "王五", "赵六", "影像所见"})
      EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
    EXPECT_EQ(pdfInfo(path, "Pages"), "1");
    EXPECT_NE(pdfInfo(path, "Page size").find("(A4)"), std::string::npos)
        << pdfInfo(path, "Page size");
  }
}

TEST_F(TemplatePrint, PaperSizeComesFromTheTemplate) {
  VELMORA_REQUIRE_TOOLS("pdfinfo");
  ReportRenderer renderer(shipped("B5"), test::sampleCase(case_), 0, {});
  // pdfinfo rounds the sizes, so 498.9 × 708.7 pt reads as 499 × 709.
  std::string size = pdfInfo(pdf(renderer), "Page size");
  // B5: 176 x 250 mm = 498.9 x 708.7 pt
  EXPECT_EQ(size, "499 x 709 pts");
}

TEST_F(TemplatePrint, WithoutTitleBandNoPictureIsPlacedButTheReportRenders) {
  VELMORA_REQUIRE_TOOLS("pdftotext", "pdfimages");
  fs::create_directories(case_);
  test::writeSlotPictures(case_, 2);
  ReportLayout layout = shipped("A4");
  // Every band is renamed, so no ReportTitle1 band is left to hold pictures; the name must still
  // print.
  for (auto& b : layout.bands) b = "PageHeader1";
  ReportRenderer renderer(layout, test::sampleCase(case_), 2, {});
  EXPECT_FALSE(renderer.hasTitleBand());
  std::string path = pdf(renderer);
  EXPECT_EQ(pdfImageCount(path), 0);
  EXPECT_NE(runTool("pdftotext " + sh(path) + " -").out.find("张三"), std::string::npos);
}

TEST_F(TemplatePrint, MissingSlotFileLeavesThatPictureOut) {
  VELMORA_REQUIRE_TOOLS("pdfimages");
  fs::create_directories(case_);
  test::writeSlotPictures(case_, 3);
  // Slot 2's file is removed while the count stays 3, so only the other two pictures are embedded.
  fs::remove(case_ / "rpt2.bmp");
  ReportRenderer renderer(shipped("A4"), test::sampleCase(case_), 3, {});
  EXPECT_EQ(pdfImageCount(pdf(renderer)), 2);
}

TEST_F(TemplatePrint, LongFindingsContinueOnTheNextPage) {
  VELMORA_REQUIRE_TOOLS("pdftotext", "pdfinfo");
  CaseSnapshot s = test::sampleCase(case_);
  std::string finding;
  // Eighty numbered lines and a closing sentence without a line break, as RichEdit RTF, overflow
  // the findings box.
  for (int i = 1; i <= 80; ++i) finding += "第" + std::to_string(i) + "行所见。\n";
  finding += "结尾句子在这里";
  s.Finding = test::richEditRtf(finding);
  ReportRenderer renderer(shipped("A4"), s, 0, {});
  std::string path = pdf(renderer);
  const std::string pages = pdfInfo(path, "Pages");
  // The PDF's pages must match the renderer's own count, and the closing sentence must land on the
  // last page.
  EXPECT_EQ(pages, std::to_string(renderer.pageCount()));
  EXPECT_GE(renderer.pageCount(), 2);
  std::string last = runTool("pdftotext -f " + pages + " -l " + pages + " " + sh(path) + " -").out;
  EXPECT_NE(last.find("结尾句子在这里"), std::string::npos) << last;
  std::string all = runTool("pdftotext " + sh(path) + " -").out;
  for (int i = 1; i <= 80; ++i) {
    std::string line = "第" + std::to_string(i) + "行所见";
    EXPECT_NE(all.find(line), std::string::npos) << line;
  }
  // The diagnosis still sits in its box on the first page.
  EXPECT_NE(runTool("pdftotext -f 1 -l 1 " + sh(path) + " -").out.find("建议随访"),
            std::string::npos);
}

TEST_F(TemplatePrint, DiagnosisContinuationStartsWithItsHeading) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  CaseSnapshot s = test::sampleCase(case_);
  std::string finding, diagnosis;
  // Thirty findings lines push the twenty diagnosis lines partly off the first page.
  for (int i = 1; i <= 30; ++i) finding += "第" + std::to_string(i) + "行所见。\n";
  for (int i = 1; i <= 20; ++i) diagnosis += "第" + std::to_string(i) + "条诊断。\n";
  s.Finding = test::richEditRtf(finding);
  s.Diagnosis = test::richEditRtf(diagnosis);
  ReportRenderer renderer(shipped("A4"), s, 0, {});
  std::string path = pdf(renderer);
  ASSERT_GE(renderer.pageCount(), 2);
  const std::string first = runTool("pdftotext -l 1 " + sh(path) + " -").out;
  const std::string later = runTool("pdftotext -f 2 " + sh(path) + " -").out;
  int k = 1;
  while (k <= 20 && first.find("第" + std::to_string(k) + "条诊断") != std::string::npos) ++k;
  ASSERT_LE(k, 20) << "the diagnosis fits on the first page";
  const size_t continued = later.find("第" + std::to_string(k) + "条诊断");
  ASSERT_NE(continued, std::string::npos) << later;
  // The heading must be repeated on the later pages, after 第30行所见 and before the first continued
  // line. If 第30行所见 were not on a later page, find would return npos and the last check would
  // fail.
  const size_t heading = later.find("诊断意见:");
  ASSERT_NE(heading, std::string::npos) << later;
  EXPECT_LT(heading, continued);
  EXPECT_GT(heading, later.find("第30行所见"));
}

TEST_F(TemplatePrint, LongFieldValuesShrinkOrAreCutWithAMark) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  // The 25-character name fits by shrinking; 120 W's cannot and end with an ellipsis. Neither case
  // may print the full 120 W's.
  const std::string endless(120, 'W');
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"shrunk to fit", "ZHANGSANFENG^XIAOMINGMING", "ZHANGSANFENG^XIAOMINGMING"},
      {"cut with a mark", endless, "WWWW…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaseSnapshot s = test::sampleCase(case_);
    s.Name = c.name;
    ReportRenderer renderer(shipped("A4"), s, 0, {});
    const std::string text = runTool("pdftotext -l 1 " + sh(pdf(renderer)) + " -").out;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_EQ(text.find(endless), std::string::npos);
  }
}

TEST_F(TemplatePrint, SignsOfTheReportKeepTheirGlyphs) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  CaseSnapshot s = test::sampleCase(case_);
  // ℃, × and ü all fall outside plain CJK text; the whole run must read back unchanged.
  s.Finding = test::richEditRtf("体温37℃，结节约3×4mm，Müller征阳性");
  ReportRenderer renderer(shipped("A4"), s, 0, {});
  const std::string text = runTool("pdftotext " + sh(pdf(renderer)) + " -").out;
  EXPECT_NE(text.find("体温37℃，结节约3×4mm，Müller征阳性"), std::string::npos) << text;
}

// Page 1 of a PDF as poppler renders it, in grey levels.
QImage popplerPage(const std::string& pdf) {
  // -singlefile names the PNG prefix.png without a page number; a failed run leaves a null image.
  const std::string prefix = pdf + ".page";
  runTool("pdftoppm -r 100 -gray -png -singlefile -f 1 -l 1 " + sh(pdf) + " " + sh(prefix));
  return QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Pixels that are clearly darker or lighter in one page than in the other.
int inkDifference(const QImage& a, const QImage& b) {
  // -1 for mismatched sizes or a null page fails every "> n" check; otherwise it counts pixels
  // differing by more than 64 of 255 grey levels.
  if (a.size() != b.size() || a.isNull()) return -1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < a.width(); ++x) differing += std::abs(p[x] - q[x]) > 64;
  }
  return differing;
}

// Each sign prints ink, in the findings and in a field, compared with the same page without
// it: after a reading's digits, and after other signs in the same run; pdftotext still reads it
// as written. The first face maps ℃, ℉, Ⅴ and ǎ to blank glyphs, so a blank ℃ fails here.
TEST_F(TemplatePrint, EverySignOfAReportLeavesInkOnThePage) {
  VELMORA_REQUIRE_TOOLS("pdftoppm", "pdftotext");
  // The finding goes in as RTF and bodyPart as a plain field, each PDF under its own name so none
  // is overwritten.
  auto page = [&](const std::string& finding, const std::string& bodyPart,
                  const std::string& name) {
    CaseSnapshot s = test::sampleCase(case_);
    s.Finding = writeRtf(QString::fromStdString(finding), 9);
    s.BodyPart = bodyPart;
    ReportRenderer renderer(shipped("A4"), s, 0, {});
    return pdf(renderer, name);
  };
  // Places a sign after a run of other signs instead of straight after the digits.
  const std::string mixed = "体温37±×°μ²³";
  struct Sign {
    std::string before;  // the text the sign follows, on the page it is compared with
    std::string sign;
  };
  std::vector<Sign> signs;
  for (const char* sign : {"℃", "℉", "±", "×", "°", "μ", "²", "³", "Ⅴ", "Ⅹ", "ǎ"})
    signs.push_back({"体温37", sign});
  for (const char* sign : {"℃", "℉", "Ⅴ", "ǎ"}) signs.push_back({mixed, sign});
  std::map<std::string, QImage> without;
  for (size_t i = 0; i < signs.size(); ++i) {
    const auto& [before, sign] = signs[i];
    SCOPED_TRACE(before + sign);
    const std::string n = std::to_string(i);
    // Baselines are rendered once per distinct before text: the fifteen signs share two baseline
    // pages.
    QImage& base = without[before];
    if (base.isNull()) base = popplerPage(page(before, before, "before" + n + ".pdf"));
    ASSERT_FALSE(base.isNull());
    const std::string inFindings = page(before + sign, before, "finding" + n + ".pdf");
    const std::string inField = page(before, before + sign, "field" + n + ".pdf");
    // More than 8 changed pixels at 100 dpi count as ink; a sign drawn as a blank glyph changes
    // none.
    EXPECT_GT(inkDifference(base, popplerPage(inFindings)), 8);
    EXPECT_GT(inkDifference(base, popplerPage(inField)), 8);
    EXPECT_NE(runTool("pdftotext " + sh(inFindings) + " -").out.find(before + sign),
              std::string::npos);
    EXPECT_NE(runTool("pdftotext " + sh(inField) + " -").out.find(before + sign),
              std::string::npos);
  }
}

// Every character of the shipped templates' own texts draws, each alone on an otherwise bare
// page, and Chinese reads back as written (not as Kangxi radicals).
TEST_F(TemplatePrint, EveryCharacterOfTheShippedTemplatesDraws) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  std::set<uint32_t> characters;
  // The set drops duplicates and spaces across all three templates; more than 20 remain if the
  // items were read.
  for (const char* paper : {"A4", "B5", "16K"})
    for (const LayoutItem& item : shipped(paper).items)
      for (char32_t c : QString::fromStdString(item.text).toUcs4())
        if (!QChar::isSpace(c)) characters.insert(c);
  ASSERT_GT(characters.size(), 20u);
  auto image = [&](const QString& finding) {
    CaseSnapshot s = test::sampleCase(case_);
    s.Finding = test::richEditRtf(finding.toStdString());
    ReportRenderer renderer(shipped("A4"), s, 0, {});
    // Renders page 1 at 100 dpi through renderImages directly, without the PDF route.
    return renderer.renderImages(100).front().convertToFormat(QImage::Format_Grayscale8);
  };
  const QImage bare = image({});
  QString every;
  for (uint32_t c : characters) {
    const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    every += one;
    // Each character alone must change more than 2 pixels against the page with an empty finding.
    EXPECT_GT(inkDifference(bare, image(one)), 2) << one.toStdString();
  }
  CaseSnapshot s = test::sampleCase(case_);
  // 一 and 人 each have a Kangxi radical of the same shape, so they are added to the read-back
  // check.
  s.Finding = test::richEditRtf(every.toStdString() + "一人");
  ReportRenderer renderer(shipped("A4"), s, 0, {});
  const std::string text = runTool("pdftotext " + sh(pdf(renderer)) + " -").out;
  EXPECT_NE(text.find(every.toStdString() + "一人"), std::string::npos) << text;
}

// The report texts of other producers print as read: every paragraph on lines of its own, in
// order, its cells in order on one line.
TEST_F(TemplatePrint, ReportTextsOfOtherProducersPrintInOrder) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  for (const auto& c : workstation::test::producerRtfCases()) {
    SCOPED_TRACE(c.what);
    CaseSnapshot s = test::sampleCase(case_);
    s.Finding = c.rtf;
    ReportRenderer renderer(shipped("A4"), s, 0, {});
    const std::string text = runTool("pdftotext -layout " + sh(pdf(renderer)) + " -").out;
    EXPECT_EQ(test::paragraphNotPrinted(text, "影像所见", c.plain), "") << text;
    EXPECT_EQ(text.find("5.2cm右叶"), std::string::npos) << text;
    // U+FFFD, the replacement character, would mark text that could not be decoded.
    EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
    // Text that the producer's RTF hides must not print.
    for (const std::string& hidden : c.hidden) EXPECT_EQ(text.find(hidden), std::string::npos);
  }
}

// A raised run prints above its line and a lowered one below, each in its own smaller glyphs:
// pdftotext reads each apart from its line, its box's bottom above (top below) the line's.
TEST_F(TemplatePrint, RaisedAndLoweredRunsPrintAboveAndBelowTheirLine) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  for (const auto& c : workstation::test::producerRtfCases()) {
    // Only cases with raised or lowered pieces apply.
    if (c.shifted.empty()) continue;
    SCOPED_TRACE(c.what);
    CaseSnapshot s = test::sampleCase(case_);
    s.Finding = c.rtf;
    ReportRenderer renderer(shipped("A4"), s, 0, {});
    const std::string boxes = runTool("pdftotext -bbox " + sh(pdf(renderer)) + " -").out;
    struct Word {
      double top, bottom;
      std::string text;
    };
    std::vector<Word> words;
    // In pdftotext's bbox output yMin is a box's top and yMax its bottom, with y growing down the
    // page.
    static const std::regex kWord(
        R"re(<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), kWord);
         it != std::sregex_iterator(); ++it)
      words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    size_t at = 0;
    while (at < words.size() && words[at].text.rfind("影像所见", 0) != 0) ++at;
    for (const auto& [piece, shift] : c.shifted) {
      SCOPED_TRACE(piece);
      ++at;
      while (at < words.size() && words[at].text != piece) ++at;
      ASSERT_LT(at, words.size()) << boxes;
      const Word& run = words[at];
      const Word& line = words[at - 1];                         // the word it follows on its line
      EXPECT_LT(run.bottom - run.top, line.bottom - line.top);  // smaller glyphs
      if (shift > 0) {
        // A raised run's bottom must sit more than 2 points above the preceding word's; a lowered
        // run's top more than 2 below.
        EXPECT_LT(run.bottom, line.bottom - 2) << line.text << " " << run.text;
      } else {
        EXPECT_GT(run.top, line.top + 2) << line.text << " " << run.text;
      }
    }
  }
}

// A row kept from a copied installation names the other program folder's case folder: the
// pictures come from this program folder's case folder of the same name.
TEST_F(TemplatePrint, CaseRowOfACopiedInstallationPrintsThisFoldersPictures) {
  VELMORA_REQUIRE_TOOLS("pdfimages");
  const test::CopiedInstallation c = test::copiedInstallation(dir_ / "app", dir_ / "original", 2);
  // The row's stored folder belongs to the other installation; caseSnapshot maps it into the app
  // folder passed here.
  const CaseSnapshot s = caseSnapshot(c.row, QString::fromStdString((dir_ / "app").string()) + '/');
  EXPECT_EQ(s.caseDir(), c.ours.string());
  EXPECT_EQ(s.ReportFilePath, c.theirs.string());  // the column prints as stored
  ReportRenderer renderer(shipped("A4"), s, 2, {});
  // Both pictures of this folder's case folder must be embedded.
  EXPECT_EQ(pdfImageCount(pdf(renderer)), 2);
}

}  // namespace
}  // namespace velmora::workstation::print
