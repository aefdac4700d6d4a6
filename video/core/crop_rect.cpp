/*
 * Reads and writes the crop rectangle in the system parameters and cuts it out of frames.
 * cropFrameInto clamps the rectangle with clampToFrame, then copies each row of the clamped area
 * into the reused output frame.
 */
#include "core/crop_rect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/system_params.h"

namespace velmora::video {

CropRect readCropRect(TSystemParams& params, int32_t defaultHeight) {
  CropRect rect;
  rect.top = params.ReadAttrInteger(kImageCutPath, "top", 0);
  rect.left = params.ReadAttrInteger(kImageCutPath, "left", 0);
  rect.width = params.ReadAttrInteger(kImageCutPath, "width", 768);
  rect.height = params.ReadAttrInteger(kImageCutPath, "height", defaultHeight);
  return rect;
}

void writeCropRect(TSystemParams& params, const CropRect& rect) {
  params.WriteAttrInteger(kImageCutPath, "top", rect.top);
  params.WriteAttrInteger(kImageCutPath, "left", rect.left);
  params.WriteAttrInteger(kImageCutPath, "width", rect.width);
  params.WriteAttrInteger(kImageCutPath, "height", rect.height);
}

CropRect clampToFrame(const CropRect& rect, int32_t width, int32_t height) {
  // A width or height of zero or below means the whole frame, as with the all-zero rectangle that
  // decodeBmpInto passes.
  if (rect.width <= 0 || rect.height <= 0) return CropRect{0, 0, width, height};
  // In 64-bit: the stored values may be anything a 32-bit integer holds.
  const int64_t x0 = std::max<int64_t>(0, rect.left), y0 = std::max<int64_t>(0, rect.top);
  const int64_t x1 = std::min<int64_t>(width, int64_t{rect.left} + rect.width);
  const int64_t y1 = std::min<int64_t>(height, int64_t{rect.top} + rect.height);
  // Example: left -10, top 5, width 100, height 50 on an 80 x 40 frame gives left 0, top 5, width
  // 80, height 35. Left 800 on a 768-wide frame leaves x1 at or below x0 and throws.
  if (x1 <= x0 || y1 <= y0)
    throw CropRectError("the crop rectangle (left " + std::to_string(rect.left) + ", top " +
                        std::to_string(rect.top) + ", width " + std::to_string(rect.width) +
                        ", height " + std::to_string(rect.height) + ") lies outside the " +
                        std::to_string(width) + " x " + std::to_string(height) + " frame");
  // The braced order is top, left, width, height, matching the struct's fields.
  return CropRect{static_cast<int32_t>(y0), static_cast<int32_t>(x0), static_cast<int32_t>(x1 - x0),
                  static_cast<int32_t>(y1 - y0)};
}

Frame cropFrame(const Frame& frame, const CropRect& rect) {
  Frame out;
  cropFrameInto(frame, rect, out);
  return out;
}

void cropFrameInto(const Frame& frame, const CropRect& rect, Frame& out) {
  const CropRect cut = clampToFrame(rect, frame.width, frame.height);
  out.width = cut.width;
  out.height = cut.height;
  // The buffer is sized for the clamped area; each row copy reads width * 3 contiguous bytes
  // starting at the cut's left edge.
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixel(0, y), frame.pixel(cut.left, cut.top + y),
                static_cast<size_t>(out.width) * 3);
}

}  // namespace velmora::video
