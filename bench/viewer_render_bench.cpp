#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "viewer/core/colour_palette.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/resample.h"
#include "viewer/core/view_render.h"

namespace {

using namespace velmora::viewer;

constexpr int kSide = 512;

std::vector<std::uint8_t> ctFrame(int side) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * 2);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 4095);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const int v = value(random);
    bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return bytes;
}

// The reference: copying the 512 x 512 x 2 bytes of the frame.
void BM_Copy512x512x16(benchmark::State& state) {
  const auto src = ctFrame(kSide);
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_Copy512x512x16);

// Renders the whole frame through a window into an 8-bit picture. Arg 0: the table is kept
// between renders (same window); arg 1: the window alternates, so every render rebuilds the
// 131071-entry table as well.
void BM_Render512x512x16(benchmark::State& state) {
  const auto src = ctFrame(kSide);
  ViewImage view;
  view.resize(kSide, kSide, 1);
  GrayRenderArgs args;
  args.source = {src, kSide, kSide, 16, 1, 0, false};
  args.regionColumns = kSide;
  args.regionRows = kSide;
  args.destination = view.plane();
  GrayLut lut;
  const bool rebuild = state.range(0) != 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    args.window = {400.0, (rebuild && (n++ & 1)) ? 1065.0 : 1064.0};
    benchmark::DoNotOptimize(RenderGrayImage(args, lut));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_Render512x512x16)->Arg(0)->Arg(1);

// The same 12-bit frame rendered as it is (arg 0), with overlay bits 12..15 set in every sample
// (arg 1), and with the value moved up to high bit 15 (arg 2): the frames with bits outside the
// value take it out of each sample first. Goal: at most 1.5 x arg 0.
void BM_RenderStoredBits512x512x16(benchmark::State& state) {
  auto src = ctFrame(kSide);
  const int layout = static_cast<int>(state.range(0));
  for (std::size_t i = 0; i < src.size(); i += 2) {
    auto v = static_cast<std::uint16_t>(src[i] | (src[i + 1] << 8));
    if (layout == 1) v |= static_cast<std::uint16_t>((i / 2 % 15 + 1) << 12);
    if (layout == 2) v = static_cast<std::uint16_t>(v << 4 | (i / 2 % 16));
    src[i] = static_cast<std::uint8_t>(v & 0xFF);
    src[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  ViewImage view;
  view.resize(kSide, kSide, 1);
  GrayRenderArgs args;
  args.source = {src, kSide, kSide, 16, 1, 0, false};
  if (layout != 0) {
    args.source.bitsStored = 12;
    args.source.highBit = layout == 1 ? 11 : 15;
  }
  args.regionColumns = kSide;
  args.regionRows = kSide;
  args.destination = view.plane();
  args.window = {400.0, 1064.0};
  GrayLut lut;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderGrayImage(args, lut));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_RenderStoredBits512x512x16)->Arg(0)->Arg(1)->Arg(2);

// One 512 x 512 frame of each layout the viewer shows, paired with a memcpy of the same frame
// bytes (BM_CopyLayout with the same argument); the ratio of the two is the figure to watch.
enum Layout {
  kGray8,
  kGray16,
  kGray16Signed,
  kGray16Masked,
  kRgb,
  kRgbPlanar,
  kYbrFull,
  kYbrPartial,
  kPalette8,
  kLayoutCount
};

struct LayoutFrame {
  std::vector<std::uint8_t> bytes;
  FrameView view;
  ColourPalette palette;
};

LayoutFrame layoutFrame(int layout) {
  LayoutFrame f;
  const bool wide = layout >= kGray16 && layout <= kGray16Masked;
  const bool colour = layout >= kRgb && layout <= kYbrPartial;
  if (wide) {
    f.bytes = ctFrame(kSide);
  } else {
    f.bytes.resize(static_cast<std::size_t>(kSide) * kSide * (colour ? 3 : 1));
    std::mt19937 random(11);
    for (auto& b : f.bytes) b = static_cast<std::uint8_t>(random());
  }
  f.view = {f.bytes, kSide, kSide, wide ? 16 : 8, colour ? 3 : 1, 0, false};
  if (layout == kGray16Signed) f.view.pixelRepresentation = 1;
  if (layout == kGray16Masked) {
    f.view.bitsStored = 12;
    f.view.highBit = 15;
  }
  f.view.planar = layout == kRgbPlanar;
  if (layout == kYbrFull) f.view.colour = velmora::dicom::ColourSamples::YbrFull;
  if (layout == kYbrPartial) f.view.colour = velmora::dicom::ColourSamples::YbrPartial;
  if (layout == kPalette8) {
    f.palette.bgr.resize(3 * 256);
    for (std::size_t i = 0; i < f.palette.bgr.size(); ++i)
      f.palette.bgr[i] = static_cast<std::uint8_t>(i * 7);
  }
  return f;
}

void BM_CopyLayout(benchmark::State& state) {
  const LayoutFrame f = layoutFrame(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> dst(f.bytes.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), f.bytes.data(), f.bytes.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes.size()));
}
BENCHMARK(BM_CopyLayout)->DenseRange(0, kLayoutCount - 1);

