#pragma once
// The case road of the report workstation without widgets: reading the hand-over, finding or
// creating the case row and its folder, a new case, the report image slots, saving and loading
// the report. The main window builds the widgets and lends them to the session through
// `ReportView`; tests lend a plain one.

#include <QByteArray>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "workstation/core/case_store.h"
#include "workstation/core/hand_over.h"
#include "workstation/core/report_images.h"
#include "workstation/core/report_model.h"
#include "workstation/core/settings.h"

namespace velmora::workstation {

// What the session needs of the window.
class ReportView {
 public:
  virtual ~ReportView() = default;
  // A field's text; dates as yyyy-MM-dd, the report texts as plain text.
  virtual QString field(ReportField field) const = 0;
  virtual void setField(ReportField field, const QString& value) = 0;
  // Font size of the report texts, written into their RTF.
  virtual int textPointSize() const = 0;

  virtual bool hasSlotPicture(int slot) const = 0;
  // The slot's picture as a Windows bitmap; empty when it holds none or cannot be encoded.
  virtual QByteArray slotBitmap(int slot) const = 0;
  // Shows the picture held in `bytes`; false (the slot unchanged) when they are no picture.
  virtual bool setSlotPicture(int slot, const QByteArray& bytes) = 0;
  virtual void clearSlot(int slot) = 0;
};

class ReportSession {
 public:
  ReportSession(QString appPath, const WorkstationSettings& settings, ReportView& view);

  // The case database; nullptr while it is not connected.
  void setCaseStore(CaseStore* store) { store_ = store; }

  const QString& appPath() const { return appPath_; }
  QString handOverFile() const;
  const QString& caseDir() const { return caseDir_; }
  const VELMORASTUDYINFO2& studyInfo() const { return studyInfo_; }
  QString studyUid() const { return view_.field(ReportField::StudyUidLabel); }
  qint64 caseKey() const { return caseKey_; }

  // Reads the hand-over and shows it in the fields.
  void readHandOver();
  // Opens the case of the shown study UID (creating row and folder the first time) and loads its
  // report; with `takeHandOverDate` the hand-over's date then wins over the stored one (a date
  // that cannot be read is named in a message).
  void openCase(bool takeHandOverDate);
  // Reopening a case from the hand-over: every field and slot emptied first.
  void clearForReopen();
  // "新病例" up to the show sequence: resets the hand-over and the patient fields and writes the
  // generated ID. False after a message when the hand-over cannot be written.
  bool beginNewCase();
  // The patient fields as "新病例" leaves them.
  void ClearPatientFields() { resetFields(true); }

  bool OpenStudyRecord(const QString& uid);
  bool LoadReport(const QString& uid);
  // Saves the report: true when the row and every report image are on disk. False after one
  // message when no case is open, an image cannot be written (nothing is changed then), the
  // slots have a gap or unreadable report images are kept (the row is saved without RptFmt).
  bool save();

  // Writes slot N's file at the moment it is filled. False after a message when the file
  // cannot be written; true when written or when no case folder is open.
  bool SaveSlotImage(int slot);
  void LoadSlotImages(const QString& folder);
  void ClearSlotImages();

 private:
  enum class SlotSave { Saved, Kept, Failed };
  SlotSave SaveSlotImages(QString* reportFormat);
  // Report images of the open case that could not be read when it was opened and are still there.
  std::vector<int> keptUnreadable() const;
  void resetFields(bool newCase);

  QString appPath_;
  const WorkstationSettings& settings_;
  ReportView& view_;
  CaseStore* store_ = nullptr;
  QString caseDir_;
  VELMORASTUDYINFO2 studyInfo_;
  qint64 caseKey_ = 0;
  std::set<int> unreadable_;  // slots whose file could not be read at load
  // A report text as stored and as the window showed it when loaded: saved back as stored while
  // the text is left as it was, so what the reader could not map exactly is never rewritten.
  struct LoadedText {
    qint64 caseKey = 0;
    QString stored;
    QString shown;
  };
  std::map<ReportField, LoadedText> loadedTexts_;
};

}  // namespace velmora::workstation
