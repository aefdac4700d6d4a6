// Cutting native pixel data into the frame list.
#include <gtest/gtest.h>

#include <numeric>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// Every case that does not pass an encoding is written as explicit VR little endian.
constexpr auto kLE = Enc::ExplicitLE;

// With the defaults, a 2 x 2 image of one 8-bit sample holds a 4-byte frame, declared as one frame
// and fully present.
struct Image {
  uint16_t rows = 2, columns = 2, samples = 1, bits = 8;
  std::string frames = "1";  // Number of Frames as text; empty: no element
  size_t pixelBytes = 4;     // bytes present after the pixel data header
  uint32_t pixelLength = 4;  // the pixel data element's length
};

// `photometric` empty: no (0028,0004).
Bytes imageFile(const Image& im, Enc enc = kLE, const char* uid = "1.2.840.10008.1.2.1",
                std::string_view photometric = {}) {
  // The pixel bytes are numbered 1, 2, 3 and so on, wrapping past 255, so a frame's first byte
  // shows which offset of the pixel data it was cut from.
  Bytes pixels(im.pixelBytes);
  std::iota(pixels.begin(), pixels.end(), uint8_t{1});
  // Elements are appended in ascending tag order: Samples per Pixel, then Photometric
  // Interpretation and Number of Frames when asked for, then Rows, Columns and Bits Allocated.
  Bytes body = cat({us(enc, 0x00280002, im.samples)});
  if (!photometric.empty()) body = cat({body, elem(enc, 0x00280004, "CS", text(photometric))});
  if (!im.frames.empty()) body = cat({body, elem(enc, 0x00280008, "IS", text(im.frames))});
  // Only the pixel data header is written with pixelLength, and the bytes follow on their own, so
  // a test can declare a length that differs from the bytes actually present. Eight bits are
  // written as OB, and any other width as OW.
  body = cat({body, us(enc, 0x00280010, im.rows), us(enc, 0x00280011, im.columns),
              us(enc, 0x00280100, im.bits),
              header(enc, kPixelDataTag, im.bits == 8 ? "OB" : "OW", im.pixelLength), pixels});
  // The uid argument becomes the file's transfer syntax, which must agree with the encoding used
  // for the body.
  return part10(uid, body);
}

// A 512 x 512 frame of 16-bit samples is 512 * 512 * 2 = 524288 bytes, so 3 * 524288 bytes hold
// exactly three frames.
TEST(Frames, CutFromConsecutiveParts) {
  Image im{.rows = 512,
           .columns = 512,
           .samples = 1,
           .bits = 16,
           .frames = "3",
           .pixelBytes = 3 * 524288,
           .pixelLength = 3 * 524288};
  const Bytes file = imageFile(im);
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(file, state), 0);
  ASSERT_EQ(state.FrameList.size(), 3u);
  // The pixel bytes are the last pixelBytes bytes of the file, so this is where they start.
  const size_t pixelStart = file.size() - im.pixelBytes;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(state.FrameList[i].size(), 524288u);
    // Frame i must equal the file's bytes starting at pixelStart + i * 524288, which means frames
    // are taken back to back with no gap.
    EXPECT_TRUE(std::equal(state.FrameList[i].begin(), state.FrameList[i].end(),
                           file.begin() + static_cast<ptrdiff_t>(pixelStart + i * 524288)));
  }
  EXPECT_EQ(state.NumberOfFrames, 3);
}

