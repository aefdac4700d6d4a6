/*
 * Encodes and decodes the still's BMP and JPEG images and reads and writes their files. BMP work
 * is done by hand over little-endian header fields. JPEG goes through libjpeg, with an error
 * manager that jumps back to the caller, which then throws ImageFileError. StillBuffers keeps the
 * file bytes, the cut frame and the JPEG output between stills and chains them: cutBmpFile reads
 * temp.bmp and cuts the rectangle, then writeJpegFile encodes it and writes it out.
 */
#include "core/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off: libjpeg needs size_t and FILE declared before its headers.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "core/atomic_file.h"

namespace velmora::video {
namespace {

// Little-endian writers and readers for the BMP header fields.
void put16(uint8_t* out, uint16_t v) {
  out[0] = v & 0xFF;
  out[1] = v >> 8;
}
void put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = (v >> (8 * i)) & 0xFF;
}
uint32_t get32(std::span<const uint8_t> in, size_t at) {
  // The top byte is widened before the shift so that values of 0x80 and above do not shift into
  // the sign bit of an int.
  return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t{in[at + 3]} << 24);
}
uint16_t get16(std::span<const uint8_t> in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

constexpr size_t kBmpHeader = 54;

uint32_t bmpRowBytes(const Frame& frame) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 takes 15 bytes of pixels and 16 per row,
  // while width 4 takes exactly 12.
  return (static_cast<uint32_t>(frame.width) * 3 + 3) & ~3u;
}

// The 54 bytes of file and info header of a 24-bit bottom-up BMP of the frame.
void bmpHeader(const Frame& frame, uint8_t* out) {
  const uint32_t imageBytes = bmpRowBytes(frame) * frame.height;
  // Zeroing leaves the compression field at offset 30 as 0, meaning uncompressed.
  std::memset(out, 0, kBmpHeader);
  out[0] = 'B';
  out[1] = 'M';
  put32(out + 2, kBmpHeader + imageBytes);
  put32(out + 10, kBmpHeader);
  put32(out + 14, 40);
  put32(out + 18, frame.width);
  put32(out + 22, frame.height);
  put16(out + 26, 1);
  put16(out + 28, 24);
  put32(out + 34, imageBytes);
  put32(out + 38, 2835);
  put32(out + 42, 2835);
}

struct JpegError {
  // mgr must stay the first member: onJpegError casts the library's error pointer, which points at
  // mgr, back to the whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  // This never returns to libjpeg. Control goes back to the setjmp in the encoder or decoder,
  // which destroys the object and throws the formatted message.
  longjmp(error->jump, 1);
}

// A corrupt-data warning counts as an error: the picture would be incomplete.
void onJpegWarning(j_common_ptr info, int level) {
  // Negative levels are warnings such as corrupt data; non-negative levels are trace messages and
  // are ignored.
  if (level < 0) onJpegError(info);
}

}  // namespace

std::vector<uint8_t> encodeBmp(const Frame& frame) {
  std::vector<uint8_t> out;
  encodeBmpInto(frame, out);
  return out;
}

void encodeBmpInto(const Frame& frame, std::vector<uint8_t>& out) {
  const uint32_t rowBytes = bmpRowBytes(frame);
  const size_t pixelRow = static_cast<size_t>(frame.width) * 3;
  out.resize(kBmpHeader + size_t{rowBytes} * frame.height);
  bmpHeader(frame, out.data());
  for (int y = 0; y < frame.height; ++y) {
    // Frame row y lands at file row height - 1 - y, so the bottom row comes first.
    uint8_t* row = out.data() + kBmpHeader + static_cast<size_t>(frame.height - 1 - y) * rowBytes;
    std::memcpy(row, frame.pixel(0, y), pixelRow);
    // The padding is zeroed explicitly because a reused buffer may still hold bytes from an
    // earlier picture.
    std::memset(row + pixelRow, 0, rowBytes - pixelRow);
  }
}

