// Region statistics against numpy over the same pixel sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_runner.h"
#include "tools/core/region_stats.h"

namespace velmora::tools {
namespace {

// One generated frame. Its bytes are written to a file for the Python script and also handed to
// the stats functions through TGlbParam, so both sides measure the same pixels.
struct PeerFrame {
  std::string layout;
  int columns, rows;
  int bits, samples, representation;
  double slope, intercept;
  std::vector<std::uint8_t> bytes;
};

PeerFrame makeFrame(const std::string& layout, int columns, int rows, std::mt19937& rng) {
  // The defaults describe gray8: 8 bits, one sample, unsigned, no rescaling.
  PeerFrame f{layout, columns, rows, 8, 1, 0, 1.0, 0.0, {}};
  std::uniform_int_distribution<int> byte(0, 255);
  if (layout == "gray8") {
    for (int i = 0; i < columns * rows; ++i) f.bytes.push_back(std::uint8_t(byte(rng)));
  } else if (layout == "rgb8") {
    f.samples = 3;
    for (int i = 0; i < columns * rows * 3; ++i) f.bytes.push_back(std::uint8_t(byte(rng)));
  } else {  // signed 16-bit CT, rescaled
    f.bits = 16;
    f.representation = 1;
    f.slope = 1.5;
    f.intercept = -1024;
    std::uniform_int_distribution<int> value(-2000, 3000);
    for (int i = 0; i < columns * rows; ++i) {
      // The cast through int16_t to uint16_t keeps the two's-complement pattern, and the bytes go
      // out low first. For example, -2000 becomes 0xF830, written as 0x30 and then 0xF8.
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value(rng)));
      f.bytes.push_back(std::uint8_t(v & 0xFF));
      f.bytes.push_back(std::uint8_t(v >> 8));
    }
  }
  return f;
}

// The number in a label line ("Mean: 12.34 HU" gives 12.34).
double numberIn(const std::string& text) {
  const std::size_t colon = text.find(':');
  // stod skips the blank after the colon and stops at a unit such as "HU".
  return std::stod(text.substr(colon + 1));
}

TEST(RegionStatsPeer, MatchesNumpyOverTheSameMask) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/python3");
  const velmora::platform::test::TempDir scratch;
  const std::filesystem::path& dir = scratch.path();
  // The fixed seed makes the frames the same on every run.
  std::mt19937 rng(20261213);
  const int columns = 37, rows = 29;
  // Boxes at fractional positions, on and over the far edges, thin and tiny.
  const double boxes[][4] = {{2.3, 3.7, 20.6, 17.2},    {0, 0, 37, 29},    {30.5, 20.5, 37, 29},
                             {10, 10, 12, 12},          {5.5, 1, 5.9, 28}, {0.2, 0.2, 36.9, 1.5},
                             {12.25, 4.75, 31.5, 26.0}, {35, 27, 37, 29}};
  std::ostringstream list;
  struct Expect {
    std::string mean, dev;
  };
  std::vector<Expect> ours;
  // One generator serves all layouts in turn, so each frame's values depend on the layouts made
  // before it.
  for (const std::string layout : {"gray8", "rgb8", "s16"}) {
    PeerFrame f = makeFrame(layout, columns, rows, rng);
    const std::filesystem::path raw = dir / (layout + ".raw");
    // The temporary stream flushes and closes at the end of the statement, before the script reads
    // the file.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
    TGlbParam p;
    p.Pixels = f.bytes.data();
    p.PixelBytes = f.bytes.size();
    p.Columns = columns;
    p.Rows = rows;
    p.BitsAllocated = f.bits;
    p.SamplesPerPixel = f.samples;
    p.PixelRepresentation = f.representation;
    p.RescaleSlope = f.slope;
    p.RescaleIntercept = f.intercept;
    for (const auto& b : boxes) {
      TBox box;
      box.X1 = b[0], box.Y1 = b[1], box.X2 = b[2], box.Y2 = b[3];
      for (const std::string kind : {"rect", "ellipse"}) {
        // ours and list grow in the same order (layout, box, kind), so line i of the script's
        // output belongs to ours[i].
        const StatsTexts t = kind == "rect" ? rectangleStats(box, p, {}) : ellipseStats(box, p, {});
        ours.push_back({t.MeanText, t.StdDevText});
        // Each line gives the script the shape kind, layout, size, rescale slope and intercept,
        // box corners and raw file path.
        list << kind << ' ' << layout << ' ' << columns << ' ' << rows << ' ' << f.slope << ' '
             << f.intercept << ' ' << b[0] << ' ' << b[1] << ' ' << b[2] << ' ' << b[3] << ' '
             << raw.string() << '\n';
      }
    }
  }
  const std::filesystem::path cases = dir / "cases.txt";
  std::ofstream(cases) << list.str();
  const test::ToolRun run = test::runTool(
      "/usr/bin/python3 " +
      test::quoted(std::string(VELMORA_SOURCE_DIR) + "/tools/core/tests/region_stats_peer.py") +
      " " + test::quoted(cases.string()));
  // The script's output is printed when it fails.
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::istringstream lines(run.out);
  std::string line;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::getline(lines, line));
    // "none" means the script found no pixels in the mask, so our mean text must be empty too.
    if (line == "none") {
      EXPECT_EQ(ours[i].mean, "");
      continue;
    }
    double mean = 0, dev = 0;
    std::istringstream(line) >> mean >> dev;
    ASSERT_FALSE(ours[i].mean.empty());
    // The 0.0051 margin allows for the two-decimal rounding of the printed texts.
    EXPECT_NEAR(numberIn(ours[i].mean), mean, 0.0051);
    EXPECT_NEAR(numberIn(ours[i].dev), dev, 0.0051);
  }
}

}  // namespace
}  // namespace velmora::tools
