// Peer check over synthetic pixel layouts next to the common ones (YBR colour, signed bytes,
// values narrower than their samples or moved within them, overlay bits around the value): the
// picture against DCMTK's dcmj2pnm, and the value under the mouse, the histogram, the minimum
// and maximum, the mean and each operation against pydicom and numpy
// (viewer/core/tests/sample_layouts_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "pnm_file.h"
#include "recording_tool_owner.h"
#include "reference_lines.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "tools/core/region_stats.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"
#include "viewer/core/region_members.h"

namespace velmora::viewer::testing {
namespace {

namespace fs = std::filesystem;
using velmora::test::haveTool;
using velmora::test::quoted;
using velmora::test::runTool;

// Every layout is 8 columns by 6 rows, 48 pixels, so kRows * kColumns is the pixel count in each
// generator below.
constexpr int kColumns = 8;
constexpr int kRows = 6;
// Left, top, right, bottom, with right and bottom inclusive as the whole-image rectangle (0, 0, 7,
// 5) further down shows: columns 1..6 and rows 1..4, 24 pixels, for the minimum, maximum,
// histogram and mean.
const ImageRect kRect{1, 1, 6, 4};
// X,Y pairs that include both corners, (0,0) and (7,5); the viewer and the script read the same
// positions.
const int kPoints[][2] = {{0, 0}, {3, 2}, {7, 5}, {5, 1}, {2, 4}};

// One synthetic layout: the name is the file name and the test's suffix; spec gives the image
// attributes; pixels draws the sample bytes from the generator it is handed, so the same seed
// gives the same bytes again.
struct Layout {
  const char* name;
  std::function<ImageSpec()> spec;
  std::function<Bytes(std::mt19937&)> pixels;
};

// Three samples per pixel, with the photometric interpretation and planar configuration as given.
ImageSpec colour(const char* photometric, uint16_t planar) {
  ImageSpec s;
  s.rows = kRows;
  s.columns = kColumns;
  s.samples = 3;
  s.photometric = photometric;
  s.planar = planar;
  return s;
}

// A one-sample image: gray(16, 12, 15, 0) puts 12 unsigned stored bits at bits 4..15 of each
// 16-bit word, and gray(8, 6, 5, 1) puts 6 signed bits at bits 0..5 of each byte.
ImageSpec gray(uint16_t bits, uint16_t stored, int highBit, uint16_t pixelRepresentation) {
  ImageSpec s;
  s.rows = kRows;
  s.columns = kColumns;
  s.bitsAllocated = bits;
  s.bitsStored = stored;
  s.highBit = highBit;
  s.pixelRepresentation = pixelRepresentation;
  return s;
}

// Each byte is low plus rng() modulo the width of the range, so both ends can occur: 16..235 gives
// 16 + (0..219).
Bytes randomBytes(std::mt19937& rng, std::size_t n, int low = 0, int high = 255) {
  Bytes out(n);
  for (auto& b : out)
    b = static_cast<std::uint8_t>(low + static_cast<int>(rng() % (high - low + 1)));
  return out;
}

// Y1 Y2 Cb Cr per pair of pixels, Y in `yLow..yHigh`, chroma in `cLow..cHigh`.
Bytes chromaPairs(std::mt19937& rng, int yLow, int yHigh, int cLow, int cHigh) {
  Bytes out;
  // 24 pairs of four bytes make 96 bytes, two per pixel for the 48 pixels, because the _422
  // layouts share one Cb and one Cr between two neighbouring pixels.
  for (int i = 0; i < kRows * kColumns / 2; ++i) {
    const Bytes y = randomBytes(rng, 2, yLow, yHigh);
    const Bytes c = randomBytes(rng, 2, cLow, cHigh);
    out.insert(out.end(), {y[0], y[1], c[0], c[1]});
  }
  return out;
}

// Low byte first, the byte order of the Explicit VR Little Endian files these bytes go into.
Bytes words(const std::vector<std::uint16_t>& values) {
  Bytes out;
  for (const std::uint16_t v : values)
    out.insert(out.end(), {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)});
  return out;
}

// 12-bit values; the third row carries overlay bits 12..15 as well.
Bytes overlayRow(std::mt19937& rng) {
  std::vector<std::uint16_t> v(kRows * kColumns);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // 1000..1199 fits in 12 bits, so outside row 2 every bit above bit 11 is clear.
    v[i] = static_cast<std::uint16_t>(1000 + rng() % 200);
    // Row 2 is indices 16..23; the nibble 1..15 shifted by 12 is never zero, so each of its pixels
    // has at least one bit set among bits 12..15, outside the value whose high bit is 11.
    if (i / kColumns == 2) v[i] |= static_cast<std::uint16_t>((1 + rng() % 15) << 12);
  }
  return words(v);
}

