#pragma once
// Report texts as other producers write them, each with the plain text it reads as: LibreOffice
// 7.4's RTF of a document with a table (fixtures/libreoffice-7.4-table.rtf, converted from the
// .fodt beside it with `soffice --headless --convert-to rtf`), Word's tables, \plain, associated
// fonts, and double-byte characters whose trail byte is written as an ASCII character.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::workstation::test {

struct RtfCase {
  const char* what;
  std::string rtf;
  std::string plain;  // paragraphs joined by '\n', cells by '\t'
};

inline std::string rtfFixture(const char* name) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR "/workstation/tests/fixtures/") + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<RtfCase> producerRtfCases() {
  return {
      {"LibreOffice 7.4 with a table", rtfFixture("libreoffice-7.4-table.rtf"),
       "影像所见：肝脏大小正常，体温37℃\t±0.5\nMüller\tΩμέγα\tЮлия 😀\n左叶\t5.2cm\n右叶\t11."
       "3cm\n结论：肝脏未见异常"},
      {"Word table: row properties after the cells, an empty cell, a nested table",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\r\n"
       "\\pard\\plain \\'d3\\'d2\\'c9\\'f6\\'a3\\'ba\\par\r\n"
       "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl{\\'d7\\'f3\\'c9\\'f6\\cell}{\\cell}"
       "{3.1cm\\cell}\\pard\\intbl{\\trowd\\cellx2000\\cellx4000\\cellx6000\\row}\r\n"
       "\\trowd\\cellx3000\\pard\\intbl\\itap2 a\\nestcell b\\nestcell{\\*\\nesttableprops\\trowd"
       "\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap1 "
       "\\'bd\\'e1\\'c2\\'db\\cell\\row\r\n"
       "\\pard\\plain end\\par}",
       "右肾：\n左肾\t\t3.1cm\na\tb\n结论\nend"},
      {"\\plain resets the font to \\deff and keeps \\uc",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
       "{\\f1\\fswiss\\fcharset0 Arial;}}\\uc1\\pard\\f1 M\\'fcller\\plain "
       "\\'b8\\'ce\\'d4\\'e0\\par"
       "\\pard\\plain \\'d5\\'ef\\'b6\\'cf\\'d2\\'e2\\'bc\\'fb\\par"
       "\\uc2\\f1 x\\plain\\u32925\\'b8\\'ce y\\par}",
       "Müller肝脏\n诊断意见\nx肝 y"},
      {"Word's associated fonts choose the code page",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
       "{\\f13\\fnil\\fcharset134 "
       "SimSun;}}\\pard\\plain\\rtlch\\af0\\ltrch\\f0\\loch\\af0\\hich\\af0"
       "\\dbch\\af13 {\\rtlch\\af0\\ltrch\\loch\\f0 Liver: "
       "}{\\rtlch\\af0\\ltrch\\'b8\\'ce\\'d4\\'e0}"
       "{\\rtlch\\af0\\ltrch\\hich\\af0\\dbch\\af13\\loch\\f0 \\hich\\f0 \\'b1\\loch\\f0 2 }"
       "{\\dbch\\af13 \\'d5\\'fd\\'b3\\'a3}\\par}",
       "Liver: 肝脏±2 正常"},
      {"Big5 trail bytes written as ASCII",
       "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fnil\\fcharset136 MingLiU;}}\\uc1\\pard"
       "\\f0 \\'c2\\'e5\\'b0|\\'b3\\\\\\'a5\\\\\\'a5\\'bf\\'b1`\\par"
       "\\'a4\\\\\\'a4\\{ \\uc2\\u38498\\'b0|\\u35377\\'b3\\\\\\par}",
       "醫院許功正常\n么廾 院許"},
      {"GBK trail bytes written as ASCII",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\\pard"
       "\\f0 \\'d1\\'f9\\'b1\\'be\\'81@\\'81\\{\\'81\\}\\'81|\\'81\\\\ "
       "\\'e1t\\'d4\\'ba\\'d4S ok\\par}",
       "样本丂亄亇亅乗 醫院許 ok"},
  };
}

}  // namespace velmora::workstation::test
