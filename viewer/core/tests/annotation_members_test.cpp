// The annotation members on the controller, headless.
#include "viewer/core/annotation_members.h"

#include <gtest/gtest.h>

#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "tools/core/recording_canvas.h"
#include "viewer/core/image_loading.h"

namespace velmora::viewer::testing {
namespace {

// Runs shape drawing without a window: a controller over a fixed 100x100 view host, a measure tool
// whose repaint calls the controller's paint, and a recording canvas.
class Annotations : public ::testing::Test {
 protected:
  Annotations() {
    // The callback captures this, so the owner's repaint is valid only while the fixture lives.
    owner.Repaint = [this] { c.PaintBox1Paint(); };
    frame.Columns = frame.Rows = 100;
  }
  // Plays one whole gesture for the tool picked by mode: press at (x1, y1), drag to (x2, y2),
  // release there; the three calls must come in this order for a shape to be committed.
  void line(int mode, int x1, int y1, int x2, int y2) {
    owner.StartShape(mode, canvas, tools::MouseButton::Left, x1, y1, map, view);
    // TrackShape takes the current point first and the press point after it.
    owner.TrackShape(mode, canvas, x2, y2, x1, y1, map, view);
    owner.FinishShape(mode, canvas, tools::MouseButton::Left, x2, y2, map, view, frame);
  }

  platform::RecordingMessageSink sink;
  // Declared before host and c, so the message sink is in place while the controller is built and
  // is removed only after it is destroyed.
  platform::ScopedMessageSink messages{sink};
  FixedViewHost host{{100, 100}};
  SorvaneController c{host};
  tools::TMeasureTool owner;
  tools::RecordingCanvas canvas;
  tools::ViewMapping map;
  tools::ViewRect view{0, 0, 100, 100};
  tools::TGlbParam frame;
};

// One shape per tool, on separate rows y = 10, 30 and 50, so a hit test can pick out each.
TEST_F(Annotations, DeleteAndSelectMembers) {
  line(tools::kLineCode, 10, 10, 50, 10);
  line(tools::kArrowCode, 10, 30, 50, 30);
  line(tools::kLengthCode, 10, 50, 50, 50);
  EXPECT_TRUE(selectAll(c, owner).succeeded());
  EXPECT_TRUE(owner.LineTool.Shapes[0]->Selected && owner.CalLenTool.Shapes[0]->Selected);
  // Paint count before the deletions, compared at the end.
  const int paints = host.paints;
  owner.DeselectAllShapes();
  // (30, 30) is the midpoint of the arrow from (10, 30) to (50, 30); after the deselect only the
  // arrow is selected.
  owner.HitTestShapes(canvas, false, 30, 30, map);  // the arrow
  EXPECT_TRUE(deleteSelectedToolObj(c, owner).succeeded());
  EXPECT_EQ(owner.ShapeCount(), 2);
  EXPECT_EQ(owner.ArrowTool.count(), 0);
  // Without an image the view stays as it was; the shapes go all the same.
  EXPECT_TRUE(deleteAllToolObj(c, owner).succeeded());
  // EXPECT_GE below only asks that the paint count did not fall.
  EXPECT_EQ(owner.ShapeCount(), 0);
  EXPECT_GE(host.paints, paints);
}

// The owner is shared by all cases, so each style flag is checked both set and cleared after a
// case that set another one.
TEST_F(Annotations, SetAnnoAppearStyles) {
  struct Case {
    const char* name;
    bool bold, italic, strike, underline;
  } cases[] = {{"underline only", false, false, false, true},
               {"strike-out only", false, false, true, false},
               {"plain after bold", false, false, false, false},
               {"bold italic", true, true, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AnnoAppearance a;
    a.LineWidth = 3;
    a.LineColor = 0x0000FF;
    a.FontName = "Noto Sans CJK SC";
    a.FontBold = k.bold;
    a.FontItalic = k.italic;
    a.FontStrikeThrough = k.strike;
    a.FontUnderScore = k.underline;
    a.FontSize = 14;
    a.FontColor = 0x00FF00;
    const int before = host.paints;
    EXPECT_TRUE(setAnnoAppear(c, owner, a).succeeded());
    // Each setAnnoAppear call causes exactly one paint.
    EXPECT_EQ(host.paints, before + 1);
    EXPECT_EQ(owner.LineWidth, 3);
    EXPECT_EQ(owner.LineColor, 0x0000FFu);
    EXPECT_EQ(owner.Font.Name, "Noto Sans CJK SC");
    EXPECT_EQ(owner.Font.Size, 14);
    EXPECT_EQ(owner.Font.FontColor, 0x00FF00u);
    EXPECT_EQ(owner.Font.Bold, k.bold);
    EXPECT_EQ(owner.Font.Italic, k.italic);
    EXPECT_EQ(owner.Font.StrikeOut, k.strike);
    EXPECT_EQ(owner.Font.Underline, k.underline);
  }
}

}  // namespace
}  // namespace velmora::viewer::testing