Bytes randomWords(std::mt19937& rng) {
  std::vector<std::uint16_t> v(kRows * kColumns);
  // Whole 16-bit words, so the bits outside the 12 stored ones hold random data as well.
  for (auto& w : v) w = static_cast<std::uint16_t>(rng());
  return words(v);
}

// The partial 422 layouts keep luma in 16..235 and chroma in 16..240; the full ones use all of
// 0..255.
const Layout kLayouts[] = {
    {"ybr_full_planar0", [] { return colour("YBR_FULL", 0); },
     [](std::mt19937& r) { return randomBytes(r, kRows * kColumns * 3); }},
    {"ybr_full_planar1", [] { return colour("YBR_FULL", 1); },
     [](std::mt19937& r) { return randomBytes(r, kRows * kColumns * 3); }},
    {"ybr_full_422_planar0", [] { return colour("YBR_FULL_422", 0); },
     [](std::mt19937& r) { return chromaPairs(r, 0, 255, 0, 255); }},
    {"ybr_full_422_planar1", [] { return colour("YBR_FULL_422", 1); },
     [](std::mt19937& r) { return chromaPairs(r, 0, 255, 0, 255); }},
    {"ybr_partial_422_planar0", [] { return colour("YBR_PARTIAL_422", 0); },
     [](std::mt19937& r) { return chromaPairs(r, 16, 235, 16, 240); }},
    {"ybr_partial_422_planar1", [] { return colour("YBR_PARTIAL_422", 1); },
     [](std::mt19937& r) { return chromaPairs(r, 16, 235, 16, 240); }},
    {"signed8_stored8", [] { return gray(8, 8, 7, 1); },
     [](std::mt19937& r) { return randomBytes(r, kRows * kColumns); }},
    {"signed8_stored6", [] { return gray(8, 6, 5, 1); },
     [](std::mt19937& r) { return randomBytes(r, kRows * kColumns); }},
    {"unsigned16_stored12_high15", [] { return gray(16, 12, 15, 0); }, randomWords},
    {"signed16_stored12_high15", [] { return gray(16, 12, 15, 1); }, randomWords},
    {"unsigned16_stored12_overlay", [] { return gray(16, 12, 11, 0); }, overlayRow},
};

const std::string kScript =
    std::string(VELMORA_SOURCE_DIR) + "/viewer/core/tests/sample_layouts_reference.py";

// Key=value lines from the script, run on the file with kRect and kPoints appended; the test reads
// the keys points, min, max, histogram, mean, rgb and the operation names.
std::map<std::string, std::string> reference(const std::string& file) {
  return test::referenceLines("/usr/bin/python3 " + quoted(kScript) + " " + quoted(file),
                              {kRect.Left, kRect.Top, kRect.Right, kRect.Bottom}, kPoints);
}

std::vector<long> numbers(const std::string& text) { return test::listNumbers<long>(text); }

using velmora::test::Pnm;
using velmora::test::readPnm;

