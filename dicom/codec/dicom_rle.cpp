#include "dicom_rle.h"

#include <array>
#include <cstring>
#include <vector>

namespace velmora::dicom {
namespace {

constexpr int kMaxPacket = 128;  // a literal or a run holds at most 128 bytes
constexpr size_t kMaxSegments = 15;

uint32_t readUInt32LE(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void writeUInt32LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Bytes of one plane: the byte at `offset` of every pixel of `stride` bytes.
struct PlaneView {
  const uint8_t* first;
  size_t stride;
  uint8_t at(size_t pixel) const { return first[pixel * stride]; }
};

// PackBits coding of one row of a plane; runs and literals never cross the row's end.
// Returns the new end of the output.
uint8_t* encodeRow(PlaneView plane, size_t start, size_t count, uint8_t* out) {
  std::array<uint8_t, kMaxPacket> literal;
  int literalLength = 0;
  int runLength = 0;
  uint8_t last = 0;
  auto emitLiteral = [&](int length) {
    *out++ = static_cast<uint8_t>(length - 1);
    std::memcpy(out, literal.data(), static_cast<size_t>(length));
    out += length;
  };
  auto emitRun = [&](int length) {
    *out++ = static_cast<uint8_t>(1 - length);
    *out++ = last;
  };
  for (size_t i = 0; i < count; ++i) {
    const uint8_t x = plane.at(start + i);
    if (runLength > 0) {
      if (x != last) {
        emitRun(runLength);
        runLength = 0;
        literal[0] = x;
        literalLength = 1;
        last = x;
      } else if (runLength == kMaxPacket - 1) {
        emitRun(kMaxPacket);
        runLength = 0;
      } else {
        ++runLength;
      }
    } else if (literalLength > 0) {
      if (x == last) {
        // Two equal bytes already form a run.
        if (literalLength > 1) emitLiteral(literalLength - 1);
        literalLength = 0;
        runLength = 2;
      } else {
        literal[literalLength++] = x;
        last = x;
        if (literalLength == kMaxPacket) {
          emitLiteral(kMaxPacket);
          literalLength = 0;
        }
      }
    } else {
      literal[0] = x;
      literalLength = 1;
      last = x;
    }
  }
  if (literalLength > 0) emitLiteral(literalLength);
  if (runLength > 0) emitRun(runLength);
  return out;
}

// Decodes one segment into every `stride`-th byte of `out` until `pixels` bytes are produced.
bool decodeSegment(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t stride,
                   size_t pixels) {
  size_t produced = 0;
  while (produced < pixels) {
    if (in == end) return false;
    const auto control = static_cast<int8_t>(*in++);
    if (control >= 0) {
      const size_t length = static_cast<size_t>(control) + 1;
      if (static_cast<size_t>(end - in) < length) return false;
      const size_t take = std::min(length, pixels - produced);
      if (stride == 1) {
        std::memcpy(out + produced, in, take);
      } else {
        uint8_t* dst = out + produced * stride;
        for (size_t i = 0; i < take; ++i, dst += stride) *dst = in[i];
      }
      in += length;
      produced += take;
    } else if (control != -128) {
      if (in == end) return false;
      const uint8_t value = *in++;
      const size_t take = std::min(static_cast<size_t>(1 - control), pixels - produced);
      if (stride == 1) {
        std::memset(out + produced, value, take);
      } else {
        uint8_t* dst = out + produced * stride;
        for (size_t i = 0; i < take; ++i, dst += stride) *dst = value;
      }
      produced += take;
    }
    // -128: no data, the next byte is a control byte.
  }
  return true;
}

}  // namespace

CodecStatus EncodeRle(std::span<const uint8_t> samples, std::vector<uint8_t>& stream, int columns,
                      int bitsPerPixel, int rows) {
  stream.clear();
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24)
    return CodecStatus::failure("RLE: unsupported bits per pixel");
  if (columns <= 0 || rows <= 0) return CodecStatus::failure("RLE: empty frame");
  const size_t planes = static_cast<size_t>(bitsPerPixel / 8);
  const size_t width = static_cast<size_t>(columns);
  const size_t pixels = width * static_cast<size_t>(rows);
  if (samples.size() < pixels * planes) return CodecStatus::failure("RLE: frame too short");

  // PackBits never needs more than two bytes per input byte; one pad byte per segment. The frame
  // is coded into a scratch buffer kept from frame to frame, and the fragment gets its own size.
  thread_local std::vector<uint8_t> scratch;
  const size_t bound = kRleHeaderSize + planes * (2 * pixels + 1);
  if (scratch.size() < bound) scratch.resize(bound);
  std::memset(scratch.data(), 0, kRleHeaderSize);
  uint8_t* const base = scratch.data();
  writeUInt32LE(base, static_cast<uint32_t>(planes));
  uint8_t* out = base + kRleHeaderSize;
  for (size_t k = 0; k < planes; ++k) {
    writeUInt32LE(base + 4 + 4 * k, static_cast<uint32_t>(out - base));
    // Segment order: 16-bit high bytes first (byte 1 of each little-endian sample), RGB as R, G, B.
    const size_t byteInPixel = planes == 2 ? 1 - k : k;
    const PlaneView plane{samples.data() + byteInPixel, planes};
    for (size_t y = 0; y < static_cast<size_t>(rows); ++y)
      out = encodeRow(plane, y * width, width, out);
    if ((out - base) % 2 != 0) *out++ = 0;
  }
  stream.assign(base, out);
  if (scratch.size() > (size_t{64} << 20))
    std::vector<uint8_t>().swap(scratch);  // keep no huge buffer
  return CodecStatus::success();
}

CodecStatus DecodeRle(std::span<const uint8_t> fragment, std::span<uint8_t> destination,
                      int columns, int bitsPerPixel, int rows) {
  if (columns <= 0 || rows <= 0) return CodecStatus::failure("RLE: empty frame");
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24)
    return CodecStatus::failure("RLE: unsupported bits per pixel");
  if (fragment.size() < kRleHeaderSize) return CodecStatus::failure("RLE: fragment too short");
  const size_t planes = static_cast<size_t>(bitsPerPixel / 8);
  const uint32_t count = readUInt32LE(fragment.data());
  if (count != planes) return CodecStatus::failure("RLE: segment count does not match the frame");
  const size_t pixels = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  if (destination.size() / planes < pixels)
    return CodecStatus::failure("RLE: destination too small");

  std::array<size_t, kMaxSegments + 1> offsets{};
  for (size_t k = 0; k < count; ++k) {
    offsets[k] = readUInt32LE(fragment.data() + 4 + 4 * k);
    const size_t lowest = k == 0 ? kRleHeaderSize : offsets[k - 1] + 1;
    if (offsets[k] < lowest || offsets[k] >= fragment.size())
      return CodecStatus::failure("RLE: bad segment offset");
  }
  offsets[count] = fragment.size();
  for (size_t k = 0; k < count; ++k) {
    // Segment 1 of a 16-bit frame holds the high bytes: byte 2j + 1.
    const size_t byteInPixel = planes == 2 ? 1 - k : k;
    if (!decodeSegment(fragment.data() + offsets[k], fragment.data() + offsets[k + 1],
                       destination.data() + byteInPixel, planes, pixels))
      return CodecStatus::failure("RLE: segment ends before its plane is complete");
  }
  return CodecStatus::success();
}

}  // namespace velmora::dicom
