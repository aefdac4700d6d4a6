#pragma once
// What the writer reads from its owner (the viewer control): the data set and file meta, the
// transfer syntax the values are stored in, the image attributes as the frames are now (after any
// turn), and the frame list in its in-memory form (little-endian samples, RGB interleaved).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcm_elem.h"
#include "dicom/writer/derived_image.h"

namespace velmora::dicom {

struct SaveSource {
  const TDcmDataSet* DataSet = nullptr;  // null: no data set, nothing is saved
  const TFileMeta* FileMeta = nullptr;   // null: the default meta's values
  int32_t TransferSyntax = 0;            // TransferSyntaxCode of the stored values
  uint16_t Rows = 0;
  uint16_t Columns = 0;
  int32_t SamplesPerPixel = 1;
  int32_t BitsAllocated = 0;
  int32_t BitsStored = 0;
  int32_t HighBit = -1;  // -1: BitsStored - 1
  int32_t PixelRepresentation = 0;
  int32_t NumberOfFrames = 1;
  int32_t CurrentFrame = 1;  // the frame shown, from 1
  std::string Photometric;   // as the data set gives it, blanks trimmed
  const FrameBuffers* FrameList = nullptr;
  // Colour frames in the frame list by plane (all of one sample, then the next) rather than
  // interleaved: the writer refuses them, as no target is written from that layout.
  bool FramesPlanar = false;
  // How the frames differ from the pixels the data set was read with (turned, mirrored,
  // inverted): a save of them is a new, derived instance with the geometry turned alike.
  PixelEdits Edits;
  // The SOP Instance UID of a save that is a new instance; empty: a new one is made per save.
  std::string NewInstanceUID;
};

// The stored value's lowest bit in a sample: HighBit - BitsStored + 1, or 0 when the data set
// gives no High Bit.
int32_t StoredLowBit(const SaveSource& source);

// A save source over a parsed file as the reader left it (frames in the frame list's form, see
// FramesToLittleEndian): the geometry from the state, bits stored, high bit, pixel
// representation, photometric interpretation and planar configuration from the data set's top
// level (frames of a planar data set are taken to be planar).
SaveSource MakeSaveSource(const DcmCoreState& core);

// The writer's one exception type: raised while the save copy is built, caught at SaveAsDicom.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora::dicom
