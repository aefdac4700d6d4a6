/*
 * Checks that fillGlbParam copies a centred view geometry and an image's frame, rescale, padding
 * and modality into one TGlbParam record, and that with no image the record holds no pixels.
 */
#include "viewer/core/glb_param.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::viewer {
namespace {

TEST(GlbParam, FilledFromViewAndImage) {
  std::vector<std::uint8_t> pixels(512 * 512 * 2);
  ViewGeometry g;
  g.Zoom = 0.5;
  // At zoom 0.5 the 512 x 512 image is drawn 256 x 256 and centred in 400 x 300: left (400 - 256)
  // / 2 = 72, top (300 - 256) / 2 = 22.
  centreViewGeometry(g, 512, 512, {400, 300});
  GlbImageState image;
  image.frame = {pixels, 512, 512, 16, 1, 1, false};
  image.RescaleIntercept = -1024;
  image.RescaleSlope = 1;
  // The frame is signed, and the record holds the padding's low 16 bits read as int16: 0xF830 is
  // -2000.
  image.PixelPaddingValue = 0xFFFFF830u;
  image.Modality = "CT";
  const TGlbParam p = fillGlbParam(nullptr, g, image);
  EXPECT_EQ(p.ViewLeft, 72);
  EXPECT_EQ(p.ViewTop, 22);
  EXPECT_EQ(p.Zoom, 0.5);
  EXPECT_EQ(p.Pixels, pixels.data());
  EXPECT_EQ(p.PixelBytes, pixels.size());
  EXPECT_EQ(p.Columns, 512);
  EXPECT_EQ(p.Rows, 512);
  EXPECT_EQ(p.BitsAllocated, 16);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.PixelRepresentation, 1);
  EXPECT_EQ(p.RescaleIntercept, -1024);
  EXPECT_EQ(p.PixelPaddingValue, -2000);
  EXPECT_EQ(p.Modality, "CT");
  EXPECT_TRUE(frameOf(p).valid());
  // The record's mapping is the control's.
  EXPECT_EQ(imagePixelAt(p.mapping(), 72, 22), (Point{0, 0}));
  // One screen pixel up and left of the drawn origin is two image pixels back at zoom 0.5.
  EXPECT_EQ(imagePixelAt(p.mapping(), 71, 21), (Point{-2, -2}));
}

TEST(GlbParam, NoImage) {
  const TGlbParam p = fillGlbParam(nullptr, ViewGeometry{}, GlbImageState{});
  EXPECT_EQ(p.Pixels, nullptr);
  EXPECT_EQ(p.Columns, 0);
  EXPECT_EQ(p.Rows, 0);
  EXPECT_EQ(p.PixelPaddingValue, 65537);
  EXPECT_FALSE(frameOf(p).valid());
  EXPECT_EQ(p.Zoom, 1.0);
}

}  // namespace
}  // namespace velmora::viewer
