// The writer end to end: byte-exact files for the native targets, every target x meta x group
// lengths x current frame read back through the reader, TranSynIndex mapping, atomic writes.

#include "dicom/writer/dcm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/stored_value.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/writer/save_data_set.h"
#include "temp_dir.h"
#include "writer_fixture.h"

namespace velmora::dicom {
namespace {

using namespace testing;

const char* kTargetUIDs[] = {"", "1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2"};

// The save meta our writer makes for the test image: the UIDs come from the data set.
Bytes expectedMeta(std::string_view targetUID) {
  const Bytes rest = cat(
      {elem(Enc::ExplicitLE, 0x00020001, "OB", Bytes{0, 1}),
       elem(Enc::ExplicitLE, 0x00020002, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
       elem(Enc::ExplicitLE, 0x00020003, "UI", uid("1.2.826.0.1.3680043.2.1143.7")),
       elem(Enc::ExplicitLE, 0x00020010, "UI", uid(targetUID)),
       elem(Enc::ExplicitLE, 0x00020012, "UI", uid(kImplementationClassUID)),
       elem(Enc::ExplicitLE, 0x00020013, "SH", {}), elem(Enc::ExplicitLE, 0x00020016, "AE", {})});
  return cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'},
              elem(Enc::ExplicitLE, 0x00020000, "UL", u32(uint32_t(rest.size()))), rest});
}

// ---- byte-exact native saves, both byte orders in and out ----

struct ExactCase {
  const char* name;
  int source;
  int target;
  Kind kind;
};

class NativeBytesTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(NativeBytesTest, WritesTheExpectedBytes) {
  const ExactCase& c = GetParam();
  const ImageSpec spec{"img", c.kind, 2, 3, 2};
  const LoadedImage image = load(nativeFile(spec, encOf(c.source), /*definedSequences=*/true));
  const Bytes written = encode(image, saveArgs(c.target));

