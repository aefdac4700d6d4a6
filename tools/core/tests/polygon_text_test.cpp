/*
 * Tests for the polygon and text tools, run through a ToolFixture that feeds presses, moves,
 * releases and double clicks and then checks shape counts, vertex lists, the drawing state, hit
 * parts and recorded drawing calls. The polygon tests replay a list of events for each case,
 * clearing all shapes first. The text tests put a FakeEditor into the text tool, so that the
 * placement, font and text the tool shows can be checked, and type() sets the text the tool reads
 * back as the user's edit. State carries over between the steps of one test, so the order of calls
 * there is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_fixture.h"

namespace velmora::tools {
namespace {

using Polygon = ToolFixture;

// Copies the polygon's parallel Xs and Ys arrays, count() entries of each, into points so a whole
// vertex list can be compared with one EXPECT_EQ.
std::vector<PointF> vertices(const TPolygon& p) {
  std::vector<PointF> v;
  for (int i = 0; i < p.count(); ++i) v.push_back({p.Xs[std::size_t(i)], p.Ys[std::size_t(i)]});
  return v;
}

// Each case replays its events in order. Most double-click cases end with the extra press and
// release a real double click produces, and the expected vertex lists show that these repeated
// presses at the last point add no vertex.
TEST_F(Polygon, EventSequences) {
  enum Kind { Down, Move, Up, Dbl, DeleteAll };
  struct Ev {
    Kind kind;
    Point at;
  };
  struct Case {
    const char* name;
    std::vector<Ev> events;
    int shapes;
    std::vector<PointF> verts;  // of the newest polygon
    // Whether the tool still reports drawing once all events have run.
    bool drawing;
  } cases[] = {
      {"click A, move, click B, move, double-click at C gives A B C",
       {{Down, {10, 10}},
        {Up, {10, 10}},
        {Move, {50, 10}},
        {Down, {50, 10}},
        {Up, {50, 10}},
        {Move, {50, 50}},
        {Down, {50, 50}},
        {Up, {50, 50}},
        {Dbl, {50, 50}},
        {Down, {50, 50}},
        {Up, {50, 50}}},
       1,
       {{10, 10}, {50, 10}, {50, 50}},
       false},
      {"three clicks and a double click at four places",
       {{Down, {10, 10}},
        {Up, {10, 10}},
        {Move, {60, 10}},
        {Down, {60, 10}},
        {Up, {60, 10}},
        {Move, {60, 60}},
        {Down, {60, 60}},
        {Up, {60, 60}},
        {Move, {10, 60}},
        {Down, {10, 60}},
        {Up, {10, 60}},
        {Dbl, {10, 60}},
        {Down, {10, 60}},
        {Up, {10, 60}}},
       1,
       {{10, 10}, {60, 10}, {60, 60}, {10, 60}},
       false},
      {"a double click first gives one vertex",
       {{Down, {30, 30}}, {Up, {30, 30}}, {Dbl, {30, 30}}, {Down, {30, 30}}, {Up, {30, 30}}},
       1,
       {{30, 30}},
       false},
      {"a double click outside the image gives nothing",
       {{Down, {250, 30}}, {Up, {250, 30}}, {Dbl, {250, 30}}, {Down, {250, 30}}, {Up, {250, 30}}},
       0,
       {},
       false},
      {"the first click on the edge pixel starts",
       {{Down, {0, 30}}, {Up, {0, 30}}, {Dbl, {0, 30}}, {Down, {0, 30}}, {Up, {0, 30}}},
       1,
       {{0, 30}},
       false},
      {"one pixel left of the image starts nothing",
       {{Down, {-1, 30}}, {Up, {-1, 30}}},
       0,
       {},
       false},
      {"a click outside adds a vertex; moving outside pulls it to the border",
       {{Down, {100, 100}},
        {Up, {100, 100}},
        {Move, {300, 100}},
        {Down, {300, 100}},
        {Up, {300, 100}},
        {Dbl, {300, 100}},
        {Down, {300, 100}},
        {Up, {300, 100}}},
       1,
       {{100, 100}, {198, 100}},
       false},
      {"deleting everything in between ends the polygon",
       {{Down, {10, 10}},
        {Up, {10, 10}},
        {Move, {50, 10}},
        {Down, {50, 10}},
        {Dbl, {50, 10}},
        {DeleteAll, {}},
        {Down, {50, 10}},
        {Up, {50, 10}}},
       0,
       {},
       true},
      {"a mouse-up after the double click and a deletion completes nothing",
       {{Down, {10, 10}},
        {Up, {10, 10}},
        {Move, {50, 10}},
        {Down, {50, 10}},
        {Up, {50, 10}},
        {Dbl, {50, 10}},
        {DeleteAll, {}},
        {Up, {50, 10}}},
       0,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the shapes and the repaint counter makes each case start with no polygon and count
    // only its own repaints; otherwise count() and repaints would include earlier cases.
    tool.DeleteAllShapes();
    repaints = 0;
    for (const Ev& e : c.events) {
      switch (e.kind) {
        case Down:
          down(kPolygonCode, e.at);
          break;
        case Move:
          move(kPolygonCode, e.at);
          break;
        case Up:
          up(kPolygonCode, e.at);
          break;
        case Dbl:
          // The double click goes to the tool directly, with the raw coordinates, rather than
          // through a fixture helper.
          tool.DoubleClick(kPolygonCode, canvas, e.at.x, e.at.y, map);
          break;
        case DeleteAll:
          tool.DeleteAllShapes();
          break;
      }
    }
    EXPECT_EQ(tool.PolygonTool.count(), c.shapes);
    EXPECT_EQ(tool.IsDrawing(), c.drawing);
    // Closing must be false after every sequence, including those cut short by DeleteAll.
    EXPECT_FALSE(tool.PolygonTool.Closing);
    if (c.shapes > 0) {
      EXPECT_EQ(vertices(*tool.PolygonTool.Shapes[0]), c.verts);
      EXPECT_FALSE(tool.PolygonTool.Shapes[0]->Selected);  // shown unselected
      // Checked only when a polygon exists: finishing it repaints exactly once.
      EXPECT_EQ(repaints, 1);
    }
  }
}

// Parts count from 1 by vertex, so the point (10, 10) on vertex 1 gives 1. A point on an edge
// gives -1, and a point that hits nothing, even inside the polygon, gives 0.
TEST_F(Polygon, HitPartsAndVertexDrag) {
  auto p = std::make_unique<TPolygon>();
  // Vertices 2 (12, 50) and 5 (14, 50) are 2 pixels apart, so (13, 50) is near both.
  p->Xs = {10, 12, 100, 100, 14};
  p->Ys = {10, 50, 100, 10, 50};
  tool.PolygonTool.Shapes.push_back(std::move(p));
  TPolygon& poly = *tool.PolygonTool.Shapes[0];
  struct Case {
    Point at;
    int part;
  } cases[] = {{{13, 50}, 5},    // near vertices 2 and 5: the one tested last wins
               {{100, 55}, -1},  // on the edge from vertex 3 to vertex 4
               {{60, 40}, 0},    // inside the polygon is no hit
               {{10, 10}, 1}};
  for (const Case& c : cases) {
    // The cases have no names, so the expected part serves as the trace label.
    SCOPED_TRACE(c.part);
    EXPECT_EQ(tool.PolygonTool.HitPart(poly, c.at.x, c.at.y, map), c.part);
  }
  select({100, 100});  // vertex 3
  EXPECT_EQ(tool.HitTool, kPolygonCode);
  EXPECT_EQ(tool.HitPart, 3);
  editDrag({120, 130});
  editUp();
  // Part 3 is stored at index 2 of the arrays because parts count from 1.
  EXPECT_EQ(poly.Xs[2], 120);
  EXPECT_EQ(poly.Ys[2], 130);
  // A polygon of one vertex has no neighbours; dragging it reads none.
  auto one = std::make_unique<TPolygon>();
  one->Xs = {150};
  one->Ys = {150};
  one->ZKey = 1;
  tool.PolygonTool.Shapes.push_back(std::move(one));
  // Clears the selection left by the earlier drag before the single-vertex polygon is picked.
  tool.DeselectAllShapes();
  select({150, 150});
  editDrag({250, 160});
  EXPECT_EQ(tool.PolygonTool.Shapes[1]->Xs[0], 199);  // kept on the image
  EXPECT_EQ(tool.PolygonTool.Shapes[1]->Ys[0], 160);
}

// The editor window as the tool sees it, recording what it was shown.
class FakeEditor : public TextEditorWindow {
 public:
  // Records every argument and counts the openings, so tests can check where and how often the
  // tool opened the editor.
  void showEditor(const EditorPlacement& p, const ToolFont& f, const std::string& t) override {
    shown = true;
    place = p;
    font = f;
    text = t;
    ++opens;
  }
  // Returns whatever showEditor or type() stored last, which is what the tool takes as the edited
  // text.
  std::string editorText() const override { return text; }
  void hideEditor() override { shown = false; }

  bool shown = false;
  EditorPlacement place;
  ToolFont font;
  std::string text;
  int opens = 0;
};

class TextBoxes : public ToolFixture {
 protected:
  // The editor placement follows the screen origin and size set here. For a box from (20, 30), the
  // editor opens at 100 + 20 + 1 = 121 and 50 + 30 + 1 = 81.
  TextBoxes() {
    tool.TextTool.Editor = &editor;
    canvas.screenOrigin = {100, 50};
    canvas.screen = {800, 600};
  }
  // Stands for the user typing into the open editor.
  void type(const std::string& t) { editor.text = t; }
  FakeEditor editor;
};

TEST_F(TextBoxes, NewBoxOpensTheEditorAndStoresOnDeactivation) {
  drag(kTextCode, {20, 30}, {120, 90});
  ASSERT_EQ(tool.TextTool.count(), 1);
  EXPECT_TRUE(editor.shown);
  EXPECT_EQ(tool.TextTool.EditedIndex(), 0);
  // A box of 100 by 60 still gets a 160 by 120 editor. The small-box case with 20 by 10 gets the
  // same size.
  EXPECT_EQ(editor.place, (EditorPlacement{121, 81, 160, 120}));
  EXPECT_FALSE(tool.TextTool.Shapes[0]->Selected);
  type("肺结节\r\n右上叶");
  // Deactivation writes the editor's text into the box and hides the editor.
  tool.TextTool.EditorDeactivate();
  EXPECT_FALSE(editor.shown);
  EXPECT_EQ(tool.TextTool.Shapes[0]->Text, "肺结节\r\n右上叶");
  // Clearing the recorded calls leaves only those made by this DrawShapes.
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  const auto texts = canvas.callsOf(DrawCall::Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "肺结节");
  // The first line starts 6 pixels right of and below the box corner (20, 30).
  EXPECT_EQ(texts[0].at, (Point{26, 36}));
  EXPECT_EQ(texts[1].at, (Point{26, 36 + 14}));  // |height of a 10-point font| + 1
  EXPECT_EQ(texts[1].rect, (ScreenRect{26, 36, 114, 84}));
  // Unselected: one black-outlined white square at the top-left corner, no outline.
  const auto squares = canvas.callsOf(DrawCall::Kind::Rectangle);
  ASSERT_EQ(squares.size(), 1u);
  // The square reaches 3 pixels each way around the box's top-left corner (20, 30).
  EXPECT_EQ(squares[0].rect, (ScreenRect{17, 27, 23, 33}));
  EXPECT_EQ(squares[0].pen, kClBlack);
  EXPECT_TRUE(canvas.callsOf(DrawCall::Kind::Polyline).empty());
}

TEST_F(TextBoxes, EditorSizeAndScreenClamps) {
  struct Case {
    const char* name;
    Point a, b;
    EditorPlacement place;
  } cases[] = {
      {"small box", {20, 30}, {40, 40}, {121, 81, 160, 120}},
      {"large box", {2, 2}, {199, 199}, {103, 53, 196, 196}},
      {"near the right and bottom", {190, 180}, {196, 196}, {638, 478, 160, 120}},
  };
  canvas.screen = {800, 600};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the third case moves the origin to (600, 400), so that the box plus the editor would
    // pass the 800 by 600 screen. The placement is pulled back to 800 - 160 - 2 = 638 and 600 -
    // 120 - 2 = 478.
    canvas.screenOrigin =
        std::string(c.name) == "near the right and bottom" ? Point{600, 400} : Point{100, 50};
    tool.DeleteAllShapes();
    drag(kTextCode, c.a, c.b);
    EXPECT_EQ(editor.place, c.place);
  }
  const TBox big = [] {
    TBox b;
    b.X2 = 1000, b.Y2 = 1000;
    return b;
  }();
  // A box larger than the screen, with a negative origin, is placed at (2, 2) with 400 by 300,
  // half of the 800 by 600 screen.
  EXPECT_EQ(editorPlacement(big, map, {-5, -7}, {800, 600}), (EditorPlacement{2, 2, 400, 300}));
}

TEST_F(TextBoxes, EditSequences) {
  // A click without a drag creates no box and stores the open edit.
  drag(kTextCode, {20, 30}, {120, 90});
  type("first");
  // A press and release at one point adds no box, but it still stores and closes the open edit.
  drag(kTextCode, {150, 150}, {150, 150});
  EXPECT_EQ(tool.TextTool.count(), 1);
  EXPECT_EQ(tool.TextTool.Shapes[0]->Text, "first");
  EXPECT_FALSE(editor.shown);

  // Double click in mode 3 on a selected box reopens its editor; on an unselected one nothing.
  EXPECT_FALSE(tool.DoubleClick(kSelectMode, canvas, 50, 50, map));
  select({50, 50});
  EXPECT_TRUE(tool.DoubleClick(kSelectMode, canvas, 50, 50, map));
  EXPECT_TRUE(editor.shown);
  EXPECT_EQ(editor.text, "first");
  EXPECT_EQ(tool.TextTool.EditedIndex(), 0);

  // A second box while the first is open: the first edit is stored before the new one opens.
  type("first, changed");
  // The new box is inserted at the front, so the first box moves to index 1 and keeps the edit
  // stored before the new editor opened.
  drag(kTextCode, {130, 20}, {190, 60});
  EXPECT_EQ(tool.TextTool.Shapes[1]->Text, "first, changed");
  EXPECT_EQ(tool.TextTool.EditedIndex(), 0);  // the new box is at the front of the list
  type("second");

  // Deleting the box being edited hides the editor without writing into another box.
  tool.SelectAllShapes();
  // Deselecting the older box leaves only the edited front box, at index 0, to be deleted.
  tool.TextTool.Shapes[1]->Selected = false;
  tool.DeleteSelectedShapes();
  EXPECT_FALSE(editor.shown);
  ASSERT_EQ(tool.TextTool.count(), 1);
  EXPECT_EQ(tool.TextTool.Shapes[0]->Text, "first, changed");
  // With the edited box gone, deactivation must not write "second" into the remaining box.
  tool.TextTool.EditorDeactivate();
  EXPECT_EQ(tool.TextTool.Shapes[0]->Text, "first, changed");

  // While the editor is open, a mode-3 press selects the edited box.
  select({50, 50});
  tool.DoubleClick(kSelectMode, canvas, 50, 50, map);
  tool.DeselectAllShapes();
  // Reselects the box whose editor the double click above reopened, after the selection was
  // cleared.
  tool.SelectEditedText();
  EXPECT_TRUE(tool.TextTool.Shapes[0]->Selected);
  // Deleting everything closes it without storing.
  type("lost");
  tool.DeleteAllShapes();
  EXPECT_FALSE(editor.shown);
  EXPECT_FALSE(tool.TextEditorOpen());
}

// Both boxes are selected and contain (60, 60). The double click opens the newer box, which sits
// at the front at Shapes[0].
TEST_F(TextBoxes, TwoOverlappingSelectedBoxesOpenTheFrontOne) {
  drag(kTextCode, {20, 20}, {120, 120});
  tool.TextTool.EditorDeactivate();
  drag(kTextCode, {40, 40}, {140, 140});
  tool.TextTool.EditorDeactivate();
  tool.SelectAllShapes();
  EXPECT_TRUE(tool.DoubleClick(kSelectMode, canvas, 60, 60, map));
  EXPECT_EQ(tool.TextTool.edited(), tool.TextTool.Shapes[0].get());  // key 0, the newer box
}

// SetAnnoAppear gives the existing line its colour and font. With a first argument of 0, LineWidth
// reads 0 afterwards while the line is still drawn 1 pixel wide.
TEST_F(ToolFixture, AppearanceReachesEveryShape) {
  drag(kLineCode, {10, 10}, {60, 60});
  ToolFont f;
  f.Name = "Noto Serif CJK SC";
  f.Size = 16;
  f.Underline = true;
  tool.SetAnnoAppear(0, 0x0000FF, f);
  canvas.calls.clear();
  tool.DrawShapes(canvas, map);
  const auto lines = canvas.callsOf(DrawCall::Kind::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].pen, 0x0000FFu);
  EXPECT_EQ(lines[0].penWidth, 1);  // a width below 1 draws one pixel
  EXPECT_EQ(lines[0].font, f);
  EXPECT_EQ(tool.LineWidth, 0);
}

}  // namespace
}  // namespace velmora::tools