// Largest difference between the viewer's picture and dcmj2pnm's at the viewer's window (RGB:
// the fixed RGB window shows stored v as min(v + 2, 255)).
// `peerFile` is what DCMTK renders: the same samples where DCMTK refuses the file's own attributes.
int renderDifference(const std::string& file, const std::string& peerFile, const ScratchDir& dir) {
  const std::string ours = dir.path("ours.pnm");
  const std::string theirs = dir.path("theirs.pnm");
  const auto render =
      runTool(std::string(SORVANE_RENDER) + " " + quoted(file) + " " + quoted(ours));
  EXPECT_EQ(render.exitCode, 0) << render.out;
  double width = 0, center = 0;
  const auto at = render.out.find("window ");
  EXPECT_NE(at, std::string::npos);
  // Without the window line there is nothing to compare at; 256 is above any byte difference, so
  // the caller's limit of 2 fails.
  if (at == std::string::npos) return 256;
  // The render tool prints its window as width then center, while dcmj2pnm's +Ww below takes
  // center then width, so the order is swapped there.
  std::sscanf(render.out.c_str() + at, "window %lf %lf", &width, &center);
  Pnm a, b;
  EXPECT_TRUE(readPnm(ours, a));
  std::string command = "dcmj2pnm -O -M +F 1 ";
  // RGB pictures pass no window; the fixed RGB window is accounted for by the +2 offset in the
  // comparison below.
  if (!a.rgb) {
    char window[128];
    // %.17g writes each double with enough digits to read back the same value.
    std::snprintf(window, sizeof window, "+Ww %.17g %.17g ", center, width);
    command += window;
  }
  const auto peer = runTool(command + quoted(peerFile) + " " + quoted(theirs));
  EXPECT_EQ(peer.exitCode, 0) << peer.out;
  if (!readPnm(theirs, b) || a.bytes.size() != b.bytes.size() || a.rgb != b.rgb) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    // A peer byte of 100 must be 102 in ours, and a peer byte of 254 or 255 must be 255.
    const int expected = a.rgb ? std::min(b.bytes[i] + 2, 255) : b.bytes[i];
    worst = std::max(worst, std::abs(int{a.bytes[i]} - expected));
  }
  return worst;
}

std::vector<long> frameSamples(const SorvaneController& c) {
  // Only the first frame is read. 16-bit samples are joined low byte first, and the i + 1 bound
  // skips a trailing odd byte; 8-bit samples come back as stored bytes, 0..255, whether signed or
  // not.
  const auto& frame = c.image.Core.FrameList.at(0);
  std::vector<long> out;
  if (c.image.Fields.BitsAllocated == 16) {
    for (std::size_t i = 0; i + 1 < frame.size(); i += 2)
      out.push_back(frame[i] | (frame[i + 1] << 8));
  } else {
    out.assign(frame.begin(), frame.end());
  }
  return out;
}

// Each test gets its own sink, scratch folder, 40 x 30 host and controller. messages must be
// declared after sink and c after host, because each binds to the member before it.
class SampleLayoutsPeer : public ::testing::TestWithParam<Layout> {
 protected:
  void load(const std::string& file) { ASSERT_TRUE(loadFromFile(c, file, 0).succeeded()); }

  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
};

