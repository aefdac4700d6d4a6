/*
 * Drives the case search window TPatientLstForm end to end over a database seeded with four cases,
 * 101 to 104, each with a picture folder under RepImg. It covers searching by each criterion;
 * matching names and report text across letter case, script, character composition and RTF;
 * keeping search texts current; reading hits page by page; and opening and deleting cases.
 * Handlers are called directly: each search calls RzToolButton7Click, sets its own criteria, then
 * calls RzToolButton4Click. RzToolButton1Click opens the selected hit, writing config.ini and
 * bumping opened_ through the callback. RzToolButton2Click deletes it after a Yes/No question
 * answered from the recording sink. LockedCaseSearch adds connections that take SQLite locks, to
 * show reads and deletes on a busy database.
 */
#include "patient_lst_form.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "core/gbk_text.h"
#include "search_fixture.h"
#include "temp_dir.h"
#include "testing/recording_message_sink.h"
#include "workstation/core/database.h"
#include "workstation/core/rtf_text.h"
#include "workstation/core/schema_scripts.h"
#include "workstation/tests/rtf_cases.h"

namespace velmora::workstation::search {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;

class CaseSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  // RepImg exists before the cases are inserted. Each seeded case then gets its own folder with a
  // picture file, so the delete tests can check whether folders go.
  void SetUp() override {
    fs::create_directories(repImg_);
    db_ = test::openCaseDatabase(dir_ / "report.mdb", connection_);
    test::insertCases(db_, repImg_);
    for (const char* id : {"101", "102", "103", "104"}) {
      fs::create_directories(repImg_ / id);
      platform::test::writeBytes(repImg_ / id / "rpt1.bmp", "BM");
    }
    // The program folder is passed with a trailing slash; the callback only counts how often a
    // case is opened.
    form_ = std::make_unique<TPatientLstForm>(
        db_, QString::fromStdString(dir_.path().string()) + "/", [this] { ++opened_; });
  }
  void TearDown() override {
    form_.reset();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
  }
  // Names in the grid, top to bottom.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    const QAbstractItemModel* grid = form_->grid()->model();
    for (int r = 0; r < grid->rowCount(); ++r)
      out.push_back(grid->index(r, 2).data().toString().toStdString());
    return out;
  }
  // Finds the case of the 检查号 and deletes it, answering Yes.
  void deleteCase(const char* studyId) {
    // The answer is scripted before the delete asks its question. Exactly one hit is required, so
    // the case deleted can only be the one searched for.
    sink_.scriptAnswers({platform::MessageAnswer::Yes});
    form_->check_DAid->setChecked(true);
    form_->sq_studuid->setText(studyId);
    form_->RzToolButton4Click();
    ASSERT_EQ(form_->rowCount(), 1);
    form_->RzToolButton2Click();
  }
  int count(const char* sql) {
    QSqlQuery q(db_);
    q.exec(QString::fromUtf8(sql));
    // -1 marks a failed query, as opposed to a count of 0.
    return q.next() ? q.value(0).toInt() : -1;
  }

  TempDir dir_;
  fs::path repImg_ = dir_ / "RepImg";
  QString connection_ = QStringLiteral("case-search-test");
  QSqlDatabase db_;
  std::unique_ptr<TPatientLstForm> form_;
  int opened_ = 0;
  platform::RecordingMessageSink sink_;
  // Must follow sink_, since members are constructed in declaration order and this one binds to
  // sink_.
  platform::ScopedMessageSink scoped_{sink_};
};

using Names = std::vector<std::string>;

