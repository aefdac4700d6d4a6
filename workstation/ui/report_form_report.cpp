// The main window as the editor of the case row: lookup lists, saving and loading the report.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "core/message_sink.h"
#include "workstation/core/report_images.h"
#include "workstation/core/report_session.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {

namespace {

// Signals are blocked so refilling reaches no connected slot; the text shown before is set again
// after the items are replaced.
void fillCombo(QComboBox* combo, const QStringList& items) {
  QSignalBlocker block(combo);
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(items);
  combo->setCurrentText(text);
}

// Only items with no exact match are added, so a name repeated in items is added once, at its
// first place.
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

// Each lookup table fills its combos with its values in first-seen order without repeats; a failed
// query counts as empty through valueOr and leaves those combos as they were, and both report
// doctor combos get one list.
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
    const QStringList values = uniqueInOrder(caseStore_->lookupValues(table).valueOr({}));
    if (values.isEmpty()) continue;  // an empty table leaves the items as they are
    for (QComboBox* combo : combos) fillCombo(combo, values);
  }
}

// Clears the referring doctors, then fetches those of the department key found for the chosen
// department text; a failed lookup gives key 0, and the text stays empty so no doctor is
// preselected.
void TVelmoraReportForm::departmentChanged() {
  {
    QSignalBlocker block(w_.SonnJianyiShi_CmBx);
    w_.SonnJianyiShi_CmBx->clear();
    w_.SonnJianyiShi_CmBx->setCurrentText(QString());
  }
  if (!caseStore_) return;
  const qint64 skid = caseStore_->departmentKey(w_.SongJianPart_CmBx->currentText()).valueOr(0);
  addMissing(w_.SonnJianyiShi_CmBx, caseStore_->referringDoctors(skid).valueOr({}));
  setComboText(w_.SonnJianyiShi_CmBx, QString());
}

// The report fields bound to their widgets; the session reads and writes the window through it.
class TVelmoraReportForm::FormReportView : public ReportView {
 public:
  // Each ReportField indexes widgets_ by its enum value; an unlisted field stays null, and
  // qobject_cast of null gives null, so field() returns empty and setField does nothing for it.
  explicit FormReportView(const Widgets& w) : w_(w) {
    const std::pair<ReportField, QWidget*> bindings[] = {
        {ReportField::Name, w.PatientName_Edit},
        {ReportField::CName, w.Cname_edit},
        {ReportField::PatientIdLabel, w.L_pid},
        {ReportField::Age, w.Age_Edit},
        {ReportField::MCOINo, w.Binglihao_edit},
        {ReportField::Sex, w.Sex_Cmbx},
        {ReportField::StudyID, w.FangSheHao_Edit},
        {ReportField::HospitalizedNo, w.ZhuYuanNum_Edit},
        {ReportField::BedNo, w.BedNum_edit},
        {ReportField::StudyDate, w.StudyDate},
        {ReportField::ReferDoctor, w.SonnJianyiShi_CmBx},
        {ReportField::Department, w.SongJianPart_CmBx},
        {ReportField::BodyPart, w.JianChaBuWei_CmBx},
        {ReportField::Method, w.JianChaFa_CmBx},
        {ReportField::ReportDoctor, w.ReportDoctor_Cbx},
        {ReportField::Device, w.JianChaSheBei_Cmx},
        {ReportField::ApproveDoctor, w.ShenHeDoctor_cbx},
        {ReportField::ReportTitle, w.BaoGaoTitle_CmBx},
        {ReportField::Finding, w.jc_sj},
        {ReportField::Diagnosis, w.jc_jl},
        {ReportField::StudyUidLabel, w.L_studyid},
    };
    for (const auto& [field, widget] : bindings) widgets_[static_cast<size_t>(field)] = widget;
  }

