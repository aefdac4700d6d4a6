/*
 * Fills a Word template (.docx or .dotx) with a case's field texts, pictures and two report texts,
 * and saves it as a new document. fillWordTemplate copies the template to a scratch file through
 * ZipEdit and parses with pugixml the main document, its relationships, the content types and
 * every header and footer. It then fills bookmarks: fields in all those parts, and pictures pic1,
 * pic2… and the Finding and Diagnosis paragraphs in the body only. Each fill lets clearBookmark
 * move the bookmark into a paragraph and empty its range, then adds runs with a neighbouring run's
 * formatting. The scratch replaces the output only at commit.
 */
#include "docx_filler.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "core/text_util.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDocumentPart = "word/document.xml";
constexpr const char* kDocumentRels = "word/_rels/document.xml.rels";
constexpr const char* kContentTypes = "[Content_Types].xml";
constexpr const char* kTemplateMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr const char* kDocumentMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
// EMU per centimetre (914400 per inch / 2.54); DrawingML picture extents are given in EMU.
constexpr long kEmuPerCm = 360000;

// A zip archive edited in place of a scratch copy; committed by renaming the copy.
class ZipEdit {
 public:
  // Runs on every return path. An uncommitted archive is discarded and the scratch file deleted,
  // so a failed fill leaves no file behind; after commit both are cleared and nothing is removed.
  ~ZipEdit() {
    if (zip_) zip_discard(zip_);
    if (!scratch_.empty()) {
      std::error_code ec;
      fs::remove(scratch_, ec);
    }
  }

