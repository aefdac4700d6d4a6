// sorvane-export against independent readers: numpy / scipy for the filtered stored values,
// ImageMagick for the BMP files, DCMTK (through a pydicom wrapper) for the 12-bit JPEG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using velmora::test::quoted;
using velmora::test::runTool;

// File names are appended to this by plain concatenation in exportFile, so it must end in a slash.
const std::string kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// Each test gets its own temporary directory; every output the tool or the Python checks write
// goes into it.
class SorvaneExportPeer : public ::testing::Test {
 protected:
  std::string out(const std::string& name) const { return (dir_ / name).string(); }
  // typeAndOps is passed unquoted, so the shell splits it into the tool's TYPE and its OP
  // arguments, e.g. "10 Smooth Median" gives TYPE 10 followed by two operations run in that order.
  velmora::test::ToolRun exportFile(const std::string& file, const std::string& target,
                                    const std::string& typeAndOps) const {
    return runTool(std::string(SORVANE_EXPORT) + ' ' + quoted(kSamples + file) + ' ' +
                   quoted(target) + ' ' + typeAndOps);
  }
  velmora::platform::test::TempDir scratch_;
  // dir_ binds to scratch_'s path, so it must be declared after scratch_: members are initialised
  // in declaration order, and swapping the two would bind the reference before the directory
  // exists.
  const std::filesystem::path& dir_ = scratch_.path();
};

// TYPE 10 writes the raw frame after Smooth and then Median, each over the whole frame with factor
// 1.
TEST_F(SorvaneExportPeer, FilteredRawFrameMatchesScipy) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/python3");
  const std::string raw = out("ct.raw");
  const auto run = exportFile("CT_small.dcm", raw, "10 Smooth Median");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The 3 x 3 mean (truncated toward zero), then the 3 x 3 median, each leaving the one-pixel
  // border; the file holds the frame's little-endian samples.
  const std::string script =
      "import sys, numpy as np, pydicom\n"
      "from scipy import ndimage\n"
      "a = pydicom.dcmread(sys.argv[1]).pixel_array.astype(np.int64)\n"
      "s = ndimage.correlate(a, np.ones((3, 3), dtype=np.int64), mode='constant')\n"
      "b = a.copy(); b[1:-1, 1:-1] = (np.sign(s) * (np.abs(s) // 9))[1:-1, 1:-1]\n"
      "m = ndimage.median_filter(b, size=3, mode='constant')\n"
      "c = b.copy(); c[1:-1, 1:-1] = m[1:-1, 1:-1]\n"
      "ours = np.fromfile(sys.argv[2], dtype='<i2').reshape(a.shape)\n"
      "print(int((ours != c).sum()))\n";
  // The truncation matters for negative sums: a 3 x 3 sum of -10 gives sign -1 times 10 // 9 = 1,
  // so -1, where Python's floor division -10 // 9 would give -2. A raw file of the wrong size
  // makes reshape raise, and the non-zero exit fails the next assertion.
  const auto check = runTool("/usr/bin/python3 -c " + quoted(script) + ' ' +
                             quoted(kSamples + "CT_small.dcm") + ' ' + quoted(raw));
  ASSERT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out, "0\n") << "samples that differ";
}

TEST_F(SorvaneExportPeer, TurnedRawFrameMatchesNumpy) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/python3");
  const std::string raw = out("mr.raw");
  // FlipH then CW90 is numpy's fliplr followed by rot90 with k = -1, a clockwise quarter turn.
  const auto run = exportFile("MR_small.dcm", raw, "10 FlipH CW90 Invert");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // Invert as the viewer defines it is checked elsewhere; here the shape of the turn: compare
  // the turned frame's order of values with numpy's (the inverted values are a monotone map).
  const std::string script =
      "import sys, numpy as np, pydicom\n"
      "a = pydicom.dcmread(sys.argv[1]).pixel_array.astype(np.int64)\n"
      "t = np.rot90(np.fliplr(a), -1)\n"
      "ours = np.fromfile(sys.argv[2], dtype='<i2').astype(np.int64).reshape(t.shape)\n"
      "print(int((np.argsort(ours.ravel(), kind='stable') != np.argsort(-t.ravel(), "
      "kind='stable')).sum()))\n";
  // Negating t orders it as any order-reversing map would; with stable sorts, tied values keep
  // their positions, so a count above 0 means some value sits at a different place.
  const auto check = runTool("/usr/bin/python3 -c " + quoted(script) + ' ' +
                             quoted(kSamples + "MR_small.dcm") + ' ' + quoted(raw));
  ASSERT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out, "0\n");
}

