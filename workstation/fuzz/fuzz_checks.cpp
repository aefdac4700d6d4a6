/*
 * Fuzz checks that feed arbitrary bytes to the RTF reader and writer, the Word template filler,
 * the report layout parser and the hand-over INI reader and writer. Each check aborts with a
 * message when a property fails. Every check compares routes that must agree: raw RTF against the
 * same bytes with their characters escaped, text read, written and read again, and a file against
 * its LF-only form. Checks that write files share one scratch folder that is emptied on each call,
 * so two calls at once would clear each other's files.
 */
#include "fuzz_checks.h"

#include <zip.h>

#include <QString>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>

#include "core/ini_file.h"
#include "docx_filler.h"
#include "report_layout.h"
#include "temp_files.h"
#include "workstation/core/hand_over.h"
#include "workstation/core/rtf_reader.h"
#include "workstation/core/rtf_text.h"

namespace velmora::workstation::fuzz {
namespace {

namespace fs = std::filesystem;

// It aborts rather than throwing, so the fuzzer records the input as a crash.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A scratch folder of this process, emptied for each input.
fs::path scratch() {
  // The static folder is made once per process. Errors while emptying it are ignored through ec.
  static const platform::test::TempDir folder(fs::temp_directory_path(), "velmora-fuzz-");
  const fs::path& dir = folder.path();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  return dir;
}

void writeFile(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// What our writer keeps of a text: no control characters but tab and line break.
QString writable(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c == '\t' || c == '\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7f)) out += c;
  return out;
}

// A package with `documentXml` as its document part.
bool writePackage(const fs::path& path, const std::string& documentXml) {
  int error = 0;
  // ZIP_TRUNCATE replaces a package left over from an earlier input.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  static const std::string types =
      "<?xml version=\"1.0\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
      "PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::pair<const char*, const std::string*> parts[] = {{"[Content_Types].xml", &types},
                                                              {"word/document.xml", &documentXml}};
  for (const auto& [name, bytes] : parts) {
    // The last argument 0 tells libzip not to free the buffer, so both strings must live until
    // zip_close. One is static and the other is the caller's.
    zip_source_t* source = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
    if (!source || zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) < 0) {
      // After a failed add the source still belongs to the caller and is freed here. zip_discard
      // drops the archive without writing it.
      zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

std::optional<std::string> readPart(zip_t* zip, const char* name) {
  zip_stat_t st;
  if (zip_stat(zip, name, 0, &st) != 0) return std::nullopt;
  zip_file_t* f = zip_fopen_index(zip, st.index, 0);
  if (!f) return std::nullopt;
  std::string bytes(st.size, '\0');
  const zip_int64_t n = zip_fread(f, bytes.data(), st.size);
  zip_fclose(f);
  // A short read counts as a missing part rather than returning partial bytes.
  if (n != static_cast<zip_int64_t>(st.size)) return std::nullopt;
  return bytes;
}

// The code pages whose bytes below 0x80 are ASCII characters of their own; CP1258's decoder joins
// a letter and the combining mark after it. A document that may use another reads no further
// check.
bool asciiCodePages(const std::string& rtf) {
  static const std::set<long> known = {437,  874,  932,  936,  949,  950,  1250, 1251,
                                       1252, 1253, 1254, 1255, 1256, 1257, 10000};
  // fcharset163 selects CP1258, whose combining marks join the letter before them. Escaping that
  // letter could therefore change what is read.
  if (rtf.find("fcharset163") != std::string::npos) return false;
  // Every "cpg" is checked, including the ones inside \ansicpg and \cpg. A number outside the set,
  // such as 65001, turns the escape comparison off.
  for (size_t at = rtf.find("cpg"); at != std::string::npos; at = rtf.find("cpg", at + 1)) {
    const char* digits = rtf.c_str() + at + 3;
    if (*digits == '-' || std::isdigit(static_cast<unsigned char>(*digits)))
      if (!known.count(std::strtol(digits, nullptr, 10))) return false;
  }
  return true;
}

// `rtf` with each printable ASCII character of the text, and \\ \{ \}, written as its \'hh
// escape instead: markup as the reader takes it (words of up to 32 letters, a parameter, one
// space). Empty when the input holds \bin data.
std::string escapedLiterals(const std::string& rtf) {
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  auto hex = [](char c) {
    char out[8];
    std::snprintf(out, sizeof out, "\\'%02x", static_cast<unsigned char>(c));
    return std::string(out);
  };
  std::string out;
  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c != '\\') {
      // Braces and control bytes stay as they are. Any other printable ASCII byte outside markup
      // becomes its escape, so 'A' becomes \'41.
      const bool text = c >= 0x20 && c < 0x7f && c != '{' && c != '}';
      out += text ? hex(c) : std::string(1, c);
      ++i;
      continue;
    }
    if (i + 1 >= rtf.size()) {
      out += c;
      break;
    }
    const char n = rtf[i + 1];
    if (n == '\'') {
      // A complete \'hh is copied whole; a \' without two hex digits is copied as its two
      // characters.
      const bool escape = i + 3 < rtf.size() &&
                          std::isxdigit(static_cast<unsigned char>(rtf[i + 2])) &&
                          std::isxdigit(static_cast<unsigned char>(rtf[i + 3]));
      const size_t length = escape ? 4 : 2;
      out += rtf.substr(i, length);
      i += length;
      continue;
    }
    if (!alpha(n)) {
      // The text symbols \\, \{ and \} become \'5c, \'7b and \'7d. Other control symbols, such as
      // \~, stay.
      out += n == '\\' || n == '{' || n == '}' ? hex(n) : rtf.substr(i, 2);
      i += 2;
      continue;
    }
    size_t j = i + 1;
    while (j < rtf.size() && alpha(rtf[j]) && j - i - 1 < 32) ++j;
    // Data after \bin is raw bytes, so such an input is left out of the comparison.
    if (rtf.compare(i + 1, j - i - 1, "bin") == 0) return {};
    if (j < rtf.size() && (rtf[j] == '-' || digit(rtf[j]))) {
      ++j;
      while (j < rtf.size() && digit(rtf[j])) ++j;
    }
    // The one space that ends a control word belongs to it and is not escaped.
    if (j < rtf.size() && rtf[j] == ' ') ++j;
    out += rtf.substr(i, j - i);
    i = j;
  }
  return out;
}

}  // namespace

void checkRtfReader(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const RtfContent content = readRtfContent(input);
  // Every paragraph has its shifts entry, even when that entry is empty.
  require(content.shifts.size() == content.paragraphs.size(), "shifts for every paragraph");
  for (size_t p = 0; p < content.paragraphs.size(); ++p) {
    const std::string& paragraph = content.paragraphs[p];
    // Invalid UTF-8 changes on a round trip through QString, so equality shows the paragraph is
    // valid UTF-8.
    require(QString::fromUtf8(paragraph).toUtf8().toStdString() == paragraph,
            "paragraphs are UTF-8");
    require(paragraph.find('\n') == std::string::npos, "no line break inside a paragraph");
    size_t end = 0;
    for (const RtfShift& s : content.shifts[p]) {
      require(s.begin >= end && s.begin < s.end && s.end <= paragraph.size() && s.shift != 0,
              "raised and lowered runs lie in their paragraph, in order");
      end = s.end;
    }
  }
  // The {\rtf1 prefix makes readRtf treat any input as RTF rather than as plain text.
  const RtfText read = readRtf("{\\rtf1 " + input);
  const QString text = writable(read.plainText());
  const int fontSize =
      content.fontSizePt > 0 && content.fontSizePt < 1000 ? content.fontSizePt : 12;
  const RtfText again = readRtf(writeRtf(text, fontSize));
  require(again.plainText() == text, "text survives our writer and the reader");
  require(again.fontSizePt == fontSize, "font size survives");
  // The offsets of the shifts only hold when writable dropped nothing, since a dropped character
  // moves every later offset.
  if (text == read.plainText()) {
    const RtfText raised = readRtf(writeRtf(text, fontSize, read.shifts));
    require(raised.plainText() == text && raised.shifts == read.shifts,
            "raised and lowered runs survive our writer and the reader");
  }
  // A byte is a byte whether written as a character or escaped: a double-byte character whose
  // trail byte is an ASCII character reads the same both ways.
  if (!asciiCodePages(input)) return;
  const std::string escaped = escapedLiterals(input);
  // An empty result means the input held \bin data.
  if (escaped.empty()) return;
  const RtfContent same = readRtfContent(escaped);
  require(same.paragraphs == content.paragraphs && same.fontSizePt == content.fontSizePt,
          "a character reads as its escape");
}

void checkWordFiller(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const fs::path dir = scratch();
  const fs::path templatePath = dir / "template.docx";
  // The low bit of the first byte decides: the rest is either a whole .docx file or the document
  // part of a package built around it.
  const bool whole = data[0] & 1;
  if (whole) {
    writeFile(templatePath, data + 1, size - 1);
  } else if (!writePackage(templatePath,
                           std::string(reinterpret_cast<const char*>(data + 1), size - 1))) {
    return;
  }
  const fs::path out = dir / "case";
  fs::create_directories(out);
  print::WordFill fill;
  // The values hold a control character, XML special characters and, in the finding, a line break
  // and a vertical tab. The parts must still parse as XML below.
  fill.fields = {{"name", "张三\x01"}, {"Sex", "男"}, {"HostName", "<&医院>"}};
  fill.finding = "右肺\n结节\x0b";
  fill.diagnosis = "建议随访";
  const fs::path document = out / "张三.docx";
  const Result<print::WordFilled> result =
      print::fillWordTemplate(templatePath.string(), fill, document.string());
  size_t files = 0;
  // Counts the entries of the output folder, which was created empty.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++files;
  if (!result.succeeded()) {
    require(!result.reason().empty(), "a failed fill says why");
    require(files == 0, "a failed fill leaves no file");
    return;
  }
  require(files == 1 && fs::exists(document), "a fill writes the document only");
  int error = 0;
  zip_t* zip = zip_open(document.c_str(), ZIP_RDONLY, &error);
  require(zip != nullptr, "the document is a zip");
  for (const char* part : {"word/document.xml", "[Content_Types].xml"}) {
    auto bytes = readPart(zip, part);
    require(bytes.has_value(), "the document has its parts");
    pugi::xml_document xml;
    require(static_cast<bool>(xml.load_buffer(bytes->data(), bytes->size())),
            "the parts are well-formed XML");
  }
  // zip_discard closes the read-only archive without writing anything.
  zip_discard(zip);
}

void checkReportLayout(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Result<print::ReportLayout> load = print::parseReportLayout(input);
  // Success and an empty reason must go together.
  require(load.succeeded() == load.reason().empty(), "a layout or an error");
  if (!load.succeeded()) return;
  const print::ReportLayout& layout = *load;
  auto inRange = [](double v) { return std::isfinite(v) && std::fabs(v) <= 10000; };
  require(layout.pageWidth > 0 && layout.pageWidth <= 2000 && layout.pageHeight > 0 &&
              layout.pageHeight <= 2000,
          "page size");
  for (const auto& item : layout.items) {
    require(inRange(item.rect.x) && inRange(item.rect.y) && inRange(item.rect.w) &&
                inRange(item.rect.h),
            "item place");
    require(std::isfinite(item.fontSize) && item.fontSize >= 1 && item.fontSize <= 400,
            "font size");
    // Called only so that it runs on every item; its result is not checked.
    layout.headingOf(item);
  }
  // Asks for Picture1 to Picture6 with 0 to 6 pictures. Every place that is given must be finite,
  // with a size that is not negative.
  for (int count = 0; count <= 6; ++count)
    for (int n = 1; n <= 6; ++n)
      if (auto place = layout.picturePlace("Picture" + std::to_string(n), count))
        require(inRange(place->x) && inRange(place->w) && place->w >= 0 && place->h >= 0,
                "picture place");
  const Result<print::ReportLayout> again = print::parseReportLayout(input);
  // Parsing the same bytes again must succeed with the same number of items.
  require(again.succeeded() && again->items.size() == layout.items.size(), "reads the same again");
}

void checkHandOver(const uint8_t* data, size_t size) {
  const fs::path dir = scratch();
  const fs::path file = dir / "config.ini";
  writeFile(file, data, size);
  const QString path = QString::fromStdString(file.string());
  const VELMORASTUDYINFO2 before = readStudyInfo(path);
  platform::IniFile ini(file);
  auto read = [&](const char* key) {
    return QString::fromStdString(ini.readString(kHandOverSection, key, ""));
  };
  // readStudyInfo must agree with a direct INI read of the same section for these four keys.
  require(before.PatientName == read("PatientName") && before.StudyUID == read("StudyUID") &&
              before.StudyDate == read("StudyDate") && before.Sex == read("Sex"),
          "the record holds what the INI reader reads");
  // CR LF, LF and a lone CR each end a line: the file with every line end written as LF reads
  // the same.
  std::string lf(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; (at = lf.find('\r', at)) != std::string::npos;)
    lf.replace(at, at + 1 < lf.size() && lf[at + 1] == '\n' ? 2 : 1, "\n");
  const fs::path lfFile = dir / "config-lf.ini";
  writeFile(lfFile, reinterpret_cast<const uint8_t*>(lf.data()), lf.size());
  const VELMORASTUDYINFO2 lfRead = readStudyInfo(QString::fromStdString(lfFile.string()));
  require(lfRead.PatientName == before.PatientName && lfRead.StudyUID == before.StudyUID &&
              lfRead.StudyDate == before.StudyDate && lfRead.Sex == before.Sex &&
              lfRead.PatientID == before.PatientID && lfRead.Modality == before.Modality,
          "line ends are read alike");
  // When the write fails, nothing more is checked.
  if (!writeNewCaseId(path, QStringLiteral("D261213101010")).succeeded()) return;
  const VELMORASTUDYINFO2 after = readStudyInfo(path);
  // The new ID goes into both PatientID and StudyUID.
  require(after.PatientID == "D261213101010" && after.StudyUID == "D261213101010",
          "the new ID reads back");
  require(after.PatientName == before.PatientName && after.Sex == before.Sex &&
              after.Modality == before.Modality && after.StudyDate == before.StudyDate &&
              after.AccessionNo == before.AccessionNo && after.User == before.User &&
              after.Time == before.Time,
          "a write changes its keys only");
}

}  // namespace velmora::workstation::fuzz
