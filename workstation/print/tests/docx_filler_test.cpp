/*
 * Tests filling Word templates from a case. The WordFill fixture builds a program folder with the
 * default A4 templates for 0 to 6 pictures and six placeholder JPEGs. Its helpers read results
 * back through external tools: docx2txt, unzip, zip, xmllint, and Python's zipfile and XML
 * readers. Most tests plan from a CaseSnapshot with planWordReport, or build a template body by
 * hand, then call fillWordTemplate. They check the text, order, bookmarks, pictures and formatting
 * kept, and that a failed fill leaves no file in the case folder.
 */
#include "docx_filler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "print_fixture.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "word_report.h"
#include "workstation/tests/rtf_cases.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

// A program folder with the shipped Word templates and placeholder pictures.
class WordFill : public ::testing::Test {
 protected:
  // One default template is written for each picture count 0 to 6. The 40x30 JPEGs p1 to p6 are
  // what planning falls back to when a slot picture is missing.
  void SetUp() override {
    fs::create_directories(app_ / "rpt");
    fs::create_directories(app_ / "img");
    fs::create_directories(case_);
    for (int n = 0; n <= 6; ++n)
      ASSERT_TRUE(writeDefaultWordTemplate(
                      (app_ / "rpt" / ("A4p" + std::to_string(n) + ".docx")).string(), "A4", n)
                      .succeeded());
    for (int n = 1; n <= 6; ++n)
      test::writeJpeg(app_ / "img" / ("p" + std::to_string(n) + ".jpg"), 40, 30);
  }

  // The "-" argument sends docx2txt's text to standard output.
  std::string docxText(const std::string& path) {
    return runTool("docx2txt " + sh(path) + " -").out;
  }
  // Prints the zip's part names, one per line.
  std::string entries(const std::string& path) {
    return runTool(
               "/usr/bin/python3 -c 'import sys,zipfile; "
               "print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
               sh(path))
        .out;
  }
  // Each part under word/media/ holds the prefix once, so the count equals the number of embedded
  // pictures.
  int mediaCount(const std::string& path) {
    std::string list = entries(path);
    int n = 0;
    for (size_t at = list.find("word/media/"); at != std::string::npos;
         at = list.find("word/media/", at + 1))
      ++n;
    return n;
  }

  // The shipped A4p0 template with its document part replaced by a body of `bodyXml`.
  fs::path templateWith(const std::string& name, const std::string& bodyXml) {
    // The body replaces the document part of A4p0.docx, so a test template keeps that template's
    // other parts. A second call with the same name overwrites the earlier file.
    const fs::path out = dir_ / (name + ".docx");
    EXPECT_TRUE(test::writeDocxWithBody(app_ / "rpt" / "A4p0.docx", out, bodyXml));
    return out;
  }
  // The document part of a filled document, checked to be well-formed XML.
  std::string documentPart(const std::string& docx) {
    // minidom parses the part first, so malformed XML makes Python exit non-zero and fails the
    // expectation. Every caller therefore also checks well-formedness.
    auto run = runTool(
        "/usr/bin/python3 -c \"import sys,zipfile,xml.dom.minidom\n"
        "b=zipfile.ZipFile(sys.argv[1]).read('word/document.xml'); xml.dom.minidom.parseString(b)\n"
        "sys.stdout.write(b.decode())\" " +
        sh(docx));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
  }
  // The runs of the document that are raised or lowered: "superscript 11", a line each.
  std::string shiftedRuns(const std::string& docx) {
    // Prints one line per run that has a vertAlign: its value and the run's joined text.
    return runTool(
               "/usr/bin/python3 -c \"import sys,zipfile,xml.etree.ElementTree as E\n"
               "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "b=E.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
               "for r in b.iter(w+'r'):\n"
               "  a=r.find(w+'rPr/'+w+'vertAlign')\n"
               "  if a is not None: print(a.get(w+'val'), ''.join(t.text or '' for t in "
               "r.iter(w+'t')))\" " +
               sh(docx))
        .out;
  }
  // The document's paragraphs as Python's XML reader sees them, a line each; tab marks as tabs.
  std::string paragraphs(const std::string& docx) {
    // Every paragraph element found while iterating the document prints a line, including
    // paragraphs inside table cells.
    return runTool(
               "/usr/bin/python3 -c \"import sys,zipfile,xml.etree.ElementTree as E\n"
               "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "b=E.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
               "for p in b.iter(w+'p'): print(''.join('\\t' if e.tag==w+'tab' else e.text or '' "
               "for e in p.iter() if e.tag in (w+'t', w+'tab')))\" " +
               sh(docx))
        .out;
  }
  // Any entry fails the test; a failed fill must leave neither a partial document nor a working
  // file behind.
  void expectNothingLeftIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
      ADD_FAILURE() << "left behind: " << e.path();
  }

  TempDir dir_;
  fs::path app_ = dir_ / "app";
  // Pictures and filled documents of the tests live in this case folder.
  fs::path case_ = dir_ / "RepImg" / "20261213101010";
};

