#include <gtest/gtest.h>

#include <filesystem>

#include "docx_filler.h"
#include "print_fixture.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "word_report.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

// A program folder with the shipped Word templates and placeholder pictures.
class WordFill : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app_ / "rpt");
    fs::create_directories(app_ / "img");
    fs::create_directories(case_);
    for (int n = 0; n <= 6; ++n)
      ASSERT_TRUE(writeDefaultWordTemplate((app_ / "rpt" / ("A4p" + std::to_string(n) + ".docx")).string(), "A4", n));
    for (int n = 1; n <= 6; ++n) test::writeJpeg(app_ / "img" / ("p" + std::to_string(n) + ".jpg"), 40, 30);
  }

  std::string docxText(const std::string& path) { return runTool("docx2txt " + sh(path) + " -").out; }
  std::string entries(const std::string& path) {
    return runTool("/usr/bin/python3 -c 'import sys,zipfile; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
                   sh(path))
        .out;
  }
  int mediaCount(const std::string& path) {
    std::string list = entries(path);
    int n = 0;
    for (size_t at = list.find("word/media/"); at != std::string::npos; at = list.find("word/media/", at + 1)) ++n;
    return n;
  }

  TempDir dir_;
  fs::path app_ = dir_ / "app";
  fs::path case_ = dir_ / "RepImg" / "20261213101010";
};

TEST_F(WordFill, FillsEveryFieldPictureAndText) {
  VELMORA_REQUIRE_TOOLS("docx2txt", "xmllint", "unzip");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = " A4p3 ";
  p.BodyPart = "<&> 胸部";
  test::writeSlotPictures(case_, 3);
  WordReportPlan plan = planWordReport(p, app_.string(), "第一人民医院");
  ASSERT_EQ(plan.error, "");
  EXPECT_EQ(plan.templatePath, (app_ / "rpt" / "A4p3.docx").string());
  EXPECT_EQ(plan.documentPath, (case_ / "张三.docx").string());
  EXPECT_EQ(plan.fill.sizeRule, PictureSizeRule::Small);
  WordFillResult r = fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.missingBookmarks.empty());

  EXPECT_EQ(runTool("cd " + sh(dir_.path().string()) + " && unzip -o -q " + sh(plan.documentPath) +
                    " word/document.xml -d x && xmllint --noout x/word/document.xml")
                .exitCode,
            0);
  const std::string text = docxText(plan.documentPath);
  for (const char* value : {"第一人民医院", "CT检查报告单", "张三", "张三丰", "男", "45岁", "CT2026-88", "BL456", "ZY123",
                            "12床", "2026-12-13", "呼吸内科", "李医生", "2026-12-14", "<&> 胸部", "平扫", "王五", "赵六",
                            "CT-64", "右肺上叶见结节影，边界清楚。", "纵隔未见肿大淋巴结。", "右肺上叶结节，建议随访。"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
  EXPECT_EQ(mediaCount(plan.documentPath), 3);
}

TEST_F(WordFill, MissingSlotPictureEmbedsThePlaceholder) {
  VELMORA_REQUIRE_TOOLS("unzip");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p2";
  test::writeSlotPictures(case_, 1);
  WordReportPlan plan = planWordReport(p, app_.string(), "");
  ASSERT_EQ(plan.fill.pictures.size(), 2u);
  EXPECT_EQ(plan.fill.pictures[0].file, (case_ / "rpt1.bmp").string());
  EXPECT_EQ(plan.fill.pictures[1].file, (app_ / "img" / "p2.jpg").string());
  ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).ok);
  std::string list = entries(plan.documentPath);
  EXPECT_NE(list.find("word/media/velmora_pic1.bmp"), std::string::npos) << list;
  EXPECT_NE(list.find("word/media/velmora_pic2.jpeg"), std::string::npos) << list;
}

TEST_F(WordFill, MissingBookmarkSkipsThatItemOnly) {
  VELMORA_REQUIRE_TOOLS("docx2txt", "unzip", "zip");
  // A template without CName (and with a bookmark named in other letter case).
  const fs::path work = dir_ / "edit";
  ASSERT_EQ(runTool("mkdir -p " + sh(work.string()) + " && cd " + sh(work.string()) + " && unzip -q " +
                    sh((app_ / "rpt" / "A4p0.docx").string()) +
                    " && sed -i 's/w:name=\"CName\"/w:name=\"Other\"/; s/w:name=\"Sex\"/w:name=\"SEX\"/' word/document.xml"
                    " && zip -q -r ../noCName.docx .")
                .exitCode,
            0);
  CaseSnapshot p = test::sampleCase(case_);
  WordReportPlan plan = planWordReport(p, app_.string(), "医院");
  WordFillResult r = fillWordTemplate((dir_ / "noCName.docx").string(), plan.fill, plan.documentPath);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.missingBookmarks, std::vector<std::string>{"CName"});
  const std::string text = docxText(plan.documentPath);
  for (const char* later : {"男", "CT2026-88", "BL456", "赵六", "右肺上叶结节，建议随访。"})
    EXPECT_NE(text.find(later), std::string::npos) << later;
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
    EXPECT_EQ(planWordReport(p, app_.string(), "").error, c.error);
  }
  // The template cannot be read as a document: nothing is written.
  const fs::path bad = app_ / "rpt" / "A4p1.docx";
  platform::test::writeBytes(bad, "not a zip");
  p.RptFmt = "A4p1";
  WordReportPlan plan = planWordReport(p, app_.string(), "");
  WordFillResult r = fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(plan.documentPath));
  for (const auto& e : fs::directory_iterator(case_)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(PictureFileSize, ReadsBmpAndJpegHeaders) {
  TempDir dir;
  test::writeSlotPictures(dir.path(), 1);
  test::writeJpeg(dir / "p.jpg", 321, 123);
  EXPECT_EQ(pictureFileSize(platform::test::readBytes(dir / "rpt1.bmp")), (std::pair{64, 48}));
  EXPECT_EQ(pictureFileSize(platform::test::readBytes(dir / "p.jpg")), (std::pair{321, 123}));
  EXPECT_EQ(pictureFileSize("GIF89a"), (std::pair{0, 0}));
  EXPECT_EQ(pictureFileSize(std::string("\xFF\xD8\xFF", 3)), (std::pair{0, 0}));
}

TEST(WordReport, MissingRowPrintsPlaceholders) {
  CaseSnapshot p = missingCasePlaceholder();
  EXPECT_EQ(p.Name, "####");
  EXPECT_EQ(p.RptFmt, "####");
  EXPECT_EQ(p.ReportDate, "");
  EXPECT_EQ(p.ReportFilePath, "");
}

}  // namespace
}  // namespace velmora::workstation::print
