// The Word templates the program ships: one per paper and picture count, with every bookmark
// the Word printing fills.
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docx_filler.h"

namespace velmora::workstation::print {
namespace {

// A paper's page size in twips, the unit of w:pgSz; e.g. A4's 11906 x 16838 twips is 210 x 297 mm
// at 1440 twips per inch.
struct PaperTwips {
  const char* paper;
  int width, height;
};
constexpr PaperTwips kPapers[] = {{"A4", 11906, 16838}, {"B5", 9979, 14175}, {"16K", 11055, 15307}};

// Escapes only <, > and &, which is enough for element text. Quotes pass through, and bytes from
// 0x80 up are copied unchanged, so UTF-8 labels keep their bytes.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

// Collects body XML one paragraph at a time. Bookmark ids come from a counter, so every bookmark
// of one document gets its own id, starting at 0.
class Body {
 public:
  // content is ready-made run and bookmark XML; align, when given, becomes the paragraph's w:jc
  // value.
  void paragraph(const std::string& content, const char* align = nullptr) {
    xml_ += "<w:p>";
    if (align) xml_ += std::string("<w:pPr><w:jc w:val=\"") + align + "\"/></w:pPr>";
    xml_ += content + "</w:p>";
  }
  // halfPoints 0 leaves the size to the style; 36 means 18 pt. The same CJK serif font is named
  // for ASCII, high ANSI and East Asian text, so labels and filled values look alike.
  std::string run(const std::string& text, int halfPoints = 0, bool bold = false) const {
    std::string r =
        "<w:r><w:rPr><w:rFonts w:ascii=\"Noto Serif CJK SC\" w:hAnsi=\"Noto Serif CJK SC\" "
        "w:eastAsia=\"Noto Serif CJK SC\"/>";
    if (bold) r += "<w:b/>";
    if (halfPoints) r += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/>";
    return r + "</w:rPr><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r>";
  }
  // Start and end are adjacent, so the bookmark covers nothing and the filler only inserts after
  // its start. The name goes into the attribute as given.
  std::string bookmark(const std::string& name) {
    const std::string id = std::to_string(nextId_++);
    return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + name + "\"/><w:bookmarkEnd w:id=\"" +
           id + "\"/>";
  }
  // label, then the bookmark with the label's formatting following it
  std::string field(const std::string& label, const std::string& name) {
    // The run of four spaces after the bookmark is the neighbour whose formatting the filler
    // copies. It also keeps the next label apart from the filled value.
    return run(label) + bookmark(name) + run("    ");
  }
  const std::string& xml() const { return xml_; }

 private:
  std::string xml_;
  int nextId_ = 0;
};

std::string documentXml(const PaperTwips& paper, int pictureCount) {
  Body b;
  // The empty bold runs after HostName and ReportTitle carry 18 pt and 14 pt, so the filled titles
  // take those sizes.
  b.paragraph(b.bookmark("HostName") + b.run("", 36, true), "center");
  b.paragraph(b.bookmark("ReportTitle") + b.run("", 28, true), "center");
  b.paragraph(b.field("姓名：", "name") + b.field("性别：", "Sex") + b.field("年龄：", "Age") +
              b.field("中文姓名：", "CName"));
  b.paragraph(b.field("检查号：", "StudyID") + b.field("病例号：", "MCOINo") +
              b.field("住院号：", "HospitalizedNo") + b.field("床号：", "BedNo"));
  b.paragraph(b.field("检查日期：", "StudyDate") + b.field("送检科室：", "Department") +
              b.field("送检医师：", "ReferDoctor"));
  b.paragraph(b.field("检查部位：", "BodyPart") + b.field("检查方法：", "Method") +
              b.field("检查设备：", "Device"));
  // Same rule as the filler's picture size: 3, 5 or 6 pictures go three to a row, other counts
  // two. E.g. 5 gives the rows pic1–pic3 and pic4–pic5, and 0 or less gives no picture row.
  const int perRow = sizeRuleFor(pictureCount) == PictureSizeRule::Small ? 3 : 2;
  for (int first = 1; first <= pictureCount; first += perRow) {
    std::string row;
    for (int n = first; n < first + perRow && n <= pictureCount; ++n)
      row += b.bookmark("pic" + std::to_string(n)) + b.run(" ");
    b.paragraph(row, "center");
  }
  b.paragraph(b.run("影像所见：", 0, true));
  // The empty run after the bookmark gives filled report text plain formatting rather than the
  // bold heading's.
  b.paragraph(b.bookmark("Finding") + b.run(""));
  b.paragraph(b.run("诊断意见：", 0, true));
  b.paragraph(b.bookmark("Diagnosis") + b.run(""));
  b.paragraph(b.field("报告医生：", "ReportDoctor") + b.field("审核医生：", "ApproveDoctor") +
              b.field("报告日期：", "ReportDate"));
  // w:sectPr comes last in w:body, with the same margin on all four sides. The filler takes page
  // width minus margins to size pictures.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships\"><w:body>" +
         b.xml() + "<w:sectPr><w:pgSz w:w=\"" + std::to_string(paper.width) + "\" w:h=\"" +
         std::to_string(paper.height) +
         "\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" "
         "w:header=\"567\" "
         "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

// Only the rels and xml extensions are declared; the filler adds image extensions when it puts
// pictures in.
constexpr const char* kContentTypesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
constexpr const char* kPackageRelsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
// An empty relationships part, to which the filler appends picture relationships.
constexpr const char* kDocumentRelsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";

}  // namespace

Result<void> writeDefaultWordTemplate(const std::string& path, const std::string& paper,
                                      int pictureCount) {
  // An unknown paper name falls back to A4, the first entry.
  const PaperTwips* size = &kPapers[0];
  for (const auto& p : kPapers)
    if (paper == p.paper) size = &p;
  const std::vector<std::pair<const char*, std::string>> parts = {
      {"[Content_Types].xml", kContentTypesXml},
      {"_rels/.rels", kPackageRelsXml},
      {"word/_rels/document.xml.rels", kDocumentRelsXml},
      {"word/document.xml", documentXml(*size, pictureCount)},
  };
  // The package is built under a .part name and renamed onto path only when complete, so a failed
  // write leaves no half-written template at path. A leftover .part file is removed first.
  const std::string scratch = path + ".part";
  std::filesystem::remove(scratch);
  int zerr = 0;
  zip_t* zip = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!zip) return failure("cannot create " + path);
  for (const auto& [name, bytes] : parts) {
    // With freep 0, libzip neither copies nor frees the bytes and reads them only at zip_close, so
    // the strings in parts must stay alive until then.
    zip_source_t* src = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!src || zip_file_add(zip, name, src, ZIP_FL_OVERWRITE) < 0) {
      // A source that zip_file_add refused still belongs to the caller and is freed here;
      // zip_discard then drops the archive without writing.
      if (src) zip_source_free(src);
      zip_discard(zip);
      return failure("cannot write " + path);
    }
  }
  if (zip_close(zip) != 0) {
    // A failed zip_close leaves the handle open, so its error text is taken before zip_discard
    // frees it.
    Failure failed = failure("cannot write " + path + ": " + zip_strerror(zip));
    zip_discard(zip);
    return failed;
  }
  std::error_code ec;
  // rename replaces any existing file at path.
  std::filesystem::rename(scratch, path, ec);
  if (ec) return failure("cannot write " + path + ": " + ec.message());
  return {};
}

}  // namespace velmora::workstation::print