TEST_F(WordFill, FillsEveryFieldPictureAndText) {
  VELMORA_REQUIRE_TOOLS("docx2txt", "xmllint", "unzip");
  CaseSnapshot p = test::sampleCase(case_);
  // Spaces around the format code are ignored: A4p3.docx is picked. The body part's XML special
  // characters must survive escaping.
  p.RptFmt = " A4p3 ";
  p.BodyPart = "<&> 胸部";
  test::writeSlotPictures(case_, 3);
  // The third argument fills the hospital name, found in the text below.
  const Result<WordReportPlan> planned = planWordReport(p, app_.string(), "第一人民医院");
  ASSERT_TRUE(planned.succeeded()) << planned.reason();
  const WordReportPlan& plan = *planned;
  EXPECT_EQ(plan.templatePath, (app_ / "rpt" / "A4p3.docx").string());
  EXPECT_EQ(plan.documentPath, (case_ / "张三.docx").string());
  EXPECT_EQ(plan.fill.sizeRule, PictureSizeRule::Small);
  const Result<WordFilled> r = fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  ASSERT_TRUE(r.succeeded()) << r.reason();
  EXPECT_TRUE(r->missingBookmarks.empty());

  // Unpacks only the document part into `x` and has xmllint check that it is well-formed.
  EXPECT_EQ(runTool("cd " + sh(dir_.path().string()) + " && unzip -o -q " + sh(plan.documentPath) +
                    " word/document.xml -d x && xmllint --noout x/word/document.xml")
                .exitCode,
            0);
  const std::string text = docxText(plan.documentPath);
  for (const char* value : {"第一人民医院",
                            "CT检查报告单",
                            "张三",
                            "张三丰",
                            "男",
                            "45岁",
                            "CT2026-88",
                            "BL456",
                            "ZY123",
                            "12床",
                            "2026-12-13",
                            "呼吸内科",
                            "李医生",
                            "2026-12-14",
                            "<&> 胸部",
                            "平扫",
                            "王五",
                            "赵六",
                            "CT-64",
                            "右肺上叶见结节影，边界清楚。",
                            "纵隔未见肿大淋巴结。",
                            "右肺上叶结节，建议随访。"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
  // Three slot pictures give exactly three media parts.
  EXPECT_EQ(mediaCount(plan.documentPath), 3);
}

TEST_F(WordFill, MissingSlotPictureEmbedsThePlaceholder) {
  VELMORA_REQUIRE_TOOLS("unzip");
  CaseSnapshot p = test::sampleCase(case_);
  // Asks for two pictures while only slot 1 has a file.
  p.RptFmt = "A4p2";
  test::writeSlotPictures(case_, 1);
  WordReportPlan plan = planWordReport(p, app_.string(), "").value();
  ASSERT_EQ(plan.fill.pictures.size(), 2u);
  EXPECT_EQ(plan.fill.pictures[0].file, (case_ / "rpt1.bmp").string());
  EXPECT_EQ(plan.fill.pictures[1].file, (app_ / "img" / "p2.jpg").string());
  ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).succeeded());
  std::string list = entries(plan.documentPath);
  // Embedded pictures are named velmora_pic<slot>, with the extension of the file's type.
  EXPECT_NE(list.find("word/media/velmora_pic1.bmp"), std::string::npos) << list;
  EXPECT_NE(list.find("word/media/velmora_pic2.jpeg"), std::string::npos) << list;
}

