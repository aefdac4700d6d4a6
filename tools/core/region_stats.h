#pragma once
// Area, mean and standard deviation of the pixels in a rectangle or an inscribed ellipse, and
// the three label lines the box tools show.

#include <string>

#include "tools/core/calibration.h"
#include "tools/core/glb_param.h"
#include "tools/core/shapes.h"

namespace velmora::tools {

struct StatsTexts {
  std::string AreaText;
  std::string MeanText;
  std::string StdDevText;
};

// Columns Ceil(X1)..Trunc(X2), rows Ceil(Y1)..Trunc(Y2), both kept inside the frame.
StatsTexts rectangleStats(const TBox& box, const TGlbParam& frame, const Calibration& cal);
// The pixels strictly inside the ellipse inscribed in the box.
StatsTexts ellipseStats(const TBox& box, const TGlbParam& frame, const Calibration& cal);

}  // namespace velmora::tools
