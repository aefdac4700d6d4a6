/*
 * Tests how stored pixel values become display bytes. GrayLut builds a table over -65535..65535
 * from a window width and centre; MONOCHROME1 reverses the ramp, and an active palette holds
 * output within 1..254. Its entries are checked against worked cases and against referenceLut, a
 * literal restatement of the fill. Tables are reused across builds, so repeated and changed looks
 * are checked for stale entries and refill counts. RenderGrayImage paints a source region into a
 * strided, possibly bottom-up destination, and its table, linear vector and byte paths must all
 * write the table's bytes.
 */
#include "viewer/core/gray_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velmora::viewer {
namespace {

// One table case: the window, the two flags, and stored-to-display pairs to probe.
struct LutCase {
  const char* name;
  double width;
  double center;
  bool monochrome1;
  bool palette;
  std::vector<std::pair<int, int>> expected;  // stored value -> display value
};

class GrayLutTable : public ::testing::TestWithParam<LutCase> {};

TEST_P(GrayLutTable, EntriesMatch) {
  const LutCase& c = GetParam();
  GrayLut lut;
  lut.build({c.width, c.center}, c.monochrome1, c.palette);
  for (const auto& [stored, shown] : c.expected) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(lut[stored], shown);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Worked Byte case: edge Trunc(127 - 128) = -1 and top Trunc(127 + 128) = 255. Each v from -1 to
// 254 gets (v - edge + 1) * 256 / 256, so -1 gives 1, 100 gives 102 and 254 is clamped to 255.
// Lower values give 0 and higher ones 255. TruncTowardZero: edge 0 and top 2, so 0 gives 256 / 3 =
// 85, 1 gives 170, and 2 gives 255. CentreFarAbove clamps the centre to 65535: edge 65530, so
// 65530 gives 25 and 65531 gives 51.
INSTANTIATE_TEST_SUITE_P(
    Windows, GrayLutTable,
    ::testing::Values(
        // The 8-bit window: the ramp starts at the unclamped lower edge Trunc(-1) = -1.
        LutCase{"Byte",
                256,
                127,
                false,
                false,
                {{-65535, 0},
                 {-2, 0},
                 {-1, 1},
                 {0, 2},
                 {1, 3},
                 {100, 102},
                 {252, 254},
                 {253, 255},
                 {254, 255},
                 {255, 255},
                 {65535, 255}}},
        LutCase{"BytePalette",
                256,
                127,
                false,
                true,
                {{-3, 1}, {0, 2}, {252, 254}, {253, 254}, {255, 254}, {65535, 254}}},
        LutCase{"ByteMonochrome1",
                256,
                127,
                true,
                false,
                {{-65535, 255}, {-2, 255}, {0, 253}, {100, 153}, {253, 0}, {255, 0}}},
        LutCase{"ByteMonochrome1Palette",
                256,
                127,
                true,
                true,
                {{-2, 254}, {0, 253}, {252, 1}, {253, 1}, {255, 1}}},
        // Width 0: below Trunc(centre) 0, from Trunc(centre) up 255.
        LutCase{"ZeroWidth", 0, 100.7, false, false, {{99, 0}, {100, 255}, {101, 255}}},
        LutCase{"NegativeWidthIsZero", -50, 100, false, false, {{99, 0}, {100, 255}}},
        LutCase{"NaNWidthIsZero", kNaN, 100, false, false, {{99, 0}, {100, 255}}},
        LutCase{"ZeroWidthMonochrome1", 0, 100, true, false, {{99, 255}, {100, 0}}},
        // Signed 16-bit, centre -1000 width 2.
        LutCase{"SignedNarrow",
                2,
                -1000,
                false,
                false,
                {{-32768, 0}, {-1002, 0}, {-1001, 128}, {-1000, 255}, {32767, 255}}},
        // Truncation toward zero on both edges: C - W/2 = -0.5 gives edge 0, not -1.
        LutCase{"TruncTowardZero", 3, 1, false, false, {{-1, 0}, {0, 85}, {1, 170}, {2, 255}}},
        // A CT window converted to stored units (centre 1064 width 400).
        LutCase{"CtStoredUnits",
                400,
                1064,
                false,
                false,
                {{0, 0}, {864, 0}, {865, 1}, {1064, 128}, {1263, 255}, {1264, 255}}},
        // Full 16-bit range, ramp over 65535 values.
        LutCase{"Full16",
                65535,
                32767.5,
                false,
                false,
                {{0, 0}, {1, 0}, {32766, 127}, {32767, 128}, {65534, 255}, {65535, 255}}},
        // Edges beyond the table: the ramp is cut to -65535..65534.
        LutCase{"WiderThanTable",
                262140,
                0,
                false,
                false,
                {{-65535, 64}, {0, 128}, {65534, 192}, {65535, 255}}},
        // Centre clamped to the table range.
        LutCase{"CentreFarAbove", 10, 1e12, false, false, {{65529, 0}, {65530, 25}, {65531, 51}}},
        LutCase{"CentreFarBelow",
                10,
                -1e12,
                false,
                false,
                {{-65535, 153}, {-65532, 230}, {-65531, 255}, {-65530, 255}}},
        // Non-finite and huge values never reach an integer conversion.
        LutCase{"InfiniteWidth", kInf, 0, false, false, {{-65535, 127}, {65535, 255}}},
        LutCase{"NaNCentre", 2, kNaN, false, false, {{-2, 0}, {-1, 128}, {0, 255}}},
        // A tiny positive width must not overflow the ramp quotient.
        LutCase{"TinyWidth", 1e-6, 1.0, false, false, {{-1, 0}, {0, 255}, {1, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table written literally as the algorithm states it: three ranges in fill order.
std::vector<int> referenceLut(float wf, float cf, bool monochrome1, bool palette) {
  // The window arrives as floats, as the renderer receives it, and is widened back to double.
  double w = wf;
  // The centre is clamped to the table range before any edge is computed.
  const double c = std::clamp<double>(cf, -65535, 65535);
  if (w < 0) w = 0;
  // The ramp's origin stays the unclamped edge while low is clamped. With centre -65535 and width
  // 10 the edge is -65540, but the ramp starts at -65535, whose entry is (5 + 1) * 256 / 10 = 153.
  // The same holds for WiderThanTable, where -65535 gives 64.
  const auto edge = static_cast<long long>(std::trunc(c - w / 2));
  long long low = std::max(edge, -65535LL);
  long long high = std::min(static_cast<long long>(std::trunc(c + w / 2)), 65535LL);
  const int lo = palette ? 1 : 0;
  const int hi = palette ? 254 : 255;
  // One entry for each value in -65535..65535; at() shifts the index by 65535.
  std::vector<int> t(131071);
  auto at = [&](long long v) -> int& { return t[static_cast<std::size_t>(v + 65535)]; };
  for (long long v = -65535; v <= 65535; ++v) {
    // Three passes in this order: the dark end at or below low (strictly below for MONOCHROME1),
    // then the bright end at or above high, then the ramp over low..high-1, which overwrites low.
    if (monochrome1 ? v < low : v <= low) at(v) = monochrome1 ? hi : lo;
  }
  // Because this pass runs second, a width of 0 (low equal to high) leaves the entry at low
  // bright: ZeroWidth's 100 gives 255.
  for (long long v = -65535; v <= 65535; ++v) {
    if (v >= high) at(v) = monochrome1 ? lo : hi;
  }
  for (long long v = low; v < high; ++v) {
    // A zero width makes low equal high, so this loop never divides by zero. A tiny width gives a
    // huge quotient, and the clamp cuts it to the output range.
    long long r = static_cast<long long>(static_cast<double>((v - edge + 1) * 256) / w);
    r = std::clamp<long long>(r, lo, hi);
    // MONOCHROME1 takes the clamped ramp from 255, so with a palette it also stays within 1..254.
    at(v) = monochrome1 ? static_cast<int>(255 - r) : static_cast<int>(r);
  }
  return t;
}

TEST(GrayLut, MatchesLiteralAlgorithmForManyWindows) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> width(-10.0f, 70000.0f);
  std::uniform_real_distribution<float> centre(-70000.0f, 70000.0f);
  // Fixed windows first: very wide, full 16-bit, both sides of the one-by-one limit.
  const float fixedWindows[][2] = {
      {1.0e9f, 0.0f},     {65535.0f, 32767.5f}, {2048.0f, 100.0f},     {2049.0f, -100.5f},
      {4095.0f, 2047.5f}, {131070.0f, 0.0f},    {300000.0f, 65535.0f}, {12345.678f, -30000.25f}};
  GrayLut lut;
  // 76 windows. The first 16 walk the 8 fixed ones twice, n / 2 picking the window and n % 2 the
  // MONOCHROME1 setting. After that, every third random width is divided by 1000 for a narrow
  // ramp, every fourth centre is moved to a .5 so edges fall near integers, and every fifth case
  // has a palette.
  for (int n = 0; n < 76; ++n) {
    float w = n < 16 ? fixedWindows[n / 2][0] : width(random);
    float c = n < 16 ? fixedWindows[n / 2][1] : centre(random);
    if (n >= 16 && n % 3 == 0) w = std::round(w / 1000.0f);  // narrow windows
    if (n >= 16 && n % 4 == 0) c = std::round(c) + 0.5f;     // near-integer edges
    const bool mono1 = n % 2 == 1;
    const bool palette = n % 5 == 0;
    SCOPED_TRACE(testing::Message() << "w " << w << " c " << c << " mono1 " << mono1);
    lut.build({w, c}, mono1, palette);
    const auto expected = referenceLut(w, c, mono1, palette);
    // All 131071 entries are compared.
    for (int v = -65535; v <= 65535; ++v) {
      ASSERT_EQ(lut[v], expected[static_cast<std::size_t>(v + 65535)]) << v;
    }
  }
}

// A window drag rebuilds one table window after window with the same fill values: after each,
// the whole table is the literal algorithm's, through narrow, wide, edge and clamped windows.
TEST(GrayLut, DraggedWindowsKeepTheWholeTableExact) {
  std::mt19937 random(777);
  std::uniform_real_distribution<float> width(0.0f, 5000.0f);
  std::uniform_real_distribution<float> centre(-70000.0f, 70000.0f);
  const float fixedWindows[][2] = {{400, 1064}, {400, 1065},    {0, 1065},     {1, -65535},
                                   {1, 65535},  {1e9f, 0},      {300, 40},     {65535, 32767.5f},
                                   {2, -1000},  {2500, -70000}, {2500, 70000}, {3, 0.5f}};
  // One GrayLut per flag pair is rebuilt 40 times. Any entry a new window failed to rewrite would
  // keep the previous byte and differ from the reference.
  for (const bool mono1 : {false, true}) {
    for (const bool palette : {false, true}) {
      GrayLut lut;
      for (int n = 0; n < 40; ++n) {
        float w = n < 12 ? fixedWindows[n][0] : width(random);
        // Even random centres are divided by 20, landing well inside the table; odd ones reach its
        // clamped ends.
        float c = n < 12 ? fixedWindows[n][1] : centre(random) / (n % 2 ? 1.0f : 20.0f);
        SCOPED_TRACE(testing::Message()
                     << "w " << w << " c " << c << " mono1 " << mono1 << " palette " << palette);
        lut.build({w, c}, mono1, palette);
        const auto expected = referenceLut(w, c, mono1, palette);
        for (int v = -65535; v <= 65535; ++v)
          ASSERT_EQ(lut[v], expected[static_cast<std::size_t>(v + 65535)]) << v;
      }
    }
  }
}

// Under the byte window 0 maps to 2. MONOCHROME1 gives 255 - 2 = 253, building the same look again
// keeps it, and a palette caps the entry for 255 at 254.
TEST(GrayLut, RebuildAfterChangeAndSameWindowKeepsTable) {
  GrayLut lut;
  lut.build({256, 127}, false, false);
  EXPECT_EQ(lut[0], 2);
  lut.build({256, 127}, true, false);
  EXPECT_EQ(lut[0], 253);
  lut.build({256, 127}, true, false);
  EXPECT_EQ(lut[0], 253);
  lut.build({256, 127}, false, true);
  EXPECT_EQ(lut[255], 254);
}

TEST(GrayLut, WindowIsNarrowedToFloat) {
  // 1064.00006 is not a float; the renderer receives the nearest float, 1064.0.
  GrayLut exact;
  GrayLut nearby;
  exact.build({400, 1064.0}, false, false);
  nearby.build({400, 1064.00006}, false, false);
  for (int v = 800; v < 1300; ++v) ASSERT_EQ(exact[v], nearby[v]) << v;
}

TEST(ClampWindow, Cases) {
  struct Case {
    double w, c, expectedW, expectedC;
  };
  const Case cases[] = {{400, 40, 400, 40},
                        {-1, 0, 0, 0},
                        {kNaN, kNaN, 0, 0},
                        {kInf, -kInf, kMaxWindowWidth, -65535},
                        {1e300, 1e300, kMaxWindowWidth, 65535}};
  // A negative or NaN width becomes 0, and a NaN centre becomes 0. Infinite or huge widths become
  // kMaxWindowWidth, and centres are held to -65535..65535.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const GrayWindow w = clampWindow({c.w, c.c});
    EXPECT_EQ(w.width, c.expectedW);
    EXPECT_EQ(w.center, c.expectedC);
  }
}

TEST(DefaultWindow, ByLayout) {
  const PixelRange range{0, 4095};
  struct Case {
    const char* name;
    GrayWindow file;
    int bits, samples;
    double intercept, slope;
    GrayWindow expected;
  };
  const Case cases[] = {
      {"byte ignores file", {400, 40}, 8, 1, 0, 1, {256, 127}},
      {"rgb", {0, 0}, 8, 3, 0, 1, {256, 127}},
      {"ct to stored units", {400, 40}, 16, 1, -1024, 1, {400, 1064}},
      {"slope 2", {400, 40}, 16, 1, -1024, 2, {200, 532}},
      {"from pixel range", {0, 0}, 16, 1, -1024, 1, {4095, 2047.5}},
      {"small slope, not clamped", {400, 40}, 16, 1, -1024, 0.001, {400000, 1064000}},
      {"zero slope: the pixel range", {400, 40}, 16, 1, 0, 0, {4095, 2047.5}},
  };
  // A byte or colour frame always gets {256, 127}. A 16-bit file window moves to stored units:
  // width / slope and (centre - intercept) / slope, so {400, 40} with intercept -1024 and slope 2
  // gives 200 and 532, with no clamping. A zero file width or a zero slope falls back to the pixel
  // range 0..4095: width 4095, centre 2047.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GrayWindow w = defaultWindow(c.file, c.bits, c.samples, c.intercept, c.slope, range);
    EXPECT_DOUBLE_EQ(w.width, c.expected.width);
    EXPECT_DOUBLE_EQ(w.center, c.expected.center);
  }
}

// Only the exact upper-case text matches, for narrow and UTF-16 strings alike.
TEST(IsMonochrome1, ExactTextOnly) {
  EXPECT_TRUE(isMonochrome1("MONOCHROME1"));
  EXPECT_FALSE(isMonochrome1("MONOCHROME1 "));
  EXPECT_FALSE(isMonochrome1("monochrome1"));
  EXPECT_TRUE(isMonochrome1(u"MONOCHROME1"));
  EXPECT_FALSE(isMonochrome1(u"MONOCHROME2"));
}

// --- RenderGrayImage ---

std::vector<std::uint8_t> le16(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

TEST(RenderGrayImage, Unsigned16MapsThroughWindowAndRescaleIsIgnored) {
  const auto bytes = le16({0, 865, 1064, 1264, 65535, 7});
  // The destination's braces give bytes, columns, rows, samples per pixel, row stride in bytes and
  // the bottom-up flag.
  FrameView src{bytes, 3, 2, 16, 1, 0, false};
  std::vector<std::uint8_t> out(8, 0xEE);  // 2 rows of stride 4
  GrayRenderArgs a;
  a.source = src;
  a.regionColumns = 3;
  a.regionRows = 2;
  a.destination = {out, 3, 2, 1, 4, false};
  a.window = {400, 1064};
  ASSERT_TRUE(RenderGrayImage(a));
  // Window {400, 1064} has edge 864 and top 1264: 865 gives (865 - 864 + 1) * 256 / 400 = 1, 1064
  // gives 128, and 1264 or more gives 255. The fourth byte of each 4-byte row is stride padding
  // and keeps 0xEE.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 128, 0xEE, 255, 255, 0, 0xEE}));
}

TEST(RenderGrayImage, Signed16ReadsSigned) {
  const auto bytes = le16({-1002, -1001, -1000, 32767 + 0});
  FrameView src{bytes, 4, 1, 16, 1, 1, false};
  std::vector<std::uint8_t> out(4);
  GrayRenderArgs a;
  a.source = src;
  a.regionColumns = 4;
  a.regionRows = 1;
  a.destination = {out, 4, 1, 1, 4, false};
  a.window = {2, -1000};
  ASSERT_TRUE(RenderGrayImage(a));
  // Read as signed, -1001 is the ramp's first step, (0 + 1) * 256 / 2 = 128; read unsigned, all
  // four would lie above the window.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 255, 255}));
}

// Signed bytes (also narrower than the byte) are their sign-extended values under the window.
TEST(RenderGrayImage, SignedBytesReadSigned) {
  struct Case {
    const char* name;
    int bitsStored, highBit;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"8 bits", 0, 0, {0x80, 0xFF, 0x00, 0x7F, 0x05}},
      {"6 bits with bits above", 6, 5, {0x60, 0xBF, 0x40, 0x1F, 0xC5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bitsStored of 0 reads the whole byte. In the 6-bit case only bits 0..5 count: 0x60 is
    // 0x20, or -32, 0xBF is 0x3F, or -1 and mid-grey, and 0xC5 is 5.
    FrameView src{c.bytes, 5, 1, 8, 1, 1, false, c.bitsStored, c.highBit};
    std::vector<std::uint8_t> out(8);
    GrayRenderArgs a;
    a.source = src;
    a.regionColumns = 5;
    a.regionRows = 1;
    a.destination = {out, 5, 1, 1, 8, false};
    a.window = {2, 0};  // -2 and below black, -1 mid-grey, 0 and above white
    ASSERT_TRUE(RenderGrayImage(a));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 5),
              (std::vector<std::uint8_t>{0, 128, 255, 255, 255}));
  }
}

// YBR samples are painted as the RGB they stand for.
TEST(RenderGrayImage, YbrSamplesPaintTheirRgb) {
  const std::vector<std::uint8_t> red{76, 85, 255, 128, 128, 128};  // YBR_FULL red, grey
  FrameView src{red, 2, 1, 8, 3, 0, false};
  src.colour = dicom::ColourSamples::YbrFull;
  std::vector<std::uint8_t> out(8, 0);
  GrayRenderArgs a;
  a.source = src;
  a.regionColumns = 2;
  a.regionRows = 1;
  a.destination = {out, 2, 1, 3, 8, false};
  a.window = {256, 128};  // identity
  // Output bytes are blue, green, red, so out[2] holds red; the grey pixel's three bytes are
  // equal.
  ASSERT_TRUE(RenderGrayImage(a));
  EXPECT_LE(out[0], 1);    // blue
  EXPECT_LE(out[1], 1);    // green
  EXPECT_GE(out[2], 253);  // red
  EXPECT_EQ(out[3], out[4]);
  EXPECT_EQ(out[4], out[5]);
}

TEST(RenderGrayImage, WideRowsMatchTheTableForEveryPixel) {
  // Rows of 37 samples cover the eight-at-a-time loop and its tail, signed and unsigned.
  std::mt19937 random(99);
  std::uniform_int_distribution<int> value(0, 65535);
  constexpr int kColumns = 37;
  constexpr int kRows = 3;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < kColumns * kRows; ++i) {
    // The first 8 samples are fixed near 1000 and the rest are random.
    const int v = i < 8 ? 1000 + i : value(random);
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  for (int representation : {0, 1}) {
    SCOPED_TRACE(representation);
    std::vector<std::uint8_t> out(40 * kRows, 0);
    GrayRenderArgs a;
    a.source = {bytes, kColumns, kRows, 16, 1, representation, false};
    a.sourceLeft = 1;
    // sourceLeft 1 on a 37-column source cuts the region to 36 columns, hence x < kColumns - 1.
    // destinationLeft 2 leaves byte 1 of each row untouched.
    a.regionColumns = kColumns;
    a.regionRows = kRows;
    a.destination = {out, 40, kRows, 1, 40, false};
    a.destinationLeft = 2;
    a.window = {3000, representation == 0 ? 30000.0 : -500.0};
    GrayLut lut;
    // The overload taking a GrayLut leaves in it the table the render used, and the checks below
    // index that same table.
    ASSERT_TRUE(RenderGrayImage(a, lut));
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns - 1; ++x) {
        const std::size_t at = 2 * static_cast<std::size_t>(y * kColumns + x + 1);
        const int raw = bytes[at] | (bytes[at + 1] << 8);
        const int v = representation == 0 ? raw : static_cast<std::int16_t>(raw);
        ASSERT_EQ(out[y * 40 + 2 + x], lut[v]) << x << "," << y;
      }
      EXPECT_EQ(out[y * 40 + 1], 0);  // left of the region untouched
    }
  }
}

// A 257 x 256 frame holding every 16-bit value once, row y the values y * 256 .. y * 256 + 255 in
// columns 1..256 (column 0 repeats the row's first value).
std::vector<std::uint8_t> everySampleFrame() {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < 256; ++y) {
    for (int x = -1; x < 256; ++x) {
      // x = -1 writes column 0, a copy of the row's first value.
      const int v = y * 256 + std::max(x, 0);
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return bytes;
}

struct WindowCase {
  float width;
  float center;
  bool monochrome1;
  bool palette;
};

// 18 fixed windows plus 80 random ones. Every third random width becomes a narrow integer,
// odd-numbered centres are rounded, even-numbered ones are divided by 20, every fourth case is
// MONOCHROME1 and every fifth has a palette.
std::vector<WindowCase> renderWindows() {
  std::vector<WindowCase> windows = {
      {400, 1064, false, false},       {1500, 424, false, false},
      {80, 1064, true, false},         {2000, 1024, false, true},
      {350, 40, false, false},         {4096, 2048, true, true},
      {256, 127, false, false},        {65535, 32767.5f, false, false},
      {1e9f, 0, false, false},         {131070, 0, true, false},
      {1, 100, false, false},          {0, 100, false, false},
      {3, -5.5f, true, false},         {2, -1000, false, false},
      {400.25f, 1000.3f, false, true}, {12345.678f, -300.25f, false, false},
      {1e-6f, 1, false, false},        {255, 30000, false, false},
  };
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> width(0.5f, 70000.0f);
  std::uniform_real_distribution<float> centre(-70000.0f, 70000.0f);
  for (int n = 0; n < 80; ++n) {
    float w = width(random);
    if (n % 3 == 0) w = std::round(w / 100.0f) + 1.0f;  // narrow, integer widths
    windows.push_back(
        {w, n % 2 ? std::round(centre(random)) : centre(random) / 20.0f, n % 4 == 1, n % 5 == 0});
  }
  return windows;
}

TEST(RenderGrayImage, EverySampleValueMatchesTheTable) {
  const auto bytes = everySampleFrame();
  std::vector<std::uint8_t> out(256 * 256);
  for (const WindowCase& w : renderWindows()) {
    for (int representation : {0, 1}) {
      // A full row of 256 and a row of 253 (a ragged end).
      for (int columns : {256, 253}) {
        SCOPED_TRACE(testing::Message() << "w " << w.width << " c " << w.center << " mono1 "
                                        << w.monochrome1 << " palette " << w.palette << " repr "
                                        << representation << " columns " << columns);
        GrayRenderArgs a;
        // sourceLeft 1 skips column 0, so destination (x, y) holds y * 256 + x and the region
        // covers all 65536 values. Read signed, they span -32768..32767.
        a.source = {bytes, 257, 256, 16, 1, representation, false};
        a.sourceLeft = 1;
        a.regionColumns = columns;
        a.regionRows = 256;
        a.destination = {out, 256, 256, 1, 256, false};
        a.window = {w.width, w.center};
        a.monochrome1 = w.monochrome1;
        a.paletteActive = w.palette;
        std::fill(out.begin(), out.end(), std::uint8_t{0x5A});
        GrayLut lut;
        ASSERT_TRUE(RenderGrayImage(a, lut));
        for (int y = 0; y < 256; ++y) {
          for (int x = 0; x < 256; ++x) {
            const int raw = y * 256 + x;
            const int v = representation == 0 ? raw : static_cast<std::int16_t>(raw);
            // With 253 columns, the last three bytes of each destination row must keep the 0x5A
            // fill.
            const std::uint8_t expected = x < columns ? lut[v] : 0x5A;
            ASSERT_EQ(out[static_cast<std::size_t>(y * 256 + x)], expected) << v;
          }
        }
      }
    }
  }
}

// Both vector widths of the straight-line kernel write the table's bytes for every 16-bit sample,
// whole samples and samples whose value sits in 12 of their bits (low or high).
TEST(GrayLinearForm, EveryKernelMatchesTheTableForEverySample) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    GTEST_SKIP() << "no AVX2 and FMA: every render uses the table";
  }
  std::vector<std::uint8_t> samples(2 * 65536);
  for (int v = 0; v < 65536; ++v) {
    samples[2 * static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v & 0xFF);
    samples[2 * static_cast<std::size_t>(v) + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  struct Bits {
    int stored;
    int high;
  };
  // Stored and high bit pairs: whole words, the low 12 bits, and 12 bits ending at bit 15.
  const Bits layouts[] = {{16, 15}, {12, 11}, {12, 15}};
  const LinearKernel kernels[] = {LinearKernel::Avx2, LinearKernel::Widest};
  std::vector<std::uint8_t> out(65536);
  int formsChecked = 0;
  for (const WindowCase& w : renderWindows()) {
    GrayLut lut;
    lut.build({w.width, w.center}, w.monochrome1, w.palette);
    const GrayLinearForm* form = lut.linearForm();
    // Windows with no linear form are skipped; at the end, more than 50 of the 98 must have had
    // one.
    if (!form) continue;
    ++formsChecked;
    for (const LinearKernel kernel : kernels) {
      for (const Bits bits : layouts) {
        for (const bool isSigned : {false, true}) {
          SCOPED_TRACE(testing::Message() << "w " << w.width << " c " << w.center << " kernel "
                                          << static_cast<int>(kernel) << " bits " << bits.stored
                                          << "/" << bits.high << " signed " << isSigned);
          // A ragged count leaves a tail for the padded step.
          const int count = 65536 - 13;
          mapLinearRow16(samples.data(), count, out.data(), *form, isSigned, bits.stored, bits.high,
                         kernel);
          for (int raw = 0; raw < count; ++raw) {
            // Shifting left by 15 - high puts the high bit at bit 15, and shifting down by 16 -
            // stored keeps the stored bits. For 12 bits at 11 that is the low 12 bits; for 12 at
            // 15 it is raw >> 4. Signed values at or above 2^(stored - 1) are then made negative.
            const int shifted = (raw << (15 - bits.high)) & 0xFFFF;
            int v = shifted >> (16 - bits.stored);
            if (isSigned && v >= (1 << (bits.stored - 1))) v -= 1 << bits.stored;
            ASSERT_EQ(out[static_cast<std::size_t>(raw)], lut[v]) << raw;
          }
        }
      }
    }
  }
  EXPECT_GT(formsChecked, 50);
}

// One table kept across a run of looks holds, after each, what a table built for that look alone
// holds; a look seen again is not filled again. The VOI table changes its contents in place
// between two looks, as a new image's table may sit where the last one did.
TEST(GrayLut, KeptTableFollowsEveryChangeOfLook) {
  LookupTable voiTable{-10, 8, {0, 40, 90, 160, 255}};
  struct Step {
    const char* name;
    GrayWindow window;
    bool monochrome1;
    bool palette;
    VoiFunction function;
    bool table;
    double slope;
    double intercept;
    bool expectFill;  // the kept table is filled anew
  };
  const Step steps[] = {
      {"sigmoid", {400, 1064}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"sigmoid again", {400, 1064}, false, false, VoiFunction::Sigmoid, false, 1, 0, false},
      {"new window", {400, 1065}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"palette", {400, 1065}, false, true, VoiFunction::Sigmoid, false, 1, 0, true},
      {"monochrome1", {400, 1065}, true, true, VoiFunction::Sigmoid, false, 1, 0, true},
      {"linear exact", {400, 1065}, true, true, VoiFunction::LinearExact, false, 1, 0, true},
      {"table", {400, 1065}, false, false, VoiFunction::Linear, true, 1, -20, true},
      {"table again", {400, 1065}, false, false, VoiFunction::Linear, true, 1, -20, false},
      {"table changed", {400, 1065}, false, false, VoiFunction::Linear, true, 1, -20, true},
      {"intercept", {400, 1065}, false, false, VoiFunction::Linear, true, 1, -30, true},
      {"slope", {400, 1065}, false, false, VoiFunction::Linear, true, 2, -30, true},
      {"plain window", {400, 1065}, false, false, VoiFunction::Linear, false, 1, 0, true},
      {"sigmoid after plain", {400, 1064}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"width 0", {0, 1064}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"huge width", {1e12, 1064}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"centre at the top", {300, 65535}, false, false, VoiFunction::Sigmoid, false, 1, 0, true},
      {"centre at the bottom",
       {1, -65535},
       false,
       false,
       VoiFunction::LinearExact,
       false,
       1,
       0,
       true},
      // Back to a plain window kept before, to the look before it, then a new plain window.
      {"plain window again", {400, 1065}, false, false, VoiFunction::Linear, false, 1, 0, true},
      {"the look before", {1, -65535}, false, false, VoiFunction::LinearExact, false, 1, 0, true},
      {"another plain window", {300, 40}, false, false, VoiFunction::Linear, false, 1, 0, true},
  };
  // For each step, the kept table's generation must change exactly when the look differs from the
  // one just built. The "again" steps repeat the previous look and expect no fill. Returning to a
  // look built two steps earlier ("plain window again", "the look before") still expects one.
  GrayLut kept;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The VOI table's contents change while the look's pointer stays the same, yet a refill is
    // expected.
    if (std::string(step.name) == "table changed") voiTable.entries[2] = 200;
    VoiLook look;
    look.function = step.function;
    look.table = step.table ? &voiTable : nullptr;
    look.rescaleSlope = step.slope;
    look.rescaleIntercept = step.intercept;
    const std::uint64_t before = kept.generation();
    kept.build(step.window, step.monochrome1, step.palette, look);
    EXPECT_EQ(kept.generation() != before, step.expectFill);
    const LookupTable copy = voiTable;  // a table of its own for the fresh build
    VoiLook alone = look;
    if (step.table) alone.table = &copy;
    GrayLut fresh;
    fresh.build(step.window, step.monochrome1, step.palette, alone);
    // Every entry from kMinValue to kMaxValue must match a table built for this look alone.
    for (int v = GrayLut::kMinValue; v <= GrayLut::kMaxValue; ++v)
      ASSERT_EQ(kept[v], fresh[v]) << v;
  }
}

// Values mapped through a Modality LUT first: the kept mapping follows the window and the
// LUT's contents (changed in place).
TEST(GrayLut, ModalityLutMappingFollowsWindowAndTable) {
  dicom::ModalityLut modality;
  modality.bits = 12;
  modality.firstMapped = -5;
  modality.entries = {0, 500, 1000, 2000, 4095};
  GrayLut lut;
  // throughModalityLut returns a pointer indexed by the raw value, negatives included. Each entry
  // must equal a plain table's byte at modality.map(v).
  const auto check = [&](const char* name, GrayWindow window) {
    SCOPED_TRACE(name);
    lut.build(window, false, false);
    const std::uint8_t* mapped = lut.throughModalityLut(modality);
    GrayLut fresh;
    fresh.build(window, false, false);
    for (int v = -10; v < 10; ++v) ASSERT_EQ(mapped[v], fresh[modality.map(v)]) << v;
  };
  // The second call repeats the window. Then the window, one entry and firstMapped change in turn,
  // and each change must show in the returned mapping.
  check("first", {1000, 1000});
  check("same", {1000, 1000});
  check("new window", {300, 500});
  modality.entries[1] = 3000;
  check("table changed in place", {300, 500});
  modality.firstMapped = -3;
  check("first mapped value moved", {300, 500});
}

// The windows a CT or MR is read with render through the straight-line form, not the table, on a
// processor that has the vector instructions; the test above checks what they write.
TEST(GrayLut, CommonWindowsHaveALinearForm) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    GTEST_SKIP() << "no AVX2 and FMA: every render uses the table";
  }
  // Typical CT and MR windows, including fractional and 2-wide ones, must each have a linear form
  // on such a processor.
  const WindowCase windows[] = {
      {400, 1064, false, false},       {1500, 424, false, false},       {80, 1064, true, false},
      {2000, 1024, false, true},       {350, 40, false, false},         {4096, 2048, true, true},
      {65535, 32767.5f, false, false}, {600.5f, 300.25f, false, false}, {2, -1000, false, false}};
  for (const WindowCase& w : windows) {
    SCOPED_TRACE(testing::Message() << "w " << w.width << " c " << w.center);
    GrayLut lut;
    lut.build({w.width, w.center}, w.monochrome1, w.palette);
    EXPECT_NE(lut.linearForm(), nullptr);
  }
}

