#include "viewer/core/glb_param.h"

namespace velmora::viewer {

FrameView TGlbParam::frame() const {
  FrameView f;
  if (Pixels != nullptr) f.bytes = {Pixels, PixelBytes};
  f.columns = Columns;
  f.rows = Rows;
  f.bitsAllocated = BitsAllocated;
  f.samplesPerPixel = SamplesPerPixel;
  f.pixelRepresentation = PixelRepresentation;
  return f;
}

TGlbParam fillGlbParam(PaintSurface* paintBox, const ViewGeometry& geometry,
                       const GlbImageState& image) {
  TGlbParam p;
  p.PaintBox = paintBox;
  p.OriginX = geometry.OriginX;
  p.OriginY = geometry.OriginY;
  p.ViewLeft = geometry.ViewLeft;
  p.ViewTop = geometry.ViewTop;
  p.Zoom = geometry.Zoom;
  const FrameView& f = image.frame;
  p.Pixels = f.bytes.empty() ? nullptr : f.bytes.data();
  p.PixelBytes = f.bytes.size();
  p.Columns = f.columns;
  p.Rows = f.rows;
  p.BitsAllocated = f.bitsAllocated;
  p.SamplesPerPixel = f.samplesPerPixel;
  p.RescaleIntercept = image.RescaleIntercept;
  p.RescaleSlope = image.RescaleSlope;
  p.PixelRepresentation = f.pixelRepresentation;
  p.PixelPaddingValue = static_cast<std::int32_t>(image.PixelPaddingValue);
  p.Modality = image.Modality;
  return p;
}

}  // namespace velmora::viewer