// Each case starts from reset criteria with and and ascending order, so no case depends on the one
// before. Names are compared in grid order.
TEST_F(CaseSearch, EachCriterionFindsItsCases) {
  struct Case {
    const char* what;
    std::function<void(TPatientLstForm&)> set;
    Names names;
  } cases[] = {
      {"nothing ticked: all by date", [](TPatientLstForm&) {}, {"O'Neil", "张三", "李四", "王五"}},
      {"descending",
       [](TPatientLstForm& f) { f.sq_px_d->setChecked(true); },
       {"王五", "李四", "张三", "O'Neil"}},
      {"检查号",
       [](TPatientLstForm& f) { f.check_DAid->setChecked(true), f.sq_studuid->setText("102"); },
       {"李四"}},
      {"检查号 that is not a number finds nothing",
       [](TPatientLstForm& f) {
         // The text is bound as a value, so it matches no 检查号 rather than every row.
         f.check_DAid->setChecked(true), f.sq_studuid->setText("1 or 1=1");
       },
       {}},
      {"姓名 with a quote",
       [](TPatientLstForm& f) { f.check_name->setChecked(true), f.sq_name->setText("o'neil"); },
       {"O'Neil"}},
      {"姓名 and 性别",
       [](TPatientLstForm& f) {
         f.check_name->setChecked(true), f.sq_name->setText("张三");
         f.check_sex->setChecked(true), f.sq_sex->setCurrentText("女");
       },
       {}},
      {"姓名 or 性别",
       [](TPatientLstForm& f) {
         f.check_name->setChecked(true), f.sq_name->setText("张三");
         f.check_sex->setChecked(true), f.sq_sex->setCurrentText("女");
         f.sq_tj_or->setChecked(true);
       },
       {"张三", "李四"}},
      {"年龄 5..40 as numbers",
       [](TPatientLstForm& f) {
         // Ages compare as numbers: a text comparison would place "100" before "5".
         f.check_age->setChecked(true), f.sq_agemin->setValue(5), f.sq_agemax->setValue(40);
       },
       {"张三", "李四"}},
      {"年龄 up to 100",
       [](TPatientLstForm& f) {
         f.check_age->setChecked(true), f.sq_agemin->setValue(50), f.sq_agemax->setValue(100);
       },
       {"王五"}},
      {"门诊号",
       [](TPatientLstForm& f) {
         f.check_menzhenno->setChecked(true), f.sq_menzhenno->setText("mz3");
       },
       {"王五"}},
      {"住院号",
       [](TPatientLstForm& f) {
         f.check_zhuyuanno->setChecked(true), f.sq_zhuyuanno->setText("ZY2");
       },
       {"李四"}},
      {"床号",
       [](TPatientLstForm& f) { f.check_chuangno->setChecked(true), f.sq_bedno->setText("4床"); },
       {"O'Neil"}},
      {"送检科室",
       [](TPatientLstForm& f) {
         f.check_songjiankeshi->setChecked(true), f.sq_songjiankeishi->setCurrentText("骨科");
       },
       {"王五"}},
      {"送检医生",
       [](TPatientLstForm& f) {
         f.check_shenqingdoc->setChecked(true), f.sq_shenqingdoc->setCurrentText("李医生");
       },
       {"张三", "王五"}},
      {"审核医生",
       [](TPatientLstForm& f) {
         f.check_jianchadoc->setChecked(true), f.sq_jianchadoc->setCurrentText("钱审");
       },
       {"O'Neil", "李四"}},
      {"报告医生",
       [](TPatientLstForm& f) {
         f.Check_Printer->setChecked(true), f.SQ_ReportDoc->setCurrentText("王报");
       },
       {"张三", "王五"}},
      {"检查类型",
       [](TPatientLstForm& f) {
         f.Check_JianChaLeiXig->setChecked(true), f.SQ_JianChaLeiXing->setCurrentText("超声报告单");
       },
       {"李四"}},
      {"检查部位",
       [](TPatientLstForm& f) {
         f.Check_JianChaBuWei->setChecked(true), f.sq_jianchabuwei->setText("胸部");
       },
       {"张三"}},
      {"检查设备",
       [](TPatientLstForm& f) {
         f.Check_YiQiXingHao->setChecked(true), f.SQ_JianChaSheBei->setCurrentText("dr-2");
       },
       {"王五"}},
      {"影像所见 a Chinese word",
       [](TPatientLstForm& f) {
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("结节");
       },
       {"张三"}},
      {"影像所见 an RTF control word matches only the text",
       [](TPatientLstForm& f) {
         // "par" is an RTF control word. Only the case whose plain text holds the letters matches,
         // not every row whose stored RTF contains \par.
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("par");
       },
       {"王五"}},
      {"影像所见 % taken literally",
       [](TPatientLstForm& f) {
         // instr takes % as a literal character, not a wildcard.
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("100%");
       },
       {"李四"}},
      {"影像所见 _ taken literally",
       [](TPatientLstForm& f) {
         // _ is also literal; no seeded finding holds one, so nothing is found.
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("_");
       },
       {}},
      {"诊断意见",
       [](TPatientLstForm& f) {
         f.check_JingXiaZhenDuan->setChecked(true), f.SQ_JingXiaZhenDuan->setText("肺");
       },
       {"张三"}},
      {"检查日期",
       [](TPatientLstForm& f) {
         f.check_jianchadate->setChecked(true);
         f.sq_jcdatemin->setDate(QDate(2026, 1, 1)), f.sq_jcdatemax->setDate(QDate(2026, 3, 31));
       },
       {"张三", "李四"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset, and, and ascending are reapplied before every case, because the previous case
    // changed them.
    form_->RzToolButton7Click();
    form_->sq_tj_and->setChecked(true);
    form_->sq_px_u->setChecked(true);
    c.set(*form_);
    form_->RzToolButton4Click();
    EXPECT_EQ(names(), c.names);
  }
  // No case may raise a message; a failed search would show up here as well as in an empty grid.
  EXPECT_TRUE(sink_.messages().empty());
}

// Rows written by other programs: dates in the other accepted forms, letters beyond ASCII in
// either case, findings from a rich edit with a Western run and a surrogate pair.
TEST_F(CaseSearch, NamesDatesAndFindingsInTheirOtherForms) {
  // Rows are written past the form, as another program would. Dates use slash and compact forms,
  // names are upper case beyond ASCII, and one finding has a font run whose charset differs from
  // the document's code page.
  QSqlQuery insert(db_);
  insert.prepare(
      QStringLiteral("insert into study (StudyUID, Name, StudyDate, Finding) values (?, ?, ?, ?)"));
  const char* rows[][4] = {
      {"9.1", "MÜLLER^HANS", "2026/2/15",
       "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 x;}{\\f1\\fcharset0 Arial;}}\\f1 "
       "\\'c5ngstr\\'f6m\\f0\\par}"},
      {"9.2", "ÉLODIE", "20260301", "{\\rtf1\\uc1 \\u-10179?\\u-8704? smile\\par}"},
  };
  // Each row binds its four values in column order before exec.
  for (const auto& row : rows) {
    for (const char* v : row) insert.addBindValue(QString::fromUtf8(v));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  struct Case {
    const char* what;
    std::function<void(TPatientLstForm&)> set;
    Names names;
  } cases[] = {
      {"sorted by date whatever its form",
       [](TPatientLstForm&) {},
       {"O'Neil", "张三", "MÜLLER^HANS", "ÉLODIE", "李四", "王五"}},
      {"姓名 in other letter case",
       [](TPatientLstForm& f) {
         f.check_name->setChecked(true), f.sq_name->setText("müller^hans");
       },
       {"MÜLLER^HANS"}},
      {"姓名 accented capitals",
       [](TPatientLstForm& f) { f.check_name->setChecked(true), f.sq_name->setText("élodie"); },
       {"ÉLODIE"}},
      {"检查日期 over every stored form",
       [](TPatientLstForm& f) {
         f.check_jianchadate->setChecked(true);
         // The range holds the rows stored as "2026/2/15" and "20260301" only when both are
         // normalized before comparison.
         f.sq_jcdatemin->setDate(QDate(2026, 2, 1)), f.sq_jcdatemax->setDate(QDate(2026, 3, 31));
       },
       {"MÜLLER^HANS", "ÉLODIE", "李四"}},
      {"影像所见 in a Western font run",
       [](TPatientLstForm& f) {
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("Ångström");
       },
       {"MÜLLER^HANS"}},
      {"影像所见 beyond the BMP",
       [](TPatientLstForm& f) {
         f.check_NeiJingSuoJIan->setChecked(true), f.sq_NeiJingSuoJian->setText("😀");
       },
       {"ÉLODIE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form_->RzToolButton7Click();
    form_->sq_tj_and->setChecked(true);
    form_->sq_px_u->setChecked(true);
    c.set(*form_);
    form_->RzToolButton4Click();
    EXPECT_EQ(names(), c.names);
  }
  EXPECT_TRUE(sink_.messages().empty());
}

// Findings and diagnosis match whatever the case of a letter in any script, as the name does; in
// RTF as the workstation writes it and in plain text as another program may.
TEST_F(CaseSearch, FindingsAndDiagnosisIgnoreCaseInEveryScript) {
  QSqlQuery insert(db_);
  insert.prepare(QStringLiteral(
      "insert into study (StudyUID, Name, StudyDate, Finding, Diagnosis) values (?, ?, ?, ?, ?)"));
  const char* rows[][3] = {
      {"Müller", "Müller征阳性", "见Юлия描述"},
      {"Omega", "Ωμέγα波形", "élodie复查"},
  };
  for (const auto& row : rows) {
    // Finding is stored as RTF written by writeRtf and Diagnosis as plain text, so both paths
    // through report_text are exercised.
    for (const QVariant& v :
         QVariantList{QStringLiteral("8.") + row[0], QString::fromUtf8(row[0]), "2027-01-01",
                      QString::fromStdString(writeRtf(QString::fromUtf8(row[1]), 9)),
                      QString::fromUtf8(row[2])})
      insert.addBindValue(v);
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  struct Case {
    const char* text;
    bool diagnosis;
    Names names;
  } cases[] = {
      {"MÜLLER", false, {"Müller"}}, {"ΩΜΈΓΑ", false, {"Omega"}}, {"ωμέγα", false, {"Omega"}},
      {"юлия", true, {"Müller"}},    {"ÉLODIE", true, {"Omega"}}, {"ÜLLER征", false, {"Müller"}},
      {"MULLER", false, {}},
  };
  // "ÜLLER征" crosses from Latin to Chinese within one text. "MULLER" finds nothing because folding
  // changes case but keeps the umlaut.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    form_->RzToolButton7Click();
    form_->sq_tj_and->setChecked(true);
    (c.diagnosis ? form_->check_JingXiaZhenDuan : form_->check_NeiJingSuoJIan)->setChecked(true);
    (c.diagnosis ? form_->SQ_JingXiaZhenDuan : form_->sq_NeiJingSuoJian)
        ->setText(QString::fromUtf8(c.text));
    form_->RzToolButton4Click();
    EXPECT_EQ(names(), c.names);
  }
  EXPECT_TRUE(sink_.messages().empty());
}

// The texts searched follow every writer of `study`: another program changing or deleting a row
// after a search, and rows an older installation wrote before this database kept search texts.
TEST_F(CaseSearch, FindingsAreFoundAsLastWrittenByAnyone) {
  // Runs a findings-only search on the fixture's form and returns the names it shows.
  auto findings = [&](const char* text) {
    form_->RzToolButton7Click();
    form_->check_NeiJingSuoJIan->setChecked(true);
    form_->sq_NeiJingSuoJian->setText(QString::fromUtf8(text));
    form_->RzToolButton4Click();
    return names();
  };
  auto exec = [&](const QString& sql) {
    QSqlQuery q(db_);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  };
  EXPECT_EQ(findings("结节"), Names{"张三"});
  // The update comes from outside the form; the next search must see the new text and no longer
  // the old one.
  exec(QStringLiteral("update study set Finding = '肝脏囊肿' where StudyID = '101'"));
  EXPECT_EQ(findings("结节"), Names{});
  EXPECT_EQ(findings("囊肿"), Names{"张三"});
  exec(QStringLiteral("delete from study where StudyID = '101'"));
  EXPECT_EQ(findings("囊肿"), Names{});
  // After the delete, search texts and studies have the same number of rows, so the deleted row's
  // text is gone too.
  EXPECT_EQ(count("select count(*) from study_search_text"), count("select count(*) from study"));

  // A database as an older installation left it: no search texts, rows written since.
  for (const char* drop :
       {"drop trigger study_search_insert", "drop trigger study_search_update",
        "drop trigger study_search_delete", "drop table study_search_text",
        "drop table study_search_stale",
        "insert into study (StudyUID, Name, StudyDate, Finding) values ('7.1', '旧行', "
        "'2020-01-01', 'Old Text')",
        "update study set Finding = 'Changed Text' where StudyID = '102'"})
    exec(QString::fromUtf8(drop));
  // Rerunning the schema script restores the dropped tables and triggers. The searches below pass
  // only if texts are then built for rows written while none were kept.
  const Result<void> reopened = runScript(db_, QString::fromUtf8(reportSchemaScript()));
  ASSERT_TRUE(reopened.succeeded()) << reopened.reason();
  EXPECT_EQ(findings("old text"), Names{"旧行"});
  EXPECT_EQ(findings("changed"), Names{"李四"});
  EXPECT_EQ(findings("肝脏形态"), Names{});
  EXPECT_TRUE(sink_.messages().empty());
}

// The search texts cannot always be brought up to date: the database is read-only (a read-only
// file or mount), or another workstation holds it for writing; one copied from an older
// installation has none. The search still finds every case by its findings, as last written, and
// the queued cases stay queued for the next search that can write.
TEST_F(CaseSearch, FindingsAreFoundWhenTheSearchTextsCannotBeWritten) {
  // 102's finding changes on the writable connection, so its case is queued and its stored search
  // text is out of date.
  QSqlQuery(db_).exec(
      QStringLiteral("update study set Finding = 'Müller征' where StudyID = '102'"));
  struct Case {
    const char* what;
    std::vector<const char*> before;  // run on the writable connection first
    const char* options;              // of the connection the search runs on
    bool locked;                      // another connection holds the database for writing
  } cases[] = {
      {"read-only", {}, "QSQLITE_OPEN_READONLY", false},
      {"locked by another writer", {}, "QSQLITE_BUSY_TIMEOUT=50", true},
      {"read-only, from an older installation",
       {"drop trigger study_search_insert", "drop trigger study_search_update",
        "drop trigger study_search_delete", "drop table study_search_text",
        "drop table study_search_stale"},
       "QSQLITE_OPEN_READONLY",
       false},
  };
  const QString file = db_.databaseName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : c.before) ASSERT_TRUE(QSqlQuery(db_).exec(QString::fromUtf8(sql)));
    // Taken before the search so the queue can be shown unchanged afterwards. Once the third case
    // drops the queue table, count returns -1 both before and after.
    const int queued = count("select count(*) from study_search_stale");
    const QString name = QStringLiteral("case-search-second");
    {
      // The search runs on a second connection to the same file, opened with the case's options.
      QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      other.setDatabaseName(file);
      other.setConnectOptions(QString::fromUtf8(c.options));
      ASSERT_TRUE(other.open());
      if (c.locked) {
        // Holding a write transaction on db_ makes any write by the second connection fail once
        // its 50 ms busy time-out runs out.
        ASSERT_TRUE(QSqlQuery(db_).exec(QStringLiteral("begin immediate")));
      }
      TPatientLstForm form(other, QString::fromStdString(dir_.path().string()) + "/", [] {});
      auto findings = [&](const char* text) {
        form.RzToolButton7Click();
        form.check_NeiJingSuoJIan->setChecked(true);
        form.sq_NeiJingSuoJian->setText(QString::fromUtf8(text));
        form.RzToolButton4Click();
        Names out;
        const QAbstractItemModel* grid = form.grid()->model();
        for (int r = 0; r < grid->rowCount(); ++r)
          out.push_back(grid->index(r, 2).data().toString().toStdString());
        return out;
      };
      EXPECT_EQ(findings("结节"), Names{"张三"});
      // Case 102's search text could not be rebuilt, yet its current finding must be found.
      EXPECT_EQ(findings("MÜLLER"), Names{"李四"});
      EXPECT_EQ(findings("肝脏"), Names{});
      if (c.locked) {
        // Releases the write lock inside the block, before the form and connection are destroyed.
        ASSERT_TRUE(QSqlQuery(db_).exec(QStringLiteral("rollback")));
      }
    }
    // Called after the block so that `other` and the form, which still refer to the connection,
    // are gone first.
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(count("select count(*) from study_search_stale"), queued);
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // message to read.
    EXPECT_TRUE(sink_.messages().empty()) << sink_.messages().front().text;
  }
}

// Row 1 of the unfiltered, date-ordered search shows its findings as plain text in column 12.
TEST_F(CaseSearch, GridShowsPlainFindings) {
  form_->RzToolButton4Click();
  const QAbstractItemModel* grid = form_->grid()->model();
  EXPECT_EQ(grid->index(1, 12).data().toString(), QStringLiteral("右肺上叶见结节影"));
  EXPECT_EQ(grid->headerData(12, Qt::Horizontal).toString(), QStringLiteral("检查所见"));
  EXPECT_EQ(grid->columnCount(), 21);
}

// Findings written by other producers are found by every cell and paragraph of their text as
// read, and never by text that runs across a table's rows.
TEST_F(CaseSearch, FindingsOfOtherProducersAreFoundAsRead) {
  // Only cases marked storable are inserted; StudyUID and name carry the case's index so hits can
  // be traced back to it.
  QSqlQuery insert(db_);
  insert.prepare(QStringLiteral("insert into study (StudyUID, Name, Finding) values (?, ?, ?)"));
  const auto cases = workstation::test::producerRtfCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].storable) continue;
    insert.addBindValue(QStringLiteral("8.%1").arg(i));
    insert.addBindValue(QStringLiteral("producer %1").arg(i));
    insert.addBindValue(QString::fromStdString(cases[i].rtf));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  const auto search = [&](const std::string& word) {
    form_->RzToolButton7Click();
    form_->check_NeiJingSuoJIan->setChecked(true);
    form_->sq_NeiJingSuoJian->setText(QString::fromStdString(word));
    form_->RzToolButton4Click();
    return names();
  };
  Names holding;  // the cases whose text holds "5.2cm"
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].storable) continue;
    if (cases[i].plain.find("5.2cm") != std::string::npos)
      holding.push_back("producer " + std::to_string(i));
    SCOPED_TRACE(cases[i].what);
    std::string cell;
    // Each plain text is split at newlines and tabs, with a final '\n' standing in to flush the
    // last piece. For example, "a\tb\nc" is searched as "a", "b" and "c", and each must find its
    // case.
    for (size_t at = 0; at <= cases[i].plain.size(); ++at) {
      const char c = at < cases[i].plain.size() ? cases[i].plain[at] : '\n';
      if (c != '\n' && c != '\t') {
        cell += c;
        continue;
      }
      if (!cell.empty()) {
        EXPECT_THAT(search(cell), ::testing::Contains("producer " + std::to_string(i))) << cell;
      }
      cell.clear();
    }
    // A hidden text must not find its case.
    for (const std::string& hidden : cases[i].hidden)
      EXPECT_THAT(search(hidden),
                  ::testing::Not(::testing::Contains("producer " + std::to_string(i))))
          << hidden;
  }
  // "5.2cm右叶" could only match across a table-row boundary, so no case is found.
  EXPECT_EQ(search("5.2cm右叶"), Names{});
  Names found = search("5.2cm");
  std::sort(found.begin(), found.end());
  std::sort(holding.begin(), holding.end());
  // Both sides are sorted because grid order follows dates, not insertion.
  EXPECT_EQ(found, holding);
  EXPECT_TRUE(sink_.messages().empty());
}