  const Enc out = encOf(c.target);
  const Bytes pixels = filePixels(spec, makeFrames(spec), out, false);
  const char* pixelVR = c.kind == Kind::Gray16 ? "OW"
                        : c.target == 3        ? "OB"
                        : c.source == 1        ? "OW"
                                               : "OB";
  const Bytes expected = cat({expectedMeta(kTargetUIDs[c.target]),
                              imageAttributes(spec, out, /*definedSequences=*/false),
                              header(out, 0x7FE00010, pixelVR, uint32_t(pixels.size())), pixels});
  EXPECT_TRUE(sameBytes(written, expected));
}

INSTANTIATE_TEST_SUITE_P(Writer, NativeBytesTest,
                         ::testing::Values(ExactCase{"ImplicitToExplicitLE", 1, 2, Kind::Gray8},
                                           ExactCase{"ImplicitToExplicitBE16", 1, 3, Kind::Gray16},
                                           ExactCase{"ExplicitLEToBE8", 2, 3, Kind::Gray8},
                                           ExactCase{"ExplicitLEToBERgb", 2, 3, Kind::Rgb8},
                                           ExactCase{"BigEndianToBigEndian", 3, 3, Kind::Gray16},
                                           ExactCase{"BigEndianToImplicit", 3, 1, Kind::Gray16},
                                           ExactCase{"BigEndianToExplicitLE", 3, 2, Kind::Gray8},
                                           ExactCase{"ExplicitLEToImplicitRgb", 2, 1, Kind::Rgb8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- files nobody here made ----

// A native image of any layout as file bytes: `pixels` after the attributes.
Bytes layoutFile(Enc enc, uint16_t rows, uint16_t columns, uint16_t bits, const std::string& frames,
                 const Bytes& pixels, const Bytes& before = {}) {
  const char* uidOfEnc = enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
                         : enc == Enc::ExplicitLE ? "1.2.840.10008.1.2.1"
                                                  : "1.2.840.10008.1.2.2";
  return part10(
      uidOfEnc,
      cat({before, elem(enc, 0x00280008, "IS", text(frames)), us(enc, 0x00280010, rows),
           us(enc, 0x00280011, columns), us(enc, 0x00280100, bits), us(enc, 0x00280101, bits),
           header(enc, 0x7FE00010, bits == 8 ? "OB" : "OW", uint32_t(pixels.size())), pixels}));
}

TEST(Writer, EveryLayoutSavesItsPixelsLosslessly) {
  struct Case {
    const char* name;
    uint16_t rows, columns, bits;
    size_t frames;
  } cases[] = {
      {"32-bit dose grid", 3, 2, 32, 4},
      {"1-bit frames ending inside a byte", 3, 3, 1, 3},
      {"1-bit frames ending on a byte", 2, 4, 1, 2},
      {"64-bit", 1, 2, 64, 2},
  };
  for (const Case& c : cases) {
    const uint64_t bits = uint64_t{c.rows} * c.columns * c.bits * c.frames;
    Bytes pixels((bits + 7) / 8);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(37 * i + 11);
    if (bits % 8) pixels.back() &= uint8_t((1u << (bits % 8)) - 1);
    if (pixels.size() % 2) pixels.push_back(0);
    for (const Enc in : {Enc::ExplicitLE, Enc::ExplicitBE}) {
      const LoadedImage image =
          load(layoutFile(in, c.rows, c.columns, c.bits, std::to_string(c.frames), pixels));
      ASSERT_EQ(image.core.FrameList.size(), c.frames);
      for (int target : {1, 2, 3}) {
        SCOPED_TRACE(std::string(c.name) + (in == Enc::ExplicitBE ? " from big endian" : "") +
                     " to " + std::to_string(target));
        const Bytes written = encode(image, saveArgs(target));
        ASSERT_FALSE(written.empty());
        const LoadedImage back = load(written);
        EXPECT_EQ(back.core.FrameList, image.core.FrameList);
        if (in == Enc::ExplicitBE && target == 3) {  // the same byte order: the same pixel bytes
          EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(),
                                 written.end() - static_cast<ptrdiff_t>(pixels.size())));
        }
      }
    }
  }
}

TEST(Writer, NumberOfFramesIsTheCountWritten) {
  struct Case {
    const char* name;
    std::string frames;
    size_t held;
  } cases[] = {{"negative", "-1", 3}, {"far too many", "999999999", 2}, {"too few", "1", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pixels(4 * c.held);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
    const LoadedImage image = load(layoutFile(Enc::ExplicitLE, 2, 2, 8, c.frames, pixels));
    const Bytes written = encode(image, saveArgs(2));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(),
                           written.end() - static_cast<ptrdiff_t>(pixels.size())));
    const LoadedImage back = load(written);
    const TDcmElem* count = findElem(*back.core.DataSet, kNumberOfFramesTag);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(TrimBlanks(ElemValueToStr(*count)), std::to_string(c.held));
    EXPECT_EQ(back.core.FrameList.size(), c.held);
  }
}

TEST(Writer, SeveralFramesWithoutANumberOfFramesGetOne) {
  LoadedImage image = load(layoutFile(Enc::ExplicitLE, 2, 2, 8, "2", Bytes(8, 5)));
  std::erase_if(image.core.DataSet->ElemList,
                [](const TDcmElem& e) { return e.Tag == kNumberOfFramesTag; });
  const LoadedImage back = load(encode(image, saveArgs(1)));
  const TDcmElem* count = findElem(*back.core.DataSet, kNumberOfFramesTag);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(TrimBlanks(ElemValueToStr(*count)), "2");
}

TEST(Writer, UidsAreWrittenPaddedWithANul) {
  // The source pads with blanks, as many files do; what we write pads with a NUL.
  const Bytes file =
      part10("1.2.840.10008.1.2.1",
             cat({elem(Enc::ExplicitLE, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                  elem(Enc::ExplicitLE, 0x00080018, "UI", text("1.2.3")),
                  us(Enc::ExplicitLE, 0x00280010, 1), us(Enc::ExplicitLE, 0x00280011, 2),
                  us(Enc::ExplicitLE, 0x00280100, 8), header(Enc::ExplicitLE, 0x7FE00010, "OB", 2),
                  Bytes{1, 2}}));
  const Bytes written = encode(load(file), saveArgs(2));
  auto holds = [&](const Bytes& part) {
    return std::search(written.begin(), written.end(), part.begin(), part.end()) != written.end();
  };
  EXPECT_TRUE(holds(elem(Enc::ExplicitLE, 0x00020010, "UI", uid("1.2.840.10008.1.2.1"))));
  EXPECT_TRUE(holds(elem(Enc::ExplicitLE, 0x00020002, "UI", uid("1.2.840.10008.5.1.4.1.1.7"))));
  EXPECT_TRUE(holds(elem(Enc::ExplicitLE, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7"))));
  EXPECT_TRUE(holds(elem(Enc::ExplicitLE, 0x00080018, "UI", uid("1.2.3"))));
  EXPECT_FALSE(holds(text("1.2.3")));
}

TEST(Writer, AFileWithoutMetaReadsBackWhateverItsFirstElement) {
  const Bytes privateFirst = cat({elem(Enc::ExplicitLE, 0x00090010, "LO", text("ACME")),
                                  elem(Enc::ExplicitLE, 0x00091001, "LO", text("X"))});
  const LoadedImage image =
      load(layoutFile(Enc::ExplicitLE, 2, 2, 8, "1", Bytes{1, 2, 3, 4}, privateFirst));
  for (int target : {1, 2, 3}) {
    SCOPED_TRACE(target);
    const Bytes written = encode(image, saveArgs(target, /*meta=*/false));
    const LoadedImage back = load(written);
    EXPECT_EQ(back.core.TransferSyntax, target);
    EXPECT_EQ(back.core.DataSet->ElemList.size(), image.core.DataSet->ElemList.size());
    EXPECT_EQ(back.core.FrameList, image.core.FrameList);
  }
}

TEST(Writer, PixelDataReadWithA16BitLengthVRReadsBackAsWritten) {
  // A damaged data set's pixel data whose VR has only a 16-bit length field (US, or two bytes
  // that are no VR), then another element, written element by element as a received data set is
  // sent on. Pixel data takes a 32-bit length, so it is written UN and everything reads back.
  for (std::string_view vr : {std::string_view("US"), std::string_view("C\xD3")}) {
    for (Enc enc : {Enc::ExplicitLE, Enc::ExplicitBE}) {
      SCOPED_TRACE(::testing::Message() << vr << (enc == Enc::ExplicitBE ? " BE" : " LE"));
      const bool be = enc == Enc::ExplicitBE;
      const int code = be ? kExplicitVRBigEndian : kExplicitVRLittleEndian;
      const auto read = be ? ReadExplicitBEDataSet : ReadExplicitLEDataSet;
      const Bytes pixels{1, 2, 3, 4};
      const Bytes body = cat({us(enc, 0x00280010, 1), elem(enc, 0x7FE00010, vr, pixels),
                              elem(enc, 0x00091010, "LO", text("after"))});
      DcmCoreState in;
      size_t offset = 0;
      ASSERT_EQ(read(body, offset, in), 0);
      ASSERT_EQ(in.DataSet->ElemList.size(), 3u);

      ByteVector out;
      size_t pos = 0;
      for (const TDcmElem& e : in.DataSet->ElemList) {
        (be ? WriteElemExplicitBE : WriteElemExplicitLE)(out, pos, e, code, code);
        if (e.Tag == 0x7FE00010)
          out.insert(out.begin() + pos, pixels.begin(), pixels.end()), pos += 4;
      }
      out.resize(pos);
      EXPECT_EQ(Bytes(out.begin() + 10, out.begin() + 22),
                cat({tagBytes(0x7FE00010, be), Bytes{'U', 'N', 0, 0}, u32(4, be)}));
      DcmCoreState back;
      offset = 0;
      ASSERT_EQ(read(out, offset, back), 0);
      ASSERT_EQ(back.DataSet->ElemList.size(), 3u);
      EXPECT_EQ(back.DataSet->ElemList[2].Tag, 0x00091010u);
      EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(offset),
                      out.begin() + static_cast<std::ptrdiff_t>(offset) + 4),
                pixels);
    }
  }
}

TEST(Writer, AnElementImplicitVRWouldReadAsASequenceIsRefusedThere) {
  // (0008,1140) is a sequence in the dictionary; this one says OB. Implicit VR keeps no VR, so
  // our own reader would take its bytes for items.
  const Bytes file = layoutFile(Enc::ExplicitLE, 1, 2, 8, "1", Bytes{1, 2},
                                elem(Enc::ExplicitLE, 0x00081140, "OB", Bytes{1, 2, 3, 4}));
  const LoadedImage image = load(file);
  std::string why;
  EXPECT_TRUE(encode(image, saveArgs(1), &why).empty());
  EXPECT_NE(why.find("(0008,1140)"), std::string::npos) << why;
  EXPECT_FALSE(encode(image, saveArgs(2)).empty());  // explicit VR keeps the OB
}

TEST(Writer, WithoutMetaTheFileBeginsWithTheFirstElement) {
  const ImageSpec spec{"img", Kind::Gray8, 1, 2, 2};
  const Bytes written =
      encode(load(nativeFile(spec, Enc::ExplicitLE)), saveArgs(2, /*meta=*/false));
  const Bytes first = elem(Enc::ExplicitLE, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7"));
  ASSERT_GE(written.size(), first.size());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + first.size()), first);
}

TEST(Writer, PlanarRgbInAnUncompressedTarget) {
  const ImageSpec spec{"rgb", Kind::Rgb8, 1, 2, 3};
  SaveAsDicomArgs args = saveArgs(1);
  args.PlanarConfiguration = 1;
  const Bytes written = encode(load(nativeFile(spec, Enc::ExplicitLE)), args);
  const Bytes planar = filePixels(spec, makeFrames(spec), Enc::ImplicitLE, true);
  const Bytes tail(written.end() - static_cast<ptrdiff_t>(planar.size()), written.end());
  EXPECT_EQ(tail, planar);
  const LoadedImage back = load(written);
  EXPECT_EQ(back.PlanarConfiguration, 1);
  EXPECT_EQ(back.core.FrameList, makeFrames(spec));  // the reader turns it back into interleaved
}

TEST(Writer, PlanarOnlyWhereTheDataSetSaysPlanar) {
  // Without (0028,0006) the pixels stay interleaved whatever the caller asks.
  const ImageSpec spec{"rgb", Kind::Rgb8, 1, 2, 3};
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  auto& list = image.core.DataSet->ElemList;
  std::erase_if(list, [](const TDcmElem& e) { return e.Tag == 0x00280006; });
  SaveAsDicomArgs args = saveArgs(2);
  args.PlanarConfiguration = 1;
  const Bytes written = encode(image, args);
  const Bytes interleaved = makeFrames(spec)[0];
  EXPECT_EQ(Bytes(written.end() - static_cast<ptrdiff_t>(interleaved.size()), written.end()),
            interleaved);
}

TEST(Writer, CurrentFrameOfAFiveFrameImage) {
  const ImageSpec spec{"multi", Kind::Gray16, 5, 2, 2};
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  image.CurrentFrame = 4;
  const LoadedImage back = load(encode(image, saveArgs(2, true, false, true)));
  EXPECT_EQ(ElemValueToStr(*findElem(*back.core.DataSet, kNumberOfFramesTag)), " 1");
  ASSERT_EQ(back.core.FrameList.size(), 1u);
  EXPECT_EQ(back.core.FrameList[0], makeFrames(spec)[3]);
}

TEST(Writer, TranSynIndexFourAndFiveFollowBitsAllocated) {
  const ImageSpec gray16{"g16", Kind::Gray16, 1, 4, 4};
  const LoadedImage image16 = load(nativeFile(gray16, Enc::ExplicitLE));
  const Bytes jpeg12 = encode(image16, saveArgs(4));
  ASSERT_FALSE(jpeg12.empty());
  EXPECT_EQ(load(jpeg12).core.TransferSyntaxUID, "1.2.840.10008.1.2.4.51");

  LoadedImage sixteenStored = load(nativeFile(gray16, Enc::ExplicitLE));
  sixteenStored.BitsStored = 16;
  std::string why;
  EXPECT_TRUE(encode(sixteenStored, saveArgs(4), &why).empty());
  EXPECT_FALSE(why.empty());

  const ImageSpec gray8{"g8", Kind::Gray8, 1, 4, 4};
  EXPECT_EQ(
      load(encode(load(nativeFile(gray8, Enc::ExplicitLE)), saveArgs(5))).core.TransferSyntaxUID,
      "1.2.840.10008.1.2.4.50");
}

TEST(Writer, RefusesUnknownTargetsAndMissingDataSets) {
  const ImageSpec spec{"g8", Kind::Gray8, 1, 2, 2};
  const LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  for (int target : {0, 6, 21, 100, -1}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(encode(image, saveArgs(target)).empty());
  }
  EXPECT_FALSE(EncodeDicomFile(SaveSource{}, saveArgs(2)).has_value());
}

TEST(Writer, SaveMetaGroupLength) {
  // Empty meta values and a data set without UIDs: 14 + 8 + 8 + 28 + (8 + UID) + 8 + 8.
  TFileMeta meta;
  TDcmDataSet empty;
  ASSERT_EQ(BuildSaveMeta(meta, MakeDefaultFileMeta(), 2, &empty), 0);
  EXPECT_EQ(u32At(meta.ElemList[0].VF, 0), 82u + kImplementationClassUID.size());
  // Private information elements are copied only when set.
  EXPECT_EQ(meta.ElemList.size(), 8u);
}

// ---- every target x meta x group lengths x current frame ----

const ImageSpec kSpecs[] = {
    {"Gray8", Kind::Gray8, 1, 7, 5}, {"Gray16", Kind::Gray16, 1, 6, 5},
    {"Rgb", Kind::Rgb8, 1, 4, 6},    {"Gray16x3", Kind::Gray16, 3, 4, 4},
    {"Rgbx2", Kind::Rgb8, 2, 3, 4},
};

using MatrixParam =
    std::tuple<int /*spec*/, int /*target*/, bool /*meta*/, bool /*gl*/, bool /*current*/>;

class SaveMatrixTest : public ::testing::TestWithParam<MatrixParam> {};

// Values compared in little-endian order.
Bytes leValue(const TDcmElem& e, int code) {
  return code == 3 ? SwapValueBytes(e.VR, e.VL, e.VF) : e.VF;
}

int maxDifference(std::span<const uint8_t> a, std::span<const uint8_t> b, int bytesPerSample) {
  int worst = 0;
  for (size_t i = 0; i + bytesPerSample <= a.size(); i += bytesPerSample) {
    const int va = bytesPerSample == 2 ? a[i] | a[i + 1] << 8 : a[i];
    const int vb = bytesPerSample == 2 ? b[i] | b[i + 1] << 8 : b[i];
    worst = std::max(worst, std::abs(va - vb));
  }
  return worst;
}

TEST_P(SaveMatrixTest, ReadsBackWithTheSameElementsAndPixels) {
  const auto [specIndex, target, meta, groupLengths, current] = GetParam();
  const ImageSpec& spec = kSpecs[specIndex];
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  image.CurrentFrame = spec.frames;  // the last frame is the one shown
  const int written = SaveTargetCode(target, bitsAllocated(spec.kind));

  const Bytes withMeta = encode(image, saveArgs(target, true, groupLengths, current));
  ASSERT_FALSE(withMeta.empty());
  if (!meta) {
    // The same data set, without preamble, prefix and meta.
    const Bytes bare = encode(image, saveArgs(target, false, groupLengths, current));
    const size_t metaEnd = 132 + 12 + u32At(withMeta, 140);
    EXPECT_EQ(bare, Bytes(withMeta.begin() + static_cast<ptrdiff_t>(metaEnd), withMeta.end()));
    return;
  }

  const LoadedImage back = load(withMeta);
  EXPECT_EQ(back.core.TransferSyntax, written);
  EXPECT_EQ(back.core.HasGroupLengths, groupLengths);
  // A lossy save is a new instance, derived, marked lossy.
  const bool lossy = written == 4 || written == 5;
  EXPECT_EQ(TrimBlanks(ElemValueToStr(back.core.FileMeta.ElemList[3])),
            lossy ? kTestInstanceUID : "1.2.826.0.1.3680043.2.1143.7");
  std::map<uint32_t, Bytes> marks;
  if (lossy) {
    marks = {{0x00080008, text("DERIVED\\SECONDARY")},
             {0x00080018, uid(kTestInstanceUID)},
             {0x00282110, text("01")},
             {0x00282114, text("ISO_10918_1")}};
  }

  // Elements up to the pixel data: the same, except what the save changes on purpose.
  const auto& in = image.core.DataSet->ElemList;
  const auto& out = back.core.DataSet->ElemList;
  size_t i = 0;
  size_t o = 0;
  for (; o < out.size() && out[o].Tag != kPixelDataTag; ++o) {
    SCOPED_TRACE(::testing::Message() << std::hex << out[o].Tag);
    const Bytes value = leValue(out[o], back.core.TransferSyntax);
    if (const auto mark = marks.find(out[o].Tag); mark != marks.end()) {
      EXPECT_EQ(value, mark->second);
      if (i < in.size() && in[i].Tag == out[o].Tag) ++i;
      marks.erase(mark);
      continue;
    }
    if (lossy && out[o].Tag == 0x00282112) {  // the ratio of the bytes written
      // Without group lengths it may be written over its placeholder once the frames are.
      if (!groupLengths) {
        EXPECT_EQ(value.size(), 16u);
      }
      EXPECT_GT(std::stod(TrimBlanks(ElemValueToStr(out[o]))), 0.0);
      continue;
    }
    ASSERT_LT(i, in.size());
    EXPECT_EQ(out[o].Tag, in[i].Tag);
    EXPECT_EQ(out[o].VR, in[i].VR);
    EXPECT_EQ(out[o].ElemLevel, in[i].ElemLevel);
    Bytes expected = leValue(in[i], image.core.TransferSyntax);
    if (in[i].Tag == kNumberOfFramesTag && current) expected = text(" 1");
    if (in[i].Tag == 0x00280004 && spec.kind == Kind::Rgb8 && written == 4)
      expected = text("YBR_FULL_422");
    EXPECT_EQ(value, expected);
    ++i;
  }
  EXPECT_TRUE(marks.empty());
  ASSERT_LT(i, in.size());
  EXPECT_EQ(in[i].Tag, kPixelDataTag);
  ASSERT_LT(o, out.size());

  std::vector<Bytes> frames = makeFrames(spec);
  if (current) frames = {frames.back()};
  ASSERT_EQ(back.core.FrameList.size(), frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    if (written == 4 || written == 5) {
      const int tolerance = written == 5              ? 40
                            : spec.kind == Kind::Rgb8 ? 24
                                                      : 12;  // chroma is halved
      EXPECT_LE(maxDifference(back.core.FrameList[f], frames[f], written == 5 ? 2 : 1), tolerance)
          << f;
    } else {
      EXPECT_EQ(back.core.FrameList[f], frames[f]) << f;
    }
  }
}

std::string matrixName(const ::testing::TestParamInfo<MatrixParam>& info) {
  const auto [spec, target, meta, gl, current] = info.param;
  return std::string(kSpecs[spec].name) + "_To" + std::to_string(target) +
         (meta ? "_Meta" : "_NoMeta") + (gl ? "_GL" : "") + (current ? "_Current" : "_All");
}

INSTANTIATE_TEST_SUITE_P(Writer, SaveMatrixTest,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(1, 2, 3, 4, 5, 522),
                                            ::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool()),
                         matrixName);

// ---- chroma shared by two pixels ----

// Loaded frames hold every pixel's Y Cb Cr, so a save writes them as YBR_FULL in every syntax
// that keeps them exactly; JPEG takes RGB only, as for any YBR image.
TEST(SharedChromaSave, FramesAreWrittenWithEveryPixelsSamplesAsYbrFull) {
  const ImageSpec spec{"ybr422", Kind::Ybr422, 3, 3, 4};
  const std::vector<Bytes> frames = makeFrames(spec);
  for (Enc enc : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    LoadedImage image = load(nativeFile(spec, enc));
    image.CurrentFrame = 2;
    ASSERT_EQ(image.core.FrameList, frames);
    for (int target : {1, 2, 3, 522}) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << uidOf(enc) << " to " << target << (current ? " current" : ""));
        std::string why;
        const Bytes bytes = encode(image, saveArgs(target, true, false, current), &why);
        ASSERT_FALSE(bytes.empty()) << why;
        const LoadedImage back = load(bytes);
        EXPECT_EQ(back.Photometric, "YBR_FULL");
        EXPECT_EQ(back.core.FrameList, current ? std::vector<Bytes>{frames[1]} : frames);
      }
    }
    std::string why;
    EXPECT_TRUE(encode(image, saveArgs(4), &why).empty());
    EXPECT_EQ(why, "only RGB colour frames can be JPEG compressed");
  }

  // Partial-range chroma has no full-resolution photometric interpretation: refused, not
  // relabelled.
  LoadedImage partial = load(nativeFile(spec, Enc::ExplicitLE));
  for (TDcmElem& e : partial.core.DataSet->ElemList) {
    if (e.Tag != kPhotometricTag) continue;
    e.VF = text("YBR_PARTIAL_422");
    e.VL = static_cast<int32_t>(e.VF.size());
  }
  partial.Photometric = "YBR_PARTIAL_422";
  std::string why;
  EXPECT_TRUE(encode(partial, saveArgs(2), &why).empty());
  EXPECT_NE(why.find("YBR_PARTIAL_422"), std::string::npos) << why;
}

