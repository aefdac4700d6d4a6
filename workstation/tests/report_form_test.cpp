// Report image slots and stills, the findings templates, saving and loading the report.
#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "form_fixture.h"
#include "rtf_cases.h"
#include "workstation/core/rtf_text.h"
#include "workstation/ui/page_control.h"

namespace velmora::workstation::test {
namespace {

// A 40 by 30 picture filled with one colour, so reading pixel (0, 0) later shows which picture a
// slot holds.
QImage colourImage(QColor colour) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Delivers enter, move and drop in the order a real drag would, all at the same point, so a slot
// sees a real drop's sequence; the MIME data is on the stack but outlives every event because
// sendEvent handles each one before returning.
void drop(ReportSlot* slot, const char* mime, const QByteArray& data) {
  QMimeData mimeData;
  mimeData.setData(mime, data);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slot, &enter);
  QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slot, &move);
  QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slot, &event);
}

// SetUp writes a hand-over naming patient P1, study 5.5 and modality MR, so each open() of the
// form loads that case; caseFile reads the case folder from the open form, so it needs open()
// first.
class ReportTest : public FormFixture {
 protected:
  void SetUp() override { writeHandOver("PatientID=P1\r\nStudyUID=5.5\r\nModality=MR\r\n"); }
  // Slots are numbered from 1 here: slot(1) is reportSlots[0].
  ReportSlot* slot(int n) { return form->ui().reportSlots[static_cast<size_t>(n - 1)]; }
  std::filesystem::path caseFile(const char* name) {
    return form->caseDir().toStdString() + "/" + name;
  }
};

TEST_F(ReportTest, SlotPatternsGiveCodeMessageAndFiles) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  // Each case lists the slots given a picture, the RptFmt expected after the save ("" when it
  // stays NULL), the one message expected ("" for none) and which rptN.bmp files exist afterwards.
  struct Case {
    std::vector<int> filled;
    std::string code;  // RptFmt after the save
    std::string message;
    std::vector<int> files;  // rptN.bmp on disk afterwards
  } cases[] = {
      {{1, 2, 3}, "A4p3", "", {1, 2, 3}},
      {{1, 2, 4}, "", "报告图片[3]为空,请重新选择要打印的图片,尽量不要为空!", {1, 2, 4, 5}},
      {{2}, "", "报告图片[1]为空,请重新选择要打印的图片,尽量不要为空!", {4, 5}},
      {{}, "A4p0", "", {}},
  };
  // Each pass opens a fresh form, empties its slots and plants stale rpt4 and rpt5, so the file
  // list shows what a save removes: filling 1 to 3 leaves only rpt1 to rpt3, an empty report
  // leaves none, and a refused save keeps the stale pair.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled.size());
    open();
    sink.clear();
    form->ClearSlotImages();
    // Stale files from an earlier report: rpt4 and rpt5.
    for (int n = 1; n <= 6; ++n)
      std::filesystem::remove(caseFile(("rpt" + std::to_string(n) + ".bmp").c_str()));
    QImage old = colourImage(Qt::gray);
    old.save(QString::fromStdString(caseFile("rpt4.bmp").string()), "BMP");
    old.save(QString::fromStdString(caseFile("rpt5.bmp").string()), "BMP");
    // RptFmt is reset to NULL so the code read back comes only from this save; a refused save
    // leaves it NULL, which the query turns into "".
    sqlite3(folder.reportDb(), "update study set RptFmt = NULL");
    for (int n : c.filled) slot(n)->setPicture(colourImage(Qt::red));
    // saveReport returns true exactly in the cases that expect no message.
    EXPECT_EQ(form->saveReport(), c.message.empty());
    EXPECT_EQ(messageTexts(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(sqlite3(folder.reportDb(), "select ifnull(RptFmt, '') from study"), c.code);
    std::vector<int> files;
    for (int n = 1; n <= 6; ++n)
      if (std::filesystem::exists(caseFile(("rpt" + std::to_string(n) + ".bmp").c_str())))
        files.push_back(n);
    EXPECT_EQ(files, c.files);
    // Dropping the form lets the next pass's open() build a new one.
    form.reset();
  }
}

