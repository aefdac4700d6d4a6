// Checks against independent peers: DCMTK's JPEG and RLE tools, libjpeg-turbo's djpeg and
// pydicom's sample files. Each case skips when its tool or file is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dicom_probe.h"
#include "dicom_rle.h"
#include "jpeg_codec.h"
#include "pixel_compare.h"
#include "recording_sink.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::dicom {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::FrameDescription;
using test::maxDifference;
using test::probeDicom;

// Sample directory for the pydicom cases; any file not found here makes its case skip instead of
// fail.
const fs::path kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
constexpr const char* kJpegBaseline = "1.2.840.10008.1.2.4.50";
constexpr const char* kJpegExtended = "1.2.840.10008.1.2.4.51";
constexpr const char* kRleLossless = "1.2.840.10008.1.2.5";

// Whether `command` ran and succeeded; its output is not needed.
bool run(const std::string& command) {
  // Only the exit code matters: zero means success, and stderr is thrown away so peer chatter does
  // not clutter the test log.
  return velmora::test::runTool(command, velmora::test::StdErr::Discard).exitCode == 0;
}

// A scratch folder per test, removed afterwards.
class PeerTest : public testing::Test {
 protected:
  // Every file a test writes or reads back lives in its own scratch folder, so parallel cases
  // never share names like "dec.dcm".
  fs::path path(const std::string& name) const { return dir_ / name; }
  std::string quoted(const std::string& name) const {
    return velmora::test::quoted(path(name).string());
  }

  // The native pixel data of `name` after `tool` decompressed `input` into it, colour by pixel.
  Bytes peerPixels(const std::string& tool, const fs::path& input, const std::string& name) {
    // Runs "tool input output". Any failure yields empty Bytes, which the callers' ASSERT_GE on
    // size then reports.
    if (!run(tool + " " + velmora::test::quoted(input.string()) + " " + quoted(name))) return {};
    const auto probed = probeDicom(test::readBytes(path(name)));
    // Output that is still encapsulated means the peer did not decompress, so it is treated like a
    // failed run.
    if (!probed || probed->encapsulated) return {};
    // Colour written plane by plane is reordered to match our decoders, which produce samples
    // pixel by pixel; every other layout is returned as it is.
    if (probed->us(0x00280002) == 3 && probed->us(0x00280006) == 1) return toInterleaved(*probed);
    return probed->pixels;
  }

  // Each frame is 3 planes of rows×columns bytes. A 2×2 frame RRRRGGGGBBBB becomes RGBRGBRGBRGB;
  // out[frame + 3i + s] takes plane s, pixel i.
  static Bytes toInterleaved(const test::ProbedFile& f) {
    const size_t plane = size_t{f.us(0x00280010)} * f.us(0x00280011);
    Bytes out(f.pixels.size());
    // The bound stops before a partial trailing frame, whose bytes stay zero from the constructor.
    for (size_t frame = 0; frame + 3 * plane <= f.pixels.size(); frame += 3 * plane)
      for (size_t i = 0; i < plane; ++i)
        for (size_t s = 0; s < 3; ++s) out[frame + 3 * i + s] = f.pixels[frame + s * plane + i];
    return out;
  }

  velmora::platform::test::TempDir scratch_;
  // A reference into scratch_. It is declared after scratch_, so it binds to a folder that already
  // exists.
  const std::filesystem::path& dir_ = scratch_.path();
};

// Smooth ramps with an edge and a little noise: realistic for JPEG, with runs for RLE.
Bytes testImage(const FrameDescription& f) {
  // The fixed seed makes the image identical on every run, so failures can be reproduced.
  std::mt19937 random(5);
  // For example, 12 stored bits give 4095 and 8 give 255. Values are scaled to this range, not to
  // the allocated width.
  const int maxValue = (1 << f.bitsStored) - 1;
  const int bytes = f.bitsAllocated / 8;
  Bytes out(static_cast<size_t>(f.rows) * f.columns * f.samplesPerPixel * bytes);
  size_t at = 0;
  for (int y = 0; y < f.rows; ++y)
    for (int x = 0; x < f.columns; ++x)
      for (int s = 0; s < f.samplesPerPixel; ++s) {
        // A diagonal ramp in [0,1). The 40·s term offsets each colour sample so the planes differ.
        double v = (x + 2.0 * y + 40.0 * s) / (f.columns + 2.0 * f.rows + 80.0);
        if (x > f.columns / 2 && y < f.rows / 3) v = 0.8;  // a flat block
        int value = static_cast<int>(v * maxValue);
        // Every seventh row, starting at row 3, gets noise of −2..+2. Runs elsewhere stay intact
        // for RLE.
        if (y % 7 == 3) value += static_cast<int>(random() % 5) - 2;
        value = std::clamp(value, 0, maxValue);
        // Little-endian, one or two bytes per sample, as the native file and maxDifference expect.
        for (int b = 0; b < bytes; ++b) out[at++] = static_cast<uint8_t>(value >> (8 * b));
      }
  return out;
}