TEST_F(WordFill, MissingBookmarkSkipsThatItemOnly) {
  VELMORA_REQUIRE_TOOLS("docx2txt", "unzip", "zip");
  // A template without CName (and with a bookmark named in other letter case).
  const fs::path work = dir_ / "edit";
  // Renames the CName bookmark to Other and Sex to SEX. Only CName is reported missing, and the
  // sex value still appears, so names are matched without regard to letter case.
  ASSERT_EQ(runTool("mkdir -p " + sh(work.string()) + " && cd " + sh(work.string()) +
                    " && unzip -q " + sh((app_ / "rpt" / "A4p0.docx").string()) +
                    " && sed -i 's/w:name=\"CName\"/w:name=\"Other\"/; "
                    "s/w:name=\"Sex\"/w:name=\"SEX\"/' word/document.xml"
                    " && zip -q -r ../noCName.docx .")
                .exitCode,
            0);
  CaseSnapshot p = test::sampleCase(case_);
  WordReportPlan plan = planWordReport(p, app_.string(), "医院").value();
  const Result<WordFilled> r =
      fillWordTemplate((dir_ / "noCName.docx").string(), plan.fill, plan.documentPath);
  ASSERT_TRUE(r.succeeded()) << r.reason();
  EXPECT_EQ(r->missingBookmarks, std::vector<std::string>{"CName"});
  const std::string text = docxText(plan.documentPath);
  for (const char* later : {"男", "CT2026-88", "BL456", "赵六", "右肺上叶结节，建议随访。"})
    EXPECT_NE(text.find(later), std::string::npos) << later;
  // The value bound to CName does not appear anywhere.
  EXPECT_EQ(text.find("张三丰"), std::string::npos);
}