Frame decodeBmp(const std::vector<uint8_t>& bytes) {
  Frame frame;
  decodeBmpInto(bytes, frame);
  return frame;
}

void decodeBmpInto(std::span<const uint8_t> bytes, Frame& frame) {
  // The all-zero rectangle makes clampToFrame keep the whole picture.
  cutBmpInto(bytes, CropRect{0, 0, 0, 0}, frame);
}

void cutBmpInto(std::span<const uint8_t> bytes, const CropRect& rect, Frame& out) {
  if (bytes.size() < kBmpHeader || bytes[0] != 'B' || bytes[1] != 'M')
    throw ImageFileError("not a BMP file");
  uint32_t dataOffset = get32(bytes, 10);
  int32_t width = static_cast<int32_t>(get32(bytes, 18));
  int32_t height = static_cast<int32_t>(get32(bytes, 22));
  uint16_t bits = get16(bytes, 28);
  uint32_t compression = get32(bytes, 30);
  // Only 24-bit uncompressed images and 32-bit uncompressed or bitfield images pass.
  if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
    throw ImageFileError("unsupported BMP format");
  bool topDown = height < 0;
  int64_t rows = topDown ? -int64_t{height} : height;
  // Bounding each side to 65535 keeps rowBytes * rows well inside 64 bits, so the size check below
  // cannot overflow; checking the offset first keeps the subtraction from wrapping.
  if (width <= 0 || rows <= 0 || width > 65535 || rows > 65535)
    throw ImageFileError("bad BMP size");
  const uint64_t pixelBytes = bits / 8;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * pixelBytes + 3) & ~uint64_t{3};
  if (dataOffset > bytes.size() || (bytes.size() - dataOffset) < rowBytes * rows)
    throw ImageFileError("truncated BMP file");
  const CropRect cut = clampToFrame(rect, width, static_cast<int32_t>(rows));
  out.width = cut.width;
  out.height = cut.height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* dst = out.pixel(0, y);
    const int64_t sy = int64_t{cut.top} + y;
    // Example: cutting a 4 x 3 bottom-up file from top 1 reads file row 3 - 1 - 1 = 1 for the
    // first output row.
    const int64_t fileRow = topDown ? sy : rows - 1 - sy;
    const uint8_t* src = bytes.data() + dataOffset + fileRow * rowBytes + cut.left * pixelBytes;
    if (pixelBytes == 3)
      std::memcpy(dst, src, static_cast<size_t>(cut.width) * 3);
    else
      for (int32_t x = 0; x < cut.width; ++x, src += pixelBytes, dst += 3) std::memcpy(dst, src, 3);
  }
}

