#include "viewer/core/frame_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "core/message_sink.h"
#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/io/file_bytes.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/dib.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/jpeg_frame.h"

namespace velmora::viewer {

using dicom::DcmCoreState;
using dicom::TDcmElem;

// ---- ImageState -------------------------------------------------------------------------------

std::span<std::uint8_t> ImageState::currentFrameBytes() {
  if (CurrentEntry < 0 || CurrentEntry >= frameCount()) return {};
  return Core.FrameList[static_cast<std::size_t>(CurrentEntry)];
}

std::span<const std::uint8_t> ImageState::currentFrameBytes() const {
  if (CurrentEntry < 0 || CurrentEntry >= frameCount()) return {};
  return Core.FrameList[static_cast<std::size_t>(CurrentEntry)];
}

std::uint8_t* ImageState::Pixels() {
  auto bytes = currentFrameBytes();
  return bytes.empty() ? nullptr : bytes.data();
}

const std::uint8_t* ImageState::Pixels() const {
  auto bytes = currentFrameBytes();
  return bytes.empty() ? nullptr : bytes.data();
}

FrameView ImageState::currentFrame() const {
  FrameView view;
  view.bytes = currentFrameBytes();
  view.columns = Fields.Columns;
  view.rows = Fields.Rows;
  view.bitsAllocated = Fields.BitsAllocated;
  view.samplesPerPixel = Fields.SamplesPerPixel;
  view.pixelRepresentation = Fields.PixelRepresentation;
  return view;
}

namespace {

// ---- small helpers ----------------------------------------------------------------------------

// Keeps the reader's geometry copies in step with the fields.
void syncCoreGeometry(ImageState& image) {
  DcmCoreState& core = image.Core;
  core.Rows = image.Fields.Rows;
  core.Columns = image.Fields.Columns;
  core.SamplesPerPixel = image.Fields.SamplesPerPixel;
  core.BitsAllocated = image.Fields.BitsAllocated;
  core.NumberOfFrames = image.Fields.NumberOfFrames;
}

bool decodableLayout(const ImageFields& f) {
  return (f.BitsAllocated == 8 && (f.SamplesPerPixel == 1 || f.SamplesPerPixel == 3)) ||
         (f.BitsAllocated == 16 && f.SamplesPerPixel == 1);
}

// A zeroed frame buffer of `size` bytes, or nullopt when it is too large or cannot be had.
std::optional<std::vector<std::uint8_t>> newFrame(std::uint64_t size) {
  if (size == 0 || size > kMaxFrameBytes) return std::nullopt;
  try {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Makes list entry `entry` current.
void showEntry(ImageState& image, std::int32_t entry) {
  image.CurrentEntry = entry;
  image.CurrentFrame = entry + 1;
}

// Closes the progress window however decoding ends.
class ProgressWindow {
 public:
  ProgressWindow(DecodeProgress* progress, int frames) : progress_(progress) {
    if (progress_) progress_->open(frames, kDecodeAllFramesCaption);
  }
  ~ProgressWindow() {
    if (progress_) progress_->close();
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  void position(int frame) {
    if (progress_) progress_->position(frame);
  }

 private:
  DecodeProgress* progress_;
};

LoadOutcome failed(ImageState& image, std::string message) {
  ResetImage(image);
  LoadOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

LoadOutcome loaded(std::int32_t res = 0) {
  LoadOutcome outcome;
  outcome.Res = res;
  outcome.display = true;
  return outcome;
}

// Fields every non-DICOM path sets.
void setPlainImage(ImageFields& f) {
  f.NumberOfFrames = 1;
  f.RescaleIntercept = 0.0;
  f.RescaleSlope = 1.0;
  f.PixelRepresentation = 0;
}

void appendOnlyFrame(ImageState& image, std::vector<std::uint8_t> frame) {
  image.Core.FrameList.clear();
  image.Core.FrameList.push_back(std::move(frame));
  showEntry(image, 0);
  image.Core.TransferSyntax = dicom::kImplicitVRLittleEndian;
  image.Core.TransferSyntaxUID = std::string(dicom::kImplicitVRLittleEndianUID);
  syncCoreGeometry(image);
}

// ---- encapsulated frames ----------------------------------------------------------------------

// The fragments of the top-level pixel data: the basic offset table first, then the data
// fragments. Empty when there is no encapsulated pixel data.
std::vector<const TDcmElem*> pixelFragments(const dicom::TDcmDataSet& dataSet) {
  std::vector<const TDcmElem*> fragments;
  const auto& list = dataSet.ElemList;
  auto pixel = std::find_if(list.begin(), list.end(), [](const TDcmElem& e) {
    return e.Tag == dicom::kPixelDataTag && e.ElemLevel == 0;
  });
  if (pixel == list.end()) return fragments;
  for (auto it = pixel + 1; it != list.end() && it->Tag == dicom::kItemTag && it->ElemLevel == 1;
       ++it) {
    fragments.push_back(&*it);
  }
  return fragments;
}

// Frame n's compressed bytes: fragment n after the offset table. A single-frame image whose
// data is split over several fragments gets them joined.
// The compressed bytes of one frame: a fragment in the data set, or fragments joined.
struct FrameBytes {
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> joined;
};

std::optional<FrameBytes> frameFragment(const ImageState& image, int n) {
  if (!image.Core.DataSet) return std::nullopt;
  const auto fragments = pixelFragments(*image.Core.DataSet);
  if (fragments.size() < static_cast<std::size_t>(n) + 1) return std::nullopt;
  FrameBytes frame;
  if (image.Fields.NumberOfFrames <= 1 && fragments.size() > 2) {
    for (std::size_t i = 1; i < fragments.size(); ++i) {
      frame.joined.insert(frame.joined.end(), fragments[i]->VF.begin(), fragments[i]->VF.end());
    }
    frame.bytes = frame.joined;
  } else {
    frame.bytes = fragments[static_cast<std::size_t>(n)]->VF;
  }
  return frame;
}

// DICOM's 12-bit JPEG samples come back as their stored bit pattern; signed images get the sign
// of bit BitsStored - 1 spread into the high bits.
void signExtend16(std::span<std::uint8_t> frame, int bitsStored) {
  if (bitsStored <= 0 || bitsStored >= 16) return;
  const std::uint16_t signBit = static_cast<std::uint16_t>(1u << (bitsStored - 1));
  const std::uint16_t high = static_cast<std::uint16_t>(0xFFFFu << bitsStored);
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
    auto v = static_cast<std::uint16_t>(frame[i] | (frame[i + 1] << 8));
    v = (v & signBit) ? static_cast<std::uint16_t>(v | high)
                      : static_cast<std::uint16_t>(v & ~high);
    frame[i] = static_cast<std::uint8_t>(v);
    frame[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
}

dicom::JpegColourSpace codedColourSpace(const std::u16string& photometric) {
  if (photometric == u"RGB") return dicom::JpegColourSpace::Rgb;
  if (photometric.rfind(u"YBR", 0) == 0) return dicom::JpegColourSpace::YCbCr;
  return dicom::JpegColourSpace::Unknown;
}

bool decodeJpegInto(const ImageFields& f, std::span<const std::uint8_t> fragment,
                    std::span<std::uint8_t> frame) {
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
    if (f.PixelRepresentation == 1) signExtend16(frame, f.BitsStored);
    return true;
  }
  if (info->precision > 12 || f.BitsAllocated != 16) return false;  // rejected, never written past
  if (!dicom::DecodeJpeg12(fragment, frame).ok()) return false;
  if (f.PixelRepresentation == 1) signExtend16(frame, f.BitsStored);
  return true;
}

}  // namespace

// ---- reset and file kind ------------------------------------------------------------------------

void ResetImage(ImageState& image) {
  image.Fields.reset();
  image.Texts.reset();
  image.Core.ResetCore();  // default meta, no data set, no frames; transfer syntax kept
  image.ImageKind = kNoImage;
  image.CurrentFrame = 1;
  image.CurrentEntry = -1;
}

int DetectFileKind(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUnreadableFile;
  std::array<std::uint8_t, 132> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t r = ::read(fd, head.data() + got, head.size() - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (got >= 132 && head[128] == 'D' && head[129] == 'I' && head[130] == 'C' && head[131] == 'M') {
    return kDicomFileKind;
  }
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return kBmpFileKind;
  if (got >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0) {
    return kJpegFileKind;
  }
  return kDicomFileKind;
}

// ---- frames -------------------------------------------------------------------------------------

bool DecodeFrame(ImageState& image, int n, std::vector<std::uint8_t>& frame) {
  const ImageFields& f = image.Fields;
  if (n < 1 || n > std::max(f.NumberOfFrames, 1) || !decodableLayout(f)) return false;
  const int code = image.Core.TransferSyntax;
  const bool jpeg = code == dicom::kJpegBaseline || code == dicom::kJpegExtended;
  if (!jpeg && code != dicom::kRleLossless) return false;
  auto buffer = newFrame(f.frameBytes());
  if (!buffer) return false;
  try {
    const auto fragment = frameFragment(image, n);
    if (!fragment) return false;
    const bool ok = jpeg ? decodeJpegInto(f, fragment->bytes, *buffer)
                         : dicom::DecodeRle(fragment->bytes, *buffer, f.Columns,
                                            f.BitsAllocated * f.SamplesPerPixel, f.Rows)
                               .ok();
    if (!ok) return false;
  } catch (const std::exception&) {
    return false;
  }
  frame = std::move(*buffer);
  return true;
}

int DecodeAllFrames(ImageState& image, DecodeProgress* progress) {
  const int count = std::max(image.Fields.NumberOfFrames, 1);
  int result = 0;
  {
    ProgressWindow window(progress, count);
    for (int n = image.frameCount() + 1; n <= count; ++n) {
      std::vector<std::uint8_t> frame;
      if (!DecodeFrame(image, n, frame)) {
        result = -1;
        break;
      }
      image.Core.FrameList.push_back(std::move(frame));
      window.position(n);
    }
  }
  if (image.frameCount() > 0) showEntry(image, 0);
  return result;
}

int SelectFrame(ImageState& image, int n, DecodeProgress* progress) {
  const ImageFields& f = image.Fields;
  if (f.NumberOfFrames <= 1 || n <= 0 || n > f.NumberOfFrames) return -1;
  const int code = image.Core.TransferSyntax;
  try {
    if (dicom::IsEncapsulatedTransferSyntax(code) && image.frameCount() < n) {
      const int first = image.frameCount() + 1;
      std::optional<ProgressWindow> window;
      if (n > first) window.emplace(progress, n - first + 1);
      for (int k = first; k <= n; ++k) {
        std::vector<std::uint8_t> frame;
        if (!DecodeFrame(image, k, frame)) return -1;  // the current frame stays as it was
        image.Core.FrameList.push_back(std::move(frame));
        if (window) window->position(k - first + 1);
      }
    }
  } catch (const std::exception&) {
    return -1;
  }
  if (n > image.frameCount()) {
    // Native frames the file did not hold, or a syntax without frames: only the number moves.
    if (dicom::IsNativeTransferSyntax(code) || dicom::IsEncapsulatedTransferSyntax(code)) return -1;
    image.CurrentFrame = n;
    return 0;
  }
  showEntry(image, n - 1);
  return 0;
}

void ComputePixelMinMax(ImageState& image) {
  if (image.ImageKind == kNoImage) return;
  const FrameView frame = image.currentFrame();
  if (!frame.valid()) return;
  const PixelRange range = computePixelMinMax(frame, image.Fields.PixelPaddingValue);
  image.Fields.SmallestPixel = range.smallest;
  image.Fields.LargestPixel = range.largest;
}

void GetMinMax(ImageState& image, std::int32_t& Min, std::int32_t& Max, bool& IsSigned) {
  ComputePixelMinMax(image);
  Min = image.Fields.SmallestPixel;
  Max = image.Fields.LargestPixel;
  IsSigned = image.Fields.PixelRepresentation == 1;
}

int SetupImageWindow(ImageState& image) {
  ImageFields& f = image.Fields;
  if (f.Rows == 0 || f.Columns == 0) return -1;
  const GrayWindow window =
      defaultWindow({f.WindowWidth, f.WindowCenter}, f.BitsAllocated, f.SamplesPerPixel,
                    f.RescaleIntercept, f.RescaleSlope, {f.SmallestPixel, f.LargestPixel});
  if (f.SamplesPerPixel == 1) {
    f.WindowWidth = window.width;
    f.WindowCenter = window.center;
    return 1;
  }
  if (f.SamplesPerPixel == 3) {
    f.WindowWidth = kByteWindow.width;
    f.WindowCenter = kByteWindow.center;
    return 2;
  }
  return -1;
}

bool PlanarToInterleaved(bool toInterleaved, bool toPlanar, int columns, int rows,
                         std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                         bool padSrc, bool padDst) {
  if (toInterleaved == toPlanar || columns <= 0 || rows <= 0) return true;
  const std::size_t plane = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  const std::size_t stride =
      (padSrc || padDst) ? DibRowStride(columns, 24) : 3 * static_cast<std::size_t>(columns);
  const std::size_t interleavedSize = stride * static_cast<std::size_t>(rows);
  const std::span<const std::uint8_t> planarSide =
      toInterleaved ? src : std::span<const std::uint8_t>(dst);
  const std::span<const std::uint8_t> interleavedSide =
      toInterleaved ? std::span<const std::uint8_t>(dst) : src;
  if (planarSide.size() < 3 * plane || interleavedSide.size() < interleavedSize) return false;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(x);
      const std::size_t i = static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x);
      for (std::size_t c = 0; c < 3; ++c) {
        if (toInterleaved) {
          dst[i + c] = src[c * plane + p];
        } else {
          dst[c * plane + p] = src[i + c];
        }
      }
    }
  }
  return true;
}

// ---- the file paths -----------------------------------------------------------------------------

namespace {

// Native frames as the frame list keeps them: little-endian samples, RGB interleaved.
void normaliseNativeFrames(ImageState& image) {
  const ImageFields& f = image.Fields;
  const bool swap =
      image.Core.TransferSyntax == dicom::kExplicitVRBigEndian && f.BitsAllocated == 16;
  const bool planar = f.SamplesPerPixel == 3 && f.BitsAllocated == 8 && f.PlanarConfiguration == 1;
  std::vector<std::uint8_t> scratch;
  for (auto& frame : image.Core.FrameList) {
    if (swap) {
      for (std::size_t i = 0; i + 1 < frame.size(); i += 2) std::swap(frame[i], frame[i + 1]);
    }
    if (planar) {
      scratch.assign(frame.size(), 0);
      if (PlanarToInterleaved(true, false, f.Columns, f.Rows, frame, scratch, false, false)) {
        frame.swap(scratch);
      }
    }
  }
}

LoadOutcome finishDicom(ImageState& image, DecodeProgress* progress) {
  DcmCoreState& core = image.Core;
  if (core.TransferSyntax == dicom::kUnknownTransferSyntax || !core.DataSet) {
    return failed(image, "Unknown transfer syntax.");
  }
  ImageFields& f = image.Fields;
  image.ImageKind = kDicomFileImage;
  image.CurrentFrame = 1;
  std::int32_t res = 0;
  if (dicom::IsNativeTransferSyntax(core.TransferSyntax)) {
    if (core.FrameList.empty()) return failed(image, "The file holds no image.");
    // The reader cuts only the frames the file holds.
    f.NumberOfFrames = core.NumberOfFrames;
    normaliseNativeFrames(image);
    showEntry(image, 0);
  } else {
    if (f.NumberOfFrames < 1) f.NumberOfFrames = 1;
    if (pixelFragments(*core.DataSet).empty()) return failed(image, "The file holds no image.");
    if (DecodeAllFrames(image, progress) != 0) {
      platform::showMessage(kCantDecodeAllImages);
      res = -1;
      if (image.frameCount() == 0) {
        // The data set stays for the access members; there is nothing to show.
        LoadOutcome outcome;
        outcome.message = kCantDecodeAllImages;
        return outcome;
      }
    }
  }
  syncCoreGeometry(image);
  ComputePixelMinMax(image);
  RereadOverlayTexts(core.DataSet.get(), image.Texts, image.CTInfo, image.MRInfo);
  LoadOutcome outcome = loaded(res);
  if (res != 0) outcome.message = kCantDecodeAllImages;
  return outcome;
}

dicom::DcmParseOptions parseOptions(ImageState& image) {
  dicom::DcmParseOptions options;
  options.maxFrameBytes = kMaxFrameBytes;
  options.getCriticalDataElem = [&image](DcmCoreState& core) {
    GetCriticalDataElem(core.DataSet.get(), core.TransferSyntax == dicom::kExplicitVRBigEndian,
                        image.Fields);
    syncCoreGeometry(image);
  };
  return options;
}

LoadOutcome loadDicomFile(ImageState& image, const std::string& path, DecodeProgress* progress) {
  std::string message;
  if (dicom::LoadDicomFile(path, image.Core, parseOptions(image), &message) != 0) {
    return failed(image, message);
  }
  return finishDicom(image, progress);
}

LoadOutcome loadBmpFile(ImageState& image, const std::string& path) {
  std::optional<dicom::FileBuffer> file = dicom::FileBuffer::Read(path);
  if (!file) return failed(image, "Cannot read the file.");
  std::string message;
  std::optional<BmpImage> bmp = ReadBmp(file->bytes(), &message);
  if (!bmp) return failed(image, message);
  ImageFields& f = image.Fields;
  image.ImageKind = kBmpImage;
  setPlainImage(f);
  f.Rows = static_cast<std::uint16_t>(bmp->height);
  f.Columns = static_cast<std::uint16_t>(bmp->width);
  f.BitsAllocated = 8;
  f.BitsStored = 8;
  f.HighBit = 7;
  f.WindowWidth = kByteWindow.width;
  f.WindowCenter = kByteWindow.center;
  if (bmp->bitsPerPixel == 8) {
    f.SamplesPerPixel = 1;
    f.Photometric = u"MONOCHROME2";
  } else {
    f.SamplesPerPixel = 3;
    f.Photometric = u"RGB";
    f.PlanarConfiguration = 0;
  }
  appendOnlyFrame(image, std::move(bmp->pixels));
  return loaded();
}

LoadOutcome loadJpegFile(ImageState& image, const std::string& path) {
  std::optional<dicom::FileBuffer> file = dicom::FileBuffer::Read(path);
  if (!file) return failed(image, "Cannot read the file.");
  const std::span<const std::uint8_t> bytes = file->bytes();
  // The frame header gives the size and precision without the 8-bit library's precision error.
  std::optional<JpegFrameInfo> info = ScanJpegFrameHeader(bytes);
  if (!info) return failed(image, "Unreadable JPEG file.");
  if (info->precision == 8) {
    dicom::JpegHeader header;
    if (!dicom::ReadJpegHeader(bytes, header).ok()) return failed(image, "Unreadable JPEG file.");
    info->width = header.width;
    info->height = header.height;
    info->components = header.components;
  }
  const bool gray8 = info->precision == 8 && info->components == 1;
  const bool rgb8 = info->precision == 8 && info->components == 3;
  const bool gray12 = info->precision == 12 && info->components == 1;
  if (!gray8 && !rgb8 && !gray12) return failed(image, "Unsupported JPEG file.");
  if (info->width <= 0 || info->height <= 0 || info->width > 65535 || info->height > 65535) {
    return failed(image, "Unsupported JPEG file.");
  }

  ImageFields& f = image.Fields;
  image.ImageKind = kJpegFileImage;
  setPlainImage(f);
  f.Rows = static_cast<std::uint16_t>(info->height);
  f.Columns = static_cast<std::uint16_t>(info->width);
  f.SamplesPerPixel = rgb8 ? 3 : 1;
  f.Photometric = rgb8 ? u"RGB" : u"MONOCHROME2";
  f.BitsAllocated = gray12 ? 16 : 8;
  f.BitsStored = gray12 ? 12 : 8;
  f.HighBit = f.BitsStored - 1;
  if (!gray12) {
    f.WindowWidth = kByteWindow.width;
    f.WindowCenter = kByteWindow.center;
  }
  auto frame = newFrame(f.frameBytes());
  if (!frame) return failed(image, "Image too large.");
  const bool decoded = gray12 ? dicom::DecodeJpeg12(bytes, *frame).ok()
                              : dicom::DecodeJpeg8(bytes, *frame,
                                                   rgb8 ? dicom::JpegColourSpace::Rgb
                                                        : dicom::JpegColourSpace::Grayscale)
                                    .ok();
  appendOnlyFrame(image, std::move(*frame));
  if (gray12) ComputePixelMinMax(image);
  // A frame the decoder could not fill is still shown.
  LoadOutcome outcome = loaded(decoded ? 0 : -1);
  if (!decoded) outcome.message = "The JPEG file could not be decoded completely.";
  return outcome;
}

}  // namespace

LoadOutcome LoadDicomBytes(ImageState& image, std::span<const std::uint8_t> bytes,
                           DecodeProgress* progress) {
  ResetImage(image);
  std::string message;
  if (dicom::ParseDicomFile(bytes, image.Core, parseOptions(image), &message) != 0) {
    return failed(image, message);
  }
  return finishDicom(image, progress);
}

LoadOutcome LoadImageFile(ImageState& image, const std::string& path, DecodeProgress* progress) {
  ResetImage(image);
  try {
    switch (DetectFileKind(path)) {
      case kBmpFileKind:
        return loadBmpFile(image, path);
      case kJpegFileKind:
        return loadJpegFile(image, path);
      case kDicomFileKind:
        return loadDicomFile(image, path, progress);
      default:
        return failed(image, "Cannot open the file.");
    }
  } catch (const std::exception& e) {
    return failed(image, e.what());
  }
}

}  // namespace velmora::viewer