TEST_F(WordFill, FormatCodeAndTemplateErrors) {
  CaseSnapshot p = test::sampleCase(case_);
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"A4px", "'A4px' is not a valid integer value"},
      {"####", "'####' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {"B5p1", "报告格式文件不存在,请确保报告格式正确!"},
      {"A4p0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    p.RptFmt = c.code;
    // A4p0 exists, so planning succeeds and the reason is empty.
    EXPECT_EQ(planWordReport(p, app_.string(), "").reason(), c.error);
  }
  // The template cannot be read as a document: nothing is written.
  const fs::path bad = app_ / "rpt" / "A4p1.docx";
  platform::test::writeBytes(bad, "not a zip");
  p.RptFmt = "A4p1";
  // Planning only checks that the template exists, so it succeeds; the fill must fail and write
  // nothing.
  WordReportPlan plan = planWordReport(p, app_.string(), "").value();
  const Result<WordFilled> r = fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  EXPECT_FALSE(r.succeeded());
  EXPECT_FALSE(fs::exists(plan.documentPath));
  for (const auto& e : fs::directory_iterator(case_)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(WordFill, BookmarkAroundAFormattedRunKeepsItsFormatting) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  // Word saves a placeholder bookmark around the run that carries the formatting; large
  // formatting must survive the removal of that run.
  const std::string bigFont(200000, 'F');
  std::string manyParts;
  // 4000 copies of the same element make a formatting block of many parts.
  for (int i = 0; i < 4000; ++i) manyParts += "<w:rFonts w:hint=\"eastAsia\"/>";
  struct Case {
    const char* what;
    std::string rPr;
  } cases[] = {
      {"small", "<w:b/><w:sz w:val=\"36\"/>"},
      {"large", "<w:rFonts w:ascii=\"" + bigFont + "\"/><w:b/><w:sz w:val=\"36\"/>"},
      {"many parts", manyParts + "<w:b/><w:sz w:val=\"36\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tpl =
        templateWith(c.what,
                     "<w:p><w:r><w:t>姓名:</w:t></w:r><w:bookmarkStart w:id=\"1\" "
                     "w:name=\"name\"/><w:r><w:rPr>" +
                         c.rPr + "</w:rPr><w:t>XXXX</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>");
    print::WordFill fill;
    fill.fields = {{"name", "ZHANGSAN"}};
    const std::string out = (dir_ / (std::string(c.what) + "-out.docx")).string();
    const Result<WordFilled> r = fillWordTemplate(tpl.string(), fill, out);
    ASSERT_TRUE(r.succeeded()) << r.reason();
    const std::string xml = documentPart(out);
    // The run keeps its formatting verbatim and gets the new text with preserved spaces; the
    // placeholder text is gone.
    EXPECT_NE(xml.find("<w:r><w:rPr>" + c.rPr +
                       "</w:rPr><w:t xml:space=\"preserve\">ZHANGSAN</w:t></w:r>"),
              std::string::npos);
    EXPECT_EQ(xml.find("XXXX"), std::string::npos);
    EXPECT_NE(docxText(out).find("姓名:ZHANGSAN"), std::string::npos);
  }
}

TEST_F(WordFill, BookmarkBetweenParagraphsFillsTheParagraphsItSpans) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  // The bookmark starts between body paragraphs and covers two placeholder paragraphs.
  const fs::path tpl = templateWith(
      "body",
      "<w:p><w:r><w:t>诊断意见:</w:t></w:r></w:p><w:bookmarkStart w:id=\"7\" w:name=\"Diagnosis\"/>"
      "<w:p><w:pPr><w:ind "
      "w:left=\"420\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>placeholder</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>second placeholder</w:t></w:r></w:p><w:bookmarkEnd w:id=\"7\"/>"
      "<w:p><w:r><w:t>报告医生:</w:t></w:r></w:p>");
  print::WordFill fill;
  fill.diagnosis = "右肺上叶结节\n建议随访";
  const std::string out = (dir_ / "body-out.docx").string();
  const Result<WordFilled> r = fillWordTemplate(tpl.string(), fill, out);
  ASSERT_TRUE(r.succeeded()) << r.reason();
  const std::string xml = documentPart(out);
  // No run may sit directly in the body or between paragraphs; each line of the diagnosis becomes
  // a paragraph in place of the covered ones.
  EXPECT_EQ(xml.find("<w:body><w:r"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("</w:p><w:r"), std::string::npos) << xml;
  const std::string text = docxText(out);
  EXPECT_EQ(text.find("placeholder"), std::string::npos) << text;
  const size_t heading = text.find("诊断意见:"), first = text.find("右肺上叶结节"),
               second = text.find("建议随访"), after = text.find("报告医生:");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(heading, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, after);
  // The bookmark start is moved into the first paragraph, after its properties, keeping the 420
  // indent.
  EXPECT_NE(xml.find("<w:ind w:left=\"420\"/></w:pPr><w:bookmarkStart"), std::string::npos) << xml;
}

// Bookmarks as Word leaves them in templates edited by hand: spanning paragraphs from inside
// the first, between the rows of a nested table, without an end, inside a content control,
// twice under one name. The text goes in once, where the bookmark starts, and the covered
// placeholder goes.
TEST_F(WordFill, BookmarksOfHandEditedTemplates) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  // A one-cell table row with a placeholder, for the nested-table case.
  const std::string row = "<w:tr><w:tc><w:p><w:r><w:t>placeholder</w:t></w:r></w:p></w:tc></w:tr>";
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"spanning paragraphs",
       "<w:p><w:r><w:t>诊断意见:</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Diagnosis\"/>"
       "<w:r><w:t>placeholder</w:t></w:r></w:p><w:p><w:r><w:t>placeholder</w:t></w:r>"
       "<w:bookmarkEnd w:id=\"1\"/><w:r><w:t>报告医生:</w:t></w:r></w:p>"},
      {"between the rows of a nested table",
       "<w:p><w:r><w:t>诊断意见:</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:tbl>"
       "<w:bookmarkStart w:id=\"1\" w:name=\"Diagnosis\"/>" +
           row +
           "<w:bookmarkEnd w:id=\"1\"/></w:tbl><w:p/></w:tc></w:tr></w:tbl>"
           "<w:p><w:r><w:t>报告医生:</w:t></w:r></w:p>"},
      {"without an end",
       "<w:p><w:r><w:t>诊断意见:</w:t></w:r></w:p><w:p><w:bookmarkStart w:id=\"1\" "
       "w:name=\"Diagnosis\"/></w:p><w:p><w:r><w:t>报告医生:</w:t></w:r></w:p>"},
      {"inside a content control",
       "<w:p><w:r><w:t>诊断意见:</w:t></w:r></w:p><w:sdt><w:sdtPr/><w:sdtContent>"
       "<w:bookmarkStart w:id=\"1\" w:name=\"Diagnosis\"/><w:p><w:r><w:t>placeholder</w:t>"
       "</w:r></w:p><w:bookmarkEnd w:id=\"1\"/></w:sdtContent></w:sdt>"
       "<w:p><w:r><w:t>报告医生:</w:t></w:r></w:p>"},
      {"twice under one name",
       "<w:p><w:r><w:t>诊断意见:</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Diagnosis\"/>"
       "<w:bookmarkEnd w:id=\"1\"/></w:p><w:p><w:r><w:t>报告医生:</w:t></w:r>"
       "<w:bookmarkStart w:id=\"2\" w:name=\"diagnosis\"/><w:bookmarkEnd w:id=\"2\"/></w:p>"},
  };
  print::WordFill fill;
  fill.diagnosis = "右肺上叶结节\n建议随访";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tpl = templateWith("hand", c.body);
    const std::string out = (dir_ / "hand-out.docx").string();
    // Removes the last case's output, so an old document cannot satisfy this case's checks.
    fs::remove(out);
    const Result<WordFilled> r = fillWordTemplate(tpl.string(), fill, out);
    ASSERT_TRUE(r.succeeded()) << r.reason();
    const std::string text = paragraphs(out);
    EXPECT_EQ(text.find("placeholder"), std::string::npos) << text;
    const size_t heading = text.find("诊断意见:"), first = text.find("右肺上叶结节"),
                 second = text.find("建议随访"), after = text.find("报告医生:");
    ASSERT_NE(first, std::string::npos) << text;
    // The text goes in once, even when a second bookmark matches Diagnosis in other letter case.
    EXPECT_EQ(text.find("右肺上叶结节", first + 1), std::string::npos) << text;
    EXPECT_LT(heading, first) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_LT(second, after) << text;
  }
}

