/*
 * Drives the lookup-list editor TKSSetForm over a seeded test database. The simple one-column
 * lists (检查部位, 报告标题, 本科医师) and the linked 送检科室 / 送检医师 pair are checked both in the list widgets
 * and in the table rows left behind. Buttons are pressed with click(), and select() imitates a
 * user click by setting the current item and emitting itemClicked. Messages the form raises go to
 * a recording sink, so a test can assert that none or some were shown.
 */
#include "ks_set_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>

#include "search_fixture.h"
#include "temp_dir.h"
#include "testing/recording_message_sink.h"

namespace velmora::workstation::search {
namespace {

using platform::test::TempDir;

// Texts of the list's items in display order.
QStringList items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The ASSERT here ends only this helper, not the calling test.
void select(QListWidget* list, const QString& text) {
  auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << text.toStdString();
  list->setCurrentItem(found.first());
  // setCurrentItem alone does not emit itemClicked, so the signal a real click gives is emitted by
  // hand.
  emit list->itemClicked(found.first());
}

class LookupEditor : public ::testing::Test {
 protected:
  // One application object for the whole suite; widgets cannot be built without it.
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  void SetUp() override {
    // Each test gets a new database file in its own temporary folder.
    db_ = test::openCaseDatabase(dir_ / "report.mdb", connection_);
    QSqlQuery q(db_);
    // The seed holds duplicates on purpose: 胸部 appears twice, and 李医生 is listed under both skid 1
    // and skid 2.
    for (const char* sql :
         {"insert into 检查部位 (检查部位) values ('胸部'), ('腹部'), ('胸部')",
          "insert into 报告标题 (报告标题) values ('CT检查报告单'), ('超声报告单')",
          "insert into 本科医师 (本科医师) values ('王报'), ('孙报')",
          "insert into 送检科室 (送检科室) values ('呼吸内科'), ('儿科')",
          "insert into 送检医师 (送检医师, skid) values ('李医生', 1), ('刘医生', 2), ('李医生', "
          "2)"})
      q.exec(QString::fromUtf8(sql));
    // The form is built after seeding, so its lists load these rows when it is constructed.
    form_ = std::make_unique<TKSSetForm>(db_);
  }
  // Teardown runs in this order so that no widget or handle still uses the connection when
  // removeDatabase runs; otherwise Qt warns that the connection is still in use.
  void TearDown() override {
    form_.reset();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
  }
  // First column of each result row, in the order the query returns.
  QStringList rows(const char* sql) {
    QStringList out;
    QSqlQuery q(db_);
    q.exec(QString::fromUtf8(sql));
    while (q.next()) out << q.value(0).toString();
    return out;
  }

  TempDir dir_;
  QString connection_ = QStringLiteral("lookup-editor-test");
  QSqlDatabase db_;
  std::unique_ptr<TKSSetForm> form_;
  platform::RecordingMessageSink sink_;
  // Declared after sink_ because members are built in declaration order and this one takes sink_.
  platform::ScopedMessageSink scoped_{sink_};
};

TEST_F(LookupEditor, OpensOnReportTitles) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("其它设置"));
  EXPECT_EQ(form_->size(), QSize(626, 388));
  EXPECT_EQ(form_->rpc()->tabText(form_->rpc()->currentIndex()), QStringLiteral("报告标题"));
  EXPECT_EQ(items(form_->page(kTitlesTable).list), (QStringList{"CT检查报告单", "超声报告单"}));
}

