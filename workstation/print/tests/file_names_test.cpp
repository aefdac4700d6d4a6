#include "file_names.h"

#include <gtest/gtest.h>

namespace velmora::workstation::print {
namespace {

TEST(FileNames, PatientNamesBecomeOneSafeFileName) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"张三", "张三"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..", "report"},
      {"", "report"},
      {"   ", "report"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"line\nbreak\x01", "line_break_"},
      {".hidden", "hidden"},
      {"Smith^John ", "Smith^John"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeFileName(c.name), c.safe);
  }
}

TEST(FileNames, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "张";  // 300 bytes
  std::string safe = safeFileName(name);
  EXPECT_LE(safe.size(), 180u);
  // Each 张 takes three UTF-8 bytes, so a size divisible by 3 shows the cut never splits a
  // character.
  EXPECT_EQ(safe.size() % 3, 0u);
}

TEST(FileNames, FilesStayInTheirFolder) {
  EXPECT_EQ(fileInFolder("/home/u/Desktop", "../x", ".pdf").value(), "/home/u/Desktop/_x.pdf");
  EXPECT_EQ(fileInFolder("/home/u/Desktop/", "张三", ".html").value(), "/home/u/Desktop/张三.html");
  EXPECT_EQ(fileInFolder("/cases/1", "", ".docx").value(), "/cases/1/report.docx");
}

}  // namespace
}  // namespace velmora::workstation::print
