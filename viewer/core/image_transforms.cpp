#include "viewer/core/image_transforms.h"

#include "dicom/core/transfer_syntax.h"
#include "viewer/core/frame_transforms.h"
#include "viewer/core/frame_values.h"

namespace velmora::viewer {

namespace {

using FrameRoutine = bool (*)(std::span<std::uint8_t>, int, int, int, int, int, bool);

// Every loader sets one of these codes; the frames of another are left alone.
bool framesTransformable(const ImageState& image) {
  const int code = image.Core.TransferSyntax;
  return (code >= dicom::kImplicitVRLittleEndian && code <= 21) || code == dicom::kRleLossless;
}

void eachFrame(SorvaneController& c, FrameRoutine routine) {
  if (!framesTransformable(c.image)) return;
  const ImageFields& f = c.image.Fields;
  for (auto& frame : c.image.Core.FrameList)
    routine(frame, f.BitsAllocated, f.SamplesPerPixel, f.Rows, f.Columns, 1, false);
  // The overlays stay where they were drawn on the pixels.
  for (auto& mask : c.image.Presentation.overlayMasks)
    if (!mask.empty()) routine(mask, 8, 1, f.Rows, f.Columns, 1, false);
}

void rebuildAndRender(SorvaneController& c) {
  c.BuildViewBitmap();
  c.SetGrayWidthCenter();
}

// The geometric members: frames, then the shapes with the record of the image before the turn,
// then (quarter turns) rows and columns exchanged.
void transform(SorvaneController& c, FrameRoutine routine, ShapeTransform shapes, bool quarter,
               void (*place)(dicom::PixelPlacement&, const ImageFields&)) {
  if (!c.hasImageSize()) return;
  if (framesTransformable(c.image)) place(c.image.Edits.placement, c.image.Fields);
  eachFrame(c, routine);
  // Rows and columns still those before the turn.
  c.tools().transform(shapes, c.FillGlbParam());
  if (quarter) {
    ImageFields& f = c.image.Fields;
    std::swap(f.Rows, f.Columns);
    syncCoreGeometry(c.image);
  }
  rebuildAndRender(c);
}

}  // namespace

void Invert(SorvaneController& c) {
  if (!c.hasImageSize()) return;
  ImageFields& f = c.image.Fields;
  if (framesTransformable(c.image)) {
    const bool voiTableShown = c.currentLook().voi.table != nullptr;
    // The window moves once per call, with the first frame.
    double center = f.WindowCenter;
    bool moved = false;
    for (std::int32_t entry = 0; entry < c.image.frameCount(); ++entry) {
      auto& frame = c.image.Core.FrameList[static_cast<std::size_t>(entry)];
      double scratch = f.WindowCenter;
      const FrameView view = c.image.frameView(entry);
      // Values narrower than their samples, or signed bytes, are inverted in their stored bits.
      if (view.valuesTakenOut()) {
        InvertStoredValues(frame, view);
        double& moving = moved ? scratch : center;
        if (view.bitsAllocated == 16)
          moving = InvertedWindowCenter(f.BitsStored, f.PixelRepresentation, moving);
      } else {
        InvertFrames(frame, f.BitsAllocated, f.SamplesPerPixel, f.Rows, f.Columns, 1, f.BitsStored,
                     f.PixelRepresentation, moved ? scratch : center);
      }
      moved = true;
    }
    // The frames stay inverted for saves and exports; the values read from them are those of
    // the picture before the inversion.
    c.image.Values.inverted = !c.image.Values.inverted;
    // A window in a Modality LUT's output moves in those units.
    if (!InvertTableWindow(c.image) && f.BitsAllocated == 16) f.WindowCenter = center;
    InvertVoiTable(c.image, voiTableShown);
    FramesRewritten(c.image);
    c.image.Edits.valuesChanged = true;
  }
  rebuildAndRender(c);
}

void FlipH(SorvaneController& c) {
  transform(c, FlipFramesH, ShapeTransform::FlipH, false,
            [](dicom::PixelPlacement& p, const ImageFields& f) { p.flipH(f.Columns); });
}
void FlipV(SorvaneController& c) {
  transform(c, FlipFramesV, ShapeTransform::FlipV, false,
            [](dicom::PixelPlacement& p, const ImageFields& f) { p.flipV(f.Rows); });
}
void CW180(SorvaneController& c) {
  transform(c, RotateFrames180, ShapeTransform::Rotate180, false,
            [](dicom::PixelPlacement& p, const ImageFields& f) { p.turn180(f.Columns, f.Rows); });
}
void CW90(SorvaneController& c) {
  transform(c, RotateFramesCW90, ShapeTransform::RotateCW90, true,
            [](dicom::PixelPlacement& p, const ImageFields& f) { p.turnCW90(f.Rows); });
}
void CCW90(SorvaneController& c) {
  transform(c, RotateFramesCCW90, ShapeTransform::RotateCCW90, true,
            [](dicom::PixelPlacement& p, const ImageFields& f) { p.turnCCW90(f.Columns); });
}

}  // namespace velmora::viewer