// The department and doctor lists show names of eight characters whole.
TEST_F(LookupEditor, DepartmentAndDoctorListsShowLongNames) {
  // The form must be shown and its events processed before viewports have their real widths.
  form_->show();
  form_->rpc()->setCurrentWidget(form_->lst_ks->parentWidget());
  QApplication::processEvents();
  for (QListWidget* list : {form_->lst_ks, form_->lst_sjdoc}) {
    SCOPED_TRACE(list->objectName().toStdString());
    // The width of an eight-character name plus a vertical scroll bar is the least each viewport
    // may have.
    const int name = list->fontMetrics().horizontalAdvance(QStringLiteral("心血管内科二科室"));
    EXPECT_GE(list->viewport()->width(),
              name + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  // The doctor list, mapped into form coordinates, must lie wholly inside the form.
  EXPECT_TRUE(form_->rect().contains(form_->lst_sjdoc->geometry().translated(
      form_->lst_sjdoc->parentWidget()->mapTo(form_.get(), QPoint()))));
}

TEST_F(LookupEditor, SimpleListsAddModifyDelete) {
  auto& parts = form_->page(kBodyPartsTable);
  form_->showSimplePage(parts);
  EXPECT_EQ(items(parts.list), (QStringList{"胸部", "腹部"}));  // a duplicate row is listed once
  struct Step {
    const char* what;
    std::function<void()> act;
    QStringList rows;
  } steps[] = {
      {"add an existing value does nothing",
       [&] { parts.edit->setText("胸部"), parts.add->click(); },
       {"胸部", "腹部", "胸部"}},
      {"add an empty value once",
       [&] { parts.edit->setText(""), parts.add->click(), parts.add->click(); },
       {"胸部", "腹部", "胸部", ""}},
      {"modify onto an existing name does nothing",
       [&] { select(parts.list, "腹部"), parts.edit->setText("胸部"), parts.modify->click(); },
       {"胸部", "腹部", "胸部", ""}},
      {"modify renames the first row",
       [&] { select(parts.list, "胸部"), parts.edit->setText("头部"), parts.modify->click(); },
       {"头部", "腹部", "胸部", ""}},
      {"delete removes the selected value",
       [&] { select(parts.list, "腹部"), parts.edit->setText("头部"), parts.remove->click(); },
       {"头部", "胸部", ""}},
  };
  // The steps share one table and run in order, so each expected row list builds on the one
  // before. For example, the second click on an empty value adds nothing because the first click
  // already stored it.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(rows("select 检查部位 from 检查部位 order by id"), s.rows);
  }
}

// Delete takes the name from the edit field, not the selection, so "没有此人" removes nothing while 孙报
// goes.
TEST_F(LookupEditor, ReportDoctorsDeleteByTheEditText) {
  auto& doctors = form_->page(kReportDoctorsTable);
  form_->showSimplePage(doctors);
  select(doctors.list, "王报");
  doctors.edit->setText("没有此人");
  doctors.remove->click();
  EXPECT_EQ(rows("select 本科医师 from 本科医师 order by id"), (QStringList{"王报", "孙报"}));
  doctors.edit->setText("孙报");
  doctors.remove->click();
  EXPECT_EQ(rows("select 本科医师 from 本科医师 order by id"), (QStringList{"王报"}));
  // 修改 here may rename onto a listed name
  select(doctors.list, "王报");
  doctors.edit->setText("王报");
  doctors.modify->click();
  EXPECT_EQ(items(doctors.list), (QStringList{"王报"}));
}

// In the seed, 呼吸内科 is department 1 and 儿科 is department 2, which is why 儿科 lists two doctors.
TEST_F(LookupEditor, DepartmentsAndTheirDoctors) {
  form_->TS_KsShow();
  EXPECT_EQ(items(form_->lst_ks), (QStringList{"呼吸内科", "儿科"}));
  EXPECT_EQ(items(form_->lst_sjdoc), (QStringList{"李医生"}));  // the first department's
  select(form_->lst_ks, "儿科");
  EXPECT_EQ(items(form_->lst_sjdoc), (QStringList{"刘医生", "李医生"}));

  // renaming a doctor changes it in the selected department only
  select(form_->lst_sjdoc, "李医生");
  form_->edt_sjdoc->setText("李主任");
  // Only the skid 2 row of 李医生 is renamed; the skid 1 row stays.
  form_->RzBitBtn8->click();
  EXPECT_EQ(rows("select 送检医师 || skid from 送检医师 order by id"),
            (QStringList{"李医生1", "刘医生2", "李主任2"}));

  // adding a doctor to the selected department
  form_->edt_sjdoc->setText("新医生");
  form_->RzBitBtn7->click();
  EXPECT_EQ(items(form_->lst_sjdoc), (QStringList{"刘医生", "李主任", "新医生"}));

  // a department of an existing name is not added; a new one is
  form_->edt_ks->setText("儿科");
  // The first click names an existing department and adds nothing; the second adds 骨科.
  form_->RzBitBtn4->click();
  form_->edt_ks->setText("骨科");
  form_->RzBitBtn4->click();
  EXPECT_EQ(rows("select 送检科室 from 送检科室 order by skid"),
            (QStringList{"呼吸内科", "儿科", "骨科"}));

  // deleting a department keeps its doctors
  select(form_->lst_ks, "儿科");
  // After the department is deleted, its three doctor rows (刘医生, 李主任, 新医生) still carry skid 2.
  form_->RzBitBtn6->click();
  EXPECT_EQ(rows("select 送检科室 from 送检科室 order by skid"), (QStringList{"呼吸内科", "骨科"}));
  EXPECT_EQ(rows("select count(*) from 送检医师 where skid=2"), QStringList{"3"});

  // deleting a doctor removes that name from every department
  QSqlQuery(db_).exec(QStringLiteral("insert into 送检医师 (送检医师, skid) values ('李医生', 3)"));
  // Reloads so the row just inserted under skid 3 is listed.
  form_->TS_KsShow();
  select(form_->lst_sjdoc, "李医生");
  // Deleting removes 李医生 under skid 1 and skid 3 alike.
  form_->RzBitBtn9->click();
  EXPECT_EQ(rows("select count(*) from 送检医师 where 送检医师='李医生'"), QStringList{"0"});
  EXPECT_TRUE(sink_.messages().empty());
}

// With the table dropped, the add fails. The failure must reach the sink, and the list keeps the
// items it already showed.
TEST_F(LookupEditor, DatabaseErrorIsShownAndTheListKept) {
  auto& titles = form_->page(kTitlesTable);
  QSqlQuery(db_).exec(QStringLiteral("drop table 报告标题"));
  titles.edit->setText("新标题");
  titles.add->click();
  ASSERT_FALSE(sink_.messages().empty());
  EXPECT_EQ(items(titles.list), (QStringList{"CT检查报告单", "超声报告单"}));
}

}  // namespace
}  // namespace velmora::workstation::search
