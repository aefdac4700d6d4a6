#pragma once
// The three filters that change the stored values of a rectangle of the current frame: Smooth
// (mean), Sharpen (a five-point kernel) and Median (cross or box). Every output pixel comes from
// the unfiltered values (a scratch copy of the frame); pixels outside the rectangle and the
// border the kernel cannot reach keep their values. 8-bit RGB is filtered per channel (the
// median keeps whole pixels); gray samples are their stored values (FrameView::graySamples), and
// results go back into the stored bits, keeping the bits around them.
//
// What the control calls when: Smooth, Sharpen and Median run one of these on the current frame
// and, on 0, DicomReDraw.

#include <cstdint>
#include <span>

#include "viewer/core/frame_pixels.h"

namespace velmora::viewer {

// A rectangle in image columns and rows, inclusive.
struct ImageRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

// Left and right to 0..columns - 1, top and bottom to 0..rows - 1; the corners keep their order.
ImageRect clampRect(ImageRect rect, int columns, int rows);
// The same with the corners ordered (left <= right, top <= bottom).
ImageRect clampOrderedRect(ImageRect rect, int columns, int rows);

// The frame a filter writes: the layout of `view` over the writable bytes of the frame list.
struct FilterFrame {
  std::span<std::uint8_t> bytes;
  int columns = 0;
  int rows = 0;
  int bitsAllocated = 8;
  int samplesPerPixel = 1;
  int pixelRepresentation = 0;
  int bitsStored = 8;  // the range Sharpen clamps its 16-bit results to
  // Gray samples holding bits outside their stored value (FrameView's bitsStored and highBit):
  // the value is read from and written back into those bits. 0: the whole sample.
  int storedBits = 0;
  int storedHighBit = 0;
  dicom::ColourSamples colour = dicom::ColourSamples::Rgb;  // the median's order of RGB pixels

  FrameView view() const;
};

inline constexpr int kMedianCross = 1;
inline constexpr int kMedianBox = 2;

// 0, or -1 (nothing changed) for an invalid frame or a factor or mode out of range: Smooth
// factor 1 (3 x 3 mean) or 2 (5 x 5); Sharpen factor 1 to 5; Median mode 1 (cross) or 2 (box),
// factor 1 or 2. Sums are divided with truncation toward zero; Sharpen clamps its results to
// the sample range (16-bit: the bits stored).
int smoothFrame(const FilterFrame& frame, ImageRect rect, int Factor);
int sharpenFrame(const FilterFrame& frame, ImageRect rect, int Factor);
int medianFrame(const FilterFrame& frame, ImageRect rect, int Mode, int Factor);

}  // namespace velmora::viewer
