/*
 * Carries one case through the report workstation. The hand-over is read into the fields, openCase
 * finds or creates the case row and folder and loads the stored report, and save writes the fields
 * and slot images back through saveCase. All field work goes through the reportFieldRules table
 * and the ReportView interface, so the same code runs against the window or a test view.
 * OpenStudyRecord sets caseKey_, caseDir_, storedFolder_, folderMade_ and pendingSave_, which
 * LoadReport, planImages and save then read; save calls OpenStudyRecord itself first.
 */
#include "workstation/core/report_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "core/atomic_file.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/rtf_reader.h"
#include "workstation/core/rtf_text.h"

namespace velmora::workstation {

namespace {

// Native separators, because the list ends up in a message shown to the user.
QString fileList(const QString& folder, const std::vector<int>& slotNumbers) {
  QStringList names;
  for (int n : slotNumbers) names << QDir::toNativeSeparators(slotFileName(folder, n));
  return names.join(QStringLiteral(", "));
}

// Shared by openCase and save, so a lost save is announced with the same words in both places.
constexpr char kLostSupersededAtNextSave[] = ",再次保存报告将以新保存的报告为准!";

// Replaces the file with `bytes` in one step (written beside it, flushed, renamed over it).
bool replaceFile(const QString& name, const QByteArray& bytes) {
  platform::AtomicFileWriter file;
  // Empty bytes count as failure before any file is touched. The && chain stops at the first
  // failing step, so commit runs only after a complete write.
  return !bytes.isEmpty() && file.open(QFile::encodeName(name).toStdString()) &&
         file.write(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size()))) &&
         file.commit();
}

}  // namespace

ReportSession::ReportSession(QString appPath, const WorkstationSettings& settings, ReportView& view)
    : appPath_(std::move(appPath)), settings_(settings), view_(view) {
  // From here on appPath_ always ends in '/'.
  if (!appPath_.endsWith('/')) appPath_ += '/';
}

QString ReportSession::handOverFile() const {
  return joinPath(appPath_, QString::fromLatin1(kHandOverFile));
}

void ReportSession::readHandOver() {
  studyInfo_ = readStudyInfo(handOverFile());
  // Only fields that have a handOver getter are overwritten; the others keep what they show.
  for (const ReportFieldRule& rule : reportFieldRules())
    if (rule.handOver) view_.setField(rule.field, rule.handOver(studyInfo_));
}

// The record is opened, and a pending save finished, before the report loads. The hand-over date
// is applied after the load, so it overrides the stored date. Any failure reasons are put in front
// of the other notices.
Result<QStringList> ReportSession::openCase(bool takeHandOverDate) {
  const QString uid = studyUid();
  QStringList notices;
  const Result<bool> opened = OpenStudyRecord(uid);
  // Starts as a success, so a case that is never loaded does not count as a failed load.
  Result<bool> loaded = false;
  // caseKey_ is 0 when there is no UID or no store, and nothing is loaded then.
  if (opened.succeeded() && caseKey_ != 0) {
    if (!pendingSave_.succeeded()) {
      // A save the open could not finish is told here, yet the case stays open. The suffix says
      // whether the next save supersedes it or the next open tries again.
      notices << QString::fromStdString(pendingSave_.reason()) +
                     (pendingLost_ ? QString::fromUtf8(kLostSupersededAtNextSave)
                                   : QStringLiteral(",将在下次打开病例时再试!"));
      // Marks the lost save as already told, so the next save() supersedes it instead of refusing
      // once more.
      if (pendingLost_) lostToldFor_ = caseKey_;
    }
    // *opened is false for a row just created, which has no report to load yet.
    if (*opened) loaded = LoadReport(uid, &notices);
  }
  if (takeHandOverDate && !studyInfo_.StudyDate.isEmpty()) {
    // An unreadable hand-over date leaves the loaded date in the field and only adds a notice.
    if (const auto date = parseStudyDate(studyInfo_.StudyDate))
      view_.setField(ReportField::StudyDate, formatDate(*date));
    else
      notices << QStringLiteral("交接文件中的检查日期无法识别: %1,请核对检查日期!")
                     .arg(studyInfo_.StudyDate);
  }
  // Prepending loaded's reason and then opened's puts opened's reason first.
  for (const std::string& reason : {loaded.reason(), opened.reason()})
    if (!reason.empty()) notices.prepend(QString::fromStdString(reason));
  // Either failure returns every notice as one newline-joined text; a success can still carry
  // notices.
  if (!opened.succeeded() || !loaded.succeeded())
    return failure(notices.join(QLatin1Char('\n')).toStdString());
  return notices;
}

