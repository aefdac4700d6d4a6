#pragma once
// TPatientLstForm "病例检索": the cases of table `study` that match the ticked criteria; opens a
// case in the main window (through the study hand-over) or deletes it with its case folder.

#include <QDialog>
#include <QSqlDatabase>
#include <functional>
#include <vector>

#include "case_search_model.h"
#include "case_search_query.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableView;
class QToolButton;

namespace velmora::workstation::search {

class TPatientLstForm : public QDialog {
  Q_OBJECT
 public:
  // `appPath`: the program folder (config.ini, RepImg/); `openCaseFromConfig` reloads the main
  // window from the hand-over.
  TPatientLstForm(QSqlDatabase db, QString appPath, std::function<void()> openCaseFromConfig,
                  QWidget* parent = nullptr);

  // The criteria as ticked and typed.
  CaseSearchCriteria criteria() const;

  void RzToolButton4Click();  // "查询"
  void RzToolButton1Click();  // "打开"
  void RzToolButton2Click();  // "删除"
  void RzToolButton7Click();  // "清除查询条件"

  QTableView* grid() const { return RzDBGrid1; }
  CaseSearchModel* hits() const { return hits_; }
  int rowCount() const { return hits_->rowCount(); }

  // Controls, named as the window names them.
  QCheckBox *check_DAid, *check_name, *check_sex, *check_age, *check_menzhenno, *check_zhuyuanno,
      *check_chuangno, *check_songjiankeshi, *check_shenqingdoc, *check_jianchadoc, *Check_Printer,
      *Check_JianChaLeiXig, *Check_JianChaBuWei, *Check_YiQiXingHao, *check_NeiJingSuoJIan,
      *check_JingXiaZhenDuan, *check_jianchadate;
  QLineEdit *sq_studuid, *sq_name, *sq_menzhenno, *sq_zhuyuanno, *sq_bedno, *sq_jianchabuwei,
      *sq_NeiJingSuoJian, *SQ_JingXiaZhenDuan;
  QComboBox *sq_sex, *sq_songjiankeishi, *sq_shenqingdoc, *sq_jianchadoc, *SQ_ReportDoc,
      *SQ_JianChaLeiXing, *SQ_JianChaSheBei;
  QSpinBox *sq_agemin, *sq_agemax;
  QDateEdit *sq_jcdatemin, *sq_jcdatemax;
  QRadioButton *sq_tj_and, *sq_tj_or, *sq_px_u, *sq_px_d;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<CaseSearchModel::Case> currentRow() const;
  QString cell(const CaseSearchModel::Case& hit, const char* field) const;

  QSqlDatabase db_;
  QString appPath_;
  std::function<void()> openCaseFromConfig_;
  CaseSearchModel* hits_ = nullptr;
  QTableView* RzDBGrid1 = nullptr;
  bool shownOnce_ = false;
};

// Deletes `folder` with everything in it when it lies inside `repImg` (both resolved); false
// when it lies elsewhere (then nothing is touched). A folder that is gone counts as deleted; what
// cannot be removed stays, and the failure says why.
Result<bool> deleteCaseFolder(const QString& folder, const QString& repImg);

}  // namespace velmora::workstation::search
