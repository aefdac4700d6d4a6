// Filters and the histogram against numpy / scipy over the same frame and rectangle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_runner.h"
#include "viewer/core/region_analysis.h"
#include "viewer/core/region_filters.h"

namespace velmora::viewer {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::runTool;

// Path of the reference script under the source tree; both tests run it with /usr/bin/python3,
// giving a "filter" or "histogram" subcommand as the first argument.
const std::string kScript =
    std::string(VELMORA_SOURCE_DIR) + "/viewer/core/tests/filter_reference.py";

// One pixel layout. bits is the allocated size of a sample (8 or 16), samples is samples per
// pixel, pixelRepresentation 1 marks signed samples, and bitsStored bounds the random 16-bit
// values.
struct Layout {
  const char* name;
  int bits;
  int samples;
  int pixelRepresentation;
  int bitsStored;
};

// A small frame with odd sizes, so rectangles that reach past an edge or sit one pixel from it
// stay cheap to check.
constexpr int kColumns = 13;
constexpr int kRows = 11;

const Layout kLayouts[] = {
    {"gray8", 8, 1, 0, 8},
    {"unsigned16", 16, 1, 0, 12},
    {"signed16", 16, 1, 1, 12},
    {"rgb", 8, 3, 0, 8},
};

// Random samples of the layout's range; RGB draws from a few levels so that equal median keys
// occur and the gathering order decides.
std::vector<std::uint8_t> randomFrame(const Layout& l, unsigned seed) {
  // A fixed seed gives the same frame on every run, so a mismatch can be reproduced.
  std::mt19937 rng(seed);
  // Counts samples, not bytes: an RGB frame has 13 x 11 x 3 = 429 samples, and a 16-bit frame
  // takes two bytes per sample.
  const std::size_t count = std::size_t{kColumns} * kRows * l.samples;
  std::vector<std::uint8_t> bytes(count * (l.bits / 8));
  for (std::size_t i = 0; i < count; ++i) {
    if (l.bits == 8 && l.samples == 3) {
      static const std::uint8_t levels[] = {0, 10, 100, 200, 255};
      bytes[i] = levels[rng() % 5];
    } else if (l.bits == 8) {
      bytes[i] = static_cast<std::uint8_t>(rng() % 256);
    } else {
      // For 12 stored bits the range is 4096, so unsigned values fall in 0..4095, and signed
      // values, shifted down by 2048, fall in -2048..2047.
      const int range = 1 << l.bitsStored;
      int v = static_cast<int>(rng() % range);
      if (l.pixelRepresentation == 1) v -= range / 2;
      // The cast keeps the two's complement bit pattern (-1 becomes 0xFFFF), and the low byte is
      // written first, which makes the stored samples little-endian.
      const auto raw = static_cast<std::uint16_t>(v);
      bytes[2 * i] = static_cast<std::uint8_t>(raw & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(raw >> 8);
    }
  }
  return bytes;
}

// Writes the bytes as they are, with no header; the script is told the layout through its
// arguments instead.
void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// op chooses the frame function in runFilter, factor is passed to it as the strength or size, and
// only the median uses mode.
struct FilterJob {
  const char* op;
  int factor;
  int mode;
};

// Eleven jobs: smooth at two factors, sharpen at five, and median at two factors in each of modes
// 1 and 2. Combined with the six rectangles, that makes 66 outputs per layout.
const FilterJob kJobs[] = {
    {"smooth", 1, 0},  {"smooth", 2, 0},  {"sharpen", 1, 0}, {"sharpen", 2, 0},
    {"sharpen", 3, 0}, {"sharpen", 4, 0}, {"sharpen", 5, 0}, {"median", 1, 1},
    {"median", 2, 1},  {"median", 1, 2},  {"median", 2, 2},
};

// Right and Bottom are inclusive, as the whole-frame entry ending at kColumns - 1 shows. The
// entries cover clamping at every edge, an inverted rectangle and a single pixel.
const ImageRect kRects[] = {
    {0, 0, kColumns - 1, kRows - 1},  // whole frame: the border stays
    {3, 2, 8, 7},                     // inside
    {-5, -5, 100, 100},               // clamped at every edge
    {-3, 4, 5, 50},                   // clamped at two edges
    {8, 2, 3, 7},                     // inverted: nothing changes
    {6, 5, 6, 5},                     // one pixel
};

// Any op other than "smooth" or "sharpen" goes to the median. The return value is the filter's
// status, and the test expects 0.
int runFilter(const FilterJob& job, const FilterFrame& f, ImageRect r) {
  const std::string op = job.op;
  if (op == "smooth") return smoothFrame(f, r, job.factor);
  if (op == "sharpen") return sharpenFrame(f, r, job.factor);
  return medianFrame(f, r, job.mode, job.factor);
}

class RegionPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { VELMORA_REQUIRE_TOOLS("/usr/bin/python3"); }

  // Gives columns, rows, bits, samples and pixel representation, separated by spaces. The filter
  // command adds bitsStored after them, but the histogram command does not.
  std::string layoutArgs(const Layout& l) const {
    std::ostringstream s;
    s << kColumns << ' ' << kRows << ' ' << l.bits << ' ' << l.samples << ' '
      << l.pixelRepresentation;
    return s.str();
  }

  // scratch_ must be declared before dir_: members are built in the order they are declared, so
  // dir_ would otherwise bind to the path of an object not yet built.
  velmora::platform::test::TempDir scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(RegionPeerTest, FiltersMatchNumpy) {
  for (const Layout& layout : kLayouts) {
    // The seeds are 16 for gray8, 24 for both 16-bit layouts and 18 for rgb. The signed frame is
    // therefore the unsigned one's random draws, shifted down by half the range.
    const std::vector<std::uint8_t> source = randomFrame(layout, 7 + layout.bits + layout.samples);
    const fs::path in = dir_ / (std::string(layout.name) + ".raw");
    writeFile(in, source);
    // One reference run per layout for every filter and rectangle.
    const fs::path jobs = dir_ / (std::string(layout.name) + ".jobs");
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> ours;
    {
      // Each line lists op, factor, mode, the four rectangle edges and an output path. The
      // enclosing block closes the stream, which flushes the list before the script reads it.
      std::ofstream list(jobs);
      int n = 0;
      for (const FilterJob& job : kJobs) {
        for (const ImageRect& rect : kRects) {
          // Each job works on a fresh copy of the source, so filters never build on each other's
          // output.
          std::vector<std::uint8_t> frame = source;
          const FilterFrame f{frame,
                              kColumns,
                              kRows,
                              layout.bits,
                              layout.samples,
                              layout.pixelRepresentation,
                              layout.bitsStored};
          std::ostringstream label;
          label << layout.name << ' ' << job.op << " factor " << job.factor << " mode " << job.mode
                << " rect " << rect.Left << ',' << rect.Top << ',' << rect.Right << ','
                << rect.Bottom;
          EXPECT_EQ(runFilter(job, f, rect), 0) << label.str();
          const fs::path out = dir_ / (std::string(layout.name) + std::to_string(n++) + ".out");
          list << job.op << ' ' << job.factor << ' ' << job.mode << ' ' << rect.Left << ' '
               << rect.Top << ' ' << rect.Right << ' ' << rect.Bottom << ' ' << out.string()
               << '\n';
          // The script's output path is appended after " -> ", so the comparison loop can recover
          // it from the label alone.
          ours.emplace_back(label.str() + " -> " + out.string(), std::move(frame));
        }
      }
    }
    // A single script run per layout produces the reference output for all 66 jobs.
    const auto run = runTool("/usr/bin/python3 " + quoted(kScript) + " filter " +
                             quoted(in.string()) + ' ' + quoted(jobs.string()) + ' ' +
                             layoutArgs(layout) + ' ' + std::to_string(layout.bitsStored));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const auto& [label, frame] : ours) {
      // The 4 skips the length of the " -> " separator.
      const std::string path = label.substr(label.find(" -> ") + 4);
      EXPECT_EQ(frame, readFile(path)) << label;
    }
  }
}

TEST_F(RegionPeerTest, HistogramMatchesNumpy) {
  for (const Layout& layout : kLayouts) {
    std::vector<std::uint8_t> frame = randomFrame(layout, 99);
    const fs::path in = dir_ / (std::string(layout.name) + ".raw");
    writeFile(in, frame);
    TGlbParam p;
    p.Pixels = frame.data();
    p.PixelBytes = frame.size();
    p.Columns = kColumns;
    p.Rows = kRows;
    p.BitsAllocated = layout.bits;
    p.SamplesPerPixel = layout.samples;
    p.PixelRepresentation = layout.pixelRepresentation;
    for (const ImageRect& rect : {ImageRect{0, 0, kColumns - 1, kRows - 1}, ImageRect{2, 3, 9, 8},
                                  ImageRect{-4, -4, 5, 100}}) {
      // The script gets the clamped rectangle, while computeHistogram and getHistoGram get the raw
      // one. Matching results show the members clamp the same way.
      const ImageRect c = clampRect(rect, kColumns, kRows);
      const fs::path out = dir_ / "bins.raw";
      const auto run = runTool(
          "/usr/bin/python3 " + quoted(kScript) + " histogram " + quoted(in.string()) + ' ' +
          quoted(out.string()) + ' ' + layoutArgs(layout) + ' ' + std::to_string(c.Left) + ' ' +
          std::to_string(c.Top) + ' ' + std::to_string(c.Right) + ' ' + std::to_string(c.Bottom));
      ASSERT_EQ(run.exitCode, 0) << run.out;
      const std::vector<std::uint8_t> raw = readFile(out);
      // The script writes kHistogramBins 32-bit counts, which are copied in host byte order.
      ASSERT_EQ(raw.size(), 4u * kHistogramBins);
      std::vector<std::int32_t> expected(kHistogramBins);
      std::memcpy(expected.data(), raw.data(), raw.size());
      EXPECT_EQ(computeHistogram(p, rect), expected) << layout.name << ' ' << rect.Left;

      // The table of the member, one value per cell, the signed table starting at -32768.
      std::vector<std::int32_t> table(kHistogramBins, -1);
      HistogramResult result;
      ASSERT_EQ(getHistoGram(p, rect, table, 1, kHistogramBins, result), 0);
      // The count is the clamped area; for example, {2, 3, 9, 8} covers 8 x 6 = 48 pixels.
      EXPECT_EQ(result.TotalPixelNum, (c.Right - c.Left + 1) * (c.Bottom - c.Top + 1));
      for (int k = 0; k < kHistogramBins; ++k) {
        // For signed samples, cell k holds the value k - 32768, while the reference is indexed by
        // the 16-bit pattern. For example, cell 0 maps to bin 32768 (0x8000), cell 32767 to bin
        // 65535 (-1), and cell 32768 to bin 0.
        const int bin = layout.pixelRepresentation == 1 ? (k + 32768) & 0xFFFF : k;
        ASSERT_EQ(table[k], expected[bin]) << layout.name << " cell " << k;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::viewer