void ReportSession::resetFields(bool newCase) {
  // With newCase, rows whose newCase is nullptr are skipped and keep their text; without it every
  // field is emptied. A Date-rule field gets today in both cases, so after a reopen StudyDate
  // shows today rather than nothing.
  for (const ReportFieldRule& rule : reportFieldRules()) {
    if (newCase && !rule.newCase) continue;
    QString value = newCase ? QString::fromUtf8(rule.newCase) : QString();
    if (rule.save == SaveRule::Date) value = formatDate(QDate::currentDate());
    view_.setField(rule.field, value);
  }
}

void ReportSession::clearForReopen() {
  studyInfo_.clear();
  // Dropping loadedTexts_ stops the previous case's stored RTF from being written back.
  loadedTexts_.clear();
  ClearSlotImages();
  resetFields(false);
}

Result<void> ReportSession::beginNewCase() {
  // The fields are reset and the ID written only after clearing succeeds, so a failed clear leaves
  // the fields untouched. Both failures give the same message naming the hand-over file; the
  // IniFile reason is not passed on.
  Result<void> written = clearConfigIni(handOverFile(), QDate::currentDate());
  if (written.succeeded()) {
    resetFields(true);
    written = writeNewCaseId(handOverFile(), generatedCaseId(QDateTime::currentDateTime()));
  }
  if (!written.succeeded())
    return failure(QStringLiteral("无法写入交接文件 %1,新病例未建立!")
                       .arg(QDir::toNativeSeparators(handOverFile()))
                       .toStdString());
  return {};
}

Result<bool> ReportSession::OpenStudyRecord(const QString& uid) {
  // caseKey_, folderMade_ and pendingSave_ are reset first, so an early return leaves no state of
  // the previous case looking current. An existing row whose folder cannot be used gets a new
  // folder stored in ReportFilePath. With no row, a folder is made, a row is appended with that
  // folder, and the row is read back by key.
  const qint64 previous = caseKey_;
  caseKey_ = 0;
  folderMade_ = false;
  pendingSave_ = {};
  // A missing UID or store gives success with false, and caseKey_ stays 0.
  if (uid.isEmpty() || !store_) return false;
  // Lets makeCaseFolder pass over folder names that another row already uses.
  const auto isTaken = [this](const QString& folder) { return store_->isCaseFolderUsed(folder); };
  const auto unreadable = [](const std::string& reason) {
    return failure("病例数据库无法读取: " + reason);
  };
  const Result<std::optional<CaseRow>> found = store_->findByStudyUid(uid);
  if (!found.succeeded()) return unreadable(found.reason());
  bool existing = true;
  if (const std::optional<CaseRow>& row = *found) {
    storedFolder_ = row->ReportFilePath;
    caseDir_ = ownCaseFolder(storedFolder_, appPath_);
    if (caseDir_.isEmpty()) {
      // A row without a usable folder gets one of its own, never the drive root.
      const Result<NewCaseFolder> made =
          makeCaseFolder(appPath_, QDateTime::currentDateTime(), isTaken);
      if (!made.succeeded()) return unreadable(made.reason());
      const Result<void> kept =
          store_->updateColumns(row->studyKey, {{QStringLiteral("ReportFilePath"), made->path}});
      if (!kept.succeeded()) {
        // Only a folder this call created is removed, and QDir::rmdir removes only an empty
        // directory.
        if (made->made) QDir().rmdir(made->path);
        return failure("病例记录无法更新: " + kept.reason());
      }
      caseDir_ = storedFolder_ = made->path;
      folderMade_ = made->made;
    }
    caseKey_ = row->studyKey;
  } else {
    existing = false;
    caseDir_.clear();
    // The folder is made before the row names it: no other case can be given it meanwhile.
    const Result<NewCaseFolder> made =
        makeCaseFolder(appPath_, QDateTime::currentDateTime(), isTaken);
    if (!made.succeeded()) return unreadable(made.reason());
    const Result<qint64> key = store_->appendCase(uid, made->path);
    if (!key.succeeded()) {
      if (made->made) QDir().rmdir(made->path);
      return failure("病例记录无法建立: " + key.reason());
    }
    caseKey_ = *key;
    caseDir_ = storedFolder_ = made->path;
    folderMade_ = made->made;
    // Another workstation may have made the row a moment before: its folder is the case's.
    const Result<std::optional<CaseRow>> theirs = store_->findByKey(caseKey_);
    if (!theirs.succeeded()) return unreadable(theirs.reason());
    // When the row read back holds another path, the folder just made is removed and the case
    // takes the stored folder if ownCaseFolder resolves it. Otherwise caseDir_ keeps the path just
    // made, and folderMade_ is false.
    if (*theirs && (*theirs)->ReportFilePath != made->path) {
      if (made->made) QDir().rmdir(made->path);
      folderMade_ = false;
      const QString own = ownCaseFolder((*theirs)->ReportFilePath, appPath_);
      if (!own.isEmpty()) {
        storedFolder_ = (*theirs)->ReportFilePath;
        caseDir_ = own;
      }
    }
  }
  // Moving to a different case drops an unreadable stored date kept from the previous one.
  if (caseKey_ != previous) keptStudyDate_.reset();
  // A save cut short is finished before any folder is made: a folder missing for a moment (a
  // share not mounted yet) keeps its record instead of getting an empty one.
  if (existing) pendingSave_ = finishCaseSave(*store_, caseKey_, caseDir_, &pendingLost_);
  // The folder is created only once the pending save is settled. folderMade_ turns true only if
  // this line creates it, unless it was already set above.
  if (pendingSave_.succeeded() && !folderMade_)
    folderMade_ = !QFileInfo(caseDir_).isDir() && ensureFolder(caseDir_);
  return existing;
}

