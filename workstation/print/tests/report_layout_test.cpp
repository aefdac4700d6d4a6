/*
 * Checks parseReportLayout and loadReportLayout against a small inline template, malformed texts,
 * damaged numbers and the shipped templates. Band and item lookups accept other letter case, and
 * picture places depend on the number of pictures shown. Every rejection must give a reason: a
 * damaged file starts with 报告格式文件已损坏 and a missing one with 报告格式文件不存在. The shipped A4, B5 and 16K
 * templates must name their paper, carry the title band and key items, place pictures for counts 1
 * to 6, and use a face with ℃ when fc-list is present.
 */
#include "report_layout.h"

#include <gtest/gtest.h>

#include "tool_runner.h"

namespace velmora::workstation::print {
namespace {

// Picture1 and Picture2 have their own places in the band, while the pictures block gives count 1
// a separate place for Picture1 alone.
constexpr const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report paper="B5" width="176" height="250">
  <band name="ReportTitle1">
    <text name="Name" field="Name" x="1" y="2" w="3" h="4" size="12" bold="true" align="right"/>
    <picture name="Picture1" x="10" y="10" w="50" h="40"/>
    <picture name="Picture2" x="70" y="10" w="50" h="40"/>
    <richtext name="Finding" field="Finding" x="10" y="60" w="150" h="50"/>
  </band>
  <pictures count="1"><place name="Picture1" x="40" y="10" w="90" h="80"/></pictures>
  <overflow x="10" y="10" w="150" h="220"/>
</report>)";

TEST(ReportLayout, ReadsBandsItemsAndPictureLayouts) {
  Result<ReportLayout> load = parseReportLayout(kTemplate);
  ASSERT_TRUE(load.succeeded()) << load.reason();
  const ReportLayout& l = *load;
  EXPECT_EQ(l.paper, "B5");
  EXPECT_DOUBLE_EQ(l.pageWidth, 176);
  // Lookups ignore case: ReportTitle1 and Name are found by their lowercase names.
  EXPECT_TRUE(l.hasBand("reporttitle1"));
  const LayoutItem* name = l.find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->field, "Name");
  EXPECT_EQ(name->align, LayoutAlign::Right);
  EXPECT_TRUE(name->bold);
  EXPECT_DOUBLE_EQ(name->fontSize, 12);
  ASSERT_TRUE(l.overflow);

  // One picture: the count's layout places Picture1 and hides Picture2.
  EXPECT_DOUBLE_EQ(l.picturePlace("Picture1", 1)->x, 40);
  EXPECT_FALSE(l.picturePlace("Picture2", 1));
  // No layout for two: each keeps its own place.
  EXPECT_DOUBLE_EQ(l.picturePlace("Picture2", 2)->x, 70);
  EXPECT_FALSE(l.picturePlace("Picture3", 2));
}

TEST(ReportLayout, RejectsWhatIsNoTemplate) {
  // Empty text, an unclosed tag, another root element, a negative page width and non-XML bytes
  // must each fail with a reason.
  for (const char* text : {"", "<report", "<other/>", "<report width=\"-1\"/>", "FRX binary"}) {
    SCOPED_TRACE(text);
    Result<ReportLayout> load = parseReportLayout(text);
    EXPECT_FALSE(load.succeeded());
    EXPECT_FALSE(load.reason().empty());
  }
  EXPECT_FALSE(loadReportLayout("/nonexistent/A4p6.fr3").succeeded());
}

