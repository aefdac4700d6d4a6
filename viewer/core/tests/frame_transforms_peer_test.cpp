// Every transform and every pair of transforms on 8-bit, 16-bit and RGB frames, compared with
// numpy's rot90 / fliplr / flipud and integer arithmetic (frame_transforms_check.py).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "viewer/core/frame_transforms.h"

namespace velmora::viewer::testing {
namespace {

using Frame = std::vector<std::uint8_t>;
using Routine = std::function<bool(std::span<std::uint8_t>, int, int, int, int, int, bool)>;

// Every transform and every ordered pair on three layouts, checked by numpy.
TEST(FrameTransformsPeer, MatchNumpy) {
  // dtype is the numpy type the check script reads the bytes as; unsigned12 holds 12 stored bits
  // in 16-bit words.
  struct Layout {
    const char* name;
    const char* dtype;
    int bits, samples, stored, representation;
  } const layouts[] = {{"gray8", "u1", 8, 1, 8, 0},
                       {"signed16", "i2", 16, 1, 16, 1},
                       {"unsigned12", "u2", 16, 1, 12, 0},
                       {"rgb", "u1", 8, 3, 8, 0}};
  const std::vector<std::string> names{"CW90", "CCW90", "CW180", "FlipH", "FlipV", "Invert"};
  // 6 single transforms plus 36 ordered pairs: 42 sequences per layout.
  std::vector<std::vector<std::string>> sequences;
  for (const auto& a : names) {
    sequences.push_back({a});
    for (const auto& b : names) sequences.push_back({a, b});
  }
  ScratchDir dir;
  std::ofstream manifest(dir.path("manifest.txt"));
  // A fixed seed gives the same random frames on every run.
  std::mt19937 random(7);
  int index = 0;
  for (const Layout& l : layouts) {
    const int rows = 3, columns = 5;
    // 3 x 5 pixels: 15 bytes for gray8, 30 for the 16-bit layouts and 45 for rgb.
    Frame source(static_cast<std::size_t>(rows * columns * l.samples * l.bits / 8));
    for (auto& b : source) b = static_cast<std::uint8_t>(random());
    // For the 12-bit layout, every second byte (the high byte of each word) keeps only its low 4
    // bits, so values stay inside 12 bits.
    if (l.stored == 12)
      for (std::size_t i = 1; i < source.size(); i += 2) source[i] &= 0x0F;
    const std::string in = dir.write(std::string(l.name) + ".in", source);
    for (const auto& sequence : sequences) {
      Frame f = source;
      int r = rows, c = columns;
      std::string ops;
      for (const auto& op : sequence) {
        double center = 0;
        bool ok = false;
        if (op == "Invert") {
          // Invert is given the stored bits and the representation; the moved window centre it
          // reports is not checked here.
          ok = InvertFrames(f, l.bits, l.samples, r, c, 1, l.stored, l.representation, center);
        } else {
          const Routine routine = op == "CW90"    ? Routine(RotateFramesCW90)
                                  : op == "CCW90" ? Routine(RotateFramesCCW90)
                                  : op == "CW180" ? Routine(RotateFrames180)
                                  : op == "FlipH" ? Routine(FlipFramesH)
                                                  : Routine(FlipFramesV);
          ok = routine(f, l.bits, l.samples, r, c, 1, false);
          // A quarter turn swaps rows and columns, so the second step of a pair sees the turned
          // shape.
          if (op == "CW90" || op == "CCW90") std::swap(r, c);
        }
        ASSERT_TRUE(ok) << op;
        ops += (ops.empty() ? "" : "+") + op;
      }
      const std::string out = dir.write("out" + std::to_string(index++), f);
      // Each manifest line holds what rebuilds the expected result from the input file: layout,
      // dtype, source shape, stored bits, the ops joined by '+', and both file names.
      manifest << l.name << ' ' << l.dtype << ' ' << rows << ' ' << columns << ' ' << l.samples
               << ' ' << l.stored << ' ' << ops << ' ' << in << ' ' << out << '\n';
    }
  }
  manifest.close();
  const std::string command = "/usr/bin/python3 " + std::string(VIEWER_CORE_TEST_DIR) +
                              "/frame_transforms_check.py " + dir.path("manifest.txt");
  // The test passes only when the check script exits with status 0.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace velmora::viewer::testing
