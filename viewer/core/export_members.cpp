/*
 * Writes the controller's current frame, or the picture the widget composed, as BMP or JPEG files,
 * and builds BMP bytes in memory. Each public member fails or returns empty when the controller
 * has no image. saveBitmap does the shared work of encoding and writing. currentLook gathers the
 * window, the MONOCHROME1 flag, the palette state and the LUT that frame rendering takes.
 */
#include "viewer/core/export_members.h"

#include "viewer/core/bmp_file.h"
#include "viewer/core/gray_window.h"

namespace velmora::viewer {

namespace {

ViewerResult written(bool ok) { return ViewerResult::check(ok, "the file cannot be written"); }

ViewerResult saveBitmap(ViewImage bitmap, const Palette& palette, const std::string& FileName,
                        bool jpeg, std::int32_t JpegQt) {
  // An empty bitmap, such as renderedFrame's result without an image, stops before any encoding.
  if (bitmap.empty()) return ViewerResult::failed("no picture");
  std::vector<std::uint8_t> bytes;
  if (jpeg) {
    if (!jpegOfBitmap(bitmap, JpegQt, bytes)) return ViewerResult::failed("JPEG encoding failed");
  } else {
    // BMP takes the palette passed in: the gray palette for frame exports, the view's palette for
    // view pictures.
    bytes = EncodeBmp(bitmap.plane(), palette);
  }
  // Empty bytes count as a failed write, and the short-circuit means no empty file is written.
  return written(!bytes.empty() && writeFileAtomic(FileName, bytes));
}

}  // namespace

ViewLook currentLook(const SorvaneController& c) {
  return {{c.image.Fields.WindowWidth, c.image.Fields.WindowCenter},
          isMonochrome1(c.image.Fields.Photometric),
          c.view.PaletteActive,
          c.image.Values.lut};
}

ViewImage renderedFrame(const SorvaneController& c) {
  if (!c.hasImage()) return {};
  return renderedFrameBitmap(c.currentFrame(), currentLook(c));
}

ViewerResult SaveFrameAsBmp(const SorvaneController& c, const std::string& FileName) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return saveBitmap(renderedFrame(c), grayPalette(), FileName, false, 0);
}

ViewerResult SaveFrameAsJpeg(const SorvaneController& c, const std::string& FileName,
                             std::int32_t JpegQt) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return saveBitmap(renderedFrame(c), grayPalette(), FileName, true, JpegQt);
}

ViewerResult SaveViewPicture(const SorvaneController& c, const ViewPicture& view,
                             const std::string& FileName, bool jpeg, std::int32_t JpegQt) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  // Any sample count other than 3 is converted as a single-sample image indexed into the palette.
  const int samples = c.image.Fields.SamplesPerPixel == 3 ? 3 : 1;
  return saveBitmap(viewBitmapFromRgb32(view.pixels, view.stride, view.width, view.height, samples,
                                        c.view.palette),
                    c.view.palette, FileName, jpeg, JpegQt);
}

ViewerResult SaveImageAs(const SorvaneController& c, const std::string& FileName,
                         std::int32_t FormatType, std::int32_t JpegQt) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  // saveImageAs reports success as 0; any other value becomes this failure.
  return ViewerResult::check(
      saveImageAs(c.currentFrame(), currentLook(c), FileName, FormatType, JpegQt) == 0,
      "the image cannot be written in that format");
}

std::vector<std::uint8_t> PictureBytes(const SorvaneController& c) {
  if (!c.hasImage()) return {};
  // Starts from the stored frame bitmap, unlike the file exports, which use the rendered frame.
  ViewImage bitmap = storedFrameBitmap(c.currentFrame(), currentLook(c));
  if (bitmap.empty()) return {};
  return EncodeBmp(bitmap.plane(), grayPalette());
}

}  // namespace velmora::viewer