// After a first save with slot 1 red, a folder at rpt2.bmp makes the second save fail: the row
// keeps name "first" and its RptFmt, rpt1.bmp stays red instead of the new blue, and slot 2 keeps
// its picture in the window.
TEST_F(ReportTest, SaveThatCannotWriteItsImagesChangesNothing) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  auto& f = open();
  slot(1)->setPicture(colourImage(Qt::red));
  f.ui().PatientName_Edit->setText("first");
  ASSERT_TRUE(f.saveReport());
  sink.clear();
  // rpt2.bmp cannot be written: a folder stands in its place.
  std::filesystem::create_directory(caseFile("rpt2.bmp"));
  slot(1)->setPicture(colourImage(Qt::blue));
  slot(2)->setPicture(colourImage(Qt::green));
  f.ui().PatientName_Edit->setText("second");
  // The save runs through the menu action instead of saveReport, so the action's own message path
  // is checked.
  f.ui().SaveReport->trigger();
  ASSERT_EQ(messageTexts().size(), 1u);
  EXPECT_NE(messageTexts()[0].find("无法写入病例文件夹,报告未保存!"), std::string::npos)
      << messageTexts()[0];
  EXPECT_EQ(sqlite3(folder.reportDb(), "select Name || '|' || RptFmt from study"), "first|A4p1");
  EXPECT_EQ(QImage(QString::fromStdString(caseFile("rpt1.bmp").string())).pixel(0, 0),
            QColor(Qt::red).rgb());
  EXPECT_TRUE(slot(2)->hasPicture());

  // Without an open case "保存" says that nothing was saved.
  writeHandOver("PatientName=x\r\n");
  form.reset();
  open();
  sink.clear();
  form->ui().SaveReport->trigger();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"当前没有打开的病例,报告未保存!"});
}

// tmp.bmp left in the program folder must not be taken for a viewer image: slot 1 keeps its blue
// picture and slot 2 stays empty.
TEST_F(ReportTest, EmptyViewerLeavesTheSlotAsItWas) {
  open();
  slot(1)->setPicture(colourImage(Qt::blue));
  colourImage(Qt::yellow).save(folder.appPath() + "tmp.bmp", "BMP");  // from an earlier transfer
  form->fillSlotFromViewer(1);
  form->fillSlotFromViewer(2);
  EXPECT_EQ(slot(1)->picture().pixel(0, 0), QColor(Qt::blue).rgb());
  EXPECT_FALSE(slot(2)->hasPicture());
  // A drop whose data has only a plain-text format is ignored by the slot.
  drop(slot(3), "text/plain", "other");  // a foreign source changes nothing
  EXPECT_FALSE(slot(3)->hasPicture());
}

// GStreamer writes one 320 by 240 JPEG still into the case folder, and LoadCapturedImages must
// count it before it can be dropped.
TEST_F(ReportTest, StillDroppedOnASlotBecomesItsBitmap) {
  VELMORA_REQUIRE_TOOLS("identify", "gst-launch-1.0");
  open();
  const std::string still = form->caseDir().toStdString() + "/C260101101010123.jpg";
  auto run = velmora::test::runTool(
      "gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=320,height=240 "
      "! jpegenc ! filesink location=" +
      velmora::test::quoted(still));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  form->LoadCapturedImages();
  EXPECT_EQ(form->ui().cap_countlable->text(), "1");
  // A drop of the still's path with kStillMime loads it into slot 2 and writes rpt2.bmp at once,
  // which ImageMagick's identify then reports as a BMP3 of the same size.
  drop(slot(2), kStillMime, QByteArray::fromStdString(still));
  ASSERT_TRUE(slot(2)->hasPicture()) << ::testing::PrintToString(messageTexts());
  EXPECT_EQ(slot(2)->picture().size(), QSize(320, 240));
  auto id = velmora::test::runTool("identify -format '%m %w %h' " +
                                   velmora::test::quoted(caseFile("rpt2.bmp").string()));
  EXPECT_EQ(id.out, "BMP3 320 240");  // a Windows V3 bitmap
  // Selecting and deleting empties the slot; its file stays until the next save.
  form->selectSlot(2);
  form->deleteSelectedSlot();
  EXPECT_FALSE(slot(2)->hasPicture());
  EXPECT_TRUE(std::filesystem::exists(caseFile("rpt2.bmp")));
}

