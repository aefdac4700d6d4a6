/*
 * Owns one tool of each kind and routes viewer events to them. Construction calls go to every
 * tool, and each tool ignores modes other than its own code; hit testing, dragging and editing go
 * to the tool recorded in HitTool and HitIndex. All shapes across the tools share one z-key order
 * from 0 to ShapeCount()-1, with 0 at the front: hit tests walk the keys upward, and DrawShapes
 * paints them downward so the front shape ends on top. The pixel calibration is read from the
 * dataset's Pixel Spacing and passed to the measuring tools when they compute or draw.
 */
#include "tools/core/measure_tool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "dicom/core/dcmelemfun.h"

namespace velmora::tools {

namespace {

// Pixel Spacing (0028,0030): the row spacing, then the column spacing, in millimetres.
constexpr std::uint32_t kPixelSpacingTag = 0x00280030;

// A decimal number as DS text carries it; nullopt when it does not convert whole or is not a
// usable spacing (not finite, zero or negative).
std::optional<double> spacingOf(const std::string& raw) {
  std::string text = dicom::TrimBlanks(raw);
  if (text == " ") return std::nullopt;
  std::string_view v = text;
  // from_chars does not accept a leading plus sign, which DS text may carry.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double value = 0.0;
  const auto res = std::from_chars(v.data(), v.data() + v.size(), value);
  // The whole text must convert, so a value such as "1.5mm" or an empty value is rejected.
  if (res.ec != std::errc() || res.ptr != v.data() + v.size() || v.empty()) return std::nullopt;
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

TMeasureTool::TMeasureTool() = default;

template <class F>
void TMeasureTool::forEachTool(F&& f) {
  // The fixed order in which broadcast calls reach the tools.
  f(CalLenTool);
  f(AngleTool);
  f(LineTool);
  f(ArrowTool);
  f(RectangleTool);
  f(EllipseTool);
  f(TextTool);
  f(PolygonTool);
}

// ---- calibration ----

void TMeasureTool::SetCalibration(bool calibrated, double spacing1, double spacing2) {
  PixelCalibration = {calibrated, spacing1, spacing2};
}

void TMeasureTool::ResetCalibration() { PixelCalibration = {}; }

int TMeasureTool::LoadCalibration(const dicom::TDcmDataSet* ds) {
  // Resetting first means every failing path leaves the image uncalibrated.
  ResetCalibration();
  // Returns -1 for a missing or empty dataset or an unusable spacing, and 0 when the dataset has
  // no Pixel Spacing or the spacing was loaded.
  if (ds == nullptr || ds->Count() == 0) return -1;
  const dicom::TDcmElem* found = nullptr;
  for (const dicom::TDcmElem& e : ds->ElemList) {
    if (e.Tag == kPixelSpacingTag) {
      found = &e;
      break;
    }
  }
  if (found == nullptr) return 0;
  const std::string text = dicom::ElemValueToStr(*found);
  const std::size_t slash = text.find('\\');
  // The value splits at the first backslash: "0.25\0.5" gives row spacing 0.25 and column spacing
  // 0.5. Without a backslash the row part is empty, and the load fails with -1.
  const std::string first = slash == std::string::npos ? std::string() : text.substr(0, slash);
  const std::string second = slash == std::string::npos ? text : text.substr(slash + 1);
  const auto s2 = spacingOf(second);
  const auto s1 = spacingOf(first);
  if (!s1 || !s2) return -1;
  SetCalibration(true, *s1, *s2);
  return 0;
}

// ---- drawing a new shape ----

void TMeasureTool::StartShape(int mode, ToolCanvas& pb, MouseButton button, int X, int Y,
                              const ViewMapping& m, const ViewRect& r) {
  forEachTool([&](auto& t) { t.BeginShape(mode, pb, button, X, Y, m, r); });
}

void TMeasureTool::TrackShape(int mode, ToolCanvas& pb, int X, int Y, int PrevX, int PrevY,
                              const ViewMapping& m, const ViewRect& r) {
  forEachTool([&](auto& t) { t.DragNewShape(mode, pb, X, Y, PrevX, PrevY, m, r); });
}

void TMeasureTool::FinishShape(int mode, ToolCanvas& pb, MouseButton button, int, int,
                               const ViewMapping& m, const ViewRect&, const TGlbParam& frame) {
  if (button != MouseButton::Left) return;
  // drawing tells whether the tool had a shape under construction. For an accepted shape,
  // beforeInsert runs on the tool's Current shape before insertBuilding adds it. Selection is
  // cleared and the view repainted whether or not the shape was kept.
  auto finish = [&](auto& tool, bool drawing, auto&& beforeInsert) {
    if (!drawing) return;
    if (tool.EndShape(mode, button)) {
      BringKeysForward(0, false);
      if (tool.Current != nullptr) beforeInsert(*tool.Current);
      tool.insertBuilding();
    }
    DeselectAllShapes();
    repaint();
  };
  auto nothing = [](auto&) {};
  switch (mode) {
    case kLengthCode:
      finish(CalLenTool, CalLenTool.State, nothing);
      break;
    case kAngleCode:
      // An angle is finished only after its third click; earlier button releases leave it
      // building.
      finish(AngleTool, AngleTool.Clicks == 3, nothing);
      break;
    case kLineCode:
      finish(LineTool, LineTool.State, nothing);
      break;
    case kArrowCode:
      finish(ArrowTool, ArrowTool.State, nothing);
      break;
    case kRectangleCode:
      finish(RectangleTool, RectangleTool.State,
             [&](TRectangle& s) { TRectangleTool::ComputeStats(s, frame, PixelCalibration); });
      break;
    case kEllipseCode:
      finish(EllipseTool, EllipseTool.State,
             [&](TEllipse& s) { TEllipseTool::ComputeStats(s, frame, PixelCalibration); });
      break;
    case kPolygonCode:
      // The polygon is handed over only while Closing is set.
      finish(PolygonTool, PolygonTool.Closing, nothing);
      break;
    case kTextCode: {
      if (!TextTool.State) return;
      // EndShape drops a box without extent and orders the corners of one that stays.
      if (!TextTool.EndShape(mode, button)) {
        TextTool.CloseEditor();
        DrawShapes(pb, m);
        return;
      }
      BringKeysForward(0, false);
      TextTool.insertBuilding();
      // The new box is read back from the front of the list right after insertion, then opened in
      // the editor with empty text.
      TText& box = *TextTool.Shapes.front();
      box.Text.clear();
      TextTool.ShowEditor(box, pb, Font, m);
      DeselectAllShapes();
      repaint();
      break;
    }
    default:
      break;
  }
}

bool TMeasureTool::IsDrawing() const {
  // True while any tool has a shape under construction; DeleteSelectedShapes does nothing then.
  return CalLenTool.State || AngleTool.Clicks != 0 || LineTool.State || ArrowTool.State ||
         RectangleTool.State || EllipseTool.State || TextTool.State || PolygonTool.State ||
         PolygonTool.Closing;
}

// ---- selection and editing ----

namespace {

// Calls f with the tool of `code`; false for no tool.
template <class Owner, class F>
bool withTool(Owner& o, int code, F&& f) {
  switch (code) {
    case kLengthCode:
      f(o.CalLenTool);
      return true;
    case kAngleCode:
      f(o.AngleTool);
      return true;
    case kLineCode:
      f(o.LineTool);
      return true;
    case kArrowCode:
      f(o.ArrowTool);
      return true;
    case kRectangleCode:
      f(o.RectangleTool);
      return true;
    case kEllipseCode:
      f(o.EllipseTool);
      return true;
    case kTextCode:
      f(o.TextTool);
      return true;
    case kPolygonCode:
      f(o.PolygonTool);
      return true;
    default:
      return false;
  }
}

}  // namespace

ShapeHead* TMeasureTool::hitShape() {
  ShapeHead* s = nullptr;
  // Stays null when HitTool names no tool.
  withTool(*this, HitTool, [&](auto& t) { s = t.at(HitIndex); });
  return s;
}

void TMeasureTool::HitTestShapes(ToolCanvas& pb, bool shift, int X, int Y, const ViewMapping& m) {
  HitTool = kNoTool;
  HitIndex = -1;
  const int n = ShapeCount();
  for (int k = 0; k < n; ++k) {
    // The hit record is reset for each key so a failed test leaves no partial result. Keys run
    // front to back, and the first tool that reports a hit at the current key stops the search.
    HitTool = kNoTool;
    HitIndex = -1;
    auto test = [&](auto& t) { return t.HitTest(X, Y, m, k, HitTool, HitIndex, HitPart); };
    if (test(ArrowTool) || test(AngleTool) || test(CalLenTool) || test(EllipseTool) ||
        test(LineTool) || test(PolygonTool) || test(RectangleTool) || test(TextTool))
      break;
  }
  ShapeHead* s = hitShape();
  if (s == nullptr) {
    HitTool = kNoTool;
    HitIndex = -1;
    if (!shift) DeselectAllShapes();
    return;
  }
  withTool(*this, HitTool, [&](auto& t) { t.Current = t.at(HitIndex); });
  const int k = s->ZKey;
  // Selecting a shape brings it to key 0, the front. Shift-clicking a selected shape deselects it
  // and sends it to the last key, after the other keys close over its old place.
  if (!s->Selected) {
    if (!shift) DeselectAllShapes();
    BringKeysForward(k - 1, true);
    s->ZKey = 0;
    s->Selected = true;
  } else if (shift) {
    pb.setCursor(kCrDefault);
    CloseKeyGap(k);
    s->Selected = false;
    s->ZKey = ShapeCount() - 1;
  }
}

void TMeasureTool::TrackMouse(ToolCanvas& pb, bool leftDown, int X, int Y, int PrevX, int PrevY,
                              const ViewMapping& m, const ViewRect& r, int columns, int rows) {
  // With no button down only the cursor changes: the first shape, front to back, whose tool
  // reports a hover sets it; otherwise the default cursor stays.
  if (!leftDown) {
    pb.setCursor(kCrDefault);
    const int n = ShapeCount();
    for (int k = 0; k < n; ++k) {
      bool found = false;
      forEachTool([&](auto& t) {
        if (found) return;
        int cursor = pb.cursor();
        found = t.HoverCursor(X, Y, m, k, cursor);
        pb.setCursor(cursor);
      });
      if (found) return;
    }
    return;
  }
  ShapeHead* s = hitShape();
  if (s == nullptr) return;
  const int part = HitPart;
  bool drag = false;
  bool move = false;
  // Part numbers mean different things per tool. For lines, 1 and 2 are the ends and 3 is the
  // body; for angles, 1 to 3 are points and 4 or 5 a leg; for boxes, 1 to 8 are handles and 9 is
  // inside; for polygons, positive parts drag and -1 moves.
  switch (HitTool) {
    case kLengthCode:
    case kLineCode:
    case kArrowCode:
      drag = part == 1 || part == 2;
      move = part == 3;
      break;
    case kAngleCode:
      drag = part >= 1 && part <= 3;
      move = part == 4 || part == 5;
      break;
    case kRectangleCode:
    case kEllipseCode:
    case kTextCode:
      drag = part >= 1 && part <= 8;
      move = part == 9;
      break;
    case kPolygonCode:
      drag = part > 0;
      move = part == -1;
      break;
    default:
      break;
  }
  if (drag) {
    s->Part = part;
    withTool(*this, HitTool,
             [&](auto& t) { t.DragHandle(pb, HitIndex, X, Y, PrevX, PrevY, m, r); });
  } else if (move) {
    // A body hit moves the selected shapes of every tool together, not only the hit one.
    MoveShapes(pb, X, Y, PrevX, PrevY, m, columns, rows);
  }
}

void TMeasureTool::MoveShapes(ToolCanvas& pb, int X, int Y, int PrevX, int PrevY,
                              const ViewMapping& m, int columns, int rows) {
  double dx = (X - PrevX) / m.Zoom;
  double dy = (Y - PrevY) / m.Zoom;
  // The bounds start inverted so that the selection's own extents replace them.
  double minX = columns, minY = rows, maxX = 0, maxY = 0;
  forEachTool([&](auto& t) { t.SelectionBounds(minX, minY, maxX, maxY); });
  const double one = 1 / m.Zoom;
  // The delta is shortened so the selection stays at least one screen pixel, 1/Zoom image units,
  // inside the image: at zoom 2 with minX 3 and dx -5, dx becomes -2.5 and minX ends at 0.5.
  if (dx < 0 && minX + dx <= one)
    dx = one - minX;
  else if (dx >= 0 && maxX + dx >= columns - one)
    dx = columns - one - maxX;
  if (dy < 0 && minY + dy <= one)
    dy = one - minY;
  else if (dy >= 0 && maxY + dy >= rows - one)
    dy = rows - one - maxY;
  forEachTool([&](auto& t) { t.MoveBy(pb, m, dx, dy); });
}

void TMeasureTool::EndEdit(const TGlbParam& frame) {
  switch (HitTool) {
    case kAngleCode:
      if (TCalAngle* a = AngleTool.at(HitIndex)) {
        // An end that editing dropped onto the first point is nudged one image pixel up and left,
        // so the shape keeps a direction.
        if (a->X2 == a->X1 && a->Y2 == a->Y1) a->X2 -= 1, a->Y2 -= 1;
        if (a->X3 == a->X1 && a->Y3 == a->Y1) a->X3 -= 1, a->Y3 -= 1;
      }
      break;
    case kArrowCode:
      if (TLine* l = ArrowTool.at(HitIndex)) {
        if (l->X2 == l->X1 && l->Y2 == l->Y1) l->X2 -= 1, l->Y2 -= 1;
      }
      break;
    case kRectangleCode:
    case kEllipseCode:
    case kTextCode:
      withTool(*this, HitTool, [&](auto& t) {
        if (auto* b = t.at(HitIndex)) {
          // withTool instantiates the lambda for every tool type, so the call is compiled only for
          // box shapes.
          if constexpr (std::is_base_of_v<TBox, std::remove_pointer_t<decltype(b)>>)
            b->orderCorners();
        }
      });
      break;
    default:
      break;
  }
  // Every selected region is measured again, since a move shifts all selected shapes, not only the
  // hit one.
  for (auto& s : RectangleTool.Shapes)
    if (s->Selected) TRectangleTool::ComputeStats(*s, frame, PixelCalibration);
  for (auto& s : EllipseTool.Shapes)
    if (s->Selected) TEllipseTool::ComputeStats(*s, frame, PixelCalibration);
}

// ---- keys, selection, deletion ----

int TMeasureTool::ShapeCount() const {
  return CalLenTool.count() + AngleTool.count() + LineTool.count() + ArrowTool.count() +
         RectangleTool.count() + EllipseTool.count() + TextTool.count() + PolygonTool.count();
}

void TMeasureTool::BringKeysForward(int k, bool atOrBelow) {
  forEachTool([&](auto& t) { t.ShiftKeys(k, atOrBelow); });
}

void TMeasureTool::CloseKeyGap(int k) {
  forEachTool([&](auto& t) { t.UnshiftKeys(k); });
}

void TMeasureTool::SelectAllShapes() {
  forEachTool([](auto& t) { t.setAllSelected(true); });
}

void TMeasureTool::DeselectAllShapes() {
  forEachTool([](auto& t) { t.setAllSelected(false); });
}

void TMeasureTool::renumberKeys() {
  std::vector<ShapeHead*> all;
  forEachTool([&](auto& t) { t.forEachShape([&](ShapeHead& s) { all.push_back(&s); }); });
  std::stable_sort(all.begin(), all.end(),
                   [](const ShapeHead* a, const ShapeHead* b) { return a->ZKey < b->ZKey; });
  // The stable sort keeps the relative order of equal keys, and the renumbering closes the gaps
  // left by deleted shapes so keys again run from 0 to n-1.
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->ZKey = static_cast<std::int32_t>(i);
}

void TMeasureTool::afterDeletion() {
  // Clears the hit record so it cannot point at a deleted shape.
  HitTool = kNoTool;
  HitIndex = -1;
  HitPart = 0;
  TextTool.dropEditIfGone();
}

void TMeasureTool::DeleteAllShapes() {
  forEachTool([](auto& t) { t.DeleteAll(); });
  afterDeletion();
}

void TMeasureTool::DeleteSelectedShapes() {
  if (IsDrawing()) return;
  int largest = -1;
  forEachTool([&](auto& t) { largest = std::max(largest, t.DeleteSelected()); });
  // When every tool returns -1, keys and hit state are left untouched.
  if (largest == -1) return;
  renumberKeys();
  afterDeletion();
}

// ---- drawing ----

void TMeasureTool::DrawShapes(ToolCanvas& c, const ViewMapping& m) {
  const int width = penWidth();
  // Back to front: key 0 is painted last and ends on top.
  for (int k = ShapeCount() - 1; k >= 0; --k) {
    const ToolFont saved = c.font();
    c.setFont(Font);
    forEachTool([&](auto& t) {
      // The tools that label a measurement get the calibration.
      if constexpr (requires { t.DrawAll(c, m, k, LineColor, width, PixelCalibration); })
        t.DrawAll(c, m, k, LineColor, width, PixelCalibration);
      else
        t.DrawAll(c, m, k, LineColor, width);
    });
    c.setFont(saved);
  }
}

void TMeasureTool::repaint() {
  // Repaint is an optional callback; without it nothing happens.
  if (Repaint) Repaint();
}

// ---- transforms ----

// A quarter turn makes rows of the columns: a pixel's height and width change places.
void TMeasureTool::RotateShapesCW90(const TGlbParam& g) {
  forEachTool([&](auto& t) { t.RotateCW90(g); });
  std::swap(PixelCalibration.Spacing1, PixelCalibration.Spacing2);
}
void TMeasureTool::RotateShapesCCW90(const TGlbParam& g) {
  forEachTool([&](auto& t) { t.RotateCCW90(g); });
  std::swap(PixelCalibration.Spacing1, PixelCalibration.Spacing2);
}
void TMeasureTool::RotateShapes180(const TGlbParam& g) {
  // A half turn or a flip keeps rows and columns in place, so the spacings stay.
  forEachTool([&](auto& t) { t.Rotate180(g); });
}
void TMeasureTool::FlipShapesH(const TGlbParam& g) {
  forEachTool([&](auto& t) { t.FlipHorz(g); });
}
void TMeasureTool::FlipShapesV(const TGlbParam& g) {
  forEachTool([&](auto& t) { t.FlipVert(g); });
}

// ---- double click, editor, appearance ----

bool TMeasureTool::DoubleClick(int mode, ToolCanvas& pb, int downX, int downY,
                               const ViewMapping& m) {
  // In polygon mode a double click ends the polygon; in select mode it opens the editor on the
  // frontmost selected text box under the point.
  if (mode == kPolygonCode) return PolygonTool.EndByDoubleClick();
  if (mode != kSelectMode) return false;
  const int n = ShapeCount();
  for (int k = 0; k < n; ++k) {
    for (auto& p : TextTool.Shapes) {
      TText& s = *p;
      // HitPart also stores the part on the text box.
      if (s.ZKey != k || !s.Selected || TextTool.HitPart(s, downX, downY, m) == 0) continue;
      TextTool.ShowEditor(s, pb, Font, m);
      return true;
    }
  }
  return false;
}

void TMeasureTool::SelectEditedText() {
  DeselectAllShapes();
  // Only the edited text box, if there is one, ends up selected.
  if (TText* t = TextTool.edited()) t->Selected = true;
}

void TMeasureTool::SetAnnoAppear(int lineWidth, Color lineColor, const ToolFont& font) {
  LineWidth = lineWidth;
  LineColor = lineColor;
  Font = font;
}

}  // namespace velmora::tools
