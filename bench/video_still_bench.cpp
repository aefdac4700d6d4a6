// The still path of the capture window (frame copy, temp.bmp written and read back, cut from
// 768 x 576 to 640 x 480, JPEG) beside libjpeg-turbo encoding the same 640 x 480 picture alone.
// BM_StillPath goes through the disk (temp.bmp in the temporary folder), BM_StillPathInMemory
// keeps temp.bmp in memory: the code's own cost. Both reuse the window's still buffers. Run each
// benchmark in a process of its own (--benchmark_filter=NAME$): what one leaves in the heap
// would otherwise spare the next the page faults of its first allocations. Goal: in memory at
// most 1.5 times the encoding alone, through the disk at most 3 times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

// clang-format off: libjpeg needs size_t and FILE declared before its headers.
#include <jpeglib.h>
// clang-format on

#include "core/crop_rect.h"
#include "core/image_files.h"

namespace {

using velmora::video::Frame;

Frame videoLikeFrame() {
  Frame frame;
  frame.width = 768;
  frame.height = 576;
  frame.rgb.resize(768 * 576 * 3);
  std::mt19937 noise(7);
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 768; ++x) {
      uint8_t* p = frame.pixel(x, y);
      int n = int(noise() % 9) - 4;
      p[0] = uint8_t(std::clamp(128 + 100 * (x - 384) / 384 + n, 0, 255));
      p[1] = uint8_t(std::clamp(90 + 80 * (y - 288) / 288 + n, 0, 255));
      p[2] = uint8_t(std::clamp(60 + ((x / 40 + y / 40) % 2) * 60 + n, 0, 255));
    }
  return frame;
}

void BM_StillPath(benchmark::State& state) {
  const Frame latest = videoLikeFrame();
  const std::string temp =
      (std::filesystem::temp_directory_path() / "velmora-bench-temp.bmp").string();
  const velmora::video::CropRect rect{50, 64, 640, 480};
  velmora::video::StillBuffers buffers;
  for (auto _ : state) {
    Frame grabbed = latest;
    velmora::video::writeBmpFile(temp, grabbed);
    std::span<const uint8_t> jpeg = buffers.encodeJpeg(buffers.cutBmpFile(temp, rect));
    benchmark::DoNotOptimize(jpeg.data());
  }
  std::filesystem::remove(temp);
}
BENCHMARK(BM_StillPath)->Unit(benchmark::kMillisecond);

// The same path with temp.bmp kept in memory: the code's own cost, without the disk.
void BM_StillPathInMemory(benchmark::State& state) {
  const Frame latest = videoLikeFrame();
  const velmora::video::CropRect rect{50, 64, 640, 480};
  velmora::video::StillBuffers buffers;
  std::vector<uint8_t> bmp;
  for (auto _ : state) {
    Frame grabbed = latest;
    velmora::video::encodeBmpInto(grabbed, bmp);
    std::span<const uint8_t> jpeg = buffers.encodeJpeg(buffers.cutBmp(bmp, rect));
    benchmark::DoNotOptimize(jpeg.data());
  }
}
BENCHMARK(BM_StillPathInMemory)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboAlone(benchmark::State& state) {
  const Frame cut = velmora::video::cropFrame(videoLikeFrame(), {50, 64, 640, 480});
  for (auto _ : state) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 640;
    info.image_height = 480;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(cut.pixel(0, info.next_scanline));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  }
}
BENCHMARK(BM_LibjpegTurboAlone)->Unit(benchmark::kMillisecond);

}  // namespace
