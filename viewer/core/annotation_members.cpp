/*
 * Acts on the measure tool's shapes and then refreshes the controller's view. The two deletions
 * rebuild the view bitmap and redraw, since shapes leave the image. Selecting all and changing the
 * appearance only repaint. Each member returns an ok result.
 */
#include "viewer/core/annotation_members.h"

#include "viewer/core/image_loading.h"

namespace velmora::viewer {

ViewerResult deleteAllToolObj(SorvaneController& c, tools::TMeasureTool& owner) {
  owner.DeleteAllShapes();
  // The view bitmap is rebuilt before DicomReDraw, so the redraw starts from a bitmap without the
  // deleted shapes.
  c.BuildViewBitmap();
  DicomReDraw(c);
  return ViewerResult::ok();
}

ViewerResult deleteSelectedToolObj(SorvaneController& c, tools::TMeasureTool& owner) {
  owner.DeleteSelectedShapes();
  c.BuildViewBitmap();
  DicomReDraw(c);
  return ViewerResult::ok();
}

ViewerResult selectAll(SorvaneController& c, tools::TMeasureTool& owner) {
  owner.SelectAllShapes();
  c.PaintBox1Paint();
  return ViewerResult::ok();
}

ViewerResult setAnnoAppear(SorvaneController& c, tools::TMeasureTool& owner,
                           const AnnoAppearance& a) {
  // The fields are renamed on the way: FontUnderScore becomes Underline and FontStrikeThrough
  // becomes StrikeOut.
  tools::ToolFont font;
  font.Name = a.FontName;
  font.Size = a.FontSize;
  font.FontColor = a.FontColor;
  font.Bold = a.FontBold;
  font.Italic = a.FontItalic;
  font.Underline = a.FontUnderScore;
  font.StrikeOut = a.FontStrikeThrough;
  owner.SetAnnoAppear(a.LineWidth, a.LineColor, font);
  c.PaintBox1Paint();
  return ViewerResult::ok();
}

}  // namespace velmora::viewer