  // Must be called before any other member, because every other member uses zip_. The scratch file
  // is made in the target's folder so the later rename stays within one file system. mkstemp
  // reserves a unique name, which copy_file then overwrites with the template.
  Result<void> open(const std::string& source, const std::string& target) {
    std::string pattern = (fs::path(target).parent_path() / ".velmora-docx-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return failure("无法在文件夹中写入: " + fs::path(target).parent_path().string());
    ::close(fd);
    // Recorded before the copy, so the destructor deletes the scratch file even when the copy or
    // the open fails.
    scratch_ = pattern;
    std::error_code ec;
    fs::copy_file(source, scratch_, fs::copy_options::overwrite_existing, ec);
    if (ec) return failure("无法读取报告格式文件: " + source + ": " + ec.message());
    int zerr = 0;
    // With flags 0, the copied archive must exist and is opened for editing; no change reaches the
    // file before commit.
    zip_ = zip_open(scratch_.c_str(), 0, &zerr);
    if (!zip_) return failure("报告格式文件已损坏(不是Word文档): " + source);
    return withinUnpackLimits(source);
  }

  // A template's parts together unpack to at most this, none of them from a sliver.
  static constexpr zip_uint64_t kMaxUnpackedBytes = 64u << 20;
  // A part over 1 MiB unpacked may be at most 200 times its packed size. E.g. 10 MiB packed into
  // 40 KiB is ratio 256 and refused, while the same part packed into 100 KiB (ratio 102) passes.
  static constexpr zip_uint64_t kMaxRatio = 200;

  // Sums the unpacked sizes the archive's directory declares, checking after each entry. Entries
  // whose stat fails or gives no size are skipped and do not count toward the total.
  Result<void> withinUnpackLimits(const std::string& source) {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
          !(st.valid & ZIP_STAT_SIZE))
        continue;
      total += st.size;
      // Without a packed size the ratio counts as 1, so only the total limit applies to that
      // entry.
      const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
      if (total > kMaxUnpackedBytes ||
          (st.size > (1u << 20) && st.size / std::max<zip_uint64_t>(packed, 1) > kMaxRatio)) {
        return failure("报告格式文件解压后过大(超过" + std::to_string(kMaxUnpackedBytes >> 20) +
                       "MB或压缩比异常),可能已损坏,不能使用: " + source);
      }
    }
    return {};
  }

  // The page headers and footers: word/header*.xml and word/footer*.xml.
  std::vector<std::string> headerAndFooterParts() {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* entry = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
      const std::string name = entry ? entry : "";
      // Only direct children of word/ qualify: the search for '/' from offset 5 rejects e.g.
      // word/headers/a.xml. The prefix match is case-sensitive, unlike read.
      const bool part = (name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0) &&
                        name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0 &&
                        name.find('/', 5) == std::string::npos;
      if (part) names.push_back(name);
    }
    return names;
  }

  // Looks the part up ignoring case and reads it by the index found. nullopt when the part is
  // missing, larger than the unpack limit, or reads back shorter than its declared size.
  std::optional<std::string> read(const char* name) {
    zip_stat_t st;
    if (zip_stat(zip_, name, ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return std::nullopt;
    if (st.size > kMaxUnpackedBytes) return std::nullopt;
    zip_file_t* f = zip_fopen_index(zip_, st.index, 0);
    if (!f) return std::nullopt;
    std::string bytes(st.size, '\0');
    zip_int64_t n = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    if (n != static_cast<zip_int64_t>(st.size)) return std::nullopt;
    return bytes;
  }

  // libzip reads the source buffer only at zip_close, so each buffer stays in buffers_ for the
  // ZipEdit's lifetime. unique_ptr keeps every buffer at a fixed address when the vector grows.
  // ZIP_FL_OVERWRITE replaces an existing part of the same name.
  bool write(const std::string& name, std::string bytes) {
    buffers_.push_back(std::make_unique<std::string>(std::move(bytes)));
    const std::string& kept = *buffers_.back();
    zip_source_t* src = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
    if (!src) return false;
    if (zip_file_add(zip_, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // A source that zip_file_add refused is still the caller's to free; its buffer stays in
      // buffers_.
      zip_source_free(src);
      return false;
    }
    return true;
  }

  // zip_close writes all added and replaced parts into the scratch file, and only then is it
  // renamed over target. On a failed close zip_ stays set, so the destructor discards it.
  Result<void> commit(const std::string& target) {
    if (zip_close(zip_) != 0)
      return failure(std::string("无法保存Word文档: ") + zip_strerror(zip_));
    zip_ = nullptr;
    std::error_code ec;
    fs::rename(scratch_, target, ec);
    if (ec) return failure("无法保存Word文档: " + target + ": " + ec.message());
    // Cleared so the destructor has nothing to remove once the file sits at target.
    scratch_.clear();
    return {};
  }

 private:
  zip_t* zip_ = nullptr;
  std::string scratch_;
  std::vector<std::unique_ptr<std::string>> buffers_;
};

// format_raw adds no indentation or newlines, so no whitespace is added between or inside runs on
// the way out.
std::string serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Depth-first over the whole tree. Names match ignoring ASCII case, and when a name repeats, the
// first in document order wins.
pugi::xml_node findBookmark(pugi::xml_node root, const std::string& name) {
  return root.find_node([&](pugi::xml_node n) {
    return std::strcmp(n.name(), "w:bookmarkStart") == 0 &&
           platform::equalsIgnoreCase(n.attribute("w:name").as_string(), name);
  });
}

// Ends are matched by exact w:id. A missing end gives an empty node, which the helpers below treat
// as a bookmark with no range.
pugi::xml_node findBookmarkEnd(pugi::xml_node root, const char* id) {
  return root.find_node([&](pugi::xml_node n) {
    return std::strcmp(n.name(), "w:bookmarkEnd") == 0 &&
           std::strcmp(n.attribute("w:id").as_string(), id) == 0;
  });
}

bool named(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// The run formatting next to a bookmark: the run after it, else the run before it.
pugi::xml_node neighbourRunProperties(pugi::xml_node start, pugi::xml_node end) {
  // Only siblings are searched, so a run in another paragraph is never taken. A neighbouring run
  // without w:rPr yields an empty node, that is no formatting.
  for (pugi::xml_node n = end ? end.next_sibling() : pugi::xml_node(); n; n = n.next_sibling())
    if (named(n, "w:r")) return n.child("w:rPr");
  for (pugi::xml_node n = start.previous_sibling(); n; n = n.previous_sibling())
    if (named(n, "w:r")) return n.child("w:rPr");
  return {};
}

// The top-level child of `body` that holds `n` (or `n` itself).
pugi::xml_node childOf(pugi::xml_node body, pugi::xml_node n) {
  while (n && n.parent() != body) n = n.parent();
  // Empty when n is not under body, since the walk stops past the document root.
  return n;
}

// A bookmark that starts between paragraphs covers whole paragraphs: its start and end move into
// the first paragraph it covers, the further covered paragraphs go, so that the content fills
// the bookmark's place as Word does.
void moveIntoParagraph(pugi::xml_node start, pugi::xml_node& end) {
  pugi::xml_node body = start.parent();
  // Only a start sitting directly in a body, a table cell or a content control is moved; any other
  // parent leaves the bookmark as it is.
  if (!named(body, "w:body") && !named(body, "w:tc") && !named(body, "w:sdtContent")) return;
  // The top-level sibling that holds the end; empty when the end is missing or lies outside this
  // container.
  pugi::xml_node endTop = end ? childOf(body, end) : pugi::xml_node();
  pugi::xml_node first;
  for (pugi::xml_node n = start.next_sibling(); n && n != endTop; n = n.next_sibling())
    if (named(n, "w:p")) {
      first = n;
      break;
    }
  // With no whole paragraph before the end, the paragraph holding the end is used, e.g. a start
  // just before a paragraph whose middle holds the end.
  if (!first && endTop && named(endTop, "w:p") && endTop != end) first = endTop;
  // With no paragraph at all, a new empty one is made where the bookmark starts, so the content
  // still has a place.
  if (!first) first = body.insert_child_before("w:p", endTop ? endTop : start.next_sibling());
  // The paragraphs after the first, up to the one holding the end, are covered and removed; tables
  // and other blocks between them are kept.
  if (first != endTop && endTop) {
    for (pugi::xml_node n = first.next_sibling(); n && n != endTop;) {
      pugi::xml_node next = n.next_sibling();
      if (named(n, "w:p")) body.remove_child(n);
      n = next;
    }
    if (endTop != end && named(endTop, "w:p")) {
      // The covered part of the last paragraph goes too.
      for (pugi::xml_node n = endTop.first_child(); n && n != end;) {
        pugi::xml_node next = n.next_sibling();
        if (named(n, "w:r") || named(n, "w:hyperlink")) endTop.remove_child(n);
        n = next;
      }
    }
  }
  pugi::xml_node pPr = first.child("w:pPr");
  // The start goes right after w:pPr, which must stay the paragraph's first child, or else at the
  // front.
  start = pPr ? first.insert_move_after(start, pPr) : first.prepend_move(start);
  // An end still outside moves to the paragraph's end, so the range covers the paragraph's whole
  // content, which clearBookmark then removes.
  if (end && end.parent() != first) end = first.append_move(end);
}

bool isWithin(pugi::xml_node n, pugi::xml_node ancestor) {
  for (; n; n = n.parent())
    if (n == ancestor) return true;
  return false;
}

// A bookmark that starts between table rows (or between the cells of a row) fills the first
// paragraph of the next row's first cell (or of the next cell). The content it covers there is
// replaced; one that closes before that cell covers nothing. False when no cell follows.
bool moveIntoCell(pugi::xml_node start, pugi::xml_node& end) {
  pugi::xml_node container = start.parent();
  const bool betweenRows = named(container, "w:tbl");
  // A start not placed directly in a table or row is left unchanged and counts as success; false
  // is possible only for one that is.
  if (!betweenRows && !named(container, "w:tr")) return true;
  pugi::xml_node cell;
  bool closesBefore = false;
  // Scans forward for the next row (taking its first cell) or the next cell. Passing the end on
  // the way means the bookmark closes before any cell.
  for (pugi::xml_node n = start.next_sibling(); n && !cell; n = n.next_sibling()) {
    if (end && n == end) closesBefore = true;
    if (betweenRows && named(n, "w:tr"))
      cell = n.child("w:tc");
    else if (!betweenRows && named(n, "w:tc"))
      cell = n;
  }
  if (!cell) return false;
  pugi::xml_node first = cell.child("w:p");
  // A cell without a paragraph gets one, so there is always a place for text.
  if (!first) first = cell.append_child("w:p");
  pugi::xml_node pPr = first.child("w:pPr");
  start = pPr ? first.insert_move_after(start, pPr) : first.prepend_move(start);
  // An end that closed early goes right after the start, giving an empty range. An end outside the
  // paragraph moves to its end, so the paragraph's runs are covered and then removed.
  if (end && closesBefore)
    end = first.insert_move_after(end, start);
  else if (end && !isWithin(end, first))
    end = first.append_move(end);
  return true;
}

// Removes the runs from `from` up to `to` (or the end) of one parent.
void removeRuns(pugi::xml_node from, pugi::xml_node to) {
  // Hyperlinks are removed like runs, since their text lies inside them; bookmarks and other
  // siblings stay. An empty `to` means up to the parent's last child.
  for (pugi::xml_node n = from; n && n != to;) {
    pugi::xml_node next = n.next_sibling();
    if (named(n, "w:r") || named(n, "w:hyperlink")) n.parent().remove_child(n);
    n = next;
  }
}

// A bookmark from inside one paragraph to inside a later one of the same body or cell: the
// covered runs and the paragraphs between go, the end moves next to the start.
void narrowToParagraph(pugi::xml_node start, pugi::xml_node& end) {
  pugi::xml_node first = start.parent(), last = end ? end.parent() : pugi::xml_node();
  // Applies only when start and end lie directly in two different paragraphs with the same parent.
  if (!last || first == last || !named(first, "w:p") || !named(last, "w:p") ||
      first.parent() != last.parent())
    return;
  // Only a later sibling paragraph qualifies; an end in an earlier one leaves the range unchanged.
  bool follows = false;
  for (pugi::xml_node n = first.next_sibling(); n && !follows; n = n.next_sibling())
    follows = n == last;
  if (!follows) return;
  // Removes the runs after the start to the end of its paragraph, every paragraph between, and the
  // runs before the end in the last paragraph. The last paragraph's remaining content stays as a
  // paragraph of its own.
  removeRuns(start.next_sibling(), {});
  for (pugi::xml_node n = first.next_sibling(); n != last;) {
    pugi::xml_node next = n.next_sibling();
    if (named(n, "w:p")) n.parent().remove_child(n);
    n = next;
  }
  removeRuns(last.first_child(), end);
  // The end now sits in the start's paragraph, so clearBookmark sees a range within one paragraph.
  end = first.append_move(end);
}

bool inParagraph(pugi::xml_node n) {
  // Ancestors at any depth count, so a start nested below a paragraph, e.g. in a hyperlink, also
  // qualifies.
  for (n = n.parent(); n; n = n.parent())
    if (named(n, "w:p")) return true;
  return false;
}

// Empties the bookmark's range when it lies in one paragraph (what Word's Text := does) and
// returns the node new content goes after, or none when the bookmark lies where no text can go.
// The run formatting to use is copied into `format` before any run is removed.
pugi::xml_node clearBookmark(pugi::xml_node root, pugi::xml_node start,
                             pugi::xml_document& format) {
  // The order matters: cell placement, then paragraph placement, then narrowing across paragraphs.
  // Each step relies on where the previous one left start and end.
  pugi::xml_node end = findBookmarkEnd(root, start.attribute("w:id").as_string());
  if (!moveIntoCell(start, end)) return {};
  moveIntoParagraph(start, end);
  if (!inParagraph(start)) return {};
  narrowToParagraph(start, end);
  // When no run stands outside the range, the first run inside it lends its formatting before it
  // is removed.
  pugi::xml_node rPr = neighbourRunProperties(start, end);
  if (!rPr && end && end.parent() == start.parent())
    for (pugi::xml_node n = start.next_sibling(); n && n != end && !rPr; n = n.next_sibling())
      if (named(n, "w:r")) rPr = n.child("w:rPr");
  format.reset();
  // The format is copied, because the rPr found may belong to a run removed just below.
  if (rPr) format.append_copy(rPr);
  // Only a range within one parent is emptied. A missing end, or one elsewhere, leaves the content
  // as it is, and the new content goes right after the start.
  if (end && end.parent() == start.parent()) removeRuns(start.next_sibling(), end);
  return start;
}

pugi::xml_node addRun(pugi::xml_node parent, pugi::xml_node after,
                      const pugi::xml_document& format) {
  // An empty `after` appends at the parent's end. Each run gets its own copy of the formatting, if
  // there is one.
  pugi::xml_node run = after ? parent.insert_child_after("w:r", after) : parent.append_child("w:r");
  if (pugi::xml_node rPr = format.first_child()) run.append_copy(rPr);
  return run;
}

// `text` with what XML 1.0 cannot hold taken out: control characters other than tab and line
// breaks, U+FFFE and U+FFFF are dropped; bytes that are not UTF-8 become U+FFFD.
std::string xmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Sequence length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A
    // stray continuation byte or a byte from 0xF8 up gives 0, which is invalid.
    const size_t len = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      valid = (cont & 0xC0) == 0x80;
      c = c << 6 | (cont & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: e.g. C0 80 decodes to 0, below 0x80. Surrogates and values
    // above 0x10FFFF are rejected too.
    valid = valid && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Only the lead byte is replaced and skipped, so C0 80 yields two U+FFFD, and a truncated
      // sequence at the end, such as a lone E4, yields one.
      ++i;
      continue;
    }
    const bool allowed =
        c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
    if (allowed) out.append(text, i, len);
    i += len;
  }
  return out;
}

// Tabs become Word's tab marks.
void addText(pugi::xml_node run, const std::string& text) {
  // Each piece between tabs gets its own w:t with xml:space="preserve", so leading and trailing
  // spaces survive. E.g. "a\tb" gives w:t "a", w:tab, w:t "b". Empty text still gives one empty
  // w:t, and "\t" alone gives only a w:tab.
  const std::string clean = xmlText(text);
  for (size_t from = 0;;) {
    const size_t tab = clean.find('\t', from);
    const std::string piece = clean.substr(from, tab == std::string::npos ? tab : tab - from);
    if (!piece.empty() || clean.empty()) {
      pugi::xml_node t = run.append_child("w:t");
      t.append_attribute("xml:space") = "preserve";
      t.text().set(piece.c_str());
    }
    if (tab == std::string::npos) break;
    run.append_child("w:tab");
    from = tab + 1;
  }
}

// Splits at LF and drops every CR, so CRLF and LF endings give the same lines. There is always at
// least one line: "" gives [""], and "a\n" gives ["a", ""].
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// False when the bookmark lies where no text can go; so for the two below.
bool fillText(pugi::xml_node root, pugi::xml_node start, const std::string& value) {
  pugi::xml_document format;
  pugi::xml_node at = clearBookmark(root, start, format);
  if (!at) return false;
  // The whole value goes into one run right after the bookmark start.
  addText(addRun(at.parent(), at, format), value);
  return true;
}

// `line` (bytes [from, from + size) of the whole text) as runs after `after` (or at the end of
// `parent`), its raised and lowered stretches in runs of their own.
void addLine(pugi::xml_node parent, pugi::xml_node after, const pugi::xml_document& format,
             const std::string& line, size_t from, const std::vector<RtfShift>& shifts) {
  // `at` is the line offset written so far; add writes [at, to) as one run, raised for a positive
  // shift and lowered for a negative one.
  size_t at = 0;
  const auto add = [&](size_t to, int shift) {
    // Empty stretches are skipped, except that an empty line still gets one empty run, so its
    // paragraph carries the formatting.
    if (to <= at && !(to == 0 && line.empty())) return;
    pugi::xml_node run = addRun(parent, after, format);
    if (shift) {
      pugi::xml_node rPr = run.child("w:rPr") ? run.child("w:rPr") : run.prepend_child("w:rPr");
      // Any w:vertAlign copied from the bookmark's formatting is replaced.
      rPr.remove_child("w:vertAlign");
      // In the schema's order: before the properties that follow it.
      pugi::xml_node before;
      // Finds the first existing property that the schema puts after w:vertAlign, so the new
      // element lands before it.
      for (pugi::xml_node n : rPr.children())
        for (const char* later : {"w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
                                  "w:specVanish", "w:oMath", "w:rPrChange"})
          if (!before && named(n, later)) before = n;
      pugi::xml_node align =
          before ? rPr.insert_child_before("w:vertAlign", before) : rPr.append_child("w:vertAlign");
      align.append_attribute("w:val") = shift > 0 ? "superscript" : "subscript";
    }
    addText(run, line.substr(at, to - at));
    after = run;
    at = to;
  };
  for (const RtfShift& s : shifts) {
    // Shifts hold offsets into the whole text; they are clipped to this line and made relative to
    // it. E.g. a line starting at 10 with 5 bytes and a shift [12, 20): begin 2, end 15, so bytes
    // 0–2 are plain and 2–5 raised.
    const size_t begin = std::max(s.begin, from) - from;
    const size_t end = std::min(s.end, from + line.size());
    // Shifts wholly before or after the line are skipped.
    if (end <= from || begin >= line.size()) continue;
    if (begin > at) add(begin, 0);
    add(end - from, s.shift);
  }
  // The plain tail after the last shift, or the single empty run of an empty line.
  if (at < line.size() || line.empty()) add(line.size(), 0);
}

// The first line at the bookmark, every further line as a paragraph of the same style after it.
bool fillParagraphs(pugi::xml_node root, pugi::xml_node start, const std::string& text,
                    const std::vector<RtfShift>& shifts) {
  pugi::xml_document format;
  pugi::xml_node at = clearBookmark(root, start, format);
  if (!at) return false;
  std::vector<std::string> lines = splitLines(text);
  size_t from = 0;
  // lines.front() always exists, since splitLines returns at least one line.
  addLine(at.parent(), at, format, lines.front(), from, shifts);
  pugi::xml_node paragraph = at.parent();
  while (paragraph && std::strcmp(paragraph.name(), "w:p") != 0) paragraph = paragraph.parent();
  if (!paragraph) return true;
  pugi::xml_node previous = paragraph;
  for (size_t i = 1; i < lines.size(); ++i) {
    // `from` advances by the previous line's length plus one for its LF, so the shift offsets keep
    // matching the lines.
    from += lines[i - 1].size() + 1;
    // Each new paragraph goes after the previous one and copies the bookmark paragraph's
    // properties, so style and alignment carry over; its runs take the bookmark's run formatting.
    pugi::xml_node p = paragraph.parent().insert_child_after("w:p", previous);
    if (pugi::xml_node pPr = paragraph.child("w:pPr")) p.append_copy(pPr);
    addLine(p, {}, format, lines[i], from, shifts);
    previous = p;
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty string, which pictureFileSize reports as 0 x 0.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian 32-bit read; the caller checks that the four bytes from `at` exist.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The width between the page's margins, from the document's section properties; 0 when they do
// not say.
double textWidthCm(pugi::xml_node root) {
  constexpr double kTwipsPerCm = 1440 / 2.54;
  pugi::xml_node section = root.child("w:body").child("w:sectPr");
  // Missing attributes read as 0. With no page size the width comes out zero or negative, so the
  // result is 0.
  const double page = section.child("w:pgSz").attribute("w:w").as_double();
  const pugi::xml_node margins = section.child("w:pgMar");
  const double width = page - margins.attribute("w:left").as_double() -
                       margins.attribute("w:right").as_double() -
                       margins.attribute("w:gutter").as_double();
  // E.g. an A4 page of 11906 twips with 1134-twip left and right margins leaves 9638 twips, about
  // 17.0 cm at 566.9 twips per cm.
  return width > 0 ? width / kTwipsPerCm : 0;
}

bool insertPicture(pugi::xml_node root, pugi::xml_node start, const std::string& relId, int index,
                   int widthPx, int heightPx, PictureSizeRule rule) {
  // The two size rules: a picture fits 8 x 6 cm (one or two a row), or 5.3 x 4 cm (three a row);
  // narrower paper makes the boxes narrower (4:3 kept) so that the row still fits its width.
  const int perRow = rule == PictureSizeRule::Large ? 2 : 3;
  constexpr double kGapCm = 0.3;  // the space run between pictures and some slack
  double boxW = rule == PictureSizeRule::Large ? 8.0 : 5.3;
  // The box shrinks until a row of pictures fits the text width, but never below 1 cm. E.g. three
  // small pictures: at 17 cm, 17/3 − 0.3 = 5.37, so 5.3 stays; at 14 cm, 4.37 x 3.28 cm.
  if (const double text = textWidthCm(root); text > 0)
    boxW = std::max(1.0, std::min(boxW, text / perRow - kGapCm));
  const double boxH = boxW * 3 / 4;
  // The scale fits the picture inside the box while keeping its own aspect; max(…, 1) avoids
  // dividing by zero. E.g. 800 x 600 px in an 8 x 6 cm box: 0.01 cm per px, so 2880000 x 2160000
  // EMU.
  double scale = std::min(boxW / std::max(widthPx, 1), boxH / std::max(heightPx, 1));
  const long cx = static_cast<long>(widthPx * scale * kEmuPerCm),
             cy = static_cast<long>(heightPx * scale * kEmuPerCm);
  pugi::xml_document format;
  pugi::xml_node at = clearBookmark(root, start, format);
  if (!at) return false;
  // The picture run gets no copied formatting; the format filled by clearBookmark is left unused.
  pugi::xml_node run = addRun(at.parent(), at, pugi::xml_document());
  // docPr and cNvPr ids are 1000 + index, e.g. 1001 for pic1, and the name is picN.
  const std::string id = std::to_string(1000 + index), name = "pic" + std::to_string(index);
  std::string xml =
      "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
      "<wp:extent cx=\"" +
      std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
      "\"/>"
      "<wp:docPr id=\"" +
      id + "\" name=\"" + name +
      "\"/>"
      "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:nvPicPr><pic:cNvPr id=\"" +
      id + "\" name=\"" + name +
      "\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"" +
      relId +
      "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
      "<a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
      "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
      std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
      "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
  pugi::xml_document fragment;
  // The fragment declares its own wp, a, pic and r namespaces, so the copied drawing keeps them
  // when appended to the run.
  fragment.load_string(xml.c_str());
  run.append_copy(fragment.first_child());
  return true;
}

std::string misplacedBookmark(const std::string& bookmark, const std::string& templatePath) {
  return "报告格式文件的书签[" + bookmark + "]不在段落中,无法填写: " + templatePath;
}

// Adds a Default for the extension unless one exists (compared ignoring case), placing it first
// among Types' children.
void ensureDefault(pugi::xml_node types, const char* extension, const char* contentType) {
  for (pugi::xml_node d : types.children("Default"))
    if (platform::equalsIgnoreCase(d.attribute("Extension").as_string(), extension)) return;
  pugi::xml_node d = types.prepend_child("Default");
  d.append_attribute("Extension") = extension;
  d.append_attribute("ContentType") = contentType;
}

}  // namespace

// 3, 5 and 6 pictures use the small three-to-a-row size; every other count, including 0 and 4,
// uses the large one.
PictureSizeRule sizeRuleFor(int pictureCount) {
  return pictureCount == 3 || pictureCount == 5 || pictureCount == 6 ? PictureSizeRule::Small
                                                                     : PictureSizeRule::Large;
}

// Reads the pixel width and height from a BMP or JPEG header; any other format, a short file or a
// zero size gives 0 x 0.
std::pair<int, int> pictureFileSize(const std::string& b) {
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    // BMP: the info header keeps signed 32-bit width and height at offsets 18 and 22. A negative
    // height marks top-down rows, so its absolute value is used.
    int32_t w = static_cast<int32_t>(le32(b, 18)), h = static_cast<int32_t>(le32(b, 22));
    if (le32(b, 14) == 12) {  // OS/2 core header: 16-bit sizes
      w = static_cast<uint8_t>(b[18]) | static_cast<uint8_t>(b[19]) << 8;
      h = static_cast<uint8_t>(b[20]) | static_cast<uint8_t>(b[21]) << 8;
    }
    if (h < 0) h = -h;
    return w > 0 && h > 0 ? std::pair{w, h} : std::pair{0, 0};
  }
  if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8) {
    size_t i = 2;
    // The loop bound ensures that the bytes up to i + 8, which hold a frame's size, exist.
    while (i + 9 < b.size()) {
      // A byte other than FF where a marker belongs ends the scan with 0 x 0.
      if (static_cast<uint8_t>(b[i]) != 0xFF) return {0, 0};
      uint8_t marker = static_cast<uint8_t>(b[i + 1]);
      // FF fill bytes before a marker are skipped one at a time.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      // The segment length is big-endian and counts itself but not the marker, so the next marker
      // lies 2 + len further on.
      size_t len = static_cast<uint8_t>(b[i + 2]) << 8 | static_cast<uint8_t>(b[i + 3]);
      // The SOF markers are C0–CF except C4, C8 and CC; in a frame header the height is at +5 and
      // the width at +7.
      bool sof =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        int h = static_cast<uint8_t>(b[i + 5]) << 8 | static_cast<uint8_t>(b[i + 6]);
        int w = static_cast<uint8_t>(b[i + 7]) << 8 | static_cast<uint8_t>(b[i + 8]);
        return w > 0 && h > 0 ? std::pair{w, h} : std::pair{0, 0};
      }
      i += 2 + len;
    }
  }
  return {0, 0};
}