// Representation 2 is neither unsigned nor signed; the call still returns true, but the
// destination keeps its 9.
TEST(RenderGrayImage, OtherPixelRepresentationWritesNothing) {
  const auto bytes = le16({100});
  FrameView src{bytes, 1, 1, 16, 1, 2, false};
  std::vector<std::uint8_t> out(4, 9);
  GrayRenderArgs a;
  a.source = src;
  a.regionColumns = a.regionRows = 1;
  a.destination = {out, 1, 1, 1, 4, false};
  EXPECT_TRUE(RenderGrayImage(a));
  EXPECT_EQ(out[0], 9);
}

TEST(RenderGrayImage, RgbInterleavedAndPlanarWriteBgr) {
  const std::vector<std::uint8_t> interleaved{10, 20, 30, 40, 50, 60};
  const std::vector<std::uint8_t> planar{10, 40, 20, 50, 30, 60};
  for (bool isPlanar : {false, true}) {
    SCOPED_TRACE(isPlanar);
    FrameView src{isPlanar ? planar : interleaved, 2, 1, 8, 3, 0, isPlanar};
    std::vector<std::uint8_t> out(8, 0);
    GrayRenderArgs a;
    a.source = src;
    a.regionColumns = 2;
    a.regionRows = 1;
    a.destination = {out, 2, 1, 3, 8, false};
    a.window = kByteWindow;
    ASSERT_TRUE(RenderGrayImage(a));
    // The byte window maps v to v + 2, and pixels are written blue, green, red: (10, 20, 30)
    // becomes 32, 22, 12. The planar source, with its red, green and blue planes, gives the same
    // bytes, and the last two bytes of the stride stay 0.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{32, 22, 12, 62, 52, 42, 0, 0}));
  }
}

