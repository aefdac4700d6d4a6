// Decode throughput of the pixel codecs beside other decoders of the same streams: 8-bit JPEG
// beside libjpeg-turbo used directly; 12-bit JPEG beside DCMTK's 12-bit IJG decoder (libjpeg-turbo
// 2.1 has no 12-bit decoder, and the two libjpeg headers cannot share one unit); RLE beside
// DCMTK's RLE decoder.

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

// clang-format off: libjpeg needs size_t and FILE declared before its headers.
#include <jpeglib.h>
// clang-format on

#include "core/message_sink.h"
#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcrledec.h"
#include "dcmtk/dcmjpeg/djcparam.h"
#include "dcmtk/dcmjpeg/djdijg12.h"
#include "dicom_rle.h"
#include "jpeg_codec.h"

namespace velmora::dicom::bench {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSize = 512;

// A smooth body with an edge and sensor noise, like a radiograph.
Bytes testImage(int bytesPerSample, int maxValue, int noise) {
  std::mt19937 random(3);
  Bytes out(static_cast<size_t>(kSize) * kSize * bytesPerSample);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - kSize / 2.0;
      const double dy = y - kSize / 2.0;
      double v = (dx * dx + dy * dy < 200.0 * 200.0) ? 0.6 - (dx * dx + dy * dy) / 200000.0 : 0.05;
      int value = static_cast<int>(v * maxValue);
      if (noise) value += static_cast<int>(random() % (2 * noise + 1)) - noise;
      value = std::clamp(value, 0, maxValue);
      const size_t at = (static_cast<size_t>(y) * kSize + x) * bytesPerSample;
      for (int b = 0; b < bytesPerSample; ++b) out[at + b] = static_cast<uint8_t>(value >> (8 * b));
    }
  return out;
}

const Bytes& jpeg8Stream() {
  static const Bytes stream = [] {
    const Bytes image = testImage(1, 255, 3);
    Bytes s;
    SetJpegImage8(kSize, kSize, image);
    if (!CompressJpeg8(s, 90, true, JpegColourSpace::Grayscale, 1)) std::abort();
    return s;
  }();
  return stream;
}

const Bytes& jpeg12Stream() {
  static const Bytes stream = [] {
    const Bytes image = testImage(2, 4095, 20);
    Bytes s;
    SetJpegImage12(kSize, kSize, image);
    if (!CompressJpeg12(s, 90, true)) std::abort();
    return s;
  }();
  return stream;
}

const Bytes& rleFragment() {
  static const Bytes fragment = [] {
    const Bytes image = testImage(2, 4095, 0);
    Bytes f;
    if (!EncodeRle(image, f, kSize, 16, kSize)) std::abort();
    return f;
  }();
  return fragment;
}

void BM_DecodeJpeg8(benchmark::State& state) {
  const Bytes& stream = jpeg8Stream();
  Bytes frame(static_cast<size_t>(kSize) * kSize);
  for (auto _ : state) {
    if (!DecodeJpeg8(stream, frame, JpegColourSpace::Grayscale)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_DecodeJpeg8);

// libjpeg-turbo on its own: memory source, same DCT method, all rows at once.
void BM_TurboDecode8(benchmark::State& state) {
  const Bytes& stream = jpeg8Stream();
  Bytes frame(static_cast<size_t>(kSize) * kSize);
  std::vector<JSAMPROW> rows(kSize);
  for (int y = 0; y < kSize; ++y) rows[y] = frame.data() + static_cast<size_t>(y) * kSize;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height)
      jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                          cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_TurboDecode8);

void BM_DecodeJpeg12(benchmark::State& state) {
  const Bytes& stream = jpeg12Stream();
  Bytes frame(static_cast<size_t>(kSize) * kSize * 2);
  for (auto _ : state) {
    if (!DecodeJpeg12(stream, frame)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_DecodeJpeg12);

// DCMTK's 12-bit decoder (IJG 6b with 12-bit samples) on the same stream.
void BM_DcmtkDecode12(benchmark::State& state) {
  Bytes stream = jpeg12Stream();
  Bytes frame(static_cast<size_t>(kSize) * kSize * 2);
  const DJCodecParameter parameters(ECC_monochrome, EDC_never, EUC_never, EPC_default);
  for (auto _ : state) {
    DJDecompressIJG12Bit decoder(parameters, OFFalse);
    if (decoder.init().bad() ||
        decoder
            .decode(stream.data(), static_cast<Uint32>(stream.size()), frame.data(),
                    static_cast<Uint32>(frame.size()), OFFalse)
            .bad())
      state.SkipWithError("dcmtk decode");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_DcmtkDecode12);

void BM_DecodeRle(benchmark::State& state) {
  const Bytes& fragment = rleFragment();
  Bytes frame(static_cast<size_t>(kSize) * kSize * 2);
  for (auto _ : state) {
    if (!DecodeRle(fragment, frame, kSize, 16, kSize)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_DecodeRle);

// DCMTK's RLE codec path for one frame: its PackBits decoder over each segment into a plane,
// then the plane spread into the frame (high bytes first), as its codec does.
void BM_DcmtkRleDecode(benchmark::State& state) {
  Bytes fragment = rleFragment();
  const size_t plane = static_cast<size_t>(kSize) * kSize;
  Bytes frame(plane * 2);
  auto offset = [&](size_t k) {
    const uint8_t* p = fragment.data() + 4 + 4 * k;
    return size_t{p[0]} | size_t{p[1]} << 8 | size_t{p[2]} << 16 | size_t{p[3]} << 24;
  };
  for (auto _ : state) {
    DcmRLEDecoder decoder(plane);
    for (size_t k = 0; k < 2; ++k) {
      decoder.clear();
      const size_t begin = offset(k);
      const size_t end = k == 0 ? offset(1) : fragment.size();
      decoder.decompress(fragment.data() + begin, end - begin);
      if (decoder.fail() || decoder.size() != plane) state.SkipWithError("dcmtk decode");
      const auto* in = static_cast<const uint8_t*>(decoder.getOutputBuffer());
      uint8_t* out = frame.data() + (1 - k);
      for (size_t i = 0; i < plane; ++i) out[2 * i] = in[i];
    }
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_DcmtkRleDecode);

}  // namespace
}  // namespace velmora::dicom::bench