Result<WordFilled> fillWordTemplate(const std::string& templatePath, const WordFill& fill,
                                    const std::string& outputPath) {
  WordFilled result;
  ZipEdit zip;
  if (Result<void> opened = zip.open(templatePath, outputPath); !opened.succeeded())
    return failure(opened.reason());
  // A missing document or content types part means the file is no usable Word package; missing or
  // unreadable relationships are replaced below by an empty Relationships root.
  auto documentXml = zip.read(kDocumentPart);
  auto relsXml = zip.read(kDocumentRels);
  auto typesXml = zip.read(kContentTypes);
  pugi::xml_document document, rels, types;
  // parse_ws_pcdata_single keeps text that is only whitespace with no siblings, e.g. a w:t holding
  // one space, which the default parse drops.
  if (!documentXml ||
      !document.load_buffer(documentXml->data(), documentXml->size(),
                            pugi::parse_default | pugi::parse_ws_pcdata_single) ||
      !typesXml || !types.load_buffer(typesXml->data(), typesXml->size())) {
    return failure("报告格式文件已损坏(不是Word文档): " + templatePath);
  }
  if (!relsXml || !rels.load_buffer(relsXml->data(), relsXml->size())) {
    rels.reset();
    pugi::xml_node r = rels.append_child("Relationships");
    r.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
  }
  pugi::xml_node root = document.document_element();

  // Page headers and footers may hold field bookmarks too (a hospital's name, the title).
  struct Part {
    std::string name;
    pugi::xml_document xml;
  };
  // pugi::xml_document cannot be copied, so the parsed parts are held by pointer.
  std::vector<std::unique_ptr<Part>> pages;
  for (const std::string& name : zip.headerAndFooterParts()) {
    auto part = std::make_unique<Part>();
    part->name = name;
    const auto bytes = zip.read(name.c_str());
    // A header or footer that is missing or fails to parse fails the whole fill.
    if (!bytes || !part->xml.load_buffer(bytes->data(), bytes->size(),
                                         pugi::parse_default | pugi::parse_ws_pcdata_single))
      return failure("报告格式文件已损坏(不是Word文档): " + templatePath);
    pages.push_back(std::move(part));
  }
  // Each field fills the first matching bookmark in the body and in each header and footer. It
  // counts as missing only when none of them has it.
  for (const auto& [bookmark, value] : fill.fields) {
    bool found = false;
    if (pugi::xml_node start = findBookmark(root, bookmark)) {
      // A bookmark that cannot hold text stops the fill with an error rather than being skipped.
      if (!fillText(root, start, value)) return failure(misplacedBookmark(bookmark, templatePath));
      found = true;
    }
    for (const auto& part : pages) {
      const pugi::xml_node partRoot = part->xml.document_element();
      if (pugi::xml_node start = findBookmark(partRoot, bookmark)) {
        if (!fillText(partRoot, start, value))
          return failure(misplacedBookmark(bookmark, templatePath));
        found = true;
      }
    }
    if (!found) result.missingBookmarks.push_back(bookmark);
  }

  pugi::xml_node relationships = rels.document_element();
  pugi::xml_node typesRoot = types.document_element();
  // Pictures go to pic1, pic2… in order, in the body only. A missing bookmark or an unusable
  // picture file is listed as missing, and the remaining pictures are still placed.
  for (size_t i = 0; i < fill.pictures.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const std::string bookmark = "pic" + std::to_string(index);
    pugi::xml_node start = findBookmark(root, bookmark);
    if (!start) {
      result.missingBookmarks.push_back(bookmark);
      continue;
    }
    std::string bytes = readFile(fill.pictures[i].file);
    auto [w, h] = pictureFileSize(bytes);
    if (w == 0) {
      result.missingBookmarks.push_back(bookmark);  // no usable picture for it
      continue;
    }
    // pictureFileSize accepts only BMP and JPEG, so a leading 'B' means BMP; bytes is non-empty
    // here, since a size was read from it.
    const bool bmp = bytes[0] == 'B';
    // Media names are fixed per index, so a template part of the same name is replaced. The
    // relationship Target is relative to word/.
    const std::string media =
        "media/velmora_pic" + std::to_string(index) + (bmp ? ".bmp" : ".jpeg");
    const std::string relId = "rIdVelmoraPic" + std::to_string(index);
    if (!zip.write("word/" + media, std::move(bytes))) {
      return failure("无法在Word文档中加入图片");
    }
    pugi::xml_node rel = relationships.append_child("Relationship");
    rel.append_attribute("Id") = relId.c_str();
    rel.append_attribute("Type") = kImageRelType;
    rel.append_attribute("Target") = media.c_str();
    ensureDefault(typesRoot, bmp ? "bmp" : "jpeg", bmp ? "image/bmp" : "image/jpeg");
    if (!insertPicture(root, start, relId, index, w, h, fill.sizeRule))
      return failure(misplacedBookmark(bookmark, templatePath));
  }

  // Holds references to fill's members; the braced list lives until the loop ends.
  struct ReportText {
    const char* bookmark;
    const std::string& text;
    const std::vector<RtfShift>& shifts;
  };
  for (const auto& [bookmark, text, shifts] :
       {ReportText{"Finding", fill.finding, fill.findingShifts},
        ReportText{"Diagnosis", fill.diagnosis, fill.diagnosisShifts}}) {
    // The report texts are filled last and in the body only; each line after the first becomes a
    // paragraph of its own.
    if (pugi::xml_node start = findBookmark(root, bookmark)) {
      if (!fillParagraphs(root, start, text, shifts))
        return failure(misplacedBookmark(bookmark, templatePath));
    } else {
      result.missingBookmarks.push_back(bookmark);
    }
  }

  // A .dotx becomes a document.
  for (pugi::xml_node o : typesRoot.children("Override"))
    if (std::strcmp(o.attribute("ContentType").as_string(), kTemplateMainType) == 0)
      o.attribute("ContentType").set_value(kDocumentMainType);

  // Every header and footer is written back, whether or not a bookmark in it was filled.
  for (const auto& part : pages)
    if (!zip.write(part->name, serialise(part->xml))) return failure("无法保存Word文档");
  // Writes the filled document and the relationships and content types, including the picture
  // entries added above.
  if (!zip.write(kDocumentPart, serialise(document)) ||
      !zip.write(kDocumentRels, serialise(rels)) || !zip.write(kContentTypes, serialise(types))) {
    return failure("无法保存Word文档");
  }
  // The output file is replaced only here, so any failure before this point leaves an existing
  // output untouched.
  if (Result<void> committed = zip.commit(outputPath); !committed.succeeded())
    return failure(committed.reason());
  // missingBookmarks lists every bookmark that got no content, in fill order; an empty list means
  // that all of them were found.
  return result;
}

}  // namespace velmora::workstation::print
