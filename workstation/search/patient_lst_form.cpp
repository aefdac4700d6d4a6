/*
 * Builds the case search dialog: a toolbar, a grid of criteria each with a tick box and its
 * inputs, and/or and sort choices, and a read-only table over a CaseSearchModel. A search turns
 * the ticked inputs into CaseSearchCriteria, builds a query from them and hands it to the model,
 * and it falls back to searching stored texts when the search texts cannot be refreshed. Opening
 * writes the selected row's identity into config.ini and calls the main window's reload callback.
 * Deleting removes the database row first and then, only when no other row keeps it, the case
 * folder under RepImg. Open and delete act on the current table row, then either close the dialog
 * or run the search again.
 */
#include "patient_lst_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "core/ini_file.h"
#include "core/message_sink.h"
#include "report_text_function.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/case_store.h"

namespace velmora::workstation::search {
namespace {

// Sets the object name so the control can be found under the name the window uses for it.
template <typename T>
T* named(T* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

// Editable so any text can be typed, not only the listed items.
QComboBox* combo(const char* name, QWidget* parent) {
  auto* c = named(new QComboBox(parent), name);
  c->setEditable(true);
  return c;
}

// An unticked box yields nullopt; a ticked box with empty text yields an empty string, which is a
// different criterion value.
std::optional<std::string> textIf(const QCheckBox* box, const QString& text) {
  if (!box->isChecked()) return std::nullopt;
  return text.toStdString();
}

}  // namespace

Result<bool> deleteCaseFolder(const QString& folder, const QString& repImg) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // weakly_canonical resolves dot segments and existing symlinks even when the tail of the path
  // does not exist, so both paths are compared in the same form.
  const fs::path target = fs::weakly_canonical(fs::path(folder.toStdString()), ec);
  // A path that cannot be resolved counts as outside, so nothing is removed.
  if (ec) return false;
  const fs::path root = fs::weakly_canonical(fs::path(repImg.toStdString()), ec);
  if (ec) return false;
  // Component-wise prefix test: with root /app/RepImg, /app/RepImg/case7 is inside, /app/RepImg2
  // fails at its last component, and /app/RepImg itself is rejected because nothing of the target
  // is left after the root.
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  const bool inside = r == root.end() && t != target.end();
  if (!inside) return false;
  fs::remove_all(target, ec);
  if (ec) return failure(ec.message());
  return true;
}

TPatientLstForm::TPatientLstForm(QSqlDatabase db, QString appPath,
                                 std::function<void()> openCaseFromConfig, QWidget* parent)
    : QDialog(parent),
      db_(std::move(db)),
      appPath_(std::move(appPath)),
      openCaseFromConfig_(std::move(openCaseFromConfig)) {
  setWindowTitle(QStringLiteral("病例检索"));
  setModal(true);
  // Called before the model is created and before the first search runs.
  registerReportTextFunction(db_);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  bar->addAction(QStringLiteral("打开"), this, &TPatientLstForm::RzToolButton1Click)
      ->setObjectName("RzToolButton1");
  bar->addAction(QStringLiteral("删除"), this, &TPatientLstForm::RzToolButton2Click)
      ->setObjectName("RzToolButton2");
  bar->addAction(QStringLiteral("查询"), this, &TPatientLstForm::RzToolButton4Click)
      ->setObjectName("RzToolButton4");
  bar->addAction(QStringLiteral("清除查询条件"), this, &TPatientLstForm::RzToolButton7Click)
      ->setObjectName("RzToolButton7");
  bar->addAction(QStringLiteral("返回"), this, &QDialog::close)->setObjectName("RzToolButton3");

  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto* group = new QGroupBox(QStringLiteral("条件"), this);
  top->addWidget(group, 1);
  auto* g = new QGridLayout(group);
  int n = 0;
  // Lays the criteria out three to a row with three grid columns each: the box, then the input
  // spanning two columns, or the input and a second widget in one column each. The fifth criterion
  // (n=4) lands in row 1, columns 3 to 5.
  auto place = [&](QCheckBox* box, QWidget* input, QWidget* second = nullptr) {
    const int row = n / 3, col = (n % 3) * 3;
    g->addWidget(box, row, col);
    g->addWidget(input, row, col + 1, 1, second ? 1 : 2);
    if (second) g->addWidget(second, row, col + 2);
    ++n;
  };
  auto tick = [&](const char* name, const char* caption) {
    return named(new QCheckBox(QString::fromUtf8(caption), group), name);
  };
  check_DAid = tick("check_DAid", "检  查  号:");
  place(check_DAid, sq_studuid = named(new QLineEdit(group), "sq_studuid"));
  check_name = tick("check_name", "姓        名:");
  place(check_name, sq_name = named(new QLineEdit(group), "sq_name"));
  check_sex = tick("check_sex", "性        别:");
  sq_sex = combo("sq_sex", group);
  sq_sex->addItems({"男", "女", "F", "M", "f", "m"});
  sq_sex->setCurrentIndex(0);
  place(check_sex, sq_sex);
  check_age = tick("check_age", "年        龄: ");
  sq_agemin = named(new QSpinBox(group), "sq_agemin");
  sq_agemin->setRange(0, 99);
  sq_agemax = named(new QSpinBox(group), "sq_agemax");
  sq_agemax->setRange(0, 100);
  place(check_age, sq_agemin, sq_agemax);
  check_menzhenno = tick("check_menzhenno", "门   诊  号: ");
  place(check_menzhenno, sq_menzhenno = named(new QLineEdit(group), "sq_menzhenno"));
  check_zhuyuanno = tick("check_zhuyuanno", "住   院  号: ");
  place(check_zhuyuanno, sq_zhuyuanno = named(new QLineEdit(group), "sq_zhuyuanno"));
  check_chuangno = tick("check_chuangno", "床         号: ");
  place(check_chuangno, sq_bedno = named(new QLineEdit(group), "sq_bedno"));
  check_songjiankeshi = tick("check_songjiankeshi", "送检科室: ");
  place(check_songjiankeshi, sq_songjiankeishi = combo("sq_songjiankeishi", group));
  check_shenqingdoc = tick("check_shenqingdoc", "送检医生: ");
  place(check_shenqingdoc, sq_shenqingdoc = combo("sq_shenqingdoc", group));
  check_jianchadoc = tick("check_jianchadoc", "审核医生: ");
  place(check_jianchadoc, sq_jianchadoc = combo("sq_jianchadoc", group));
  Check_Printer = tick("Check_Printer", "报告医生");
  place(Check_Printer, SQ_ReportDoc = combo("SQ_ReportDoc", group));
  Check_JianChaLeiXig = tick("Check_JianChaLeiXig", "检查类型");
  place(Check_JianChaLeiXig, SQ_JianChaLeiXing = combo("SQ_JianChaLeiXing", group));
  Check_JianChaBuWei = tick("Check_JianChaBuWei", "检查部位: ");
  place(Check_JianChaBuWei, sq_jianchabuwei = named(new QLineEdit(group), "sq_jianchabuwei"));
  Check_YiQiXingHao = tick("Check_YiQiXingHao", "检查设备");
  place(Check_YiQiXingHao, SQ_JianChaSheBei = combo("SQ_JianChaSheBei", group));
  check_NeiJingSuoJIan = tick("check_NeiJingSuoJIan", "影像所见:");
  place(check_NeiJingSuoJIan, sq_NeiJingSuoJian = named(new QLineEdit(group), "sq_NeiJingSuoJian"));
  check_JingXiaZhenDuan = tick("check_JingXiaZhenDuan", "诊断意见:");
  place(check_JingXiaZhenDuan,
        SQ_JingXiaZhenDuan = named(new QLineEdit(group), "SQ_JingXiaZhenDuan"));
  check_jianchadate = tick("check_jianchadate", "检查日期: ");
  sq_jcdatemin = named(new QDateEdit(QDate::currentDate(), group), "sq_jcdatemin");
  sq_jcdatemax = named(new QDateEdit(QDate::currentDate(), group), "sq_jcdatemax");
  for (auto* d : {sq_jcdatemin, sq_jcdatemax}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  place(check_jianchadate, sq_jcdatemin, sq_jcdatemax);

  auto* side = new QVBoxLayout;
  top->addLayout(side);
  auto* relation = new QGroupBox(QStringLiteral("条件关系"), this);
  auto* rl = new QVBoxLayout(relation);
  rl->addWidget(sq_tj_and = named(new QRadioButton(QStringLiteral("并且"), relation), "sq_tj_and"));
  rl->addWidget(sq_tj_or = named(new QRadioButton(QStringLiteral("或者"), relation), "sq_tj_or"));
  // The defaults are all criteria together and ascending order; criteria() reads only the or and
  // descending buttons.
  sq_tj_and->setChecked(true);
  auto* order = new QGroupBox(QStringLiteral("排序"), this);
  auto* ol = new QVBoxLayout(order);
  ol->addWidget(sq_px_u = named(new QRadioButton(QStringLiteral("升序"), order), "sq_px_u"));
  ol->addWidget(sq_px_d = named(new QRadioButton(QStringLiteral("降序"), order), "sq_px_d"));
  sq_px_u->setChecked(true);
  side->addWidget(relation);
  side->addWidget(order);

  hits_ = new CaseSearchModel(db_, this);
  // Told once per failed read; the rows are read again when next shown.
  connect(hits_, &CaseSearchModel::pageUnread, this, [this](const QString& reason) {
    platform::showMessage("检索结果无法读取,稍后将重新读取: " + reason.toStdString());
    hits_->retryUnread();
  });
  RzDBGrid1 = named(new QTableView(this), "RzDBGrid1");
  RzDBGrid1->setModel(hits_);
  RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(RzDBGrid1, 1);
  // Takes the parent's geometry so the dialog covers the window it was opened from.
  if (parent) setGeometry(parent->geometry());
}

void TPatientLstForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show runs a search, so the list fills on opening while later shows keep the
  // previous results and criteria.
  if (!shownOnce_) {
    shownOnce_ = true;
    RzToolButton4Click();
  }
}

CaseSearchCriteria TPatientLstForm::criteria() const {
  CaseSearchCriteria c;
  c.StudyID = textIf(check_DAid, sq_studuid->text());
  c.Name = textIf(check_name, sq_name->text());
  c.Sex = textIf(check_sex, sq_sex->currentText());
  // The range goes in as (min, max), exactly as the two spin boxes hold it, without reordering.
  if (check_age->isChecked()) c.Age = std::pair{sq_agemin->value(), sq_agemax->value()};
  c.MCOINo = textIf(check_menzhenno, sq_menzhenno->text());
  c.HospitalizedNo = textIf(check_zhuyuanno, sq_zhuyuanno->text());
  c.BedNo = textIf(check_chuangno, sq_bedno->text());
  c.Department = textIf(check_songjiankeshi, sq_songjiankeishi->currentText());
  c.ReferDoctor = textIf(check_shenqingdoc, sq_shenqingdoc->currentText());
  c.ApproveDoctor = textIf(check_jianchadoc, sq_jianchadoc->currentText());
  c.ReportDoctor = textIf(Check_Printer, SQ_ReportDoc->currentText());
  c.ReportTitle = textIf(Check_JianChaLeiXig, SQ_JianChaLeiXing->currentText());
  c.BodyPart = textIf(Check_JianChaBuWei, sq_jianchabuwei->text());
  c.Device = textIf(Check_YiQiXingHao, SQ_JianChaSheBei->currentText());
  c.Finding = textIf(check_NeiJingSuoJIan, sq_NeiJingSuoJian->text());
  c.Diagnosis = textIf(check_JingXiaZhenDuan, SQ_JingXiaZhenDuan->text());
  if (check_jianchadate->isChecked())
    c.StudyDate =
        std::pair{sq_jcdatemin->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                  sq_jcdatemax->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()};
  c.anyOf = sq_tj_or->isChecked();
  c.descending = sq_px_d->isChecked();
  return c;
}

void TPatientLstForm::RzToolButton4Click() {
  // Cleared first, so a rejected criterion or a failed search leaves an empty grid rather than old
  // hits.
  hits_->clear();
  CaseSearchQuery query = buildCaseSearchQuery(criteria());
  // A non-empty error from the builder stops the search before any database work.
  if (!query.error.empty()) return platform::showMessage(query.error);
  // A database that cannot be written now (read-only, or locked by another writer) is searched
  // in its stored texts: slower, as complete.
  if (!refreshSearchTexts(db_).succeeded())
    query = buildCaseSearchQuery(criteria(), FindingsSource::StoredTexts);
  const Result<void> found = hits_->search(query);
  if (!found.succeeded()) return platform::showMessage("病例检索失败: " + found.reason());
  // Selecting the first row gives open and delete a current row without a click.
  if (hits_->rowCount() > 0) RzDBGrid1->selectRow(0);
}

std::optional<CaseSearchModel::Case> TPatientLstForm::currentRow() const {
  const QModelIndex current = RzDBGrid1->currentIndex();
  if (!current.isValid()) return std::nullopt;
  std::optional<CaseSearchModel::Case> hit = hits_->caseAt(current.row());
  // An unread row is reported; any row not marked found, read or not, gives no row, so open and
  // delete do nothing.
  if (hit && !hit->read)
    platform::showMessage("病例记录无法读取: " + hits_->readFailure().toStdString());
  if (!hit || !hit->found) return std::nullopt;
  return hit;
}

QString TPatientLstForm::cell(const CaseSearchModel::Case& hit, const char* field) const {
  const int column = CaseSearchModel::columnOf(field);
  // An unknown field gives column -1 and an empty string; a column past the row's cells also gives
  // an empty string through QStringList::value.
  return column < 0 ? QString() : hit.cells.value(column);
}

void TPatientLstForm::RzToolButton1Click() {
  const std::optional<CaseSearchModel::Case> row = currentRow();
  if (!row) return;
  try {
    // All six keys are written into section config before the callback runs, because the callback
    // reloads the main window from this hand-over.
    platform::IniFile ini(std::filesystem::path(appPath_.toStdString()) / "config.ini");
    // Modality and StudyUID come from the Case itself, the rest from table cells, which are empty
    // for unknown fields.
    const std::pair<const char*, QString> keys[] = {
        {"PatientID", cell(*row, "PatientID")},
        {"PatientName", cell(*row, "Name")},
        {"Sex", cell(*row, "Sex")},
        {"Modality", row->modality},
        {"StudyDate", cell(*row, "StudyDate")},
        {"StudyUID", row->studyUid},
    };
    for (const auto& [key, value] : keys) ini.writeString("config", key, value.toStdString());
  } catch (const std::exception& e) {
    // An IniFile error keeps the dialog open and skips the callback, so the main window is not
    // reloaded from a partly written hand-over.
    return platform::showMessage(e.what());
  }
  if (openCaseFromConfig_) openCaseFromConfig_();
  hits_->clear();
  close();
}

void TPatientLstForm::RzToolButton2Click() {
  const std::optional<CaseSearchModel::Case> row = currentRow();
  if (!row) return;
  platform::Message box{"真的要删除〖" + cell(*row, "Name").toStdString() + "〗吗!",
                        "删除病人记录!", platform::MessageIcon::Warning,
                        platform::MessageButtons::YesNo};
  // Any answer but Yes, including a dismissed box, cancels.
  if (platform::messageSink().show(box) != platform::MessageAnswer::Yes) return;
  // The row goes first: a row that cannot be deleted (the database locked) keeps its case whole.
  // A folder another row still keeps is that case's and stays.
  CaseStore store(db_);
  const Result<bool> keptByOther = store.deleteCase(row->studyKey, row->reportFilePath);
  if (!keptByOther.succeeded()) {
    platform::showMessage("病例未删除,病例记录无法删除: " + keptByOther.reason());
    // Searching again shows what the database now holds.
    return RzToolButton4Click();
  }
  // The case folder as found from this program folder.
  const QString folder = resolveCaseFolder(row->reportFilePath, appPath_);
  // The folder is removed only when no other row keeps it, resolution found one and it exists as a
  // directory; a missing folder is skipped without a message.
  if (!*keptByOther && !folder.isEmpty() && QFileInfo(folder).isDir()) {
    const Result<bool> removed =
        deleteCaseFolder(folder, QDir(appPath_).filePath(QStringLiteral("RepImg")));
    if (!removed.succeeded())
      platform::showMessage("病例记录已删除,病例文件夹 " + folder.toStdString() +
                            " 未能全部删除: " + removed.reason());
    else if (!*removed)
      platform::showMessage("病例文件夹 " + folder.toStdString() +
                            " 不在图像目录中,未删除,只删除了病例记录!");
  }
  // Running the search again drops the deleted row from the grid.
  RzToolButton4Click();
}

void TPatientLstForm::RzToolButton7Click() {
  // Unticks every criterion box in the dialog; typed texts, dates and the relation and order
  // buttons keep their values.
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setChecked(false);
}

}  // namespace velmora::workstation::search
