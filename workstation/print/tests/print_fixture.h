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

}  // namespace velmora::workstation::print::test
