#pragma once
// Filling TGlbParam, the snapshot of the view and of the current image that the control hands
// to the annotation tools and the histogram, by value. Nothing keeps or changes it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/core/glb_param.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/view_geometry.h"

namespace velmora::viewer {

// The surface the tools draw on; defined by the widget layer.
class PaintSurface;

// The record is the tools' own; the viewer fills it.
using TGlbParam = tools::TGlbParam;

// The frame the record describes; empty (invalid) without an image.
FrameView frameOf(const TGlbParam& p);

// The image values FillGlbParam copies besides the geometry.
struct GlbImageState {
  FrameView frame;  // empty bytes without an image
  double RescaleIntercept = 0.0;
  double RescaleSlope = 1.0;
  std::uint32_t PixelPaddingValue = kNoPixelPadding;
  std::string Modality;
};

// FillGlbParam: copies the control's current state; no check, no failure.
TGlbParam fillGlbParam(PaintSurface* paintBox, const ViewGeometry& geometry,
                       const GlbImageState& image);

}  // namespace velmora::viewer
