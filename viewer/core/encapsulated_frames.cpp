/*
 * Decodes JPEG baseline, JPEG extended and RLE lossless pixel fragments into raw frame buffers and
 * appends them to the image's frame list. decodeFrame checks the frame number, the layout and the
 * transfer syntax. It then allocates a zeroed buffer of frameBytes(), fetches the frame's
 * compressed bytes and runs the matching codec, and it replaces the caller's vector only when all
 * of this succeeds. decodeMissingFrames appends frames in order, starting after the last one
 * already listed. decodeAllFrames runs it up to the last frame and then shows the first entry.
 * undecodableReason gives the text that explains why an image's frames cannot be shown.
 */
#include "viewer/core/encapsulated_frames.h"

#include <algorithm>
#include <new>
#include <optional>

#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/encapsulated_frames.h"
#include "viewer/core/displayable_layout.h"
#include "viewer/core/jpeg_frame.h"

namespace velmora::viewer {

using dicom::TDcmElem;

namespace {

// A zeroed frame buffer of `size` bytes, or nullopt when it is too large or cannot be had.
std::optional<std::vector<std::uint8_t>> newFrame(std::uint64_t size) {
  // A zero size is refused as well as an oversized one, so an image with no rows, columns or
  // samples never gets an empty buffer to decode into.
  if (size == 0 || size > kMaxFrameBytes) return std::nullopt;
  try {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Closes the progress window however decoding ends.
class ProgressScope {
 public:
  ProgressScope(DecodeProgress* progress, int frames) : progress_(progress) {
    if (progress_) progress_->open(frames, kDecodeAllFramesCaption);
  }
  ~ProgressScope() {
    if (progress_) progress_->close();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  void position(int frame) {
    if (progress_) progress_->position(frame);
  }

 private:
  // May be null; every call on the scope is then skipped.
  DecodeProgress* progress_;
};

// The compressed bytes of frame n: one fragment, or the fragments it spans joined (shared out by
// the basic offset table or, without one, by the JPEG end-of-image markers).
std::optional<dicom::EncapsulatedFrame> frameFragment(const ImageState& image, int n) {
  if (!image.Core.DataSet) return std::nullopt;
  // The last flag is false only for RLE lossless.
  return dicom::EncapsulatedFrameBytes(*image.Core.DataSet, image.Fields.NumberOfFrames, n,
                                       image.Core.TransferSyntax != dicom::kRleLossless);
}

// DICOM's 12-bit JPEG samples come back as their stored bit pattern; signed images get the sign
// of bit BitsStored - 1 spread into the high bits.
void signExtend16(std::span<std::uint8_t> frame, int bitsStored) {
  // With 16 or more stored bits there are no high bits left to fill, and a count of 0 or less
  // would make the shift below undefined.
  if (bitsStored <= 0 || bitsStored >= 16) return;
  // For BitsStored 12: signBit is 0x0800 and high is 0xF000, so 0x0FFF becomes 0xFFFF (-1) and
  // 0x07FF stays 0x07FF.
  const std::uint16_t signBit = static_cast<std::uint16_t>(1u << (bitsStored - 1));
  const std::uint16_t high = static_cast<std::uint16_t>(0xFFFFu << bitsStored);
  // Samples are little-endian byte pairs; i + 1 < size leaves an odd trailing byte untouched.
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
    auto v = static_cast<std::uint16_t>(frame[i] | (frame[i + 1] << 8));
    // Non-negative samples get their bits above BitsStored cleared, so stray high bits never
    // survive.
    v = (v & signBit) ? static_cast<std::uint16_t>(v | high)
                      : static_cast<std::uint16_t>(v & ~high);
    frame[i] = static_cast<std::uint8_t>(v);
    frame[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
}

dicom::JpegColourSpace codedColourSpace(const std::u16string& photometric) {
  if (photometric == u"RGB") return dicom::JpegColourSpace::Rgb;
  // The prefix test covers every YBR_* value; any other interpretation is passed as Unknown.
  if (photometric.rfind(u"YBR", 0) == 0) return dicom::JpegColourSpace::YCbCr;
  return dicom::JpegColourSpace::Unknown;
}

bool decodeJpegInto(const ImageFields& f, std::span<const std::uint8_t> fragment,
                    std::span<std::uint8_t> frame) {
  // The header's sample precision picks the 8-bit or the 12-bit decoder before any decoding
  // starts.
  const std::optional<JpegFrameInfo> info = ScanJpegFrameHeader(fragment);
  if (!info) return false;
  const auto space =
      f.SamplesPerPixel == 3 ? dicom::JpegColourSpace::Rgb : dicom::JpegColourSpace::Grayscale;
  if (info->precision <= 8) {
    if (f.BitsAllocated == 8) {
      return dicom::DecodeJpeg8(fragment, frame, space, codedColourSpace(f.Photometric)).ok();
    }
    // 8-bit samples in 16 bits allocated: decode, then widen.
    std::vector<std::uint8_t> narrow(frame.size() / 2);
    if (!dicom::DecodeJpeg8(fragment, narrow, dicom::JpegColourSpace::Grayscale).ok()) return false;
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      frame[2 * i] = narrow[i];
      frame[2 * i + 1] = 0;
    }
    // For signed data with BitsStored 8, a widened 0x0080 becomes 0xFF80, which is -128.
    if (f.PixelRepresentation == 1) signExtend16(frame, f.BitsStored);
    return true;
  }
  if (info->precision > 12 || f.BitsAllocated != 16) return false;  // rejected, never written past
  if (!dicom::DecodeJpeg12(fragment, frame).ok()) return false;
  if (f.PixelRepresentation == 1) signExtend16(frame, f.BitsStored);
  return true;
}

enum class Decoder { Jpeg, Rle };

bool decodeFrame(const ImageState& image, int n, std::vector<std::uint8_t>& frame,
                 Decoder decoder) {
  const ImageFields& f = image.Fields;
  // A NumberOfFrames of 0 or less counts as one frame, so n = 1 is still accepted for an image
  // without the count.
  if (n < 1 || n > std::max(f.NumberOfFrames, 1) ||
      !IsDisplayableLayout(f.SamplesPerPixel, f.BitsAllocated))
    return false;
  const int code = image.Core.TransferSyntax;
  const bool jpeg = code == dicom::kJpegBaseline || code == dicom::kJpegExtended;
  // The decoder asked for must match the syntax (Jpeg needs baseline or extended, Rle needs RLE
  // lossless); a mismatch fails before any allocation.
  if (decoder == Decoder::Jpeg ? !jpeg : code != dicom::kRleLossless) return false;
  auto buffer = newFrame(f.frameBytes());
  if (!buffer) return false;
  // The fragment lookup or a codec may throw; this turns that into the same false result as any
  // other failure.
  try {
    const auto fragment = frameFragment(image, n);
    if (!fragment) return false;
    const bool ok = decoder == Decoder::Jpeg
                        ? decodeJpegInto(f, fragment->bytes, *buffer)
                        : dicom::DecodeRle(fragment->bytes, *buffer, f.Columns,
                                           f.BitsAllocated * f.SamplesPerPixel, f.Rows)
                              .ok();
    if (!ok) return false;
  } catch (const std::exception&) {
    return false;
  }
  // The caller's vector is assigned only here, after a full decode.
  frame = std::move(*buffer);
  return true;
}

int decodeAllFrames(ImageState& image, DecodeProgress* progress) {
  const int result =
      decodeMissingFrames(image, std::max(image.Fields.NumberOfFrames, 1), progress) ? 0 : -1;
  // Entry 0 is shown even when decoding failed partway, as long as some frame is in the list.
  if (image.frameCount() > 0) showEntry(image, 0);
  return result;
}

}  // namespace

std::optional<std::string> undecodableReason(const ImageState& image) {
  const int code = image.Core.TransferSyntax;
  const std::string uid = dicom::UIDOfTransferSyntaxCode(code);
  // Only encapsulated syntaxes other than the three decoded ones get this reason; native syntaxes
  // fall through to the layout check.
  if (code != dicom::kJpegBaseline && code != dicom::kJpegExtended && code != dicom::kRleLossless &&
      dicom::IsEncapsulatedTransferSyntax(code)) {
    // Processes 57, 58, 65, 66 and 70 are the lossless ones.
    const bool lossless = code == dicom::kJpegLosslessFirstOrder || uid.ends_with(".57") ||
                          uid.ends_with(".58") || uid.ends_with(".65") || uid.ends_with(".66");
    return std::string("the transfer syntax ") + (lossless ? "JPEG lossless" : "JPEG") + " (" +
           uid +
           ") is not decoded: only JPEG baseline, JPEG extended and RLE lossless frames "
           "are shown.";
  }
  const ImageFields& f = image.Fields;
  if (!IsDisplayableLayout(f.SamplesPerPixel, f.BitsAllocated)) {
    // Any syntax other than RLE lossless is named "JPEG" here; for example, 1 sample of 32 bits
    // gives "JPEG frames of 1 sample of 32 bits allocated cannot be shown…".
    return std::string(code == dicom::kRleLossless ? "RLE lossless" : "JPEG") + " frames of " +
           std::to_string(f.SamplesPerPixel) + (f.SamplesPerPixel == 1 ? " sample" : " samples") +
           " of " + std::to_string(f.BitsAllocated) +
           " bits allocated cannot be shown: only 8-bit grey, 16-bit grey and 8-bit RGB are.";
  }
  return std::nullopt;
}

bool hasPixelFragments(const ImageState& image) {
  // Without a data set the answer is false, and no fragment list is looked at.
  return image.Core.DataSet && !dicom::PixelFragments(*image.Core.DataSet).empty();
}

bool DecodeJpegFrame(const ImageState& image, int n, std::vector<std::uint8_t>& frame) {
  return decodeFrame(image, n, frame, Decoder::Jpeg);
}

bool DecodeRleFrame(const ImageState& image, int n, std::vector<std::uint8_t>& frame) {
  return decodeFrame(image, n, frame, Decoder::Rle);
}

bool decodeFrameOf(const ImageState& image, int n, std::vector<std::uint8_t>& frame) {
  // Every syntax except RLE lossless goes to the JPEG path, which refuses anything that is not
  // baseline or extended.
  return image.Core.TransferSyntax == dicom::kRleLossless ? DecodeRleFrame(image, n, frame)
                                                          : DecodeJpegFrame(image, n, frame);
}

bool decodeMissingFrames(ImageState& image, int last, DecodeProgress* progress) {
  // With 2 frames listed and last = 5, first is 3, and frames 3, 4 and 5 are decoded with a window
  // of 3 steps.
  const int first = image.frameCount() + 1;
  if (last < first) return true;
  std::optional<ProgressScope> window;
  // The window opens when more than one frame is decoded, or when the list starts empty even if
  // only frame 1 is decoded; its destructor closes it on every return.
  if (last > first || first == 1) window.emplace(progress, last - first + 1);
  for (int k = first; k <= last; ++k) {
    std::vector<std::uint8_t> frame;
    // Decoding stops at the first failure, and the frames already appended stay in the list.
    if (!decodeFrameOf(image, k, frame)) return false;
    image.Core.FrameList.push_back(dicom::ToFrameBytes(frame));
    if (window) window->position(k - first + 1);
  }
  return true;
}

// Both entry points run the same code: the codec used follows the transfer syntax through
// decodeFrameOf, not the function called.
int DecodeAllJpegFrames(ImageState& image, DecodeProgress* progress) {
  return decodeAllFrames(image, progress);
}

int DecodeAllRleFrames(ImageState& image, DecodeProgress* progress) {
  return decodeAllFrames(image, progress);
}

}  // namespace velmora::viewer
