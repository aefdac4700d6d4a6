#pragma once
// Report texts as other producers write them, each with the plain text it reads as and its
// raised and lowered runs: LibreOffice 7.4's RTF of a document with a table
// (fixtures/libreoffice-7.4-table.rtf, converted from the .fodt beside it with `soffice --headless
// --convert-to rtf`) and of one with super/subscripts, a Symbol bullet, a footnote and a table
// (fixtures/libreoffice-7.4-marks.fodt saved as .docx and as .odt, each converted to RTF), Word's
// tables, footnotes and \plain, associated fonts, AbiWord and pandoc in their documented shape,
// WordPad's \super and \nosupersub, GBK and Big5 (trail bytes written as ASCII characters, codes
// only GB18030 tables hold, literal 8-bit bytes), a text that starts with a line break and one
// whose Chinese is written as Unicode characters directly. LibreOffice 7.4's RTF of a document with
// hidden text and Symbol-font signs (fixtures/libreoffice-7.4-hidden.rtf, converted from the .fodt
// beside it) and Word's hidden text (\\v) with its Insert Symbol signs.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::workstation::test {

struct RtfCase {
  const char* what;
  std::string rtf;
  std::string plain;  // paragraphs joined by '\n', cells by '\t'
  // The raised (1) and lowered (-1) stretches of `plain`, in order.
  std::vector<std::pair<std::string, int>> shifted = {};
  // False for raw 8-bit bytes that no Unicode text column can hold.
  bool storable = true;
  // Hidden text (\\v): never shown, printed or found.
  std::vector<std::string> hidden = {};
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
      {"LibreOffice 7.4 from .docx: super/subscripts, a Symbol bullet, a footnote, a table",
       rtfFixture("libreoffice-7.4-marks-from-docx.rtf"),
       "PLT 2.1x1011/L\nH2O\n•\t肝脏形态正常\n见附注1后文\n左叶\t5.2cm\n结论",
       {{"11", 1}, {"2", -1}, {"1", 1}}},
      {"LibreOffice 7.4 from .odt: super/subscripts, a Symbol bullet, a footnote, a table",
       rtfFixture("libreoffice-7.4-marks-from-odt.rtf"),
       "PLT 2.1x1011/L\nH2O\n •\t肝脏形态正常\n见附注1后文\n左叶\t5.2cm\n结论",
       {{"11", 1}, {"2", -1}, {"1", 1}}},
      {"WordPad: \\super and \\nosupersub, \\up and \\dn",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
       "\\'cb\\'ce\\'cc\\'e5;}}\r\n"
       "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 WBC 5.6x10\\super 9\\nosupersub /L "
       "\\'d5\\'fd\\'b3\\'a3\\par\r\nH{\\dn6 2}O, m{\\up6 2}\\up0  cm\\dn4 3\\dn0\\par\r\n}\r\n",
       "WBC 5.6x109/L 正常\nH2O, m2 cm3",
       {{"9", 1}, {"2", -1}, {"2", 1}, {"3", -1}}},
      {"Word 2003: footnotes keep their reference mark, the note is no body text",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
       "{\\stylesheet{\\s15\\fs18 footnote text;}{\\*\\cs16\\super footnote reference;}}\r\n"
       "\\pard\\plain\\f0\\fs21 \\'bc\\'fb\\'b8\\'bd\\'d7\\'a2{\\cs16\\super \\chftn {\\footnote "
       "\\pard\\plain \\s15\\fs18 {\\cs16\\super \\chftn } \\'d2\\'fd\\'d7\\'d4\\'d6\\'b8\\'c4\\'cf"
       "\\'a1\\'a3}}\\'ba\\'f3\\'ce\\'c4\\par}",
       "见附注1后文",
       {{"1", 1}}},
      {"AbiWord: a Symbol bullet, a footnote, a table",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}"
       "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
       "{\\*\\generator AbiWord;}\\uc1\r\n"
       "\\pard\\plain\\f0\\fs24{\\listtext\\pard\\plain\\f1\\fs24 \\'b7\\tab}"
       "\\u32925?\\u33039?\\par\r\n"
       "\\pard\\plain\\f0\\fs24 x{\\super\\chftn}{\\footnote\\pard\\plain\\f0\\fs20 "
       "{\\super\\chftn} note}y\\par\r\n"
       "\\trowd\\cellx3000\\cellx6000\\pard\\intbl a\\cell\\pard\\intbl b\\cell\\row\r\n"
       "\\pard\\plain\\f0 \\'b7 end\\par}",
       "•\t肝脏\nx1y\na\tb\n· end",
       {{"1", 1}}},
      {"pandoc: a cell's paragraph ends with \\par before \\cell",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}{\\f1 Courier;}}\r\n"
       "{\\colortbl;\\red255\\green0\\blue0;}\r\n"
       "\\widowctrl\\hyphauto\r\n\r\n"
       "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 \\u32925?\\u33039?:\\par}\r\n"
       "{\r\n\\trowd \\trgaph120\r\n\\clbrdrb\\brdrs\\cellx4320\\clbrdrb\\brdrs\\cellx8640\r\n"
       "\\trkeep\\intbl\r\n{\r\n"
       "{\\intbl {\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 \\u24038?\\u21494?\\par}\r\n\\cell}\r\n"
       "{\\intbl {\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 5.2cm\\par}\r\n\\cell}\r\n"
       "}\r\n\\intbl\\row}\r\n"
       "{\r\n\\trowd \\trgaph120\r\n\\cellx4320\\cellx8640\r\n\\trkeep\\intbl\r\n{\r\n"
       "{\\intbl {\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 \\u21491?\\u21494?\\par}\r\n\\cell}\r\n"
       "{\\intbl {\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 10\\super 3\\nosupersub\\par}\r\n\\cell}\r\n"
       "}\r\n\\intbl\\row}\r\n"
       "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 \\u32467?\\u35770?\\par}\r\n}\r\n",
       "肝脏:\n左叶\t5.2cm\n右叶\t103\n结论",
       {{"3", 1}}},
      {"GBK codes that only GB18030 tables hold",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\\pard"
       "\\f0 \\'a8\\'bf\\'fe\\'50\\'a9\\'8a\\'d5\\'fd\\par}",
       "\u01F9\u2E81\u2FF0正"},
      {"a stored text that starts with a line break",
       "\r\n{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
       "\\pard\\f0 \\'b8\\'ce\\'d4\\'e0\\par}",
       "肝脏"},
      {"Chinese written as Unicode characters directly",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
       "\\pard\\f0 肝脏形态正常\\'a3\\'ac\\par}",
       "肝脏形态正常，"},
      {"literal GBK bytes under \\ansicpg936",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
       "\\pard\\f0 \xb8\xce\xd4\xe0\xd0\xce\xcc\xac\xd5\xfd\xb3\xa3\\par}",
       "肝脏形态正常",
       {},
       false},
      {"LibreOffice 7.4: hidden text and Symbol-font signs",
       rtfFixture("libreoffice-7.4-hidden.rtf"),
       "肝脏大小正常，密度均匀。\nCT值45±5HU，体温37°C\n结论：未见异常",
       {},
       true,
       {"待复核", "内部备注"}},
      {"Word: hidden text and a hidden paragraph, Insert Symbol's signs",
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}"
       "{\\f3\\froman\\fcharset2\\fprq2 Symbol;}}\\uc1\\pard\\plain\\f0 \\'b8\\'ce"
       "{\\v\\'a3\\'a8\\'b4\\'fd\\'b8\\'b4\\'ba\\'cb\\'a3\\'a9}45{\\f3 \\'b1}5HU\\par"
       "{\\v hidden note\\par}\\pard\\plain\\f0 37{\\f3 \\'b0}C\\v  secret\\v0  ok\\par}",
       "肝45±5HU\n37°C ok",
       {},
       true,
       {"待复核", "hidden note", "secret"}},
  };
}

}  // namespace velmora::workstation::test
