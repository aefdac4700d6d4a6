/*
 * Checks that prepareViewPixels and renderViewPixels place at each view pixel the source sample
 * picked by a 16.16 fixed-point step over the geometry, across native, reduced and enlarged zooms
 * with and without cropping. It also covers three-sample and inverted grey frames, refuses frames
 * too short for their size, and requires pixels kept between renders to give the same bytes as
 * fresh ones through a chain of changes to the frame and the look.
 */
#include "viewer/core/view_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::viewer {
namespace {

// 16-bit frame with value 100 x row + column, so the stored unit window 256 / 127 shows
// value + 2 for small values.
std::vector<std::uint8_t> frame16(int w, int h) {
  // Samples are stored low byte first. For the 10x8 frame used below the largest value is 79, so
  // the high byte stays 0.
  std::vector<std::uint8_t> v;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int value = 10 * y + x;
      v.push_back(static_cast<std::uint8_t>(value & 0xFF));
      v.push_back(static_cast<std::uint8_t>(value >> 8));
    }
  }
  return v;
}

// This follows a load: the geometry is centred, then rebuilt. The build result is ignored because
// the callers pass valid sizes.
ViewGeometry placed(int columns, int rows, ClientSize client, double zoom) {
  ViewGeometry g;
  g.Zoom = zoom;
  centreViewGeometry(g, columns, rows, client);
  buildViewGeometry(g, columns, rows, client);
  return g;
}

// Expected screen pixel from the 16.16 mapping: the source index of view pixel j is
// (Trunc(origin x 65536) + j x step) >> 16, origin taken inside the enlarged part when Zoom > 1.
int fixedIndex(double origin, int start, double zoom, int j) {
  // The step is 1/zoom in 16.16 form, with the integer and fraction parts converted separately and
  // the fraction truncated. At zoom 3 the step is 21845, so view pixel 3 gives 65535 >> 16 = 0 and
  // pixel 4 gives 87380 >> 16 = 1: four view pixels show source pixel 0.
  const double inverse = 1.0 / zoom;
  const auto step =
      static_cast<std::int64_t>(inverse) * 65536 +
      static_cast<std::int64_t>((inverse - static_cast<std::int64_t>(inverse)) * 65536);
  // The origin is taken relative to `start`, so an enlarged view indexes the enlarged part while
  // other views index the whole frame with start 0.
  const auto first = static_cast<std::int64_t>((origin - start) * 65536);
  return start + static_cast<int>((first + j * step) >> 16);
}

int expectedAt(const ViewGeometry& g, int j, int i) {
  const bool enlarged = g.Zoom > 1.0;
  const int x = fixedIndex(g.OriginX, enlarged ? g.SrcLeft : 0, g.Zoom, j);
  const int y = fixedIndex(g.OriginY, enlarged ? g.SrcTop : 0, g.Zoom, i);
  // The result is the frame16 value at the chosen pixel, plus the 2 that the window in these tests
  // adds.
  return 10 * y + x + 2;
}

struct RenderCase {
  const char* name;
  ClientSize client;
  double zoom;
};

class ViewRenderTable : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ViewRenderTable, ScreenFollowsMappingInsideTheView) {
  const RenderCase& c = GetParam();
  const auto bytes = frame16(10, 8);
  const FrameView frame{bytes, 10, 8, 16, 1, 0, false};
  const ViewGeometry g = placed(10, 8, c.client, c.zoom);
  ViewPixels pixels;
  ASSERT_TRUE(prepareViewPixels(frame, g, c.client, pixels));
  ASSERT_TRUE(renderViewPixels(frame, g, {{256, 127}, false, false}, pixels));
  ASSERT_EQ(pixels.screen.width(), c.client.width);
  ASSERT_EQ(pixels.screen.height(), c.client.height);
  // Everything outside the view rectangle is overwritten with 0, so the loop below checks only the
  // image area. The corner check after the loop confirms the fill stayed outside the view.
  FillOutsideImage(pixels.screen.plane(), g.ViewLeft, g.ViewTop, g.ViewWidth, g.ViewHeight, 0);
  for (int i = 0; i < g.ViewHeight; ++i) {
    for (int j = 0; j < g.ViewWidth; ++j) {
      ASSERT_EQ(pixels.screen.plane().row(g.ViewTop + i)[g.ViewLeft + j], expectedAt(g, j, i))
          << j << "," << i;
    }
  }
  EXPECT_EQ(pixels.screen.plane().row(0)[0],
            g.ViewLeft == 0 && g.ViewTop == 0 ? expectedAt(g, 0, 0) : 0);
}

