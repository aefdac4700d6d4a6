// The findings search over 100,000 realistic cases as the case search window runs it (search
// texts refreshed, then the query, every column of every hit read), beside the same LIKE query
// over a plain-text copy of the same texts straight through SQLite's C API.
//   Arg 0: a Chinese phrase in one case in ten (10,000 hits)
//   Arg 1: a Latin name in capitals, stored in other letter case, in one case in a thousand
// Then the case search window itself: opened (every case, by date) and a broad findings search,
// to its first painted rows, beside the sqlite3 command line listing the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_search_query.h"
#include "patient_lst_form.h"
#include "report_text_function.h"
#include "workstation/core/rtf_text.h"
#include "workstation/core/schema_scripts.h"

namespace fs = std::filesystem;
using namespace velmora::workstation;
using namespace velmora::workstation::search;

namespace {

constexpr int kCases = 100000;

struct Needle {
  const char* searched;  // as typed into the search window
  const char* stored;    // as the texts hold it: what LIKE, folding ASCII only, is given
};
constexpr Needle kNeedles[] = {{"强回声团", "强回声团"}, {"MÜLLER", "Müller"}};

// Findings as radiologists write them: a few sentences from a pool, with measurements.
const char* const kSentences[] = {
    "双肺纹理清晰，未见明显实质性病变。",
    "右肺上叶见一大小约%1×%2mm结节影，边界清楚，邻近胸膜牵拉。",
    "肝脏形态大小正常，包膜光整，实质回声均匀，肝内血管走行清晰。",
    "脾脏不大，胰腺显示清晰，主胰管无扩张。",
    "双肾大小形态正常，集合系统未见分离，输尿管未见扩张。",
    "纵隔内未见肿大淋巴结，气管及主支气管通畅。",
    "心影大小形态正常，主动脉弓迂曲，双侧膈面光整，肋膈角锐利。",
    "左侧第%1肋骨骨质连续性中断，断端轻度移位。",
    "T2WI示病灶呈稍高信号，DWI未见弥散受限，增强扫描呈轻度强化。",
    "CT值约%1HU，周围脂肪间隙清晰。",
    "甲状腺右叶见%1mm低回声结节，边界清，TI-RADS %2类。",
    "脑实质内未见异常密度影，脑室系统无扩大，中线结构居中。",
    "腰%1/%2椎间盘向后突出，硬膜囊受压，双侧侧隐窝未见狭窄。",
    "前列腺体积增大，约%1×%2mm，内见多发钙化灶。",
};
const char* const kDiagnoses[] = {
    "未见明显异常。", "右肺上叶结节，建议随访复查。", "腰椎间盘突出。",           "肋骨骨折。",
    "甲状腺结节。",   "前列腺增生伴钙化。",           "请结合临床及实验室检查。",
};

QString fill(const char* pattern, std::mt19937& random) {
  return QString::fromUtf8(pattern)
      .replace(QStringLiteral("%1"), QString::number(random() % 40 + 2))
      .replace(QStringLiteral("%2"), QString::number(random() % 30 + 2));
}

struct Fixture {
  fs::path file;
  std::string workstationSql, plainSql;
  double fillSeconds = 0;

