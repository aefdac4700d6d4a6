#pragma once
// TGlbParam: the snapshot of the view and of the current image that the control hands to the
// annotation tools and the histogram, by value. Nothing keeps or changes it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "viewer/core/frame_pixels.h"
#include "viewer/core/view_geometry.h"

namespace velmora::viewer {

// The surface the tools draw on; defined by the widget layer.
class PaintSurface;

struct TGlbParam {
  PaintSurface* PaintBox = nullptr;
  double OriginX = 0.0;
  double OriginY = 0.0;
  std::int32_t ViewLeft = 0;
  std::int32_t ViewTop = 0;
  double Zoom = 1.0;
  // First byte of the current frame (rows top-down, samples interleaved); nullptr without an
  // image. PixelBytes is the buffer's length, so readers never rely on the other fields alone.
  const std::uint8_t* Pixels = nullptr;
  std::int32_t Columns = 0;
  std::int32_t Rows = 0;
  std::int32_t BitsAllocated = 0;
  std::int32_t SamplesPerPixel = 1;
  double RescaleIntercept = 0.0;
  double RescaleSlope = 1.0;
  std::int32_t PixelRepresentation = 0;
  std::int32_t PixelPaddingValue = static_cast<std::int32_t>(kNoPixelPadding);
  std::string Modality;  // 8-bit text
  std::size_t PixelBytes = 0;

  ViewMapping mapping() const { return {OriginX, OriginY, ViewLeft, ViewTop, Zoom}; }
  // The frame the record describes; empty (invalid) without an image.
  FrameView frame() const;
};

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
