#include "core/crop_rect.h"

#include <algorithm>
#include <cstring>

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

Frame cropFrame(const Frame& frame, const CropRect& rect) {
  Frame out;
  cropFrameInto(frame, rect, out);
  return out;
}

void cropFrameInto(const Frame& frame, const CropRect& rect, Frame& out) {
  if (rect.width <= 0 || rect.height <= 0) {
    out = frame;
    return;
  }
  out.width = rect.width;
  out.height = rect.height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  // Columns of the rectangle that lie inside the frame, in 64-bit to stay clear of overflow.
  int64_t x0 = std::max<int64_t>(0, rect.left);
  int64_t x1 = std::min<int64_t>(frame.width, int64_t{rect.left} + rect.width);
  const size_t rowBytes = static_cast<size_t>(out.width) * 3;
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.pixel(0, y);
    int64_t sy = int64_t{rect.top} + y;
    if (x1 <= x0 || sy < 0 || sy >= frame.height) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    // Black outside the frame, the frame's pixels inside.
    const size_t before = static_cast<size_t>(x0 - rect.left) * 3;
    const size_t inside = static_cast<size_t>(x1 - x0) * 3;
    std::memset(row, 0, before);
    std::memcpy(row + before, frame.pixel(static_cast<int>(x0), static_cast<int>(sy)), inside);
    std::memset(row + before + inside, 0, rowBytes - before - inside);
  }
}

}  // namespace velmora::video
