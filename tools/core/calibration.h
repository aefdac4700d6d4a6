#pragma once
// The pixel calibration of the image the tools measure on: its Pixel Spacing, or none.

namespace velmora::tools {

struct Calibration {
  bool Calibrated = false;
  double Spacing1 = 0.0;  // row spacing, the height of a pixel (mm)
  double Spacing2 = 0.0;  // column spacing, the width of a pixel (mm)
};

}  // namespace velmora::tools
