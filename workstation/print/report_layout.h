#pragma once
// The report template of template printing (rpt/<paper>p6.fr3): an XML layout of our own.
//
//   <report paper="A4" width="210" height="297" font="Noto Serif CJK SC">   (millimetres)
//     <band name="ReportTitle1">
//       <text name="HostName" var="HostName" x y w h size="18" bold="true"
//       align="center">某医院</text> <text x y w h>姓名:</text>   <text name="Name" field="Name" x
//       y w h/> <line x1 y1 x2 y2 width="0.3"/> <picture name="Picture1" x y w h/> <richtext
//       name="Finding" field="Finding" x y w h size="11"/>
//     </band>
//     <pictures count="2"> <place name="Picture1" x y w h/> ... </pictures>
//     <overflow x y w h/>     where findings that do not fit continue on the next pages
//   </report>
//
// The band ReportTitle1 receives the number of report images; a <pictures> layout for that
// number places the pictures (pictures it does not name stay hidden), otherwise each picture
// keeps its own place. Items may also stand outside any band.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workstation/core/result.h"

namespace velmora::workstation::print {

struct LayoutRect {
  double x = 0, y = 0, w = 0, h = 0;  // millimetres from the page's top left
};

enum class LayoutItemKind { Text, RichText, Picture, Line };
enum class LayoutAlign { Left, Center, Right };

struct LayoutItem {
  LayoutItemKind kind = LayoutItemKind::Text;
  std::string name;
  std::string band;        // empty outside a band
  LayoutRect rect;         // for a line: x,y = start, w,h = end point
  std::string text;        // literal text (also the fallback of a var)
  std::string field;       // bound `study` column
  std::string var;         // bound program value ("HostName")
  double fontSize = 10.5;  // points
  bool bold = false;
  LayoutAlign align = LayoutAlign::Left;
  double lineWidth = 0.3;  // millimetres
};

struct PicturePlace {
  std::string name;
  LayoutRect rect;
};

struct ReportLayout {
  std::string paper;
  double pageWidth = 210, pageHeight = 297;
  std::string fontFamily;
  std::vector<std::string> bands;
  std::vector<LayoutItem> items;
  std::vector<std::pair<int, std::vector<PicturePlace>>> pictureLayouts;  // by image count
  std::optional<LayoutRect> overflow;

  bool hasBand(std::string_view name) const;
  const LayoutItem* find(std::string_view name) const;
  // The label heading `item`: the nearest literal text above it that overlaps it across.
  const LayoutItem* headingOf(const LayoutItem& item) const;
  // Where picture `name` goes for `count` report images; nullopt when it is hidden.
  std::optional<LayoutRect> picturePlace(std::string_view name, int count) const;
};

// The layout, or the message that says why the text is no template.
Result<ReportLayout> parseReportLayout(std::string_view xml);
Result<ReportLayout> loadReportLayout(const std::string& path);

// The template of a paper name: program folder + "rpt/" + paper + "p6.fr3".
std::string reportTemplatePath(const std::string& programFolder, const std::string& paper);

}  // namespace velmora::workstation::print
