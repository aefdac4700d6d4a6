/*
 * Reads and rewrites the study hand-over INI file shared by the host and the workstation, and
 * holds the small text rules built on it: case IDs, study dates, report titles and sex codes.
 * readStudyInfo fills a VELMORASTUDYINFO2 from the "config" section one key at a time. A new case
 * calls the two writers in order: clearConfigIni empties the patient keys and stamps today, then
 * writeNewCaseId stores the generated ID. Dates are accepted in three forms, and formatDate writes
 * them back as yyyy-MM-dd.
 */
#include "workstation/core/hand_over.h"

#include <QRegularExpression>
#include <exception>

#include "core/ini_file.h"

namespace velmora::workstation {

namespace {

// QString::toStdString yields UTF-8, so every value written below reaches IniFile as UTF-8 bytes.
std::string u8(const QString& s) { return s.toStdString(); }

}  // namespace

VELMORASTUDYINFO2 readStudyInfo(const QString& iniFile) {
  VELMORASTUDYINFO2 info;
  const platform::IniFile ini(iniFile.toStdString());
  // Each key is read under its own catch, so one failing read gives "" for that key and the
  // remaining keys are still tried.
  const auto read = [&](const char* key) -> QString {
    try {
      return QString::fromStdString(ini.readString(kHandOverSection, key, ""));
    } catch (const std::exception&) {
      return {};  // unreadable file or bytes that are not GBK
    }
  };
  info.PatientID = read("PatientID");
  info.PatientName = read("PatientName");
  info.Sex = read("Sex");
  info.AccessionNo = read("AccessionNo");
  info.Modality = read("Modality");
  info.StudyDate = read("StudyDate");
  info.Time = read("Time");
  info.StudyDescription = read("StudyDescription");
  info.ReferringPhysician = read("ReferringPhysician");
  info.ReadingPhysician = read("ReadingPhysician");
  info.StudyUID = read("StudyUID");
  info.User = read("User");
  // Reserved and Flag are never read here and keep their defaults: empty and 0.
  return info;
}

Result<void> clearConfigIni(const QString& iniFile, const QDate& today) {
  // Only platform::IniFileError becomes a failure carrying its text; other exception types pass on
  // to the caller.
  try {
    platform::IniFile ini(iniFile.toStdString());
    // Time is not in this list, so it keeps its value; StudyDate is overwritten with today instead
    // of being emptied.
    for (const char* key :
         {"PatientID", "PatientName", "Sex", "Modality", "StudyUID", "StudyDescription",
          "ReferringPhysician", "ReadingPhysician", "User", "Password", "AccessionNo"})
      ini.writeString(kHandOverSection, key, "");
    ini.writeString(kHandOverSection, "StudyDate", u8(formatDate(today)));
  } catch (const platform::IniFileError& e) {
    return failure(e.what());
  }
  return {};
}

// The same ID goes into both keys, so a case begun without a host study has a study UID equal to
// its patient ID.
Result<void> writeNewCaseId(const QString& iniFile, const QString& id) {
  try {
    platform::IniFile ini(iniFile.toStdString());
    ini.writeString(kHandOverSection, "PatientID", u8(id));
    ini.writeString(kHandOverSection, "StudyUID", u8(id));
  } catch (const platform::IniFileError& e) {
    return failure(e.what());
  }
  return {};
}

// Always 13 characters, "D" and twelve digits; two IDs made within the same second are equal.
QString generatedCaseId(const QDateTime& when) {
  return QStringLiteral("D") + when.toString(QStringLiteral("yyMMddHHmmss"));
}

// Year, month and day go to QDate, which builds an invalid date for impossible values such as
// month 13. That invalid date becomes nullopt, just as text matching neither pattern does.
std::optional<QDate> parseStudyDate(const QString& text) {
  static const QRegularExpression kCompact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
  // The \2 backreference requires both separators to be the same character, so a text mixing '-'
  // and '/' does not match.
  static const QRegularExpression kSeparated(
      QStringLiteral("^(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})$"));
  const QString t = text.trimmed();
  QDate date;
  if (auto m = kCompact.match(t); m.hasMatch())
    date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  else if (auto s = kSeparated.match(t); s.hasMatch())
    date = QDate(s.captured(1).toInt(), s.captured(3).toInt(), s.captured(4).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString formatDate(const QDate& date) { return date.toString(QString::fromLatin1(kDateFormat)); }

// Unlike QString::trimmed, this strips every code unit up to 0x20, control characters included,
// and nothing above. For example "\t CT \r" gives "CT", while a full-width space (U+3000) stays.
QString delphiTrim(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text.at(begin).unicode() <= 0x20) ++begin;
  while (end > begin && text.at(end - 1).unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

QString reportTitleFor(const QString& modality) {
  return delphiTrim(modality) + QStringLiteral("检查报告单");
}

SexChoice sexChoice(const QString& code) {
  // The comparison is exact and case-sensitive: "m" or "M " falls through to index -1 and is shown
  // unchanged.
  if (code == QLatin1String("M")) return {0, QStringLiteral("男")};
  if (code == QLatin1String("F")) return {1, QStringLiteral("女")};
  return {-1, code};
}

}  // namespace velmora::workstation
