#pragma once
// The image the viewer control holds: the parsed file (file meta, data set, transfer syntax),
// the frame list, the attribute fields and texts, the image kind and the frame shown. Qt-free.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dicom/core/dcm_core_state.h"
#include "dicom/writer/derived_image.h"
#include "viewer/core/attribute_text.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/frame_values.h"
#include "viewer/core/image_attributes.h"
#include "viewer/core/pixel_presentation.h"

namespace velmora::viewer {

// ImageKind values.
enum ImageKindCode : std::int32_t {
  kNoImage = -1,
  kDicomFileImage = 0,
  kBmpImage = 1,  // BMP file or picture
  kJpegFileImage = 2,
  kRawFileImage = 10,
  kRawBufferImage = 11,
  kDibBufferImage = 12,
};

// Frames larger than this are refused instead of allocated.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{1} << 30;

// The frame list is Core.FrameList: one buffer per frame, rows top-down, no padding, samples
// interleaved, 16-bit samples little endian.
struct ImageState {
  // FileMeta, DataSet, TransferSyntax, TransferSyntaxUID, HasFileMeta, HasGroupLengths,
  // ParseLevel and FrameList. Its Rows, Columns, SamplesPerPixel, BitsAllocated and
  // NumberOfFrames are the reader's copies, filled from Fields by syncCoreGeometry.
  dicom::DcmCoreState Core;
  ImageFields Fields;
  OverlayTexts Texts;
  TCTInfo CTInfo;
  TMRInfo MRInfo;
  // Per-frame rescale and window, the Modality LUT, and whether Invert rewrote the values.
  ImageValues Values;
  std::int32_t ImageKind = kNoImage;
  std::int32_t CurrentFrame = 1;  // frame shown, from 1
  // List entry shown (CurrentFrameStream / Pixels); -1 when there is none. Only ever names an
  // entry of Core.FrameList.
  std::int32_t CurrentEntry = -1;
  // Per frame list entry of a DICOM file's image, once it has been viewed: 1 when its 16-bit
  // samples carry bits outside their stored value (or a high bit moves the value), 0 when they
  // hold the value alone. The frames keep their bits as loaded; views of a frame marked 1 take
  // the value out (BitsStored, HighBit). A frame is looked at when first viewed, so a load reads
  // no frame but the one shown. Other images' 16-bit samples are whole values.
  mutable std::vector<std::int8_t> FrameMasking;
  // What a DICOM file says about its pixels beyond rescale and window (palette colours, VOI LUT,
  // overlay planes); empty for other images.
  PixelPresentation Presentation;
  // How the frames differ from the pixels they were loaded with (turns, mirrors, inverted or
  // filtered values); a DICOM save of them says so.
  dicom::PixelEdits Edits;
  // The control's message boxes (set once by the controller; loads and resets keep it).
  MessageFn report;

  ImageState();

  // The current frame's buffer (Pixels); nullptr / empty when there is none.
  std::uint8_t* Pixels();
  const std::uint8_t* Pixels() const;
  std::span<std::uint8_t> currentFrameBytes();
  std::span<const std::uint8_t> currentFrameBytes() const;
  // The current frame with the image's layout; invalid (empty bytes) when there is none.
  FrameView currentFrame() const;
  // Frame list entry `entry` the same way.
  FrameView frameView(std::int32_t entry) const;
  // The sample layout of the image's frames with the file's bits stored and high bit.
  FrameView sampleLayout() const;
  std::int32_t frameCount() const { return static_cast<std::int32_t>(Core.FrameList.size()); }
  bool hasImage() const { return ImageKind != kNoImage; }
};

// The image part of ResetImage: reset values of the fields and texts (StudyDate,
// PlanarConfiguration, CTInfo, MRInfo and the transfer syntax code kept), no data set, a new
// default meta (CreateDefaultFileMeta), no frames, no current frame.
void ResetImage(ImageState& image);

// Frees every frame and empties the list; no frame is current afterwards.
void ClearFrameList(ImageState& image);
// ClearFrameList, then gives the list's memory back.
void FreeFrameList(ImageState& image);
// The frames' samples were rewritten in place: each frame is looked at again when next viewed.
void FramesRewritten(ImageState& image);

// Makes list entry `entry` current (frame entry + 1).
void showEntry(ImageState& image, std::int32_t entry);

// Copies the image geometry of Fields into the reader's fields of Core.
void syncCoreGeometry(ImageState& image);

// Progress of decoding several frames (the progress window). open and close always pair up,
// also when decoding fails.
class DecodeProgress {
 public:
  virtual ~DecodeProgress() = default;
  virtual void open(int frameCount, const std::string& caption) = 0;
  virtual void position(int frame) = 0;
  virtual void close() = 0;
};

// What a loader leaves for the controller.
struct LoadOutcome {
  // 0 loaded, -1 failed. The raw loaders answer SetupDisplay's result instead when they get
  // that far (resultFromDisplay).
  std::int32_t Res = -1;
  // False: the call was refused and the current image is untouched.
  bool changed = true;
  // A frame is current: run SetupDisplay (its -1 resets the image and gives -1); Res keeps -1
  // when the frames are incomplete.
  bool display = false;
  bool resultFromDisplay = false;
  // Why the load failed, for drivers and tests (boxes the user sees are shown already).
  std::string message;
};

// Outcome helpers of the loaders: a failure after resetting the image, and a loaded image.
LoadOutcome failedLoad(ImageState& image, std::string message);
LoadOutcome loadedImage(std::int32_t res = 0);

}  // namespace velmora::viewer
