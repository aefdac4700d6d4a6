/*
 * Builds the inputs the print tests share: a filled-in case snapshot, BMP slot pictures and JPEG
 * files drawn with Qt, RTF shaped like a rich edit control's, and Word documents whose body is
 * replaced by a Python zipfile step. paragraphNotPrinted is the checking side, matching expected
 * findings against the text of a printed page. The LeakSanitizer hook at the end names
 * fontconfig's library as a leak to suppress.
 */
#include "print_fixture.h"

#include <QColor>
#include <QImage>
#include <cstdio>
#include <vector>

#include "core/gbk_text.h"
#include "temp_files.h"
#include "tool_runner.h"

namespace velmora::workstation::print::test {

CaseSnapshot sampleCase(const std::filesystem::path& caseDir) {
  CaseSnapshot s;
  s.StudyKey = 7;
  s.StudyUID = "1.2.840.99.1";
  s.Name = "张三";
  s.CName = "张三丰";
  s.PatientID = "P0001";
  s.Age = "45岁";
  s.Sex = "男";
  s.StudyID = "CT2026-88";
  s.StudyDate = "2026-12-13";
  s.ReferDoctor = "李医生";
  s.Department = "呼吸内科";
  s.BodyPart = "胸部";
  s.Method = "平扫";
  s.ReportDate = "2026-12-14";
  // Finding and Diagnosis hold RTF from richEditRtf rather than plain text, so printing them goes
  // through the RTF reader. Each '\n' becomes a separate paragraph.
  s.Finding = richEditRtf("右肺上叶见结节影，边界清楚。\n纵隔未见肿大淋巴结。");
  s.Diagnosis = richEditRtf("右肺上叶结节，建议随访。");
  s.ReportDoctor = "王五";
  s.ApproveDoctor = "赵六";
  s.ReportFilePath = caseDir.string();
  s.writeFolder = caseDir.string();
  s.ReportTitle = "CT检查报告单";
  s.HospitalizedNo = "ZY123";
  s.BedNo = "12床";
  s.Device = "CT-64";
  s.MCOINo = "BL456";
  s.RptFmt = "A4p0";
  s.Modality = "CT";
  return s;
}

void writeSlotPictures(const std::filesystem::path& caseDir, int count) {
  for (int n = 1; n <= count; ++n) {
    QImage image(64, 48, QImage::Format_RGB888);
    // The hue is n * 50 mod 360, so slots 1 to 7 each get a different fill colour.
    image.fill(QColor::fromHsv((n * 50) % 360, 200, 200));
    image.setPixelColor(n, n, Qt::black);  // no two pictures alike
    auto path = caseDir / ("rpt" + std::to_string(n) + ".bmp");
    image.save(QString::fromStdString(path.string()), "BMP");
  }
}

void writeJpeg(const std::filesystem::path& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  image.save(QString::fromStdString(path.string()), "JPG");
}

std::string sh(const std::string& s) { return velmora::test::quoted(s); }

std::string richEditRtf(const std::string& utf8Text) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{"
      "\\f0\\fnil\\fcharset134 "
      "\\'cb\\'ce\\'cc\\'e5;}}\n{\\*\\generator Msftedit "
      "5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 ";
  // The text is first converted to GBK, code page 936 as the header declares. Each byte at or
  // above 0x80 is written as a \'hh escape, so a two-byte character becomes two escapes. Other
  // bytes are written as they are, and '\n' becomes \par.
  std::string gbk = platform::utf8ToGbk(utf8Text);
  for (char c : gbk) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') {
      rtf += "\\par\n";
    } else if (u >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\'%02x", u);
      rtf += buf;
    } else {
      rtf += c;
    }
  }
  return rtf + "\\par\n}\n";
}

bool writeDocxWithBody(const std::filesystem::path& source, const std::filesystem::path& out,
                       const std::string& bodyXml) {
  // The new document.xml is written beside `out` under a suffixed name. The Python script then
  // copies every entry of `source` into `out`, putting that file's bytes in place of
  // word/document.xml.
  const std::filesystem::path xml = out.string() + ".document.xml";
  platform::test::writeBytes(
      xml,
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
          bodyXml + "<w:sectPr/></w:body></w:document>");
  // Success is read only from the script's exit code. Each path is quoted by sh as one shell word.
  return velmora::test::runTool(
             "/usr/bin/python3 -c \"import sys,zipfile\n"
             "zi=zipfile.ZipFile(sys.argv[1]); "
             "zo=zipfile.ZipFile(sys.argv[3],'w',zipfile.ZIP_DEFLATED)\n"
             "for i in zi.infolist(): zo.writestr(i.filename, open(sys.argv[2],'rb').read() "
             "if i.filename=='word/document.xml' else zi.read(i))\n"
             "zo.close()\" " +
             sh(source.string()) + " " + sh(xml.string()) + " " + sh(out.string()))
             .exitCode == 0;
}

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  // Starting with one empty part gives one more part than there are separators. For example,
  // "a\tb\t" splits into a, b and an empty last part, and empty text gives a single empty part.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

}  // namespace

std::string paragraphNotPrinted(const std::string& printed, const std::string& heading,
                                const std::string& plain) {
  std::vector<std::string> lines = split(printed, '\n');
  for (std::string& text : lines) std::erase(text, ' ');
  size_t line = 0;
  while (line < lines.size() && lines[line].find(heading) == std::string::npos) ++line;
  for (const std::string& paragraph : split(plain, '\n')) {
    std::vector<std::string> cells = split(paragraph, '\t');
    for (std::string& cell : cells) {
      // Four-byte UTF-8 sequences led by 0xF0 are cut out whole before comparing.
      for (size_t wide = cell.find('\xF0'); wide != std::string::npos; wide = cell.find('\xF0'))
        cell.erase(wide, 4);  // four UTF-8 bytes
      std::erase(cell, ' ');
    }
    // The lambda finds the cells in order on one line, searching for each one from where the
    // previous one ended. For example, cells a and b match "xaYb" but not "bxa".
    const auto holds = [&](const std::string& text) {
      size_t at = 0;
      for (const std::string& cell : cells) {
        at = text.find(cell, at);
        if (at == std::string::npos) return false;
        at += cell.size();
      }
      return true;
    };
    // Each paragraph is searched for from the line after the previous match, so two paragraphs are
    // never matched on the same line.
    ++line;
    while (line < lines.size() && !holds(lines[line])) ++line;
    if (line >= lines.size()) return paragraph;
  }
  return {};
}

}  // namespace velmora::workstation::print::test

// fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
