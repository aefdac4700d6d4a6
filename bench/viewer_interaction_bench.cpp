// The magnifier glass and the frame transforms against memcpy of the same bytes, in one run:
// a glass move (picture made and resampled, old area restored) over a 2048 x 2048 image with a
// 256 x 256 glass at zoom 4 (target: within 1 ms median), and a full-frame transform of a
// 2048 x 2048 16-bit frame (target: no worse than 4x memcpy).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "viewer/core/frame_transforms.h"
#include "viewer/core/mag_glass.h"

namespace velmora::viewer {
namespace {

constexpr int kSide = 2048;

std::vector<std::uint8_t> frame16() {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(kSide) * kSide * 2);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 31);
  return f;
}

void GlassMove(benchmark::State& state) {
  const std::vector<std::uint8_t> pixels = frame16();
  FrameView frame;
  frame.bytes = pixels;
  frame.columns = kSide;
  frame.rows = kSide;
  frame.bitsAllocated = 16;
  TMagGlass glass;
  glass.Zoom = 4.0;
  glass.Width = 256;
  glass.Height = 256;
  ViewLook look;
  look.window = {4096, 2048};
  ViewImage screen;
  screen.resize(1024, 1024, 1);
  int x = 100;
  for (auto _ : state) {
    // Restore the old area from the composed picture, then the new glass.
    const ScreenRect old = glassRect(glass);
    for (int row = std::max(old.top, 0); row < std::min(old.bottom, screen.height()); ++row)
      std::memset(screen.bytes().data() + row * screen.stride() + std::max(old.left, 0), 0,
                  static_cast<std::size_t>(
                      std::max(std::min(old.right, screen.width()) - std::max(old.left, 0), 0)));
    placeGlass(glass, x, 500, 0.5, 0, 0, 0, 0);
    benchmark::DoNotOptimize(MagMakeImage(glass, frame, 0.5, look));
    x = x >= 900 ? 100 : x + 7;
  }
}
BENCHMARK(GlassMove)->Unit(benchmark::kMicrosecond);

void Transform16(benchmark::State& state) {
  std::vector<std::uint8_t> pixels = frame16();
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    switch (kind) {
      case 0:
        FlipFramesH(pixels, 16, 1, kSide, kSide, 1, false);
        break;
      case 1:
        FlipFramesV(pixels, 16, 1, kSide, kSide, 1, false);
        break;
      case 2:
        RotateFrames180(pixels, 16, 1, kSide, kSide, 1, false);
        break;
      case 3:
        RotateFramesCW90(pixels, 16, 1, kSide, kSide, 1, false);
        break;
      default:
        RotateFramesCCW90(pixels, 16, 1, kSide, kSide, 1, false);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
// 0 FlipH, 1 FlipV, 2 CW180, 3 CW90, 4 CCW90.
BENCHMARK(Transform16)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void MemcpyFrame16(benchmark::State& state) {
  const std::vector<std::uint8_t> source = frame16();
  std::vector<std::uint8_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(MemcpyFrame16)->Unit(benchmark::kMillisecond);

void MemcpyGlass(benchmark::State& state) {
  const std::vector<std::uint8_t> source(256 * 256 * 2, 7);
  std::vector<std::uint8_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MemcpyGlass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora::viewer