// Word puts a bookmark that starts between table rows into the next row's first cell; its text
// never goes straight into the table, where the office program drops it.
TEST_F(WordFill, BookmarkBetweenTableRowsFillsTheNextRowsFirstCell) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  // Builds a two-cell row: the first cell holds `first` as given, the second a paragraph with
  // `second`.
  const auto row = [](const std::string& first, const std::string& second) {
    return "<w:tr><w:tc><w:tcPr/>" + first + "</w:tc><w:tc><w:p><w:r><w:t>" + second +
           "</w:t></w:r></w:p></w:tc></w:tr>";
  };
  // Finding starts before the first row, `name` between rows one and two, and Sex between the
  // cells of row three. The template has no Diagnosis bookmark.
  const fs::path tpl = templateWith(
      "table",
      "<w:p><w:r><w:t>影像所见:</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tblGrid/>"
      "<w:bookmarkStart w:id=\"3\" w:name=\"Finding\"/>" +
          row("<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>placeholder</w:t></w:r></w:p>",
              "右栏") +
          "<w:bookmarkEnd w:id=\"3\"/><w:bookmarkStart w:id=\"4\" w:name=\"name\"/>"
          "<w:bookmarkEnd w:id=\"4\"/>" +
          row("<w:p><w:r><w:t>:姓名</w:t></w:r></w:p>", "二栏") +
          "<w:tr><w:tc><w:p><w:r><w:t>性别:</w:t></w:r></w:p></w:tc>"
          "<w:bookmarkStart w:id=\"5\" w:name=\"Sex\"/><w:bookmarkEnd w:id=\"5\"/>"
          "<w:tc/></w:tr></w:tbl><w:p><w:r><w:t>报告医生:</w:t></w:r></w:p>");
  print::WordFill fill;
  fill.fields = {{"name", "ZHANGSAN"}, {"Sex", "男"}};
  // The tabs must become Word tab marks, which `paragraphs` prints as tabs.
  fill.finding = "左叶\t5.2cm\n右叶\t11.3cm";
  const std::string out = (dir_ / "table-out.docx").string();
  const Result<WordFilled> r = fillWordTemplate(tpl.string(), fill, out);
  ASSERT_TRUE(r.succeeded()) << r.reason();
  EXPECT_EQ(r->missingBookmarks, std::vector<std::string>{"Diagnosis"});
  const std::string xml = documentPart(out);
  // Counts runs that are direct children of a table, row or cell; each one must sit in a paragraph
  // instead.
  const auto runsOutside = runTool(
      "/usr/bin/python3 -c \"import sys,zipfile,xml.etree.ElementTree as E\n"
      "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
      "b=E.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
      "print(sum(1 for c in b.iter() if c.tag in (w+'tbl', w+'tr', w+'tc') "
      "for r in c if r.tag==w+'r'))\" " +
      sh(out));
  EXPECT_EQ(runsOutside.out, "0\n") << xml;  // every run in a paragraph
  EXPECT_NE(xml.find("<w:jc w:val=\"left\"/></w:pPr><w:bookmarkStart"), std::string::npos) << xml;
  const std::string text = paragraphs(out);
  EXPECT_EQ(text.find("placeholder"), std::string::npos) << text;
  // The name goes in front of the second row's first-cell text, and the sex value fills the empty
  // cell after the bookmark.
  std::vector<std::string> inOrder = {
      "影像所见:\n", "左叶\t5.2cm\n", "右叶\t11.3cm\n", "右栏\n",     "ZHANGSAN:姓名\n",
      "二栏\n",      "性别:\n",       "男\n",           "报告医生:\n"};
  size_t at = 0;
  for (const std::string& piece : inOrder) {
    const size_t found = text.find(piece, at);
    EXPECT_NE(found, std::string::npos) << piece << "\n" << text;
    // Each piece is searched after the end of the one before, so the order is checked too.
    if (found != std::string::npos) at = found + piece.size();
  }

  // After the last row no cell can take the text: the fill fails, naming the bookmark.
  const fs::path last = templateWith(
      "last", "<w:tbl><w:tblPr/>" + row("<w:p/>", "x") +
                  "<w:bookmarkStart w:id=\"6\" w:name=\"Diagnosis\"/><w:bookmarkEnd w:id=\"6\"/>"
                  "</w:tbl><w:p/>");
  fill.diagnosis = "建议随访";
  // The document would go to the case folder, which must stay empty.
  const Result<WordFilled> failed =
      fillWordTemplate(last.string(), fill, (case_ / "x.docx").string());
  ASSERT_FALSE(failed.succeeded());
  EXPECT_NE(failed.reason().find("Diagnosis"), std::string::npos) << failed.reason();
  expectNothingLeftIn(case_);
}