  // The value is read according to the widget's type; a date goes through formatDate so it matches
  // what setField parses with kDateFormat.
  QString field(ReportField field) const override {
    QWidget* widget = widgets_[static_cast<size_t>(field)];
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* date = qobject_cast<QDateEdit*>(widget)) return formatDate(date->date());
    if (auto* text = qobject_cast<QTextEdit*>(widget)) return text->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
  }

  void setField(ReportField field, const QString& value) override {
    QWidget* widget = widgets_[static_cast<size_t>(field)];
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // Filling a field is no choice of the user: the referring doctors stay as they are.
      QSignalBlocker block(combo);
      // An exact item match is chosen by index; otherwise, and always for an empty value, the text
      // is set as it stands.
      const int item = value.isEmpty() ? -1 : combo->findText(value, Qt::MatchExactly);
      if (item >= 0)
        combo->setCurrentIndex(item);
      else
        combo->setCurrentText(value);
    } else if (auto* date = qobject_cast<QDateEdit*>(widget)) {
      // A value not in kDateFormat gives an invalid date and leaves the date edit unchanged.
      if (const QDate d = QDate::fromString(value, QString::fromLatin1(kDateFormat)); d.isValid())
        date->setDate(d);
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
      text->setPlainText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(value);
    }
  }

  // Walks every fragment of a text edit field and records superscript as shift 1 and subscript as
  // shift -1, as document position ranges; non-text fields give an empty list.
  QList<TextShift> fieldShifts(ReportField field) const override {
    QList<TextShift> out;
    auto* edit = qobject_cast<QTextEdit*>(widgets_[static_cast<size_t>(field)]);
    if (!edit) return out;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const auto align = fragment.charFormat().verticalAlignment();
        const int shift = align == QTextCharFormat::AlignSuperScript ? 1
                          : align == QTextCharFormat::AlignSubScript ? -1
                                                                     : 0;
        if (!shift) continue;
        const qsizetype begin = fragment.position();
        const qsizetype end = begin + fragment.length();
        // A range that starts where the last one ended with the same shift extends it: superscript
        // fragments 5..7 and 7..9 become one range 5..9 with shift 1.
        if (!out.isEmpty() && out.back().end == begin && out.back().shift == shift)
          out.back().end = end;
        else
          out.push_back({begin, end, shift});
      }
    return out;
  }

  // Each range is selected with a cursor and its vertical alignment merged in, so the other
  // character formatting of that text stays; non-text fields are skipped.
  void setFieldShifts(ReportField field, const QList<TextShift>& shifts) override {
    auto* edit = qobject_cast<QTextEdit*>(widgets_[static_cast<size_t>(field)]);
    if (!edit) return;
    for (const TextShift& s : shifts) {
      QTextCursor cursor(edit->document());
      cursor.setPosition(static_cast<int>(s.begin));
      cursor.setPosition(static_cast<int>(s.end), QTextCursor::KeepAnchor);
      QTextCharFormat format;
      format.setVerticalAlignment(s.shift > 0 ? QTextCharFormat::AlignSuperScript
                                              : QTextCharFormat::AlignSubScript);
      cursor.mergeCharFormat(format);
    }
  }

  // The point size comes from the findings edit alone.
  int textPointSize() const override { return w_.jc_sj->font().pointSize(); }

  bool hasSlotPicture(int slot) const override { return at(slot) && at(slot)->hasPicture(); }
  QByteArray slotBitmap(int slot) const override {
    return at(slot) ? bitmapBytes(at(slot)->picture()) : QByteArray();
  }
  // The bytes are decoded with the format detected from them; undecodable bytes or a slot outside
  // 1..kSlotCount return false and leave the slot as it was.
  bool setSlotPicture(int slot, const QByteArray& bytes) override {
    const QImage image = QImage::fromData(bytes);
    if (image.isNull() || !at(slot)) return false;
    at(slot)->setPicture(image);
    return true;
  }
  void clearSlot(int slot) override {
    if (at(slot)) at(slot)->clearPicture();
  }

 private:
  // Maps slot numbers 1..kSlotCount to the form's slots, nullptr otherwise, so every slot method
  // here is a no-op out of range.
  ReportSlot* at(int slot) const {
    return slot >= 1 && slot <= kSlotCount ? w_.reportSlots[static_cast<size_t>(slot - 1)]
                                           : nullptr;
  }
  // Holds a reference, so the form's widget set must outlive the view.
  const Widgets& w_;
  std::array<QWidget*, static_cast<size_t>(ReportField::StudyUidLabel) + 1> widgets_{};
};

// The session is built around a reference to the view, and the view is moved into reportView_ only
// afterwards, so the view must live as long as the session.
void TVelmoraReportForm::bindReportFields() {
  auto view = std::make_unique<FormReportView>(w_);
  session_ = std::make_unique<ReportSession>(AppPath, settings_, *view);
  reportView_ = std::move(view);
}

bool TVelmoraReportForm::saveReport() {
  const Result<void> saved = session_->save();
  if (!saved.succeeded()) platform::showMessage(saved.reason());
  return saved.succeeded();
}

// A failure reason is shown ahead of any notices the session gathered; the result is false on
// failure, otherwise the session's own answer.
bool TVelmoraReportForm::LoadReport(const QString& uid) {
  QStringList notices;
  const Result<bool> loaded = session_->LoadReport(uid, &notices);
  if (!loaded.succeeded()) notices.prepend(QString::fromStdString(loaded.reason()));
  for (const QString& notice : notices) platform::showMessage(notice.toStdString());
  return loaded.valueOr(false);
}

}  // namespace velmora::workstation
