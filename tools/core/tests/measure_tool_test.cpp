/*
 * Tests TMeasureTool through ToolFixture, whose drag, select, down, up, move and editDrag helpers
 * feed mouse events to `tool` and whose `canvas` records every draw call for inspection. The tests
 * cover the starting state, the z-order keys that run across all tools as shapes are finished,
 * selected and deleted, moving and endpoint dragging, reading Pixel Spacing from a DICOM data set,
 * length and angle values with their labels, arrow barbs, and the five transforms. Expected keys
 * and coordinates are worked by hand from the rules the tool keeps, so a change in those rules
 * shows up here first.
 */
#include "tools/core/measure_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "tool_fixture.h"
#include "tools/core/tool_labels.h"

namespace velmora::tools {
namespace {

using MeasureTool = ToolFixture;

// On an empty tool, a click on an empty spot, a delete of the selection and a draw must all do
// nothing: no draw calls are recorded and no tool is marked as hit.
TEST_F(MeasureTool, StartsEmptyWithDefaultPenAndFont) {
  EXPECT_EQ(tool.ShapeCount(), 0);
  EXPECT_FALSE(tool.IsDrawing());
  EXPECT_EQ(tool.LineColor, kClYellow);
  EXPECT_EQ(tool.LineWidth, 1);
  EXPECT_EQ(tool.Font.FontColor, kClAqua);
  EXPECT_EQ(tool.Font.Size, 10);
  select({50, 50});
  tool.DeleteSelectedShapes();
  tool.DrawShapes(canvas, map);
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_EQ(tool.HitTool, kNoTool);
}

// Five lines of different tools stacked from the back: each finished shape goes to the front
// and everything is deselected.
class ZOrder : public ToolFixture {
 protected:
  // Each finished shape takes key 0 and every older shape moves back by one, so the first line
  // ends at key 4 and the rectangle at key 0. Two of the five shapes belong to LineTool.
  void SetUp() override {
    drag(kLineCode, {10, 10}, {60, 10});           // key 4 at the end
    drag(kArrowCode, {10, 30}, {60, 30});          // key 3
    drag(kLengthCode, {10, 50}, {60, 50});         // key 2
    drag(kLineCode, {10, 70}, {60, 70});           // key 1
    drag(kRectangleCode, {100, 100}, {150, 150});  // key 0
  }
  // Keys in creation order.
  std::vector<int> order() const {
    // New shapes go to the front of their tool's list, so LineTool.Shapes[1] is the first line
    // drawn and Shapes[0] the second.
    return {tool.LineTool.Shapes[1]->ZKey, tool.ArrowTool.Shapes[0]->ZKey,
            tool.CalLenTool.Shapes[0]->ZKey, tool.LineTool.Shapes[0]->ZKey,
            tool.RectangleTool.Shapes[0]->ZKey};
  }
  std::vector<bool> selected() const {
    return {tool.LineTool.Shapes[1]->Selected, tool.ArrowTool.Shapes[0]->Selected,
            tool.CalLenTool.Shapes[0]->Selected, tool.LineTool.Shapes[0]->Selected,
            tool.RectangleTool.Shapes[0]->Selected};
  }
};

TEST_F(ZOrder, FinishedShapesGoToTheFrontDeselected) {
  // One repaint is counted per finished shape.
  EXPECT_EQ(order(), (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_EQ(selected(), (std::vector<bool>(5, false)));
  EXPECT_EQ(repaints, 5);
  EXPECT_FALSE(tool.IsDrawing());
}

// Keys are listed in creation order. Clicking the length (key 2) brings it to key 0, and the two
// shapes in front move back, giving {4,3,0,2,1}. A later click on the first line brings it to 0
// and pushes the others back by one, giving {0,4,1,3,2}. A shift-click on a selected shape sends
// it to the back instead: the length goes from 2 to 4, the two lines behind it move up, giving
// {3,2,4,1,0}, and it is deselected.
TEST_F(ZOrder, SelectionScenarios) {
  struct Step {
    Point at;
    bool shift;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> keys;
    std::vector<bool> selected;
  } cases[] = {
      {"click an unselected shape of key 2",
       {{{30, 50}, false}},
       {4, 3, 0, 2, 1},
       {false, false, true, false, false}},
      {"a second click elsewhere deselects the first",
       {{{30, 50}, false}, {{30, 10}, false}},
       {0, 4, 1, 3, 2},
       {true, false, false, false, false}},
      {"shift keeps the earlier selection",
       {{{30, 50}, false}, {{30, 10}, true}},
       {0, 4, 1, 3, 2},
       {true, false, true, false, false}},
      {"clicking a selected shape changes nothing",
       {{{30, 50}, false}, {{30, 50}, false}},
       {4, 3, 0, 2, 1},
       {false, false, true, false, false}},
      {"shift-click sends a selected shape to the back",
       {{{30, 50}, false}, {{30, 50}, true}},
       {3, 2, 4, 1, 0},
       {false, false, false, false, false}},
      {"empty spot deselects",
       {{{30, 50}, false}, {{180, 20}, false}},
       {4, 3, 0, 2, 1},
       {false, false, false, false, false}},
      {"empty spot with shift keeps the selection",
       {{{30, 50}, false}, {{180, 20}, true}},
       {4, 3, 0, 2, 1},
       {false, false, true, false, false}},
      {"inside the rectangle hits it",
       {{{120, 120}, false}},
       {4, 3, 2, 1, 0},
       {false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is rebuilt from {4,3,2,1,0} with nothing selected, so no case depends on what the
    // earlier ones did.
    tool.DeselectAllShapes();
    // Rebuild the starting order.
    tool.DeleteAllShapes();
    SetUp();
    for (const Step& s : c.steps) select(s.at, s.shift);
    EXPECT_EQ(order(), c.keys);
    EXPECT_EQ(selected(), c.selected);
  }
}

// With all five shapes selected, a shift-click on the rectangle at key 0 sends it to key 4, and
// the four shapes behind it each move forward by one. The rectangle leaves the selection and the
// cursor goes back to the default.
TEST_F(ZOrder, ShiftClickOnTheFrontShapeOfFiveSendsItToKeyFour) {
  tool.SelectAllShapes();
  select({120, 120}, true);  // the rectangle, key 0, selected
  EXPECT_EQ(order(), (std::vector<int>{3, 2, 1, 0, 4}));
  EXPECT_FALSE(tool.RectangleTool.Shapes[0]->Selected);
  EXPECT_EQ(canvas.cursorValue, kCrDefault);
}

// After the two clicks the keys are {0,4,1,3,2}. Deleting the two shapes at keys 0 and 1 leaves
// the arrow (4), the second line (3) and the rectangle (2), which are renumbered 2, 1 and 0,
// keeping their order. The hit record is cleared as well.
TEST_F(ZOrder, DeletingRenumbersTheRestDenselyInTheirOrder) {
  select({30, 50});        // length to key 0
  select({30, 10}, true);  // first line to key 0
  tool.DeleteSelectedShapes();
  EXPECT_EQ(tool.ShapeCount(), 3);
  EXPECT_EQ(keys(tool.ArrowTool), (std::vector<int>{2}));
  EXPECT_EQ(keys(tool.LineTool), (std::vector<int>{1}));
  EXPECT_EQ(keys(tool.RectangleTool), (std::vector<int>{0}));
  EXPECT_EQ(tool.HitTool, kNoTool);
  EXPECT_EQ(tool.HitIndex, -1);
}

// The gap left by deleting key 2 is closed. Keys are gathered from three tools and sorted, because
// density is a property of the whole z-order, not of one tool.
TEST_F(ZOrder, ReselectedShapeNotAtTheFrontStillLeavesDenseKeys) {
  // A selection that does not hold the front keys (as the viewer's reselection of an edited
  // text box makes): the remaining keys are still 0..N-1.
  tool.CalLenTool.Shapes[0]->Selected = true;  // key 2, not moved to the front
  tool.DeleteSelectedShapes();
  std::vector<int> all = keys(tool.LineTool);
  for (int k : keys(tool.ArrowTool)) all.push_back(k);
  for (int k : keys(tool.RectangleTool)) all.push_back(k);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3}));
}

// The press lands on the body of the length, so the drags move the selection. The later drags,
// releases and the hover track run after the shape under the drag has been freed, and they must
// not reach it.
TEST_F(ZOrder, DeleteFromInsideAMouseEventLeavesNothingDangling) {
  select({35, 50});  // length, on the line: moves the selection
  editDrag({40, 55});
  tool.DeleteSelectedShapes();  // the host deletes inside its mouse-move event
  editDrag({45, 60});
  editUp();
  tool.DeleteAllShapes();
  editDrag({50, 65});
  editUp();
  tool.TrackMouse(canvas, false, 30, 30, 30, 30, map, view, 200, 200);
  EXPECT_EQ(tool.ShapeCount(), 0);
}

// While the angle tool is part-way through a shape, deleting the selection removes nothing.
// Deleting everything also drops the unfinished angle and ends drawing.
TEST_F(ZOrder, NothingIsDeletedWhileAShapeIsDrawn) {
  tool.SelectAllShapes();
  down(kAngleCode, {50, 100});
  EXPECT_TRUE(tool.IsDrawing());
  tool.DeleteSelectedShapes();
  EXPECT_EQ(tool.ShapeCount(), 5);
  // Deleting everything ends the angle being drawn.
  tool.DeleteAllShapes();
  EXPECT_FALSE(tool.IsDrawing());
  EXPECT_EQ(tool.ShapeCount(), 0);
}

// At zoom 2 the line covers image x 10..50. A move of -20 would take it to -10..30, but the move
// stops where the left end sits at 0.5: one screen pixel (1 / zoom 2) inside the image. That is a
// shift of -9.5, so X2 becomes 40.5.
TEST_F(MeasureTool, MovingTheSelectionStopsOnePaintBoxPixelInsideTheImage) {
  map.Zoom = 2;
  view = {0, 0, 400, 400};
  frame.Columns = frame.Rows = 200;
  drag(kLineCode, {20, 100}, {100, 100});  // image x 10..50
  tool.SelectAllShapes();
  tool.MoveShapes(canvas, 0, 100, 40, 100, map, 200, 200);  // 40 px left: DX = -20
  EXPECT_DOUBLE_EQ(tool.LineTool.Shapes[0]->X1, 0.5);
  EXPECT_DOUBLE_EQ(tool.LineTool.Shapes[0]->X2, 40.5);
  // Each move draws the outline twice with the inverting pen and leaves copy mode.
  const auto lines = canvas.callsOf(DrawCall::Kind::Polyline);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().mode, PenMode::Not);
  EXPECT_EQ(canvas.penMode(), PenMode::Copy);
}

// Dragging the arrow's second end onto its head would make the two points coincide. The arrow
// moves that end one image pixel up and left of the head, to (49,49), while a plain line dragged
// the same way keeps the coinciding point.
TEST_F(MeasureTool, DraggingAnEndpointAndTidyingAnArrow) {
  drag(kArrowCode, {50, 50}, {100, 50});
  drag(kLineCode, {50, 150}, {100, 150});
  select({100, 50});  // the arrow's second end
  EXPECT_EQ(tool.HitTool, kArrowCode);
  EXPECT_EQ(tool.HitPart, 2);
  editDrag({50, 50});
  editUp();
  const TLine& arrow = *tool.ArrowTool.Shapes[0];
  EXPECT_EQ(arrow.X1, 50);
  EXPECT_EQ(arrow.X2, 49);  // separated by one image pixel up and left
  EXPECT_EQ(arrow.Y2, 49);
  select({100, 150});
  editDrag({50, 150});
  editUp();
  EXPECT_EQ(tool.LineTool.Shapes[0]->X2, 50);  // a plain line keeps coinciding points
}

// One LoadCalibration scenario: the Pixel Spacing value text, whether it sits inside a sequence
// item, the expected return code, and the expected calibration with its two spacings.
struct CalibrationCase {
  const char* name;
  std::string value;  // empty: no Pixel Spacing element
  bool nested;
  int result;
  bool calibrated;
  double s1, s2;
};

// Builds the data set in this order: Modality (0008,0060), then Pixel Spacing (0028,0030), then an
// empty Rows element (0028,0010). When nested, Pixel Spacing sits at level 1 inside an
// undefined-length Shared Functional Groups sequence item (tag FFFE,E000). When the value is empty
// and not nested, the Pixel Spacing element is left out entirely.
dicom::TDcmDataSet dataSetWith(const CalibrationCase& c) {
  dicom::TDcmDataSet ds;
  auto text = [](uint32_t tag, const std::string& v, int level) {
    dicom::TDcmElem e;
    e.Tag = tag;
    e.VR = "DS";
    e.VF.assign(v.begin(), v.end());
    e.VL = static_cast<int32_t>(v.size());
    e.ElemLevel = level;
    return e;
  };
  // Modality is element 0; the test later checks that the data set's cursor still points at it
  // after loading.
  ds.ElemList.push_back(text(0x00080060, "CT", 0));
  if (c.nested) {
    dicom::TDcmElem sq;
    sq.Tag = 0x52009229;
    sq.VR = "SQ";
    sq.VL = -1;
    ds.ElemList.push_back(sq);
    dicom::TDcmElem item;
    item.Tag = 0xFFFEE000;
    item.VL = -1;
    item.ElemLevel = 1;
    ds.ElemList.push_back(item);
    ds.ElemList.push_back(text(0x00280030, c.value, 1));
  } else if (!c.value.empty()) {
    ds.ElemList.push_back(text(0x00280030, c.value, 0));
  }
  ds.ElemList.push_back(text(0x00280010, "", 0));
  return ds;
}

// Each tool starts out calibrated at 9.0 by 9.0. Two values parse and return 0. One value,
// non-numeric text, an empty field or a zero spacing return -1 and leave the tool uncalibrated. A
// missing element returns 0 but also leaves it uncalibrated, so the old 9.0 spacing never
// survives. A null data set and an empty data set both return -1.
TEST_F(MeasureTool, CalibrationNeverKeepsAnotherImagesSpacing) {
  const CalibrationCase cases[] = {
      {"row and column spacing", "0.5\\0.25", false, 0, true, 0.5, 0.25},
      {"blanks around both numbers", " 0.7 \\ 0.5 ", false, 0, true, 0.7, 0.5},
      {"signed and exponent forms", "+5e-1\\2.5E-1", false, 0, true, 0.5, 0.25},
      {"nested in a functional group", "0.3\\0.4", true, 0, true, 0.3, 0.4},
      {"single value", "0.5", false, -1, false, 0, 0},
      {"malformed", "0.5\\abc", false, -1, false, 0, 0},
      {"empty first value", "\\0.5", false, -1, false, 0, 0},
      {"zero spacing", "0\\0.5", false, -1, false, 0, 0},
      {"missing", "", false, 0, false, 0, 0},
  };
  for (const CalibrationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMeasureTool t;
    // This stands for the spacing of the previously loaded image, which must not carry over.
    t.SetCalibration(true, 9.0, 9.0);  // the previous image's spacing
    dicom::TDcmDataSet ds = dataSetWith(c);
    ds.SetCurIndex(0);
    EXPECT_EQ(t.LoadCalibration(&ds), c.result);
    EXPECT_EQ(t.PixelCalibration.Calibrated, c.calibrated);
    if (c.calibrated) {
      EXPECT_DOUBLE_EQ(t.PixelCalibration.Spacing1, c.s1);
      EXPECT_DOUBLE_EQ(t.PixelCalibration.Spacing2, c.s2);
    }
    // The data set's cursor stays where the caller left it.
    ASSERT_NE(ds.CurElem(), nullptr);
    EXPECT_EQ(ds.CurElem()->Tag, 0x00080060u);
  }
  TMeasureTool t;
  EXPECT_EQ(t.LoadCalibration(nullptr), -1);
  dicom::TDcmDataSet empty;
  EXPECT_EQ(t.LoadCalibration(&empty), -1);
  // A bitmap loaded after a calibrated DICOM image measures in pixels.
  t.SetCalibration(true, 0.5, 0.5);
  // A reset alone clears the calibrated flag; no data set is involved.
  t.ResetCalibration();
  EXPECT_FALSE(t.PixelCalibration.Calibrated);
}

// Spacing1 scales row steps (dy) and Spacing2 scales column steps (dx). For example, 4 columns at
// 0.25 give 1.00 mm and 4 rows at 0.5 give 2.00 mm. The value 0.125 is exact in binary, so the
// two-decimal formatting alone settles the tie, to 0.12.
TEST_F(MeasureTool, LengthValuesAndLabels) {
  struct Case {
    const char* name;
    bool calibrated;
    double s1, s2;
    double x1, y1, x2, y2;
    const char* label;
  } cases[] = {
      {"pixels", false, 0, 0, 0, 0, 3, 4, "5.00pixs"},
      {"columns 0.25 mm wide", true, 0.5, 0.25, 10, 10, 14, 10, "1.00mm"},
      {"rows 0.5 mm apart", true, 0.5, 0.25, 10, 10, 10, 14, "2.00mm"},
      {"both axes", true, 0.5, 0.7, 0, 0, 3, 4, "2.90mm"},  // sqrt((3 x 0.7)^2 + (4 x 0.5)^2)
      {"an exact half rounds as %.2f does", false, 0, 0, 0, 0, 0.125, 0, "0.12pixs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Calibration cal{c.calibrated, c.s1, c.s2};
    TCalLen s;
    s.X1 = c.x1, s.Y1 = c.y1, s.X2 = c.x2, s.Y2 = c.y2;
    TCalLenTool::ComputeLength(s, cal);
    EXPECT_EQ(TCalLenTool::labelOf(s, cal), c.label);
  }
}

// The drag spans 30 by 40 pixels, giving 50.00. The end circles are squares of ±3 around each end,
// (20,30) giving 17..23 by 27..33. The label sits 8 pixels right of and below the start, with a
// clear brush and the tool's font. Once selected, the handles are ±3 squares with a blue pen and a
// white brush at width 1.
TEST_F(MeasureTool, LengthDrawingSelectedAndNot) {
  drag(kLengthCode, {20, 30}, {50, 70});
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  // Unselected: the line, filled circles at both ends, the label below-right of the start.
  ASSERT_EQ(canvas.callsOf(DrawCall::Kind::Ellipse).size(), 2u);
  EXPECT_EQ(canvas.callsOf(DrawCall::Kind::Ellipse)[0].rect, (ScreenRect{17, 27, 23, 33}));
  EXPECT_EQ(canvas.callsOf(DrawCall::Kind::Ellipse)[0].brush, kClYellow);
  const auto texts = canvas.callsOf(DrawCall::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "50.00pixs");
  EXPECT_EQ(texts[0].at, (Point{28, 38}));
  EXPECT_EQ(texts[0].brushStyle, BrushStyle::Clear);
  EXPECT_EQ(texts[0].font, tool.Font);
  tool.SelectAllShapes();
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  const auto squares = canvas.callsOf(DrawCall::Kind::Rectangle);
  ASSERT_EQ(squares.size(), 2u);
  EXPECT_EQ(squares[1].rect, (ScreenRect{47, 67, 53, 73}));
  EXPECT_EQ(squares[1].pen, kClBlue);
  EXPECT_EQ(squares[1].brush, kClWhite);
  EXPECT_EQ(squares[1].penWidth, 1);
  EXPECT_EQ(canvas.penWidth(), 1);  // the pen width found on entry is back
}

// Tries to switch the numeric locale to one with a decimal comma and checks that formatFixed2
// still writes a point. The saved locale is restored before any skip, and the skip only reports
// that no comma locale could be exercised.
TEST_F(MeasureTool, LabelsIgnoreTheNumericLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = true;
      break;
    }
  EXPECT_EQ(formatFixed2(12.5), "12.50");
  EXPECT_EQ(formatFixed2(-1024), "-1024.00");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
}

// The vertex is left at (0,0). In the last case, (3,7) and (6,14) point the same way, and the
// rounded cosine may come out just above 1; it must still give 0.00.
TEST_F(MeasureTool, AngleValues) {
  struct Case {
    const char* name;
    double x2, y2, x3, y3;
    const char* label;
  } cases[] = {
      {"right angle", 10, 0, 0, 10, "90.00\u00B0"},
      {"half right", 10, 0, 10, 10, "45.00\u00B0"},
      {"straight", 10, 0, -10, 0, "180.00\u00B0"},
      {"same direction", 10, 0, 20, 0, "0.00\u00B0"},
      {"same direction, rounding above one", 3, 7, 6, 14, "0.00\u00B0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCalAngle a;
    a.X2 = c.x2, a.Y2 = c.y2, a.X3 = c.x3, a.Y3 = c.y3;
    TCalAngleTool::ComputeAngle(a);
    EXPECT_EQ(TCalAngleTool::labelOf(a), c.label);
  }
  TCalAngle zero;
  zero.Angle = 33;
  zero.X3 = 5;
  // The second leg is (0,0) to (5,0), but the first leg ends at the vertex, so it has zero length
  // and the angle cannot be computed.
  TCalAngleTool::ComputeAngle(zero);  // a leg of zero length keeps the previous value
  EXPECT_EQ(zero.Angle, 33);
}

// On a calibrated image with non-square pixels (rows 0.5 mm apart, columns 0.25 mm wide) the angle
// is the physical one, as lengths are; the label drawn says so.
TEST_F(MeasureTool, AngleOnNonSquarePixelsIsPhysical) {
  // In pixels, the legs are (0,10) and (4,3); the cosine is 30/50 = 0.6, giving 53.13°. In mm,
  // with columns 0.25 wide and rows 0.5 apart, the legs become (0,5) and (1,1.5), giving
  // atan(1/1.5) = 33.69°.
  TCalAngle a;
  a.X1 = 20, a.Y1 = 20, a.X2 = 20, a.Y2 = 30, a.X3 = 24, a.Y3 = 23;
  TCalAngleTool::ComputeAngle(a);
  EXPECT_EQ(TCalAngleTool::labelOf(a), "53.13\u00B0");  // in pixels
  TCalAngleTool::ComputeAngle(a, {true, 0.5, 0.25});
  EXPECT_EQ(TCalAngleTool::labelOf(a), "33.69\u00B0");  // atan(1 mm / 1.5 mm)

  // The drawn label uses the tool's own calibration, set on the next line, not the one passed to
  // ComputeAngle above.
  tool.AngleTool.Shapes.push_back(std::make_unique<TCalAngle>(a));
  tool.SetCalibration(true, 0.5, 0.25);
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  const auto texts = canvas.callsOf(DrawCall::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "33.69\u00B0");
}

// A quarter turn makes rows of the columns: the physical angle stays, the pixel spacings follow.
TEST_F(MeasureTool, QuarterTurnsKeepThePhysicalAngle) {
  TCalAngle a;
  a.X1 = 20, a.Y1 = 20, a.X2 = 20, a.Y2 = 30, a.X3 = 24, a.Y3 = 23;
  // After either quarter turn the two spacings swap, from (0.5, 0.25) to (0.25, 0.5), so the
  // rotated legs still measure the same 33.69°.
  for (const bool clockwise : {true, false}) {
    TMeasureTool t;
    t.AngleTool.Shapes.push_back(std::make_unique<TCalAngle>(a));
    t.SetCalibration(true, 0.5, 0.25);
    TGlbParam g;
    g.Columns = 64;
    g.Rows = 48;
    if (clockwise) {
      t.RotateShapesCW90(g);
    } else {
      t.RotateShapesCCW90(g);
    }
    EXPECT_EQ(t.PixelCalibration.Spacing1, 0.25);
    EXPECT_EQ(t.PixelCalibration.Spacing2, 0.5);
    canvas.calls.clear();
    t.DrawShapes(canvas, map);
    const auto texts = canvas.callsOf(DrawCall::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "33.69\u00B0") << (clockwise ? "clockwise" : "counter-clockwise");
  }
}

TEST_F(MeasureTool, AngleByThreeClicks) {
  // First click: the vertex at (50,50). Second click: the end of the first leg at (90,50). The
  // third press fixes the second leg at (50,90), but the shape is only added to the list on the
  // release. With one leg to the right and one straight down, the angle is 90°, and the label is
  // drawn 8 pixels right of the vertex.
  down(kAngleCode, {50, 50});
  up(kAngleCode, {50, 50});
  move(kAngleCode, {90, 50});
  EXPECT_TRUE(tool.IsDrawing());
  down(kAngleCode, {90, 50});
  up(kAngleCode, {90, 50});
  move(kAngleCode, {60, 80});
  down(kAngleCode, {50, 90});  // the third click fixes P3 where it is
  EXPECT_EQ(tool.ShapeCount(), 0);
  up(kAngleCode, {50, 90});
  ASSERT_EQ(tool.AngleTool.count(), 1);
  const TCalAngle& a = *tool.AngleTool.Shapes[0];
  EXPECT_EQ(a.X2, 90);
  EXPECT_EQ(a.X3, 50);
  EXPECT_EQ(a.Y3, 90);
  EXPECT_FALSE(tool.IsDrawing());
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"90.00\u00B0"}));
  EXPECT_EQ(canvas.callsOf(DrawCall::Kind::Text)[0].at, (Point{58, 50}));