// Rows give each template an id (zid) and a parent (fid, 0 for a top node); the tree builds a
// node's children only when that node is chosen, and choosing it again must not add them twice.
TEST_F(ReportTest, TemplatesTreeAndEditing) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  sqlite3(folder.modDb(),
          "insert into 常见病变 (zid, fid, 疾病名称, 表现, 诊断) values "
          "(1, 0, '腹部', '', ''), (2, 1, '肝脏', '  {肝脏}形态正常\r\n大小如常  ', '未见异常'), "
          "(3, 1, '肾脏', '', '')");
  auto& f = open();
  QTreeWidget* tree = f.ui().ModTrees;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->childCount(), 0);  // children only once the node is chosen
  tree->setCurrentItem(root);
  ASSERT_EQ(root->childCount(), 2);
  tree->setCurrentItem(root->child(0));
  tree->setCurrentItem(root);
  EXPECT_EQ(root->childCount(), 2);
  tree->setCurrentItem(root->child(0));
  // Loading a node copies its findings into Mod_sj with CR LF turned into LF and the outer spaces
  // kept, switches to TabSheet3 and makes the editor panel 350 high.
  f.ModTreesClick();
  EXPECT_EQ(f.ui().Mod_sj->toPlainText(), "  {肝脏}形态正常\n大小如常  ");
  EXPECT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().TabSheet3);
  EXPECT_EQ(f.ui().Mod_NeiRongPanel->height(), 350);

  f.ui().jc_sj->setPlainText("已有所见");
  // Into a non-empty findings box the template goes after a newline; by the expected text
  // "{肝脏}形态正常\r\n大小如常" arrives as "肝脏:形态正常大小如常", with the braces turned into a colon label and the
  // line break and outer spaces dropped.
  f.AddModToReportExecute();
  EXPECT_EQ(f.ui().jc_sj->toPlainText(), "已有所见\n肝脏:形态正常大小如常");
  EXPECT_EQ(f.ui().jc_jl->toPlainText(), "未见异常");

  // Rename with a quote and store the edited texts in one go.
  f.ui().Mod_jl->setPlainText("新诊断");
  // answers feeds the name prompt; the quote in the name must reach the database intact, and
  // EditModeClick stores the new name and the edited diagnosis together.
  answers = {"Crohn's 肝"};
  f.EditModeClick();
  EXPECT_EQ(root->child(0)->text(0), "Crohn's 肝");
  EXPECT_EQ(sqlite3(folder.modDb(), "select 疾病名称 || '|' || 诊断 from 常见病变 where zid=2"),
            "Crohn's 肝|新诊断");

  // A child of the selected node; an empty name is refused for a child.
  answers = {""};
  f.AddChildModeClick();
  EXPECT_EQ(messageTexts().back(), "请按确认重新输入结点名称!");
  answers = {"脂肪肝"};
  f.AddChildModeClick();
  EXPECT_EQ(
      sqlite3(folder.modDb(), "select fid || '|' || 诊断 from 常见病变 where 疾病名称='脂肪肝'"),
      "2|新诊断");
  EXPECT_EQ(tree->currentItem()->text(0), "脂肪肝");

  // A sibling whose prompt is cancelled gets an empty name.
  f.AddModClick();
  EXPECT_EQ(sqlite3(folder.modDb(), "select count(*) from 常见病变 where 疾病名称='' and fid=2"),
            "1");
  EXPECT_EQ(prompts.back(), "增加同级结点|请输入要增加的模板名称|");

  // A node with children is not deleted; a leaf is, after Yes.
  tree->setCurrentItem(root->child(0));
  ASSERT_GT(root->child(0)->childCount(), 0);
  f.DeleteModeClick();
  EXPECT_EQ(messageTexts().back(), "当前结点下还有子结点，请先删除子结点？");
  tree->setCurrentItem(root->child(1));
  sink.scriptAnswers({platform::MessageAnswer::No});
  f.DeleteModeClick();
  EXPECT_EQ(sqlite3(folder.modDb(), "select count(*) from 常见病变 where zid=3"), "1");
  sink.scriptAnswers({platform::MessageAnswer::Yes});
  f.DeleteModeClick();
  EXPECT_EQ(sqlite3(folder.modDb(), "select count(*) from 常见病变 where zid=3"), "0");
  EXPECT_EQ(root->childCount(), 1);

  // With nothing selected a new child is a root node.
  tree->setCurrentItem(nullptr);
  answers = {"胸部"};
  f.AddChildModeClick();
  EXPECT_EQ(sqlite3(folder.modDb(), "select fid from 常见病变 where 疾病名称='胸部'"), "0");

  // Copy back into the template editors.
  f.ui().Mod_sj->clear();
  // Into an empty template editor the report text goes without a leading newline; the expected
  // text also shows the report's line break is not carried over.
  f.copyReportToTemplate();
  EXPECT_EQ(f.ui().Mod_sj->toPlainText(), "已有所见肝脏:形态正常大小如常");
}