// The row is read again by UID. Each loadable column is applied through the table: Rtf columns
// always, as plain text plus shifts, and other columns only when not empty. An unparseable date is
// kept in keptStudyDate_ while the field keeps what it showed.
Result<bool> ReportSession::LoadReport(const QString& uid, QStringList* notices) {
  if (!store_) return false;
  const Result<std::optional<CaseRow>> found = store_->findByStudyUid(uid);
  if (!found.succeeded()) return failure("病例数据库无法读取: " + found.reason());
  const std::optional<CaseRow>& row = *found;
  if (!row) return false;
  caseKey_ = row->studyKey;
  keptStudyDate_.reset();
  loadedTexts_.clear();
  for (const ReportFieldRule& rule : reportFieldRules()) {
    if (!rule.load || !rule.column) continue;
    const QString* value = row->value(QString::fromLatin1(rule.column));
    if (!value) continue;
    if (rule.save == SaveRule::Rtf) {
      const RtfText text = readRtf(value->toStdString());
      view_.setField(rule.field, text.plainText());
      view_.setFieldShifts(rule.field, text.shifts);
      // Only genuine RTF is remembered, together with what the view shows after the set. While the
      // text is unchanged, save writes the stored bytes back; plain stored text is turned into RTF
      // at the next save.
      if (isRtfText(value->toStdString()))
        loadedTexts_[rule.field] = {caseKey_, *value, view_.field(rule.field),
                                    view_.fieldShifts(rule.field)};
    } else if (value->isEmpty()) {
      continue;
    } else if (rule.save == SaveRule::Date) {
      if (const auto date = parseStudyDate(*value)) {
        view_.setField(rule.field, formatDate(*date));
      } else {
        keptStudyDate_ = *value;
        if (notices)
          *notices << QStringLiteral("病例记录中的检查日期无法识别: %1,已保留原值,请核对检查日期!")
                          .arg(*value);
      }
    } else {
      view_.setField(rule.field, *value);
    }
  }
  // shownStudyDate_ is what the field shows now; save compares against it to tell whether the date
  // was edited.
  if (keptStudyDate_) shownStudyDate_ = view_.field(ReportField::StudyDate);
  storedFolder_ = row->ReportFilePath;
  caseDir_ = ownCaseFolder(storedFolder_, appPath_);
  // For this case's folder, unreadable_ is filled again by LoadSlotImages below.
  unreadable_.clear();
  // A case whose folder is not here yet shows the pictures where the row says they are; they are
  // written here when the report is saved.
  QString source = caseDir_;
  const auto holdsReportImages = [](const QString& folder) {
    for (int n = 1; n <= kSlotCount; ++n)
      if (QFileInfo::exists(slotFileName(folder, n))) return true;
    return false;
  };
  // Pictures come from the stored folder only when ours is new or missing, differs from the stored
  // path, and holds no rpt file, and the stored folder exists.
  const bool oursIsNew = folderMade_ || !QFileInfo(caseDir_).isDir();
  if (oursIsNew && !isSameFolder(storedFolder_, caseDir_) && QFileInfo(storedFolder_).isDir() &&
      !holdsReportImages(caseDir_))
    source = storedFolder_;
  // Image failures become notices; the report still counts as loaded.
  if (!source.isEmpty() && QFileInfo(source).isDir())
    if (const Result<void> images = LoadSlotImages(source); !images.succeeded() && notices)
      *notices << QString::fromStdString(images.reason());
  return true;
}

