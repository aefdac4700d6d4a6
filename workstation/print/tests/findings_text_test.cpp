#include "findings_text.h"

#include <gtest/gtest.h>

#include "print_fixture.h"
#include "workstation/tests/rtf_cases.h"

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
      {"font table and ignorable groups hidden",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\foo hidden}text}", "text"},
      {"tab", "{\\rtf1 a\\tab b}", "a\tb"},
      {"western font run in a Chinese document",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
       "{\\f1\\fswiss\\fcharset0 Arial;}}\\f0\\'b7\\'ce \\f1 M\\'fcller "
       "\\'c5ngstr\\'f6m\\f0\\'b7\\'ce\\par}",
       "肺 Müller Ångström肺"},
      {"document code page without font charsets",
       "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
      {"surrogate pair", "{\\rtf1\\uc1 a\\u-10179?\\u-8704?b \\u-10176?\\u-9209?}",
       "a\U0001F600b \U00020007"},
      {"lone surrogate", "{\\rtf1\\uc1 a\\u-10179?b}", "a\uFFFDb"},
      {"negative fallback count keeps the previous one", "{\\rtf1\\uc1\\uc-1 a\\u32954?b\\par c}",
       "a肺b\nc"},
      {"huge fallback count keeps the previous one", "{\\rtf1\\uc1\\uc99999 a\\u32954?b\\par c}",
       "a肺b\nc"},
      {"control characters are no text", "{\\rtf1 a\\u10?b\\'0dc\\u9?d}", "abc\td"},
      {"binary data skipped", "{\\rtf1 a{\\*\\blob\\bin3 }{x}b}", "ab"},
      {"a cell ends with a tab, a row ends its line",
       "{\\rtf1 \\trowd\\intbl a\\cell b\\cell\\row\\intbl \\cell\\cell\\row c}", "a\tb\n\t\nc"},
      {"cells in a skipped group are no text", "{\\rtf1 a{\\*\\x b\\cell\\row}c}", "ac"},
      {"a lead byte before a control word stands alone", "{\\rtf1\\ansicpg936 \\'81\\par @}",
       "\uFFFD\n@"},
      {"a decoder's last character held back comes out",
       "{\\rtf1\\ansi\\ansicpg1258 Vi\\'eat Nam\\par}", "Vi\u00EAt Nam"},
      {"a single-byte code page takes no trail byte", "{\\rtf1\\ansicpg1252 \\'e9|}", "é|"},
      {"a Symbol font's letters read the same written or escaped",
       "{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset2 Symbol;}}A{\\f1 a\\'61\\\\\\'5c\\'b7}B}",
       "Aαα∴∴•B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findingsPlainText(c.stored), c.plain);
  }
}

// Texts written by other producers read exactly: tables, \plain, associated fonts, trail bytes,
// raised and lowered runs.
TEST(FindingsText, OtherProducersReadExactly) {
  for (const auto& c : workstation::test::producerRtfCases()) {
    SCOPED_TRACE(c.what);
    // ASSERT inside the loop returns from the whole test, so one empty producer text stops every
    // later case.
    ASSERT_FALSE(c.rtf.empty());
    const FindingsText read = findingsText(c.rtf);
    EXPECT_EQ(read.text, c.plain);
    // Each shift is turned back into the substring it spans, with its shift value. begin and end
    // are byte offsets into read.text, and end is exclusive. A mismatch therefore shows the text
    // of the run rather than bare offsets.
    std::vector<std::pair<std::string, int>> shifted;
    for (const RtfShift& s : read.shifts)
      shifted.emplace_back(read.text.substr(s.begin, s.end - s.begin), s.shift);
    EXPECT_EQ(shifted, c.shifted);
  }
}

}  // namespace
}  // namespace velmora::workstation::print
