/*
 * Builds one frame of pixel bytes from DIB rows, headerless raw data in a file or buffer, or a BMP
 * file, and either makes a DIB the image's only frame or appends the frame to an image that
 * already has a data set. Each append entry first checks the frame against the image with
 * acceptsFrame and acceptsRawLayout. It then builds the bytes with frameFromDib, readFileRange
 * plus normalizeRaw, or ReadBmp, and passes them to append. append alone changes the shared
 * ImageState and data set: it adds the frame, grows the pixel data lengths, and updates the frame
 * counts in Fields, Core and (0028,0008) through the access object.
 */
#include "viewer/core/host_frames.h"

#include <algorithm>
#include <new>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/file_bytes.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/dib.h"

namespace velmora::viewer {

namespace {

using dicom::kNumberOfFramesTag;
using dicom::kPixelDataTag;
// Upper bound for a DIB side, so the height and width fit the 16-bit Rows and Columns fields they
// are cast into.
constexpr int kMaxSide = 65535;

// Only whole-byte pixel sizes pass: 8-bit gray, 16-bit gray or 24-bit RGB.
bool acceptedBits(int bits) { return bits == 8 || bits == 16 || bits == 24; }

// Maps the pixel size to the Res code (8 gives 1, 16 gives 2, anything else 3); callers pass only
// sizes that acceptedBits has let through.
std::int32_t layoutResult(int bitsPerPixel) {
  return bitsPerPixel == 8 ? 1 : bitsPerPixel == 16 ? 2 : 3;
}

// Swaps each byte pair in place; an odd trailing byte stays where it is, so {a,b,c} becomes
// {b,a,c}.
void swapPairs(std::vector<std::uint8_t>& frame) {
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) std::swap(frame[i], frame[i + 1]);
}

// The image can take a frame of this size and layout.
bool acceptsFrame(const ImageState& image, int width, int height) {
  const ImageFields& f = image.Fields;
  const int ts = image.Core.TransferSyntax;
  // Only the three native transfer syntaxes qualify. The frame must match the image's rows and
  // columns exactly, and an image with zero rows or columns refuses every frame.
  const bool native = ts == dicom::kImplicitVRLittleEndian ||
                      ts == dicom::kExplicitVRLittleEndian || ts == dicom::kExplicitVRBigEndian;
  return image.ImageKind != kNoImage && image.Core.DataSet != nullptr && native &&
         width == f.Columns && height == f.Rows && f.Columns > 0 && f.Rows > 0;
}

// The pixel size must equal the image's bits allocated times samples: 16-bit gray is 16x1 and RGB
// is 8x3, so an 8-bit frame is refused on a 3-sample image.
bool acceptsRawLayout(const ImageState& image, int bitsPerPixel, int bitsStored) {
  const ImageFields& f = image.Fields;
  return acceptedBits(bitsPerPixel) && bitsPerPixel == f.BitsAllocated * f.SamplesPerPixel &&
         bitsStored == f.BitsStored;
}

std::uint64_t frameSize(int width, int height, int bitsPerPixel) {
  // Computed in 64 bits so that 65535 x 65535 x 3 cannot overflow; for example, 512 x 512 at 16
  // bits gives 524288 bytes.
  return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bitsPerPixel / 8);
}

// Swaps or interleaves a raw frame as the source's byte order and planar form say.
void normalizeRaw(std::vector<std::uint8_t>& frame, const RawFrameArgs& a, bool swap, bool planar) {
  // Byte swapping applies only to 16-bit samples; the swap flag has no effect on 8-bit and 24-bit
  // frames.
  if (a.BitsPerpixel == 16 && swap) swapPairs(frame);
  if (a.BitsPerpixel == 24 && planar) {
    std::vector<std::uint8_t> interleaved(frame.size(), 0);
    // Planes are rearranged into a second buffer of the same size, because the conversion cannot
    // work in place.
    PlanarToInterleaved(true, false, a.RawWidth, a.RawHeight, frame, interleaved, false, false);
    // Moves the interleaved bytes into the frame without copying them.
    frame.swap(interleaved);
  }
}

