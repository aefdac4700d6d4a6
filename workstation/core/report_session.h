#pragma once
// The case road of the report workstation without widgets: reading the hand-over, finding or
// creating the case row and its folder, a new case, the report image slots, saving and loading
// the report. The main window builds the widgets and lends them to the session through
// `ReportView`; tests lend a plain one.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "workstation/core/case_save.h"
#include "workstation/core/case_store.h"
#include "workstation/core/hand_over.h"
#include "workstation/core/report_images.h"
#include "workstation/core/report_model.h"
#include "workstation/core/rtf_text.h"
#include "workstation/core/settings.h"

namespace velmora::workstation {

// What the session needs of the window.
class ReportView {
 public:
  virtual ~ReportView() = default;
  // A field's text; dates as yyyy-MM-dd, the report texts as plain text.
  virtual QString field(ReportField field) const = 0;
  virtual void setField(ReportField field, const QString& value) = 0;
  // The raised and lowered stretches of a report text (over its plain text); a view that shows
  // none keeps none.
  virtual QList<TextShift> fieldShifts(ReportField) const { return {}; }
  virtual void setFieldShifts(ReportField, const QList<TextShift>&) {}
  // Font size of the report texts, written into their RTF.
  virtual int textPointSize() const = 0;

  virtual bool hasSlotPicture(int slot) const = 0;
  // The slot's picture as a Windows bitmap; empty when it holds none or cannot be encoded.
  virtual QByteArray slotBitmap(int slot) const = 0;
  // Shows the picture held in `bytes`; false (the slot unchanged) when they are no picture.
  virtual bool setSlotPicture(int slot, const QByteArray& bytes) = 0;
  virtual void clearSlot(int slot) = 0;
};

// Each step answers platform::Result: a failure's text is the one message the window shows.
// Opening a case answers, besides, what it has to tell although the case is open (a stored
// value or report image the program cannot read, kept as it is).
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
  // Opens the case of the shown study UID (creating row and folder the first time, finishing a
  // save cut short) and loads its report; with `takeHandOverDate` the hand-over's date then wins
  // over the stored one. The value: the notices to show; a failure: the case is not open.
  Result<QStringList> openCase(bool takeHandOverDate);
  // Reopening a case from the hand-over: every field and slot emptied first.
  void clearForReopen();
  // "新病例" up to the show sequence: resets the hand-over and the patient fields and writes the
  // generated ID. Fails when the hand-over cannot be written.
  Result<void> beginNewCase();
  // The patient fields as "新病例" leaves them.
  void ClearPatientFields() { resetFields(true); }

  // True when an existing row was found, false when a new one was made (or no UID, no database).
  // The case folder of a new row is made once the row holds its path.
  Result<bool> OpenStudyRecord(const QString& uid);
  // False when the UID has no row. What was kept unread is added to `notices`.
  Result<bool> LoadReport(const QString& uid, QStringList* notices = nullptr);
  // Saves the report as one step (case_save.h). Succeeds when the row and every report image are
  // on disk. Fails when no case is open or the row or an image cannot be written (nothing is
  // changed then, and a case folder this save made is gone again), and when the slots have a gap
  // or unreadable report images are kept (the row is saved without RptFmt).
  Result<void> save();

  // Writes slot N's file at the moment it is filled. Succeeds when written or when no case folder
  // is open.
  Result<void> SaveSlotImage(int slot);
  // Fills the slots from the folder's report images; fails naming those that cannot be read.
  Result<void> LoadSlotImages(const QString& folder);
  void ClearSlotImages();

 private:
  enum class SlotPlan { Write, Gap, Kept };
  SlotPlan planImages(CaseSave* save, QString* reportFormat, QString* message) const;
  // Report images of the open case that could not be read when it was opened and are still there.
  std::vector<int> keptUnreadable() const;
  void resetFields(bool newCase);
  // The open case's folder goes again when this step made it and it is still empty.
  void dropFolderMadeNow();

  QString appPath_;
  const WorkstationSettings& settings_;
  ReportView& view_;
  CaseStore* store_ = nullptr;
  QString caseDir_;
  QString storedFolder_;      // the row's ReportFilePath as stored
  bool folderMade_ = false;   // the last OpenStudyRecord made the case folder
  Result<void> pendingSave_;  // the last OpenStudyRecord's finishing of a save cut short
  bool pendingLost_ = false;  // it failed because that save's report images are lost
  qint64 lostToldFor_ = 0;    // the case whose lost save was told: its next save supersedes it
  VELMORASTUDYINFO2 studyInfo_;
  qint64 caseKey_ = 0;
  std::set<int> unreadable_;  // slots whose file could not be read at load
  // A stored study date that could not be read, and the date shown after loading: a save keeps
  // the stored text while the shown date is not changed.
  std::optional<QString> keptStudyDate_;
  QString shownStudyDate_;
  // A report text as stored and as the window showed it when loaded: saved back as stored while
  // the text is left as it was, so what the reader could not map exactly is never rewritten.
  struct LoadedText {
    qint64 caseKey = 0;
    QString stored;
    QString shown;
    QList<TextShift> shownShifts;
  };
  std::map<ReportField, LoadedText> loadedTexts_;
};

}  // namespace velmora::workstation
