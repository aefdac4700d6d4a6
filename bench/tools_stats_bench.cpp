// Ellipse statistics of a 1000 x 1000 box on a 2048 x 2048 16-bit frame, beside a plain sum over
// the same pixels; the statistics should stay within three times the sum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/core/region_stats.h"

namespace {

using velmora::tools::TBox;
using velmora::tools::TGlbParam;

constexpr int kSize = 2048;

struct Fixture {
  std::vector<std::uint8_t> bytes;
  TGlbParam p;
  TBox box;
  // Per row the first and last column inside the ellipse, for the plain sum.
  std::vector<std::pair<int, int>> runs;

  Fixture() : bytes(std::size_t(kSize) * kSize * 2) {
    std::mt19937 rng(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    p.Pixels = bytes.data();
    p.PixelBytes = bytes.size();
    p.Columns = p.Rows = kSize;
    p.BitsAllocated = 16;
    p.PixelRepresentation = 1;
    p.RescaleSlope = 1;
    p.RescaleIntercept = -1024;
    box.X1 = 500.3, box.Y1 = 600.7, box.X2 = 1500.3, box.Y2 = 1600.7;
    const double a = 500, b = 500, cx = 1000.3, cy = 1100.7;
    for (int r = 601; r <= 1600; ++r) {
      const double dy = (r - cy) / b;
      const double half = dy * dy < 1 ? a * std::sqrt(1 - dy * dy) : -1;
      if (half < 0) continue;
      runs.emplace_back(static_cast<int>(std::ceil(cx - half)), static_cast<int>(cx + half));
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EllipseStats(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto t = velmora::tools::ellipseStats(f.box, f.p, {});
    benchmark::DoNotOptimize(t);
  }
}

void BM_PlainSumSamePixels(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::int64_t sum = 0;
    int r = 601;
    for (const auto& [c0, c1] : f.runs) {
      const auto* row =
          reinterpret_cast<const std::int16_t*>(f.bytes.data()) + std::size_t(r) * kSize;
      for (int c = c0; c <= c1; ++c) sum += row[c];
      ++r;
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_EllipseStats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSumSamePixels)->Unit(benchmark::kMicrosecond);

}  // namespace
