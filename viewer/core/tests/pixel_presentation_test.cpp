// Lookup tables, palette colours, VOI looks and overlay planes read from byte-built data sets, and
// their pictures through both view pipelines (reducing and enlarging).
#include "viewer/core/pixel_presentation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dicom/core/dcm_tags.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/mag_glass.h"
#include "viewer/core/view_render.h"

namespace velmora::viewer {
namespace {

using Words = std::vector<std::uint16_t>;
using dicom::TDcmElem;

std::vector<std::uint8_t> bytesOf(const Words& words) {
  std::vector<std::uint8_t> out;
  for (const std::uint16_t w : words)
    out.insert(out.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
  return out;
}

TDcmElem elem(std::uint32_t tag, const char* vr, std::vector<std::uint8_t> value, int level = 0) {
  TDcmElem e;
  e.Tag = tag;
  e.VR = vr;
  e.VF = std::move(value);
  e.VL = static_cast<std::int32_t>(e.VF.size());
  e.ElemLevel = level;
  return e;
}

TDcmElem text(std::uint32_t tag, const char* vr, const std::string& value) {
  return elem(tag, vr, std::vector<std::uint8_t>(value.begin(), value.end()));
}

TEST(LookupTable, SegmentsExpandAndBadOnesAreRefused) {
  // Discrete 2, linear 4 up to 100, indirect: the first segment again.
  const Words segments = {0, 2, 10, 20, 1, 4, 100, 2, 1, 0, 0};
  EXPECT_EQ(expandSegments(segments, 8), (Words{10, 20, 40, 60, 80, 100, 10, 20}));
  EXPECT_EQ(expandSegments(segments, 6), (Words{10, 20, 40, 60, 80, 100}));
  const Words bad[] = {
      {7, 1, 5},              // unknown opcode
      {0, 5, 1, 2},           // discrete past the data
      {1, 3, 9},              // linear without a value before it
      {0, 1, 5, 2, 1, 3, 0},  // indirect to itself, over and over
      {0, 1, 5},              // fewer entries than the table holds
  };
  for (const Words& s : bad) EXPECT_FALSE(expandSegments(s, 4)) << s.size();
}

TEST(LookupTable, EntriesByByteOrWordAndClampedAtBothEnds) {
  const TDcmElem descriptor8 = elem(0x00281101, "US", bytesOf({4, 10, 8}));
  // Four 8-bit entries packed one a byte.
  const TDcmElem packed = elem(0x00281201, "OW", {1, 2, 3, 4});
  auto t = readLookupTable(&descriptor8, &packed, false, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->entries, (Words{1, 2, 3, 4}));
  EXPECT_EQ(t->at(0), 1);
  EXPECT_EQ(t->at(12), 3);
  EXPECT_EQ(t->at(99), 4);
  // 8-bit entries in words, written in the high byte.
  const TDcmElem high = elem(0x00281201, "OW", bytesOf({0x100, 0x200, 0xFF00, 0}));
  t = readLookupTable(&descriptor8, &high, false, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->entries, (Words{1, 2, 255, 0}));
  // 16-bit entries give their high byte; a signed first value.
  const TDcmElem descriptor16 = elem(0x00283002, "SS", bytesOf({2, 0xFF9C, 16}));
  const TDcmElem wide = elem(0x00283006, "OW", bytesOf({0x1234, 0xFFFF}));
  t = readLookupTable(&descriptor16, &wide, false, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->firstMapped, -100);
  EXPECT_EQ(t->byteAt(-100), 0x12);
  EXPECT_EQ(t->byteAt(5000), 0xFF);
  // Too few entries, a missing descriptor, bits out of range.
  const TDcmElem shortData = elem(0x00283006, "OW", {1, 2});
  EXPECT_FALSE(readLookupTable(&descriptor16, &shortData, false, false));
  EXPECT_FALSE(readLookupTable(nullptr, &wide, false, false));
  const TDcmElem bits20 = elem(0x00283002, "US", bytesOf({2, 0, 20}));
  EXPECT_FALSE(readLookupTable(&bits20, &wide, false, false));
}

// A 4 x 2 PALETTE COLOR image with 8-bit indices and a 16-bit palette of 3 entries from 1.
dicom::TDcmDataSet paletteDataSet() {
  dicom::TDcmDataSet ds;
  for (int c = 0; c < 3; ++c) {
    ds.ElemList.push_back(elem(0x00281101 + c, "US", bytesOf({3, 1, 16})));
    ds.ElemList.push_back(elem(0x00281201 + c, "OW",
                               bytesOf({Words{0x1000, 0x2000, 0x3000}[c], 0x8000,
                                        static_cast<std::uint16_t>(0xFF00 - 0x100 * c)})));
  }
  return ds;
}

FrameView grayLayout(std::span<const std::uint8_t> bytes, int columns, int rows, int bits = 8) {
  FrameView f;
  f.bytes = bytes;
  f.columns = columns;
  f.rows = rows;
  f.bitsAllocated = bits;
  f.bitsStored = bits;
  f.highBit = bits - 1;
  return f;
}

TEST(ColourPalette, IndicesShowTheirColoursInBothPipelines) {
  const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 9, 2, 1, 0};
  const FrameView frame = grayLayout(indices, 4, 2);
  auto palette = ReadColourPalette(paletteDataSet(), false, kPaletteColourPhotometric, frame);
  ASSERT_TRUE(palette);
  EXPECT_FALSE(ReadColourPalette(paletteDataSet(), false, u"MONOCHROME2", frame));
  // Below the first value mapped: entry 0; above the table: the last entry.
  const dicom::Rgb8 below = palette->colourOf(0);
  EXPECT_EQ(std::vector<int>({below.red, below.green, below.blue}),
            std::vector<int>({0x10, 0x20, 0x30}));
  const dicom::Rgb8 above = palette->colourOf(9);
  EXPECT_EQ(std::vector<int>({above.red, above.green, above.blue}),
            std::vector<int>({0xFF, 0xFE, 0xFD}));

  // The grey picture of the same view (window 256 / 127: index v shows as v + 2) says which
  // index each screen pixel shows.
  ViewLook grey;
  grey.window = {256.0, 127.0};
  ViewLook look;
  look.colours = &*palette;
  for (const double zoom : {1.0, 3.0}) {
    SCOPED_TRACE(zoom);
    ViewGeometry g;
    g.Zoom = zoom;
    const ClientSize client{12, 6};
    centreViewGeometry(g, 4, 2, client);
    buildViewGeometry(g, 4, 2, client);
    ViewPixels shown, indexes;
    ASSERT_TRUE(prepareViewPixels(frame, g, client, shown, look));
    ASSERT_TRUE(renderViewPixels(frame, g, look, shown));
    ASSERT_TRUE(prepareViewPixels(frame, g, client, indexes, grey));
    ASSERT_TRUE(renderViewPixels(frame, g, grey, indexes));
    ASSERT_EQ(shown.screen.samplesPerPixel(), 3);
    for (int y = g.ViewTop; y < g.ViewTop + g.ViewHeight; ++y) {
      for (int x = g.ViewLeft; x < g.ViewLeft + g.ViewWidth; ++x) {
        const int index = indexes.screen.bytes()[y * indexes.screen.stride() + x] - 2;
        const dicom::Rgb8 want = palette->colourOf(index);
        const std::uint8_t* p = shown.screen.bytes().data() + y * shown.screen.stride() + 3 * x;
        EXPECT_EQ(std::vector<int>({p[2], p[1], p[0]}),
                  std::vector<int>({want.red, want.green, want.blue}))
            << x << "," << y;
      }
    }
  }
}

// A full palette of 256 16-bit entries from `first`, a different colour for every index.
dicom::TDcmDataSet widePaletteDataSet(std::uint16_t first) {
  dicom::TDcmDataSet ds;
  for (int c = 0; c < 3; ++c) {
    Words entries(256);
    for (int v = 0; v < 256; ++v)
      entries[v] = static_cast<std::uint16_t>(((v * (7 + 6 * c) + 40 * c) & 0xFF) << 8 | v);
    ds.ElemList.push_back(elem(0x00281101 + c, "US", bytesOf({256, first, 16})));
    ds.ElemList.push_back(elem(0x00281201 + c, "OW", bytesOf(entries)));
  }
  return ds;
}

// 8- and 16-bit indices in rows long enough for the 64-pixel steps, the region cut at odd
// places: every pixel shows its index's colour and nothing outside the region is written. The
// table starts at 0 or above it; 16-bit indices run below, inside and above it up to 65535.
TEST(ColourPalette, WideRowsShowEveryIndexColour) {
  constexpr int kColumns = 203;
  constexpr int kRows = 4;
  std::mt19937 random(21);
  for (const int bits : {8, 16})
    for (const std::uint16_t first : {0, 100}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, first " << first);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kColumns) * kRows * bits / 8);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(bits == 8 && i < 256 ? i : random());
      if (bits == 16) {
        // Mostly inside the table, some indices above it, the highest ones among them.
        for (std::size_t i = 1; i < bytes.size(); i += 2)
          bytes[i] = bytes[i] % 5 == 0 ? 1 : bytes[i] % 7 == 0 ? 0xFF : 0;
        for (const std::size_t at : {kColumns + 10, 2 * kColumns + 100, 3 * kColumns + 5})
          bytes[2 * at] = bytes[2 * at + 1] = 0xFF;
      }
      const FrameView frame = grayLayout(bytes, kColumns, kRows, bits);
      const auto palette =
          ReadColourPalette(widePaletteDataSet(first), false, kPaletteColourPhotometric, frame);
      ASSERT_TRUE(palette);
      const int stride = (3 * kColumns + 3) & ~3;
      std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * kRows, 0xAB);
      GrayRenderArgs a;
      a.source = frame;
      a.sourceLeft = 5;
      a.sourceTop = 1;
      a.regionColumns = 193;
      a.regionRows = kRows - 1;
      a.destination = {out, kColumns, kRows, 3, static_cast<std::size_t>(stride), false};
      a.destinationLeft = 3;
      a.colours = &*palette;
      ASSERT_TRUE(RenderGrayImage(a));
      for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
          const std::uint8_t* p = out.data() + static_cast<std::size_t>(y) * stride + 3 * x;
          if (y >= kRows - 1 || x < 3 || x >= 3 + 193) {
            ASSERT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({0xAB, 0xAB, 0xAB}))
                << x << "," << y;
            continue;
          }
          const std::size_t at = static_cast<std::size_t>(y + 1) * kColumns + (x - 3 + 5);
          const int index = bits == 8 ? bytes[at] : bytes[2 * at] | bytes[2 * at + 1] << 8;
          const dicom::Rgb8 want = palette->colourOf(index);
          ASSERT_EQ(std::vector<int>({p[2], p[1], p[0]}),
                    std::vector<int>({want.red, want.green, want.blue}))
              << x << "," << y << " index " << index;
        }
      }
    }
}

