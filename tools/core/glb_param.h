#pragma once
// TGlbParam: the snapshot of the view and of the current image that the viewer hands to the
// annotation tools by value. Nothing keeps or changes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dicom/core/gray_output.h"
#include "dicom/core/stored_value.h"
#include "tools/core/view_mapping.h"

namespace velmora::tools {

// "No pixel padding" as the record carries it.
inline constexpr std::int32_t kGlbNoPixelPadding = 65537;

struct TGlbParam {
  // The viewer's drawing surface the record was filled for; opaque here: the tools draw
  // through the canvas they are handed.
  void* PaintBox = nullptr;
  double OriginX = 0.0;
  double OriginY = 0.0;
  std::int32_t ViewLeft = 0;
  std::int32_t ViewTop = 0;
  double Zoom = 1.0;
  // First byte of the current frame (rows top-down, samples interleaved); nullptr without an
  // image. PixelBytes is the buffer's length, so readers never rely on the other fields alone.
  const std::uint8_t* Pixels = nullptr;
  std::int32_t Columns = 0;
  std::int32_t Rows = 0;
  std::int32_t BitsAllocated = 0;
  std::int32_t SamplesPerPixel = 1;
  double RescaleIntercept = 0.0;
  double RescaleSlope = 1.0;
  std::int32_t PixelRepresentation = 0;
  std::int32_t PixelPaddingValue = kGlbNoPixelPadding;
  std::string Modality;  // 8-bit text
  std::size_t PixelBytes = 0;
  // Gray samples that hold bits outside their stored value (overlays of old files): the value is
  // bits HighBit - BitsStored + 1 .. HighBit. 0: the whole sample.
  std::int32_t BitsStored = 0;
  std::int32_t HighBit = 0;
  // What three samples stand for (YBR samples are measured by their RGB).
  dicom::ColourSamples Colour = dicom::ColourSamples::Rgb;
  // Gray values go through this table instead of the rescale (8-bit values too) when it is set.
  std::shared_ptr<const dicom::ModalityLut> ModalityLut;
  // Values that Invert rewrote (gray values, colour samples) are measured as they were before it.
  dicom::GrayInversion Inversion;

  ViewMapping mapping() const { return {OriginX, OriginY, ViewLeft, ViewTop, Zoom}; }
};

}  // namespace velmora::tools