// ---- atomic writes ----

class AtomicSaveTest : public ::testing::Test {
 protected:
  static Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  size_t filesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  velmora::platform::test::TempDir scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(AtomicSaveTest, ReplacesTheTargetOnSuccess) {
  const ImageSpec spec{"g8", Kind::Gray8, 1, 2, 2};
  const LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  // A name near the file system's limit still leaves room for the temporary file's name.
  for (const std::string& name : {std::string("out.dcm"), std::string(250, 'n') + ".dcm"}) {
    SCOPED_TRACE(name.size());
    const auto path = dir_ / name;
    { std::ofstream(path) << "old"; }
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string why;
    ASSERT_TRUE(SaveAsDicom(path, image.saveSource(), saveArgs(3), &why)) << why;
    EXPECT_EQ(readFile(path), encode(image, saveArgs(3)));
    EXPECT_EQ(filesInDir(), 1u);
    std::filesystem::remove(path);
  }
}

// A file save compresses frame after frame as it writes them and fills the offset table last;
// the file holds what the encoding in memory holds, in every target and frame choice.
TEST_F(AtomicSaveTest, FileSavesWriteWhatTheEncodingHolds) {
  const LoadedImage rgb = load(nativeFile(ImageSpec{"rgb", Kind::Rgb8, 3, 6, 5}, Enc::ExplicitLE));
  const LoadedImage gray16 =
      load(nativeFile(ImageSpec{"g16", Kind::Gray16, 3, 8, 7}, Enc::ExplicitLE));
  for (const LoadedImage* image : {&rgb, &gray16}) {
    for (int target : {1, 3, 4, 522}) {
      for (bool groupLengths : {false, true}) {
        for (bool current : {false, true}) {
          SCOPED_TRACE(std::to_string(target) + (groupLengths ? " group lengths" : "") +
                       (current ? " current" : ""));
          const auto path = dir_ / "out.dcm";
          std::string why;
          ASSERT_TRUE(SaveAsDicom(path, image->saveSource(),
                                  saveArgs(target, true, groupLengths, current), &why))
              << why;
          EXPECT_EQ(readFile(path), encode(*image, saveArgs(target, true, groupLengths, current)));
        }
      }
    }
  }
}

TEST_F(AtomicSaveTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const ImageSpec spec{"g8", Kind::Gray8, 2, 2, 2};
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  image.core.FrameList.pop_back();  // a partial decode: the list holds fewer frames than claimed
  const auto path = dir_ / "out.dcm";
  { std::ofstream(path) << "old"; }
  std::string why;
  EXPECT_FALSE(SaveAsDicom(path, image.saveSource(), saveArgs(2), &why));
  EXPECT_NE(why.find("frame list"), std::string::npos) << why;
  EXPECT_EQ(readFile(path), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(filesInDir(), 1u);
}

TEST_F(AtomicSaveTest, AFolderThatDoesNotExistFails) {
  const ImageSpec spec{"g8", Kind::Gray8, 1, 2, 2};
  const LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  std::string why;
  EXPECT_FALSE(SaveAsDicom(dir_ / "missing" / "out.dcm", image.saveSource(), saveArgs(2), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace velmora::dicom

namespace velmora::dicom {
namespace {

using namespace testing;

// ---- seeded random data sets: every VR class, nested sequences, both byte orders ----

TEST(Writer, RandomDataSetsRoundTripInEveryNativeTarget) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    RandomDataSet random(seed);
    TDcmDataSet ds;
    random.fill(ds.ElemList, 0, 0);
    const int source = int(1 + seed % 3);
    SaveSource s;
    s.DataSet = &ds;
    s.TransferSyntax = source;
    for (int target : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message()
                   << "seed " << seed << " from " << source << " to " << target);
      const auto bytes = EncodeDicomFile(s, saveArgs(target, true, seed % 2 == 0));
      ASSERT_TRUE(bytes);
      LoadedImage back;
      std::string why;
      ASSERT_TRUE(LoadImageForSave(*bytes, back, &why)) << why;
      const auto& got = back.core.DataSet->ElemList;
      ASSERT_EQ(got.size(), ds.ElemList.size());
      for (size_t i = 0; i < got.size(); ++i) {
        const TDcmElem& in = ds.ElemList[i];
        ASSERT_EQ(got[i].Tag, in.Tag) << i;
        EXPECT_EQ(got[i].ElemLevel, in.ElemLevel) << i;
        if (in.VR.empty() || in.VR == "SQ") {
          EXPECT_EQ(got[i].VR, in.VR) << i;
          continue;
        }
        if (target != 1) {
          EXPECT_EQ(got[i].VR, in.VR) << i;
        }
        // Implicit VR reads the private elements back as UN, which keeps their bytes as written.
        const Bytes expected = leValue(in, source);
        const TDcmElem asWritten{got[i].Tag, in.VR, got[i].VL, got[i].VF, 0, 0};
        EXPECT_EQ(leValue(asWritten, back.core.TransferSyntax), expected) << i;
      }
    }
  }
}

// ---- data sets that load but once crashed the writer or were saved unloadable ----

std::map<uint32_t, int> topLevelTagCounts(const TDcmDataSet& ds) {
  std::map<uint32_t, int> counts;
  for (const TDcmElem& e : ds.ElemList)
    if (e.ElemLevel == 0) ++counts[e.Tag];
  return counts;
}

TEST(Writer, AwkwardDataSetsSaveToAFileThatLoadsAgainOrFail) {
  velmora::platform::test::TempDir dir;
  int saved = 0;
  bool likeAnItemKept = false;
  for (const AwkwardDataSet& c : awkwardDataSets()) {
    const LoadedImage image = load(c.file);
    for (int target : {1, 2, 3, 4, 5, 522}) {
      for (bool groupLengths : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << " to " << target << (groupLengths ? " with group lengths" : ""));
        const auto path = dir.path() / "out.dcm";
        std::filesystem::remove(path);
        std::string why;
        if (!SaveAsDicom(path, image.saveSource(), saveArgs(target, true, groupLengths), &why)) {
          // Without pixel data there is nothing to compress: every target writes the data set.
          EXPECT_TRUE(c.hasPixelData) << why;
          EXPECT_FALSE(why.empty());
          EXPECT_FALSE(std::filesystem::exists(path));
          continue;
        }
        ++saved;
        std::ifstream in(path, std::ios::binary);
        const Bytes written{std::istreambuf_iterator<char>(in), {}};
        LoadedImage back;
        ASSERT_TRUE(LoadImageForSave(written, back, &why)) << why;
        EXPECT_EQ(back.core.TransferSyntax, SaveTargetCode(target, image.core.BitsAllocated));
        std::vector<uint32_t> order;
        for (const TDcmElem& e : back.core.DataSet->ElemList)
          if (e.ElemLevel == 0) order.push_back(e.Tag);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        for (const auto& [tag, count] : topLevelTagCounts(*back.core.DataSet))
          EXPECT_EQ(count, 1) << std::hex << tag;  // once, also where the source had it twice
        if (c.hasPixelData && target != 4 && target != 5) {
          EXPECT_EQ(back.core.FrameList, image.core.FrameList);
        }
        if (const TDcmElem* creator = findElem(*back.core.DataSet, 0x00290010);
            creator && target != 1) {
          EXPECT_EQ(creator->VR, "LO");
        }
        if (std::string_view(c.name) == "IllegalVRValueLikeAnItem" && target == 1) {
          const TDcmElem* value = findElem(*back.core.DataSet, 0x00091010);
          ASSERT_NE(value, nullptr);
          EXPECT_EQ(value->VR, "UN");
          EXPECT_EQ(value->VF, (Bytes{0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}));
          likeAnItemKept = true;
        }
      }
    }
  }
  EXPECT_GT(saved, 60);
  // A value implicit VR reads as its bytes, though it starts like an item.
  EXPECT_TRUE(likeAnItemKept);
}

// A private creator too long for LO's 16-bit length (an implicit file allows it) stays UN in an
// explicit target instead of failing the save; its bytes are kept.
TEST(Writer, APrivateCreatorTooLongForLOStaysUN) {
  const Bytes creator = text(std::string(70000, 'X'));
  const LoadedImage image = load(
      part10("1.2.840.10008.1.2", cat({elem(Enc::ImplicitLE, 0x00100010, "PN", text("Doe^Jane")),
                                       elem(Enc::ImplicitLE, 0x00290010, "LO", creator),
                                       elem(Enc::ImplicitLE, 0x00291001, "LO", text("value"))})));
  for (int target : {2, 3}) {
    SCOPED_TRACE(target);
    std::string why;
    const Bytes written = encode(image, saveArgs(target), &why);
    ASSERT_FALSE(written.empty()) << why;
    const LoadedImage back = load(written);
    const TDcmElem* saved = findElem(*back.core.DataSet, 0x00290010);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->VR, "UN");
    EXPECT_EQ(saved->VF, creator);
  }
}

}  // namespace
}  // namespace velmora::dicom

