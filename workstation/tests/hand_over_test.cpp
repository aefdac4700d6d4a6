/*
 * Checks the hand-over file and case-folder rules. readStudyInfo reads the host's GBK config.ini
 * with any line-end style, any case of section and keys, trimmed values and stripped quotes, and a
 * missing file yields empty fields. Clearing, generating an id and writing it are run in that
 * order, and the result is checked by reading back and by decoding the bytes with iconv. Date
 * parsing, titles, sex choices, path building and makeCaseFolder's search for a free name are
 * table-driven.
 */
#include "workstation/core/hand_over.h"

#include <gtest/gtest.h>

#include "workstation/core/case_folders.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::test::writeBytes;

// Line ends as the host writes them (CR LF), as LF and as a lone CR (a hand-over written by
// another program): each reads the same.
TEST(HandOver, ReadsGbkFileWithLowerCaseKeysAndQuotes) {
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    // Printing the line end escaped makes a failure name which style broke.
    SCOPED_TRACE(testing::PrintToString(eol));
    TempDir dir;
    // 张三 in GBK is D5 C5 C8 FD.
    writeBytes(dir / "config.ini", "[CONFIG]" + eol + "patientid=P001" + eol +
                                       "patientname=\xD5\xC5\xC8\xFD" + eol + "sex=F" + eol +
                                       "Modality= CT " + eol + "StudyDate=20090423" + eol +
                                       "StudyUID=\"1.2.840.1\"" + eol +
                                       "ReferringPhysician=Li, Si" + eol + "Password=secret" + eol);
    auto info = readStudyInfo(qpath(dir / "config.ini"));
    EXPECT_EQ(info.PatientID, "P001");
    EXPECT_EQ(info.PatientName, "张三");
    EXPECT_EQ(info.Sex, "F");
    // The spaces around CT are trimmed away.
    EXPECT_EQ(info.Modality, "CT");
    EXPECT_EQ(info.StudyDate, "20090423");
    // Surrounding double quotes are stripped from the value.
    EXPECT_EQ(info.StudyUID, "1.2.840.1");
    // A comma stays inside the value and does not split it.
    EXPECT_EQ(info.ReferringPhysician, "Li, Si");
    // No key in the file fills Reserved, the extra Password key included, so it must read empty.
    EXPECT_EQ(info.Reserved, "");
  }
}

TEST(HandOver, MissingFileReadsEmpty) {
  TempDir dir;
  auto info = readStudyInfo(qpath(dir / "config.ini"));
  EXPECT_TRUE(info.StudyUID.isEmpty());
  EXPECT_TRUE(info.PatientName.isEmpty());
}

