// The Qt-free rules of the report: RTF texts, template text cleaning, slot saving, thumbnails,
// the window drag and the save's column rules.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>

#include "workstation/core/report_images.h"
#include "workstation/core/report_model.h"
#include "workstation/core/rtf_text.h"
#include "workstation/core/template_text.h"
#include "workstation/core/window_drag.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

// Each text is written at 14 pt and read back. plainText must match exactly, including empty text,
// tabs, blank lines, a trailing newline and characters outside GBK, and the size must return as
// 14.
TEST(RtfText, TextsSurviveWriteAndRead) {
  const QString texts[] = {
      "plain ASCII",
      "肝脏形态正常，大小如常。",
      "braces {a} and back\\slash",
      "first\nsecond\n\nfourth",
      "",
      "tab\there",
      QString::fromUtf16(u"GBK lacks \u0E01 and \U0001F600"),
      "trailing\n",
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const std::string rtf = writeRtf(text, 14);
    for (unsigned char c : rtf) EXPECT_LT(c, 0x80);  // 7-bit: the database holds it as it is
    const RtfText read = readRtf(rtf);
    EXPECT_EQ(read.plainText(), text);
    EXPECT_EQ(read.fontSizePt, 14);
  }
}

// The sample has the parts RichEdit writes: code page 936, a GB2312 font table, byte escapes, a
// colour table and a generator group. None of that may appear in the text.
TEST(RtfText, ReadsWhatAWindowsRichEditWrote) {
  const std::string richEdit =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{"
      "\\f0\\fnil\\fcharset134 "
      "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
      "{\\*\\generator Msftedit 5.41.15.1515;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 "
      "\\'b8\\'ce\\'d4\\'e0\\'d0\\'ce\\'cc\\'ac\\'d5\\'fd\\'b3\\'a3\\par\r\n"
      "\\cf1\\b Bold\\b0  \\{x\\}\\par\r\n}\r\n";
  const RtfText read = readRtf(richEdit);
  // \par becomes a newline, but the last one before the closing brace adds none. Of the two spaces
  // after \b0, the first ends the control word, so one reaches the text. Escaped braces become
  // literal braces.
  EXPECT_EQ(read.plainText(), "肝脏形态正常\nBold {x}");
  // \fs24 counts half-points, so it reads as 12 pt.
  EXPECT_EQ(read.fontSizePt, 12);
}

TEST(RtfText, ReadsUnicodeWordsAndFontCharsets) {
  // \ansicpg1252 with a GB2312 font: the bytes are still GBK.
  EXPECT_EQ(
      readRtf("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset134 x;}{\\f1\\fcharset0 y;}}"
              "\\f0 \\'b8\\'ce\\f1 \\'e9}")
          .plainText(),
      QString::fromUtf16(u"肝\u00e9"));
  // \ansicpg936 with a Western font run: that run's bytes are Windows-1252.
  EXPECT_EQ(
      readRtf(
          "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 x;}{\\f1\\fcharset0 y;}}"
          "\\'b8\\'ce\\f1 M\\'fcller}")
          .plainText(),
      QString::fromUtf16(u"肝M\u00fcller"));
  EXPECT_EQ(readRtf("{\\rtf1\\uc1 a\\u-10179?\\u-8704?b}").plainText(),
            QString::fromUtf16(u"a\U0001F600b"));
  // -31445 + 65536 = 34091 = 0x852B, while the positive 32925 is taken as it is.
  EXPECT_EQ(readRtf("{\\rtf1\\uc1 a\\u32925?\\u-31445?b}").plainText(),
            QString::fromUtf16(u"a肝\u852Bb"));
  EXPECT_EQ(readRtf("{\\rtf1\\uc2 \\u32925\\'b8\\'cec}").plainText(), "肝c");
  // Text without an RTF header is taken as plain text, with CR LF folded to LF.
  EXPECT_EQ(readRtf("not rtf\r\nat all").plainText(), "not rtf\nat all");
  // An unclosed group still yields its text, and the stray brace is dropped.
  EXPECT_EQ(readRtf("{\\rtf1 unterminated {group").plainText(), "unterminated group");
}

// What other writers put around the text: Unicode pairs, symbol-font bullets, UTF-8 and
// unknown code pages, first-page headers and footers, pictures inside a text group.
TEST(RtfText, ReadsWhatOtherWritersPutAroundTheText) {
  const struct {
    const char* rtf;
    const char* plain;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252{\\upr{\\'3f\\'3f}{\\*\\ud{\\u32925?\\u33039?}}}\\par}", "肝脏"},
      {"{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1\\fcharset2 "
       "Symbol;}}{\\listtext\\pard\\plain\\f1 \\'b7\\tab}\\pard\\f0 \\'b8\\'ce\\par}",
       "•\t肝"},
      {"{\\rtf1\\ansi\\ansicpg65001 \\'e8\\'82\\'9d}", "肝"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\cpg65001 B;}}\\f0 \\'e8\\'82\\'9d}", "肝"},
      {"{\\rtf1\\ansi\\ansicpg99999 caf\\'e9}", "café"},
      {"{\\rtf1\\ansi\\ansicpg874 \\'a1}", "ก"},
      {"{\\rtf1\\ansi\\ansicpg10000 \\'8a}", "ä"},
      {"{\\rtf1{\\headerf\\pard hdr\\par}{\\footerf ftr\\par}body\\par}", "body"},
      {"{\\rtf1 x{\\pard\\pict\\pngblip 89504e47}y}", "xy"},
      {"{\\rtf1 x{\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict\\wmetafile8 "
       "0100}}y}",
       "xy"},
      {"{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}b}", "alinkb"},
      {"{\\rtf1 a\\bin4 {}\\}b{\\*\\xyz \\'b8\\'ce}c}}}d{{e", "abcde"},
  };
  // The RTF source goes into the failure message because these cases have no SCOPED_TRACE.
  for (const auto& c : cases)
    EXPECT_EQ(readRtf(c.rtf).plainText(), QString::fromUtf8(c.plain)) << c.rtf;
  // Deep nesting is no stack overflow.
  EXPECT_EQ(readRtf("{\\rtf1 " + std::string(100000, '{') + "x").plainText(), "x");
}

