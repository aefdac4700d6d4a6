/*
 * Checks the view geometry helpers: zoom acceptance and fitting, image placement on load,
 * rebuilding around the kept view centre after a zoom or resize, the enlarged part size, the
 * screen-to-image mapping with its truncation, saturating conversion and the border polyline.
 * Table cases run centreViewGeometry and then buildViewGeometry on the same geometry, so the two
 * must agree. Other tests set the geometry fields by hand to reach the edge branches.
 */
#include "viewer/core/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::viewer {
namespace {

TEST(ViewGeometry, AcceptZoom) {
  EXPECT_FALSE(acceptZoom(0).has_value());
  EXPECT_FALSE(acceptZoom(-1).has_value());
  EXPECT_FALSE(acceptZoom(std::nan("")).has_value());
  EXPECT_FALSE(acceptZoom(std::numeric_limits<double>::infinity()).has_value());
  // A zoom just over kMaxZoom is refused, while kMaxZoom itself is accepted unchanged on the next
  // line.
  EXPECT_FALSE(acceptZoom(kMaxZoom * 1.0001).has_value());
  EXPECT_EQ(*acceptZoom(kMaxZoom), kMaxZoom);
  EXPECT_EQ(*acceptZoom(0.00001), kMinZoom);
  EXPECT_EQ(*acceptZoom(2.5), 2.5);
}

TEST(ViewGeometry, FitZoom) {
  // The client of 401x301 leaves 400/512 for columns and 300/512 for rows; the smaller of the two,
  // the rows, wins.
  EXPECT_DOUBLE_EQ(*fitZoom(512, 512, {401, 301}), 300.0 / 512);
  // 1024/512 = 2 for columns against 999/256 ≈ 3.9 for rows, so the columns decide.
  EXPECT_DOUBLE_EQ(*fitZoom(512, 256, {1025, 1000}), 2.0);
  // A one-pixel client area cannot produce a zero zoom.
  EXPECT_EQ(*fitZoom(512, 512, {1, 1}), kMinZoom);
  // An empty client gives -1/512, which is raised to kMinZoom like any other value below it.
  EXPECT_EQ(*fitZoom(512, 512, {0, 0}), kMinZoom);
  EXPECT_FALSE(fitZoom(0, 512, {400, 300}).has_value());
}

// Input fields come first; the fields after zoom are the expected view rectangle, origin and
// source rectangle for both axes.
struct GeometryCase {
  const char* name;
  int columns, rows;
  ClientSize client;
  double zoom;
  // expected
  int viewLeft, viewWidth, viewTop, viewHeight;
  double originX, originY;
  int srcLeft, srcWidth, srcTop, srcHeight;
};

class CentreAndBuild : public ::testing::TestWithParam<GeometryCase> {};

// The load placement followed by the rebuild that every load runs give the same geometry.
TEST_P(CentreAndBuild, Placement) {
  const GeometryCase& c = GetParam();
  ViewGeometry g;
  g.Zoom = c.zoom;
  centreViewGeometry(g, c.columns, c.rows, c.client);
  // Pass 0 checks what centreViewGeometry placed. The build at the end of that pass must reproduce
  // it for pass 1; the build at the end of pass 1 is only required to succeed.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "centre" : "build");
    EXPECT_EQ(g.ViewLeft, c.viewLeft);
    EXPECT_EQ(g.ViewWidth, c.viewWidth);
    EXPECT_EQ(g.ViewTop, c.viewTop);
    EXPECT_EQ(g.ViewHeight, c.viewHeight);
    EXPECT_NEAR(g.OriginX, c.originX, 1e-6);
    EXPECT_NEAR(g.OriginY, c.originY, 1e-6);
    EXPECT_EQ(g.SrcLeft, c.srcLeft);
    EXPECT_EQ(g.SrcWidth, c.srcWidth);
    EXPECT_EQ(g.SrcTop, c.srcTop);
    EXPECT_EQ(g.SrcHeight, c.srcHeight);
    ASSERT_TRUE(buildViewGeometry(g, c.columns, c.rows, c.client));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentreAndBuild,
    ::testing::Values(
        GeometryCase{"Zoom1In400x300",
                     512,
                     512,
                     {400, 300},
                     1.0,
                     0,
                     400,
                     0,
                     300,
                     56,
                     106,
                     56,
                     400,
                     106,
                     300},
        GeometryCase{
            "HalfZoomCentred", 512, 512, {400, 300}, 0.5, 72, 256, 22, 256, 0, 0, 0, 512, 0, 512},
        GeometryCase{
            "OddMarginTruncates", 101, 51, {200, 100}, 1.0, 49, 101, 24, 51, 0, 0, 0, 101, 0, 51},
        GeometryCase{
            "Enlarged", 100, 100, {150, 150}, 3.0, 0, 150, 0, 150, 25, 25, 25, 50, 25, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pass starts from the previous pass's origin and extent, so the centre of 100 must survive a
// chain of zooms. At zoom 4 half = 200/2/4 = 25 gives origin 75; at zoom 3 half ≈ 33.3 gives
// origin ≈ 66.7.
TEST(ViewGeometry, ZoomKeepsCentre) {
  ViewGeometry g;
  g.Zoom = 2.0;
  g.OriginX = 50;  // view of 200 / 2 = 100 columns centred on 100
  g.OriginY = 50;
  g.SrcExtentX = 100;
  g.SrcExtentY = 100;
  for (double zoom : {4.0, 8.0, 3.0}) {
    SCOPED_TRACE(zoom);
    g.Zoom = zoom;
    ASSERT_TRUE(buildViewGeometry(g, 1000, 1000, {200, 200}));
    EXPECT_DOUBLE_EQ(g.OriginX + g.SrcExtentX / 2, 100.0);
    EXPECT_DOUBLE_EQ(g.OriginY + g.SrcExtentY / 2, 100.0);
    EXPECT_DOUBLE_EQ(g.SrcExtentX, 200.0 / zoom);
  }
}

// The centre is 990 + 10/2 = 995 and half = 25. Because 1000 - 995 < 25, the origin goes to 1000 -
// 200/4 = 950, less the nudge on rows. Truncating that nudged value gives SrcTop 949.
TEST(ViewGeometry, EdgesPushViewBackInside) {
  // Centre near the right and bottom edges of a 1000x1000 image.
  ViewGeometry g;
  g.Zoom = 4.0;
  g.OriginX = 990;
  g.OriginY = 990;
  g.SrcExtentX = 10;
  g.SrcExtentY = 10;
  ASSERT_TRUE(buildViewGeometry(g, 1000, 1000, {200, 200}));
  EXPECT_DOUBLE_EQ(g.OriginX, 950.0);                     // columns: no nudge
  EXPECT_DOUBLE_EQ(g.OriginY, 950.0 - kBottomEdgeNudge);  // rows: nudged
  EXPECT_EQ(g.SrcLeft, 950);
  EXPECT_EQ(g.SrcTop, 949);
  // Centre near the top-left: origin 0.
  g.OriginX = g.OriginY = 0;
  g.SrcExtentX = g.SrcExtentY = 2;
  ASSERT_TRUE(buildViewGeometry(g, 1000, 1000, {200, 200}));
  EXPECT_EQ(g.OriginX, 0.0);
  EXPECT_EQ(g.OriginY, 0.0);
}

// After centring in 400x300, the 512 image fits in 600, so the build takes the whole-image branch:
// origin 0 and start trunc((600-512)/2) = 44.
TEST(ViewGeometry, ResizeKeepsZoomAndRecentres) {
  ViewGeometry g;
  centreViewGeometry(g, 512, 512, {400, 300});
  ASSERT_TRUE(buildViewGeometry(g, 512, 512, {600, 600}));
  EXPECT_EQ(g.Zoom, 1.0);
  EXPECT_EQ(g.ViewLeft, 44);
  EXPECT_EQ(g.ViewTop, 44);
  EXPECT_EQ(g.OriginX, 0.0);
}

// A zero zoom and a missing image are refused without changing anything. A tiny positive zoom is
// accepted and raised to kMinZoom.
TEST(ViewGeometry, BuildIgnoresMissingImageAndClampsZoom) {
  ViewGeometry g;
  g.Zoom = 0;
  EXPECT_FALSE(buildViewGeometry(g, 512, 512, {400, 300}));
  g.Zoom = 1;
  EXPECT_FALSE(buildViewGeometry(g, 0, 512, {400, 300}));
  g.Zoom = 0.00001;
  EXPECT_TRUE(buildViewGeometry(g, 512, 512, {400, 300}));
  EXPECT_EQ(g.Zoom, kMinZoom);
}

TEST(ViewGeometry, EnlargedPartSize) {
  ViewGeometry g;
  g.OriginX = 25.5;
  g.SrcLeft = 25;
  g.SrcExtentX = 50;
  g.OriginY = 10.25;
  g.SrcExtentY = 20.5;
  const ClientSize s = enlargedPartSize(g);
  EXPECT_EQ(s.width, 52);   // Ceil(0.5 + 50) + 1
  EXPECT_EQ(s.height, 21);  // Ceil(30.75) - Ceil(10.25) + 1
}

// m maps screen x to 56 + (x - 10) / 2 and screen y to 106 + (y - 20) / 2. Because truncation goes
// toward zero, the half pixel left of and above the image still reads as pixel 0.
TEST(ViewGeometry, ScreenImageMapping) {
  const ViewMapping m{56.0, 106.0, 10, 20, 2.0};
  struct Case {
    int x, y;
    Point image;
  };
  const Case cases[] = {
      {10, 20, {56, 106}},    {11, 21, {56, 106}},
      {12, 22, {57, 107}},    {-102, -192, {0, 0}},  // (-56) and (-106) exactly: 0
      {-103, -193, {0, 0}},                          // -0.5 truncates toward zero
      {-104, -194, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(imagePixelAt(m, c.x, c.y), c.image);
  }
  // Outside a small centred image the values are negative or past the image.
  const ViewMapping centred{0, 0, 72, 22, 0.5};
  // Here x maps to (x - 72) / 0.5, so 0 gives -144 and 399 gives 327 x 2 = 654.
  EXPECT_EQ(imagePixelAt(centred, 0, 0), (Point{-144, -44}));
  EXPECT_EQ(imagePixelAt(centred, 399, 299), (Point{654, 554}));
  // Round trip and drawing truncation.
  const PointF s = imageToScreen(m, 60.75, 110.25);
  EXPECT_DOUBLE_EQ(s.x, 19.5);
  EXPECT_DOUBLE_EQ(s.y, 28.5);
  const PointF back = screenToImage(m, s.x, s.y);
  EXPECT_DOUBLE_EQ(back.x, 60.75);
  EXPECT_DOUBLE_EQ(back.y, 110.25);
  EXPECT_EQ(screenPixelOf(m, 50.0, 100.0), (Point{-2, 8}));  // -2 and 8 exactly
  EXPECT_EQ(screenPixelOf(m, 50.6, 100.0), (Point{0, 8}));   // -0.8 truncates toward zero
}

// Truncation goes toward zero. Out-of-range values stop at the int limits, and NaN gives 0.
TEST(ViewGeometry, TruncToIntSaturates) {
  EXPECT_EQ(truncToInt(-1.9), -1);
  EXPECT_EQ(truncToInt(1.9), 1);
  EXPECT_EQ(truncToInt(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(truncToInt(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(truncToInt(std::nan("")), 0);
}

// For pen 3, a = 1 and b = 2, so the right edge is 100 - 2 = 98 and the bottom edge is 50 - 2 =
// 48. The path closes back up to row 0.
TEST(ViewGeometry, BorderPolyline) {
  EXPECT_FALSE(viewBorderPolyline(0, {100, 50}).has_value());
  const auto b = viewBorderPolyline(3, {100, 50});
  ASSERT_TRUE(b.has_value());
  const Point expected[5] = {{0, 1}, {98, 1}, {98, 48}, {1, 48}, {1, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b->points[i], expected[i]) << i;
}

}  // namespace
}  // namespace velmora::viewer