namespace {

// libjpeg's output into a vector that is kept between encodings: it only grows, by doubling.
struct VectorDestination {
  // mgr is the first member so that the callbacks can cast info->dest back to the whole struct.
  jpeg_destination_mgr mgr;
  std::vector<uint8_t>* out;
};

void startVector(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  // Room for a typical picture at once; growing keeps what is there.
  if (dest->out->size() < 65536) dest->out->resize(65536);
  dest->mgr.next_output_byte = dest->out->data();
  dest->mgr.free_in_buffer = dest->out->size();
}

boolean growVector(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  // libjpeg calls this only when free_in_buffer is zero, so the whole vector is in use and its
  // size equals the count written.
  const size_t used = dest->out->size();
  try {
    dest->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    // error_exit jumps out through onJpegError and does not return, so the lines below run only
    // after a successful resize.
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
  }
  // The resize may move the data, so the output pointer is recomputed from the new start.
  dest->mgr.next_output_byte = dest->out->data() + used;
  dest->mgr.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

// There is nothing to flush: the bytes already sit in the vector, and the length is taken from
// free_in_buffer afterwards.
void endVector(j_compress_ptr) {}

// Encodes into `out` from its start; returns the length of the JPEG.
size_t encodeJpegInto(const Frame& frame, int quality, std::vector<uint8_t>& out) {
  if (frame.empty()) throw ImageFileError("empty picture");
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = onJpegError;
  VectorDestination dest{{}, &out};
  dest.mgr.init_destination = startVector;
  dest.mgr.empty_output_buffer = growVector;
  dest.mgr.term_destination = endVector;
  // setjmp returns nonzero when onJpegError jumps back; everything from here to the end runs under
  // that guard.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    throw ImageFileError(std::string("JPEG: ") + error.message);
  }
  jpeg_create_compress(&info);
  info.dest = &dest.mgr;
  info.image_width = frame.width;
  info.image_height = frame.height;
  info.input_components = 3;
  // libjpeg-turbo's BGR input matches the frame's byte order, so rows are passed without
  // conversion.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(frame.pixel(0, info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes written are the vector's size less the room left unfilled.
  const size_t length = out.size() - dest.mgr.free_in_buffer;
  jpeg_destroy_compress(&info);
  return length;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const Frame& frame, int quality) {
  std::vector<uint8_t> out;
  // The vector is cut back to the encoded length.
  out.resize(encodeJpegInto(frame, quality, out));
  return out;
}

Frame decodeJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = onJpegError;
  // Warnings make decoding fail too, through onJpegWarning.
  error.mgr.emit_message = onJpegWarning;
  Frame frame;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    throw ImageFileError(std::string("JPEG: ") + error.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // This must be set between reading the header and starting decompression to take effect.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  frame.width = info.output_width;
  frame.height = info.output_height;
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = frame.pixel(0, info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return frame;
}

namespace {
void writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
  try {
    platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::system_error& e) {
    // System errors are turned into ImageFileError with the same message.
    throw ImageFileError(e.what());
  }
}

// Writes all of `io` at `offset`, however the calls split it; 0 or errno.
int writeAllAt(int fd, std::vector<iovec>& io, off_t offset) {
  size_t next = 0;
  while (next < io.size()) {
    // pwritev accepts at most IOV_MAX entries per call.
    const int count = static_cast<int>(std::min<size_t>(io.size() - next, IOV_MAX));
    ssize_t n = ::pwritev(fd, io.data() + next, count, offset);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is reported as ENOSPC.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    offset += n;
    size_t done = static_cast<size_t>(n);
    while (next < io.size() && done >= io[next].iov_len) done -= io[next++].iov_len;
    if (next < io.size()) {
      io[next].iov_base = static_cast<uint8_t*>(io[next].iov_base) + done;
      io[next].iov_len -= done;
    }
  }
  return 0;
}

// The file's bytes into `into`, sized from the file and read in one go.
void readWholeFile(const std::string& path, std::vector<uint8_t>& into) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a path through a non-folder, gives a message without the system error
    // text.
    if (errno == ENOENT || errno == ENOTDIR)
      throw ImageFileError("cannot open file \"" + path + "\"");
    throw ImageFileError("cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  // A folder or any other non-regular file is reported as EISDIR.
  int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EISDIR;
  size_t done = 0;
  if (!error) {
    into.resize(static_cast<size_t>(info.st_size));
    while (done < into.size()) {
      ssize_t n = ::read(fd, into.data() + done, into.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      // Reaching end of file before st_size bytes stops the loop; the buffer keeps only what was
      // read.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    into.resize(done);
  }
  ::close(fd);
  if (error) throw ImageFileError("cannot read " + path + ": " + std::strerror(error));
}
}  // namespace

// temp.bmp is scratch, rewritten for every still: written in place and cut to length, not
// replaced by rename or flushed (either makes the file system write it out at once, which costs
// far more than the whole still). Only this thread reads it back. The rows go out straight from
// the frame, bottom row first, without a copy of the file in memory. A write that fails removes
// the file rather than leave a truncated or mixed picture behind.
void writeBmpFile(const std::string& path, const Frame& frame) {
  static const uint8_t kPadding[3] = {0, 0, 0};
  uint8_t header[kBmpHeader];
  bmpHeader(frame, header);
  const size_t pixelRow = static_cast<size_t>(frame.width) * 3;
  const size_t padding = bmpRowBytes(frame) - pixelRow;
  std::vector<iovec> io;
  // There is one entry for the header plus one per row, and one more per row when rows need
  // padding.
  io.reserve(1 + static_cast<size_t>(std::max(frame.height, 0)) * (padding ? 2 : 1));
  io.push_back({header, kBmpHeader});
  for (int y = frame.height - 1; y >= 0; --y) {
    io.push_back({const_cast<uint8_t*>(frame.pixel(0, y)), pixelRow});
    if (padding) io.push_back({const_cast<uint8_t*>(kPadding), padding});
  }
  // Example: width 5 and height 2 give rows of 15 bytes plus 1 of padding, five entries, and 54 +
  // 2 * 16 = 86 bytes in all.
  const off_t total = static_cast<off_t>(kBmpHeader + size_t{bmpRowBytes(frame)} * frame.height);
  // There is no O_TRUNC: the file is overwritten in place and cut to length afterwards, which
  // drops any tail left by a larger earlier picture.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw ImageFileError("cannot write " + path + ": " + std::strerror(errno));
  int error = writeAllAt(fd, io, 0);
  if (!error && ::ftruncate(fd, total) != 0) error = errno;
  struct stat info {};
  // After a failure only a regular file is removed, not a device or other node at the path.
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) return;
  if (regular) ::unlink(path.c_str());
  throw ImageFileError("cannot write " + path + ": " + std::strerror(error));
}

Frame readBmpFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  readWholeFile(path, bytes);
  Frame frame;
  try {
    decodeBmpInto(bytes, frame);
  } catch (const ImageFileError& e) {
    // readWholeFile's messages already hold the path; decoding errors get it added here.
    throw ImageFileError(path + ": " + e.what());
  }
  return frame;
}

void writeJpegFile(const std::string& path, const Frame& frame) {
  writeBytes(path, encodeJpeg(frame));
}

const Frame& StillBuffers::cutBmp(std::span<const uint8_t> bmp, const CropRect& rect) {
  // cut_ is shared by cutBmp, cutBmpFile and crop, so each call overwrites the frame the previous
  // one returned.
  cutBmpInto(bmp, rect, cut_);
  return cut_;
}

const Frame& StillBuffers::cutBmpFile(const std::string& path, const CropRect& rect) {
  readWholeFile(path, file_);
  try {
    return cutBmp(file_, rect);
  } catch (const ImageFileError& e) {
    throw ImageFileError(path + ": " + e.what());
  }
}

const Frame& StillBuffers::crop(const Frame& frame, const CropRect& rect) {
  cropFrameInto(frame, rect, cut_);
  return cut_;
}

std::span<const uint8_t> StillBuffers::encodeJpeg(const Frame& frame, int quality) {
  const size_t length = encodeJpegInto(frame, quality, jpeg_);
  // jpeg_ keeps its grown size, so only its first length bytes are the JPEG.
  return std::span<const uint8_t>(jpeg_).first(length);
}

void StillBuffers::writeJpegFile(const std::string& path, const Frame& frame) {
  // Inside the class this encodeJpeg is the member one, so it writes through the reused jpeg_
  // buffer at quality 75.
  writeBytes(path, encodeJpeg(frame));
}

void StillBuffers::cropBmpToJpegFile(const std::string& bmpPath, const CropRect& rect,
                                     const std::string& path) {
  // The cut from temp.bmp is a reference into cut_ and stays valid through the encoding.
  writeJpegFile(path, cutBmpFile(bmpPath, rect));
}

}  // namespace velmora::video