// Every code of the Symbol font, written as a byte in a Symbol run (as WordPad and Word's Insert
// Symbol write it) or as its private-use character with a fallback byte (as Word and LibreOffice
// write it), reads as the character the font shows: Adobe's Symbol encoding, codes the font leaves
// empty as U+FFFD (the angle brackets 0xE1 and 0xF1 are U+2329 and U+232A). One row of 16 codes
// per line, from 0x20.
TEST(RtfText, EverySymbolFontCodeReadsAsItsCharacter) {
  // rows[i] covers codes 0x20+16i to 0x2F+16i, so code 0x41 is row 2, column 1. Each row must be
  // 16 UTF-16 units for at() to line up.
  const char* const rows[] = {" !∀#∃%&∋()∗+,−./",  "0123456789:;<=>?", "≅ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟ",
                              "ΠΘΡΣΤΥςΩΞΨΖ[∴]⊥_",  "‾αβχδεφγηιϕκλμνο", "πθρστυϖωξψζ{|}∼�",
                              "����������������",  "����������������", "€ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓",
                              "°±″≥×∝∂•÷≠≡≈…⏐⎯↵",  "ℵℑℜ℘⊗⊕∅∩∪⊃⊇⊄⊂⊆∈∉", "∠∇®©™∏√⋅¬∧∨⇔⇐⇑⇒⇓",
                              "◊〈®©™∑⎛⎜⎝⎡⎢⎣⎧⎨⎩⎪", "�〉∫⌠⎮⌡⎞⎟⎠⎤⎥⎦⎫⎬⎭�"};
  // The digits before and the 5HU after are in the GB font. This checks that the Symbol run ends
  // with its group and that the text after it reads normally.
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}"
      "{\\f3\\froman\\fcharset2\\fprq2 Symbol;}}\\f0 45";
  for (unsigned code = 0x20; code <= 0xFF; ++code) {
    const QString expected = QString::fromUtf8(rows[(code - 0x20) / 16]).at((code - 0x20) % 16);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", code);
    const std::string asByte = head + "{\\f3 \\'" + hex + "}5HU}";
    const std::string asUnicode =
        head + "{\\f3 \\u" + std::to_string(0xF000 + code) + "\\'" + hex + "}5HU}";
    for (const std::string& rtf : {asByte, asUnicode})
      EXPECT_EQ(readRtf(rtf).plainText(), "45" + expected + "5HU") << rtf;
  }
  // Word's SYMBOL field: its result is a run of the Symbol font.
  EXPECT_EQ(readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f3\\fcharset2 Symbol;}}\\f0 37"
                    "{\\field{\\*\\fldinst SYMBOL 176 \\\\f \"Symbol\" \\\\s 12}{\\fldrslt{\\f3 "
                    "\\'b0}}}C}")
                .plainText(),
            QStringLiteral("37°C"));
}

