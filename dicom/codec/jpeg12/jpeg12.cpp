// 12-bit JPEG glue over the IJG build with 12-bit samples. Its headers are wrapped in a namespace
// of their own and its symbols carry a prefix, so it lives beside libjpeg-turbo.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "core/message_sink.h"
#include "jpeg_codec.h"

namespace velmora::dicom {
namespace jpeg12 {
extern "C" {
#include <gdcmjpeg/12/jerror.h>
#include <gdcmjpeg/12/jpeglib.h>
}
#include "jpeg/jpeg_glue.inc"

// Per-thread snapshot of the arguments to SetJpegImage12, read by the next CompressJpeg12 on the
// same thread. `samples` is a non-owning span, so the caller's buffer must outlive that compress
// call.
struct RememberedImage {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> samples;
  // CompressJpeg12 rejects values outside 1 to 12. It also rejects any lowBit + bitsStored above
  // 16, since the stored bits must fit in the 16-bit sample.
  int bitsStored = 12;
  int lowBit = 0;  // bit of the sample that holds bit 0 of the stored value
};
// thread_local, so each thread pairs its own SetJpegImage12 with its own CompressJpeg12 and cannot
// see another thread's image.
thread_local RememberedImage image;

}  // namespace jpeg12

void SetJpegImage12(int width, int height, std::span<const uint8_t> samples, int bitsStored,
                    int lowBit) {
  jpeg12::image = {width, height, samples, bitsStored, lowBit};
}

CodecStatus CompressJpeg12(std::vector<uint8_t>& stream, int quality, bool forceBaseline) {
  using namespace jpeg12;
  const RememberedImage img = image;
  // Example: a 64 x 32 image needs at least 64 * 32 * 2 = 4096 bytes. bitsStored 12 with lowBit 4
  // ends at bit 16 and passes; lowBit 5 ends at bit 17 and fails.
  if (!ValidImageSize(img.width, img.height) || img.bitsStored < 1 || img.bitsStored > 12 ||
      img.lowBit < 0 || img.lowBit + img.bitsStored > 16 ||
      img.samples.size() < static_cast<size_t>(img.width) * img.height * 2) {
    // The stream is cleared on every failure, so callers never see stale or partial output.
    stream.clear();
    return CodecStatus::failure(kJpegCompressError);
  }
  // Keeps only the stored bits: bitsStored 12 gives 0x0FFF, bitsStored 10 gives 0x03FF.
  const auto mask = static_cast<uint16_t>((1u << img.bitsStored) - 1);
  const size_t rowBytes = static_cast<size_t>(img.width) * 2;

  auto c = std::make_unique<JpegCompressor>();
  // Trace level 3: every warning and trace message up to level 3 is shown.
  c->cinfo.err = JpegStdError(c->error, 3);
  // A fatal library error longjmps to c->error.jump, and setjmp then returns non-zero. The
  // compressor is destroyed and the partial stream dropped.
  if (setjmp(c->error.jump)) {
    jpeg_destroy_compress(&c->cinfo);
    stream.clear();
    return CodecStatus::failure(kJpegCompressError);
  }
  // The defaults of this build give data precision 12.
  StartCompress(*c, stream, img.width, img.height, 1, JCS_GRAYSCALE, quality, forceBaseline);
  jpeg_start_compress(&c->cinfo, TRUE);
  // A one-row scratch buffer from the image pool, released by jpeg_destroy_compress. Each row is
  // unpacked into it before it is written.
  JSAMPARRAY row = (*c->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c->cinfo),
                                                 JPOOL_IMAGE, c->cinfo.image_width, 1);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    const uint8_t* in = img.samples.data() + c->cinfo.next_scanline * rowBytes;
    for (JDIMENSION x = 0; x < c->cinfo.image_width; ++x) {
      const auto sample = static_cast<uint16_t>(in[2 * x] | (in[2 * x + 1] << 8));
      // Example: sample 0xF123 with lowBit 0 and 12 bits stored gives 0x123. The top nibble never
      // reaches the encoder.
      row[0][x] = static_cast<JSAMPLE>((sample >> img.lowBit) & mask);
    }
    jpeg_write_scanlines(&c->cinfo, row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  jpeg_destroy_compress(&c->cinfo);
  return CodecStatus::success();
}

CodecStatus DecodeJpeg12(std::span<const uint8_t> source, std::span<uint8_t> destination) {
  using namespace jpeg12;
  auto d = std::make_unique<JpegDecompressor>();
  d->cinfo.err = JpegStdError(d->error, 0);
  if (setjmp(d->error.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    return CodecStatus::failure(kJpeg12LibError);
  }
  // JDCT_FLOAT selects the floating-point inverse DCT. The 2 matches the two output bytes written
  // per sample in the loop below.
  if (!StartDecode(*d, source, JDCT_FLOAT, JCS_UNKNOWN, JCS_UNKNOWN, 2, destination.size()))
    return CodecStatus::failure(kJpeg12LibError);
  // Counts every component. A 3-component stream 16 wide gives 48 samples per row, or 96 output
  // bytes.
  const JDIMENSION samplesPerRow = d->cinfo.output_width * d->cinfo.output_components;
  // rec_outbuf_height is the library's preferred rows per read call. The max keeps at least one
  // row.
  const int batch = std::max(1, d->cinfo.rec_outbuf_height);
  JSAMPARRAY rows = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo),
                                                  JPOOL_IMAGE, samplesPerRow, batch);
  uint8_t* out = destination.data();
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    // May return fewer rows than asked, so only `got` rows are copied out.
    const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, static_cast<JDIMENSION>(batch));
    for (JDIMENSION r = 0; r < got; ++r) {
      // Samples leave as 16-bit little endian.
      for (JDIMENSION x = 0; x < samplesPerRow; ++x) {
        const auto sample = static_cast<uint16_t>(rows[r][x]);
        *out++ = static_cast<uint8_t>(sample & 0xFF);
        *out++ = static_cast<uint8_t>(sample >> 8);
      }
    }
  }
  // A failure from FinishDecode becomes the same error string as the setjmp path.
  if (!FinishDecode(*d)) return CodecStatus::failure(kJpeg12LibError);
  return CodecStatus::success();
}

}  // namespace velmora::dicom