TEST(ReportLayout, RefusesSizesAndRectanglesThatCannotBeLaidOut) {
  // head and tail wrap each bad item in a valid 210 × 297 band, so the one damaged number is all
  // that can make parsing fail.
  const std::string head = "<report width=\"210\" height=\"297\"><band name=\"ReportTitle1\">";
  const std::string tail = "</band></report>";
  struct Case {
    const char* what;
    std::string xml;
  } cases[] = {
      {"font size not a number",
       head + "<text name=\"Name\" x=\"1\" y=\"1\" w=\"9\" h=\"5\" size=\"nan\"/>" + tail},
      {"font size infinite",
       head + "<text name=\"Name\" x=\"1\" y=\"1\" w=\"9\" h=\"5\" size=\"inf\"/>" + tail},
      {"font size huge",
       head + "<richtext name=\"Finding\" x=\"1\" y=\"1\" w=\"9\" h=\"5\" size=\"1e300\"/>" + tail},
      {"font size zero", head + "<text x=\"1\" y=\"1\" w=\"9\" h=\"5\" size=\"0\">a</text>" + tail},
      {"default size", "<report size=\"-3\"/>"},
      {"x not a number", head + "<text name=\"Name\" x=\"nan\" y=\"1\" w=\"9\" h=\"5\"/>" + tail},
      {"width negative",
       head + "<picture name=\"Picture1\" x=\"1\" y=\"1\" w=\"-9\" h=\"5\"/>" + tail},
      {"height huge",
       head + "<richtext name=\"Finding\" x=\"1\" y=\"1\" w=\"9\" h=\"1e12\"/>" + tail},
      {"line end infinite", head + "<line x1=\"1\" y1=\"1\" x2=\"inf\" y2=\"1\"/>" + tail},
      {"picture place",
       "<report><pictures count=\"1\"><place name=\"Picture1\" x=\"1\" y=\"1\" w=\"nan\" "
       "h=\"5\"/></pictures></report>"},
      {"overflow area", "<report><overflow x=\"1\" y=\"1\" w=\"9\" h=\"inf\"/></report>"},
      {"page width not a number", "<report width=\"nan\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<ReportLayout> load = parseReportLayout(c.xml);
    EXPECT_FALSE(load.succeeded());
    // rfind(prefix, 0) returns 0 only when the reason begins with the prefix.
    EXPECT_EQ(load.reason().rfind("报告格式文件已损坏: ", 0), 0u) << load.reason();
  }
  EXPECT_EQ(loadReportLayout("/nonexistent/A4p6.fr3").reason(),
            "报告格式文件不存在: /nonexistent/A4p6.fr3");
  EXPECT_EQ(parseReportLayout("<other/>").reason(), "报告格式文件已损坏: 缺少 <report> 元素");
}

TEST(ReportLayout, ShippedTemplatesHaveTheContract) {
  for (const char* paper : {"A4", "B5", "16K"}) {
    SCOPED_TRACE(paper);
    Result<ReportLayout> load =
        loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", paper));
    ASSERT_TRUE(load.succeeded()) << load.reason();
    EXPECT_EQ(load->paper, paper);
    EXPECT_TRUE(load->hasBand("ReportTitle1"));
    // The face has every glyph a report needs, "℃" included.
    if (velmora::test::havePeerTool("fc-list")) {
      const std::string faces = load->fontFamily;
      std::string found;
      for (size_t at = 0; at < faces.size();) {
        // comma is the next separator or the string's end; leading spaces are trimmed, so "A, B"
        // yields "A" and "B".
        size_t comma = std::min(faces.find(',', at), faces.size());
        std::string face = faces.substr(at, comma - at);
        face.erase(0, face.find_first_not_of(' '));
        found +=
            velmora::test::runTool(
                "fc-list " + velmora::test::quoted(":family=" + face + ":charset=2103") + " family")
                .out;
        // At the last family comma equals the size, so at becomes size + 1 and the loop ends.
        at = comma + 1;
      }
      EXPECT_NE(found, "") << faces;
    }
    for (const char* item : {"Finding", "Diagnosis", "Name", "HostName"})
      EXPECT_TRUE(load->find(item)) << item;
    // For each count, exactly Picture1 through Picture<count> are placed: at count 3, Picture3 is
    // placed and Picture4 is not.
    for (int count = 1; count <= 6; ++count)
      for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(load->picturePlace("Picture" + std::to_string(n), count).has_value(), n <= count)
            << count << " " << n;
  }
}

}  // namespace
}  // namespace velmora::workstation::print