namespace velmora::dicom {
namespace {

// ---- saves that once loaded with another meaning ----

int sample16(const FrameBytes& frame, size_t i) { return frame[2 * i] | frame[2 * i + 1] << 8; }

// 12-bit JPEG compresses the stored values, wherever High Bit puts them, and says High Bit 11.
TEST(Writer, TwelveBitJpegHoldsTheStoredValuesWhateverTheHighBit) {
  for (uint16_t highBit : {11, 13, 15}) {
    SCOPED_TRACE(highBit);
    std::vector<int> stored;
    const LoadedImage image = load(highBitFile(stored, highBit));
    std::string why;
    const Bytes written = encode(image, saveArgs(5), &why);
    ASSERT_FALSE(written.empty()) << why;
    const LoadedImage back = load(written);
    ASSERT_EQ(back.core.TransferSyntax, kJpegExtended);
    EXPECT_EQ(back.HighBit, 11);
    ASSERT_EQ(back.core.FrameList.size(), 1u);
    int worst = 0;
    for (size_t i = 0; i < stored.size(); ++i)
      worst = std::max(worst, std::abs(sample16(back.core.FrameList[0], i) - stored[i]));
    EXPECT_LE(worst, 40);  // lossy
  }
}

TEST(Writer, TwelveBitJpegRefusesAHighBitBelowTheStoredBits) {
  std::vector<int> stored;
  LoadedImage image = load(highBitFile(stored));
  image.HighBit = 8;  // 12 bits stored cannot end at bit 8
  std::string why;
  EXPECT_TRUE(encode(image, saveArgs(5), &why).empty());
  EXPECT_EQ(why, "12-bit JPEG: High Bit 8 does not fit 12 bits stored in 16 bits allocated");
}

// Frames as the reader cuts them from a planar file are planar: no target takes them.
TEST(Writer, FramesInAnotherLayoutThanTheDataSetDeclaresAreRefused) {
  const ImageSpec spec{"rgb", Kind::Rgb8, 2, 4, 3};
  DcmCoreState core;
  ASSERT_EQ(ParseDicomFile(nativeFile(spec, Enc::ExplicitLE, true, /*planar=*/true), core), 0);
  const SaveSource source = MakeSaveSource(core);
  EXPECT_TRUE(source.FramesPlanar);
  velmora::platform::test::TempDir dir;
  for (int target : {1, 2, 3, 4, 522}) {
    SCOPED_TRACE(target);
    const auto path = dir.path() / "planar.dcm";
    std::string why;
    EXPECT_FALSE(SaveAsDicom(path, source, saveArgs(target), &why));
    EXPECT_NE(why.find("plane by plane (Planar Configuration 1)"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// A second copy of elements after the pixel data, one with an illegal VR: each tag is written
// once, and the file loads again with the source's image attributes and pixels.
TEST(Writer, ElementsGivenTwiceAreWrittenOnce) {
  const LoadedImage image = load(duplicatesAfterPixelDataFile());
  ASSERT_EQ(image.core.BitsAllocated, 8);
  for (int target : {1, 2, 3, 4, 522}) {
    for (bool groupLengths : {false, true}) {
      SCOPED_TRACE(::testing::Message() << target << (groupLengths ? " with group lengths" : ""));
      std::string why;
      const Bytes written = encode(image, saveArgs(target, true, groupLengths), &why);
      ASSERT_FALSE(written.empty()) << why;
      const LoadedImage back = load(written);
      std::map<uint32_t, int> counts;
      for (const TDcmElem& e : back.core.DataSet->ElemList)
        if (e.ElemLevel == 0) ++counts[e.Tag];
      // A lossy save adds Image Type and the three lossy compression marks.
      EXPECT_EQ(counts.size(), target == 4 ? 27u : 23u);
      for (const auto& [tag, count] : counts) EXPECT_EQ(count, 1) << std::hex << tag;
      const TDcmElem* bits = findElem(*back.core.DataSet, kBitsAllocatedTag);
      ASSERT_NE(bits, nullptr);
      EXPECT_EQ(bits->VR, "US");
      ASSERT_EQ(bits->VF.size(), 2u);
      EXPECT_EQ(LoadUInt16(bits->VF.data(), target == kExplicitVRBigEndian), 8);
      EXPECT_EQ(back.core.BitsAllocated, 8);
      if (target != 4) {
        EXPECT_EQ(back.core.FrameList, image.core.FrameList);
      }
    }
  }
}

// The modality values (stored value x slope + intercept) a loaded file's one frame gives.
std::vector<double> modalityValues(const LoadedImage& image) {
  ImageAttributeValues v;
  ReadImageAttributeValues(*image.core.DataSet, false, v);
  const GraySamples grey = GraySamples::Of(image.core.BitsAllocated, v.BitsStored, v.HighBit,
                                           v.PixelRepresentation == 1);
  std::vector<double> out;
  const FrameBytes& frame = image.core.FrameList.at(0);
  const size_t step = image.core.BitsAllocated / 8;
  for (size_t i = 0; i + step <= frame.size(); i += step) {
    const uint32_t raw = step == 2 ? uint32_t(frame[i] | frame[i + 1] << 8) : frame[i];
    out.push_back(grey.value(raw) * v.RescaleSlope + v.RescaleIntercept);
  }
  return out;
}

// JPEG of values narrower than its samples, or signed: the decoder's overshoot at a saturated
// edge stays near the value instead of wrapping to the other end of the range; the file says the
// JPEG's precision and, for signed values, codes them unsigned under a moved intercept.
TEST(Writer, LossyJpegValuesStayWithinTheJpegLoss) {
  const struct {
    const char* name;
    int bits, stored;
    bool isSigned;
    int target;
    const char* intercept;  // none when empty
  } cases[] = {
      {"10 of 16 bits to 12-bit JPEG", 16, 10, false, 5, ""},
      {"signed 12 of 16 bits to 12-bit JPEG", 16, 12, true, 5, "-1024"},
      {"signed 8 bits to 8-bit JPEG", 8, 8, true, 4, ""},
      {"6 of 8 bits to 8-bit JPEG", 8, 6, false, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [g, lowest, highest] = saturatedImage(c.bits, c.stored, c.isSigned);
    if (*c.intercept) {
      g.more = cat({elem(Enc::ExplicitLE, 0x00281052, "DS", text(c.intercept)),
                    elem(Enc::ExplicitLE, 0x00281053, "DS", text("1"))});
    }
    const LoadedImage image = load(greyImageFile(g));
    const std::vector<double> expected = modalityValues(image);
    std::string why;
    const Bytes written = encode(image, saveArgs(c.target), &why);
    ASSERT_FALSE(written.empty()) << why;
    const LoadedImage back = load(written);
    ImageAttributeValues v;
    ReadImageAttributeValues(*back.core.DataSet, false, v);
    const int precision = c.target == 5 ? 12 : 8;
    EXPECT_EQ(v.BitsStored, precision);
    EXPECT_EQ(v.HighBit, precision - 1);
    EXPECT_EQ(v.PixelRepresentation, 0);
    const std::vector<double> got = modalityValues(back);
    ASSERT_EQ(got.size(), expected.size());
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    EXPECT_LE(worst, (highest - lowest) / 10.0);
  }
}

// Padding, smallest and largest values are stored values: coded unsigned for JPEG they move with
// the samples, so each still names the same modality value.
TEST(Writer, LossySignedSaveMovesPixelValueAttributes) {
  const Enc le = Enc::ExplicitLE;
  auto [g, lowest, highest] = saturatedImage(16, 12, true);
  const uint32_t tags[] = {0x00280106, 0x00280107, 0x00280120};
  const int16_t stored[] = {-2048, 2047, -2000};
  for (int i = 0; i < 3; ++i)
    g.more = cat({g.more, elem(le, tags[i], "SS", u16(uint16_t(stored[i])))});
  g.more = cat(
      {g.more, elem(le, 0x00281052, "DS", text("-1024")), elem(le, 0x00281053, "DS", text("2"))});
  const LoadedImage image = load(greyImageFile(g));
  std::string why;
  const Bytes written = encode(image, saveArgs(5), &why);
  ASSERT_FALSE(written.empty()) << why;
  const LoadedImage back = load(written);
  ImageAttributeValues v;
  ReadImageAttributeValues(*back.core.DataSet, false, v);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(::testing::Message() << std::hex << tags[i]);
    const TDcmElem* e = findElem(*back.core.DataSet, tags[i]);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->VF.size(), 2u);
    EXPECT_EQ(e->VR, "US");
    EXPECT_DOUBLE_EQ(LoadUInt16(e->VF.data(), false) * v.RescaleSlope + v.RescaleIntercept,
                     stored[i] * 2.0 - 1024);
  }
}

// An FD value in little-endian bytes.
Bytes fd(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

// Stored values inside sequences move with the re-coded samples too: a real world value mapping
// (its range and, for a linear one, its intercept) and a histogram's bins give the same values.
TEST(Writer, LossySignedSaveMovesStoredValuesInsideSequences) {
  const Enc le = Enc::ExplicitLE;
  auto [g, lowest, highest] = saturatedImage(16, 12, true);
  const Bytes mapping = definedItem(
      le, cat({elem(le, 0x00409211, "SS", u16(uint16_t(int16_t(2047)))),
               elem(le, 0x00409216, "SS", u16(uint16_t(int16_t(-2048)))),
               elem(le, 0x00409224, "FD", fd(5.0)), elem(le, 0x00409225, "FD", fd(0.5))}));
  const Bytes histogram =
      definedItem(le, cat({elem(le, 0x00603002, "US", u16(16)),
                           elem(le, 0x00603004, "SS", u16(uint16_t(int16_t(-2048)))),
                           elem(le, 0x00603006, "SS", u16(uint16_t(int16_t(2047))))}));
  g.more = definedSeq(le, 0x00409096, mapping);
  const Bytes file = greyImageFile(g);
  // The histogram sequence (group 0060) goes after the group 0028 elements, before the pixels.
  Bytes withHistogram = file;
  const Bytes pixelTag{0xE0, 0x7F, 0x10, 0x00};
  const auto at =
      std::search(withHistogram.begin(), withHistogram.end(), pixelTag.begin(), pixelTag.end());
  ASSERT_NE(at, withHistogram.end());
  const Bytes seq = definedSeq(le, 0x00603000, histogram);
  withHistogram.insert(at, seq.begin(), seq.end());
  // 0040 sorts before 0060: the mapping sequence stays first.
  const LoadedImage image = load(withHistogram);
  std::string why;
  const Bytes written = encode(image, saveArgs(5), &why);
  ASSERT_FALSE(written.empty()) << why;
  const LoadedImage back = load(written);
  auto word = [&](uint32_t tag) {
    const TDcmElem* e = findElem(*back.core.DataSet, tag);
    return e && e->VF.size() >= 2 ? int(LoadUInt16(e->VF.data(), false)) : -1;
  };
  auto real = [&](uint32_t tag) {
    const TDcmElem* e = findElem(*back.core.DataSet, tag);
    double v = 0;
    if (e && e->VF.size() == 8) std::memcpy(&v, e->VF.data(), 8);
    return v;
  };
  // Stored -2048 is now 0, 2047 is 4095; the real world value of each stays.
  EXPECT_EQ(word(0x00409216), 0);
  EXPECT_EQ(word(0x00409211), 4095);
  EXPECT_DOUBLE_EQ(0.5 * 0 + real(0x00409224), 0.5 * -2048 + 5.0);
  EXPECT_DOUBLE_EQ(real(0x00409225), 0.5);
  EXPECT_EQ(word(0x00603004), 0);
  EXPECT_EQ(word(0x00603006), 4095);
  EXPECT_EQ(word(0x00603002), 16);  // the number of bins is no pixel value
}

// A real world value mapping may give its range as double floats: they move with the stored values
// as the 16-bit range does.
TEST(Writer, LossySignedSaveMovesADoubleFloatRealWorldRange) {
  const Enc le = Enc::ExplicitLE;
  auto [g, lowest, highest] = saturatedImage(16, 12, true);
  g.more = definedSeq(
      le, 0x00409096,
      definedItem(
          le, cat({elem(le, 0x00409213, "FD", fd(lowest)), elem(le, 0x00409214, "FD", fd(highest)),
                   elem(le, 0x00409224, "FD", fd(5.0)), elem(le, 0x00409225, "FD", fd(0.5))})));
  std::string why;
  const Bytes written = encode(load(greyImageFile(g)), saveArgs(5), &why);
  ASSERT_FALSE(written.empty()) << why;
  const LoadedImage back = load(written);
  auto real = [&](uint32_t tag) {
    const TDcmElem* e = findElem(*back.core.DataSet, tag);
    double v = -1;
    if (e && e->VF.size() == 8) std::memcpy(&v, e->VF.data(), 8);
    return v;
  };
  // Stored -2048 is now 0, 2047 is 4095.
  EXPECT_EQ(real(0x00409213), 0.0);
  EXPECT_EQ(real(0x00409214), 4095.0);
  EXPECT_DOUBLE_EQ(real(0x00409224), 0.5 * lowest + 5.0);
}

// Signed values coded unsigned for JPEG move the top-level intercept alone: a rescale or modality
// LUT given per frame (functional groups) would keep the old coding, so the save is refused.
TEST(Writer, LossySignedSaveRefusesARescaleInsideSequences) {
  const Enc le = Enc::ExplicitLE;
  const Bytes rescale = definedItem(
      le, cat({elem(le, 0x00281052, "DS", text("-1024")), elem(le, 0x00281053, "DS", text("1"))}));
  const Bytes lut = definedItem(le, cat({elem(le, 0x00283002, "US", cat({u16(2), u16(0), u16(16)})),
                                         elem(le, 0x00283006, "OW", cat({u16(0), u16(1)}))}));
  const struct {
    const char* name;
    Bytes groups;
  } cases[] = {
      {"per-frame rescale",
       definedSeq(le, 0x52009229, definedItem(le, definedSeq(le, 0x00289145, rescale)))},
      {"per-frame modality LUT",
       definedSeq(le, 0x52009229, definedItem(le, definedSeq(le, 0x00283000, lut)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [g, lowest, highest] = saturatedImage(16, 12, true);
    g.more = c.groups;
    const LoadedImage image = load(greyImageFile(g));
    std::string why;
    EXPECT_TRUE(encode(image, saveArgs(5), &why).empty());
    EXPECT_NE(why.find("per frame"), std::string::npos) << why;
    // Unsigned values keep their coding: nothing to move.
    g.isSigned = false;
    g.values = saturatedValues(0, 4095);
    EXPECT_FALSE(encode(load(greyImageFile(g)), saveArgs(5), &why).empty()) << why;
  }
}

// A lossy save is a new instance derived from its source and says how it was compressed; one of
// an already lossy image keeps the earlier compression's values before its own.
TEST(Writer, LossySavesAreMarkedAsNewDerivedInstances) {
  GreyImage g;
  g.values = saturatedValues(0, 4095);
  const LoadedImage image = load(greyImageFile(g));
  g.more = cat({elem(Enc::ExplicitLE, 0x00282110, "CS", text("01")),
                elem(Enc::ExplicitLE, 0x00282112, "DS", text("8.5")),
                elem(Enc::ExplicitLE, 0x00282114, "CS", text("ISO_10918_1"))});
  const LoadedImage again = load(greyImageFile(g));
  for (const bool groupLengths : {false, true}) {
    for (const LoadedImage* source : {&image, &again}) {
      SCOPED_TRACE(::testing::Message() << (source == &again ? "already lossy" : "original")
                                        << (groupLengths ? " with group lengths" : ""));
      std::string why;
      const Bytes written = encode(*source, saveArgs(5, true, groupLengths), &why);
      ASSERT_FALSE(written.empty()) << why;
      const LoadedImage back = load(written);
      auto value = [&](uint32_t tag) {
        const TDcmElem* e = findElem(*back.core.DataSet, tag);
        return e ? TrimBlanks(ElemValueToStr(*e)) : std::string("(none)");
      };
      EXPECT_EQ(value(0x00080008), "DERIVED\\PRIMARY\\AXIAL");
      EXPECT_EQ(value(0x00080018), kTestInstanceUID);
      EXPECT_EQ(TrimBlanks(ElemValueToStr(back.core.FileMeta.ElemList[3])), kTestInstanceUID);
      EXPECT_EQ(value(0x00282110), "01");
      const std::string ratio = value(0x00282112);
      const std::string method = value(0x00282114);
      const std::string mine = ratio.substr(ratio.rfind('\\') + 1);
      EXPECT_GT(std::stod(mine), 0.0) << ratio;
      if (source == &again) {
        EXPECT_EQ(ratio.substr(0, 4), "8.5\\");
        EXPECT_EQ(method, "ISO_10918_1\\ISO_10918_1");
      } else {
        EXPECT_EQ(ratio, mine);
        EXPECT_EQ(method, "ISO_10918_1");
      }
    }
  }
  // Lossless saves stay the same instance, and keep an earlier compression's marks as they are,
  // also where the file is written while its frames are compressed.
  velmora::platform::test::TempDir scratch;
  for (int target : {1, 2, 3, 522}) {
    SCOPED_TRACE(target);
    const LoadedImage back = load(encode(image, saveArgs(target)));
    const TDcmElem* instance = findElem(*back.core.DataSet, 0x00080018);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(TrimBlanks(ElemValueToStr(*instance)), kGreySourceUID);
    EXPECT_EQ(findElem(*back.core.DataSet, 0x00282110), nullptr);
    const auto path = scratch.path() / "lossless.dcm";
    std::string why;
    ASSERT_TRUE(SaveAsDicom(path, again.saveSource(), saveArgs(target), &why)) << why;
    std::ifstream in(path, std::ios::binary);
    const LoadedImage file = load(Bytes(std::istreambuf_iterator<char>(in), {}));
    const TDcmElem* ratio = findElem(*file.core.DataSet, 0x00282112);
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ElemValueToStr(*ratio), "8.5 ");
  }
}

// A later copy of an image attribute with another value: the image is read by the first copy,
// which every save writes, so each target loads again with the same attributes and pixels.
TEST(Writer, ElementsGivenTwiceCountByTheirFirstCopy) {
  const Enc le = Enc::ExplicitLE;
  Bytes pixels;
  for (int i = 0; i < 4 * 4; ++i) pixels.push_back(uint8_t(7 * i));
  const Bytes head =
      cat({elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
           elem(le, 0x00080018, "UI", uid("1.2.3.4.6")), us(le, 0x00280002, 1),
           elem(le, 0x00280004, "CS", text("MONOCHROME2")), us(le, 0x00280010, 4),
           us(le, 0x00280011, 4), us(le, 0x00280100, 8), us(le, 0x00280101, 8),
           us(le, 0x00280102, 7), us(le, 0x00280103, 0), elem(le, 0x00281050, "DS", text("100")),
           elem(le, 0x00281051, "DS", text("50"))});
  const Bytes pixelData = elem(le, 0x7FE00010, "OB", pixels);
  const struct {
    const char* name;
    Bytes later;
  } cases[] = {
      {"bits allocated", us(le, 0x00280100, 16)},
      {"bits stored", us(le, 0x00280101, 6)},
      {"high bit", us(le, 0x00280102, 5)},
      {"photometric", elem(le, 0x00280004, "CS", text("MONOCHROME1"))},
      {"pixel representation", us(le, 0x00280103, 1)},
      {"window", elem(le, 0x00281050, "DS", text("20"))},
  };
  for (const auto& c : cases) {
    const LoadedImage image = load(part10("1.2.840.10008.1.2.1", cat({head, pixelData, c.later})));
    EXPECT_EQ(image.core.BitsAllocated, 8) << c.name;
    EXPECT_EQ(image.BitsStored, 8) << c.name;
    EXPECT_EQ(image.HighBit, 7) << c.name;
    EXPECT_EQ(image.PixelRepresentation, 0) << c.name;
    ASSERT_EQ(image.core.FrameList.size(), 1u) << c.name;
    EXPECT_EQ(Bytes(image.core.FrameList[0].begin(), image.core.FrameList[0].end()), pixels);
    for (int target : {1, 2, 3, 4, 522}) {
      SCOPED_TRACE(::testing::Message() << c.name << " to " << target);
      std::string why;
      const Bytes written = encode(image, saveArgs(target), &why);
      ASSERT_FALSE(written.empty()) << why;
      const LoadedImage back = load(written);
      EXPECT_EQ(back.core.BitsAllocated, 8);
      EXPECT_EQ(back.BitsStored, 8);
      EXPECT_EQ(back.HighBit, 7);
      EXPECT_EQ(back.PixelRepresentation, 0);
      EXPECT_EQ(back.Photometric, "MONOCHROME2");
      ASSERT_EQ(back.core.FrameList.size(), 1u);
      if (target != 4) {
        EXPECT_EQ(back.core.FrameList[0], image.core.FrameList[0]);
      } else {
        EXPECT_LE(maxDifference(back.core.FrameList[0], image.core.FrameList[0], 1), 12);
      }
    }
  }
}

// The check of what a save wrote reads it back as a reader would: a frame list that does not
// fit the data set's attributes is refused for every target, the encapsulated ones by decoding
// the first frame written.
TEST(Writer, ReadBackRefusesFramesOfAnotherLayoutThanTheDataSet) {
  const LoadedImage image =
      load(nativeFile(ImageSpec{"g8", Kind::Gray8, 1, 4, 4}, Enc::ExplicitLE));
  SaveSource source = image.saveSource();
  source.BitsAllocated = 16;  // frames of 16 bits where the data set says 8
  source.BitsStored = 12;
  source.HighBit = 11;
  const FrameBuffers wide{ToFrameBytes(std::vector<uint8_t>(4 * 4 * 2, 0x21))};
  source.FrameList = &wide;
  for (int target : {1, 2, 3, 5, 522}) {
    SCOPED_TRACE(target);
    std::string why;
    SaveAsDicomArgs args = saveArgs(target);
    EXPECT_FALSE(EncodeDicomFile(source, args, &why).has_value());
    EXPECT_NE(why.find("would"), std::string::npos) << why;
  }
}

// Without meta the data set names its syntax by its first elements, also when the second is a
// private creator the dictionary does not know.
TEST(Writer, SavesWithoutMetaReadBackInTheirSyntax) {
  for (Enc source : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    const LoadedImage image = load(privateCreatorSecondFile(source));
    for (int target : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << uidOf(source) << " to " << target);
      std::string why;
      const Bytes written = encode(image, saveArgs(target, /*meta=*/false), &why);
      ASSERT_FALSE(written.empty()) << why;
      EXPECT_EQ(GuessTransferSyntax(written), target);
      LoadedImage back;
      ASSERT_TRUE(LoadImageForSave(written, back, &why)) << why;
      EXPECT_EQ(back.core.TransferSyntax, target);
      EXPECT_EQ(back.core.FrameList, image.core.FrameList);
      const TDcmElem* creator = findElem(*back.core.DataSet, 0x00090010);
      ASSERT_NE(creator, nullptr);
      EXPECT_EQ(TrimBlanks(ElemValueToStr(*creator)), "ACME 1.1");
    }
  }
}

}  // namespace
}  // namespace velmora::dicom