// Text that looks like HTML must move unchanged both ways: into an empty box as it is, into a
// filled one after a newline.
TEST_F(ReportTest, TemplateTextMovesAsPlainText) {
  auto& f = open();
  const QString text = "A &lt; B 与 <b>粗体</b>";
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty);
    f.ui().jc_sj->setPlainText(empty ? "" : "已有");
    f.ui().Mod_sj->setPlainText(text);
    f.AddModToReportExecute();
    EXPECT_EQ(f.ui().jc_sj->toPlainText(), empty ? text : "已有\n" + text);
    f.ui().jc_sj->setPlainText(text);
    f.ui().Mod_sj->setPlainText(empty ? "" : "已有");
    f.copyReportToTemplate();
    EXPECT_EQ(f.ui().Mod_sj->toPlainText(), empty ? text : "已有\n" + text);
  }
}

// The window and the template panel must be shown and exposed for a real mouse click to reach the
// tree's viewport.
TEST_F(ReportTest, FirstTemplateOfAnEmptyLibrary) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  auto& f = open();
  QTreeWidget* tree = f.ui().ModTrees;
  ASSERT_EQ(tree->topLevelItemCount(), 0);
  f.show();
  f.ShowModelPanel(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // A click in the empty tree brings up the template editors and their buttons.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(f.ui().Mod_NeiRongPanel->height(), 350);
  EXPECT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().TabSheet3);
  f.ui().Mod_sj->setPlainText("肺纹理清晰");
  answers.push_back("胸部");
  // With no node selected, the new template becomes a top node (fid 0) that stores the findings
  // typed into Mod_sj.
  f.AddModClick();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "胸部");
  EXPECT_EQ(sqlite3(folder.modDb(), "select fid || '|' || 疾病名称 || '|' || 表现 from 常见病变"),
            "0|胸部|肺纹理清晰");
}

// The trigger aborts every insert, so adding fails with its message and caption, while the
// existing template keeps its findings although Mod_sj was edited.
TEST_F(ReportTest, FailedTemplateAddEditsNoOtherTemplate) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  sqlite3(folder.modDb(),
          "insert into 常见病变 (zid, fid, 疾病名称, 表现) values (1, 0, 'one', 'keep');"
          "create trigger refuse before insert on 常见病变 begin select raise(abort, 'no'); end");
  auto& f = open();
  f.ui().Mod_sj->setPlainText("changed");
  answers = {"two"};
  f.AddModClick();
  EXPECT_EQ(messageTexts().back(), "增加结点失败，请重新增加结点!");
  EXPECT_EQ(sink.messages().back().caption, "注意:  增加结点失败！");
  EXPECT_EQ(sqlite3(folder.modDb(), "select group_concat(疾病名称 || ':' || 表现) from 常见病变"),
            "one:keep");
  EXPECT_EQ(f.ui().ModTrees->topLevelItemCount(), 1);
}