// The report texts of other producers go into the document as read: a paragraph a line, cells
// apart by Word's tab marks.
TEST_F(WordFill, ReportTextsOfOtherProducersFillAsRead) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  // Each case gives a producer's RTF, its plain lines, pieces that must stay hidden, and its
  // raised or lowered pieces.
  for (const auto& c : workstation::test::producerRtfCases()) {
    SCOPED_TRACE(c.what);
    CaseSnapshot p = test::sampleCase(case_);
    p.Finding = c.rtf;
    const WordReportPlan plan = planWordReport(p, app_.string(), "").value();
    ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).succeeded());
    const std::string xml = documentPart(plan.documentPath);
    EXPECT_EQ(xml.find("\t"), std::string::npos);  // no raw tab inside a text run
    const std::string text = paragraphs(plan.documentPath);
    for (const std::string& hidden : c.hidden) EXPECT_EQ(text.find(hidden), std::string::npos);
    size_t at = text.find("影像所见");
    // Each plain line must be a whole paragraph, searched from the findings heading on. Moving
    // `at` to the line's closing newline lets it serve as the next line's opening one. Example:
    // "a\nb" looks for "\na\n", then "\nb\n", and stops with `from` at 4.
    for (size_t from = 0; from <= c.plain.size();) {
      const size_t end = std::min(c.plain.find('\n', from), c.plain.size());
      const std::string line = "\n" + c.plain.substr(from, end - from) + "\n";
      const size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << text;
      if (found != std::string::npos) at = found + line.size() - 1;
      from = end + 1;
    }
    // Raised and lowered runs stay so: Word's vertAlign.
    std::string shifted;
    for (const auto& [piece, shift] : c.shifted)
      shifted += (shift > 0 ? "superscript " : "subscript ") + piece + "\n";
    EXPECT_EQ(shiftedRuns(plan.documentPath), shifted);
  }
}

