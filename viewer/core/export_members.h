#pragma once
// The export members on the controller: the rendered frame as BMP or JPEG (IsMem), the view
// picture the widget composed (without IsMem), SaveImageAs and the bytes of GetPicture's
// picture. The pixel and file work is image_export.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/image_export.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// How the current frame is rendered now: window, MONOCHROME1 inversion, palette limits.
ViewLook currentLook(const SorvaneController& c);

// SaveAsBmp / SaveAsJpeg with IsMem: the frame at its size through the window (8-bit with the
// gray palette). Fail without an image or when writing fails.
ViewerResult SaveFrameAsBmp(const SorvaneController& c, const std::string& FileName);
ViewerResult SaveFrameAsJpeg(const SorvaneController& c, const std::string& FileName,
                             std::int32_t JpegQt);

// The view as composed by the widget (0xAARRGGBB, `stride` pixels a row), brought back to the
// image's format (gray images: the index of the nearest colour of the palette in use) and
// written as BMP, or as JPEG when `jpeg`. Fails without an image or for an empty view.
struct ViewPicture {
  std::span<const std::uint32_t> pixels;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
};
ViewerResult SaveViewPicture(const SorvaneController& c, const ViewPicture& view,
                             const std::string& FileName, bool jpeg, std::int32_t JpegQt);

ViewerResult SaveImageAs(const SorvaneController& c, const std::string& FileName,
                         std::int32_t FormatType, std::int32_t JpegQt);

// GetPicture's bitmap as a BMP file: 16-bit frames through the window, 8-bit frames as stored.
// Empty without an image.
std::vector<std::uint8_t> PictureBytes(const SorvaneController& c);

// The picture PrintImage and the IsMem exports start from: the rendered frame.
ViewImage renderedFrame(const SorvaneController& c);

}  // namespace velmora::viewer