TEST(HandOver, ClearingWritesTodayAndTheNewIdInGbk) {
  VELMORA_REQUIRE_TOOLS("iconv");
  TempDir dir;
  writeBytes(dir / "config.ini",
             "[config]\r\nPatientName=\xD5\xC5\xC8\xFD\r\nTime=101010\r\nOther=\xC0\xEE\r\n");
  const QString ini = qpath(dir / "config.ini");
  // The date is passed in rather than taken from the clock, so the StudyDate written is fixed.
  ASSERT_TRUE(clearConfigIni(ini, QDate(2026, 3, 4)).succeeded());
  const QString id = generatedCaseId(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
  // The id is D followed by yyMMddhhmmss: 2026-03-04 05:06:07 gives D260304050607.
  EXPECT_EQ(id, "D260304050607");
  ASSERT_TRUE(writeNewCaseId(ini, id).succeeded());
  auto info = readStudyInfo(ini);
  EXPECT_EQ(info.PatientID, id);
  EXPECT_EQ(info.StudyUID, id);
  // Clearing empties PatientName but leaves Time as it was. StudyDate is written as yyyy-MM-dd.
  EXPECT_EQ(info.PatientName, "");
  EXPECT_EQ(info.StudyDate, "2026-03-04");
  EXPECT_EQ(info.Time, "101010");
  // Decoding with iconv shows the file is still GBK on disk, and that the untouched Other key kept
  // its bytes through the rewrite.
  auto decoded = velmora::test::runTool("iconv -f GBK -t UTF-8 " +
                                        velmora::test::quoted((dir / "config.ini").string()));
  EXPECT_EQ(decoded.exitCode, 0);
  EXPECT_NE(decoded.out.find("Other=李"), std::string::npos);
  EXPECT_NE(decoded.out.find("StudyDate=2026-03-04"), std::string::npos);
  EXPECT_NE(decoded.out.find("StudyUID=D260304050607"), std::string::npos);
}

// Accepted forms are eight digits, yyyy-MM-dd and yyyy/M/d, with surrounding spaces trimmed. Mixed
// separators, month 13, letters, empty text and day-first dotted text give no date.
TEST(HandOver, StudyDates) {
  struct Case {
    const char* text;
    QDate date;
  } cases[] = {{"20090423", {2009, 4, 23}},
               {"2009-04-23", {2009, 4, 23}},
               {"2009/4/3", {2009, 4, 3}},
               {" 20090423 ", {2009, 4, 23}},
               {"2009-4/23", {}},
               {"20091323", {}},
               {"abcdefgh", {}},
               {"", {}},
               {"23.04.2009", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parseStudyDate(c.text);
    // An invalid expected QDate means parsing must fail, and a valid one means it must succeed
    // with that date.
    EXPECT_EQ(parsed.has_value(), c.date.isValid());
    if (parsed) {
      EXPECT_EQ(*parsed, c.date);
    }
  }
  EXPECT_EQ(formatDate(QDate(2009, 4, 3)), "2009-04-03");
}

TEST(HandOver, TitlesTrimAndSex) {
  // The modality is trimmed of spaces and tabs before it prefixes the title. An empty modality
  // gives the bare title.
  EXPECT_EQ(reportTitleFor(" CT \t"), "CT检查报告单");
  EXPECT_EQ(reportTitleFor(""), "检查报告单");
  // Only ASCII whitespace and line ends are trimmed. Ideographic spaces U+3000 at either end are
  // kept.
  EXPECT_EQ(delphiTrim(QString::fromUtf16(u"\u3000肝\u3000 \r\n")),
            QString::fromUtf16(u"\u3000肝\u3000"));
  struct Case {
    const char* code;
    int index;
    const char* text;
  } cases[] = {{"F", 1, "女"}, {"M", 0, "男"}, {"f", -1, "f"},
               {"m", -1, "m"}, {"", -1, ""},   {"O", -1, "O"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto choice = sexChoice(c.code);
    EXPECT_EQ(choice.index, c.index);
    EXPECT_EQ(choice.text, QString::fromUtf8(c.text));
  }
}

TEST(CaseFolders, PathsAndNames) {
  // A trailing slash or backslash on the base becomes a single slash, and an empty base gives the
  // name alone.
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a\\", "b"), "/a/b");
  EXPECT_EQ(joinPath("", "b"), "b");
  // The folder name is yyyyMMddhhmmss of the time given.
  EXPECT_EQ(caseFolderName(QDateTime(QDate(2009, 4, 3), QTime(7, 8, 9))), "20090403070809");
  EXPECT_EQ(hostImagePath("/Store/", "1.2.3", "1.2.3.4", "1.2.3.4.5"),
            "/Store/1.2.3/1.2.3.4/1.2.3.4.5.dcm");
  EXPECT_EQ(hostImagePath("/app/RepImg/dcm", "1.2", "3", "4"), "/app/RepImg/dcm/1.2/3/4.dcm");
  // Each id must be a single path component: dot, dot-dot, empty text, or text with a slash or
  // backslash gives no path.
  for (const char* bad : {"..", "a/b", "a\\b", "", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hostImagePath("/s", bad, "1", "2"));
    EXPECT_FALSE(hostImagePath("/s", "1", bad, "2"));
    EXPECT_FALSE(hostImagePath("/s", "1", "2", bad));
  }
  // An embedded NUL character also gives no path.
  EXPECT_FALSE(hostImagePath("/s", "1", "2", QString("a") + QChar(0) + "b"));
}

// A new case folder is made once: a name a row keeps or a folder on disk holds is passed over.
TEST(CaseFolders, NewFolderIsMadeUnderAFreeName) {
  TempDir dir;
  const QString app = qpath(dir.path()) + '/';
  const QDateTime when(QDate(2009, 4, 3), QTime(7, 8, 9));
  // Without RepImg nothing is made; the first free name is the path all the same.
  const Result<NewCaseFolder> missing = makeCaseFolder(app, when, nullptr);
  ASSERT_TRUE(missing.succeeded());
  EXPECT_EQ(missing->path, app + "RepImg/20090403070809");
  EXPECT_FALSE(missing->made);
  EXPECT_FALSE(std::filesystem::exists(dir / "RepImg"));

  std::filesystem::create_directories(dir / "RepImg");
  const Result<NewCaseFolder> first = makeCaseFolder(app, when, nullptr);
  ASSERT_TRUE(first.succeeded());
  EXPECT_EQ(first->path, app + "RepImg/20090403070809");
  EXPECT_TRUE(first->made);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "RepImg/20090403070809"));
  // The folder is on disk now: the next case of that second gets another one.
  const Result<NewCaseFolder> second = makeCaseFolder(app, when, nullptr);
  ASSERT_TRUE(second.succeeded());
  // The name that follows the bare one is base_2. There is no _1.
  EXPECT_EQ(second->path, first->path + "_2");
  EXPECT_TRUE(second->made);
  // A name a row keeps is passed over though no folder holds it.
  const Result<NewCaseFolder> third = makeCaseFolder(
      app, when, [&](const QString& p) -> Result<bool> { return p == first->path + "_3"; });
  ASSERT_TRUE(third.succeeded());
  EXPECT_EQ(third->path, first->path + "_4");
  EXPECT_FALSE(std::filesystem::exists(dir / "RepImg/20090403070809_3"));
  // A failed check is a failure, never "free".
  const Result<NewCaseFolder> failed =
      makeCaseFolder(app, when, [](const QString&) -> Result<bool> { return failure("gone"); });
  // The check's failure reason comes back unchanged, and the search stops instead of taking the
  // name.
  EXPECT_EQ(failed.reason(), "gone");
}

}  // namespace
}  // namespace velmora::workstation::test