TEST(VoiLook, TableAndFunctionsShapeTheGreyTable) {
  std::vector<std::uint8_t> table(GrayLut::kSize);
  std::uint8_t* entry0 = table.data() - GrayLut::kMinValue;
  // A 3-entry 8-bit table from modality value -10, with intercept -20: stored 10 is its first.
  const LookupTable t{-10, 8, {0, 128, 255}};
  VoiLook look;
  look.table = &t;
  look.rescaleIntercept = -20.0;
  FillVoiEntries(entry0, look, 0, 0, 0, 255, false);
  EXPECT_EQ(entry0[0], 0);
  EXPECT_EQ(entry0[11], 128);
  EXPECT_EQ(entry0[500], 255);
  FillVoiEntries(entry0, look, 0, 0, 0, 255, true);  // MONOCHROME1 reversed
  EXPECT_EQ(entry0[0], 255);
  EXPECT_EQ(entry0[500], 0);
  const StoredWindow w = TableWindow(t, 1.0, -20.0);
  EXPECT_DOUBLE_EQ(w.width, 3.0);
  EXPECT_DOUBLE_EQ(w.center, 11.5);

  VoiLook sigmoid;
  sigmoid.function = VoiFunction::Sigmoid;
  FillVoiEntries(entry0, sigmoid, 100.0, 1000.0, 0, 255, false);
  EXPECT_EQ(entry0[1000], 128);  // 127.5 rounded
  EXPECT_EQ(entry0[900], 5);     // 255 / (1 + e^4)
  EXPECT_EQ(entry0[1100], 250);
  VoiLook exact;
  exact.function = VoiFunction::LinearExact;
  FillVoiEntries(entry0, exact, 4.0, 2000.5, 0, 255, false);
  // ((v - c) / w + 0.5) x 255 between c - w / 2 and c + w / 2.
  EXPECT_EQ(entry0[1998], 0);
  EXPECT_EQ(entry0[1999], 32);
  EXPECT_EQ(entry0[2000], 96);
  EXPECT_EQ(entry0[2001], 159);
  EXPECT_EQ(entry0[2002], 223);
  EXPECT_EQ(entry0[2003], 255);
}