// Lookup tables: the repeated 头颅 shows only once, the doctor list follows the department's skid,
// and an unknown department falls back to doctors with skid 0.
TEST_F(ReportTest, SaveAndLoadFollowTheFieldRules) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  sqlite3(
      folder.reportDb(),
      "insert into 送检科室 (skid, 送检科室) values (1, '内科'), (2, '外科');"
      "insert into 送检医师 (送检医师, skid) values ('王医生', 1), ('李医生', 2), ('赵医生', 0);"
      "insert into 检查部位 (检查部位) values ('头颅'), ('头颅'), ('胸部');"
      "insert into 本科医师 (本科医师) values ('陈医生')");
  auto& f = open();
  const auto& ui = f.ui();
  EXPECT_EQ(ui.JianChaBuWei_CmBx->count(), 2);
  EXPECT_EQ(ui.ShenHeDoctor_cbx->itemText(0), "陈医生");
  EXPECT_EQ(ui.JianChaFa_CmBx->count(), 0);
  ui.SongJianPart_CmBx->setCurrentText("外科");
  ASSERT_EQ(ui.SonnJianyiShi_CmBx->count(), 1);
  EXPECT_EQ(ui.SonnJianyiShi_CmBx->itemText(0), "李医生");
  ui.SongJianPart_CmBx->setCurrentText("不存在");
  EXPECT_EQ(ui.SonnJianyiShi_CmBx->itemText(0), "赵医生");
  ui.SongJianPart_CmBx->setCurrentText("内科");
  ui.SonnJianyiShi_CmBx->setCurrentText("王医生");

  // The quote in the name is kept, an empty title is saved as the default title for MR, dates use
  // yyyy-MM-dd, ReportDate is today and the findings are stored as RTF.
  ui.PatientName_Edit->setText("O'Brien");
  ui.Age_Edit->setText("45");
  ui.BaoGaoTitle_CmBx->setCurrentText("");
  ui.StudyDate->setDate(QDate(2009, 4, 23));
  ui.jc_sj->setPlainText("肝脏:形态正常\n{脾脏} 无异常");
  ui.jc_jl->setPlainText("未见异常");
  EXPECT_TRUE(f.saveReport());
  EXPECT_EQ(sqlite3(folder.reportDb(),
                    "select "
                    "Name||'|'||Age||'|'||Department||'|'||ReferDoctor||'|'||StudyDate||'|'||"
                    "ReportTitle||'|'||Modality||'|'||PatientID from study"),
            "O'Brien|45|内科|王医生|2009-04-23|放射检查报告单|MR|P1");
  EXPECT_EQ(sqlite3(folder.reportDb(), "select ReportDate from study"),
            QDate::currentDate().toString("yyyy-MM-dd").toStdString());
  EXPECT_EQ(sqlite3(folder.reportDb(), "select substr(Finding, 1, 5) from study"), "{\\rtf");

  // Clearing a field and saving again keeps the stored value; still one row.
  ui.Age_Edit->clear();
  EXPECT_TRUE(f.saveReport());
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) || '|' || Age from study"), "1|45");
  form.reset();

  // Reopening restores every field, the braces in the findings text included.
  auto& again = open();
  EXPECT_EQ(again.ui().PatientName_Edit->text(), "O'Brien");
  EXPECT_EQ(again.ui().Age_Edit->text(), "45");
  EXPECT_EQ(again.ui().BaoGaoTitle_CmBx->currentText(), "放射检查报告单");
  EXPECT_EQ(again.ui().SonnJianyiShi_CmBx->currentText(), "王医生");
  EXPECT_EQ(again.ui().jc_sj->toPlainText(), "肝脏:形态正常\n{脾脏} 无异常");
  EXPECT_EQ(again.ui().jc_jl->toPlainText(), "未见异常");
}