// ---- Frames compressed by DCMTK decode as DCMTK decodes them ----

enum class Codec { Jpeg8, Jpeg12, Rle };

// One DCMTK round trip: the compressor and decompressor command lines, the decoder of ours to
// compare, and the largest sample difference allowed.
struct DcmtkCase {
  const char* name;
  FrameDescription frame;
  const char* compressor;
  const char* decompressor;
  Codec codec;
  int tolerance;  // RLE: exact
};

// Makes gtest print the case name instead of a raw byte dump of the struct.
void PrintTo(const DcmtkCase& c, std::ostream* os) { *os << c.name; }

// Decodes one fragment into out, which the caller sizes to the full frame.
CodecStatus decodeFrame(Codec codec, const Bytes& fragment, Bytes& out, const FrameDescription& f) {
  switch (codec) {
    case Codec::Jpeg8:
      // The third argument sets the output colour space by sample count. The fourth treats the
      // stream as RGB only when the photometric text is exactly "RGB" and as YCbCr otherwise.
      return DecodeJpeg8(fragment, out,
                         f.samplesPerPixel == 3 ? JpegColourSpace::Rgb : JpegColourSpace::Grayscale,
                         f.photometric == "RGB" ? JpegColourSpace::Rgb : JpegColourSpace::YCbCr);
    case Codec::Jpeg12:
      return DecodeJpeg12(fragment, out);
    case Codec::Rle:
      // RLE takes bits per pixel across all samples: 8×3 = 24 for kRgb, 16 for kGray16.
      return DecodeRle(fragment, out, f.columns, f.bitsAllocated * f.samplesPerPixel, f.rows);
  }
  // Reached only for a Codec value outside the three cases.
  return CodecStatus::failure("unknown codec");
}

class DcmtkEncodedTest : public PeerTest, public testing::WithParamInterface<DcmtkCase> {};

TEST_P(DcmtkEncodedTest, FrameDecodesLikeTheDcmtkDecoder) {
  const DcmtkCase& c = GetParam();
  // The tool name is the command up to its first space, so "dcmcjpeg +eb" checks for "dcmcjpeg".
  VELMORA_REQUIRE_TOOLS(std::string(c.compressor).substr(0, std::string(c.compressor).find(' ')));
  VELMORA_REQUIRE_TOOLS(
      std::string(c.decompressor).substr(0, std::string(c.decompressor).find(' ')));
  test::RecordingSink sink;
  const Bytes image = testImage(c.frame);
  test::writeBytes(path("native.dcm"), test::nativeFile(c.frame, image));
  ASSERT_TRUE(
      run(std::string(c.compressor) + " " + quoted("native.dcm") + " " + quoted("enc.dcm")));
  const auto encoded = probeDicom(test::readBytes(path("enc.dcm")));
  ASSERT_TRUE(encoded && encoded->encapsulated);
  // One frame gives two fragments. The first is the offset table, so the frame itself is
  // fragments[1].
  ASSERT_EQ(encoded->fragments.size(), 2u);

  Bytes ours(image.size(), 0);
  ASSERT_TRUE(decodeFrame(c.codec, encoded->fragments[1], ours, c.frame));
  Bytes theirs = peerPixels(c.decompressor, path("enc.dcm"), "dec.dcm");
  // The peer may return more than the image: kGray8Odd is 17×33 = 561 bytes, and the peer's copy
  // can be one byte longer.
  ASSERT_GE(theirs.size(), image.size());
  theirs.resize(image.size());  // the peer pads odd lengths
  const int bytesPerSample = c.frame.bitsAllocated / 8;
  // Compares whole samples, so 16-bit frames are measured in sample values, not in bytes.
  EXPECT_LE(maxDifference(ours, theirs, bytesPerSample), c.tolerance);
  if (c.codec == Codec::Rle) {
    // RLE is lossless, so besides matching DCMTK our decode must equal the source image exactly.
    EXPECT_EQ(ours, image);
  }
  // Any message the codec showed during the decode fails the case and prints the recorded texts.
  EXPECT_TRUE(sink.texts.empty()) << testing::PrintToString(sink.texts);
}