TEST(VoiLook, FunctionAndTableAreRead) {
  dicom::TDcmDataSet ds;
  ds.ElemList.push_back(text(0x00281056, "CS", "SIGMOID "));
  ds.ElemList.push_back(elem(0x00283010, "SQ", {}));
  ds.ElemList.push_back(elem(dicom::kItemTag, "", {}, 1));
  ds.ElemList.push_back(elem(0x00283002, "US", bytesOf({2, 5, 8}), 2));
  ds.ElemList.push_back(elem(0x00283006, "OW", {7, 9}, 2));
  ds.ElemList.push_back(elem(dicom::kItemDelimitationTag, "", {}, 2));
  ds.ElemList.push_back(elem(dicom::kSequenceDelimitationTag, "", {}, 1));
  EXPECT_EQ(ReadVoiFunction(ds), VoiFunction::Sigmoid);
  auto table = ReadVoiLutTable(ds, false, false);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->firstMapped, 5);
  EXPECT_EQ(table->entries, (Words{7, 9}));
  ds.ElemList[0] = text(0x00281056, "CS", "LINEAR");
  EXPECT_EQ(ReadVoiFunction(ds), VoiFunction::Linear);
}

// Overlay (6000): 2 x 3 bits at image row 2, column 3 (from 1), on a 4 x 3 image of 3 frames.
dicom::TDcmDataSet overlayDataSet(const std::string& frames) {
  dicom::TDcmDataSet ds;
  ds.ElemList.push_back(elem(0x60000010, "US", bytesOf({2})));
  ds.ElemList.push_back(elem(0x60000011, "US", bytesOf({3})));
  if (!frames.empty()) ds.ElemList.push_back(text(0x60000015, "IS", frames));
  ds.ElemList.push_back(elem(0x60000050, "SS", bytesOf({2, 3})));
  ds.ElemList.push_back(elem(0x60000051, "US", bytesOf({2})));
  ds.ElemList.push_back(elem(0x60000100, "US", bytesOf({1})));
  // Bits 0..5: 1 0 1 / 0 1 1 (then frame 2 of the overlay: all set).
  ds.ElemList.push_back(elem(0x60003000, "OW", {0b11110101, 0b1111}));
  return ds;
}

