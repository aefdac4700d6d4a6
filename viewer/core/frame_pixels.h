#pragma once
// A frame buffer as the frame list keeps it: rows top-down without padding, samples
// interleaved R, G, B (or three planes where `planar` says so), 16-bit samples little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dicom/core/gray_output.h"
#include "dicom/core/stored_value.h"

namespace velmora::viewer {

// Pixel padding value meaning "the image declares none".
inline constexpr std::uint32_t kNoPixelPadding = 65537;

struct FrameView {
  std::span<const std::uint8_t> bytes;
  int columns = 0;
  int rows = 0;
  int bitsAllocated = 8;        // 8 or 16
  int samplesPerPixel = 1;      // 1 or 3 (3 only with 8 bits)
  int pixelRepresentation = 0;  // 0 unsigned, 1 signed
  bool planar = false;          // 3 samples as an R, a G and a B plane
  // Gray samples: the stored value is bits highBit - bitsStored + 1 .. highBit of a sample; the
  // bits around it (the overlays of old files) are not part of it. 0: the whole sample.
  int bitsStored = 0;
  int highBit = 0;
  // What three samples stand for; YBR samples are shown, measured and exported as RGB.
  dicom::ColourSamples colour = dicom::ColourSamples::Rgb;

  std::size_t bytesPerPixel() const;
  std::size_t pixelCount() const;
  std::size_t requiredBytes() const;
  // Gray 8/16-bit or 8-bit RGB with positive size, and `bytes` holds the whole frame.
  bool valid() const;
  // Whether samples hold bits outside their stored value (bitsStored and highBit say so).
  bool maskedSamples() const;
  // How a gray sample holds its value: the stored bits, signed by the pixel representation.
  dicom::GraySamples graySamples() const {
    return dicom::GraySamples::Of(bitsAllocated, bitsStored, highBit, pixelRepresentation == 1);
  }
  // Gray samples that are neither plain unsigned bytes nor whole 16-bit samples (bits around the
  // value, or signed bytes): every reader takes the value out through graySamples.
  bool valuesTakenOut() const {
    const dicom::GraySamples gray = graySamples();
    return samplesPerPixel == 1 && (!gray.wholeSample() || (bitsAllocated == 8 && gray.isSigned()));
  }
  // The value a gray sample stores.
  std::int32_t storedValue(std::uint16_t raw) const { return graySamples().value(raw); }
  // The colour of pixel `at` (three samples interleaved, or one of each plane).
  dicom::Rgb8 rgbAt(std::size_t at) const;
  // Luminance of the pixel at index `at` of an RGB frame.
  int luminanceAt(std::size_t at) const;
};

// Whether any sample of the gray frame carries bits outside its stored value (or a high bit
// other than bits stored - 1 moves the value), so that display must take the value out.
bool frameNeedsMasking(std::span<const std::uint8_t> frame, const FrameView& layout);

inline std::uint16_t loadLittle16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Gray level of an RGB pixel, (30 R + 59 G + 11 B) / 100 in integers: the same as
// Trunc(0.3 R + 0.59 G + 0.11 B) computed exactly.
constexpr int luminance(int red, int green, int blue) {
  return (30 * red + 59 * green + 11 * blue) / 100;
}

inline dicom::Rgb8 FrameView::rgbAt(std::size_t at) const {
  if (!planar) return dicom::ToRgb(colour, bytes[3 * at], bytes[3 * at + 1], bytes[3 * at + 2]);
  const std::size_t plane = pixelCount();
  return dicom::ToRgb(colour, bytes[at], bytes[plane + at], bytes[2 * plane + at]);
}

inline int FrameView::luminanceAt(std::size_t at) const {
  const dicom::Rgb8 c = rgbAt(at);
  return luminance(c.red, c.green, c.blue);
}

// Value under image pixel (x, y) for the mouse-move event: 0 outside the frame or for a layout
// without a value; 8-bit gray the byte; RGB its luminance; 16-bit Trunc(value x slope +
// intercept), saturated to the 32-bit range (NaN gives 0).
std::int32_t imageValueAt(const FrameView& frame, int x, int y, double rescaleSlope,
                          double rescaleIntercept);
// The same through the image's whole value rule: an inverted gray value (or colour sample) turned
// back first, then the Modality LUT (8-bit gray too) or, for 16-bit, the rescale.
std::int32_t imageValueAt(const FrameView& frame, int x, int y, const dicom::GrayOutput& output);

struct PixelRange {
  std::int32_t smallest = 0;
  std::int32_t largest = 0;
};

// Smallest and largest value of the frame. 8-bit starts at 255 / 0 (RGB by luminance, no
// padding check); 16-bit signed at 32767 / -32768, unsigned at 65535 / 0, skipping values whose
// 16 bits equal the low 16 bits of `pixelPaddingValue` unless it is kNoPixelPadding. With no
// value considered the start values remain. An invalid frame answers {-1, -1}.
PixelRange computePixelMinMax(const FrameView& frame, std::uint32_t pixelPaddingValue);

}  // namespace velmora::viewer
