#include "workstation/core/report_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

#include "core/message_sink.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/rtf_text.h"

namespace velmora::workstation {

namespace {

void message(const QString& text) { platform::showMessage(text.toStdString()); }

QString fileList(const QString& folder, const std::vector<int>& slotNumbers) {
  QStringList names;
  for (int n : slotNumbers) names << QDir::toNativeSeparators(slotFileName(folder, n));
  return names.join(QStringLiteral(", "));
}

// Writes `bytes` beside the file's target; commit() then replaces the target.
bool writeAside(QSaveFile& file, const QByteArray& bytes) {
  return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
         file.flush();
}

}  // namespace

ReportSession::ReportSession(QString appPath, const WorkstationSettings& settings, ReportView& view)
    : appPath_(std::move(appPath)), settings_(settings), view_(view) {
  if (!appPath_.endsWith('/')) appPath_ += '/';
}

QString ReportSession::handOverFile() const {
  return joinPath(appPath_, QString::fromLatin1(kHandOverFile));
}

void ReportSession::readHandOver() {
  studyInfo_ = readStudyInfo(handOverFile());
  for (const ReportFieldRule& rule : reportFieldRules())
    if (rule.handOver) view_.setField(rule.field, rule.handOver(studyInfo_));
}

void ReportSession::openCase(bool takeHandOverDate) {
  const QString uid = studyUid();
  if (OpenStudyRecord(uid)) LoadReport(uid);
  if (!takeHandOverDate || studyInfo_.StudyDate.isEmpty()) return;
  if (const auto date = parseStudyDate(studyInfo_.StudyDate))
    view_.setField(ReportField::StudyDate, formatDate(*date));
  else
    message(QStringLiteral("交接文件中的检查日期无法识别: %1,请核对检查日期!")
                .arg(studyInfo_.StudyDate));
}

void ReportSession::resetFields(bool newCase) {
  for (const ReportFieldRule& rule : reportFieldRules()) {
    if (newCase && !rule.newCase) continue;
    QString value = newCase ? QString::fromUtf8(rule.newCase) : QString();
    if (rule.save == SaveRule::Date) value = formatDate(QDate::currentDate());
    view_.setField(rule.field, value);
  }
}

void ReportSession::clearForReopen() {
  studyInfo_.clear();
  loadedTexts_.clear();
  ClearSlotImages();
  resetFields(false);
}

bool ReportSession::beginNewCase() {
  Result<void> written = clearConfigIni(handOverFile(), QDate::currentDate());
  if (written.succeeded()) {
    resetFields(true);
    written = writeNewCaseId(handOverFile(), generatedCaseId(QDateTime::currentDateTime()));
  }
  if (!written.succeeded()) {
    message(QStringLiteral("无法写入交接文件 %1,新病例未建立!")
                .arg(QDir::toNativeSeparators(handOverFile())));
    return false;
  }
  return true;
}

bool ReportSession::OpenStudyRecord(const QString& uid) {
  caseKey_ = 0;
  if (uid.isEmpty() || !store_) return false;
  const auto isTaken = [this](const QString& folder) {
    return store_->isCaseFolderUsed(folder).valueOr(false);
  };
  const Result<std::optional<CaseRow>> found = store_->findByStudyUid(uid);
  if (!found.succeeded()) {
    message(QStringLiteral("病例数据库无法读取: %1").arg(QString::fromStdString(found.reason())));
    return false;
  }
  if (const std::optional<CaseRow>& row = *found) {
    caseKey_ = row->studyKey;
    caseDir_ = resolveCaseFolder(row->ReportFilePath, appPath_);
    if (caseDir_.isEmpty()) {
      // A row without a folder gets one of its own, never the drive root.
      caseDir_ = newCaseFolder(appPath_, QDateTime::currentDateTime(), isTaken).path;
      (void)store_->updateColumns(row->studyKey, {{QStringLiteral("ReportFilePath"), caseDir_}});
    }
    ensureFolder(caseDir_);
    return true;
  }
  caseDir_ = newCaseFolder(appPath_, QDateTime::currentDateTime(), isTaken).path;
  if (const Result<qint64> key = store_->appendCase(uid, caseDir_); key.succeeded())
    caseKey_ = *key;
  else
    message(QStringLiteral("病例记录无法建立: %1").arg(QString::fromStdString(key.reason())));
  return false;
}

bool ReportSession::LoadReport(const QString& uid) {
  if (!store_) return false;
  const std::optional<CaseRow> row = store_->findByStudyUid(uid).valueOr(std::nullopt);
  if (!row) return false;
  caseKey_ = row->studyKey;
  loadedTexts_.clear();
  for (const ReportFieldRule& rule : reportFieldRules()) {
    if (!rule.load || !rule.column) continue;
    const QString* value = row->value(QString::fromLatin1(rule.column));
    if (!value) continue;
    if (rule.save == SaveRule::Rtf) {
      view_.setField(rule.field, readRtf(value->toStdString()).plainText());
      if (looksLikeRtf(value->toStdString()))
        loadedTexts_[rule.field] = {caseKey_, *value, view_.field(rule.field)};
    } else if (value->isEmpty()) {
      continue;
    } else if (rule.save == SaveRule::Date) {
      if (const auto date = parseStudyDate(*value)) view_.setField(rule.field, formatDate(*date));
    } else {
      view_.setField(rule.field, *value);
    }
  }
  caseDir_ = resolveCaseFolder(row->ReportFilePath, appPath_);
  unreadable_.clear();
  if (!caseDir_.isEmpty() && QFileInfo(caseDir_).isDir()) LoadSlotImages(caseDir_);
  return true;
}

void ReportSession::LoadSlotImages(const QString& folder) {
  std::vector<int> failed;
  for (int n = 1; n <= kSlotCount; ++n) {
    const QString name = slotFileName(folder, n);
    if (!QFileInfo(name).isFile()) continue;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || !view_.setSlotPicture(n, file.readAll()))
      failed.push_back(n);
  }
  if (folder == caseDir_)
    for (int n : failed) unreadable_.insert(n);
  if (!failed.empty())
    message(QStringLiteral("以下报告图片无法读取,已保留原文件,不会被删除或覆盖: %1")
                .arg(fileList(folder, failed)));
}