// Ten by eight is centred in 20x20 at zoom 1 and 0.5. At zoom 0.7, 7 columns overflow a width of
// 4. At zoom 3 the 30x24 image sits in 40x40 at (5, 8). In the last case centring takes the
// whole-image branch because 30 > 30 fails, while building takes the filling branch because 30 >=
// 30 holds; both must give the same pixels.
INSTANTIATE_TEST_SUITE_P(Cases, ViewRenderTable,
                         ::testing::Values(RenderCase{"Native", {20, 20}, 1.0},
                                           RenderCase{"Reduced", {20, 20}, 0.5},
                                           RenderCase{"ReducedCropped", {4, 3}, 0.7},
                                           RenderCase{"EnlargedCentred", {40, 40}, 3.0},
                                           RenderCase{"EnlargedCropped", {15, 11}, 2.5},
                                           RenderCase{"EnlargedFillsHeightExactly", {30, 24}, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pixel's three samples come out in reverse order, each 2 higher. The grey case turns 0 into
// 253 and 255 into 1 with both monochrome1 and paletteActive set.
TEST(ViewRender, RgbAndMonochrome1AndPalette) {
  const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60};
  const FrameView frame{rgb, 2, 1, 8, 3, 0, false};
  const ViewGeometry g = placed(2, 1, {2, 1}, 1.0);
  ViewPixels pixels;
  ASSERT_TRUE(prepareViewPixels(frame, g, {2, 1}, pixels));
  ASSERT_TRUE(renderViewPixels(frame, g, {kByteWindow, false, false}, pixels));
  EXPECT_EQ(pixels.screen.samplesPerPixel(), 3);
  const std::uint8_t* row = pixels.screen.plane().row(0);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 6),
            (std::vector<std::uint8_t>{32, 22, 12, 62, 52, 42}));

  const std::vector<std::uint8_t> gray{0, 255};
  const FrameView grayFrame{gray, 2, 1, 8, 1, 0, false};
  ASSERT_TRUE(prepareViewPixels(grayFrame, g, {2, 1}, pixels));
  ASSERT_TRUE(renderViewPixels(grayFrame, g, {kByteWindow, true, true}, pixels));
  EXPECT_EQ(pixels.screen.plane().row(0)[0], 253);
  EXPECT_EQ(pixels.screen.plane().row(0)[1], 1);
}

// Four by four samples of 8 bits need 16 bytes but only 10 are given, so both calls must refuse.
TEST(ViewRender, RejectsInvalidFrame) {
  const std::vector<std::uint8_t> bytes(10);
  const FrameView shortFrame{bytes, 4, 4, 8, 1, 0, false};
  const ViewGeometry g = placed(4, 4, {8, 8}, 1.0);
  ViewPixels pixels;
  EXPECT_FALSE(prepareViewPixels(shortFrame, g, {8, 8}, pixels));
  EXPECT_FALSE(renderViewPixels(shortFrame, g, {}, pixels));
}

