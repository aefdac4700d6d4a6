#pragma once
// The save copy of the data set: image attributes and pixel data fitted to the target transfer
// syntax and the frames chosen, and group lengths inserted on request. The control's own data
// set is never changed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {

// Builds `saveCopy` from the source's data set for `target` (1, 2, 3, 4, 5 or 522): 0, or -1
// when the copy cannot be made (then `message` says why and the copy is empty). Values keep the
// source's byte order; values set here are stored in it too.
// With `deferFragments`, a compressed target's copy holds only the offset table (zeros, four
// bytes a frame) and the sequence delimiter after the pixel data element: the caller encodes the
// frames (EncodeSaveFrame of each of SaveFrames) and fills in the table.
int BuildSaveDataSet(TDcmDataSet& saveCopy, const SaveSource& source, int PlanarConfiguration,
                     int JpegQt, bool IsCurrentFrame, int target, std::string* message = nullptr,
                     bool deferFragments = false);

// Whether a save to `target` copies the source's fragments as they are (JPEG into the same JPEG,
// all frames) rather than compressing the frames.
bool SaveCopiesFragments(const SaveSource& source, int target, bool IsCurrentFrame);
// The frames a save writes (all, or the current one); raises SaveError when the frame list does
// not hold them.
std::vector<std::span<const uint8_t>> SaveFrames(const SaveSource& source, bool IsCurrentFrame);
// One frame compressed for `target` (JPEG or RLE), padded to even length; raises SaveError.
std::vector<uint8_t> EncodeSaveFrame(std::span<const uint8_t> frame, const SaveSource& source,
                                     int target, int JpegQt);

// How a save writes the samples of a grey image. JPEG of grey frames codes the stored values
// alone, from bit 0, at the JPEG's precision, signed values moved up to start at 0 (the rescale
// intercept moves down alike): the decoder's overshoot at either end of the values then stays a
// value near them, where a narrower or signed stored value would wrap to the other end.
struct SavedSamples {
  int32_t BitsStored = 0;
  int32_t HighBit = 0;
  int32_t PixelRepresentation = 0;
  int32_t valueOffset = 0;  // added to each stored value
  bool recoded = false;     // the samples are re-coded as above
};
SavedSamples SavedSampleLayout(const SaveSource& source, int target, bool IsCurrentFrame);

// Inserts a group length before the first element of every run of one group at every even level
// and fills it for `target`, in `sourceCode`'s byte order. Returns the number inserted.
int InsertGroupLengths(TDcmDataSet& saveCopy, int target, int sourceCode);

// The largest ElemLevel of the list (0 when empty).
int32_t MaxElemLevel(std::span<const TDcmElem> list);

// Every sequence and item is closed by its delimiter at the right level, and there is at most one
// top-level pixel data (encapsulated: followed by its level-1 fragments and their sequence
// delimiter; other top-level elements may come after it).
bool IsBalancedElemList(std::span<const TDcmElem> list);

// Bytes the record takes in `target`: the value padded to even length included, except for the
// top-level pixel data (header only). Sequences and items are counted in the undefined-length
// form, delimiters as their 8 bytes whatever length field they were read with.
int64_t EncodedRecordSize(const TDcmElem& record, int target);

// Rows x Columns x SamplesPerPixel x BitsAllocated: the bits of one frame.
uint64_t FrameBits(const SaveSource& source);
// The bytes of one frame buffer: its bits rounded up to whole bytes.
uint64_t FrameSize(const SaveSource& source);
// The bytes `frames` frames take in native pixel data: frames of 1-bit data follow each other
// bit by bit, so only the end is rounded up.
uint64_t NativePixelBytes(const SaveSource& source, size_t frames);

}  // namespace velmora::dicom
