#pragma once
// The crop rectangle every still keeps, in frame pixels, and its place in "config.xml".

#include <cstdint>
#include <stdexcept>

#include "core/frame.h"

namespace velmora::video {

class TSystemParams;

struct CropRect {
  int32_t top = 0;
  int32_t left = 0;
  int32_t width = 767;
  int32_t height = 575;

  bool operator==(const CropRect&) const = default;
};

inline constexpr const char* kImageCutPath = "/config/ImageCut";

// Reads top, left, width and height of /config/ImageCut (defaults 0, 0, 768, `defaultHeight`).
CropRect readCropRect(TSystemParams& params, int32_t defaultHeight);
// Writes top, left, width and height (in that order) of /config/ImageCut; does not save.
void writeCropRect(TSystemParams& params, const CropRect& rect);

// A crop rectangle that keeps nothing of the frame.
class CropRectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The part of `rect` inside a frame of `width` x `height`: a still never holds more than the
// frame, whatever config.xml says. A rectangle with no width or height stands for the whole
// frame. Throws CropRectError, in words, when none of it is inside.
CropRect clampToFrame(const CropRect& rect, int32_t width, int32_t height);

// The rectangle, clamped to the frame, copied pixel for pixel out of `frame`.
Frame cropFrame(const Frame& frame, const CropRect& rect);
// The same into `out`, whose buffer is reused.
void cropFrameInto(const Frame& frame, const CropRect& rect, Frame& out);

}  // namespace velmora::video