TEST_P(SampleLayoutsPeer, MatchesDcmtkAndNumpy) {
  if (!haveTool("dcmj2pnm")) VELMORA_SKIP_MISSING("DCMTK's dcmj2pnm not installed");
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  const Layout& layout = GetParam();
  // Seed 7 fixes the pixels; the second generator below repeats the seed, so the peer file holds
  // exactly the same samples.
  std::mt19937 rng(7);
  const std::string file =
      scratch.write(std::string(layout.name) + ".dcm",
                    nativeFile(Enc::ExplicitLE, layout.spec(), layout.pixels(rng)));
  auto expected = reference(file);
  // An empty points line means the script produced no values to check against.
  ASSERT_FALSE(expected["points"].empty());

  // DCMTK refuses planar configuration 1 with chroma shared by two pixels, which is stored
  // interleaved whatever the file says: it renders the same samples marked planar 0.
  ImageSpec peerSpec = layout.spec();
  // Only the planar configuration changes, and only for the _422 layouts.
  if (peerSpec.photometric.ends_with("_422")) peerSpec.planar = 0;
  std::mt19937 again(7);
  const std::string peerFile =
      scratch.write("peer.dcm", nativeFile(Enc::ExplicitLE, peerSpec, layout.pixels(again)));
  EXPECT_LE(renderDifference(file, peerFile, scratch), 2) << "picture against dcmj2pnm";

  load(file);
  const ImageFields& f = c.image.Fields;
  std::vector<long> values;
  for (const auto& p : kPoints)
    values.push_back(
        imageValueAt(c.currentFrame(), p[0], p[1], f.RescaleSlope, f.RescaleIntercept));
  const std::vector<long> wantValues = numbers(expected["points"]);
  // Colour values may differ by one level from the script's conversion; gray values must match
  // exactly.
  const bool colourLayout = f.SamplesPerPixel == 3;
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_NEAR(values[i], wantValues[i], colourLayout ? 1 : 0) << "value under the mouse " << i;

  std::int32_t low = 0, high = 0;
  ASSERT_TRUE(GetAreaMinMax(c, kRect, low, high).succeeded());
  EXPECT_NEAR(low, std::stol(expected["min"]), colourLayout ? 1 : 0);
  EXPECT_NEAR(high, std::stol(expected["max"]), colourLayout ? 1 : 0);

  std::vector<std::int32_t> table(65536, 0);
  Histogram h{0, false};
  ASSERT_TRUE(GetHistoGram(c, kRect, table, 1, 65536, h).succeeded());
  // Signed bins are offset by 32768: bin 32760 counts the value -8, and bin 32768 counts the value
  // 0.
  const long offset = h.IsSigned ? 32768 : 0;
  std::map<long, long> ours;
  for (long k = 0; k < 65536; ++k)
    if (table[static_cast<std::size_t>(k)] != 0)
      ours[k - offset] = table[static_cast<std::size_t>(k)];
  std::map<long, long> theirs;
  std::istringstream bins(expected["histogram"]);
  // Each expected bin is written as value:count.
  for (std::string bin; bins >> bin;)
    theirs[std::stol(bin.substr(0, bin.find(':')))] = std::stol(bin.substr(bin.find(':') + 1));
  // Colour histograms are not compared; only the minimum, maximum and mean are checked for them.
  if (!colourLayout) {
    EXPECT_EQ(ours, theirs) << "histogram";
  }

  tools::TBox box;
  box.X1 = kRect.Left;
  box.Y1 = kRect.Top;
  box.X2 = kRect.Right;
  box.Y2 = kRect.Bottom;
  const tools::StatsTexts stats = tools::rectangleStats(box, c.FillGlbParam(), {});
  // The text must start with "Mean: "; substr(6) drops those six characters before the number is
  // parsed.
  ASSERT_EQ(stats.MeanText.rfind("Mean: ", 0), 0u) << stats.MeanText;
  EXPECT_NEAR(std::stod(stats.MeanText.substr(6)), std::stod(expected["mean"]),
              colourLayout ? 0.6 : 0.006);

  if (colourLayout) {
    // Every colour of the frame against pydicom's conversion.
    const std::vector<long> rgb = numbers(expected["rgb"]);
    const FrameView frame = c.currentFrame();
    int worst = 0;
    for (std::size_t i = 0; i < frame.pixelCount(); ++i) {
      const dicom::Rgb8 v = frame.rgbAt(i);
      worst = std::max({worst, std::abs(v.red - int(rgb[3 * i])),
                        std::abs(v.green - int(rgb[3 * i + 1])),
                        std::abs(v.blue - int(rgb[3 * i + 2]))});
    }
    EXPECT_LE(worst, 1) << "colours against pydicom";
    // Colour layouts stop here, so the operations below run on gray layouts only.
    return;
  }
  // The whole 8 x 6 image, with right and bottom inclusive.
  const ImageRect whole{0, 0, kColumns - 1, kRows - 1};
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"Invert", [&] { Invert(c); }},
      {"Smooth", [&] { ASSERT_TRUE(Smooth(c, whole, 1).succeeded()); }},
      {"Sharpen", [&] { ASSERT_TRUE(Sharpen(c, whole, 1).succeeded()); }},
      {"Median", [&] { ASSERT_TRUE(Median(c, whole, kMedianCross, 1).succeeded()); }},
  };
  for (const auto& [name, run] : operations) {
    // Each operation starts from a fresh load, so none sees the result of the one before. A
    // failing ASSERT inside a lambda ends only that lambda, and the frame is still compared.
    load(file);
    run();
    EXPECT_EQ(frameSamples(c), numbers(expected[name])) << name;
  }
}

// Test names end with the layout name, for example
// Layouts/SampleLayoutsPeer.MatchesDcmtkAndNumpy/signed8_stored6.
INSTANTIATE_TEST_SUITE_P(Layouts, SampleLayoutsPeer, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::viewer::testing
