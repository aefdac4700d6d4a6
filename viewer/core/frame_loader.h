#pragma once
// The image the viewer control holds and how it gets there: the reset before every load, the
// file kind test, the DICOM, BMP and JPEG file paths, the decoding of encapsulated frames into
// the frame list, frame switching, the pixel range scan and the window part of the display
// set-up. Qt-free: the control adds the view (geometry, rendering, painting) on top.
//
// What the control calls when:
// - LoadFromFile: its own reset, then LoadImageFile; when the outcome asks for it, its
//   SetupDisplay, which takes the window and the result 1 / 2 / -1 from SetupImageWindow and
//   places the view; a -1 there resets the image (ResetImage) and the member answers -1.
// - ClearImage and its own ResetImage: ResetImage here for the image part.
// - ShowFrameNum / ShowFrameNumEx: SelectFrame, then on 0 its view rebuild and render.
// - GetMinMax: GetMinMax. GetPixeldataPointer: ImageState::Pixels().
// - The raw loaders are in raw_frames.h; the attribute walk and cached values in
//   image_attributes.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dicom/core/dcm_core_state.h"
#include "viewer/core/attribute_text.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/image_attributes.h"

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

// DetectFileKind results.
enum FileKind : int {
  kDicomFileKind = 0,
  kBmpFileKind = 1,
  kJpegFileKind = 2,
  kUnreadableFile = -1
};

inline constexpr const char* kDecodeAllFramesCaption = "Decode All Frames, Please Wait......";
inline constexpr const char* kCantDecodeAllImages = "Can't Decode all images";
// Frames larger than this are refused instead of allocated.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{1} << 30;

// The image part of the control's state. The frame list is Core.FrameList: one buffer per frame,
// rows top-down, no padding, samples interleaved, 16-bit samples little endian.
struct ImageState {
  // FileMeta, DataSet, TransferSyntax, TransferSyntaxUID, HasFileMeta, HasGroupLengths,
  // ParseLevel and FrameList. Its Rows, Columns, SamplesPerPixel, BitsAllocated and
  // NumberOfFrames are the reader's copies; Fields holds the control's values.
  dicom::DcmCoreState Core;
  ImageFields Fields;
  OverlayTexts Texts;
  TCTInfo CTInfo;
  TMRInfo MRInfo;
  std::int32_t ImageKind = kNoImage;
  std::int32_t CurrentFrame = 1;  // frame shown, from 1
  // List entry shown (CurrentFrameStream / Pixels); -1 when there is none. Only ever names an
  // entry of Core.FrameList.
  std::int32_t CurrentEntry = -1;

  // The current frame's buffer (Pixels); nullptr / empty when there is none.
  std::uint8_t* Pixels();
  const std::uint8_t* Pixels() const;
  std::span<std::uint8_t> currentFrameBytes();
  std::span<const std::uint8_t> currentFrameBytes() const;
  // The current frame with the image's layout; invalid (empty bytes) when there is none.
  FrameView currentFrame() const;
  std::int32_t frameCount() const { return static_cast<std::int32_t>(Core.FrameList.size()); }
};

// Progress of decoding several frames (the progress window). open and close always pair up,
// also when decoding fails.
class DecodeProgress {
 public:
  virtual ~DecodeProgress() = default;
  virtual void open(int frameCount, const std::string& caption) = 0;
  virtual void position(int frame) = 0;
  virtual void close() = 0;
};

// What a loader leaves for the control.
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

// The image part of ResetImage: reset values of the fields and texts (StudyDate,
// PlanarConfiguration, CTInfo, MRInfo and the transfer syntax kept), no data set, a new default
// meta, no frames, no current frame.
void ResetImage(ImageState& image);

// 0 DICOM ("DICM" at 128, or nothing else recognised), 1 BMP ("BM"), 2 JPEG (FF D8 FF E0);
// kUnreadableFile when the file cannot be opened.
int DetectFileKind(const std::string& path);

// LoadFromFile up to the display set-up: resets the image, detects the kind and loads the file.
// DICOM: parse, native frames to little endian and interleaved, encapsulated frames decoded
// (progress through `progress`, may be null), pixel range, overlay texts. A decode failure shows
// kCantDecodeAllImages and keeps the data set and the frames decoded so far (shown when there
// is at least one, Res -1).
LoadOutcome LoadImageFile(ImageState& image, const std::string& path,
                          DecodeProgress* progress = nullptr);

// The DICOM path alone on a file already in memory (same outcome as LoadImageFile).
LoadOutcome LoadDicomBytes(ImageState& image, std::span<const std::uint8_t> bytes,
                           DecodeProgress* progress = nullptr);

// Decodes frame n (from 1) of the encapsulated pixel data into a new zeroed buffer of the
// frame's size. False (buffer unspecified) when n is outside the image, the layout cannot be
// decoded, the fragment is missing, the syntax is not decoded (only JPEG baseline / extended
// and RLE are) or the decoder fails.
bool DecodeFrame(ImageState& image, int n, std::vector<std::uint8_t>& frame);

// Fills the frame list with every frame of an encapsulated image, frame 1 current afterwards
// when any was decoded. 0, or -1 at the first frame that fails (the frames before it stay).
int DecodeAllFrames(ImageState& image, DecodeProgress* progress = nullptr);

// SelectFrame without the render: makes frame n current, decoding missing encapsulated frames
// up to n first. -1, changing nothing, for a single-frame image, n outside 1..NumberOfFrames,
// or a frame that is not there and cannot be decoded (frames decoded before it stay). The window
// and the pixel range stay those of the first frame.
int SelectFrame(ImageState& image, int n, DecodeProgress* progress = nullptr);

// Smallest and largest pixel value of the current frame into the fields (nothing while there is
// no image).
void ComputePixelMinMax(ImageState& image);

// GetMinMax: recomputes, then answers the range and whether the pixels are signed.
void GetMinMax(ImageState& image, std::int32_t& Min, std::int32_t& Max, bool& IsSigned);

// The window part of SetupDisplay: -1 when Rows x Columns is 0 (nothing changed). 1 sample: the
// default window (8-bit 256 / 127; 16-bit the file's window in stored units, or the pixel range),
// result 1. 3 samples: 256 / 127, result 2. Other sample counts: -1. The window is clamped.
int SetupImageWindow(ImageState& image);

// RGB between planar (an R, a G and a B plane of columns x rows bytes) and interleaved order.
// toInterleaved with !toPlanar: planar src to interleaved dst; the reverse with toPlanar and
// !toInterleaved; any other combination does nothing. Interleaved rows are padded to 4 bytes
// where padSrc / padDst says so. False (nothing written) when a buffer is too small.
bool PlanarToInterleaved(bool toInterleaved, bool toPlanar, int columns, int rows,
                         std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                         bool padSrc, bool padDst);

}  // namespace velmora::viewer