// A stored report text the physician leaves as it was is saved back as stored: the window's
// editor may show it otherwise than the reader read it (a no-break space as a space).
TEST_F(ReportTest, FindingsLeftAsTheyWereAreSavedAsStored) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  const std::filesystem::path file = folder.dir / "stored.rtf";
  // readfile is a sqlite3 shell function; this subquery gives the file's exact bytes as text, so
  // both the update and the later comparison use the same bytes.
  const std::string stored = "(select cast(readfile('" + file.string() + "') as text))";
  form.reset();
  open();
  // The first save makes the row that each case then overwrites.
  ASSERT_TRUE(form->saveReport());
  std::vector<RtfCase> cases{producerRtfCases().front(),
                             {"no-break space", "{\\rtf1 37\\~\\'b0C\\par}", ""}};
  for (const RtfCase& c : producerRtfCases())
    if (c.storable && !c.shifted.empty()) cases.push_back(c);
  // For each case: an untouched save must store the exact bytes (comparison 1); after an edit the
  // bytes differ (0) and the raised and lowered runs must survive.
  for (const RtfCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::test::writeBytes(file, c.rtf);
    sqlite3(folder.reportDb(), "update study set Finding = " + stored);
    form.reset();
    auto& f = open();
    EXPECT_FALSE(f.ui().jc_sj->toPlainText().isEmpty());
    EXPECT_TRUE(f.saveReport());
    EXPECT_EQ(sqlite3(folder.reportDb(), "select Finding = " + stored + " from study"), "1");
    f.ui().jc_sj->append(QStringLiteral("补充"));
    EXPECT_TRUE(f.saveReport());
    EXPECT_EQ(sqlite3(folder.reportDb(), "select Finding = " + stored + " from study"), "0");
    // The editor kept the raised and lowered runs through the edit.
    const RtfText saved = readRtf(sqlite3(folder.reportDb(), "select Finding from study"));
    std::vector<std::pair<std::string, int>> shifted;
    // Each shift is recovered by slicing the plain text from begin up to end and pairing it with
    // its shift value.
    for (const TextShift& s : saved.shifts)
      shifted.emplace_back(saved.plainText().mid(s.begin, s.end - s.begin).toStdString(), s.shift);
    EXPECT_EQ(shifted, c.shifted);
  }
}

// The whole flow of a case: a viewer image in slot 1, a still in slot 2 and a template in the
// texts are saved, then come back in a new form.
TEST_F(ReportTest, WholeRoadComesBackAfterARestart) {
  VELMORA_REQUIRE_TOOLS("gst-launch-1.0");
  addSeries("5.5", "1", "5.5.1");
  addImage("5.5", "5.5.1", "5.5.1.1", "CT_small.dcm");
  sqlite3(folder.modDb(),
          "insert into 常见病变 (zid, fid, 疾病名称, 表现, 诊断) values (1, 0, '正常', "
          "'{肝脏}形态正常', '未见异常')");
  auto& f = open();
  QTreeWidget* tree = f.ui().ImageTree;
  // Choosing the series, then its image, loads that image into the viewer, and the kViewerMime
  // drop then copies it into slot 1.
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  drop(slot(1), kViewerMime, "TSorvane");
  ASSERT_TRUE(slot(1)->hasPicture());
  const std::string still = f.caseDir().toStdString() + "/C260101101010123.jpg";
  ASSERT_EQ(velmora::test::runTool(
                "gst-launch-1.0 -q videotestsrc num-buffers=1 ! jpegenc ! filesink location=" +
                velmora::test::quoted(still))
                .exitCode,
            0);
  f.LoadCapturedImages();
  drop(slot(2), kStillMime, QByteArray::fromStdString(still));
  f.ui().ModTrees->setCurrentItem(f.ui().ModTrees->topLevelItem(0));
  f.ModTreesClick();
  f.AddModToReportExecute();
  EXPECT_TRUE(f.saveReport());
  const QImage first = slot(1)->picture();
  form.reset();

  auto& again = open();
  // Only sizes are compared after reopening; the still has videotestsrc's default size, 320 by
  // 240.
  EXPECT_TRUE(again.slotPicture(1).size() == first.size());
  EXPECT_TRUE(again.slotPicture(2).size() == QSize(320, 240));
  EXPECT_EQ(again.ui().jc_sj->toPlainText(), "肝脏:形态正常");
  EXPECT_EQ(again.ui().jc_jl->toPlainText(), "未见异常");
}

}  // namespace
}  // namespace velmora::workstation::test
