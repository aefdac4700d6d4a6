// 8-bit JPEG glue over libjpeg-turbo.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

// clang-format off: libjpeg needs size_t and FILE declared before its headers.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "core/message_sink.h"
#include "jpeg_codec.h"

namespace velmora::dicom {
namespace jpeg8 {
#include "jpeg/jpeg_glue.inc"

// Per-thread snapshot of SetJpegImage8's arguments, without bit selection. The span must stay
// valid until CompressJpeg8 reads it.
struct RememberedImage {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> samples;
};
// thread_local, so a SetJpegImage8 / CompressJpeg8 pair on one thread is unaffected by calls on
// other threads.
thread_local RememberedImage image;

// Output in the colour space asked for: the caller sized `destination` for it.
CodecStatus Decode(std::span<const uint8_t> source, std::span<uint8_t> destination,
                   J_COLOR_SPACE outputColourSpace, J_COLOR_SPACE coded) {
  // Shared by both output colour spaces. DecodeJpeg8 has already turned them into library values,
  // so this function only drives the library.
  auto d = std::make_unique<JpegDecompressor>();
  // Trace level 0 here, against 3 in the compressors.
  d->cinfo.err = JpegStdError(d->error, 0);
  if (setjmp(d->error.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    // The library's fatal errors land here through the jump buffer. The decompressor is destroyed
    // before failing.
    return CodecStatus::failure(kJpeg8LibError);
  }
  // JDCT_IFAST selects the fast integer inverse DCT. The 1 is one output byte per sample.
  if (!StartDecode(*d, source, JDCT_IFAST, outputColourSpace, coded, 1, destination.size()))
    return CodecStatus::failure(kJpeg8LibError);
  // Example: width 64 decoded as RGB gives 64 * 3 = 192 bytes per row.
  const size_t rowBytes = size_t{d->cinfo.output_width} * d->cinfo.output_components;
  const JDIMENSION height = d->cinfo.output_height;
  // Rows straight into the destination; the pointer table lives in the image pool.
  auto rows = static_cast<JSAMPARRAY>((*d->cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * height));
  // Row y starts y * rowBytes into the destination, so the library writes pixels in place with no
  // copy.
  for (JDIMENSION y = 0; y < height; ++y) rows[y] = destination.data() + y * rowBytes;
  while (d->cinfo.output_scanline < height) {
    const JDIMENSION line = d->cinfo.output_scanline;
    // jpeg_read_scanlines may stop short of the rows asked for. Each pass resumes at
    // output_scanline and offers only the remaining row pointers.
    jpeg_read_scanlines(&d->cinfo, rows + line, height - line);
  }
  if (!FinishDecode(*d)) return CodecStatus::failure(kJpeg8LibError);
  return CodecStatus::success();
}

}  // namespace jpeg8

// Stores a non-owning view; nothing is checked until CompressJpeg8.
void SetJpegImage8(int width, int height, std::span<const uint8_t> samples) {
  jpeg8::image = {width, height, samples};
}

CodecStatus CompressJpeg8(std::vector<uint8_t>& stream, int quality, bool forceBaseline,
                          JpegColourSpace colourSpace, int components) {
  using namespace jpeg8;
  const RememberedImage img = image;
  // Only two pairings are accepted. For example, Grayscale with 3 components matches neither and
  // fails.
  const bool gray = colourSpace == JpegColourSpace::Grayscale && components == 1;
  const bool rgb = colourSpace == JpegColourSpace::Rgb && components == 3;
  if ((!gray && !rgb) || !ValidImageSize(img.width, img.height) ||
      img.samples.size() < static_cast<size_t>(img.width) * img.height * components) {
    stream.clear();
    return CodecStatus::failure(kJpegCompressError);
  }
  const size_t rowBytes = static_cast<size_t>(img.width) * components;

  auto c = std::make_unique<JpegCompressor>();
  // Trace level 3: every warning and trace message up to level 3 is shown.
  c->cinfo.err = JpegStdError(c->error, 3);
  // Fatal library errors return here. The compressor is destroyed and the stream emptied.
  if (setjmp(c->error.jump)) {
    jpeg_destroy_compress(&c->cinfo);
    stream.clear();
    return CodecStatus::failure(kJpegCompressError);
  }
  StartCompress(*c, stream, img.width, img.height, components, gray ? JCS_GRAYSCALE : JCS_RGB,
                quality, forceBaseline);
  if (rgb) {
    // Chroma halved horizontally only, so the stream is what YBR_FULL_422 says.
    c->cinfo.comp_info[0].h_samp_factor = 2;
    c->cinfo.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&c->cinfo, TRUE);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(img.samples.data() + c->cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&c->cinfo, &row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  jpeg_destroy_compress(&c->cinfo);
  return CodecStatus::success();
}

CodecStatus DecodeJpeg8(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        JpegColourSpace outputColourSpace, JpegColourSpace codedColourSpace) {
  // Grayscale and any value other than Rgb or YCbCr leave JCS_UNKNOWN, which lets the library
  // choose.
  J_COLOR_SPACE coded = JCS_UNKNOWN;
  if (codedColourSpace == JpegColourSpace::Rgb) coded = JCS_RGB;
  if (codedColourSpace == JpegColourSpace::YCbCr) coded = JCS_YCbCr;
  switch (outputColourSpace) {
    case JpegColourSpace::Grayscale:
      return jpeg8::Decode(source, destination, JCS_GRAYSCALE, coded);
    case JpegColourSpace::Rgb:
      return jpeg8::Decode(source, destination, JCS_RGB, coded);
    // Other output spaces fail before any library object is created.
    default:
      return CodecStatus::failure(kJpeg8LibError);
  }
}

CodecStatus ReadJpegHeader(std::span<const uint8_t> stream, JpegHeader& header) {
  using namespace jpeg8;
  auto d = std::make_unique<JpegDecompressor>();
  d->cinfo.err = JpegStdError(d->error, 0);
  if (setjmp(d->error.jump)) {
    // Filled from whatever jpeg_read_header had parsed before the error. For a 12-bit stream the
    // frame header is already read, so the size and precision 12 are reported. The cast works
    // because JpegColourSpace uses libjpeg's numbering.
    header = {static_cast<int>(d->cinfo.image_width), static_cast<int>(d->cinfo.image_height),
              d->cinfo.num_components, static_cast<JpegColourSpace>(d->cinfo.jpeg_color_space),
              d->cinfo.data_precision};
    jpeg_destroy_decompress(&d->cinfo);
    return CodecStatus::failure(kJpeg8LibError);
  }
  jpeg_create_decompress(&d->cinfo);
  // Reads from the memory span; only the header is parsed, and no scanlines are decoded.
  JpegStreamSource(&d->cinfo, d->source, stream);
  jpeg_read_header(&d->cinfo, TRUE);
  header = {static_cast<int>(d->cinfo.image_width), static_cast<int>(d->cinfo.image_height),
            d->cinfo.num_components, static_cast<JpegColourSpace>(d->cinfo.jpeg_color_space),
            d->cinfo.data_precision};
  jpeg_destroy_decompress(&d->cinfo);
  return CodecStatus::success();
}

}  // namespace velmora::dicom
