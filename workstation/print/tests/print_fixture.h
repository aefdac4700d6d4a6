#pragma once
// A case to print: a snapshot with Chinese fields and findings, and a case folder holding the
// report pictures rpt1.bmp .. rptN.bmp in distinct colours.

#include <filesystem>
#include <string>

#include "case_snapshot.h"
#include "qt_test_app.h"

namespace velmora::workstation::print::test {

CaseSnapshot sampleCase(const std::filesystem::path& caseDir);

// rpt1.bmp .. rpt<count>.bmp, 64 x 48 pictures.
void writeSlotPictures(const std::filesystem::path& caseDir, int count);

// A JPEG picture file of the given size.
void writeJpeg(const std::filesystem::path& path, int width, int height);

// `s` as one shell word.
std::string sh(const std::string& s);

// The RTF a rich edit control stores for `text` (GBK bytes as \'hh escapes).
std::string richEditRtf(const std::string& utf8Text);

// A copy of the Word document `source` at `out` whose body is `bodyXml` (and an empty sectPr).
// False when it cannot be written.
bool writeDocxWithBody(const std::filesystem::path& source, const std::filesystem::path& out,
                       const std::string& bodyXml);

// The first paragraph of `plain` (paragraphs apart by '\n', cells by '\t') that a page's
// `pdftotext -layout` text does not show after the line holding `heading`, each paragraph on a
// later line than the one before, its cells in order on one line; empty when all are there.
// Spaces are not compared (pdftotext places them by the gaps it sees), nor characters beyond the
// BMP (which of them a face draws is the faces' business).
std::string paragraphNotPrinted(const std::string& printed, const std::string& heading,
                                const std::string& plain);

}  // namespace velmora::workstation::print::test