// A word is found however its characters are composed, in the text and in the search.
TEST_F(CaseSearch, ComposedAndDecomposedWordsFindEachOther) {
  QSqlQuery insert(db_);
  insert.prepare(QStringLiteral("insert into study (StudyUID, Name, Finding) values (?, ?, ?)"));
  // One row spells the word with a combining mark after the e, the other with the precomposed
  // letter, as their names say.
  const std::pair<const char*, const char*> rows[] = {
      {"decomposed", "{\\rtf1\\uc1 Cafe\\u769?-Au lait\\par}"},
      {"composed", "{\\rtf1\\uc1 caf\\u233? au Lait\\par}"},
  };
  for (const auto& [name, rtf] : rows) {
    insert.addBindValue(QStringLiteral("9.%1").arg(name));
    insert.addBindValue(QString::fromLatin1(name));
    insert.addBindValue(QString::fromLatin1(rtf));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  const auto search = [&](const QString& word) {
    form_->RzToolButton7Click();
    form_->check_NeiJingSuoJIan->setChecked(true);
    form_->sq_NeiJingSuoJian->setText(word);
    form_->RzToolButton4Click();
    Names found = names();
    std::sort(found.begin(), found.end());
    return found;
  };
  const Names both{"composed", "decomposed"};
  EXPECT_EQ(search(QStringLiteral("CAF\u00C9")), both);
  EXPECT_EQ(search(QStringLiteral("Cafe\u0301")), both);
  // Only the composed row has "café au". The other reads "Café-Au" and, after folding, "café-au",
  // which the space in the term does not match.
  EXPECT_EQ(search(QStringLiteral("caf\u00e9 au")), Names{"composed"});
}

// A search over many cases reads the hits' columns only for the rows shown, a page at a time,
// and keeps a bounded number of pages; every row still shows its plain findings when reached.
TEST_F(CaseSearch, HitsAreReadAsTheyAreShown) {
  // More pages than are kept.
  constexpr int kExtra = CaseSearchModel::kPageRows * (CaseSearchModel::kKeptPages + 1);
  // One transaction for all inserts, committed before the search, so the rows are written
  // together.
  ASSERT_TRUE(db_.transaction());
  QSqlQuery insert(db_);
  insert.prepare(QStringLiteral(
      "insert into study (StudyUID, Name, StudyDate, Finding) values (?, ?, '2030-01-01', ?)"));
  for (int i = 0; i < kExtra; ++i) {
    insert.addBindValue(QStringLiteral("5.%1").arg(i));
    insert.addBindValue(QStringLiteral("many %1").arg(i));
    insert.addBindValue(
        QString::fromStdString(writeRtf(QStringLiteral("第%1例 CT 见结节").arg(i), 9)));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  ASSERT_TRUE(db_.commit());
  form_->resize(800, 600);
  form_->show();
  QCoreApplication::processEvents();
  CaseSearchModel* hits = form_->hits();
  // The four seeded cases plus every inserted one.
  ASSERT_EQ(hits->rowCount(), kExtra + 4);
  // The window shows its first rows: one page read, not every hit.
  EXPECT_EQ(hits->pagesRead(), 1);
  const QAbstractItemModel* grid = form_->grid()->model();
  EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("O'Neil"));
  // Reading a row already in the first page costs no further read.
  EXPECT_EQ(hits->pagesRead(), 1);

  const int last = kExtra + 3;
  const auto lastHit = hits->caseAt(last);
  ASSERT_TRUE(lastHit);
  // The last row holds the final insertion among rows of the same latest date. Reaching it reads
  // one more page, two in all.
  EXPECT_EQ(grid->index(last, 12).data().toString(),
            QStringLiteral("第%1例 CT 见结节").arg(kExtra - 1));
  EXPECT_EQ(hits->pagesRead(), 2);

  // Reading every row keeps only the most recent pages: the first is read again.
  for (int r = 0; r < hits->rowCount(); ++r) grid->index(r, 2).data();
  const int before = hits->pagesRead();
  EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("O'Neil"));
  EXPECT_EQ(hits->pagesRead(), before + 1);
  form_->hide();
  EXPECT_TRUE(sink_.messages().empty());
}

