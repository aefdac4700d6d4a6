#pragma once
// What the access members need from the control that holds them, beyond its DcmCoreState.
// The frames default to the core's frame list; the image attributes are optional.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora::dicom {

// The frame list: one buffer per frame, in frame order, in the list's own form (little endian,
// samples interleaved).
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual size_t frameCount() const = 0;
  virtual std::span<const uint8_t> frameBytes(size_t index) const = 0;
};

// The image attributes as the control keeps them, describing the frames as they are now.
struct ImageAttributes {
  int32_t SamplesPerPixel = 1;
  std::string Photometric;  // 8-bit text, as read from the data set or set by a loader
  int32_t PlanarConfiguration = 0;
  int32_t NumberOfFrames = 0;
  uint16_t Rows = 0;
  uint16_t Columns = 0;
  int32_t BitsAllocated = 0;
  int32_t BitsStored = 0;
  int32_t HighBit = 0;
  int32_t PixelRepresentation = 0;
};

class ImageAttributeSource {
 public:
  virtual ~ImageAttributeSource() = default;
  virtual ImageAttributes imageAttributes() const = 0;
  // Building a data set may fill in an empty photometric interpretation.
  virtual void setPhotometric(const std::string& text) = 0;
  // The cached attribute text of `tag`, or nothing when the control caches none for it.
  virtual std::optional<std::u16string> cachedText(uint32_t tag) const = 0;
};

}  // namespace velmora::dicom
