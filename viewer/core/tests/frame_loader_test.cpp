/*
 * Checks how DICOM files become frames: native, big-endian, planar, YBR 4:2:2, RLE and JPEG data
 * all end up in `ImageState`'s frame list as little-endian, interleaved samples. The small helpers
 * build encoded fragments with the dicom codecs, and the fixture builders wrap them in whole
 * files. A recording message sink and `RecordingProgress` capture the message boxes and progress
 * dialogs a load would show. Further tests cover lazy decoding through `SelectFrame`, the state a
 * failed load or `ResetImage` leaves behind, `DetectFileKind`, `SetupImageWindow`, the min/max
 * scan and `PlanarToInterleaved`.
 */
#include "viewer/core/frame_loader.h"

#include <gtest/gtest.h>

#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/image_loaders.h"

namespace velmora::viewer {
namespace {

// The control hands the core's message box texts to the message sink.
void showAsTheControlDoes(const std::string& text) { platform::showMessage(text); }

using namespace testing;
using platform::RecordingMessageSink;
using platform::ScopedMessageSink;

// Swaps each byte pair, turning 18 FC into FC 18; an odd final byte stays in place.
Bytes swapped16(const Bytes& le) {
  Bytes be = le;
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  return be;
}

Bytes rle(const Bytes& frame, int columns, int bitsPerPixel, int rows) {
  Bytes out;
  // A failed encode is recorded as a test failure, but the output is still returned.
  EXPECT_TRUE(dicom::EncodeRle(frame, out, columns, bitsPerPixel, rows).ok());
  return out;
}

Bytes jpeg12(const Bytes& samplesLE, int width, int height) {
  Bytes out;
  // SetJpegImage12 must come before CompressJpeg12, which encodes the image set last.
  dicom::SetJpegImage12(width, height, samplesLE);
  EXPECT_TRUE(dicom::CompressJpeg12(out, 100, true).ok());
  return out;
}

// DICOM transfer syntax UIDs for RLE lossless, JPEG baseline, JPEG extended and JPEG lossless.
constexpr const char* kRleUID = "1.2.840.10008.1.2.5";
constexpr const char* kJpegBaselineUID = "1.2.840.10008.1.2.4.50";
constexpr const char* kJpegExtendedUID = "1.2.840.10008.1.2.4.51";
constexpr const char* kJpegLosslessUID = "1.2.840.10008.1.2.4.70";

// Each DICOM file and the frames the frame list must hold afterwards: little-endian samples,
// RGB interleaved.
struct DicomCase {
  const char* name;
  Bytes file;
  std::vector<Bytes> frames;
  int numberOfFrames;
  // The expected LoadOutcome::Res.
  int res;
  int window;  // SetupImageWindow's result
};

std::vector<DicomCase> dicomCases() {
  const Bytes gray8{0, 10, 20, 30, 40, 250};
  const Bytes gray16{0x18, 0xFC, 0x00, 0x00, 0xE8, 0x03,
                     0x10, 0x27, 0x01, 0x00, 0xFF, 0x7F};  // -1000, 0, 1000, ...
  const Bytes rgbInterleaved{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // The planar form of `rgbInterleaved`: the R plane 1,4,..,16, then the G and B planes.
  const Bytes rgbPlanar{1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18};
  ImageSpec g8;
  ImageSpec g16;
  g16.bitsAllocated = 16, g16.bitsStored = 16, g16.pixelRepresentation = 1;
  ImageSpec rgb;
  rgb.samples = 3, rgb.photometric = "RGB";
  ImageSpec rgbPlanarSpec = rgb;
  rgbPlanarSpec.planar = 1;
  ImageSpec twoFrames = g8;
  twoFrames.frames = "2";
  ImageSpec threeRle = g16;
  threeRle.frames = "3";
  const Bytes f2{5, 6, 7, 8, 9, 10};
  // Little-endian 0x8000..0x8005, which are -32768..-32763 as signed samples.
  const Bytes f3{0x00, 0x80, 0x01, 0x80, 0x02, 0x80, 0x03, 0x80, 0x04, 0x80, 0x05, 0x80};
  ImageSpec jpegGray = g8;
  jpegGray.rows = 8, jpegGray.columns = 8;
  const Bytes flat8(64, 77);
  ImageSpec jpegRgb = jpegGray;
  jpegRgb.samples = 3, jpegRgb.photometric = "RGB";
  Bytes flatRgb;
  for (int i = 0; i < 64; ++i) flatRgb.insert(flatRgb.end(), {200, 100, 50});
  ImageSpec jpegSigned12 = jpegGray;
  jpegSigned12.bitsAllocated = 16, jpegSigned12.bitsStored = 12,
  jpegSigned12.pixelRepresentation = 1;
  // 12-bit two's complement of -100 is 0xF9C; the frame list holds 0xFF9C.
  Bytes stored12, expected12;
  for (int i = 0; i < 64; ++i) {
    stored12.insert(stored12.end(), {0x9C, 0x0F});
    expected12.insert(expected12.end(), {0x9C, 0xFF});
  }
  // Only 8 of the 12 frame bytes are stored; the loader must fill the last 4 with zeros.
  Bytes short16 = gray16;
  short16.resize(8);
  Bytes short16Expected = short16;
  short16Expected.resize(12, 0);

  // Two pixels share their chroma: Y1 Y2 Cb Cr in the file, Y Cb Cr for every pixel in memory.
  ImageSpec ybr422 = rgb;
  // Four columns make two whole chroma pairs per row. In the first frame, Y1 Y2 Cb Cr = 10 11 90
  // 91 expands to the pixels 10,90,91 and 11,90,91.
  ybr422.photometric = "YBR_FULL_422", ybr422.columns = 4, ybr422.frames = "2";
  ImageSpec ybrPartial422 = ybr422;
  ybrPartial422.photometric = "YBR_PARTIAL_422";
  ImageSpec ybr422Planar = ybr422;  // planar configuration has no meaning for shared chroma
  ybr422Planar.planar = 1;
  const Bytes stored422{10, 11, 90, 91, 12, 13, 92, 93, 14, 15, 94, 95, 16, 17, 96, 97,
                        20, 21, 80, 81, 22, 23, 82, 83, 24, 25, 84, 85, 26, 27, 86, 87};
  const Bytes expanded422a{10, 90, 91, 11, 90, 91, 12, 92, 93, 13, 92, 93,
                           14, 94, 95, 15, 94, 95, 16, 96, 97, 17, 96, 97};
  const Bytes expanded422b{20, 80, 81, 21, 80, 81, 22, 82, 83, 23, 82, 83,
                           24, 84, 85, 25, 84, 85, 26, 86, 87, 27, 86, 87};

  // One frame's JPEG split over two fragments at an even offset.
  const Bytes whole = jpeg8(flat8, 8, 8, false, 100);
  // Rounds half of the size down to an even number: a 601-byte stream splits at 300.
  const size_t half = whole.size() / 4 * 2;
  const Bytes firstPart(whole.begin(), whole.begin() + long(half));
  const Bytes secondPart(whole.begin() + long(half), whole.end());
  return {
      {"explicit LE 8-bit", nativeFile(Enc::ExplicitLE, g8, gray8), {gray8}, 1, 0, 1},
      {"implicit LE 8-bit", nativeFile(Enc::ImplicitLE, g8, gray8), {gray8}, 1, 0, 1},
      {"explicit LE signed 16-bit", nativeFile(Enc::ExplicitLE, g16, gray16), {gray16}, 1, 0, 1},
      {"big endian twin of the 16-bit file",
       nativeFile(Enc::ExplicitBE, g16, swapped16(gray16)),
       {gray16},
       1,
       0,
       1},
      {"interleaved RGB",
       nativeFile(Enc::ExplicitLE, rgb, rgbInterleaved),
       {rgbInterleaved},
       1,
       0,
       2},
      {"planar twin of the RGB file",
       nativeFile(Enc::ExplicitLE, rgbPlanarSpec, rgbPlanar),
       {rgbInterleaved},
       1,
       0,
       2},
      {"two native frames",
       nativeFile(Enc::ExplicitLE, twoFrames, cat({gray8, f2})),
       {gray8, f2},
       2,
       0,
       1},
      {"YBR_FULL_422 frames",
       nativeFile(Enc::ExplicitLE, ybr422, stored422),
       {expanded422a, expanded422b},
       2,
       0,
       2},
      {"YBR_FULL_422 frames claiming planar configuration 1",
       nativeFile(Enc::ExplicitLE, ybr422Planar, stored422),
       {expanded422a, expanded422b},
       2,
       0,
       2},
      {"big endian YBR_PARTIAL_422 frames",
       nativeFile(Enc::ExplicitBE, ybrPartial422, stored422),
       {expanded422a, expanded422b},
       2,
       0,
       2},
      {"pixel data shorter than the frame is zero-filled",
       nativeFile(Enc::ExplicitLE, g16, short16),
       {short16Expected},
       1,
       0,
       1},
      {"three RLE frames",
       encapsulatedFile(kRleUID, threeRle,
                        {rle(gray16, 3, 16, 2), rle(f3, 3, 16, 2), rle(gray16, 3, 16, 2)}),
       {gray16, f3, gray16},
       3,
       0,
       1},
      {"RLE RGB",
       encapsulatedFile(kRleUID, rgb, {rle(rgbInterleaved, 3, 24, 2)}),
       {rgbInterleaved},
       1,
       0,
       2},
      {"JPEG baseline gray",
       encapsulatedFile(kJpegBaselineUID, jpegGray, {jpeg8(flat8, 8, 8, false, 100)}),
       {flat8},
       1,
       0,
       1},
      {"one JPEG frame over two fragments",
       encapsulatedFile(kJpegBaselineUID, jpegGray, {firstPart, secondPart}),
       {flat8},
       1,
       0,
       1},
      {"JPEG baseline RGB",
       encapsulatedFile(kJpegBaselineUID, jpegRgb, {jpeg8(flatRgb, 8, 8, true, 100)}),
       {flatRgb},
       1,
       0,
       2},
      {"JPEG extended 12-bit signed gets its sign",
       encapsulatedFile(kJpegExtendedUID, jpegSigned12, {jpeg12(stored12, 8, 8)}),
       {expected12},
       1,
       0,
       1},
  };
}

TEST(FrameLoader, DicomFilesFillTheFrameList) {
  ScratchDir dir;
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  for (const DicomCase& c : dicomCases()) {
    SCOPED_TRACE(c.name);
    sink.clear();
    const std::string path = dir.write("case.dcm", c.file);
    ImageState image;
    RecordingProgress progress;
    const LoadOutcome outcome = LoadImageFile(image, path, &progress);
    ASSERT_EQ(outcome.Res, c.res) << outcome.message;
    EXPECT_TRUE(outcome.display);
    EXPECT_EQ(image.ImageKind, kDicomFileImage);
    EXPECT_EQ(image.Fields.NumberOfFrames, c.numberOfFrames);
    // The frame count is asserted first, so the byte loop cannot read past a missing frame.
    ASSERT_EQ(image.Core.FrameList.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      // Lossy JPEG of a flat picture comes back within one level.
      const dicom::FrameBytes& got = image.Core.FrameList[i];
      ASSERT_EQ(got.size(), c.frames[i].size()) << "frame " << i;
      for (size_t b = 0; b < got.size(); ++b)
        ASSERT_NEAR(got[b], c.frames[i][b], 1) << "frame " << i << " byte " << b;
    }
    // Frames are numbered from 1, and the displayed pixels are the first frame's own storage.
    EXPECT_EQ(image.CurrentFrame, 1);
    EXPECT_EQ(image.Pixels(), image.Core.FrameList[0].data());
    EXPECT_EQ(SetupImageWindow(image), c.window);
    EXPECT_TRUE(sink.messages().empty()) << sink.messages()[0].text;
    // For transfer syntax codes above 3, a single progress dialog must span the decoding of every
    // frame.
    if (image.Core.TransferSyntax > 3) {
      EXPECT_EQ(progress.opened, 1);
      EXPECT_EQ(progress.closed, 1);
      EXPECT_EQ(progress.caption, kDecodeAllFramesCaption);
      EXPECT_EQ(progress.maximum, c.numberOfFrames);
    }
  }
}

TEST(FrameLoader, PlanarConfigurationStaysAfterInterleaving) {
  ScratchDir dir;
  ImageSpec s;
  s.samples = 3, s.photometric = "RGB", s.planar = 1;
  ImageState image;
  ASSERT_EQ(
      LoadImageFile(image, dir.write("p.dcm", nativeFile(Enc::ExplicitLE, s, Bytes(18, 1)))).Res,
      0);
  // Interleaving the samples does not rewrite the recorded planar configuration.
  EXPECT_EQ(image.Fields.PlanarConfiguration, 1);
}

// Frames 1 and 2 decode, frame 3 is corrupt, frame 4 is fine.
Bytes brokenThirdFrame() {
  ImageSpec s;
  s.frames = "4";
  // Each good fragment holds one RLE frame, encoding six 8-bit gray samples.
  const Bytes good = rle(Bytes{1, 2, 3, 4, 5, 6}, 3, 8, 2);
  Bytes bad = good;
  // The RLE header begins with the segment count as a little-endian 32-bit value. An 8-bit gray
  // frame has one segment, so claiming four makes this frame fail to decode.
  bad[0] = 4;  // four segments
  return encapsulatedFile(kRleUID, s, {good, good, bad, good});
}

TEST(FrameLoader, DecodeFailureKeepsTheFramesDecodedSoFar) {
  ScratchDir dir;
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  ImageState image;
  // Routes the core's report to the sink, as the control does.
  image.report = showAsTheControlDoes;
  RecordingProgress progress;
  const LoadOutcome outcome =
      LoadImageFile(image, dir.write("broken.dcm", brokenThirdFrame()), &progress);
  EXPECT_EQ(outcome.Res, -1);
  EXPECT_TRUE(outcome.display);  // the two frames decoded are shown
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, kCantDecodeAllImages);
  EXPECT_EQ(progress.opened, 1);
  EXPECT_EQ(progress.closed, 1);
  // Progress advanced only for the two frames decoded before the failure.
  EXPECT_EQ((std::vector<int>{1, 2}), progress.positions);
  ASSERT_TRUE(image.Core.DataSet);
  EXPECT_EQ(image.frameCount(), 2);
  // NumberOfFrames keeps the file's count even though only two frames are held.
  EXPECT_EQ(image.Fields.NumberOfFrames, 4);
  EXPECT_EQ(image.Pixels(), image.Core.FrameList[0].data());

  // Selecting a frame past the failing one tries again, fails, and changes nothing.
  EXPECT_EQ(SelectFrame(image, 2), 0);
  const uint8_t* shown = image.Pixels();
  RecordingProgress lazy;
  // Reaching frame 4 requires decoding frame 3 first. That fails, and the current frame, the
  // pointer and the frame count stay as they were, while any progress dialog opened is also
  // closed.
  EXPECT_EQ(SelectFrame(image, 4, &lazy), -1);
  EXPECT_EQ(image.CurrentFrame, 2);
  EXPECT_EQ(image.Pixels(), shown);
  EXPECT_EQ(image.frameCount(), 2);
  EXPECT_EQ(lazy.opened, lazy.closed);
  EXPECT_EQ(SelectFrame(image, 3), -1);
  EXPECT_EQ(image.CurrentFrame, 2);
}

TEST(FrameLoader, SelectFrameDecodesMissingFramesOnce) {
  ScratchDir dir;
  ImageSpec s;
  s.frames = "4";
  std::vector<Bytes> fragments;
  // Every sample of frame v equals v, so the first pixel shows which frame is displayed.
  for (uint8_t v = 1; v <= 4; ++v) fragments.push_back(rle(Bytes(6, v), 3, 8, 2));
  ImageState image;
  ASSERT_EQ(
      LoadImageFile(image, dir.write("rle4.dcm", encapsulatedFile(kRleUID, s, fragments))).Res, 0);
  // Drop frames 2-4 as if they had not been decoded yet.
  image.Core.FrameList.resize(1);
  RecordingProgress progress;
  // Frames 2 and 3 are decoded in one dialog whose maximum is 2, and frame 4 is left undecoded.
  ASSERT_EQ(SelectFrame(image, 3, &progress), 0);
  EXPECT_EQ(image.frameCount(), 3);
  EXPECT_EQ(image.CurrentFrame, 3);
  EXPECT_EQ(image.Pixels()[0], 3);
  EXPECT_EQ(progress.opened, 1);
  EXPECT_EQ(progress.closed, 1);
  EXPECT_EQ(progress.maximum, 2);
  const uint8_t* third = image.Pixels();
  // A frame that is already decoded is not decoded again: its storage stays the same.
  ASSERT_EQ(SelectFrame(image, 3), 0);
  EXPECT_EQ(image.Pixels(), third);

  struct Case {
    int n;
    int result;
  } cases[] = {{0, -1}, {5, -1}, {-1, -1}, {4, 0}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const int before = image.CurrentFrame;
    EXPECT_EQ(SelectFrame(image, c.n), c.result);
    EXPECT_EQ(image.CurrentFrame, c.result == 0 ? c.n : before);
  }
}

TEST(FrameLoader, SelectFrameOnASingleFrameImageChangesNothing) {
  ScratchDir dir;
  ImageState image;
  ASSERT_EQ(LoadImageFile(
                image, dir.write("one.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, Bytes(6, 1))))
                .Res,
            0);
  // A single-frame image refuses every selection, even frame 1.
  EXPECT_EQ(SelectFrame(image, 1), -1);
  EXPECT_EQ(SelectFrame(image, 2), -1);
  EXPECT_EQ(image.CurrentFrame, 1);
}

// Files that fail and what they leave behind.
TEST(FrameLoader, FailedLoadsLeaveAConsistentImage) {
  ScratchDir dir;
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  ImageSpec s;
  ImageSpec deep = s;
  deep.bitsAllocated = 32, deep.bitsStored = 32;
  ImageSpec jpeg16rgb = s;
  jpeg16rgb.samples = 3, jpeg16rgb.photometric = "RGB", jpeg16rgb.bitsAllocated = 16;
  ImageSpec jpegBig = s;
  jpegBig.rows = 8, jpegBig.columns = 8;
  ImageSpec ybr422OddColumns = s;
  ybr422OddColumns.samples = 3, ybr422OddColumns.photometric = "YBR_FULL_422";
  // `keepsDataSet` marks failures found after the data set was parsed: those keep it and the DICOM
  // kind. `shown` is the expected message box, and is empty when none appears.
  struct Case {
    const char* name;
    Bytes file;
    bool keepsDataSet;
    std::string shown;
  } cases[] = {
      {"JPEG file whose fourth byte is not E0 is taken as DICOM",
       Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x'}, false, ""},
      {"unknown transfer syntax",
       part10("1.2.840.10008.1.2.4.90", imageAttributes(Enc::ExplicitLE, s)), false, ""},
      {"no pixel data", part10("1.2.840.10008.1.2.1", imageAttributes(Enc::ExplicitLE, s)), false,
       ""},
      {"32 bits allocated", nativeFile(Enc::ExplicitLE, deep, Bytes(24, 0)), false, ""},
      {"YBR_FULL_422 with an odd number of columns",
       nativeFile(Enc::ExplicitLE, ybr422OddColumns, Bytes(12, 0)), false, ""},
      {"JPEG lossless is not decoded, and the syntax is named",
       encapsulatedFile(kJpegLosslessUID, s, {Bytes{0xFF, 0xD8, 0xFF, 0xD9}}), true,
       "Can't Decode all images: the transfer syntax JPEG lossless (1.2.840.10008.1.2.4.70) is "
       "not decoded: only JPEG baseline, JPEG extended and RLE lossless frames are shown."},
      {"16-bit RGB JPEG is not decoded, and the layout is named",
       encapsulatedFile(kJpegBaselineUID, jpeg16rgb, {jpeg8(Bytes(18, 1), 3, 2, true, 100)}), true,
       "Can't Decode all images: JPEG frames of 3 samples of 16 bits allocated cannot be shown: "
       "only 8-bit grey, 16-bit grey and 8-bit RGB are."},
      {"16-bit RGB RLE is not decoded, and the layout is named",
       encapsulatedFile(kRleUID, jpeg16rgb, {Bytes(64, 0)}), true,
       "Can't Decode all images: RLE lossless frames of 3 samples of 16 bits allocated cannot be "
       "shown: only 8-bit grey, 16-bit grey and 8-bit RGB are."},
      {"32-bit RLE is not decoded, and the layout is named",
       encapsulatedFile(kRleUID, deep, {Bytes(64, 0)}), true,
       "Can't Decode all images: RLE lossless frames of 1 sample of 32 bits allocated cannot be "
       "shown: only 8-bit grey, 16-bit grey and 8-bit RGB are."},
      {"JPEG larger than the frame is rejected",
       encapsulatedFile(kJpegBaselineUID, s, {jpeg8(Bytes(64, 1), 8, 8, false, 100)}), true,
       kCantDecodeAllImages},
      {"offset table without fragments", encapsulatedFile(kRleUID, ImageSpec{}, {}), true,
       kCantDecodeAllImages},
      {"empty file", Bytes{}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.clear();
    ImageState image;
    image.report = showAsTheControlDoes;
    // Every case fails with Res -1, counts as a change, and leaves no pixels and no frames.
    const LoadOutcome outcome = LoadImageFile(image, dir.write("bad.dcm", c.file));
    EXPECT_EQ(outcome.Res, -1);
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(outcome.display);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(image.Pixels(), nullptr);
    EXPECT_EQ(image.frameCount(), 0);
    EXPECT_EQ(static_cast<bool>(image.Core.DataSet), c.keepsDataSet);
    EXPECT_EQ(image.ImageKind, c.keepsDataSet ? kDicomFileImage : kNoImage);
    if (c.shown.empty()) {
      EXPECT_TRUE(sink.messages().empty());
    } else {
      ASSERT_EQ(sink.messages().size(), 1u);
      EXPECT_EQ(sink.messages()[0].text, c.shown);
    }
  }
  // A missing file resets the image to no kind.
  ImageState image;
  EXPECT_EQ(LoadImageFile(image, dir.path("missing.dcm")).Res, -1);
  EXPECT_EQ(image.ImageKind, kNoImage);
}

TEST(FrameLoader, ResetKeepsWhatTheControlKeeps) {
  ScratchDir dir;
  ImageSpec s;
  s.samples = 3, s.photometric = "RGB", s.planar = 1, s.modality = "CT";
  // Study date (0008,0020) and KVP (0018,0060) sit around the image attributes, followed by 18
  // bytes of pixel data.
  Bytes body = cat({elem(Enc::ExplicitLE, 0x00080020, "DA", text("20240102")),
                    imageAttributes(Enc::ExplicitLE, s),
                    elem(Enc::ExplicitLE, 0x00180060, "DS", text("120")),
                    elem(Enc::ExplicitLE, 0x7FE00010, "OB", Bytes(18, 1))});
  ImageState image;
  ASSERT_EQ(LoadImageFile(image, dir.write("ct.dcm", part10("1.2.840.10008.1.2.1", body))).Res, 0);
  EXPECT_EQ(image.CTInfo.KVP, u"120");
  // After the reset, pixel fields return to defaults (no rows, one sample, one frame, min and max
  // -1, no padding) and Modality and SeriesNumber are cleared. The study date, the KVP, planar
  // configuration 1 and transfer syntax code 2 remain, and the data set and pixels are gone.
  ResetImage(image);
  EXPECT_EQ(image.ImageKind, kNoImage);
  EXPECT_EQ(image.Fields.Rows, 0);
  EXPECT_EQ(image.Fields.SamplesPerPixel, 1);
  EXPECT_EQ(image.Fields.NumberOfFrames, 1);
  EXPECT_EQ(image.Fields.LargestPixel, -1);
  EXPECT_EQ(image.Fields.SmallestPixel, -1);
  EXPECT_EQ(image.Fields.PixelPaddingValue, kNoPixelPadding);
  EXPECT_EQ(image.Fields.PlanarConfiguration, 1);
  EXPECT_EQ(image.Texts.StudyDate, u"20240102");
  EXPECT_EQ(image.Texts.SeriesNumber, u"0");
  EXPECT_EQ(image.Texts.Modality, u"");
  EXPECT_EQ(image.CTInfo.KVP, u"120");
  EXPECT_EQ(image.Core.TransferSyntax, 2);
  EXPECT_FALSE(image.Core.DataSet);
  EXPECT_EQ(image.Pixels(), nullptr);
}

// DICM at offset 128 takes precedence over everything else. BM needs only two bytes, while JPEG
// needs all four of FF D8 FF E0. Anything else, even an empty file, is taken as DICOM, and only an
// unopenable path is unreadable.
TEST(FrameLoader, DetectFileKind) {
  ScratchDir dir;
  Bytes preambleDicm(132, 0);
  preambleDicm[128] = 'D', preambleDicm[129] = 'I', preambleDicm[130] = 'C',
  preambleDicm[131] = 'M';
  Bytes bmWithDicm = preambleDicm;
  bmWithDicm[0] = 'B', bmWithDicm[1] = 'M';
  struct Case {
    const char* name;
    Bytes bytes;
    int kind;
  } cases[] = {
      {"DICM at 128", preambleDicm, kDicomFileKind},
      {"DICM wins over BM", bmWithDicm, kDicomFileKind},
      {"BM", Bytes{'B', 'M'}, kBmpFileKind},
      {"JFIF", Bytes{0xFF, 0xD8, 0xFF, 0xE0}, kJpegFileKind},
      {"Exif JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE1}, kDicomFileKind},
      {"three bytes of JPEG", Bytes{0xFF, 0xD8, 0xFF}, kDicomFileKind},
      {"one byte", Bytes{'B'}, kDicomFileKind},
      {"empty", Bytes{}, kDicomFileKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectFileKind(dir.write("f", c.bytes)), c.kind);
  }
  EXPECT_EQ(DetectFileKind(dir.path("missing")), kUnreadableFile);
}

TEST(FrameLoader, SetupImageWindow) {
  struct Case {
    const char* name;
    int bits, samples;
    double width, center, intercept, slope;
    int smallest, largest;
    int result;
    double expectedWidth, expectedCenter;
    // Columns are fixed at 4, so `rows` alone decides whether the image has pixels.
    uint16_t rows;
  } cases[] = {
      {"8-bit ignores the file's window", 8, 1, 400, 40, 0, 1, 0, 255, 1, 256, 127, 4},
      {"RGB", 8, 3, 0, 0, 0, 1, -1, -1, 2, 256, 127, 4},
      {"16-bit file window to stored units", 16, 1, 400, 40, -1024, 1, 0, 4095, 1, 400, 1064, 4},
      {"16-bit without a window uses the pixel range", 16, 1, 0, 0, -1024, 1, 0, 4095, 1, 4095,
       2047.5, 4},
      {"zero slope falls back to the pixel range", 16, 1, 400, 40, 0, 0, 0, 1, 1, 1, 0.5, 4},
      {"four samples", 8, 4, 0, 0, 0, 1, 0, 0, -1, 0, 0, 4},
      {"no rows", 8, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageState image;
    ImageFields& f = image.Fields;
    f.BitsAllocated = c.bits, f.SamplesPerPixel = c.samples, f.WindowWidth = c.width,
    f.WindowCenter = c.center;
    f.RescaleIntercept = c.intercept, f.RescaleSlope = c.slope, f.SmallestPixel = c.smallest,
    f.LargestPixel = c.largest;
    f.Rows = c.rows, f.Columns = 4;
    EXPECT_EQ(SetupImageWindow(image), c.result);
    // On -1 the window fields are not checked.
    if (c.result != -1) {
      EXPECT_DOUBLE_EQ(f.WindowWidth, c.expectedWidth);
      EXPECT_DOUBLE_EQ(f.WindowCenter, c.expectedCenter);
    }
  }
}

TEST(FrameLoader, MinMaxOfTheCurrentFrame) {
  ImageState image;
  image.ImageKind = kDicomFileImage;
  ImageFields& f = image.Fields;
  // The padding value is -1000 as a 32-bit pattern, so the first sample is skipped and the minimum
  // is -500.
  f.Rows = 1, f.Columns = 3, f.BitsAllocated = 16, f.PixelRepresentation = 1,
  f.PixelPaddingValue = 0xFFFFFC18u;
  image.Core.FrameList.push_back(
      dicom::FrameBytes{0x18, 0xFC, 0x0C, 0xFE, 0x64, 0x00});  // -1000 (padding), -500, 100
  // Makes the single frame list entry the current frame.
  image.CurrentEntry = 0;
  int32_t lo = 0, hi = 0;
  bool isSigned = false;
  GetMinMax(image, lo, hi, isSigned);
  EXPECT_EQ(lo, -500);
  EXPECT_EQ(hi, 100);
  EXPECT_TRUE(isSigned);
  // With no image loaded, the pixel scan leaves the stored minimum as it was.
  image.ImageKind = kNoImage;
  f.SmallestPixel = 7;
  ComputePixelMinMax(image);
  EXPECT_EQ(f.SmallestPixel, 7);
}

// Whether samples carry bits outside their stored value is found in whichever frame holds them,
// in every byte order, for a file read frame by frame from disk and for one held in memory.
TEST(FrameLoader, BitsOutsideTheStoredValueAreFoundInAnyFrame) {
  ScratchDir dir;
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  struct Case {
    const char* name;
    Enc enc;
    bool isSigned;
    int overlayFrame;  // from 0; -1: none
  } cases[] = {
      {"explicit LE, clean", Enc::ExplicitLE, false, -1},
      {"explicit LE, overlay in the last frame", Enc::ExplicitLE, false, 2},
      {"implicit LE, overlay in the first frame", Enc::ImplicitLE, false, 0},
      {"big endian, clean", Enc::ExplicitBE, false, -1},
      {"big endian, overlay in the last frame", Enc::ExplicitBE, false, 2},
      {"signed, sign-extended values", Enc::ExplicitLE, true, -1},
      {"signed, overlay in the middle frame", Enc::ExplicitLE, true, 1},
  };
  ImageSpec spec;
  spec.rows = 128, spec.columns = 128, spec.bitsAllocated = 16, spec.bitsStored = 12,
  spec.frames = "3";
  // Frames are 128 x 128 with 12 of 16 bits stored.
  const size_t samples = size_t{spec.rows} * spec.columns;  // 32 KiB a frame: past the first read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spec.pixelRepresentation = c.isSigned ? 1 : 0;
    Bytes pixels;
    for (int frame = 0; frame < 3; ++frame) {
      for (size_t i = 0; i < samples; ++i) {
        // Values cycle through 0..4095, shifted to -2048..2047 when signed; the frame term gives
        // each frame different data.
        int value = int((i * 37 + size_t(frame) * 11) % 4096) - (c.isSigned ? 2048 : 0);
        auto raw = uint16_t(value);  // two's complement: bits above 11 copy the sign
        // Flipping bit 14 of the frame's last sample sets a bit outside the 12 stored ones, and
        // that sample sits past the first read.
        if (frame == c.overlayFrame && i == samples - 1) raw ^= 0x4000;
        // The sample is written high byte first for the big-endian file.
        const Bytes sample = u16(raw, c.enc == Enc::ExplicitBE);
        pixels.insert(pixels.end(), sample.begin(), sample.end());
      }
    }
    const Bytes file = nativeFile(c.enc, spec, pixels);
    const std::string path = dir.write("overlay.dcm", file);
    ImageState fromDisk, fromMemory;
    ASSERT_EQ(LoadImageFile(fromDisk, path, nullptr).Res, 0);
    // The same bytes are loaded from disk and from memory, so both paths are checked.
    ASSERT_EQ(LoadDicomBytes(fromMemory, file, nullptr).Res, 0);
    for (ImageState* image : {&fromDisk, &fromMemory}) {
      ASSERT_EQ(image->Core.FrameList.size(), 3u);
      // The last frame is visited first and revisited at the end, so the result cannot depend on
      // visiting order.
      for (int frame : {2, 0, 1, 2}) {
        showEntry(*image, frame);
        const FrameView view = image->currentFrame();
        // A view carries bitsStored 12 only for the frame holding the stray bit; elsewhere it
        // carries 0.
        EXPECT_EQ(view.bitsStored, frame == c.overlayFrame ? 12 : 0) << frame;
        // A frame without such bits shows the same values either way.
        const std::uint16_t first = loadLittle16(view.bytes.data());
        FrameView masked = view;
        masked.bitsStored = 12, masked.highBit = 11;
        EXPECT_EQ(view.storedValue(first), masked.storedValue(first)) << frame;
      }
    }
  }
}

TEST(FrameLoader, PlanarToInterleaved) {
  const Bytes planar{1, 2, 3, 4, 5, 6};  // 2 x 1: R plane, G plane, B plane
  Bytes interleaved(6, 0);
  // Converts three planes into interleaved R,G,B: R {1,2}, G {3,4} and B {5,6} become 1,3,5,2,4,6.
  ASSERT_TRUE(PlanarToInterleaved(true, false, 2, 1, planar, interleaved, false, false));
  EXPECT_EQ(interleaved, (Bytes{1, 3, 5, 2, 4, 6}));
  Bytes padded(8, 0xEE);
  // With the final flag set, a larger destination is accepted and its extra bytes are left as they
  // were.
  ASSERT_TRUE(PlanarToInterleaved(true, false, 2, 1, planar, padded, false, true));
  EXPECT_EQ(padded, (Bytes{1, 3, 5, 2, 4, 6, 0xEE, 0xEE}));
  Bytes back(6, 0);
  // The reverse conversion restores the planar order exactly.
  ASSERT_TRUE(PlanarToInterleaved(false, true, 2, 1, interleaved, back, false, false));
  EXPECT_EQ(back, planar);
  Bytes untouched(6, 9);
  // With both flags set, the call succeeds and leaves the destination unwritten.
  EXPECT_TRUE(PlanarToInterleaved(true, true, 2, 1, planar, untouched, false, false));
  EXPECT_EQ(untouched, Bytes(6, 9));
  Bytes tooSmall(5, 0);
  // A destination smaller than the six source bytes is refused.
  EXPECT_FALSE(PlanarToInterleaved(true, false, 2, 1, planar, tooSmall, false, false));
}

}  // namespace
}  // namespace velmora::viewer