// Appends the frame and brings the data set in line: the pixel data lengths and the number of
// frames. Nothing changes when a length would not fit its 32-bit field.
AppendOutcome append(ImageState& image, dicom::DataSetAccess& access,
                     std::vector<std::uint8_t> frame, std::int32_t res) {
  dicom::TDcmDataSet& ds = *image.Core.DataSet;
  const std::uint64_t s = frame.size();
  // Every check runs before any change, so a refusal leaves the frame list and the lengths
  // untouched. VL is read as unsigned, and the sum is taken in 64 bits so it cannot wrap.
  for (const dicom::TDcmElem& e : ds.ElemList) {
    if (e.Tag == kPixelDataTag && e.ElemLevel == 0 &&
        static_cast<std::uint32_t>(e.VL) + s >= dicom::kUndefinedLengthField) {
      return {};
    }
  }
  // The frame is added before the lengths are updated, so frameCount below already includes it.
  image.Core.FrameList.push_back(dicom::ToFrameBytes(frame));
  // Each top-level pixel data element grows by the frame size, duplicates included; the loop above
  // checked each of them.
  for (dicom::TDcmElem& e : ds.ElemList) {
    if (e.Tag == kPixelDataTag && e.ElemLevel == 0) {
      e.VL = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.VL) +
                                       static_cast<std::uint32_t>(s));
    }
  }
  // showFrame becomes this count, the number of the new last frame counted from 1.
  const std::int32_t count = image.frameCount();
  image.Fields.NumberOfFrames = count;
  image.Core.NumberOfFrames = count;

  std::string text = std::to_string(count);
  // IS values are padded to an even length with a trailing space: a count of 3 is stored as "3 ",
  // a count of 12 as "12".
  if (text.size() % 2 != 0) text += ' ';
  std::int32_t tag = 0;
  std::u16string vr;
  std::int32_t vl = 0;
  std::int32_t level = 0;
  // Moves the access cursor to the start of the whole list before the insert; the tag, VR, length
  // and level it reports are not used.
  access.FirstElem(tag, vr, vl, level, dicom::DataSetAccess::kWholeList);
  const std::vector<std::uint8_t> value(text.begin(), text.end());
  access.InsertElem(static_cast<std::int32_t>(kNumberOfFramesTag), u"IS",
                    static_cast<std::int32_t>(value.size()), value);
  return {res, count, false};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> frameFromDib(std::span<const std::uint8_t> rows,
                                                      const DibFrameArgs& a) {
  if (!acceptedBits(a.BitsPerpixel) || a.DIBWidth < 1 || a.DIBWidth > kMaxSide || a.DIBHeight < 1 ||
      a.DIBHeight > kMaxSide) {
    return std::nullopt;
  }
  // Source rows are padded to 4 bytes. A width of 3 at 24 bits gives rowBytes 9 and a stride of
  // 12.
  const std::size_t stride = DibRowStride(a.DIBWidth, a.BitsPerpixel);
  const std::size_t rowBytes = static_cast<std::size_t>(a.DIBWidth) * (a.BitsPerpixel / 8);
  const auto height = static_cast<std::size_t>(a.DIBHeight);
  // The last row needs only its pixel bytes, not its padding. For that width with a height of 2,
  // 12 + 9 = 21 bytes are enough. The height is at least 1, so height - 1 cannot wrap.
  if (rows.size() < stride * (height - 1) + rowBytes) return std::nullopt;
  std::vector<std::uint8_t> frame(rowBytes * height);
  for (std::size_t y = 0; y < height; ++y) {
    // Bottom-up by default, so output row 0 comes from the last row in memory.
    const std::size_t memoryRow = a.IsFlipV ? y : height - 1 - y;
    const std::uint8_t* src = rows.data() + stride * memoryRow;
    std::uint8_t* dst = frame.data() + rowBytes * y;
    // copyPixelRow gets 3 for 24-bit pixels and 1 for both 8-bit and 16-bit rows.
    copyPixelRow(src, dst, rowBytes, a.BitsPerpixel == 24 ? 3 : 1);
  }
  return frame;
}

LoadOutcome loadDibBuff(ImageState& image, std::span<const std::uint8_t> rows,
                        const DibFrameArgs& a) {
  LoadOutcome refused;
  refused.changed = false;
  refused.message = "DIB arguments refused.";
  std::optional<std::vector<std::uint8_t>> frame;
  try {
    // Allocating the frame may throw bad_alloc, which is reported as its own message; the image is
    // still untouched at that point.
    frame = frameFromDib(rows, a);
  } catch (const std::bad_alloc&) {
    refused.message = "Out of memory.";
    return refused;
  }
  if (!frame) return refused;

  // The image is reset only after the frame exists, so a refused call changes nothing.
  ResetImage(image);
  ImageFields& f = image.Fields;
  f.SamplesPerPixel = a.BitsPerpixel == 24 ? 3 : 1;
  f.Photometric = a.BitsPerpixel == 24 ? u"RGB" : u"MONOCHROME2";
  f.BitsAllocated = a.BitsPerpixel == 16 ? 16 : 8;
  if (a.BitsPerpixel == 16) {
    f.SmallestPixel = 0;
    f.LargestPixel = 65536;
  }
  // These casts cannot truncate, because frameFromDib already limited both sides to 1..65535.
  f.Rows = static_cast<std::uint16_t>(a.DIBHeight);
  f.Columns = static_cast<std::uint16_t>(a.DIBWidth);
  f.BitsStored = a.BitsStored;
  // HighBit follows the caller's BitsStored: 12 bits stored gives 11.
  f.HighBit = a.BitsStored - 1;
  f.PixelRepresentation = 0;
  f.PlanarConfiguration = 0;
  f.NumberOfFrames = 1;
  f.RescaleIntercept = 0.0;
  f.RescaleSlope = 1.0;
  image.ImageKind = kDibBufferImage;
  dicom::DcmCoreState& core = image.Core;
  core.TransferSyntax = dicom::kImplicitVRLittleEndian;
  core.TransferSyntaxUID = std::string(dicom::kImplicitVRLittleEndianUID);
  core.Rows = f.Rows;
  core.Columns = f.Columns;
  core.SamplesPerPixel = f.SamplesPerPixel;
  core.BitsAllocated = f.BitsAllocated;
  core.NumberOfFrames = 1;
  core.FrameList.clear();
  core.FrameList.push_back(dicom::ToFrameBytes(*frame));
  image.CurrentEntry = 0;
  // The current entry counts from 0 and the current frame from 1.
  image.CurrentFrame = 1;

  LoadOutcome outcome;
  outcome.Res = 0;
  outcome.display = true;
  return outcome;
}