// Our RTF is read back by unrtf. Its HTML body is reduced to text by dropping tags and decoding
// entities, then compared with the source.
TEST(RtfText, PeerReadsOurOutput) {
  VELMORA_REQUIRE_TOOLS("unrtf");
  TempDir dir;
  const QString text = "肝脏:形态正常\n诊断 {无} 异常\\ok";
  QFile file(qpath(dir / "t.rtf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(writeRtf(text, 12)));
  file.close();
  // unrtf's HTML output keeps the code page: characters come as &#N; entities.
  auto run =
      velmora::test::runTool("unrtf --html " + velmora::test::quoted((dir / "t.rtf").string()),
                             velmora::test::StdErr::Discard);
  ASSERT_EQ(run.exitCode, 0);
  QString html = QString::fromUtf8(run.out);
  // The +6 skips the <body> tag itself.
  html = html.mid(html.indexOf("<body>") + 6);
  html = html.left(html.indexOf("</body>"));
  // Source newlines are removed first, so only <br> marks a line break.
  html.remove(QChar(0x0A));
  html.replace("<br>", "\n");
  html.remove(QRegularExpression("<[^>]*>"));
  QString decoded;
  const QRegularExpression entity("&#(\\d+);|&amp;|&lt;|&gt;");
  qsizetype at = 0;
  for (auto it = entity.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    decoded += html.mid(at, m.capturedStart() - at);
    if (!m.captured(1).isEmpty())
      decoded += QChar(m.captured(1).toInt());
    else
      decoded += m.captured(0) == "&amp;" ? "&" : m.captured(0) == "&lt;" ? "<" : ">";
    at = m.capturedEnd();
  }
  decoded += html.mid(at);
  QStringList lines = decoded.split('\n');
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  EXPECT_EQ(lines.join('\n'), text);
}

// Outer ASCII whitespace is trimmed and every CR and LF is removed. An opening brace is deleted
// and a closing brace becomes a colon. Ideographic spaces survive.
TEST(TemplateText, Cleaning) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"  Line one\r\nLine two  ", "Line oneLine two"},
      {"{肝脏}形态正常", "肝脏:形态正常"},
      {"}", ":"},
      {"", ""},
      {"a\n\rb\rc\nd", "abcd"},
      {QString::fromUtf16(u"\u3000全角\u3000"), QString::fromUtf16(u"\u3000全角\u3000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(cleanTemplateText(c.in), c.out);
  }
}

// firstGap is the 1-based number of the first empty slot that has a filled slot after it, or 0
// when the filled slots run on from slot 1. reportFormat is the paper code, p and the count only
// when there is no gap, and empty otherwise.
TEST(ReportImages, SlotSavePlans) {
  struct Case {
    std::array<bool, 6> filled;
    int count;
    int gap;
    QString code;
  } cases[] = {
      {{true, true, true, false, false, false}, 3, 0, "A4p3"},
      {{true, true, false, true, false, false}, 3, 3, ""},
      {{false, true, false, false, false, false}, 1, 1, ""},
      {{false, false, false, false, false, false}, 0, 0, "A4p0"},
      {{true, true, true, true, true, true}, 6, 0, "A4p6"},
  };
  for (const Case& c : cases) {
    auto plan = planSlotSave(c.filled, "A4");
    EXPECT_EQ(plan.filledCount, c.count);
    EXPECT_EQ(plan.firstGap, c.gap);
    EXPECT_EQ(plan.reportFormat, c.code);
    // The message is checked only for plans that found a gap.
    if (c.gap) {
      EXPECT_EQ(slotGapMessage(plan.firstGap),
                QString("报告图片[%1]为空,请重新选择要打印的图片,尽量不要为空!").arg(c.gap));
    }
  }
}

TEST(ReportImages, ThumbnailColumnsAndPlaces) {
  // Widths 0 and 60 still give one column, and 420 and 540 give four.
  const std::pair<int, int> widths[] = {{248, 2}, {300, 2}, {420, 4}, {180, 2},
                                        {60, 1},  {0, 1},   {540, 4}};
  for (auto [width, columns] : widths) {
    SCOPED_TRACE(width);
    EXPECT_EQ(thumbnailColumns(width), columns);
  }
  // With two columns, index i sits at top 92*(i/2) and left 122*(i%2). Index 5, for example, is at
  // top 184 and left 122.
  const int tops[] = {0, 0, 92, 92, 184, 184, 276};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(thumbnailPlace(i, 2).top, tops[i]);
    EXPECT_EQ(thumbnailPlace(i, 2).left, (i % 2) * 122);
  }
}

TEST(ReportImages, StillsAreJpgFilesInNameOrder) {
  TempDir dir;
  // Only names ending in .jpg in any case count. .jpeg, .bmp and a directory named folder.jpg are
  // left out, and the order puts upper-case C1 and C2 before lower-case a.
  for (const char* name : {"C2.jpg", "a.JPG", "b.jpeg", "c.bmp", "C1.jpg"})
    platform::test::writeBytes(dir / name, "x");
  std::filesystem::create_directories(dir / "folder.jpg");
  QStringList names;
  for (const QString& file : listStills(qpath(dir.path()))) names << QFileInfo(file).fileName();
  EXPECT_EQ(names, QStringList({"C1.jpg", "C2.jpg", "a.JPG"}));
  EXPECT_TRUE(listStills("").isEmpty());
}

