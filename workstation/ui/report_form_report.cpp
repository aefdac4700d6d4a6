// The main window as the editor of the case row: lookup lists, saving and loading the report.
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "core/message_sink.h"
#include "workstation/core/report_model.h"
#include "workstation/core/rtf_text.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {

namespace {

void fillCombo(QComboBox* combo, const QStringList& items) {
  QSignalBlocker block(combo);
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(items);
  combo->setCurrentText(text);
}

void addMissing(QComboBox* combo, const QStringList& items) {
  QSignalBlocker block(combo);
  for (const QString& item : items)
    if (combo->findText(item, Qt::MatchExactly) < 0) combo->addItem(item);
}

void setComboText(QComboBox* combo, const QString& text) {
  QSignalBlocker block(combo);
  combo->setCurrentText(text);
}

}  // namespace

void TVelmoraReportForm::LoadDictionaries() {
  if (!caseStore_) return;
  const std::pair<LookupTable, std::vector<QComboBox*>> lists[] = {
      {LookupTable::Departments, {w_.SongJianPart_CmBx}},
      {LookupTable::BodyParts, {w_.JianChaBuWei_CmBx}},
      {LookupTable::Methods, {w_.JianChaFa_CmBx}},
      {LookupTable::Titles, {w_.BaoGaoTitle_CmBx}},
      {LookupTable::ReportDoctors, {w_.ReportDoctor_Cbx, w_.ShenHeDoctor_cbx}},
  };
  for (const auto& [table, combos] : lists) {
    const QStringList values = uniqueInOrder(caseStore_->lookupValues(table));
    if (values.isEmpty()) continue;  // an empty table leaves the items as they are
    for (QComboBox* combo : combos) fillCombo(combo, values);
  }
}

void TVelmoraReportForm::departmentChanged() {
  {
    QSignalBlocker block(w_.SonnJianyiShi_CmBx);
    w_.SonnJianyiShi_CmBx->clear();
    w_.SonnJianyiShi_CmBx->setCurrentText(QString());
  }
  if (!caseStore_) return;
  const qint64 skid = caseStore_->departmentKey(w_.SongJianPart_CmBx->currentText());
  addMissing(w_.SonnJianyiShi_CmBx, caseStore_->referringDoctors(skid));
  setComboText(w_.SonnJianyiShi_CmBx, QString());
}

bool TVelmoraReportForm::saveReport() {
  const std::string finding = writeRtf(w_.jc_sj->toPlainText(), w_.jc_sj->font().pointSize());
  const std::string diagnosis = writeRtf(w_.jc_jl->toPlainText(), w_.jc_jl->font().pointSize());
  OpenStudyRecord(w_.L_studyid->text());
  if (!caseStore_ || currentCaseKey_ == 0) return false;

  ReportForm form;
  form.studyUid = StudyInfo.StudyUID;
  form.name = w_.PatientName_Edit->text();
  form.cname = w_.Cname_edit->text();
  form.patientId = w_.L_pid->text();
  form.age = w_.Age_Edit->text();
  form.mcoiNo = w_.Binglihao_edit->text();
  form.sex = w_.Sex_Cmbx->currentText();
  form.studyId = w_.FangSheHao_Edit->text();
  form.hospitalizedNo = w_.ZhuYuanNum_Edit->text();
  form.bedNo = w_.BedNum_edit->text();
  form.studyDate = w_.StudyDate->date();
  form.referDoctor = w_.SonnJianyiShi_CmBx->currentText();
  form.department = w_.SongJianPart_CmBx->currentText();
  form.bodyPart = w_.JianChaBuWei_CmBx->currentText();
  form.method = w_.JianChaFa_CmBx->currentText();
  form.reportDoctor = w_.ReportDoctor_Cbx->currentText();
  form.device = w_.JianChaSheBei_Cmx->currentText();
  form.approveDoctor = w_.ShenHeDoctor_cbx->currentText();
  form.reportTitle = w_.BaoGaoTitle_CmBx->currentText();
  form.modality = StudyInfo.Modality;
  form.finding = QString::fromStdString(finding);
  form.diagnosis = QString::fromStdString(diagnosis);
  form.reportDate = QDate::currentDate();

  const std::optional<QString> format = SaveSlotImages();
  if (format) form.reportFormat = *format;
  if (!caseStore_->updateColumns(currentCaseKey_, reportColumns(form))) {
    platform::showMessage(caseStore_->lastError().toStdString());
    return false;
  }
  return format.has_value();
}

bool TVelmoraReportForm::LoadReport(const QString& uid) {
  if (!caseStore_) return false;
  const auto row = caseStore_->findByStudyUid(uid);
  if (!row) return false;
  currentCaseKey_ = row->studyKey;
  const std::pair<const QString*, QLineEdit*> edits[] = {
      {&row->Name, w_.PatientName_Edit},     {&row->CName, w_.Cname_edit},
      {&row->Age, w_.Age_Edit},              {&row->MCOINo, w_.Binglihao_edit},
      {&row->StudyID, w_.FangSheHao_Edit},   {&row->HospitalizedNo, w_.ZhuYuanNum_Edit},
      {&row->BedNo, w_.BedNum_edit},
  };
  for (const auto& [value, edit] : edits)
    if (!value->isEmpty()) edit->setText(*value);
  if (!row->Sex.isEmpty()) setComboText(w_.Sex_Cmbx, row->Sex);
  if (!row->StudyDate.isEmpty())
    if (const auto date = parseStudyDate(row->StudyDate)) w_.StudyDate->setDate(*date);
  const std::pair<const QString*, QComboBox*> combos[] = {
      {&row->ReferDoctor, w_.SonnJianyiShi_CmBx}, {&row->Department, w_.SongJianPart_CmBx},
      {&row->BodyPart, w_.JianChaBuWei_CmBx},     {&row->Method, w_.JianChaFa_CmBx},
      {&row->ReportDoctor, w_.ReportDoctor_Cbx},  {&row->Device, w_.JianChaSheBei_Cmx},
      {&row->ApproveDoctor, w_.ShenHeDoctor_cbx}, {&row->ReportTitle, w_.BaoGaoTitle_CmBx},
  };
  for (const auto& [value, combo] : combos)
    if (!value->isEmpty()) setComboText(combo, *value);
  w_.jc_sj->setPlainText(readRtf(row->Finding.toStdString()).plainText());
  w_.jc_jl->setPlainText(readRtf(row->Diagnosis.toStdString()).plainText());
  CaseDir = row->ReportFilePath;
  if (!CaseDir.isEmpty() && QFileInfo(CaseDir).isDir()) LoadSlotImages(CaseDir);
  return true;
}

}  // namespace velmora::workstation
