/*
 * Reads report templates: parseReportLayout walks the XML <report> root with pugixml. It turns
 * bands and loose elements into LayoutItems through itemOf, <pictures> elements into per-count
 * picture layouts and <overflow> into the continuation area. It then checks every item with
 * itemError and fails the whole template on the first bad value. ReportLayout's lookups (find,
 * hasBand, headingOf, picturePlace) work on the parsed items and match names without regard to
 * case.
 */
#include "report_layout.h"

#include <cmath>
#include <filesystem>
#include <pugixml.hpp>

#include "core/atomic_file.h"
#include "core/text_util.h"

namespace velmora::workstation::print {
namespace {

constexpr const char* kDamaged = "报告格式文件已损坏: ";
// Every coordinate must be finite and within ±10000 mm, and font sizes must lie between 1 and 400
// points.
constexpr double kMaxMillimetres = 10000;
constexpr double kMinPoints = 1, kMaxPoints = 400;

bool coordinateOk(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMillimetres; }

// A line keeps its end point in w and h, so only non-line rectangles must have non-negative width
// and height.
bool rectOk(const LayoutRect& r, bool line) {
  return coordinateOk(r.x) && coordinateOk(r.y) && coordinateOk(r.w) && coordinateOk(r.h) &&
         (line || (r.w >= 0 && r.h >= 0));
}

// An unnamed item is shown by its literal text in angle brackets, for example <姓名:>.
std::string label(const LayoutItem& item) {
  return item.name.empty() ? "<" + item.text + ">" : item.name;
}

// Why `item` cannot be laid out, or empty.
std::string itemError(const LayoutItem& item) {
  // Checks the position first, then the font size, then the line width, which must lie between 0
  // and 100 mm. Only the first problem is reported.
  if (!rectOk(item.rect, item.kind == LayoutItemKind::Line))
    return kDamaged + std::string("对象 ") + label(item) + " 的位置或大小无效";
  if (!std::isfinite(item.fontSize) || item.fontSize < kMinPoints || item.fontSize > kMaxPoints)
    return kDamaged + std::string("对象 ") + label(item) + " 的字号无效";
  if (!std::isfinite(item.lineWidth) || item.lineWidth < 0 || item.lineWidth > 100)
    return kDamaged + std::string("对象 ") + label(item) + " 的线宽无效";
  return {};
}

LayoutRect rectOf(const pugi::xml_node& n) {
  return {n.attribute("x").as_double(), n.attribute("y").as_double(), n.attribute("w").as_double(),
          n.attribute("h").as_double()};
}

// Elements other than text, richtext, picture and line answer nullopt and are skipped without
// error. Missing attributes read as 0 or empty, except the size (the template's default), the line
// width (0.3) and the alignment, which is left for any value other than center or right.
std::optional<LayoutItem> itemOf(const pugi::xml_node& n, const std::string& band,
                                 double defaultSize) {
  std::string_view tag = n.name();
  LayoutItem item;
  if (tag == "text") {
    item.kind = LayoutItemKind::Text;
  } else if (tag == "richtext") {
    item.kind = LayoutItemKind::RichText;
  } else if (tag == "picture") {
    item.kind = LayoutItemKind::Picture;
  } else if (tag == "line") {
    item.kind = LayoutItemKind::Line;
  } else {
    return std::nullopt;
  }
  item.band = band;
  item.name = n.attribute("name").as_string();
  if (item.kind == LayoutItemKind::Line) {
    item.rect = {n.attribute("x1").as_double(), n.attribute("y1").as_double(),
                 n.attribute("x2").as_double(), n.attribute("y2").as_double()};
  } else {
    item.rect = rectOf(n);
  }
  item.text = n.text().as_string();
  item.field = n.attribute("field").as_string();
  item.var = n.attribute("var").as_string();
  item.fontSize = n.attribute("size").as_double(defaultSize);
  item.bold = n.attribute("bold").as_bool();
  std::string_view align = n.attribute("align").as_string();
  item.align = align == "center"  ? LayoutAlign::Center
               : align == "right" ? LayoutAlign::Right
                                  : LayoutAlign::Left;
  item.lineWidth = n.attribute("width").as_double(0.3);
  return item;
}

}  // namespace

bool ReportLayout::hasBand(std::string_view name) const {
  for (const auto& b : bands)
    if (platform::equalsIgnoreCase(b, name)) return true;
  return false;
}

const LayoutItem* ReportLayout::find(std::string_view name) const {
  for (const auto& item : items)
    if (platform::equalsIgnoreCase(item.name, name)) return &item;
  return nullptr;
}

// Only literal texts count as labels: Text items with no field or var and with non-empty text. For
// example, for an item at x 30, y 50, w 40, a label at x 22, y 42, w 10, h 6 counts. Its bottom 48
// is at most 50.5 and its top is at least 30, and 22 < 70 with 32 > 20 for the overlap. Among such
// labels, the one with the largest y wins.
const LayoutItem* ReportLayout::headingOf(const LayoutItem& item) const {
  const LayoutItem* best = nullptr;
  for (const auto& other : items) {
    if (other.kind != LayoutItemKind::Text || !other.field.empty() || !other.var.empty() ||
        other.text.empty())
      continue;
    const LayoutRect& r = other.rect;
    const bool above = r.y + r.h <= item.rect.y + 0.5 && r.y >= item.rect.y - 20;
    const bool across = r.x < item.rect.x + item.rect.w && r.x + r.w > item.rect.x - 10;
    if (above && across && (!best || r.y > best->rect.y)) best = &other;
  }
  return best;
}

// Only the first layout whose count matches is used. A name missing from it hides the picture.
// When no layout has that count, the picture keeps its own rect.
std::optional<LayoutRect> ReportLayout::picturePlace(std::string_view name, int count) const {
  const LayoutItem* item = find(name);
  if (!item || item->kind != LayoutItemKind::Picture) return std::nullopt;
  for (const auto& [n, places] : pictureLayouts) {
    if (n != count) continue;
    for (const auto& p : places)
      if (platform::equalsIgnoreCase(p.name, name)) return p.rect;
    return std::nullopt;
  }
  return item->rect;
}

Result<ReportLayout> parseReportLayout(std::string_view xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed)
    return failure(kDamaged + std::string("不是有效的报告格式 (") + parsed.description() + ")");
  pugi::xml_node root = doc.child("report");
  if (!root) return failure(kDamaged + std::string("缺少 <report> 元素"));
  ReportLayout layout;
  layout.paper = root.attribute("paper").as_string();
  layout.pageWidth = root.attribute("width").as_double(210);
  layout.pageHeight = root.attribute("height").as_double(297);
  // Written as a negated conjunction so that a NaN size, for which every comparison is false,
  // fails too.
  if (!(layout.pageWidth > 0 && layout.pageHeight > 0 && layout.pageWidth <= 2000 &&
        layout.pageHeight <= 2000))
    return failure(kDamaged + std::string("纸张大小无效"));
  layout.fontFamily = root.attribute("font").as_string();
  double defaultSize = root.attribute("size").as_double(10.5);
  if (!(defaultSize >= kMinPoints && defaultSize <= kMaxPoints))
    return failure(kDamaged + std::string("字号无效"));
  for (pugi::xml_node n : root.children()) {
    std::string_view tag = n.name();
    if (tag == "band") {
      std::string band = n.attribute("name").as_string();
      layout.bands.push_back(band);
      for (pugi::xml_node child : n.children())
        if (auto item = itemOf(child, band, defaultSize)) layout.items.push_back(std::move(*item));
    } else if (tag == "pictures") {
      std::vector<PicturePlace> places;
      for (pugi::xml_node p : n.children("place")) {
        places.push_back({p.attribute("name").as_string(), rectOf(p)});
        if (!rectOk(places.back().rect, false))
          return failure(kDamaged + std::string("图片位置 ") + places.back().name + " 无效");
      }
      // A <pictures> element without count gets -1.
      layout.pictureLayouts.emplace_back(n.attribute("count").as_int(-1), std::move(places));
    } else if (tag == "overflow") {
      layout.overflow = rectOf(n);
      if (!rectOk(*layout.overflow, false)) return failure(kDamaged + std::string("续页区域无效"));
    } else if (auto item = itemOf(n, {}, defaultSize)) {
      layout.items.push_back(std::move(*item));
    }
  }
  // Items are checked only after the whole document is read, so the first invalid item in document
  // order decides the message.
  for (const auto& item : layout.items)
    if (std::string error = itemError(item); !error.empty()) return failure(error);
  return layout;
}

// A read error and a missing file become separate failure messages. Only the bytes of an existing
// file go on to parseReportLayout.
Result<ReportLayout> loadReportLayout(const std::string& path) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::readFileIfExists(path);
  } catch (const std::exception& e) {
    return failure(std::string("报告格式文件无法读取: ") + e.what());
  }
  if (!bytes) return failure("报告格式文件不存在: " + path);
  return parseReportLayout(*bytes);
}

// For example, folder prog and paper A4 give prog/rpt/A4p6.fr3.
std::string reportTemplatePath(const std::string& programFolder, const std::string& paper) {
  return (std::filesystem::path(programFolder) / "rpt" / (paper + "p6.fr3")).string();
}

}  // namespace velmora::workstation::print
