// Filters and the view export beside a copy of the same bytes in the same run: the ratios to
// memcpy are what to read (smooth, sharpen and median of a 512 x 512 frame, the BMP of a
// 1024 x 1024 view).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "viewer/core/bmp_file.h"
#include "viewer/core/image_export.h"
#include "viewer/core/region_filters.h"

namespace {

using namespace velmora::viewer;

constexpr int kSide = 512;
constexpr int kViewSide = 1024;

std::vector<std::uint8_t> ctFrame() {
  std::vector<std::uint8_t> bytes(std::size_t{kSide} * kSide * 2);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 4095);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const int v = value(random);
    bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return bytes;
}

void copyBytes(benchmark::State& state, std::size_t size) {
  const std::vector<std::uint8_t> src(size, 7);
  std::vector<std::uint8_t> dst(size);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), size);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The reference for the filters: the frame's 512 x 512 x 2 bytes.
void BM_Copy512x512x16(benchmark::State& state) {
  copyBytes(state, std::size_t{kSide} * kSide * 2);
}
BENCHMARK(BM_Copy512x512x16);

// The 12-bit frame; with `overlay`, bits 12..15 set around the values, which the filters read
// from and write back into their bits.
FilterFrame ctFilterFrame(std::vector<std::uint8_t>& frame, bool overlay) {
  frame = ctFrame();
  FilterFrame f{frame, kSide, kSide, 16, 1, 0, 12};
  if (overlay) {
    for (std::size_t i = 1; i < frame.size(); i += 2)
      frame[i] = static_cast<std::uint8_t>(frame[i] | ((i / 2 % 15 + 1) << 4));
    f.storedBits = 12;
    f.storedHighBit = 11;
  }
  return f;
}

// `filter(frame, rect)` over the whole frame, each iteration.
template <typename Filter>
void filterWhole(benchmark::State& state, const FilterFrame& f, Filter filter) {
  const ImageRect whole{0, 0, kSide - 1, kSide - 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter(f, whole));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes.size()));
}

// Arg 0: plain 12-bit samples; arg 1: overlay bits around them. Goal: arg 1 at most 1.5 x arg 0.
void BM_Smooth512x512x16(benchmark::State& state) {
  std::vector<std::uint8_t> frame;
  const FilterFrame f = ctFilterFrame(frame, state.range(0) != 0);
  filterWhole(state, f, [](const FilterFrame& g, ImageRect r) { return smoothFrame(g, r, 1); });
}
BENCHMARK(BM_Smooth512x512x16)->Arg(0)->Arg(1);

// The same for bytes: arg 0 plain, arg 1 a 6-bit value under two overlay bits.
void BM_Smooth512x512x8(benchmark::State& state) {
  std::vector<std::uint8_t> frame(std::size_t{kSide} * kSide);
  std::mt19937 random(7);
  for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(random() & 0x3F);
  FilterFrame f{frame, kSide, kSide, 8, 1, 0, 8};
  if (state.range(0) != 0) {
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<std::uint8_t>(frame[i] | ((i % 3 + 1) << 6));
    f.bitsStored = 6;
    f.storedBits = 6;
    f.storedHighBit = 5;
  }
  filterWhole(state, f, [](const FilterFrame& g, ImageRect r) { return smoothFrame(g, r, 1); });
}
BENCHMARK(BM_Smooth512x512x8)->Arg(0)->Arg(1);

// Factor 1; arg 0 plain, 1 overlay bits around the values.
void BM_Sharpen512x512x16(benchmark::State& state) {
  std::vector<std::uint8_t> frame;
  const FilterFrame f = ctFilterFrame(frame, state.range(0) != 0);
  filterWhole(state, f, [](const FilterFrame& g, ImageRect r) { return sharpenFrame(g, r, 1); });
}
BENCHMARK(BM_Sharpen512x512x16)->Arg(0)->Arg(1);

// Args: 1 cross, 2 box (3 x 3); 0 plain, 1 overlay bits around the values.
void BM_Median512x512x16(benchmark::State& state) {
  std::vector<std::uint8_t> frame;
  const FilterFrame f = ctFilterFrame(frame, state.range(1) != 0);
  const int mode = static_cast<int>(state.range(0));
  filterWhole(state, f,
              [mode](const FilterFrame& g, ImageRect r) { return medianFrame(g, r, mode, 1); });
}
BENCHMARK(BM_Median512x512x16)->ArgsProduct({{kMedianCross, kMedianBox}, {0, 1}});

// The reference for the view export: the view picture's 1024 x 1024 x 4 bytes.
void BM_Copy1024x1024x32(benchmark::State& state) {
  copyBytes(state, std::size_t{kViewSide} * kViewSide * 4);
}
BENCHMARK(BM_Copy1024x1024x32);

// SaveAsBmp of the view without the file system: the widget's RGB32 picture (a gray image with
// a few coloured shape pixels) back to 8-bit palette indices, then the BMP bytes.
void BM_SaveAsBmpView1024(benchmark::State& state) {
  std::vector<std::uint32_t> view(std::size_t{kViewSide} * kViewSide);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < view.size(); ++i) {
    const std::uint32_t g = random() & 0xFF;
    view[i] = (i % 997 == 0) ? 0xFFFFFF00u : 0xFF000000u | (g << 16) | (g << 8) | g;
  }
  const Palette gray = grayPalette();
  for (auto _ : state) {
    ViewImage bitmap = viewBitmapFromRgb32(view, kViewSide, kViewSide, kViewSide, 1, gray);
    std::vector<std::uint8_t> bmp = EncodeBmp(bitmap.plane(), gray);
    benchmark::DoNotOptimize(bmp.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(view.size() * 4));
}
BENCHMARK(BM_SaveAsBmpView1024);

}  // namespace
