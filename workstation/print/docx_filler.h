#pragma once
// Fills a Word template (OOXML .docx or .dotx) with one case: the bookmarks receive the case's
// fields, pic1..picN the report pictures, Finding and Diagnosis the report texts as paragraphs.
// Bookmark names match without regard to ASCII case, as Word's do. A missing bookmark skips
// that item only. A bookmark between paragraphs fills the first paragraph it covers, one between
// table rows the first paragraph of the next row's first cell, one from inside a paragraph into a
// later one replaces what it covers; a bookmark where no text can go fails the fill, naming it.

#include <string>
#include <vector>

#include "workstation/core/result.h"
#include "workstation/core/rtf_reader.h"

namespace velmora::workstation::print {

struct WordPicture {
  std::string file;  // a BMP or JPEG file
};

enum class PictureSizeRule { Large, Small };  // one or two pictures a row, or three

struct WordFill {
  std::vector<std::pair<std::string, std::string>> fields;  // bookmark, value (UTF-8), in order
  std::vector<WordPicture> pictures;                        // pic1 .. picN
  PictureSizeRule sizeRule = PictureSizeRule::Large;
  std::string finding;  // plain text, '\n' between paragraphs
  std::string diagnosis;
  std::vector<RtfShift> findingShifts;  // raised and lowered stretches, in bytes of the text
  std::vector<RtfShift> diagnosisShifts;
};

struct WordFilled {
  std::vector<std::string> missingBookmarks;  // items skipped
};

// Writes the filled document to `outputPath` (whole or not at all); a failure says why nothing
// was written.
Result<WordFilled> fillWordTemplate(const std::string& templatePath, const WordFill& fill,
                                    const std::string& outputPath);

// The size rule of a picture count: Small for 3, 5 and 6 pictures.
PictureSizeRule sizeRuleFor(int pictureCount);

// Pixel size of a BMP or JPEG file's picture; {0, 0} when it is neither.
std::pair<int, int> pictureFileSize(const std::string& bytes);

// A plain report template of ours for `paper` with `pictureCount` picture bookmarks.
Result<void> writeDefaultWordTemplate(const std::string& path, const std::string& paper,
                                      int pictureCount);

}  // namespace velmora::workstation::print