// A hit deleted by another workstation after the search shows as an empty row; opening or
// deleting it does nothing.
TEST_F(CaseSearch, AHitDeletedSinceTheSearchIsNeitherOpenedNorDeleted) {
  form_->RzToolButton4Click();
  ASSERT_EQ(form_->rowCount(), 4);
  // The row is deleted after the search, before its page is read.
  ASSERT_TRUE(QSqlQuery(db_).exec(QStringLiteral("delete from study where Name = 'O''Neil'")));
  // The missing hit shows as an empty name rather than an error.
  EXPECT_EQ(form_->grid()->model()->index(0, 2).data().toString(), QString());
  form_->grid()->selectRow(0);
  form_->RzToolButton1Click();
  // Neither the open nor the delete asks a question or opens anything, and the other three rows
  // stay.
  form_->RzToolButton2Click();
  EXPECT_EQ(opened_, 0);
  EXPECT_TRUE(sink_.messages().empty());
  EXPECT_EQ(count("select count(*) from study"), 3);
}

// Many hits on one date, more than the pages kept: the case reached by the keyboard at the end,
// and one far down selected before every other page was read, are the ones opened and deleted;
// the rows after a deleted one move up by one.
TEST_F(CaseSearch, FarRowsOpenAndDeleteTheirOwnCase) {
  // Four pages more than are kept, so pages read early are dropped before the end of the test.
  constexpr int kExtra = CaseSearchModel::kPageRows * (CaseSearchModel::kKeptPages + 4);
  ASSERT_TRUE(db_.transaction());
  QSqlQuery insert(db_);
  insert.prepare(
      QStringLiteral("insert into study (StudyUID, Name, StudyDate) values (?, ?, '2030-01-01')"));
  for (int i = 0; i < kExtra; ++i) {
    insert.addBindValue(QStringLiteral("6.%1").arg(i));
    insert.addBindValue(QStringLiteral("same day %1").arg(i));
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
  }
  ASSERT_TRUE(db_.commit());
  auto uidOf = [&](const QString& name) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select StudyUID from study where Name = ?"));
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toString().toStdString() : std::string();
  };
  form_->RzToolButton4Click();
  QTableView* grid = form_->grid();
  const int rows = form_->rowCount();
  ASSERT_EQ(rows, kExtra + 4);

  // Delete a row far down after every other row was read.
  const int far = rows - CaseSearchModel::kPageRows - 5;
  grid->selectRow(far);
  const QString farName = grid->model()->index(far, 2).data().toString();
  const QString nextName = grid->model()->index(far + 1, 2).data().toString();
  ASSERT_TRUE(farName.startsWith(QStringLiteral("same day"))) << farName.toStdString();
  // Reading every row first drops the selected row's page. The delete must then reach that row's
  // own case, not whichever case a kept page holds at that row.
  for (int r = 0; r < rows; ++r) grid->model()->index(r, 2).data();
  sink_.scriptAnswers({platform::MessageAnswer::Yes});
  form_->RzToolButton2Click();
  ASSERT_EQ(sink_.messages().size(), 1u);
  // The single message is the question, naming the case about to be deleted.
  EXPECT_EQ(sink_.messages()[0].text, "真的要删除〖" + farName.toStdString() + "〗吗!");
  EXPECT_EQ(uidOf(farName), std::string());
  EXPECT_EQ(count("select count(*) from study"), rows - 1);
  ASSERT_EQ(form_->rowCount(), rows - 1);
  // The row after the deleted one now sits at its index.
  EXPECT_EQ(grid->model()->index(far, 2).data().toString().toStdString(), nextName.toStdString());

  // Ctrl+End reaches the last row; it is the case opened.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  // rows - 2 is the new last index, one row having been deleted.
  ASSERT_EQ(grid->currentIndex().row(), rows - 2);
  const QString lastName = grid->model()->index(rows - 2, 2).data().toString();
  form_->RzToolButton1Click();
  EXPECT_EQ(opened_, 1);
  const std::string ini = platform::test::readBytes(dir_ / "config.ini");
  // Each entry of config.ini ends in CR LF.
  EXPECT_NE(ini.find("StudyUID=" + uidOf(lastName) + "\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("PatientName=" + lastName.toStdString() + "\r\n"), std::string::npos);
}

TEST_F(CaseSearch, EmptyStudyIdIsReportedAndTheGridStaysEmpty) {
  form_->check_DAid->setChecked(true);
  // 检查号 is ticked but left empty: the search reports it and fills no rows.
  form_->RzToolButton4Click();
  ASSERT_EQ(sink_.messages().size(), 1u);
  EXPECT_EQ(sink_.messages()[0].text, "查寻条件:[检查号]为空!");
  EXPECT_EQ(form_->rowCount(), 0);
}

TEST_F(CaseSearch, OpenWritesTheHandOverInGbkAndOpensTheCase) {
  form_->check_name->setChecked(true);
  form_->sq_name->setText("张三");
  form_->RzToolButton4Click();
  form_->RzToolButton1Click();
  EXPECT_EQ(opened_, 1);
  const std::string ini = platform::test::readBytes(dir_ / "config.ini");
  EXPECT_NE(ini.find("[config]"), std::string::npos);
  // The name is written in GBK bytes, not UTF-8.
  EXPECT_NE(ini.find("PatientName=" + platform::utf8ToGbk("张三")), std::string::npos) << ini;
  EXPECT_NE(ini.find("StudyUID=1.2.3.101"), std::string::npos);
  EXPECT_NE(ini.find("PatientID=P101"), std::string::npos);
  EXPECT_NE(ini.find("StudyDate=2026-01-05"), std::string::npos);
  EXPECT_NE(ini.find("Modality=CT"), std::string::npos);
}

TEST_F(CaseSearch, DeleteRemovesFolderAndRowWhenAnswered) {
  // Cases share one database and run in order. Each recreates the 张三 row if the previous case
  // deleted it, and recreates its folder.
  struct Case {
    const char* what;
    platform::MessageAnswer answer;
    const char* folder;  // set as the row's folder before deleting; nullptr keeps it
    bool rowGone, folderGone;
    size_t messages;
  } cases[] = {
      {"No keeps everything", platform::MessageAnswer::No, nullptr, false, false, 1},
      {"inside RepImg", platform::MessageAnswer::Yes, nullptr, true, true, 1},
      {"outside RepImg keeps the folder", platform::MessageAnswer::Yes, "outside", true, false, 2},
      {"a way out of RepImg keeps the folder", platform::MessageAnswer::Yes, "RepImg/../outside",
       true, false, 2},
      {"folder already gone", platform::MessageAnswer::Yes, "RepImg/gone", true, true, 1},
  };
  fs::create_directories(dir_ / "outside");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.clear();
    sink_.scriptAnswers({c.answer});
    form_->check_name->setChecked(true);
    form_->sq_name->setText("张三");
    if (count("select count(*) from study where Name='张三'") == 0)
      QSqlQuery(db_).exec(
          QStringLiteral("insert into study (Name, StudyUID, StudyDate) values ('张三', "
                         "'1.2.3.101', '2026-01-05')"));
    fs::create_directories(repImg_ / "101");
    // A relative case folder is placed under the test folder. Ones outside RepImg, directly or
    // through "..", are kept and add a second message. A folder already gone counts as gone and
    // adds nothing.
    fs::path folder = c.folder ? dir_ / c.folder : repImg_ / "101";
    QSqlQuery q(db_);
    q.prepare("update study set ReportFilePath=? where Name='张三'");
    q.addBindValue(QString::fromStdString(folder.string()));
    q.exec();
    form_->RzToolButton4Click();
    ASSERT_EQ(form_->rowCount(), 1);
    form_->RzToolButton2Click();
    ASSERT_GE(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].text, "真的要删除〖张三〗吗!");
    EXPECT_EQ(sink_.messages()[0].caption, "删除病人记录!");
    EXPECT_EQ(sink_.messages()[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(sink_.messages().size(), c.messages);
    EXPECT_EQ(count("select count(*) from study where Name='张三'") == 0, c.rowGone);
    EXPECT_EQ(!fs::exists(folder), c.folderGone);
    // The other three seeded cases are untouched by every case.
    EXPECT_EQ(count("select count(*) from study where Name<>'张三'"), 3);
    // Clears the row a No answer kept, so the next case starts from a fresh row.
    q.exec("delete from study where Name='张三'");
  }
  EXPECT_TRUE(fs::exists(dir_ / "outside"));
}

// A row kept from a copied installation names the other program folder's case folder: deleting
// the case deletes this program folder's case folder of that name and nothing of the other one.
TEST_F(CaseSearch, DeleteOfACopiedInstallationsRowDeletesThisFoldersCase) {
  const fs::path theirs = dir_ / "original" / "RepImg" / "101";
  fs::create_directories(theirs);
  platform::test::writeBytes(theirs / "rpt1.bmp", "BM");
  QSqlQuery q(db_);
  q.prepare("update study set ReportFilePath=? where StudyID='101'");
  q.addBindValue(QString::fromStdString(theirs.string()));
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  // A fatal failure inside the helper ends the test here.
  ASSERT_NO_FATAL_FAILURE(deleteCase("101"));
  EXPECT_EQ(sink_.messages().size(), 1u);  // the question only
  EXPECT_EQ(count("select count(*) from study where StudyID='101'"), 0);
  EXPECT_FALSE(fs::exists(repImg_ / "101"));
  EXPECT_TRUE(fs::exists(theirs / "rpt1.bmp"));
}

// The search window on a connection of its own that waits 100 ms for a lock, and another
// connection that takes the database's lock.
class LockedCaseSearch : public CaseSearch {
 protected:
  // Both extra connections wait 100 ms for a lock. The base fixture's form is replaced by one on
  // the quick_ connection, which destroys the first form.
  void SetUp() override {
    CaseSearch::SetUp();
    for (const QString& name : {quick_, holder_}) {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(QString::fromStdString((dir_ / "report.mdb").string()));
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
      ASSERT_TRUE(db.open());
    }
    form_ = std::make_unique<TPatientLstForm>(QSqlDatabase::database(quick_),
                                              QString::fromStdString(dir_.path().string()) + "/",
                                              [this] { ++opened_; });
  }
  // The form goes first, then the two connections, then the base fixture's database.
  void TearDown() override {
    form_.reset();
    for (const QString& name : {quick_, holder_}) QSqlDatabase::removeDatabase(name);
    CaseSearch::TearDown();
  }
  // "begin immediate" keeps writers out, "begin exclusive" readers too.
  void lock(const char* how) {
    ASSERT_TRUE(QSqlQuery(QSqlDatabase::database(holder_)).exec(QString::fromUtf8(how)));
  }
  // Ends the holder's transaction and releases its lock.
  void unlock() { ASSERT_TRUE(QSqlQuery(QSqlDatabase::database(holder_)).exec("commit")); }

  QString quick_ = QStringLiteral("case-search-quick"),
          holder_ = QStringLiteral("case-search-lock");
};

// A delete the database refuses (another workstation holds its lock) leaves the case whole: its
// row, its folder and its pictures; the user is told so. Once the lock is gone it deletes both.
TEST_F(LockedCaseSearch, AFailedDeleteLeavesTheCaseWhole) {
  form_->check_name->setChecked(true);
  form_->sq_name->setText("张三");
  // begin immediate keeps writers out but still lets the search read.
  lock("begin immediate");
  form_->RzToolButton4Click();
  ASSERT_EQ(form_->rowCount(), 1);
  sink_.scriptAnswers({platform::MessageAnswer::Yes});
  // The delete waits out the 100 ms time-out and fails; unlock follows only after that.
  form_->RzToolButton2Click();
  unlock();
  ASSERT_EQ(sink_.messages().size(), 2u);
  EXPECT_THAT(sink_.messages()[1].text, ::testing::StartsWith("病例未删除,病例记录无法删除: "));
  EXPECT_EQ(count("select count(*) from study where Name='张三'"), 1);
  // The picture file must survive a refused row delete.
  EXPECT_TRUE(fs::exists(repImg_ / "101" / "rpt1.bmp"));
  ASSERT_EQ(form_->rowCount(), 1);

  // With the lock gone, the same delete removes both row and folder and asks only its question.
  sink_.clear();
  sink_.scriptAnswers({platform::MessageAnswer::Yes});
  form_->RzToolButton2Click();
  EXPECT_EQ(sink_.messages().size(), 1u);
  EXPECT_EQ(count("select count(*) from study where Name='张三'"), 0);
  EXPECT_FALSE(fs::exists(repImg_ / "101"));
}

// A folder two rows name (written so by an older version) stays until the last of them goes.
TEST_F(CaseSearch, DeleteKeepsAFolderAnotherRowNames) {
  // 102 now names 101's folder. Deleting 101 keeps it, and deleting 102, the last row naming it,
  // removes it.
  QSqlQuery q(db_);
  q.prepare("update study set ReportFilePath=? where StudyID='102'");
  q.addBindValue(QString::fromStdString((repImg_ / "101").string()));
  ASSERT_TRUE(q.exec());
  for (const char* id : {"101", "102"}) {
    SCOPED_TRACE(id);
    ASSERT_NO_FATAL_FAILURE(deleteCase(id));
    EXPECT_EQ(count((std::string("select count(*) from study where StudyID='") + id + "'").c_str()),
              0);
    EXPECT_EQ(fs::exists(repImg_ / "101" / "rpt1.bmp"), std::string(id) == "101");
  }
}

// A case folder that cannot be removed once its row is gone (a file in it the system keeps) is
// told with the reason; the case is deleted all the same.
TEST_F(CaseSearch, AFolderLeftBehindByADeleteIsTold) {
  const fs::path kept = repImg_ / "101" / "rpt1.bmp";
  // The open descriptor is kept so the flag can be cleared again later.
  const int fd = ::open(kept.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // The comma operator sets the bit only once the flags were read; setting the immutable flag
  // needs privilege, so failure here leads to the skip below.
  const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  // The destructor clears the flag and closes the descriptor on every exit from the test,
  // including the skip and a failed assertion.
  struct Restore {
    int fd, flags;
    ~Restore() {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      ::close(fd);
    }
  } restore{fd, flags};
  if (!immutable) GTEST_SKIP() << "files cannot be made immutable here";
  ASSERT_NO_FATAL_FAILURE(deleteCase("101"));
  EXPECT_EQ(count("select count(*) from study where StudyID='101'"), 0);
  EXPECT_TRUE(fs::exists(kept));
  ASSERT_EQ(sink_.messages().size(), 2u);
  // The second message names the folder, and its prefix is checked.
  EXPECT_THAT(sink_.messages()[1].text,
              ::testing::StartsWith("病例记录已删除,病例文件夹 " + (repImg_ / "101").string() +
                                    " 未能全部删除: "));
}

// Hits shown while another connection holds the database past the busy time-out are told as
// unread, not taken as deleted: once the lock is gone they show and open.
TEST_F(LockedCaseSearch, APageReadWhileLockedIsReadAgain) {
  form_->RzToolButton4Click();
  ASSERT_EQ(form_->rowCount(), 4);
  // begin exclusive keeps readers out too, so the page for row 0 cannot be read within the busy
  // time-out.
  lock("begin exclusive");
  const QAbstractItemModel* grid = form_->grid()->model();
  // The unread row shows empty, and opening it does nothing.
  EXPECT_EQ(grid->index(0, 2).data().toString(), QString());
  form_->grid()->selectRow(0);
  form_->RzToolButton1Click();
  EXPECT_EQ(opened_, 0);
  // Pending events run while the lock is still held.
  QCoreApplication::processEvents();
  unlock();
  ASSERT_EQ(sink_.messages().size(), 2u);
  EXPECT_THAT(sink_.messages()[0].text, ::testing::StartsWith("病例记录无法读取: "));
  EXPECT_THAT(sink_.messages()[1].text, ::testing::StartsWith("检索结果无法读取,稍后将重新读取: "));
  // Once the lock is gone, the same row is read again and shows its name, and opening it now
  // works.
  EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("O'Neil"));
  form_->RzToolButton1Click();
  EXPECT_EQ(opened_, 1);
}

}  // namespace
}  // namespace velmora::workstation::search