// Each pixel right adds 3 to the centre and each pixel down adds 3 to the width. One move's change
// is capped, so 100 px right raises the centre from 40 to 104. The width never falls below 10: 30
// goes to 15, then to 10 rather than 0.
TEST(WindowDrag, RightButtonDragTable) {
  struct Step {
    int dx, dy;
    double width, centre;
  };
  struct Case {
    const char* what;
    ViewWindow start;
    std::vector<Step> moves;
  } cases[] = {
      {"one pixel right raises the centre by 3", {400, 40}, {{1, 0, 400, 43}}},
      {"one pixel down raises the width by 3", {400, 40}, {{0, 1, 403, 40}}},
      {"100 px right in one move is clamped to 64", {400, 40}, {{100, 0, 400, 104}}},
      {"up until below 10 stays at 10", {30, 0}, {{0, -5, 15, 0}, {0, -5, 10, 0}, {0, -30, 10, 0}}},
      {"left and up", {400, 40}, {{-2, -2, 394, 34}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowDrag drag;
    drag.setWindow(c.start);
    // move takes absolute positions, and the change is measured from the previous point. That is
    // why each -5 step in the width case subtracts another 15.
    int x = 100, y = 100;
    EXPECT_FALSE(drag.move(x, y));  // no drag before a right press
    drag.press(kRightButton, x, y);
    for (const Step& s : c.moves) {
      x += s.dx;
      y += s.dy;
      auto window = drag.move(x, y);
      ASSERT_TRUE(window);
      EXPECT_DOUBLE_EQ(window->width, s.width);
      EXPECT_DOUBLE_EQ(window->centre, s.centre);
    }
    drag.release(kRightButton);
    // After the right button is released, moves report nothing.
    EXPECT_FALSE(drag.move(x + 5, y + 5));
  }
  WindowDrag left;
  left.press(kLeftButton, 0, 0);
  // A left-button press never starts a drag.
  EXPECT_FALSE(left.move(50, 50));
}

TEST(WindowDrag, TrackBarPositions) {
  // Values are truncated toward zero (399.9 gives 399, -40.7 gives -40), then clamped to the bar's
  // range: 12000 gives 9096, -5 gives 0, and -40000 on the centre bar gives -32767.
  EXPECT_EQ(trackBarPosition(12000, kWidthBarMin, kWidthBarMax), 9096);
  EXPECT_EQ(trackBarPosition(399.9, kWidthBarMin, kWidthBarMax), 399);
  EXPECT_EQ(trackBarPosition(-40.7, kCentreBarMin, kCentreBarMax), -40);
  EXPECT_EQ(trackBarPosition(-40000, kCentreBarMin, kCentreBarMax), -32767);
  EXPECT_EQ(trackBarPosition(-5, kWidthBarMin, kWidthBarMax), 0);
}

// Empty Age, PatientID and StudyUID produce no column, but Diagnosis is written even when empty.
// An empty ReportTitle falls back to the default title. PatientIdLabel feeds PatientID, while a
// StudyUidLabel of 1.2 still produces no StudyUID column.
TEST(ReportModel, EmptyFieldsAreNotWritten) {
  std::map<ReportField, QString> fields{{ReportField::Name, "张三"},
                                        {ReportField::StudyDate, "2009-04-23"},
                                        {ReportField::Finding, "{\\rtf1 a}"},
                                        {ReportField::StudyUidLabel, "1.2"}};
  // operator[] inserts an empty value for each field asked about, so fields grows while the
  // columns are built.
  auto columns = reportFieldColumns([&](ReportField f) { return fields[f]; });
  auto find = [&](const char* name) -> std::optional<QString> {
    for (auto& [column, value] : columns)
      if (column == name) return value;
    return std::nullopt;
  };
  EXPECT_EQ(find("Name"), "张三");
  EXPECT_FALSE(find("Age"));
  EXPECT_FALSE(find("PatientID"));
  EXPECT_FALSE(find("StudyUID"));
  EXPECT_EQ(find("StudyDate"), "2009-04-23");
  EXPECT_EQ(find("ReportTitle"), "放射检查报告单");
  EXPECT_EQ(find("Finding"), "{\\rtf1 a}");
  EXPECT_EQ(find("Diagnosis"), "");
  fields[ReportField::ReportTitle] = "MR检查报告单";
  fields[ReportField::PatientIdLabel] = "P1";
  // find reads columns by reference, so after this reassignment the checks below see the new list.
  columns = reportFieldColumns([&](ReportField f) { return fields[f]; });
  EXPECT_EQ(find("ReportTitle"), "MR检查报告单");
  EXPECT_EQ(find("PatientID"), "P1");
}

}  // namespace
}  // namespace velmora::workstation::test