// A PALETTE COLOR frame holds one byte a pixel and its picture three: BM_CopyLayout/8 copies the
// indices, this copies a picture of the frame's size, the second figure for BM_RenderLayout/8.
void BM_CopyPalettePicture(benchmark::State& state) {
  std::vector<std::uint8_t> src(static_cast<std::size_t>(kSide) * kSide * 3, 0x5A);
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_CopyPalettePicture);

// The whole frame rendered into the picture the user sees, the window kept.
void BM_RenderLayout(benchmark::State& state) {
  const int layout = static_cast<int>(state.range(0));
  const LayoutFrame f = layoutFrame(layout);
  ViewImage view;
  view.resize(kSide, kSide, f.view.samplesPerPixel == 3 || layout == kPalette8 ? 3 : 1);
  GrayRenderArgs args;
  args.source = f.view;
  args.regionColumns = kSide;
  args.regionRows = kSide;
  args.destination = view.plane();
  args.window = f.view.bitsAllocated == 16 ? GrayWindow{400.0, 1064.0} : kByteWindow;
  if (layout == kPalette8) args.colours = &f.palette;
  GrayLut lut;
  for (auto _ : state) {
    if (!RenderGrayImage(args, lut)) state.SkipWithError("render refused");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes.size()));
}
BENCHMARK(BM_RenderLayout)->DenseRange(0, kLayoutCount - 1);

// Building the table alone, for a narrow (CT soft tissue) and a full 16-bit window.
void BM_BuildLut(benchmark::State& state) {
  GrayLut lut;
  const double width = static_cast<double>(state.range(0));
  std::int64_t n = 0;
  for (auto _ : state) {
    lut.build({width, (n++ & 1) ? 32767.0 : 32768.0}, false, false);
    benchmark::DoNotOptimize(lut[0]);
  }
}
BENCHMARK(BM_BuildLut)->Arg(400)->Arg(65535);

// Zoom to fit: a 2048 x 2048 16-bit frame resampled to 800 x 800 stored samples.
void BM_Fit2048To800(benchmark::State& state) {
  const auto src = ctFrame(2048);
  std::vector<std::uint8_t> dst(800 * 800 * 2);
  ResampleArgs a;
  a.source = src;
  a.sourceWidth = 2048;
  a.sourceRows = 2048;
  a.destination = dst;
  a.destinationWidth = 800;
  a.destinationHeight = 800;
  a.columns = 800;
  a.rows = 800;
  a.zoomX = a.zoomY = 800.0 / 2048.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResampleNearest16(a));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Fit2048To800)->Unit(benchmark::kMillisecond);

// The whole fit view of the control: geometry, resampling and windowing into an 801 x 801
// screen picture.
void BM_FitView2048(benchmark::State& state) {
  const auto src = ctFrame(2048);
  const FrameView frame{src, 2048, 2048, 16, 1, 0, false};
  const ClientSize client{801, 801};
  ViewPixels pixels;
  for (auto _ : state) {
    ViewGeometry g;
    g.Zoom = *fitZoom(2048, 2048, client);
    centreViewGeometry(g, 2048, 2048, client);
    buildViewGeometry(g, 2048, 2048, client);
    prepareViewPixels(frame, g, client, pixels);
    benchmark::DoNotOptimize(renderViewPixels(frame, g, {{400, 1064}, false, false}, pixels));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FitView2048)->Unit(benchmark::kMillisecond);

}  // namespace