// For "short last frame", the frame size is 4 bytes, so frames start at 0, 4 and 8 and the third
// gets only 2 of the 10 bytes. A declared count of 5 with 8 bytes is cut to the 2 frames the data
// holds.
TEST(Frames, CountsAndShortFrames) {
  struct Case {
    const char* name;
    Image image;
    size_t frames;
    size_t lastFrameData;  // bytes taken from the file into the last frame
  } cases[] = {
      {"one frame", {}, 1, 4},
      {"no number of frames", {.frames = ""}, 1, 4},
      {"zero frames counts as one", {.frames = "0"}, 1, 4},
      {"negative counts as one", {.frames = "-3"}, 1, 4},
      {"more declared than present", {.frames = "5", .pixelBytes = 8, .pixelLength = 8}, 2, 4},
      {"short last frame", {.frames = "3", .pixelBytes = 10, .pixelLength = 10}, 3, 2},
      {"length past the file", {.frames = "2", .pixelBytes = 6, .pixelLength = 6}, 2, 2},
      {"rgb", {.samples = 3, .pixelBytes = 12, .pixelLength = 12}, 1, 12},
      {"gray 16", {.bits = 16, .pixelBytes = 8, .pixelLength = 8}, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(imageFile(c.image), state, {}, &message), 0) << message;
    ASSERT_EQ(state.FrameList.size(), c.frames);
    EXPECT_EQ(state.NumberOfFrames, static_cast<int32_t>(c.frames));
    const auto& last = state.FrameList.back();
    // Every frame, including a short last one, must have the full rows * columns * samples *
    // bytes-per-sample size.
    const size_t frameSize =
        size_t{c.image.rows} * c.image.columns * c.image.samples * (c.image.bits / 8);
    ASSERT_EQ(last.size(), frameSize);
    // Because the bytes are numbered from 1, the last frame starts with 1 + (frames - 1) *
    // frameSize. For "short last frame" that is 1 + 2 * 4 = 9.
    const uint8_t firstOfLast = static_cast<uint8_t>(1 + (c.frames - 1) * frameSize);
    EXPECT_EQ(last[0], firstOfLast);
    // Bytes that the file did not supply must be zero-filled.
    for (size_t i = c.lastFrameData; i < frameSize; ++i) EXPECT_EQ(last[i], 0) << i;
  }
}

TEST(Frames, LengthShorterThanFileLimitsThePixelBytes) {
  // The pixel data says 4 bytes; 4 more trail it. Two frames are declared, one starts inside.
  Image im{.frames = "2", .pixelBytes = 8, .pixelLength = 4};
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(imageFile(im), state), 0);
  // The frame count follows the element's length, not the bytes in the file. The second frame
  // would start at byte 4, which is outside the 4-byte value.
  EXPECT_EQ(state.FrameList.size(), 1u);
}