TEST(OverlayPlanes, PlanesLandOnTheirFramesAndPlaces) {
  const std::vector<std::uint8_t> pixels(12, 0);
  const FrameView layout = grayLayout(pixels, 4, 3);
  dicom::FrameBuffers frames(3, dicom::FrameBytes(pixels.begin(), pixels.end()));
  // Without (60xx,0015) the plane shows on every frame; the part past the image is cut off.
  auto planes = ReadOverlayPlanes(overlayDataSet(""), false, layout);
  ASSERT_EQ(planes.size(), 1u);
  auto masks = OverlayMasks(planes, frames, layout);
  ASSERT_EQ(masks.size(), 3u);
  const std::vector<std::uint8_t> first = {0, 0, 0, 0,  //
                                           0, 0, 1, 0,  //
                                           0, 0, 0, 1};
  for (const auto& m : masks) EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()), first);
  // Two overlay frames from image frame 2: frames 2 and 3 only.
  planes = ReadOverlayPlanes(overlayDataSet("2"), false, layout);
  masks = OverlayMasks(planes, frames, layout);
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_TRUE(masks[0].empty());
  EXPECT_EQ(std::vector<std::uint8_t>(masks[1].begin(), masks[1].end()), first);
  EXPECT_EQ(std::vector<std::uint8_t>(masks[2].begin(), masks[2].end()),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1}));
  // Data too short for its rows and columns draws nothing.
  dicom::TDcmDataSet shortData = overlayDataSet("");
  shortData.ElemList.back().VF = {};
  EXPECT_TRUE(OverlayMasks(ReadOverlayPlanes(shortData, false, layout), frames, layout).empty());
}

TEST(OverlayPlanes, BitsOfTheSamplesOutsideTheValue) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> samples;  // 2 x 2
    int bitsAllocated, bitsStored, highBit, position;
    int notAPlane;  // a bit inside the stored value, or past the sample
  } cases[] = {
      // 12 bits stored; bit 15 carries the plane.
      {"16-bit", {0x00, 0x80, 0xFF, 0x0F, 0x01, 0x80, 0x00, 0x00}, 16, 12, 11, 15, 11},
      // 7 bits stored; bit 7 carries the plane.
      {"8-bit", {0x80, 0x7F, 0x81, 0x00}, 8, 7, 6, 7, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameView layout = grayLayout(c.samples, 2, 2, c.bitsAllocated);
    layout.bitsStored = c.bitsStored;
    layout.highBit = c.highBit;
    dicom::TDcmDataSet ds;
    ds.ElemList.push_back(elem(0x60000010, "US", bytesOf({2})));
    ds.ElemList.push_back(elem(0x60000011, "US", bytesOf({2})));
    ds.ElemList.push_back(elem(0x60000100, "US", bytesOf({std::uint16_t(c.bitsAllocated)})));
    ds.ElemList.push_back(elem(0x60000102, "US", bytesOf({std::uint16_t(c.position)})));
    dicom::FrameBuffers frames{dicom::FrameBytes(c.samples.begin(), c.samples.end())};
    const auto masks = OverlayMasks(ReadOverlayPlanes(ds, false, layout), frames, layout);
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(masks[0].begin(), masks[0].end()),
              (std::vector<std::uint8_t>{1, 0, 1, 0}));
    ds.ElemList.back() = elem(0x60000102, "US", bytesOf({std::uint16_t(c.notAPlane)}));
    EXPECT_TRUE(ReadOverlayPlanes(ds, false, layout).empty());
  }
}