void ReportSession::ClearSlotImages() {
  for (int n = 1; n <= kSlotCount; ++n) view_.clearSlot(n);
}

std::vector<int> ReportSession::keptUnreadable() const {
  std::vector<int> out;
  for (int n : unreadable_)
    if (QFileInfo::exists(slotFileName(caseDir_, n))) out.push_back(n);
  return out;
}

bool ReportSession::SaveSlotImage(int slot) {
  if (slot < 1 || slot > kSlotCount || caseDir_.isEmpty() || !view_.hasSlotPicture(slot))
    return true;
  const QString name = slotFileName(caseDir_, slot);
  if (unreadable_.count(slot) && QFileInfo::exists(name)) {
    message(QStringLiteral("报告图片 %1 无法读取,为保留原文件,未放入新图片!")
                .arg(QDir::toNativeSeparators(name)));
    return false;
  }
  QSaveFile file(name);
  if (!writeAside(file, view_.slotBitmap(slot)) || !file.commit()) {
    message(QStringLiteral("报告图片 %1 无法写入病例文件夹!").arg(QDir::toNativeSeparators(name)));
    return false;
  }
  return true;
}

ReportSession::SlotSave ReportSession::SaveSlotImages(QString* reportFormat) {
  std::array<bool, kSlotCount> filled{};
  for (int n = 1; n <= kSlotCount; ++n)
    filled[static_cast<size_t>(n - 1)] = view_.hasSlotPicture(n);
  const SlotSavePlan plan = planSlotSave(filled, settings_.paper);
  if (const auto kept = keptUnreadable(); !kept.empty()) {
    message(QStringLiteral("以下报告图片无法读取,已保留原文件,本次未保存报告图片: %1")
                .arg(fileList(caseDir_, kept)));
    return SlotSave::Kept;
  }
  // The slots before a gap are written all the same.
  const int written = plan.firstGap ? plan.firstGap - 1 : plan.filledCount;
  // Every file is written aside first; the old files are replaced only when all were written.
  std::vector<std::unique_ptr<QSaveFile>> files;
  for (int n = 1; n <= written; ++n) {
    const QString name = slotFileName(caseDir_, n);
    auto file = std::make_unique<QSaveFile>(name);
    if (caseDir_.isEmpty() || !writeAside(*file, view_.slotBitmap(n))) {
      message(QStringLiteral("报告图片 %1 无法写入病例文件夹,报告未保存!")
                  .arg(QDir::toNativeSeparators(name)));
      return SlotSave::Failed;
    }
    files.push_back(std::move(file));
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!files[i]->commit()) {
      message(QStringLiteral("报告图片 %1 无法写入病例文件夹,报告未保存!")
                  .arg(QDir::toNativeSeparators(files[i]->fileName())));
      return SlotSave::Failed;
    }
  if (plan.firstGap) {
    message(slotGapMessage(plan.firstGap));
    return SlotSave::Kept;
  }
  for (int m = plan.filledCount + 1; m <= kSlotCount; ++m) {
    const QString name = slotFileName(caseDir_, m);
    if (QFileInfo::exists(name) && !QFile::remove(name)) {
      message(
          QStringLiteral("报告图片 %1 无法删除,报告未保存!").arg(QDir::toNativeSeparators(name)));
      return SlotSave::Failed;
    }
  }
  *reportFormat = plan.reportFormat;
  return SlotSave::Saved;
}

bool ReportSession::save() {
  const int points = view_.textPointSize();
  const auto valueOf = [&](ReportField field) {
    const QString text = view_.field(field);
    if (field != ReportField::Finding && field != ReportField::Diagnosis) return text;
    const auto loaded = loadedTexts_.find(field);
    if (loaded != loadedTexts_.end() && loaded->second.caseKey == caseKey_ &&
        loaded->second.shown == text)
      return loaded->second.stored;
    return QString::fromStdString(writeRtf(text, points));
  };
  const QString uid = studyUid();
  if (!store_ || uid.isEmpty() || (OpenStudyRecord(uid), caseKey_ == 0)) {
    message(QStringLiteral("当前没有打开的病例,报告未保存!"));
    return false;
  }
  ColumnValues columns;
  if (!studyInfo_.StudyUID.isEmpty())
    columns.emplace_back(QStringLiteral("StudyUID"), studyInfo_.StudyUID);
  for (auto& column : reportFieldColumns(valueOf)) columns.push_back(std::move(column));
  columns.emplace_back(QStringLiteral("ReportDate"), formatDate(QDate::currentDate()));
  columns.emplace_back(QStringLiteral("Modality"),
                       studyInfo_.Modality.isEmpty() ? QStringLiteral("ct") : studyInfo_.Modality);
  QString format;
  const SlotSave images = SaveSlotImages(&format);
  if (images == SlotSave::Failed) return false;
  if (!format.isEmpty()) columns.emplace_back(QStringLiteral("RptFmt"), format);
  if (const Result<void> saved = store_->updateColumns(caseKey_, columns); !saved.succeeded()) {
    message(QStringLiteral("报告未保存: %1").arg(QString::fromStdString(saved.reason())));
    return false;
  }
  return images == SlotSave::Saved;
}

}  // namespace velmora::workstation