// Fields in order: rows, columns, samples per pixel, bits allocated, bits stored, 0, photometric.
// kGray8Odd's odd sizes exercise padding and row ends.
const FrameDescription kGray8{48, 64, 1, 8, 8, 0, "MONOCHROME2"};
const FrameDescription kGray8Odd{17, 33, 1, 8, 8, 0, "MONOCHROME2"};
const FrameDescription kRgb{40, 56, 3, 8, 8, 0, "RGB"};
const FrameDescription kGray12{48, 64, 1, 16, 12, 0, "MONOCHROME2"};
const FrameDescription kGray16{30, 45, 1, 16, 16, 0, "MONOCHROME2"};

INSTANTIATE_TEST_SUITE_P(
    Dcmtk, DcmtkEncodedTest,
    testing::Values(
        DcmtkCase{"BaselineGray", kGray8, "dcmcjpeg +eb", "dcmdjpeg", Codec::Jpeg8, 3},
        DcmtkCase{"BaselineGrayOddSize", kGray8Odd, "dcmcjpeg +eb", "dcmdjpeg", Codec::Jpeg8, 3},
        DcmtkCase{"BaselineRgb", kRgb, "dcmcjpeg +eb", "dcmdjpeg +px", Codec::Jpeg8, 4},
        DcmtkCase{"Extended12Bit", kGray12, "dcmcjpeg +ee", "dcmdjpeg", Codec::Jpeg12, 3},
        DcmtkCase{"RleGray8", kGray8Odd, "dcmcrle", "dcmdrle", Codec::Rle, 0},
        DcmtkCase{"RleGray16", kGray16, "dcmcrle", "dcmdrle", Codec::Rle, 0},
        DcmtkCase{"RleRgb", kRgb, "dcmcrle", "dcmdrle", Codec::Rle, 0}),
    [](const testing::TestParamInfo<DcmtkCase>& info) { return std::string(info.param.name); });

// ---- pydicom's sample files decode as the DCMTK decoders decode them ----

