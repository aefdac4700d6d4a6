/*
 * Converts between the tools' TGlbParam record and the viewer's FrameView. fillGlbParam copies the
 * view geometry and the current image's frame description, rescale, padding and modality into a
 * fresh record. frameOf reads the frame description back out of a record.
 */
#include "viewer/core/glb_param.h"

namespace velmora::viewer {

FrameView frameOf(const TGlbParam& p) {
  FrameView f;
  // A null pixel pointer gives empty bytes, the same empty frame that fillGlbParam turns into a
  // null pointer.
  if (p.Pixels != nullptr) f.bytes = {p.Pixels, p.PixelBytes};
  f.columns = p.Columns;
  f.rows = p.Rows;
  f.bitsAllocated = p.BitsAllocated;
  f.samplesPerPixel = p.SamplesPerPixel;
  f.pixelRepresentation = p.PixelRepresentation;
  f.bitsStored = p.BitsStored;
  f.highBit = p.HighBit;
  f.colour = p.Colour;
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
  // The record points at the frame's bytes without copying them, so it is usable only while those
  // bytes exist.
  p.Pixels = f.bytes.empty() ? nullptr : f.bytes.data();
  p.PixelBytes = f.bytes.size();
  p.Columns = f.columns;
  p.Rows = f.rows;
  p.BitsAllocated = f.bitsAllocated;
  p.SamplesPerPixel = f.samplesPerPixel;
  p.RescaleIntercept = image.RescaleIntercept;
  p.RescaleSlope = image.RescaleSlope;
  p.PixelRepresentation = f.pixelRepresentation;
  p.BitsStored = f.bitsStored;
  p.HighBit = f.highBit;
  p.Colour = f.colour;
  p.PixelPaddingValue = static_cast<std::int32_t>(image.PixelPaddingValue);
  p.Modality = image.Modality;
  return p;
}

}  // namespace velmora::viewer
