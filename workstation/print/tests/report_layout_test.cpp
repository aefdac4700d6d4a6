#include <gtest/gtest.h>

#include "report_layout.h"

namespace velmora::workstation::print {
namespace {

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
  LayoutLoad load = parseReportLayout(kTemplate);
  ASSERT_TRUE(load.layout) << load.error;
  const ReportLayout& l = *load.layout;
  EXPECT_EQ(l.paper, "B5");
  EXPECT_DOUBLE_EQ(l.pageWidth, 176);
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
  for (const char* text : {"", "<report", "<other/>", "<report width=\"-1\"/>", "FRX binary"}) {
    SCOPED_TRACE(text);
    LayoutLoad load = parseReportLayout(text);
    EXPECT_FALSE(load.layout);
    EXPECT_FALSE(load.error.empty());
  }
  EXPECT_FALSE(loadReportLayout("/nonexistent/A4p6.fr3").layout);
}

TEST(ReportLayout, ShippedTemplatesHaveTheContract) {
  for (const char* paper : {"A4", "B5", "16K"}) {
    SCOPED_TRACE(paper);
    LayoutLoad load = loadReportLayout(reportTemplatePath(VELMORA_SOURCE_DIR "/workstation", paper));
    ASSERT_TRUE(load.layout) << load.error;
    EXPECT_EQ(load.layout->paper, paper);
    EXPECT_TRUE(load.layout->hasBand("ReportTitle1"));
    for (const char* item : {"Finding", "Diagnosis", "Name", "HostName"}) EXPECT_TRUE(load.layout->find(item)) << item;
    for (int count = 1; count <= 6; ++count)
      for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(load.layout->picturePlace("Picture" + std::to_string(n), count).has_value(), n <= count)
            << count << " " << n;
  }
}

}  // namespace
}  // namespace velmora::workstation::print
