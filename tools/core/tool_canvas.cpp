/*
 * Turns a point size into a negative pixel height at 96 dpi, so 10 points give -13.
 */
#include "tools/core/tool_canvas.h"

#include <cmath>

namespace velmora::tools {

int fontHeightOf(const ToolFont& font) {
  return -static_cast<int>(std::lround(font.Size * 96.0 / 72.0));
}

}  // namespace velmora::tools