  Fixture() {
    static int argc = 1;
    static char name[] = "case_search_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    file =
        fs::temp_directory_path() / ("velmora-search-bench-" + std::to_string(::getpid()) + ".mdb");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, reportSchemaScript(), nullptr, nullptr, nullptr);
    // The plain-text copy: the same table with the texts as plain text.
    sqlite3_exec(db,
                 "create table study_plain as select * from study where 0;"
                 "begin;",
                 nullptr, nullptr, nullptr);
    const char* columns =
        " (StudyUID, Name, CName, PatientID, Age, Sex, StudyID, StudyDate, Department, BodyPart, "
        "ReportDate, Finding, Diagnosis, ReportDoctor, ReportFilePath, ReportTitle, Modality) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    sqlite3_stmt* rich = nullptr;
    sqlite3_stmt* plain = nullptr;
    sqlite3_prepare_v2(db, (std::string("insert into study") + columns).c_str(), -1, &rich,
                       nullptr);
    sqlite3_prepare_v2(db, (std::string("insert into study_plain") + columns).c_str(), -1, &plain,
                       nullptr);
    std::mt19937 random(38);
    const int sentenceCount = static_cast<int>(std::size(kSentences));
    for (int i = 0; i < kCases; ++i) {
      QStringList finding;
      const int count = 3 + static_cast<int>(random() % 4);
      for (int s = 0; s < count; ++s) finding << fill(kSentences[random() % sentenceCount], random);
      if (i % 10 == 3) finding << QStringLiteral("胆囊壁毛糙，腔内见强回声团，后伴声影。");
      if (i % 1000 == 7) finding << QStringLiteral("Müller征阳性，体温37.8℃。");
      const QString diagnosis =
          QString::fromUtf8(kDiagnoses[random() % std::size(kDiagnoses)]) +
          (random() % 3 == 0 ? QString::fromUtf8(kDiagnoses[random() % std::size(kDiagnoses)])
                             : QString());
      const std::string findingText = finding.join(QLatin1Char('\n')).toStdString();
      const std::string diagnosisText = diagnosis.toStdString();
      const std::string findingRtf = writeRtf(finding.join(QLatin1Char('\n')), 9);
      const std::string diagnosisRtf = writeRtf(diagnosis, 9);
      const std::string id = std::to_string(i);
      const std::string date =
          "2026-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28);
      const std::string values[] = {"1.2.840.113619.2." + id,
                                    "PATIENT^" + std::to_string(i % 5000),
                                    i % 2 ? "张伟" : "王芳",
                                    "P" + id,
                                    std::to_string(i % 90) + "岁",
                                    i % 2 ? "男" : "女",
                                    id,
                                    date,
                                    i % 3 ? "呼吸内科" : "消化内科",
                                    i % 4 ? "胸部" : "腹部",
                                    date,
                                    "",
                                    "",
                                    "王医生",
                                    "/opt/velmora/RepImg/20260101" + id,
                                    "CT检查报告单",
                                    "CT"};
      for (sqlite3_stmt* insert : {rich, plain}) {
        for (int c = 0; c < static_cast<int>(std::size(values)); ++c)
          sqlite3_bind_text(insert, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
        const bool isRich = insert == rich;
        const std::string& f = isRich ? findingRtf : findingText;
        const std::string& d = isRich ? diagnosisRtf : diagnosisText;
        sqlite3_bind_text(insert, 12, f.c_str(), static_cast<int>(f.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 13, d.c_str(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
    }
    sqlite3_finalize(rich);
    sqlite3_finalize(plain);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    CaseSearchCriteria criteria;
    criteria.Finding = "x";
    workstationSql = buildCaseSearchQuery(criteria).sql;
    plainSql =
        "select * from study_plain\nwhere\nFinding like ? escape '\\'\norder by "
        "study_date(StudyDate) asc";

    // Every row was written by "another program": the first search fills the search texts.
    QSqlDatabase qdb = open("fill");
    QElapsedTimer timer;
    timer.start();
    if (!refreshSearchTexts(qdb).succeeded()) throw std::runtime_error("search texts not filled");
    fillSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    qdb.close();
    qdb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
  }
  ~Fixture() { fs::remove(file); }

  QSqlDatabase open(const QString& connection) const {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(QString::fromStdString(file.string()));
    db.open();
    registerReportTextFunction(db);
    return db;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs `sql` with one bound text through the C API, reading every column of every row.
int64_t runStraight(sqlite3* db, const std::string& sql, const std::string& value) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, value.c_str(), -1, SQLITE_TRANSIENT);
  int64_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

// As the case search window: refresh the search texts, then the query through Qt SQL.
void BM_FindingsSearchWorkstation(benchmark::State& state) {
  Fixture& f = fixture();
  const Needle& needle = kNeedles[state.range(0)];
  {
    QSqlDatabase db = f.open(QStringLiteral("bench"));
    int64_t rows = 0;
    for (auto _ : state) {
      if (!refreshSearchTexts(db).succeeded()) state.SkipWithError("search texts not refreshed");
      QSqlQuery q(db);
      q.setForwardOnly(true);
      q.prepare(QString::fromStdString(f.workstationSql));
      q.addBindValue(QString::fromUtf8(needle.searched));
      q.exec();
      const int columns = q.record().count();
      while (q.next()) {
        for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(q.value(c));
        ++rows;
      }
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    state.counters["first_fill_s"] = f.fillSeconds;
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}
BENCHMARK(BM_FindingsSearchWorkstation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// `sql` with `value` through the C API on its own connection, as many times as the state asks.
void runStraightBench(benchmark::State& state, const std::string& sql, const std::string& value) {
  sqlite3* db = nullptr;
  sqlite3_open(fixture().file.c_str(), &db);
  registerReportTextFunction(db);
  int64_t rows = 0;
  for (auto _ : state) rows += runStraight(db, sql, value);
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  sqlite3_close(db);
}

// The workstation's statement alone, through the C API.
void BM_FindingsSearchWorkstationStraight(benchmark::State& state) {
  runStraightBench(state, fixture().workstationSql, kNeedles[state.range(0)].searched);
}
BENCHMARK(BM_FindingsSearchWorkstationStraight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: LIKE over the plain-text copy, through the C API.
void BM_FindingsSearchPlainLike(benchmark::State& state) {
  runStraightBench(state, fixture().plainSql,
                   std::string("%") + kNeedles[state.range(0)].stored + "%");
}
BENCHMARK(BM_FindingsSearchPlainLike)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// How the search ran before the search texts: every row's RTF decoded for every search.
void BM_FindingsSearchDecodingEveryRow(benchmark::State& state) {
  runStraightBench(state,
                   "select * from study\nwhere\nreport_text(Finding) like ? escape '\\'\n"
                   "order by study_date(StudyDate) asc",
                   std::string("%") + kNeedles[state.range(0)].stored + "%");
}
BENCHMARK(BM_FindingsSearchDecodingEveryRow)->Arg(0)->Unit(benchmark::kMillisecond);

// The window's two searches: 0 opens it (nothing ticked: every case by date), 1 searches the
// findings for a word most cases hold.
constexpr const char* kBroadWord = "肝脏";

long residentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The case search window to its first painted rows.
void BM_SearchWindowFirstRows(benchmark::State& state) {
  Fixture& f = fixture();
  const bool broad = state.range(0) == 1;
  {
    QSqlDatabase db = f.open(QStringLiteral("window"));
    const QString appPath = QString::fromStdString(f.file.parent_path().string()) + '/';
    int64_t rows = 0;
    long grownKiB = 0;
    // The first window of the process, before its memory is reused by later ones.
    static long firstKiB = -1;
    for (auto _ : state) {
      if (broad) state.PauseTiming();
      const long before = residentKiB();
      auto form = std::make_unique<TPatientLstForm>(db, appPath, [] {});
      form->resize(1145, 773);
      form->show();
      QApplication::processEvents();
      if (broad) {
        form->check_NeiJingSuoJIan->setChecked(true);
        form->sq_NeiJingSuoJian->setText(QString::fromUtf8(kBroadWord));
        state.ResumeTiming();
        form->RzToolButton4Click();
        QApplication::processEvents();
      }
      state.PauseTiming();
      rows = form->rowCount();
      grownKiB = std::max(grownKiB, residentKiB() - before);
      if (firstKiB < 0) firstKiB = residentKiB() - before;
      form.reset();
      QApplication::processEvents();
      state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["window_MB"] = static_cast<double>(grownKiB) / 1024.0;
    state.counters["first_window_MB"] = static_cast<double>(firstKiB) / 1024.0;
  }
  QSqlDatabase::removeDatabase(QStringLiteral("window"));
}
BENCHMARK(BM_SearchWindowFirstRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the sqlite3 command line listing the same rows (every column) into /dev/null.
void BM_SqliteCommandLineListing(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string where =
      state.range(0) == 1 ? std::string(
                                " where StudyKey in (select StudyKey from study_search_text where "
                                "instr(Finding, '") +
                                kBroadWord + "') > 0)"
                          : std::string();
  const QString sql =
      QString::fromStdString("select * from study" + where + " order by StudyDate;");
  for (auto _ : state) {
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral("sqlite3"), {QString::fromStdString(f.file.string()), sql});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0) state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_SqliteCommandLineListing)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