struct SampleCase {
  const char* file;
  Codec codec;
  int tolerance;
  // When false, every frame must fail to decode and no peer comparison is made.
  bool decodes;                   // false: a frame kind the codec rejects
  // When set, exactly one copy of this text is expected per frame. When null, no message at all.
  const char* warning = nullptr;  // the library's message the file deserves
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class PydicomSampleTest : public PeerTest, public testing::WithParamInterface<SampleCase> {};

TEST_P(PydicomSampleTest, FramesDecodeLikeTheDcmtkDecoder) {
  const SampleCase& c = GetParam();
  const fs::path file = kPydicomFiles / c.file;
  // The file check comes before the tool check, so a missing sample skips even where DCMTK is
  // installed.
  if (!fs::exists(file)) VELMORA_SKIP_MISSING(file.string() + " missing");
  const char* decompressor = c.codec == Codec::Rle ? "dcmdrle" : "dcmdjpeg +px";
  VELMORA_REQUIRE_TOOLS(c.codec == Codec::Rle ? "dcmdrle" : "dcmdjpeg");
  const auto probed = probeDicom(test::readBytes(file));
  ASSERT_TRUE(probed && probed->encapsulated);
  // Built from the file's own tags, in FrameDescription's field order, so the decoders see the
  // geometry the file declares.
  const FrameDescription f{probed->us(0x00280010),  probed->us(0x00280011), probed->us(0x00280002),
                           probed->us(0x00280100),  probed->us(0x00280101), probed->us(0x00280103),
                           probed->text(0x00280004)};
  // A missing or non-numeric frame count parses as 0 and is taken as one frame.
  const int frames = std::max(1, std::atoi(probed->text(0x00280008).c_str()));
  // One offset-table fragment plus one fragment per frame. Files that split a frame across
  // fragments fail here.
  ASSERT_EQ(probed->fragments.size(), static_cast<size_t>(frames) + 1);
  const size_t frameBytes =
      static_cast<size_t>(f.rows) * f.columns * f.samplesPerPixel * (f.bitsAllocated / 8);

  test::RecordingSink sink;
  Bytes ours(frameBytes * frames, 0);
  for (int k = 0; k < frames; ++k) {
    Bytes frame(frameBytes, 0);
    const CodecStatus status = decodeFrame(c.codec, probed->fragments[k + 1], frame, f);
    ASSERT_EQ(status.ok(), c.decodes) << "frame " << k;
    // Copies even failed frames. That is harmless, because the early return below skips every
    // comparison for rejecting cases.
    std::copy(frame.begin(), frame.end(), ours.begin() + static_cast<long>(k * frameBytes));
  }
  if (!c.decodes) return;
  Bytes theirs = peerPixels(decompressor, file, "dec.dcm");
  ASSERT_GE(theirs.size(), ours.size());
  theirs.resize(ours.size());  // the peer pads odd lengths
  EXPECT_LE(maxDifference(ours, theirs, f.bitsAllocated / 8), c.tolerance);
  std::vector<std::string> expected;
  // For example, the two-frame RLE file with a warning would expect two identical texts. The loop
  // stops at once when warning is null.
  for (int k = 0; c.warning && k < frames; ++k) expected.push_back(c.warning);
  EXPECT_EQ(sink.texts, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pydicom, PydicomSampleTest,
    testing::Values(
        SampleCase{"JPEG-lossy.dcm", Codec::Jpeg12, 3, true,
                   "Invalid SOS parameters for sequential JPEG"},
        SampleCase{"JPGExtended.dcm", Codec::Jpeg12, 3, true},
        SampleCase{"SC_rgb_jpeg_dcmtk.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_rgb_dcmtk_+eb+cy+s2.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_rgb_dcmtk_+eb+cy+s4.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_rgb_dcmtk_+eb+cy+np.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_rgb_dcmtk_+eb+cr.dcm", Codec::Jpeg8, 4, true},
        // Quantizers of 1: the fast integer DCT differs from the peer's slow one by up to 16.
        SampleCase{"SC_rgb_jpeg_lossy_gdcm.dcm", Codec::Jpeg8, 16, true},
        SampleCase{"SC_rgb_small_odd_jpeg.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_jpeg_no_color_transform.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"SC_jpeg_no_color_transform_2.dcm", Codec::Jpeg8, 4, true},
        SampleCase{"MR_small_RLE.dcm", Codec::Rle, 0, true},
        SampleCase{"SC_rgb_rle.dcm", Codec::Rle, 0, true},
        SampleCase{"SC_rgb_rle_2frame.dcm", Codec::Rle, 0, true},
        SampleCase{"SC_rgb_rle_16bit.dcm", Codec::Rle, 0, false},
        SampleCase{"rtdose_rle_1frame.dcm", Codec::Rle, 0, false}),
    [](const testing::TestParamInfo<SampleCase>& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      // Test names allow only letters, digits and '_': "SC_rgb_dcmtk_+eb+cy+s2.dcm" becomes
      // "SC_rgb_dcmtk__eb_cy_s2".
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

// ---- Our streams decode with the peers ----

struct OwnCase {
  const char* name;
  FrameDescription frame;
  Codec codec;
  // The tolerance bounds our decoder against the peer's decoder on the same stream, not either of
  // them against the source image.
  int tolerance;  // between our decoder and the peer's on our stream; RLE: exact
};

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

class OwnOutputTest : public PeerTest, public testing::WithParamInterface<OwnCase> {};

// Encodes one frame into stream. For the JPEG codecs the image is handed over first by a separate
// call.
CodecStatus encodeFrame(Codec codec, const Bytes& image, Bytes& stream, const FrameDescription& f) {
  switch (codec) {
    case Codec::Jpeg8:
      // Must come before CompressJpeg8, which compresses whatever image was last set.
      SetJpegImage8(f.columns, f.rows, image);
      return CompressJpeg8(
          stream, 90, true,
          f.samplesPerPixel == 3 ? JpegColourSpace::Rgb : JpegColourSpace::Grayscale,
          f.samplesPerPixel);
    case Codec::Jpeg12:
      // The 12-bit path also receives bits stored, so samples above that width are not assumed.
      SetJpegImage12(f.columns, f.rows, image, f.bitsStored);
      return CompressJpeg12(stream, 90, true);
    case Codec::Rle:
      // Same bits-per-pixel convention as DecodeRle, so the two are symmetric.
      return EncodeRle(image, stream, f.columns, f.bitsAllocated * f.samplesPerPixel, f.rows);
  }
  return CodecStatus::failure("unknown codec");
}

TEST_P(OwnOutputTest, DcmtkDecodesOurFrame) {
  const OwnCase& c = GetParam();
  const bool rle = c.codec == Codec::Rle;
  VELMORA_REQUIRE_TOOLS(rle ? "dcmdrle" : "dcmdjpeg");
  VELMORA_REQUIRE_TOOLS("dcmdump");
  test::RecordingSink sink;
  FrameDescription f = c.frame;
  // For 8-bit colour the written file declares the encoder's photometric value. decodeFrame then
  // chooses its input colour space from that same text.
  if (c.codec == Codec::Jpeg8 && f.samplesPerPixel == 3) f.photometric = kJpegColourPhotometric;
  const Bytes image = testImage(f);
  Bytes stream;
  ASSERT_TRUE(encodeFrame(c.codec, image, stream, f));
  // RLE, 8-bit JPEG and 12-bit JPEG each get the syntax whose name matches.
  const char* syntax = rle ? kRleLossless : c.codec == Codec::Jpeg8 ? kJpegBaseline : kJpegExtended;
  test::writeBytes(path("ours.dcm"), test::encapsulatedFile(f, syntax, {stream}));
  // dcmdump must parse our file without errors. This is an EXPECT, so a failure here still lets
  // the pixel check run.
  EXPECT_TRUE(run("dcmdump +fo -q " + quoted("ours.dcm")));

  Bytes theirs = peerPixels(rle ? "dcmdrle" : "dcmdjpeg +px", path("ours.dcm"), "dec.dcm");
  ASSERT_GE(theirs.size(), image.size());
  theirs.resize(image.size());
  // RLE must come back byte for byte. JPEG is only compared against our own decode of the same
  // stream.
  if (rle) {
    EXPECT_EQ(theirs, image);
  } else {
    Bytes ours(image.size());
    ASSERT_TRUE(decodeFrame(c.codec, stream, ours, f));
    EXPECT_LE(maxDifference(ours, theirs, f.bitsAllocated / 8), c.tolerance);
  }
  EXPECT_TRUE(sink.texts.empty()) << testing::PrintToString(sink.texts);
}

// djpeg (8-bit only) reads our 8-bit streams as they are: PGM for gray, PPM for colour.
class DjpegTest : public PeerTest, public testing::WithParamInterface<OwnCase> {};

// Unlike the DCMTK cases there is no DICOM wrapper: djpeg reads the bare JPEG stream.
TEST_P(DjpegTest, DjpegDecodesOurStream) {
  const OwnCase& c = GetParam();
  VELMORA_REQUIRE_TOOLS("djpeg");
  const Bytes image = testImage(c.frame);
  Bytes stream;
  ASSERT_TRUE(encodeFrame(c.codec, image, stream, c.frame));
  test::writeBytes(path("ours.jpg"), stream);
  ASSERT_TRUE(run("djpeg -pnm -outfile " + quoted("ours.pnm") + " " + quoted("ours.jpg")));
  const Bytes pnm = test::readBytes(path("ours.pnm"));
  // The P6 header is for three-sample colour and P5 for gray; the check expects djpeg's exact
  // layout, "P5\n64 48\n255\n" for kGray8.
  const std::string head = c.frame.samplesPerPixel == 3 ? "P6\n" : "P5\n";
  const std::string expectedHead =
      head + std::to_string(c.frame.columns) + " " + std::to_string(c.frame.rows) + "\n255\n";
  ASSERT_GE(pnm.size(), expectedHead.size());
  EXPECT_EQ(std::string(pnm.begin(), pnm.begin() + static_cast<long>(expectedHead.size())),
            expectedHead);
  // The samples follow the header directly, one byte each and interleaved for colour, the same
  // layout our decoder writes.
  const Bytes theirs(pnm.begin() + static_cast<long>(expectedHead.size()), pnm.end());
  Bytes ours(image.size());
  ASSERT_TRUE(decodeFrame(c.codec, stream, ours, c.frame));
  EXPECT_LE(maxDifference(ours, theirs, 1), c.tolerance);
}

// Shared by both suites, so djpeg and dcmdjpeg check the same three 8-bit streams.
const OwnCase kOwnJpeg8[] = {{"JpegGray", kGray8, Codec::Jpeg8, 3},
                             {"JpegGrayOddSize", kGray8Odd, Codec::Jpeg8, 3},
                             {"JpegRgb", kRgb, Codec::Jpeg8, 4}};

std::string ownCaseName(const testing::TestParamInfo<OwnCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Own, DjpegTest, testing::ValuesIn(kOwnJpeg8), ownCaseName);

// The 12-bit and RLE cases run only against DCMTK, since djpeg here reads 8-bit streams only.
INSTANTIATE_TEST_SUITE_P(Own, OwnOutputTest,
                         testing::Values(kOwnJpeg8[0], kOwnJpeg8[1], kOwnJpeg8[2],
                                         OwnCase{"Jpeg12Bit", kGray12, Codec::Jpeg12, 3},
                                         OwnCase{"RleGray8", kGray8Odd, Codec::Rle, 0},
                                         OwnCase{"RleGray16", kGray16, Codec::Rle, 0},
                                         OwnCase{"RleRgb", kRgb, Codec::Rle, 0}),
                         ownCaseName);

}  // namespace
}  // namespace velmora::dicom
