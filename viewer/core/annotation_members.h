#pragma once
// The annotation members over the tool owner: deleting all or the selected shapes (then the
// view is rebuilt and re-rendered), selecting all and the annotation pen and font (then the view
// is repainted).

#include <cstdint>
#include <string>

#include "tools/core/measure_tool.h"
#include "viewer/core/sorvane_controller.h"
#include "viewer/core/viewer_result.h"

namespace velmora::viewer {

// SetAnnoAppear's arguments; FontName in UTF-8.
struct AnnoAppearance {
  std::int32_t LineWidth = 1;
  std::uint32_t LineColor = tools::kClYellow;
  std::string FontName;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontStrikeThrough = false;
  bool FontUnderScore = false;
  std::int32_t FontSize = 10;
  std::uint32_t FontColor = tools::kClAqua;
};

ViewerResult deleteAllToolObj(SorvaneController& c, tools::TMeasureTool& owner);
// Does nothing to the shapes while one is being drawn.
ViewerResult deleteSelectedToolObj(SorvaneController& c, tools::TMeasureTool& owner);
ViewerResult selectAll(SorvaneController& c, tools::TMeasureTool& owner);
// Every style flag is set afresh: all false gives a plain font.
ViewerResult setAnnoAppear(SorvaneController& c, tools::TMeasureTool& owner,
                           const AnnoAppearance& a);

}  // namespace velmora::viewer