TEST(OverlayPlanes, DrawnWhiteOverBothPipelines) {
  const std::vector<std::uint8_t> pixels(12, 10);
  const FrameView frame = grayLayout(pixels, 4, 3);
  const std::vector<std::uint8_t> mask = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  ViewLook look;
  look.window = {256.0, 127.0};
  look.overlay = mask;
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    ViewGeometry g;
    g.Zoom = zoom;
    const ClientSize client{10, 8};
    centreViewGeometry(g, 4, 3, client);
    buildViewGeometry(g, 4, 3, client);
    ViewPixels view;
    ASSERT_TRUE(prepareViewPixels(frame, g, client, view, look));
    ASSERT_TRUE(renderViewPixels(frame, g, look, view));
    for (int y = 0; y < g.ViewHeight; ++y) {
      for (int x = 0; x < g.ViewWidth; ++x) {
        const int sx = static_cast<int>(x / zoom);
        const int sy = static_cast<int>(y / zoom);
        const std::uint8_t shown =
            view.screen.bytes()[(g.ViewTop + y) * view.screen.stride() + g.ViewLeft + x];
        EXPECT_EQ(shown, mask[static_cast<std::size_t>(sy * 4 + sx)] ? 255 : 12) << x << "," << y;
      }
    }
  }
}

TEST(OverlayPlanes, AndPaletteColoursInTheGlass) {
  const std::vector<std::uint8_t> pixels = {0, 1, 2, 3, 1, 1, 1, 1, 2, 2, 2, 2};
  const FrameView frame = grayLayout(pixels, 4, 3);
  const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  TMagGlass glass;
  glass.Width = 8;
  glass.Height = 6;
  glass.Zoom = 2.0;
  glass.SrcWidth = 4;
  glass.SrcHeight = 3;
  ViewLook look;
  look.window = {256.0, 127.0};
  look.overlay = mask;
  ASSERT_TRUE(MagMakeImage(glass, frame, 1.0, look));
  // Image pixel (1, 1) is shown by glass pixels (2..3, 2..3).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(glass.Image.bytes()[y * glass.Image.stride() + x] == 255, x / 2 == 1 && y / 2 == 1)
          << x << "," << y;
  auto palette = ReadColourPalette(paletteDataSet(), false, kPaletteColourPhotometric, frame);
  ASSERT_TRUE(palette);
  look.colours = &*palette;
  look.overlay = {};
  ASSERT_TRUE(MagMakeImage(glass, frame, 1.0, look));
  ASSERT_EQ(glass.Image.samplesPerPixel(), 3);
  const std::uint8_t* p = glass.Image.bytes().data() + 6;  // glass pixel (2, 0): index 1
  const dicom::Rgb8 want = palette->colourOf(1);
  EXPECT_EQ(std::vector<int>({p[2], p[1], p[0]}),
            std::vector<int>({want.red, want.green, want.blue}));
}

// The glass shows what the view shows: the window applies to the Modality LUT's output.
TEST(ModalityLutTable, ReachesTheGlass) {
  const std::vector<std::uint8_t> pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  const FrameView frame = grayLayout(pixels, 4, 3);
  auto lut = std::make_shared<dicom::ModalityLut>();
  lut->bits = 8;
  lut->entries = {200, 100, 0, 50};
  TMagGlass glass;
  glass.Width = 8;
  glass.Height = 6;
  glass.Zoom = 2.0;
  glass.SrcWidth = 4;
  glass.SrcHeight = 3;
  ViewLook look;
  look.window = {256.0, 127.5};
  look.modalityLut = lut;
  ASSERT_TRUE(MagMakeImage(glass, frame, 1.0, look));
  for (int x = 0; x < 8; ++x)
    EXPECT_NEAR(glass.Image.bytes()[x], lut->entries[static_cast<std::size_t>(x / 2)], 1) << x;
}

}  // namespace
}  // namespace velmora::viewer
