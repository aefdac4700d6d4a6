/*
 * Implements the steps the controller's members share: construction, the resets, SetupDisplay at
 * the end of each loader, building the view bitmap, rendering and painting, and the look and
 * snapshot that the render and the tools read. SetupDisplay runs SetupImageWindow and may adopt a
 * VOI table's window. It then sets the gray palette for single-sample images, places the view by
 * mode and builds the bitmap; modes 0 and 1 also render through SetGrayWidthCenter. currentLook
 * applies the VOI table only while the window fields still equal the tableWindow recorded at
 * adoption.
 */
#include "viewer/core/sorvane_controller.h"

#include <algorithm>
#include <exception>

#include "dicom/access/ansi_text.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/gray_window.h"

namespace velmora::viewer {

namespace {

constexpr const char* kSetGrayWidthCenterError = "Error in SetGrayWidthCenter";

// A VOI LUT is the first picture of an image whose file gives no window: the window becomes the
// one spanning the table's input, which stands for the table until the window changes.
void adoptVoiTableWindow(ImageState& image, bool fileWindow) {
  PixelPresentation& p = image.Presentation;
  // Cleared on every call so that a window recorded for an earlier image can never match.
  p.tableWindow.reset();
  // Returning here leaves tableWindow empty, so currentLook uses no VOI table for images without a
  // table, with a file window, or with more than one sample.
  if (!p.voiTable || fileWindow || image.Fields.SamplesPerPixel != 1) return;
  const StoredWindow w =
      TableWindow(*p.voiTable, image.Fields.RescaleSlope, image.Fields.RescaleIntercept);
  image.Fields.WindowWidth = w.width;
  image.Fields.WindowCenter = w.center;
  p.tableWindow = w;
}

}  // namespace

SorvaneController::SorvaneController(ViewHost& host) : host_(host) {
  // The access reads image attributes through cached, which is built over image.Fields and
  // image.Texts.
  access.setImageAttributeSource(&cached);
  // Creation values that differ from the reset ones.
  image.Fields.SamplesPerPixel = 0;
  image.Fields.NumberOfFrames = 0;
  image.Fields.LargestPixel = 0;
  image.Fields.SmallestPixel = 0;
}

void SorvaneController::resetView() {
  view.geometry.Zoom = 1.0;
  ToolIndex = 0;
  view.PaletteActive = false;
  SetGrayPalette(view.palette);
  view.pixels.imageBitmap.resize(0, 0, 1);
  setPaintBoxCursor(kCursorDefault);
}

void SorvaneController::resetViewAndTools() {
  // The shapes and the calibration are cleared before the view is reset.
  tools().reset();
  resetView();
}

void SorvaneController::ResetImage() {
  viewer::ResetImage(image);
  resetViewAndTools();
}

ViewerResult SorvaneController::SetupDisplay(std::int32_t DisplayMode) {
  if (!hasImageSize()) return ViewerResult::failed("the image has no rows or columns");
  setPaintBoxCursor(kCursorMove);
  int layout = -1;
  try {
    // This is read before SetupImageWindow runs, so a default window set there is not mistaken for
    // one taken from the file.
    const bool fileWindow = image.Fields.WindowWidth != 0.0 || image.Fields.WindowCenter != 0.0;
    layout = SetupImageWindow(image);
    adoptVoiTableWindow(image, fileWindow);
    if (image.Fields.SamplesPerPixel == 1) SetGrayPalette(view.palette);
    const ClientSize client = clientSize();
    const ImageFields& f = image.Fields;
    switch (DisplayMode) {
      case 0:
      case 2:
        centreViewGeometry(view.geometry, f.Columns, f.Rows, client);
        break;
      case 1:
      case 3:
        if (auto zoom = fitZoom(f.Columns, f.Rows, client)) view.geometry.Zoom = *zoom;
        break;
      default:
        // An unknown mode still rebuilds the bitmap before it fails.
        BuildViewBitmap();
        return ViewerResult::failed("unknown display mode");
    }
    BuildViewBitmap();
    if (DisplayMode == 0 || DisplayMode == 1) SetGrayWidthCenter();
  } catch (const std::exception&) {
    // Any std::exception from the setup resets the image and paints the empty control.
    ResetImage();
    PaintBox1Paint();
    return ViewerResult::failed("the image cannot be displayed");
  }
  // Checked after the try block, so a negative layout still gets the view built but reports
  // failure; a non-negative layout is returned in the ok result.
  if (layout < 0) return ViewerResult::failed("unsupported samples per pixel");
  return ViewerResult::ok(layout);
}

void SorvaneController::BuildViewBitmap() {
  const ClientSize client = clientSize();
  ViewPixels& pixels = view.pixels;
  if (!buildViewGeometry(view.geometry, image.Fields.Columns, image.Fields.Rows, client)) return;
  // The screen keeps the last rendering until the next render, as a bitmap keeps its pixels
  // when its size does not change (members that skip the render show it).
  ViewImage kept = pixels.screen;
  // When preparation fails, the screen is resized to the client area with the picture's sample
  // count.
  if (!prepareViewPixels(currentFrame(), view.geometry, client, pixels, currentLook()))
    pixels.screen.resize(client.width, client.height, pictureSamples());
  // The previous pixels are put back only when the new screen has the same width, height and
  // samples.
  if (kept.width() == pixels.screen.width() && kept.height() == pixels.screen.height() &&
      kept.samplesPerPixel() == pixels.screen.samplesPerPixel())
    pixels.screen = std::move(kept);
}

void SorvaneController::SetGrayWidthCenter() {
  if (!hasImage()) return;
  const FrameView frame = currentFrame();
  if (!frame.valid()) return;
  // The error is reported only when rendering fails while zoomed in past 1; the paint happens in
  // every case.
  if (!renderViewPixels(frame, view.geometry, currentLook(), view.pixels) &&
      view.geometry.Zoom > 1.0)
    report(kSetGrayWidthCenterError);
  PaintBox1Paint();
}

ViewLook SorvaneController::currentLook() const {
  const ImageFields& f = image.Fields;
  const PixelPresentation& p = image.Presentation;
  ViewLook look;
  look.window = {f.WindowWidth, f.WindowCenter};
  look.monochrome1 = isMonochrome1(f.Photometric);
  look.paletteActive = view.PaletteActive;
  look.voi.function = p.voiFunction;
  look.voi.rescaleSlope = f.RescaleSlope;
  look.voi.rescaleIntercept = f.RescaleIntercept;
  // The comparison uses exact double equality, so any change to the window drops the table. The
  // inverted table is used only when the image is inverted and an inverted table exists.
  if (p.voiTable && p.tableWindow && p.tableWindow->width == f.WindowWidth &&
      p.tableWindow->center == f.WindowCenter)
    look.voi.table =
        image.Values.inverted && p.invertedVoiTable ? &*p.invertedVoiTable : &*p.voiTable;
  if (p.palette) look.colours = &*p.palette;
  look.modalityLut = image.Values.pictureLut();
  look.overlay = p.overlayMask(image.CurrentEntry);
  return look;
}

int SorvaneController::pictureSamples() const {
  // PALETTE COLOR images (which have a palette) and 3-sample images give 3; everything else gives
  // 1.
  return image.Presentation.palette || image.Fields.SamplesPerPixel == 3 ? 3 : 1;
}

ToolView SorvaneController::toolView() const {
  const ViewGeometry& g = view.geometry;
  return {host_.paintBox(), g.ViewLeft, g.ViewTop, g.ViewWidth,
          g.ViewHeight,     g.Zoom,     g.OriginX, g.OriginY};
}

TGlbParam SorvaneController::FillGlbParam() const {
  GlbImageState state;
  state.frame = currentFrame();
  state.RescaleIntercept = image.Fields.RescaleIntercept;
  state.RescaleSlope = image.Fields.RescaleSlope;
  state.PixelPaddingValue = image.Fields.PixelPaddingValue;
  state.Modality = dicom::wideToAnsi(image.Texts.Modality);
  TGlbParam param = fillGlbParam(host_.paintBox(), view.geometry, state);
  // The record names the image as the control keeps it, also while no frame is shown.
  param.Columns = image.Fields.Columns;
  // These overwrite what fillGlbParam derived from the frame, so the record holds the image fields
  // even when state.frame is empty.
  param.Rows = image.Fields.Rows;
  param.BitsAllocated = image.Fields.BitsAllocated;
  param.SamplesPerPixel = image.Fields.SamplesPerPixel;
  param.PixelRepresentation = image.Fields.PixelRepresentation;
  const dicom::GrayOutput output = GrayOutputOf(image);
  param.ModalityLut = output.lut;
  param.Inversion = output.inversion;
  return param;
}

}  // namespace velmora::viewer