TEST_F(SorvaneExportPeer, BmpFilesReadByImageMagick) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/identify");
  struct Case {
    const char* type;
    const char* expected;
  };
  // Both targets must give the same 128 x 128 grey palette BMP: the view case sizes the view to
  // the image at zoom 1. The whole output string is compared, trailing space included.
  for (const Case& c : {Case{"1", "BMP3 128 128 PseudoClass Gray "},
                        Case{"view", "BMP3 128 128 PseudoClass Gray "}}) {
    const std::string bmp = out(std::string("ct-") + c.type + ".bmp");
    const auto run = exportFile("CT_small.dcm", bmp, c.type);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(runTool("/usr/bin/identify -format '%m %w %h %r' " + quoted(bmp)).out, c.expected)
        << c.type;
  }
}

// The JPEG stream is wrapped as encapsulated pixel data in a copy of the source dataset marked as
// 12 bits stored and unsigned, so dcmdjpeg can decode it and the result is compared with the
// source values.
TEST_F(SorvaneExportPeer, TwelveBitJpegDecodedByDcmtk) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/python3", "dcmdjpeg");
  const std::string jpg = out("mr.jpg");
  const auto run = exportFile("MR_small.dcm", jpg, "2");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string script =
      "import sys, subprocess, numpy as np, pydicom\n"
      "from pydicom.encaps import encapsulate\n"
      "src = pydicom.dcmread(sys.argv[1])\n"
      "values = src.pixel_array.astype(np.int64)\n"
      "ds = pydicom.dcmread(sys.argv[1])\n"
      "ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.4.51'\n"
      "ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0\n"
      "ds.PixelData = encapsulate([open(sys.argv[2], 'rb').read()])\n"
      "ds['PixelData'].VR = 'OB'; ds['PixelData'].is_undefined_length = True\n"
      "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
      "ds.save_as(sys.argv[3], write_like_original=False)\n"
      "subprocess.run(['dcmdjpeg', sys.argv[3], sys.argv[4]], check=True)\n"
      "back = pydicom.dcmread(sys.argv[4]).pixel_array.astype(np.int64)\n"
      "print(int(np.abs(back - values).max()))\n";
  // Standard error is merged so that dcmdjpeg's or Python's messages appear in the failure output.
  const auto check = runTool("/usr/bin/python3 -c " + quoted(script) + ' ' +
                                 quoted(kSamples + "MR_small.dcm") + ' ' + quoted(jpg) + ' ' +
                                 quoted(out("wrapped.dcm")) + ' ' + quoted(out("plain.dcm")),
                             velmora::test::StdErr::Merge);
  ASSERT_EQ(check.exitCode, 0) << check.out;
  // stoi reads the leading number and ignores the trailing newline.
  EXPECT_LE(std::stoi(check.out), 40) << "largest difference at quality 90";
}

TEST_F(SorvaneExportPeer, Failures) {
  struct Case {
    const char* file;
    const char* typeAndOps;
    const char* message;
  };
  // "7" is not among the accepted TYPE values and "Blur" is not in the operation table; both are
  // rejected before anything is loaded, so out("x") is never written.
  for (const Case& c :
       {Case{"CT_small.dcm", "7", "unknown TYPE"}, Case{"CT_small.dcm", "1 Blur", "unknown OP"},
        Case{"no-such-file.dcm", "1", "cannot load"}}) {
    const auto run = exportFile(c.file, out("x"), c.typeAndOps);
    EXPECT_EQ(run.exitCode, 1) << c.typeAndOps;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

}  // namespace