// Bookmarks in the page header and footer of a hospital's own template are filled as well.
TEST_F(WordFill, BookmarksInPageHeadersAndFootersAreFilled) {
  const fs::path tpl = app_ / "rpt" / "A4p0.docx";
  // Appends a header part and a footer part to the shipped template, holding the bookmarks
  // HostName and a lower-case reporttitle.
  auto added = runTool(
      "/usr/bin/python3 -c \"import sys,zipfile\n"
      "w='xmlns:w=\\\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\\\"'\n"
      "z=zipfile.ZipFile(sys.argv[1],'a')\n"
      "z.writestr('word/header1.xml','<w:hdr '+w+'><w:p><w:bookmarkStart w:id=\\\"90\\\" "
      "w:name=\\\"HostName\\\"/><w:bookmarkEnd w:id=\\\"90\\\"/></w:p></w:hdr>')\n"
      "z.writestr('word/footer2.xml','<w:ftr '+w+'><w:p><w:r><w:t>T:</w:t></w:r>"
      "<w:bookmarkStart w:id=\\\"91\\\" w:name=\\\"reporttitle\\\"/><w:bookmarkEnd "
      "w:id=\\\"91\\\"/></w:p></w:ftr>')\" " +
      sh(tpl.string()));
  ASSERT_EQ(added.exitCode, 0) << added.out;
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  p.ReportTitle = "CT检查报告单";
  // The third argument is the host name that fills HostName.
  const WordReportPlan plan = planWordReport(p, app_.string(), "第一医院").value();
  const Result<WordFilled> filled =
      fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  ASSERT_TRUE(filled.succeeded()) << filled.reason();
  // Joins the text of every w:t element of one part.
  const auto partText = [&](const char* part) {
    return runTool(
               "/usr/bin/python3 -c \"import sys,zipfile,re\n"
               "b=zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode()\n"
               "sys.stdout.write(''.join(re.findall(r'<w:t[^>]*>([^<]*)</w:t>',b)))\" " +
               sh(plan.documentPath) + " " + part)
        .out;
  };
  EXPECT_EQ(partText("word/header1.xml"), "第一医院");
  EXPECT_EQ(partText("word/footer2.xml"), "T:CT检查报告单");
  // The body's own bookmarks are filled as before.
  EXPECT_NE(paragraphs(plan.documentPath).find("CT检查报告单"), std::string::npos);
}