TEST(RenderGrayImage, BottomUpRegionAndClampToSource) {
  // 4x3 source, region from (2, 1) asking 5x5: cut to 2x2; destination bottom-up 3x3.
  std::vector<std::uint8_t> bytes(12);
  for (int i = 0; i < 12; ++i) bytes[i] = static_cast<std::uint8_t>(10 * i);
  FrameView src{bytes, 4, 3, 8, 1, 0, false};
  std::vector<std::uint8_t> out(12, 0xEE);
  GrayRenderArgs a;
  a.source = src;
  a.sourceLeft = 2;
  a.sourceTop = 1;
  a.regionColumns = 5;
  a.regionRows = 5;
  a.destination = {out, 3, 3, 1, 4, true};
  a.destinationLeft = 1;
  a.destinationTop = 0;
  // The region is cut to 2 x 2 (columns 4 - 2, rows 3 - 1), and the byte window adds 2: 60 gives
  // 62 and 100 gives 102.
  a.window = {256, 127};
  ASSERT_TRUE(RenderGrayImage(a));
  // Picture row 0 (source row 1: 60, 70) is memory row 2; picture row 1 (100, 110) memory row 1.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 102, 112, 0xEE, 0xEE, 62,
                                            72, 0xEE}));
}

TEST(RenderGrayImage, RejectsBadArguments) {
  std::vector<std::uint8_t> bytes(4);
  std::vector<std::uint8_t> out(4);
  GrayRenderArgs a;
  // The baseline renders. Each copy below breaks one thing: a 3-byte source for a 2 x 2 frame,
  // zero columns, a region starting at column 2 of 2, a negative destination top, 3 destination
  // samples against 1 source sample, and a 3-byte destination for 2 rows of stride 2.
  a.source = {bytes, 2, 2, 8, 1, 0, false};
  a.regionColumns = a.regionRows = 2;
  a.destination = {out, 2, 2, 1, 2, false};
  EXPECT_TRUE(RenderGrayImage(a));
  GrayRenderArgs shortSource = a;
  shortSource.source.bytes = std::span(bytes).first(3);
  EXPECT_FALSE(RenderGrayImage(shortSource));
  GrayRenderArgs empty = a;
  empty.source.columns = 0;
  EXPECT_FALSE(RenderGrayImage(empty));
  GrayRenderArgs outside = a;
  outside.sourceLeft = 2;
  EXPECT_FALSE(RenderGrayImage(outside));
  GrayRenderArgs negative = a;
  negative.destinationTop = -1;
  EXPECT_FALSE(RenderGrayImage(negative));
  GrayRenderArgs mismatch = a;
  mismatch.destination.samplesPerPixel = 3;
  EXPECT_FALSE(RenderGrayImage(mismatch));
  GrayRenderArgs shortDest = a;
  shortDest.destination.bytes = std::span(out).first(3);
  EXPECT_FALSE(RenderGrayImage(shortDest));
}

