/*
 * Tests IniFile against a fixture written in GBK with CR LF line ends, comparing reads with
 * expected strings and the raw file bytes after a write with the fixture edited by hand. Lookups
 * of sections and keys ignore case, and the first of duplicate sections or keys wins. A write
 * replaces one line, adds a new key at the end of its section and a new section at the end of the
 * file, and keeps the file's own line ends. Lone CRs, raw bytes, random input, refused names and
 * unwritable paths are also covered.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <random>

#include "core/gbk_text.h"
#include "temp_dir.h"

namespace velmora::platform {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Written as the host writes it: GBK, CRLF.
std::string fixture() {
  // The lower-case [config] section and the DUP key exist only to be shadowed by earlier ones; the
  // second section holds the number cases, including one past the int32 range and INT32_MIN
  // itself.
  return utf8ToGbk(
      "; hand-over\r\n"
      "[Config]\r\n"
      "PatientName = 张三 \r\n"
      "Sex=\"F\"\r\n"
      "Empty=\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "list=a,b,c\r\n"
      "path=C:\\temp\\n\r\n"
      "\r\n"
      "[config]\r\n"
      "PatientName=other\r\n"
      "[脚踏开关]\r\n"
      "串口=COM3\r\n"
      "触发时间=300\r\n"
      "hex=$1F\r\n"
      "hx=0x10\r\n"
      "bad=12abc\r\n"
      "neg=-5\r\n"
      "big=99999999999\r\n"
      "min=-2147483648\r\n");
}

// Each test gets a fresh temporary folder with the fixture written into it before the test body
// runs.
class IniFileTest : public testing::Test {
 protected:
  void SetUp() override { writeBytes(file, fixture()); }
  TempDir dir;
  // dir is declared before file, so it is already constructed when this initializer builds the
  // path from it.
  std::filesystem::path file = dir / "config.ini";
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
  IniFile ini(file);
  // The "<default>" marker tells a missing entry from an empty one, and the last case shows that a
  // comment line is never taken as a section header.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"config", "patientname", "张三"},  // case-insensitive, blanks trimmed, first section wins
      {"CONFIG", "Sex", "F"},             // one pair of quotes removed
      {"Config", "Empty", ""},            // present but empty: not the default
      {"Config", "dup", "first"},         // first key wins
      {"Config", "list", "a,b,c"},        // no list splitting
      {"Config", "path", "C:\\temp\\n"},  // no unescaping
      {"脚踏开关", "串口", "COM3"},
      {"Config", "missing", "<default>"},
      {"missing", "Sex", "<default>"},
      {"; hand-over", "x", "<default>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected);
  }
  EXPECT_TRUE(ini.valueExists("CONFIG", "EMPTY"));
  EXPECT_FALSE(ini.valueExists("Config", "missing"));
  EXPECT_TRUE(ini.sectionExists("脚踏开关"));
  EXPECT_FALSE(ini.sectionExists("采集"));
  // Each section is listed once, under the spelling it first appears with, so the shadowed
  // [config] does not show up.
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Config", "脚踏开关"}));
  // Only the first matching section's keys come back, in file order and with their stored
  // spelling; DUP is left out as a duplicate of dup.
  EXPECT_EQ(ini.readSection("config"),
            (std::vector<std::string>{"PatientName", "Sex", "Empty", "dup", "list", "path"}));
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
  IniFile ini(file);
  // A leading $ or 0x reads as hexadecimal, so $1F gives 31 and 0x10 gives 16. Trailing letters, a
  // value past the int32 range and text that is not a number all give the default -1.
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {{"触发时间", 300}, {"hex", 31},  {"hx", 16},      {"bad", -1},       {"neg", -5},
               {"big", -1},       {"串口", -1}, {"missing", -1}, {"min", INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.readInteger("脚踏开关", c.key, -1), c.expected);
  }
  // A nonzero number such as -5 reads as true, while a value that is no number falls back to the
  // default passed in, as bad does with true.
  EXPECT_TRUE(ini.readBool("脚踏开关", "neg", false));
  EXPECT_FALSE(ini.readBool("脚踏开关", "missing", false));
  EXPECT_TRUE(ini.readBool("脚踏开关", "bad", true));
}

TEST_F(IniFileTest, WriteChangesOnlyItsLine) {
  IniFile ini(file);
  // The differently cased names find the existing line, which is rewritten as key=value with its
  // stored key spelling and without the old blanks; every other byte of the fixture stays as it
  // was.
  ini.writeString("CONFIG", "patientname", "李四");
  std::string expected = fixture();
  const std::string oldLine = utf8ToGbk("PatientName = 张三 ");
  expected.replace(expected.find(oldLine), oldLine.size(), utf8ToGbk("PatientName=李四"));
  EXPECT_EQ(readBytes(file), expected);
  EXPECT_EQ(ini.readString("config", "PatientName", ""), "李四");
}

TEST_F(IniFileTest, NewKeysGoToTheEndOfTheirSectionNewSectionsToTheEndOfTheFile) {
  IniFile ini(file);
  ini.writeInteger("config", "Age", 42);
  ini.writeBool("采集", "on", true);
  std::string expected = fixture();
  // The offset 16 is the length of "path=C:\temp\n" (14 bytes) plus CR LF, so Age=42 lands after
  // the first section's last key and before its blank line.
  expected.insert(expected.find("path=C:\\temp\\n\r\n") + 16, "Age=42\r\n");
  // true is stored as 1, and the new section gets GBK bytes and CR LF like the rest of the file.
  expected += utf8ToGbk("[采集]\r\non=1\r\n");
  EXPECT_EQ(readBytes(file), expected);
  EXPECT_EQ(ini.readInteger("Config", "age", 0), 42);
}

TEST_F(IniFileTest, ValueNeverSpansLines) {
  IniFile ini(file);
  // Each line break in the value, a CR LF pair counting as one, becomes one blank, so the injected
  // header stays text on the Sex line.
  ini.writeString("Config", "Sex", "M\r\n[evil]\nx=1\r");
  EXPECT_EQ(ini.readString("Config", "Sex", ""),
            "M [evil] x=1");  // blanks at the end are trimmed on reading
  EXPECT_FALSE(ini.sectionExists("evil"));
  // Names are refused rather than altered: a line break, '=' in a key, ']' in a section, an empty
  // key or a key starting with ';' would not parse back as the same entry.
  EXPECT_THROW(ini.writeString("Config", "a\nb", "1"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("Config", "a=b", "1"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("a]b", "k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("Config", "", "1"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("Config", ";k", "1"), std::invalid_argument);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  IniFile ini(file);
  ini.deleteKey("config", "DUP");  // the first "dup" goes; the second becomes visible
  EXPECT_EQ(ini.readString("Config", "dup", ""), "second");
  ini.eraseSection("CONFIG");
  // The duplicate section that was hidden behind the first now answers.
  EXPECT_EQ(ini.readString("config", "PatientName", ""), "other");
  EXPECT_EQ(ini.readString("脚踏开关", "串口", ""), "COM3");
  // Deleting a key or section that does not exist must not throw.
  ini.deleteKey("config", "missing");
  ini.eraseSection("missing");
}

TEST(IniFile, NewFileIsGbkWithCrLf) {
  TempDir dir;
  // The file does not exist yet, so reads answer the default and the first write creates it.
  IniFile ini(dir / "Vt220.cfd");
  EXPECT_EQ(ini.readString("脚踏开关", "串口", "COM1"), "COM1");
  ini.writeString("脚踏开关", "串口", "COM2");
  ini.writeString("视频", "名称", "€ and 😀");  // no GBK form for the emoji: explicit '?'
  EXPECT_EQ(readBytes(dir / "Vt220.cfd"),
            utf8ToGbk("[脚踏开关]\r\n串口=COM2\r\n[视频]\r\n名称=€ and ?\r\n"));
}

TEST(IniFile, KeepsLfEndingsAndUndecodableLines) {
  TempDir dir;
  // The raw= line's bytes must come back unchanged. The file's LF ends are kept, and the last
  // line, which had no line end, gains an LF before n=3 is appended.
  const std::string original = "[a]\nraw=\xFF\xFE\nk=1";
  writeBytes(dir / "x.ini", original);
  IniFile ini(dir / "x.ini");
  ini.writeString("a", "k", "2");
  ini.writeString("a", "n", "3");
  EXPECT_EQ(readBytes(dir / "x.ini"), "[a]\nraw=\xFF\xFE\nk=2\nn=3\n");
}

// A lone CR at the end of the file ends the last line, on reading and on writing.
TEST(IniFile, CrAtTheEndOfTheFileEndsTheLine) {
  TempDir dir;
  writeBytes(dir / "config.ini", "[config]\r\nSex=M\r");
  IniFile ini(dir / "config.ini");
  // The trailing lone CR ends the Sex line instead of becoming part of its value.
  EXPECT_EQ(ini.readString("config", "Sex", ""), "M");
  ini.writeString("config", "Sex", "F");
  EXPECT_EQ(readBytes(dir / "config.ini"), "[config]\r\nSex=F\r");
  ini.writeString("config", "PatientID", "D1");
  // Once a line follows, the Sex line ends in CR LF like the header, and the appended PatientID
  // line ends in CR LF too.
  EXPECT_EQ(readBytes(dir / "config.ini"), "[config]\r\nSex=F\r\nPatientID=D1\r\n");
  // A second IniFile on the same path reads the written bytes back.
  EXPECT_EQ(IniFile(dir / "config.ini").readString("config", "Sex", ""), "F");
}

// A lone CR ends a line anywhere (a hand-over written with CR line ends, a CR inside a CR LF
// file); a write keeps the file's own line ends.
TEST(IniFile, LoneCrEndsALineAnywhere) {
  // The third case adds CR-only empty lines and blanks around a value. The empty line after Sex
  // stays after the appended User line, because a new key follows the section's last key.
  struct Case {
    const char* bytes;
    const char* afterWrite;
  } cases[] = {
      {"[config]\rPatientID=P1\rStudyUID=1.2\rSex=M\r",
       "[config]\rPatientID=P1\rStudyUID=1.2\rSex=F\rUser=u\r"},
      {"[config]\r\nPatientID=P1\rStudyUID=1.2\r\nSex=M",
       "[config]\r\nPatientID=P1\rStudyUID=1.2\r\nSex=F\r\nUser=u\r\n"},
      {"\r\r[config]\r\rPatientID=P1\rStudyUID = 1.2 \r\rSex=M\r\r",
       "\r\r[config]\r\rPatientID=P1\rStudyUID = 1.2 \r\rSex=F\rUser=u\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    TempDir dir;
    writeBytes(dir / "config.ini", c.bytes);
    IniFile ini(dir / "config.ini");
    EXPECT_EQ(ini.readString("config", "PatientID", ""), "P1");
    EXPECT_EQ(ini.readString("config", "StudyUID", ""), "1.2");
    EXPECT_EQ(ini.readString("config", "Sex", ""), "M");
    ini.writeString("config", "Sex", "F");
    ini.writeString("config", "User", "u");
    EXPECT_EQ(readBytes(dir / "config.ini"), c.afterWrite);
  }
}

// A CR right before another line end is read as a blank and trimmed from the value. A file of
// nothing but CRs has no section, so the lookup answers the default.
TEST(IniFile, StrayCrsBeforeALineEndAreBlanks) {
  struct Case {
    const char* bytes;
    const char* sex;
  };
  for (const Case& c : {Case{"[config]\r\nSex=M\r\r\n", "M"}, Case{"[config]\r\r\nSex=M\r\r", "M"},
                        Case{"[config]\nSex = M \r\n", "M"}, Case{"\r", ""}, Case{"\r\r\r", ""}}) {
    TempDir dir;
    writeBytes(dir / "config.ini", c.bytes);
    EXPECT_EQ(IniFile(dir / "config.ini").readString("config", "Sex", ""), c.sex) << c.bytes;
  }
}

// One write fails because its parent is a regular file, the other because its folder does not
// exist.
TEST(IniFile, FailedWriteIsReportedAndLeavesNoFile) {
  TempDir dir;
  writeBytes(dir / "plain", "x");
  IniFile under(dir / "plain" / "config.ini");  // a "folder" that is a file: fails even as root
  EXPECT_THROW(under.writeString("config", "k", "v"), IniFileError);
  IniFile missing(dir / "no" / "config.ini");
  EXPECT_THROW(missing.writeString("config", "k", "v"), IniFileError);
  // Only plain remains in the folder, so neither failed write left a partial or temporary file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace velmora::platform

namespace velmora::platform {
namespace {

// Random bytes never crash the reader, and a write leaves every other byte where it was.
TEST(IniFile, RandomBytesSurviveAWrite) {
  // The fixed seed gives every run the same 200 inputs, each 0 to 199 bytes long, drawn from INI
  // syntax characters, line ends and high bytes.
  TempDir dir;
  std::mt19937 random(936);
  // sizeof alphabet - 1 leaves out the terminating NUL, so it is never drawn.
  const char alphabet[] = "[]=;\"' \t\r\nabcAB\x80\x81\xC4\xE3\xFF";
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = random() % 200; i > 0; --i) bytes += alphabet[random() % (sizeof alphabet - 1)];
    SCOPED_TRACE(testing::PrintToString(bytes));
    writeBytes(dir / "r.ini", bytes);
    IniFile ini(dir / "r.ini");
    // Reading every section's values first makes any parser crash show up before the write.
    for (const std::string& section : ini.readSections()) ini.readSectionValues(section);
    ini.writeString("velmora", "key", "value");
    std::string after = readBytes(dir / "r.ini");
    EXPECT_EQ(ini.readString("Velmora", "KEY", ""), "value");
    // Only appended: the old bytes are a prefix (plus a line end for a last line without one).
    std::string prefix = after.substr(0, bytes.size());
    EXPECT_EQ(prefix, bytes);
  }
}

}  // namespace
}  // namespace velmora::platform
