/*
 * Loads headerless 8-, 16- or 24-bit pixels from a file range or a host buffer as the image's only
 * frame. Each loader checks the arguments, resets the image, builds a frame of width x height x
 * bytes per pixel and fills it. finishRaw then swaps 16-bit byte pairs or interleaves planar RGB
 * as asked, sets the image fields and appends the frame.
 */
#include "viewer/core/raw_frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "dicom/io/file_bytes.h"
#include "viewer/core/plain_image.h"

namespace velmora::viewer {

namespace {

bool acceptedArgs(const RawFrameArgs& a) {
  const bool bits = a.BitsPerpixel == 8 || a.BitsPerpixel == 16 || a.BitsPerpixel == 24;
  return bits && a.RawWidth >= 1 && a.RawWidth <= 65535 && a.RawHeight >= 1 && a.RawHeight <= 65535;
}

// Width and height are at most 65535 and bytes per pixel 1 to 3, so the product stays below 2^34
// and cannot overflow 64 bits.
std::uint64_t frameSize(const RawFrameArgs& a) {
  return std::uint64_t(a.RawWidth) * std::uint64_t(a.RawHeight) * std::uint64_t(a.BitsPerpixel / 8);
}

LoadOutcome refused() {
  LoadOutcome outcome;
  outcome.changed = false;
  outcome.message = "Raw image arguments refused.";
  return outcome;
}

void swapPairs(std::vector<std::uint8_t>& frame) {
  // An odd length leaves the last byte alone; a frame of 16-bit samples always has an even size.
  for (std::size_t i = 0; i + 1 < frame.size(); i += 2) std::swap(frame[i], frame[i + 1]);
}

// Fields, frame and outcome once the frame holds the bytes as the source gave them.
LoadOutcome finishRaw(ImageState& image, std::vector<std::uint8_t> frame, const RawFrameArgs& a,
                      bool swap, bool planar, std::int32_t kind) {
  ImageFields& f = image.Fields;
  if (a.BitsPerpixel == 16) {
    if (swap) swapPairs(frame);
    f.SamplesPerPixel = 1;
    f.Photometric = u"MONOCHROME2";
    f.BitsAllocated = 16;
    const int bits = std::clamp(a.BitsStored, 0, 16);
    // Clamping keeps the shift defined: BitsStored 12 gives (1 << 12) - 1 = 4095, 16 gives 65535,
    // and 0 or less gives 0.
    f.LargestPixel = static_cast<std::int32_t>(((std::uint32_t{1} << bits) - 1) & 0xFFFFu);
    f.SmallestPixel = 0;
  } else if (a.BitsPerpixel == 24) {
    if (planar) {
      std::vector<std::uint8_t> interleaved(frame.size(), 0);
      PlanarToInterleaved(true, false, a.RawWidth, a.RawHeight, frame, interleaved, false, false);
      frame.swap(interleaved);
    }
    f.SamplesPerPixel = 3;
    f.Photometric = u"RGB";
    f.BitsAllocated = 8;
  } else {
    f.SamplesPerPixel = 1;
    f.Photometric = u"MONOCHROME2";
    f.BitsAllocated = 8;
  }
  image.ImageKind = kind;
  f.Rows = static_cast<std::uint16_t>(a.RawHeight);
  f.Columns = static_cast<std::uint16_t>(a.RawWidth);
  f.BitsStored = a.BitsStored;
  f.HighBit = a.BitsStored - 1;
  f.PlanarConfiguration = a.PlanarConfiguration;
  setPlainImage(f);
  appendOnlyFrame(image, std::move(frame));

  LoadOutcome outcome = loadedImage();
  outcome.resultFromDisplay = true;
  return outcome;
}

}  // namespace

bool readFileRange(const std::string& path, std::int64_t offset, std::span<std::uint8_t> into) {
  const int fd = dicom::RegularFile::Open(path).release();  // a pipe or a device: refused at once
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t r = ::pread(fd, into.data() + got, into.size() - got,
                              static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    // The loop stops at end of file or on any error other than EINTR. The answer is still true, so
    // a short file leaves the tail of `into` untouched.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  return true;
}

LoadOutcome LoadRawFile(ImageState& image, const std::string& FileName, std::int64_t OffSet,
                        const RawFrameArgs& args) {
  // Checked before ResetImage, so bad arguments leave the image as it was.
  if (!acceptedArgs(args)) return refused();
  ResetImage(image);
  const std::uint64_t size = frameSize(args);
  if (size > kMaxFrameBytes) return failedLoad(image, "Image too large.");
  // The size and the offset are checked after the reset, so these failures leave the image reset.
  if (OffSet < 0) return failedLoad(image, "Negative offset.");
  std::vector<std::uint8_t> frame;
  try {
    frame.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return failedLoad(image, "Out of memory.");
  }
  // Only what the file holds is read; the rest of the frame stays zero.
  if (!readFileRange(FileName, OffSet, frame)) return failedLoad(image, "Cannot open the file.");
  // The file loader swaps only for ByteOrder 1 and interleaves only for PlanarConfiguration 1,
  // unlike the buffer loader, which acts on any non-zero value.
  return finishRaw(image, std::move(frame), args, args.ByteOrder == 1,
                   args.PlanarConfiguration == 1, kRawFileImage);
}

LoadOutcome LoadRawBuff(ImageState& image, std::span<const std::uint8_t> buffer,
                        const RawFrameArgs& args) {
  if (!acceptedArgs(args)) return refused();
  const std::uint64_t size = frameSize(args);
  // Only the first `size` bytes are copied. Extra bytes in a longer buffer are ignored, and a
  // shorter buffer is refused before the reset.
  if (buffer.size() < size) return refused();
  ResetImage(image);
  if (size > kMaxFrameBytes) return failedLoad(image, "Image too large.");
  std::vector<std::uint8_t> frame;
  try {
    frame.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  } catch (const std::bad_alloc&) {
    return failedLoad(image, "Out of memory.");
  }
  return finishRaw(image, std::move(frame), args, args.ByteOrder != 0,
                   args.PlanarConfiguration != 0, kRawBufferImage);
}

}  // namespace velmora::viewer