// Byte and colour frames render exactly as the window table maps each sample (colour converted
// first), whatever the window, layout and region: the per-frame fast paths change no byte. The
// wide frame has rows long enough for the 64-pixel steps and a region cut at odd places, so every
// step meets a tail.
TEST(RenderGrayImage, ByteAndColourFramesFollowTheTable) {
  struct Geometry {
    int columns;
    int rows;
    int left;
    int top;
    int regionColumns;
    int destinationLeft;
  };
  const Geometry geometries[] = {
      {41, 9, 2, 1, 38, 1}, {203, 4, 5, 1, 193, 3}, {200, 3, 8, 1, 192, 0}, {131, 2, 2, 1, 129, 0}};
  struct Layout {
    int samples;
    bool planar;
    dicom::ColourSamples colour;
  };
  const Layout layouts[] = {
      {1, false, dicom::ColourSamples::Rgb},      {3, false, dicom::ColourSamples::Rgb},
      {3, true, dicom::ColourSamples::Rgb},       {3, false, dicom::ColourSamples::YbrFull},
      {3, true, dicom::ColourSamples::YbrFull},   {3, false, dicom::ColourSamples::YbrPartial},
      {3, true, dicom::ColourSamples::YbrPartial}};
  struct Look {
    GrayWindow window;
    bool monochrome1;
    bool palette;
  };
  const Look looks[] = {{kByteWindow, false, false},    {kByteWindow, true, false},
                        {kByteWindow, false, true},     {{100.0, 60.0}, false, false},
                        {{2.0, 100.0}, false, false},   {{1000.0, 300.0}, false, false},
                        {{40.0, 250.0}, true, true},    {{300.0, -20.0}, false, false},
                        {{256.0, 400.0}, false, false}, {{256.0, -200.0}, false, true},
                        {{256.0, 60.0}, false, true}};
  std::mt19937 random(3);
  for (const Geometry& geometry : geometries) {
    const int kColumns = geometry.columns;
    const int kRows = geometry.rows;
    const int regionRows = kRows - geometry.top;
    for (const Layout& layout : layouts) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kColumns) * kRows * layout.samples);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i < 256 ? i : random());
      FrameView frame{bytes, kColumns, kRows, 8, layout.samples, 0, layout.planar};
      frame.colour = layout.colour;
      for (const Look& look : looks) {
        SCOPED_TRACE(::testing::Message()
                     << "columns " << kColumns << " samples " << layout.samples << " planar "
                     << layout.planar << " colour " << static_cast<int>(layout.colour) << " window "
                     << look.window.width << "/" << look.window.center << " mono1 "
                     << look.monochrome1 << " palette " << look.palette);
        // Rows are padded to a multiple of 4 bytes: 41 * 3 = 123 rounds up to 124.
        const int stride = (kColumns * layout.samples + 3) & ~3;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * kRows, 0xAB);
        GrayRenderArgs a;
        a.source = frame;
        a.sourceLeft = geometry.left;
        a.sourceTop = geometry.top;
        a.regionColumns = geometry.regionColumns;
        a.regionRows = regionRows;
        a.destination = {out,  kColumns, kRows, layout.samples, static_cast<std::size_t>(stride),
                         false};
        a.destinationLeft = geometry.destinationLeft;
        a.window = look.window;
        a.monochrome1 = look.monochrome1;
        a.paletteActive = look.palette;
        GrayLut lut;
        ASSERT_TRUE(RenderGrayImage(a, lut));
        GrayLut reference;
        // The reference table is built straight from the look, apart from any per-frame path the
        // render takes.
        reference.build(look.window, look.monochrome1, look.palette);
        for (int y = 0; y < kRows; ++y) {
          for (int x = 0; x < kColumns; ++x) {
            const std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(x) * layout.samples;
            // Maps a destination column back to its source column.
            const int sx = x - geometry.destinationLeft + geometry.left;
            const bool inside = y < regionRows && x >= geometry.destinationLeft &&
                                x < geometry.destinationLeft + geometry.regionColumns;
            if (!inside) {
              // Outside the region nothing is written.
              for (int c = 0; c < layout.samples; ++c) ASSERT_EQ(d[c], 0xAB) << x << "," << y;
              continue;
            }
            const std::size_t at = static_cast<std::size_t>(y + geometry.top) * kColumns + sx;
            if (layout.samples == 1) {
              // Grey samples go straight through the table.
              ASSERT_EQ(d[0], reference[bytes[at]]) << x << "," << y;
            } else {
              // Colour samples, YBR included, are converted with rgbAt; each channel then goes
              // through the table and is stored blue, green, red.
              const dicom::Rgb8 c = frame.rgbAt(at);
              ASSERT_EQ(d[0], reference[c.blue]) << x << "," << y;
              ASSERT_EQ(d[1], reference[c.green]) << x << "," << y;
              ASSERT_EQ(d[2], reference[c.red]) << x << "," << y;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora::viewer