// The control keeps its pixels (and the table in them) from render to render. Through a run of
// window drags, frames, operations on the frame's values and changes of look, every picture is
// the one a render from nothing gives.
TEST(ViewRender, KeptPixelsRenderAsFreshOnesThroughEveryChange) {
  constexpr int kColumns = 70;
  constexpr int kRows = 9;
  // Values over the whole 16-bit range, both ends included.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kColumns) * kRows * 2);
  const auto fill = [&](int seed) {
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
      // The first two samples are fixed at 0 and 65535; the rest wrap through uint16 to cover the
      // range.
      const auto v = static_cast<std::uint16_t>(i == 0 ? 0 : i == 1 ? 65535 : i * 977 + seed);
      bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  };
  fill(0);
  LookupTable voiTable{-10, 12, {0, 300, 900, 2000, 4095}};
  auto modality = std::make_shared<dicom::ModalityLut>();
  modality->bits = 16;
  modality->firstMapped = -100;
  for (int i = 0; i < 65536; ++i)
    modality->entries.push_back(static_cast<std::uint16_t>(i / 16));  // 0..4095
  struct Step {
    const char* name;
    std::function<void(FrameView&, ViewLook&)> change;
  };
  // The steps are cumulative: each one changes the frame or look left by the previous step. Some
  // steps change bytes, table entries or the shared modality entries in place while their
  // addresses stay the same, so kept pixels must not reuse results built from the old contents.
  const Step steps[] = {
      {"first", [](FrameView&, ViewLook&) {}},
      {"drag",
       [](FrameView&, ViewLook& l) {
         l.window = {400, 1065};
       }},
      {"width 1",
       [](FrameView&, ViewLook& l) {
         l.window = {1, 30000};
       }},
      {"width 0",
       [](FrameView&, ViewLook& l) {
         l.window = {0, 30000};
       }},
      {"huge width",
       [](FrameView&, ViewLook& l) {
         l.window = {1e12, 0};
       }},
      {"centre at the top",
       [](FrameView&, ViewLook& l) {
         l.window = {500, 65535};
       }},
      {"centre at the bottom",
       [](FrameView&, ViewLook& l) {
         l.window = {500, -65535};
       }},
      {"monochrome1", [](FrameView&, ViewLook& l) { l.monochrome1 = true; }},
      {"palette active", [](FrameView&, ViewLook& l) { l.paletteActive = true; }},
      {"values changed in place", [&](FrameView&, ViewLook&) { fill(12345); }},
      {"signed",
       [](FrameView& f, ViewLook& l) {
         f.pixelRepresentation = 1;
         l.window = {3000, -200};
       }},
      {"12 of 16 bits",
       [](FrameView& f, ViewLook&) {
         f.bitsStored = 12;
         f.highBit = 11;
       }},
      {"sigmoid", [](FrameView&, ViewLook& l) { l.voi.function = VoiFunction::Sigmoid; }},
      {"sigmoid drag",
       [](FrameView&, ViewLook& l) {
         l.window = {2500, -150};
       }},
      {"linear exact", [](FrameView&, ViewLook& l) { l.voi.function = VoiFunction::LinearExact; }},
      {"voi table",
       [&](FrameView&, ViewLook& l) {
         l.voi.function = VoiFunction::Linear;
         l.voi.table = &voiTable;
       }},
      {"voi table changed", [&](FrameView&, ViewLook&) { voiTable.entries[2] = 3500; }},
      {"plain window again", [](FrameView&, ViewLook& l) { l.voi.table = nullptr; }},
      {"unsigned whole samples",
       [](FrameView& f, ViewLook& l) {
         // The frame is reset to unsigned whole 16-bit samples, undoing the signed and 12-bit
         // settings of earlier steps.
         f = {f.bytes, kColumns, kRows, 16, 1, 0, false};
         l.monochrome1 = false;
         l.paletteActive = false;
         l.window = {20000, 30000};
       }},
      {"modality lut",
       [&](FrameView&, ViewLook& l) {
         l.modalityLut = modality;
         l.window = {4000, 2000};
       }},
      {"modality lut drag",
       [](FrameView&, ViewLook& l) {
         l.window = {4000, 2600};
       }},
      {"modality lut changed",
       [&](FrameView&, ViewLook&) {
         for (auto& e : modality->entries) e = static_cast<std::uint16_t>(4095 - e);
       }},
      {"new frame",
       [&](FrameView&, ViewLook& l) {
         fill(777);
         l.modalityLut.reset();
       }},
  };
  const ClientSize client{80, 12};
  // The geometry stays fixed for every step. The 70x9 image fits in 80x12, so it is centred whole
  // at (5, 1).
  const ViewGeometry g = placed(kColumns, kRows, client, 1.0);
  FrameView frame{bytes, kColumns, kRows, 16, 1, 0, false};
  ViewLook look;
  look.window = {400, 1064};
  ViewPixels kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The change is applied before both renders, so kept and fresh see the same frame and look.
    step.change(frame, look);
    ASSERT_TRUE(prepareViewPixels(frame, g, client, kept, look));
    ASSERT_TRUE(renderViewPixels(frame, g, look, kept));
    // A new ViewPixels each step is the reference: nothing carries over from an earlier render.
    ViewPixels fresh;
    ASSERT_TRUE(prepareViewPixels(frame, g, client, fresh, look));
    ASSERT_TRUE(renderViewPixels(frame, g, look, fresh));
    ASSERT_EQ(std::vector<std::uint8_t>(kept.screen.bytes().begin(), kept.screen.bytes().end()),
              std::vector<std::uint8_t>(fresh.screen.bytes().begin(), fresh.screen.bytes().end()));
  }
}

}  // namespace
}  // namespace velmora::viewer
