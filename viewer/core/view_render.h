#pragma once
// The two pipelines that put the current frame into the screen picture. Reducing views
// (Zoom <= 1) resample the stored samples to screen size first and window the screen pixels;
// enlarging views window the visible source part at native size and then enlarge the 8-bit or
// 24-bit result. Either way the window is applied to the smaller set of pixels.
//
// The screen picture is a ViewImage of the client size: 8-bit palette indices for gray images
// (show it through the palette in use, see palette.h) or B, G, R for RGB images, top-down, rows
// padded to 4 bytes. Pixels outside the view rectangle are left for FillOutsideImage.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "viewer/core/colour_palette.h"
#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/view_geometry.h"

namespace velmora::viewer {

// What the control keeps between renders.
struct ViewPixels {
  std::vector<std::uint8_t> viewSamples;  // Zoom <= 1: stored samples of the view at screen size
  std::vector<std::uint8_t> viewOverlay;  // Zoom <= 1: the overlay mask the same way, or empty
  ViewImage imageBitmap;                  // Zoom > 1: the visible part rendered at native size
  ViewImage screen;                       // client size
  GrayLut lut;
};

struct ViewLook {
  ViewLook() = default;
  ViewLook(GrayWindow window, bool monochrome1, bool paletteActive,
           std::shared_ptr<const dicom::ModalityLut> modalityLut = {})
      : window(window),
        monochrome1(monochrome1),
        paletteActive(paletteActive),
        modalityLut(std::move(modalityLut)) {}

  GrayWindow window;
  bool monochrome1 = false;
  bool paletteActive = false;
  VoiLook voi;
  // A PALETTE COLOR image (not owned): its pictures are B, G, R whatever the frame's samples.
  const ColourPalette* colours = nullptr;
  // The shown frame's overlay mask (columns x rows, see overlay_planes.h), or empty.
  std::span<const std::uint8_t> overlay;

  // Samples a pixel of the picture of `frame`: 3 for RGB and palette colours, else 1.
  int pictureSamples(const FrameView& frame) const { return colours ? 3 : frame.samplesPerPixel; }
  std::shared_ptr<const dicom::ModalityLut> modalityLut;  // window in its output when set
};

// Sets the render arguments' look (window, MONOCHROME1, palette, VOI, colours, Modality LUT) from
// `look`; the overlay is drawn after the render by the caller.
void applyLook(GrayRenderArgs& args, const ViewLook& look);

// After the geometry (the pixel part of BuildViewBitmap): sizes the screen to the client, and
// for Zoom <= 1 resamples the frame into viewSamples (ViewWidth x ViewHeight stored samples);
// for Zoom > 1 sizes imageBitmap to enlargedPartSize. False for an invalid frame or when the
// resampler refuses the geometry.
// `look` gives the picture's samples and the overlay mask to resample alongside.
bool prepareViewPixels(const FrameView& frame, const ViewGeometry& g, ClientSize client,
                       ViewPixels& pixels, const ViewLook& look = {});

// Renders the view for the window into pixels.screen (the pixel part of SetGrayWidthCenter),
// overlays on top.
// False when rendering or resampling fails; the screen keeps what was drawn so far.
bool renderViewPixels(const FrameView& frame, const ViewGeometry& g, const ViewLook& look,
                      ViewPixels& pixels);

// The last rendering brought to a new geometry without the window: the view rectangle of
// `after` on `screen` shows, nearest-neighbour, what the view rectangle of `before` showed on
// `previous` of the same image point; what the previous view did not show is black (0). Nothing
// happens when the two pictures differ in samples per pixel.
void resampleLastRendering(const ViewImage& previous, const ViewGeometry& before,
                           const ViewGeometry& after, ViewImage& screen);

}  // namespace velmora::viewer