  // Three clicks at one spot leave no shape.
  for (int i = 0; i < 3; ++i) {
    down(kAngleCode, {120, 120});
    up(kAngleCode, {120, 120});
  }
  EXPECT_EQ(tool.AngleTool.count(), 1);
  EXPECT_FALSE(tool.IsDrawing());
}

// The head is at (100,100) and the second end is set by each case, so the barbs fall back from the
// head along the line toward that end. A pen width of 5 lengthens and widens them: 119 instead of
// 115, and 106/93 instead of 104/95.
TEST_F(MeasureTool, ArrowHeadBarbs) {
  struct Case {
    const char* name;
    double x2, y2;
    int width;
    Point b1, b2;
  } cases[] = {
      {"to the right", 200, 100, 1, {115, 104}, {115, 95}},
      {"upwards", 100, 50, 1, {104, 84}, {95, 84}},
      {"to the left", 0, 100, 1, {84, 95}, {84, 104}},
      {"wider pen, longer barbs", 200, 100, 5, {119, 106}, {119, 93}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLine l;
    l.X1 = 100, l.Y1 = 100, l.X2 = c.x2, l.Y2 = c.y2;
    const auto [b1, b2] = TArrowTool::barbEnds(l, map, c.width);
    EXPECT_EQ(b1, c.b1);
    EXPECT_EQ(b2, c.b2);
  }
}

// With 256 rows, a clockwise turn maps (x,y) to (256-y, x), so the length's (10,20) becomes
// (236,10). The rectangle's corners (10,20) and (50,80) become (236,10) and (176,50), and
// orderCorners turns these into (176,10,236,50).
TEST_F(MeasureTool, TransformsMoveEveryShapeKind) {
  // 512 columns, 256 rows.
  frame.Columns = 512;
  frame.Rows = 256;
  auto build = [](TMeasureTool& t) {
    auto len = std::make_unique<TCalLen>();
    len->X1 = 10, len->Y1 = 20, len->X2 = 30, len->Y2 = 40;
    t.CalLenTool.Shapes.push_back(std::move(len));
    auto ang = std::make_unique<TCalAngle>();
    ang->X1 = 1, ang->Y1 = 2, ang->X2 = 3, ang->Y2 = 4, ang->X3 = 5, ang->Y3 = 6;
    t.AngleTool.Shapes.push_back(std::move(ang));
    auto line = std::make_unique<TLine>();
    line->X1 = 7, line->Y1 = 8, line->X2 = 9, line->Y2 = 10;
    t.ArrowTool.Shapes.push_back(std::move(line));
    auto rect = std::make_unique<TRectangle>();
    rect->X1 = 10, rect->Y1 = 20, rect->X2 = 50, rect->Y2 = 80;
    t.RectangleTool.Shapes.push_back(std::move(rect));
    auto text = std::make_unique<TText>();
    text->X1 = 0, text->Y1 = 0, text->X2 = 512, text->Y2 = 100;
    t.TextTool.Shapes.push_back(std::move(text));
    auto poly = std::make_unique<TPolygon>();
    poly->Xs = {10, 20, 30};
    poly->Ys = {20, 5, 40};
    t.PolygonTool.Shapes.push_back(std::move(poly));
  };
  TMeasureTool t;
  build(t);
  t.RotateShapesCW90(frame);
  const TCalLen& len = *t.CalLenTool.Shapes[0];
  EXPECT_EQ((std::vector<double>{len.X1, len.Y1, len.X2, len.Y2}),
            (std::vector<double>{236, 10, 216, 30}));
  const TRectangle& rect = *t.RectangleTool.Shapes[0];
  EXPECT_EQ((std::vector<double>{rect.X1, rect.Y1, rect.X2, rect.Y2}),
            (std::vector<double>{176, 10, 236, 50}));
  const TPolygon& poly = *t.PolygonTool.Shapes[0];
  EXPECT_EQ(poly.Xs[0], 236);
  EXPECT_EQ(poly.Ys[0], 10);

  // With 512 columns and 256 rows: CCW90 maps (x,y) to (y, 512-x), giving corners (20,502) and
  // (80,462), which are reordered. 180 gives (512-x, 256-y), FlipH gives (512-x, y) and FlipV
  // gives (x, 256-y). Every result is checked after corner ordering.
  struct Case {
    const char* name;
    double rectAfter[4];
  } cases[] = {{"CCW90", {20, 462, 80, 502}},
               {"180", {462, 176, 502, 236}},
               {"FlipH", {462, 20, 502, 80}},
               {"FlipV", {10, 176, 50, 236}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMeasureTool u;
    build(u);
    const std::string n = c.name;
    if (n == "CCW90") u.RotateShapesCCW90(frame);
    if (n == "180") u.RotateShapes180(frame);
    if (n == "FlipH") u.FlipShapesH(frame);
    if (n == "FlipV") u.FlipShapesV(frame);
    const TRectangle& r = *u.RectangleTool.Shapes[0];
    EXPECT_EQ((std::vector<double>{r.X1, r.Y1, r.X2, r.Y2}),
              (std::vector<double>(c.rectAfter, c.rectAfter + 4)));
    // The text box spans the full width, so each transform must still leave its corners ordered.
    EXPECT_LE(u.TextTool.Shapes[0]->X1, u.TextTool.Shapes[0]->X2);
    EXPECT_LE(u.TextTool.Shapes[0]->Y1, u.TextTool.Shapes[0]->Y2);
  }

  // Every kind comes back: four quarter turns (the image's size swapping each time), a turn
  // and its reverse, two half turns, two flips of each kind.
  auto snapshot = [](TMeasureTool& m) {
    std::vector<double> pts;
    auto collect = [&](auto& tool) {
      tool.forEachShape([&](auto& s) {
        s.forEachPoint([&](double& x, double& y) {
          pts.push_back(x);
          pts.push_back(y);
        });
      });
    };
    collect(m.CalLenTool), collect(m.AngleTool), collect(m.ArrowTool);
    collect(m.RectangleTool), collect(m.TextTool), collect(m.PolygonTool);
    return pts;
  };
  TMeasureTool r;
  build(r);
  const auto start = snapshot(r);
  TGlbParam g = frame;
  for (int i = 0; i < 4; ++i) {
    r.RotateShapesCW90(g);
    // Each quarter turn swaps the image's width and height, so the next turn must use the swapped
    // size.
    std::swap(g.Columns, g.Rows);
  }
  EXPECT_EQ(snapshot(r), start);
  r.RotateShapesCW90(frame);
  // The reverse of a clockwise turn takes the turned image's size, with columns and rows swapped.
  TGlbParam turned = frame;
  std::swap(turned.Columns, turned.Rows);
  r.RotateShapesCCW90(turned);
  EXPECT_EQ(snapshot(r), start);
  // Each of these transforms is its own inverse on an image of the same size.
  r.RotateShapes180(frame), r.RotateShapes180(frame);
  r.FlipShapesH(frame), r.FlipShapesH(frame);
  r.FlipShapesV(frame), r.FlipShapesV(frame);
  EXPECT_EQ(snapshot(r), start);
}

}  // namespace
}  // namespace velmora::tools