Result<void> ReportSession::LoadSlotImages(const QString& folder) {
  // A missing slot file is skipped without comment. A file that cannot be opened, or that the view
  // rejects as a picture, is listed.
  std::vector<int> failed;
  for (int n = 1; n <= kSlotCount; ++n) {
    const QString name = slotFileName(folder, n);
    if (!QFileInfo(name).isFile()) continue;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || !view_.setSlotPicture(n, file.readAll()))
      failed.push_back(n);
  }
  // Failures are recorded only for the open case's own folder, because only those files are later
  // protected from being overwritten.
  if (folder == caseDir_)
    for (int n : failed) unreadable_.insert(n);
  if (!failed.empty())
    return failure(QStringLiteral("以下报告图片无法读取,已保留原文件,不会被删除或覆盖: %1")
                       .arg(fileList(folder, failed))
                       .toStdString());
  return {};
}

void ReportSession::ClearSlotImages() {
  for (int n = 1; n <= kSlotCount; ++n) view_.clearSlot(n);
}

// A slot drops out once its file is gone, so removing the unreadable file lets image saves go
// ahead again.
std::vector<int> ReportSession::keptUnreadable() const {
  std::vector<int> out;
  for (int n : unreadable_)
    if (QFileInfo::exists(slotFileName(caseDir_, n))) out.push_back(n);
  return out;
}

Result<void> ReportSession::SaveSlotImage(int slot) {
  // Returns success without writing for a slot outside 1..6, no case folder, or an empty slot.
  if (slot < 1 || slot > kSlotCount || caseDir_.isEmpty() || !view_.hasSlotPicture(slot)) return {};
  const QString name = slotFileName(caseDir_, slot);
  // While a file that failed to load still exists, it is never overwritten.
  if (unreadable_.count(slot) && QFileInfo::exists(name))
    return failure(QStringLiteral("报告图片 %1 无法读取,为保留原文件,未放入新图片!")
                       .arg(QDir::toNativeSeparators(name))
                       .toStdString());
  if (!replaceFile(name, view_.slotBitmap(slot)))
    return failure(QStringLiteral("报告图片 %1 无法写入病例文件夹!")
                       .arg(QDir::toNativeSeparators(name))
                       .toStdString());
  return {};
}

ReportSession::SlotPlan ReportSession::planImages(CaseSave* save, QString* reportFormat,
                                                  QString* message) const {
  std::array<bool, kSlotCount> filled{};
  // filled[n-1] holds slot n.
  for (int n = 1; n <= kSlotCount; ++n)
    filled[static_cast<size_t>(n - 1)] = view_.hasSlotPicture(n);
  const SlotSavePlan plan = planSlotSave(filled, settings_.paper);
  // Kept unreadable files take precedence over every other plan: no image is added and RptFmt is
  // left out.
  if (const auto kept = keptUnreadable(); !kept.empty()) {
    *message = QStringLiteral("以下报告图片无法读取,已保留原文件,本次未保存报告图片: %1")
                   .arg(fileList(caseDir_, kept));
    return SlotPlan::Kept;
  }
  // The slots before a gap are written all the same; nothing is deleted then.
  const int written = plan.firstGap ? plan.firstGap - 1 : plan.filledCount;
  for (int n = 1; n <= written; ++n) save->images.push_back(view_.slotBitmap(n));
  if (plan.firstGap) {
    *message = slotGapMessage(plan.firstGap);
    return SlotPlan::Gap;
  }
  // Files from slot K+1 on are to be removed, e.g. K=2 gives 3; with all six filled it is 0.
  save->removeFrom = plan.filledCount < kSlotCount ? plan.filledCount + 1 : 0;
  *reportFormat = plan.reportFormat;
  return SlotPlan::Write;
}