AppendOutcome addNewFrameFromRawFile(ImageState& image, dicom::DataSetAccess& access,
                                     const std::string& FileName, std::int64_t OffSet,
                                     const RawFrameArgs& a) {
  if (!acceptsFrame(image, a.RawWidth, a.RawHeight) ||
      !acceptsRawLayout(image, a.BitsPerpixel, a.BitsStored) || OffSet < 0) {
    // A negative offset is refused before any allocation.
    return {};
  }
  std::vector<std::uint8_t> frame;
  try {
    // The buffer is zero-filled, so bytes the file cannot supply stay 0.
    frame.assign(frameSize(a.RawWidth, a.RawHeight, a.BitsPerpixel), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Only what the file holds is read; the rest of the frame stays zero.
  if (!readFileRange(FileName, OffSet, frame)) {
    AppendOutcome outcome;
    outcome.fileError = true;
    return outcome;
  }
  normalizeRaw(frame, a, a.ByteOrder == 1, image.Fields.PlanarConfiguration == 1);
  // The frame is moved into append, so its bytes are not copied again.
  return append(image, access, std::move(frame), layoutResult(a.BitsPerpixel));
}

AppendOutcome addNewFrameFromRawBuff(ImageState& image, dicom::DataSetAccess& access,
                                     std::span<const std::uint8_t> buffer, const RawFrameArgs& a) {
  if (!acceptsFrame(image, a.RawWidth, a.RawHeight) ||
      !acceptsRawLayout(image, a.BitsPerpixel, a.BitsStored)) {
    return {};
  }
  const std::uint64_t size = frameSize(a.RawWidth, a.RawHeight, a.BitsPerpixel);
  // Extra bytes past the frame size are ignored; only a short buffer is refused.
  if (buffer.size() < size) return {};
  try {
    // Copies the bytes into a vector the function owns, because normalizeRaw changes them in place
    // and the caller's span is const.
    std::vector<std::uint8_t> frame(buffer.begin(),
                                    buffer.begin() + static_cast<std::ptrdiff_t>(size));
    normalizeRaw(frame, a, a.ByteOrder != 0, image.Fields.PlanarConfiguration != 0);
    return append(image, access, std::move(frame), layoutResult(a.BitsPerpixel));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

AppendOutcome addNewFrameFromDibBuff(ImageState& image, dicom::DataSetAccess& access,
                                     std::span<const std::uint8_t> rows, const DibFrameArgs& a) {
  if (!acceptsFrame(image, a.DIBWidth, a.DIBHeight) ||
      !acceptsRawLayout(image, a.BitsPerpixel, a.BitsStored)) {
    return {};
  }
  try {
    std::optional<std::vector<std::uint8_t>> frame = frameFromDib(rows, a);
    if (!frame) return {};
    return append(image, access, std::move(*frame), layoutResult(a.BitsPerpixel));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

AppendOutcome addNewFrameFromBmpFile(ImageState& image, dicom::DataSetAccess& access,
                                     const std::string& FileName) {
  // The whole file is read; if reading fails, fileError is set and Res stays -1.
  std::optional<dicom::FileBuffer> file = dicom::FileBuffer::Read(FileName);
  if (!file) {
    AppendOutcome outcome;
    outcome.fileError = true;
    return outcome;
  }
  const ImageFields& f = image.Fields;
  std::optional<BmpImage> bmp = ReadBmp(file->bytes());
  // Only images with 8 bits allocated and 8 bits stored take a BMP, so 16-bit gray images refuse
  // it.
  if (!bmp || !acceptsFrame(image, bmp->width, bmp->height) || f.BitsStored != 8 ||
      f.BitsAllocated != 8) {
    return {};
  }
  const bool matches = (bmp->bitsPerPixel == 8 && f.SamplesPerPixel == 1) ||
                       (bmp->bitsPerPixel == 24 && f.SamplesPerPixel == 3);
  if (!matches) return {};
  // The bitmap's own pixel bytes are appended; the result is 1 for gray or 3 for RGB.
  return append(image, access, std::move(bmp->pixels), bmp->bitsPerPixel == 8 ? 1 : 3);
}

}  // namespace velmora::viewer
