#pragma once
// Test fixture: a DICOM file loaded the way the viewer's loader leaves it for the writer: parsed
// into the core state, with every frame in the frame list in its in-memory form (16-bit samples
// little endian, RGB interleaved; JPEG and RLE frames decoded). Keeps the writer's tests free of
// the viewer.

#include <cstdint>
#include <string>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {

inline constexpr const char* kTestInstanceUID = "2.25.4242";

struct LoadedImage {
  DcmCoreState core;
  int32_t BitsStored = 0;
  int32_t HighBit = -1;
  int32_t PixelRepresentation = 0;
  int32_t PlanarConfiguration = 0;  // of the source data; frames in memory are interleaved
  std::string Photometric;
  int32_t CurrentFrame = 1;
  bool allFramesDecoded = false;  // false: the frame list holds fewer frames than the image
  // The UID a save that is a new instance gets: fixed, so two saves of one image are equal.
  std::string NewInstanceUID = std::string(kTestInstanceUID);

  SaveSource saveSource() const;
};

// Parses `bytes` and fills the frame list. False (with `message`) when the file does not parse;
// a frame that cannot be decoded only leaves `allFramesDecoded` false.
bool LoadImageForSave(ByteSpan bytes, LoadedImage& image, std::string* message = nullptr);

}  // namespace velmora::dicom
