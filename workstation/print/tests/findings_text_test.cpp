#include <gtest/gtest.h>

#include "findings_text.h"
#include "print_fixture.h"

namespace velmora::workstation::print {
namespace {

TEST(FindingsText, StoredReportTextsBecomePlainParagraphs) {
  struct Case {
    const char* what;
    std::string stored;
    std::string plain;
  } cases[] = {
      {"plain text stays", "肺纹理增多", "肺纹理增多"},
      {"rich edit RTF in GBK", test::richEditRtf("右肺结节\n建议随访"), "右肺结节\n建议随访"},
      {"unicode escapes skip their fallback", "{\\rtf1\\uc1 A\\u32954?\\u-28440?B\\par}", "A肺部B"},
      {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"font table and ignorable groups hidden", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\foo hidden}text}", "text"},
      {"tab", "{\\rtf1 a\\tab b}", "a\tb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findingsPlainText(c.stored), c.plain);
  }
}

}  // namespace
}  // namespace velmora::workstation::print