// A pixel data element of length 0 yields no frames and a count of 0, yet it stays the last
// element of the data set. In the second case, the 4 bytes after it are not taken as pixels.
TEST(Frames, PixelDataWithoutBytesParsesWithoutFrames) {
  struct Case {
    const char* name;
    Image image;
  } cases[] = {
      {"empty value at the end", {.pixelBytes = 0, .pixelLength = 0}},
      {"empty value, bytes trailing", {.frames = "2", .pixelBytes = 4, .pixelLength = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(imageFile(c.image), state, {}, &message), 0) << message;
    EXPECT_TRUE(state.FrameList.empty());
    EXPECT_EQ(state.NumberOfFrames, 0);
    ASSERT_NE(state.DataSet, nullptr);
    EXPECT_EQ(state.DataSet->ElemList.back().Tag, kPixelDataTag);
    EXPECT_EQ(state.DataSet->ElemList.back().VL, 0);
  }
}

TEST(Frames, BigEndianFramesKeepTheirBytes) {
  Image im{.bits = 16, .pixelBytes = 8, .pixelLength = 8};
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(imageFile(im, Enc::ExplicitBE, "1.2.840.10008.1.2.2"), state), 0);
  ASSERT_EQ(state.FrameList.size(), 1u);
  // The 16-bit samples come out in file order 1..8, so no byte is swapped for big endian.
  EXPECT_EQ(state.FrameList[0], (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // Rows is still read as 2 under the big-endian encoding.
  EXPECT_EQ(state.Rows, 2);
}

// The frame size is rows * columns * samples * bits / 8. For example, 2 * 2 * 1 * 32 / 8 = 16
// bytes, so 32 bytes hold two frames. For 1 bit, 2 * 4 pixels make 8 bits, which is one byte per
// frame.
TEST(Frames, EveryLayoutIsCutFromItsBits) {
  struct Case {
    const char* name;
    Image image;
    size_t frames;
    size_t frameSize;
  } cases[] = {
      {"32 bits", {.bits = 32, .frames = "2", .pixelBytes = 32, .pixelLength = 32}, 2, 16},
      {"rgb 16", {.samples = 3, .bits = 16, .pixelBytes = 24, .pixelLength = 24}, 1, 24},
      {"two samples", {.samples = 2, .pixelBytes = 8, .pixelLength = 8}, 1, 8},
      {"64 bits", {.rows = 1, .columns = 1, .bits = 64, .pixelBytes = 8, .pixelLength = 8}, 1, 8},
      {"1 bit, a frame per byte",
       {.rows = 2, .columns = 4, .bits = 1, .frames = "2", .pixelBytes = 2, .pixelLength = 2},
       2,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(imageFile(c.image), state, {}, &message), 0) << message;
    ASSERT_EQ(state.FrameList.size(), c.frames);
    for (size_t i = 0; i < c.frames; ++i) {
      ASSERT_EQ(state.FrameList[i].size(), c.frameSize);
      // Frame i starts at byte 1 + i * frameSize, so the frames are consecutive parts of the pixel
      // data.
      EXPECT_EQ(state.FrameList[i][0],
                static_cast<uint8_t>(1 + i * c.frameSize));  // consecutive parts
    }
  }
}

// Y1 Y2 Cb Cr of each two pixels: frames cut at two samples a pixel, each pixel given Y Cb Cr.
TEST(Frames, ChromaSharedByTwoPixelsIsGivenToEach) {
  // Four YBR_422 pixels are stored at two bytes each, so a frame is 8 file bytes and 16 bytes
  // carry two frames. Each frame is expanded to 4 * 3 = 12 bytes.
  const Image ybr8{
      .rows = 1, .columns = 4, .samples = 3, .frames = "2", .pixelBytes = 16, .pixelLength = 16};
  Image shortLast = ybr8;
  // With 14 bytes, the second frame has only 6 of its 8 bytes present.
  shortLast.pixelBytes = shortLast.pixelLength = 14;
  Image ybr16 = ybr8;
  // Two 16-bit pixels take 2 * 2 * 2 = 8 file bytes, which is one frame.
  ybr16.columns = 2, ybr16.bits = 16, ybr16.frames = "1";
  ybr16.pixelBytes = ybr16.pixelLength = 8;
  // File bytes 1 2 3 4 are Y1 Y2 Cb Cr, which give pixels (1,3,4) and (2,3,4). Bytes 5..8 give
  // (5,7,8) and (6,7,8).
  const Bytes first{1, 3, 4, 2, 3, 4, 5, 7, 8, 6, 7, 8};
  // For 16 bits, Y1 = 1 2, Y2 = 3 4, Cb = 5 6 and Cr = 7 8, so the pixels become 1 2 5 6 7 8 and 3
  // 4 5 6 7 8. In the short frame, bytes 13 and 14 are Y1 and Y2, and the missing chroma bytes
  // become zeros.
  struct Case {
    const char* name;
    Image image;
    Enc enc;
    const char* uid;
    const char* photometric;
    std::vector<Bytes> frames;
  } cases[] = {
      {"8-bit, two frames",
       ybr8,
       kLE,
       "1.2.840.10008.1.2.1",
       "YBR_FULL_422",
       {first, {9, 11, 12, 10, 11, 12, 13, 15, 16, 14, 15, 16}}},
      {"YBR_PARTIAL_422, implicit",
       ybr8,
       Enc::ImplicitLE,
       "1.2.840.10008.1.2",
       "YBR_PARTIAL_422",
       {first, {9, 11, 12, 10, 11, 12, 13, 15, 16, 14, 15, 16}}},
      {"last frame cut short",
       shortLast,
       kLE,
       "1.2.840.10008.1.2.1",
       "YBR_FULL_422",
       {first, {9, 11, 12, 10, 11, 12, 13, 0, 0, 14, 0, 0}}},
      {"16-bit big endian keeps each sample's bytes",
       ybr16,
       Enc::ExplicitBE,
       "1.2.840.10008.1.2.2",
       "YBR_FULL_422",
       {{1, 2, 5, 6, 7, 8, 3, 4, 5, 6, 7, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(imageFile(c.image, c.enc, c.uid, c.photometric), state, {}, &message),
              0)
        << message;
    // The reader must flag that the frames were expanded from shared chroma.
    EXPECT_TRUE(state.SharedChroma);
    EXPECT_EQ(state.NumberOfFrames, static_cast<int32_t>(c.frames.size()));
    EXPECT_EQ(state.FrameList, c.frames);
  }

  // Three columns cannot be split into pixel pairs.
  Image oddColumns = ybr8;
  oddColumns.columns = 3;
  oddColumns.pixelBytes = oddColumns.pixelLength = 12;
  Image wideSamples = ybr8;
  // Each sample is 72 bits, which is 9 bytes. Both layouts must fail with a message that names an
  // even number of columns.
  wideSamples.bits = 72;
  wideSamples.pixelBytes = wideSamples.pixelLength = 72;
  for (const Image& refused : {oddColumns, wideSamples}) {
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(ParseDicomFile(imageFile(refused, kLE, "1.2.840.10008.1.2.1", "YBR_FULL_422"), state,
                             {}, &message),
              -1);
    EXPECT_NE(message.find("even number of columns"), std::string::npos) << message;
  }
}

// Each 3 x 3 one-bit frame is 9 bits, so the three frames take 27 bits, and their boundaries fall
// inside bytes.
TEST(Frames, OneBitFramesThatDoNotEndOnAByteAreShiftedOut) {
  // Three frames of 3 x 3 single bits follow each other bit by bit: 27 bits in 4 bytes.
  Image im{.rows = 3, .columns = 3, .bits = 1, .frames = "3", .pixelBytes = 4, .pixelLength = 4};
  Bytes file = imageFile(im);
  // Frame 0 all ones, frame 1 alternating from 1, frame 2 only its last pixel set.
  const std::vector<int> bits = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1,
                                 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Bytes pixels(4, 0);
  // Bit i is placed in byte i / 8 at position i % 8, filling the least significant bit first.
  for (size_t i = 0; i < bits.size(); ++i)
    pixels[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
  // The crafted bits overwrite the numbered pixel bytes at the end of the file.
  std::copy(pixels.begin(), pixels.end(), file.end() - 4);
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(file, state), 0);
  ASSERT_EQ(state.FrameList.size(), 3u);
  // Each frame is realigned to start at bit 0 and padded to 2 bytes. Frame 1 (bits 9..17: 1 0 1 0
  // 1 0 1 0 1) gives bits 0, 2, 4 and 6 in 0x55, and bit 8 in 0x01.
  EXPECT_EQ(state.FrameList[0], (Bytes{0xFF, 0x01}));
  EXPECT_EQ(state.FrameList[1], (Bytes{0x55, 0x01}));
  EXPECT_EQ(state.FrameList[2], (Bytes{0x00, 0x01}));
}

// Frame sizes: 16384 * 16384 * 2 * 2 bytes is 1 GiB, and a 4 x 4 8-bit frame is 16 bytes. A frame
// needs at least half of its bytes, so 8 bytes pass and 7 fail. Two declared frames with 21 bytes
// leave 5 for the last, which is refused.
TEST(Frames, PixelDataHoldingLittleOfItsFrameIsRefused) {
  struct Case {
    const char* name;
    Image image;
    int result;
    size_t frames;
  } cases[] = {
      // 424 bytes cannot stand for a 1 GiB frame.
      {"tiny file, huge frame",
       {.rows = 16384,
        .columns = 16384,
        .samples = 2,
        .bits = 16,
        .pixelBytes = 300,
        .pixelLength = 300},
       -1,
       0},
      {"less than half of the only frame",
       {.rows = 4, .columns = 4, .pixelBytes = 7, .pixelLength = 7},
       -1,
       0},
      {"half of the only frame",
       {.rows = 4, .columns = 4, .pixelBytes = 8, .pixelLength = 8},
       0,
       1},
      {"a small part of the last frame",
       {.rows = 4, .columns = 4, .frames = "2", .pixelBytes = 21, .pixelLength = 21},
       -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(ParseDicomFile(imageFile(c.image), state, {}, &message), c.result);
    // On refusal, no frame is kept.
    EXPECT_EQ(state.FrameList.size(), c.frames);
    if (c.result != 0) {
      EXPECT_EQ(message, "Exception: the pixel data holds only part of a frame.");
    }
  }
}

// Each frame is 4 bytes. The pixel data decides the count: 12 bytes make 3 frames even when 1 or
// -1 is declared. Trailing bytes of 1 or 3 beyond a declared frame add no frame.
TEST(Frames, NumberOfFramesGivesWayToThePixelData) {
  struct Case {
    const char* name;
    std::string frames;
    size_t pixelBytes;
    size_t cut;
  } cases[] = {
      {"negative", "-1", 12, 3},
      {"far too many", "999999999", 8, 2},
      {"too few", "1", 12, 3},
      {"pad byte after the frames", "1", 5, 1},
      {"padding after the frames claimed", "1", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im{.frames = c.frames,
             .pixelBytes = c.pixelBytes,
             .pixelLength = static_cast<uint32_t>(c.pixelBytes)};
    DcmCoreState state;
    ASSERT_EQ(ParseDicomFile(imageFile(im), state), 0);
    EXPECT_EQ(state.FrameList.size(), c.cut);
    EXPECT_EQ(state.NumberOfFrames, static_cast<int32_t>(c.cut));
  }
}

TEST(Frames, ImageAttributesMissingLeaveTheDataSetWithoutFrames) {
  // With zero rows or zero bits, no frame size can be formed. The load still succeeds and only the
  // frame list stays empty.
  for (const Image& im : {Image{.rows = 0}, Image{.bits = 0}}) {
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(imageFile(im), state, {}, &message), 0) << message;
    EXPECT_TRUE(state.FrameList.empty());
    ASSERT_NE(state.DataSet, nullptr);
    EXPECT_EQ(state.DataSet->ElemList.back().Tag, kPixelDataTag);
  }
}

TEST(Frames, FrameLargerThanTheLimitFailsTheLoad) {
  DcmCoreState state;
  std::string message;
  // The frame is 65535 * 65535 * 3 bytes. The expected message is the size one rather than the
  // part-of-a-frame one, even though only 4 pixel bytes follow.
  EXPECT_EQ(ParseDicomFile(imageFile({.rows = 65535, .columns = 65535, .samples = 3}), state, {},
                           &message),
            -1);
  EXPECT_EQ(message, "Exception: frame too large.");
  // A failed load leaves no data set behind.
  EXPECT_EQ(state.DataSet, nullptr);
}

TEST(Frames, AWalkOfTheElementsLeavesThePixelValueUnread) {
  DcmParseOptions options;
  // With cutting off, the pixel value is never measured against a frame.
  options.cutNativeFrames = false;
  // Even pixel data holding little of its frame: nothing of it is read.
  const Bytes file = imageFile({.rows = 64, .columns = 64, .pixelBytes = 10, .pixelLength = 10});
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(file, state, options), 0);
  EXPECT_TRUE(state.FrameList.empty());
  ASSERT_NE(state.DataSet, nullptr);
  EXPECT_EQ(state.DataSet->ElemList.back().Tag, kPixelDataTag);
  // The same file fails under the default options, because cutting is on and 10 bytes are under
  // half of the frame.
  EXPECT_EQ(ParseDicomFile(file, state), -1);
}

TEST(Frames, AttributeHookReplacesTheDefault) {
  DcmParseOptions options;
  int calls = 0;
  // The hook is called once and replaces reading of the image attributes. Its 1 x 2 8-bit frame is
  // 2 bytes, so the default 4 pixel bytes make two frames, where the file's own 2 x 2 attributes
  // would make one.
  options.getCriticalDataElem = [&](DcmCoreState& s) {
    ++calls;
    s.Rows = 1;
    s.Columns = 2;
    s.SamplesPerPixel = 1;
    s.BitsAllocated = 8;
    s.NumberOfFrames = 2;
  };
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(imageFile({}), state, options), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(state.FrameList.size(), 2u);
}

}  // namespace
}  // namespace velmora::dicom

namespace velmora::dicom {
namespace {

// The reader reads the image attributes as the viewer's load does (one rule for both): UN by the
// dictionary's VR, numbers given as text, the first copy of a tag given twice, an unconvertible
// value skipped.
TEST(Frames, ImageAttributesAreReadAsTheViewerLoadsThem) {
  const Enc le = Enc::ExplicitLE;
  struct Case {
    const char* name;
    // No Number of Frames element is written, so the count is the 12 pixel bytes divided by the
    // frame size. For example, Rows 2 and Columns 3 give 6-byte frames and 2 frames.
    Bytes attributes;  // before Bits Allocated 8 and 12 bytes of pixel data
    uint16_t rows, columns;
    // In the UN case, the bytes {3, 0} read as little endian give Rows 3. In the repeated-tag
    // case, Rows 2 from the first copy with Columns 2 gives 4-byte frames, which makes 3 frames.
    int32_t frames;
  } cases[] = {
      {"Rows as UN", cat({elem(le, 0x00280010, "UN", Bytes{3, 0}), us(le, 0x00280011, 2)}), 3, 2,
       2},
      {"Columns as IS text", cat({us(le, 0x00280010, 2), elem(le, 0x00280011, "IS", text(" +3 "))}),
       2, 3, 2},
      {"a tag given twice counts by its first copy",
       cat({us(le, 0x00280010, 2), us(le, 0x00280011, 2), us(le, 0x00280010, 3)}), 2, 2, 3},
      {"an unconvertible value is skipped, the later ones read",
       cat({elem(le, 0x00280006, "LO", text("x")), us(le, 0x00280010, 2), us(le, 0x00280011, 3)}),
       2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string why;
    ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2.1",
                                    cat({us(le, 0x00280002, 1), c.attributes, us(le, 0x00280100, 8),
                                         elem(le, kPixelDataTag, "OB", Bytes(12, 7))})),
                             state, {}, &why),
              0)
        << why;
    EXPECT_EQ(state.Rows, c.rows);
    EXPECT_EQ(state.Columns, c.columns);
    EXPECT_EQ(state.NumberOfFrames, c.frames);
  }
}

TEST(Frames, NoImageMessageNamesFloatPixelData) {
  TDcmDataSet ds;
  EXPECT_EQ(NoImageMessage(&ds), "The file holds no image.");
  // A float pixel element with no integer pixel data is expected to make the message name the
  // float tag.
  ds.ElemList.push_back(TDcmElem{kFloatPixelDataTag, "OF", 4, Bytes(4, 0), 0, 0});
  EXPECT_EQ(NoImageMessage(&ds),
            "The file holds no image. Its pixel data is float (7FE0,0008 Float Pixel Data), which "
            "is not shown.");
  // Changing only the tag to the double float one must change the wording to match.
  ds.ElemList.back().Tag = kDoubleFloatPixelDataTag;
  EXPECT_NE(NoImageMessage(&ds).find("double float (7FE0,0009"), std::string::npos);
}

}  // namespace
}  // namespace velmora::dicom
