#include "core/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off: libjpeg needs size_t and FILE declared before its headers.
#include <jpeglib.h>
// clang-format on

#include "core/atomic_file.h"

namespace velmora::video {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}
uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
  return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t{in[at + 3]} << 24);
}
uint16_t get16(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  longjmp(error->jump, 1);
}

// A corrupt-data warning counts as an error: the picture would be incomplete.
void onJpegWarning(j_common_ptr info, int level) {
  if (level < 0) onJpegError(info);
}

}  // namespace

std::vector<uint8_t> encodeBmp(const Frame& frame) {
  const uint32_t rowBytes = (static_cast<uint32_t>(frame.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * frame.height;
  std::vector<uint8_t> out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + imageBytes);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, frame.width);
  put32(out, frame.height);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, imageBytes);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  out.resize(54 + imageBytes, 0);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = out.data() + 54 + static_cast<size_t>(frame.height - 1 - y) * rowBytes;
    std::memcpy(row, frame.pixel(0, y), static_cast<size_t>(frame.width) * 3);
  }
  return out;
}

Frame decodeBmp(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
    throw ImageFileError("not a BMP file");
  uint32_t dataOffset = get32(bytes, 10);
  int32_t width = static_cast<int32_t>(get32(bytes, 18));
  int32_t height = static_cast<int32_t>(get32(bytes, 22));
  uint16_t bits = get16(bytes, 28);
  uint32_t compression = get32(bytes, 30);
  if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
    throw ImageFileError("unsupported BMP format");
  bool topDown = height < 0;
  int64_t rows = topDown ? -int64_t{height} : height;
  if (width <= 0 || rows <= 0 || width > 65535 || rows > 65535)
    throw ImageFileError("bad BMP size");
  const uint64_t pixelBytes = bits / 8;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * pixelBytes + 3) & ~uint64_t{3};
  if (dataOffset > bytes.size() || (bytes.size() - dataOffset) < rowBytes * rows)
    throw ImageFileError("truncated BMP file");
  Frame frame;
  frame.width = width;
  frame.height = static_cast<int>(rows);
  frame.rgb.resize(static_cast<size_t>(width) * rows * 3);
  for (int y = 0; y < frame.height; ++y) {
    int64_t fileRow = topDown ? y : rows - 1 - y;
    const uint8_t* src = bytes.data() + dataOffset + fileRow * rowBytes;
    uint8_t* dst = frame.pixel(0, y);
    if (pixelBytes == 3) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, src += pixelBytes, dst += 3) std::memcpy(dst, src, 3);
  }
  return frame;
}

std::vector<uint8_t> encodeJpeg(const Frame& frame, int quality) {
  if (frame.empty()) throw ImageFileError("empty picture");
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = onJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw ImageFileError(std::string("JPEG: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = frame.width;
  info.image_height = frame.height;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(frame.pixel(0, info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Frame decodeJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = onJpegError;
  error.mgr.emit_message = onJpegWarning;
  Frame frame;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    throw ImageFileError(std::string("JPEG: ") + error.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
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
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  try {
    platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::system_error& e) {
    throw ImageFileError(e.what());
  }
}
}  // namespace

// temp.bmp is scratch, rewritten for every still: written in place and cut to length, not
// replaced by rename or flushed (either makes the file system write it out at once, which costs
// far more than the whole still). Only this thread reads it back. A write that fails removes the
// file rather than leave a truncated or mixed picture behind.
void writeBmpFile(const std::string& path, const Frame& frame) {
  std::vector<uint8_t> bytes = encodeBmp(frame);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw ImageFileError("cannot write " + path + ": " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!error && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  struct stat info {};
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) return;
  if (regular) ::unlink(path.c_str());
  throw ImageFileError("cannot write " + path + ": " + std::strerror(error));
}

Frame readBmpFile(const std::string& path) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::readFileIfExists(path);
  } catch (const std::system_error& e) {
    throw ImageFileError(e.what());
  }
  if (!bytes) throw ImageFileError("cannot open file \"" + path + "\"");
  try {
    return decodeBmp(std::vector<uint8_t>(bytes->begin(), bytes->end()));
  } catch (const ImageFileError& e) {
    throw ImageFileError(path + ": " + e.what());
  }
}

void writeJpegFile(const std::string& path, const Frame& frame) {
  writeBytes(path, encodeJpeg(frame));
}

}  // namespace velmora::video