void ReportSession::dropFolderMadeNow() {
  // Only a folder this open made that holds nothing, hidden and system entries included, is
  // removed; folderMade_ is cleared either way.
  if (folderMade_ &&
      QDir(caseDir_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    QDir().rmdir(caseDir_);
  folderMade_ = false;
}

// The record is opened again before writing so the case state matches the shown UID. Every later
// failure goes through failed(), which removes a folder this open made if it is still empty.
Result<void> ReportSession::save() {
  const int points = view_.textPointSize();
  // Finding and Diagnosis go back as the stored RTF when the case, plain text and shifts all equal
  // what was shown at load. Otherwise they are rebuilt from the plain text at the view's point
  // size.
  const auto valueOf = [&](ReportField field) {
    const QString text = view_.field(field);
    if (field != ReportField::Finding && field != ReportField::Diagnosis) return text;
    const QList<TextShift> shifts = view_.fieldShifts(field);
    const auto loaded = loadedTexts_.find(field);
    if (loaded != loadedTexts_.end() && loaded->second.caseKey == caseKey_ &&
        loaded->second.shown == text && loaded->second.shownShifts == shifts)
      return loaded->second.stored;
    return QString::fromStdString(writeRtf(text, points, shifts));
  };
  const Failure noCase = failure("当前没有打开的病例,报告未保存!");
  const QString uid = studyUid();
  if (!store_ || uid.isEmpty()) return noCase;
  if (const Result<bool> opened = OpenStudyRecord(uid); !opened.succeeded())
    return Failure{opened.reason()};
  if (caseKey_ == 0) return noCase;
  const auto failed = [this](const std::string& reason) {
    dropFolderMadeNow();
    return failure(reason);
  };
  // saveCase finishes an earlier save itself; one the open could not finish is told here. One
  // whose images are lost is told once; the save after that supersedes it.
  LostImages lost = LostImages::Refuse;
  // An ordinary unfinished save refuses every save. A lost-images failure refuses once per case,
  // possibly already told by openCase; after that the save passes Supersede to saveCase.
  if (!pendingSave_.succeeded()) {
    if (!pendingLost_) return failed("报告未保存: " + pendingSave_.reason() + "!");
    if (lostToldFor_ != caseKey_) {
      lostToldFor_ = caseKey_;
      return failed("报告未保存: " + pendingSave_.reason() + kLostSupersededAtNextSave);
    }
    lost = LostImages::Supersede;
  }
  CaseSave save;
  // StudyUID is taken from the hand-over rather than the label, and is skipped when the hand-over
  // has none.
  if (!studyInfo_.StudyUID.isEmpty())
    save.columns.emplace_back(QStringLiteral("StudyUID"), studyInfo_.StudyUID);
  for (auto& column : reportFieldColumns(valueOf)) {
    // A stored date the program cannot read stays while the shown date is left as loaded.
    if (keptStudyDate_ && column.first == QLatin1String("StudyDate") &&
        column.second == shownStudyDate_)
      continue;
    save.columns.push_back(std::move(column));
  }
  // ReportDate is always today, and Modality falls back to "ct" when the hand-over has none.
  save.columns.emplace_back(QStringLiteral("ReportDate"), formatDate(QDate::currentDate()));
  save.columns.emplace_back(QStringLiteral("Modality"), studyInfo_.Modality.isEmpty()
                                                            ? QStringLiteral("ct")
                                                            : studyInfo_.Modality);
  // The row follows the case into this program folder's RepImg.
  if (!isSameFolder(storedFolder_, caseDir_))
    save.columns.emplace_back(QStringLiteral("ReportFilePath"), caseDir_);
  QString format, message;
  const SlotPlan plan = planImages(&save, &format, &message);
  // RptFmt is among the columns only under the Write plan.
  if (!format.isEmpty()) save.columns.emplace_back(QStringLiteral("RptFmt"), format);
  // An empty bitmap aborts before saveCase, naming slot i+1; slotBitmap gives empty bytes when a
  // picture cannot be encoded.
  for (std::size_t i = 0; i < save.images.size(); ++i)
    if (save.images[i].isEmpty())
      return failed(
          QStringLiteral("报告图片 %1 无法写入病例文件夹,报告未保存!")
              .arg(QDir::toNativeSeparators(slotFileName(caseDir_, static_cast<int>(i) + 1)))
              .toStdString());
  if (const Result<void> saved = saveCase(*store_, caseKey_, caseDir_, save, lost);
      !saved.succeeded())
    return failed(saved.reason());
  // After success the row's path equals caseDir_, and the folder belongs to a saved case, so it is
  // no longer dropped.
  folderMade_ = false;
  storedFolder_ = caseDir_;
  // Gap and Kept report a failure even though the row was saved; the text is the one planImages
  // chose.
  if (plan != SlotPlan::Write) return failure(message.toStdString());
  return {};
}

}  // namespace velmora::workstation