TEST_F(WordFill, CharactersXmlCannotHoldAreDropped) {
  VELMORA_REQUIRE_TOOLS("docx2txt");
  CaseSnapshot p = test::sampleCase(case_);
  // Control characters must be dropped. Per the expectation below, each of the two invalid UTF-8
  // bytes becomes one U+FFFD.
  p.Name = "张\x01三\x1f";
  p.CName = std::string("ab\xff\xfe") + "c";
  p.Finding = "行一\x0b\n\x02行二";
  WordReportPlan plan = planWordReport(p, app_.string(), "医院\x07").value();
  const Result<WordFilled> r = fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  ASSERT_TRUE(r.succeeded()) << r.reason();
  // Fails the test when the document part is not well-formed XML.
  documentPart(plan.documentPath);
  const std::string text = docxText(plan.documentPath);
  for (const char* value : {"张三", "医院", "ab\uFFFD\uFFFDc", "行一", "行二"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
}

TEST_F(WordFill, TemplatesThatUnpackToTooMuchAreRefused) {
  struct Case {
    const char* what;
    const char* python;  // writes the template's parts into the zip `zo`
  } cases[] = {
      {"empty paragraphs",
       "zo.writestr('word/document.xml', '<w:document><w:body>' + '<w:p/>' * 800000 + "
       "'</w:body></w:document>')"},
      {"large parts",
       "zo.writestr('word/document.xml', '<w:document/>'); "
       "zo.writestr('word/media/big.bin', os.urandom(70 << 20), zipfile.ZIP_STORED)"},
  };
  print::WordFill fill;
  fill.fields = {{"name", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tpl = dir_ / "bomb.docx";
    ASSERT_EQ(runTool("/usr/bin/python3 -c \"import os,sys,zipfile\n"
                      "zo=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                      "zo.writestr('[Content_Types].xml', '<Types/>')\n" +
                      std::string(c.python) + "\nzo.close()\" " + sh(tpl.string()))
                  .exitCode,
              0);
    const Result<WordFilled> r =
        fillWordTemplate(tpl.string(), fill, (case_ / "张三.docx").string());
    EXPECT_FALSE(r.succeeded());
    // The refusal's reason contains the word for "too large".
    EXPECT_NE(r.reason().find("过大"), std::string::npos) << r.reason();
    expectNothingLeftIn(case_);
  }
}

TEST(PictureFileSize, ReadsBmpAndJpegHeaders) {
  TempDir dir;
  test::writeSlotPictures(dir.path(), 1);
  test::writeJpeg(dir / "p.jpg", 321, 123);
  // The slot pictures are 64x48 bitmaps.
  EXPECT_EQ(pictureFileSize(platform::test::readBytes(dir / "rpt1.bmp")), (std::pair{64, 48}));
  EXPECT_EQ(pictureFileSize(platform::test::readBytes(dir / "p.jpg")), (std::pair{321, 123}));
  // An unknown format, and a JPEG cut off after its first marker bytes, both give {0, 0}.
  EXPECT_EQ(pictureFileSize("GIF89a"), (std::pair{0, 0}));
  EXPECT_EQ(pictureFileSize(std::string("\xFF\xD8\xFF", 3)), (std::pair{0, 0}));
}

TEST(WordReport, MissingRowPrintsPlaceholders) {
  CaseSnapshot p = missingCasePlaceholder();
  EXPECT_EQ(p.Name, "####");
  // The same "####" format code fails as an invalid integer in FormatCodeAndTemplateErrors.
  EXPECT_EQ(p.RptFmt, "####");
  EXPECT_EQ(p.ReportDate, "");
  EXPECT_EQ(p.ReportFilePath, "");
}

}  // namespace
}  // namespace velmora::workstation::print
