/*
 * Reads the pixels of one decoded frame through a FrameView: layout checks, whether gray samples
 * carry bits outside their stored value, the value under one pixel, and the frame's value range.
 * Each reader calls valid() first, so the offsets it derives from columns, rows and bytesPerPixel
 * stay inside `bytes`. Gray values go through graySamples() and the GrayOutput rules, while RGB
 * pixels are reduced to luminance.
 */
#include "viewer/core/frame_pixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dicom/core/stored_value.h"

namespace velmora::viewer {

std::size_t FrameView::bytesPerPixel() const {
  // Integer division by 8, so only whole bytes count; valid() accepts just 8 and 16 bits anyway.
  return static_cast<std::size_t>(bitsAllocated / 8) * static_cast<std::size_t>(samplesPerPixel);
}

std::size_t FrameView::pixelCount() const {
  // Non-positive sizes give 0, so requiredBytes is 0 and valid() fails instead of a negative size
  // wrapping around.
  if (columns <= 0 || rows <= 0) return 0;
  return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
}

std::size_t FrameView::requiredBytes() const { return pixelCount() * bytesPerPixel(); }

bool FrameView::valid() const {
  const bool layout = (bitsAllocated == 8 && (samplesPerPixel == 1 || samplesPerPixel == 3)) ||
                      (bitsAllocated == 16 && samplesPerPixel == 1);
  // `bytes` may be longer than the frame; only a shorter buffer is rejected.
  return layout && pixelCount() > 0 && bytes.size() >= requiredBytes();
}

bool FrameView::maskedSamples() const {
  return dicom::SamplesHoldOtherBits(bitsAllocated, samplesPerPixel, bitsStored, highBit);
}

bool frameNeedsMasking(std::span<const std::uint8_t> frame, const FrameView& layout) {
  if (!layout.maskedSamples()) return false;
  // A stored value that does not end at bit bitsStored - 1 sits shifted in its sample, so it
  // always needs taking out, without reading any sample.
  if (layout.highBit != layout.bitsStored - 1) return true;
  // The bits above the stored value must all equal its top bit when signed, or be clear.
  const bool isSigned = layout.pixelRepresentation == 1;
  // Unsigned: bits from bitsStored up must be zero. Signed: the arithmetic shift keeps bits from
  // bitsStored - 1 up, and these must all equal the sample's own top bit (raw >> 7 or >> 15), so
  // the XOR is zero only for a value that is properly sign-extended.
  const int top = layout.bitsStored - (isSigned ? 1 : 0);
  if (layout.bitsAllocated == 8) {
    std::uint8_t outside = 0;
    for (const std::uint8_t b : frame) {
      const auto raw = static_cast<std::int8_t>(b);
      const auto high = static_cast<std::uint8_t>(raw >> top);
      outside |=
          isSigned ? static_cast<std::uint8_t>(high ^ static_cast<std::uint8_t>(raw >> 7)) : high;
    }
    // The OR collects every sample, so one offending sample gives true; an empty frame gives
    // false.
    return outside != 0;
  }
  // A trailing odd byte is not read.
  const std::size_t count = frame.size() / 2;
  const std::uint8_t* p = frame.data();
  std::uint16_t outside = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // With 12 bits stored unsigned, raw 0x1FFF shifts to 1 and marks the frame, while 0x0FFF
    // shifts to 0.
    const auto raw = static_cast<std::int16_t>(loadLittle16(p + 2 * i));
    const auto high = static_cast<std::uint16_t>(raw >> top);  // arithmetic: all ones or zero
    outside |=
        isSigned ? static_cast<std::uint16_t>(high ^ static_cast<std::uint16_t>(raw >> 15)) : high;
  }
  return outside != 0;
}

namespace {

std::int32_t saturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  // Truncates toward zero before clamping: -3.9 gives -3, and 3e9 gives 2147483647.
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), kLow, kHigh));
}

}  // namespace

std::int32_t imageValueAt(const FrameView& frame, int x, int y, double rescaleSlope,
                          double rescaleIntercept) {
  // Only slope and intercept are set; every other GrayOutput member keeps its default.
  dicom::GrayOutput output;
  output.slope = rescaleSlope;
  output.intercept = rescaleIntercept;
  return imageValueAt(frame, x, y, output);
}

std::int32_t imageValueAt(const FrameView& frame, int x, int y, const dicom::GrayOutput& output) {
  // Planar frames are not read here and give 0, like an invalid layout.
  if (!frame.valid() || frame.planar) return 0;
  if (x < 0 || y < 0 || x >= frame.columns || y >= frame.rows) return 0;
  // The offset counts pixels; the byte offset follows from the layout.
  const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.columns) +
                             static_cast<std::size_t>(x);
  // With 512 columns, (3, 2) is pixel 1027; at 2 bytes per pixel its value starts at byte 2054.
  const std::uint8_t* p = frame.bytes.data() + offset * frame.bytesPerPixel();
  if (frame.bitsAllocated == 8) {
    if (frame.samplesPerPixel == 3) {
      // The grey of the colour before Invert.
      const auto before = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(output.inversion.original(v));
      };
      const dicom::Rgb8 c = dicom::ToRgb(frame.colour, before(p[0]), before(p[1]), before(p[2]));
      return luminance(c.red, c.green, c.blue);
    }
    // 8-bit values are shown as stored, unless a Modality LUT maps them.
    const std::int32_t value = output.inversion.original(frame.storedValue(p[0]));
    return output.lut ? output.lut->map(value) : value;
  }
  // Pixel representations other than 0 and 1 have no value and give 0.
  if (frame.pixelRepresentation != 0 && frame.pixelRepresentation != 1) return 0;
  // The rescale can leave the int32 range or give NaN, so the result is saturated.
  return saturateToInt32(output.value(frame.storedValue(loadLittle16(p))));
}

PixelRange computePixelMinMax(const FrameView& frame, std::uint32_t pixelPaddingValue) {
  if (!frame.valid()) return {-1, -1};
  const std::size_t count = frame.pixelCount();
  const std::uint8_t* p = frame.bytes.data();
  if (frame.bitsAllocated == 8) {
    int smallest = 255;
    int largest = 0;
    const dicom::GraySamples gray = frame.graySamples();
    // Plain unsigned bytes are compared raw; valid() ensures count > 0, so the returned iterators
    // can be dereferenced.
    if (frame.samplesPerPixel == 1 && !frame.valuesTakenOut()) {
      const auto [lo, hi] = std::minmax_element(p, p + count);
      smallest = *lo;
      largest = *hi;
    } else if (frame.samplesPerPixel == 1) {
      // Signed bytes can be negative, so the start values become the opposite extremes of the
      // signed range and any sample replaces them.
      if (gray.isSigned()) {
        smallest = gray.highest();
        largest = gray.lowest();
      }
      for (std::size_t i = 0; i < count; ++i) {
        const int value = gray.value(p[i]);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const int value = frame.luminanceAt(i);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
      }
    }
    return {smallest, largest};
  }
  const bool skipPadding = pixelPaddingValue != kNoPixelPadding;
  // The padding is matched on 16 bits: -2000 passed as 0xFFFFF830 keeps 0xF830, which the value
  // -2000 also casts to.
  const auto padding = static_cast<std::uint16_t>(pixelPaddingValue & 0xFFFFu);
  const bool isSigned = frame.pixelRepresentation == 1;
  std::int32_t smallest = isSigned ? 32767 : 65535;
  std::int32_t largest = isSigned ? -32768 : 0;
  const dicom::GraySamples gray = frame.graySamples();
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t value = gray.value(loadLittle16(p + 2 * i));
    // When every pixel is padding, the start values are returned, such as {65535, 0} for unsigned.
    if (skipPadding && static_cast<std::uint16_t>(value) == padding) continue;
    smallest = std::min(smallest, value);
    largest = std::max(largest, value);
  }
  return {smallest, largest};
}

}  // namespace velmora::viewer
