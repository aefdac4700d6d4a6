// The save copy and the group lengths: byte-exact group lengths in every native target from
// both byte orders, the copy's adjustments, and the refusals.

#include "dicom/writer/save_data_set.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "writer_fixture.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// Builds the (gggg,0000) element as UL. Its number is big endian only for Enc::ExplicitBE.
Bytes groupLength(Enc enc, uint16_t group, size_t length) {
  return elem(enc, PackTag(group, 0), "UL", u32(uint32_t(length), enc == Enc::ExplicitBE));
}

// A data set with a sequence whose item holds two groups, three top-level groups and (optionally)
// pixel data; with `lengths` each run of a group is preceded by its group length.
Bytes groupedBody(Enc enc, bool lengths, bool definedSequences, bool withPixels,
                  const char* pixelVR = "OB") {
  const Bytes inner8 = elem(enc, 0x00081150, "UI", uid("1.2.840.10008.5.1.4.1.1.7"));
  const Bytes inner20 = elem(enc, 0x0020000D, "UI", uid("1.2.3"));
  // With `lengths` set, each group inside the item gets its own group length, counted apart from
  // the top-level groups.
  const Bytes content = lengths ? cat({groupLength(enc, 0x0008, inner8.size()), inner8,
                                       groupLength(enc, 0x0020, inner20.size()), inner20})
                                : cat({inner8, inner20});
  // The expected bytes in MatchTheEncodedGroups are built with definedSequences false, so the
  // writer is expected to turn defined-length sequences and items into undefined-length ones.
  const Bytes seq = definedSequences ? definedSeq(enc, 0x00081140, definedItem(enc, content))
                                     : undefinedSeq(enc, 0x00081140, undefinedItem(enc, content));
  // Group 0008's length counts the whole sequence element, including its items and any nested
  // group lengths.
  const Bytes g8 = cat({elem(enc, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")), seq});
  const Bytes g10 = elem(enc, 0x00100010, "PN", text("Doe^Jane"));
  const Bytes g28 = cat({us(enc, 0x00280010, 2), us(enc, 0x00280011, 3), us(enc, 0x00280100, 8)});
  // Pixel Data is one header plus six value bytes. Group 7FE0 gets a length only when it is
  // present.
  const Bytes pixels =
      withPixels ? cat({header(enc, 0x7FE00010, pixelVR, 6), Bytes{1, 2, 3, 4, 5, 6}}) : Bytes{};
  if (!lengths) return cat({g8, g10, g28, pixels});
  Bytes out = cat({groupLength(enc, 0x0008, g8.size()), g8, groupLength(enc, 0x0010, g10.size()),
                   g10, groupLength(enc, 0x0028, g28.size()), g28});
  if (withPixels) out = cat({out, groupLength(enc, 0x7FE0, pixels.size()), pixels});
  return out;
}

struct LengthCase {
  const char* name;
  // source and target are the transfer syntax codes passed to encOf and saveArgs.
  int source;
  int target;
  bool withPixels;
};

class GroupLengthBytesTest : public ::testing::TestWithParam<LengthCase> {};

// Reads a body without group lengths and writes it without file meta but with group lengths, then
// expects byte-for-byte the same body built with lengths.
TEST_P(GroupLengthBytesTest, MatchTheEncodedGroups) {
  const LengthCase& c = GetParam();
  // Source 1 is wrapped with the first UID and every other source with the second. The cases use 1
  // and 3.
  const Bytes file = part10(c.source == 1 ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.2",
                            groupedBody(encOf(c.source), false, true, c.withPixels));
  const LoadedImage image = load(file);
  SaveAsDicomArgs args = saveArgs(c.target, /*meta=*/false, /*groupLengths=*/true);
  // 8-bit pixels: OB in big endian, else the VR read (the dictionary's OW for implicit VR).
  const char* pixelVR = c.target == 3 ? "OB" : c.source == 1 ? "OW" : "OB";
  EXPECT_TRUE(sameBytes(encode(image, args),
                        groupedBody(encOf(c.target), true, false, c.withPixels, pixelVR)));
}

// Pairs each of the two source byte orders with the native targets. The last two cases check the
// groups when there is no Pixel Data and so no group 7FE0.
INSTANTIATE_TEST_SUITE_P(SaveDataSet, GroupLengthBytesTest,
                         ::testing::Values(LengthCase{"ImplicitToImplicit", 1, 1, true},
                                           LengthCase{"ImplicitToExplicitLE", 1, 2, true},
                                           LengthCase{"LittleToBigEndian", 1, 3, true},
                                           LengthCase{"BigToImplicit", 3, 1, true},
                                           LengthCase{"BigToBig", 3, 3, true},
                                           LengthCase{"BigToExplicitLE", 3, 2, true},
                                           LengthCase{"NoPixelDataLittle", 1, 2, false},
                                           LengthCase{"NoPixelDataBig", 1, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Part's own example: four groups, (0028,0000) 20 and (7FE0,0000) the pixel length plus its
// header.
TEST(SaveDataSet, GroupLengthsOfASimpleImage) {
  TDcmDataSet ds;
  auto add = [&](uint32_t tag, const char* vr, Bytes v) {
    const auto vl = int32_t(v.size());
    ds.ElemList.push_back(TDcmElem{tag, vr, vl, std::move(v), 0, 0});
  };
  add(0x00080016, "UI", text("1.2.3"));
  add(0x00080018, "UI", text("1.2.3.4"));
  add(0x00100010, "PN", text("A^B"));
  add(0x00100020, "LO", text("ID"));
  add(0x00280010, "US", u16(2));
  add(0x00280011, "US", u16(2));
  // The value field is empty. The four pixel bytes in the expected group length come from the
  // single 2 x 2 8-bit frame in `frames`.
  ds.ElemList.push_back(TDcmElem{kPixelDataTag, "OW", 4, {}, 0, 0});
  const FrameBuffers frames{{1, 2, 3, 4}};
  SaveSource s;
  s.DataSet = &ds;
  s.TransferSyntax = 1;
  s.Rows = s.Columns = 2;
  s.BitsAllocated = 8;
  s.FrameList = &frames;
  // The (0028,0000) value of 20 holds in both targets: each US element is 10 bytes, a 4-byte tag,
  // 4 bytes of VR and length, and a 2-byte value.
  for (int target : {1, 2}) {
    SCOPED_TRACE(target);
    TDcmDataSet copy;
    // A return of 0 means the copy was built.
    ASSERT_EQ(BuildSaveDataSet(copy, s, 0, 90, false, target), 0);
    // One group length is expected for each of groups 0008, 0010, 0028 and 7FE0.
    EXPECT_EQ(InsertGroupLengths(copy, target, 1), 4);
    const auto& l = copy.ElemList;
    // The seven elements and four group lengths make 11. Each length sits just before its group,
    // at indices 0, 3, 6 and 9.
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0].Tag, 0x00080000u);
    EXPECT_EQ(l[3].Tag, 0x00100000u);
    EXPECT_EQ(l[6].Tag, 0x00280000u);
    EXPECT_EQ(u32At(l[6].VF, 0), 20u);
    EXPECT_EQ(l[9].Tag, 0x7FE00000u);
    // Pixel Data is 4 value bytes plus its header: 8 bytes for target 1, and 12 for target 2,
    // where OW takes a VR, two reserved bytes and a 4-byte length.
    EXPECT_EQ(u32At(l[9].VF, 0), target == 1 ? 4u + 8 : 4u + 12);
  }
}

TEST(SaveDataSet, EncapsulatedPixelDataGroupLengthCountsEveryFragment) {
  const ImageSpec spec{"rle", Kind::Gray8, 3, 4, 4};
  const LoadedImage image = load(encapsulatedFile(spec, 522));
  TDcmDataSet copy;
  ASSERT_EQ(BuildSaveDataSet(copy, image.saveSource(), 0, 90, false, 522), 0);
  InsertGroupLengths(copy, 522, 522);
  const auto gl = std::find_if(copy.ElemList.begin(), copy.ElemList.end(),
                               [](const TDcmElem& e) { return e.Tag == 0x7FE00000u; });
  ASSERT_NE(gl, copy.ElemList.end());
  // The count starts with the 12-byte undefined-length header of Pixel Data at gl + 1. It then
  // adds 8 bytes of tag and length plus VL for each item and for the closing delimiter.
  int64_t expected = 12;
  for (auto it = gl + 2; it != copy.ElemList.end(); ++it) expected += 8 + it->VL;
  EXPECT_EQ(u32At(gl->VF, 0), uint32_t(expected));
}

// ---- the copy's adjustments ----

TEST(SaveDataSet, TurnedImageSavesItsTurnedSize) {
  const ImageSpec spec{"g8", Kind::Gray8, 1, 2, 3};
  // The saved size must follow the swapped fields, not the Rows and Columns elements of the data
  // set.
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  std::swap(image.core.Rows, image.core.Columns);  // as after a quarter turn
  const LoadedImage back = load(encode(image, saveArgs(2)));
  EXPECT_EQ(back.core.Rows, 3);
  EXPECT_EQ(back.core.Columns, 2);
}

// Fragments copied unchanged keep the file's own size. Even with Rows set to 7 and the fields
// swapped, the saved file reads 8 rows and carries the source file's fragments exactly.
TEST(SaveDataSet, JpegFragmentsCopiedUnchangedKeepTheFileSize) {
  const ImageSpec spec{"jpeg", Kind::Gray8, 3, 8, 8};
  const Bytes file = encapsulatedFile(spec, 4);
  LoadedImage image = load(file);
  ASSERT_EQ(image.core.FrameList.size(), 3u);
  std::swap(image.core.Rows, image.core.Columns);
  image.core.Rows = 7;  // the fields say otherwise; the copied fragments keep the file's size
  const Bytes written = encode(image, saveArgs(4));
  const LoadedImage back = load(written);
  EXPECT_EQ(back.core.Rows, 8);
  // Collects every element after the first Pixel Data: the offset table, the fragments and the
  // delimiter.
  auto fragments = [](const LoadedImage& i) {
    const auto& l = i.core.DataSet->ElemList;
    auto p =
        std::find_if(l.begin(), l.end(), [](const TDcmElem& e) { return e.Tag == kPixelDataTag; });
    return std::vector<TDcmElem>(p + 1, l.end());
  };
  EXPECT_EQ(fragments(back), fragments(load(file)));

  // The frame shown alone: one newly compressed frame.
  image = load(file);
  image.CurrentFrame = 2;
  // The fourth saveArgs flag asks for the current frame alone, here frame 2.
  const LoadedImage one = load(encode(image, saveArgs(4, true, false, true)));
  EXPECT_EQ(fragments(one).size(), 3u);  // offset table, one fragment, delimiter
  ASSERT_EQ(one.core.FrameList.size(), 1u);
}

// Planar RGB saved as JPEG comes back interleaved with Photometric YBR_FULL_422. Its decoded
// frames, saved again as target 2, are RGB.
TEST(SaveDataSet, RgbToJpegIsInterleavedYbr) {
  const ImageSpec spec{"rgb", Kind::Rgb8, 1, 8, 8};
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE, true, /*planar=*/true));
  ASSERT_EQ(image.PlanarConfiguration, 1);
  const LoadedImage back = load(encode(image, saveArgs(4)));
  EXPECT_EQ(back.PlanarConfiguration, 0);
  EXPECT_EQ(back.Photometric, "YBR_FULL_422");
  // Decoded JPEG colour saved uncompressed is RGB again.
  EXPECT_EQ(load(encode(back, saveArgs(2))).Photometric, "RGB");
}

// Three decoded 16-bit RLE frames saved to target 2 become one defined-length OW Pixel Data
// element whose VL covers all three frames.
TEST(SaveDataSet, ThreeFrameRleToNative) {
  const ImageSpec spec{"rle", Kind::Gray16, 3, 4, 5};
  const LoadedImage image = load(encapsulatedFile(spec, 522));
  TDcmDataSet copy;
  ASSERT_EQ(BuildSaveDataSet(copy, image.saveSource(), 0, 90, false, 2), 0);
  EXPECT_EQ(copy.ElemList.back().Tag, kPixelDataTag);
  EXPECT_EQ(copy.ElemList.back().VL, int32_t(3 * frameBytes(spec)));
  EXPECT_EQ(copy.ElemList.back().VR, "OW");
}

// Native frames encoded into fragments get a basic offset table with one 4-byte entry per frame.
// Each entry is the offset of that frame's item from the first item, that is, the sum of 8 plus VL
// over the earlier items.
TEST(SaveDataSet, OffsetTableHoldsEveryFrame) {
  const ImageSpec spec{"g8", Kind::Gray8, 3, 4, 4};
  const LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  TDcmDataSet copy;
  ASSERT_EQ(BuildSaveDataSet(copy, image.saveSource(), 0, 90, false, 522), 0);
  auto pixel = std::find_if(copy.ElemList.begin(), copy.ElemList.end(),
                            [](const TDcmElem& e) { return e.Tag == kPixelDataTag; });
  // pixel[1] is the offset table, and pixel[2] and pixel[3] are the items of frames 1 and 2.
  const TDcmElem& table = pixel[1];
  ASSERT_EQ(table.VL, 12);
  EXPECT_EQ(u32At(table.VF, 0), 0u);
  EXPECT_EQ(u32At(table.VF, 4), uint32_t(8 + pixel[2].VL));
  EXPECT_EQ(u32At(table.VF, 8), uint32_t(16 + pixel[2].VL + pixel[3].VL));
  // The encapsulated Pixel Data element is written as OB.
  EXPECT_EQ(pixel->VR, "OB");
}

TEST(SaveDataSet, XsBecomesUsOrSsAndOddValuesArePadded) {
  TDcmDataSet ds;
  // An XS value with no US or SS decided; the save picks one from PixelRepresentation.
  ds.ElemList.push_back(TDcmElem{0x00280106, "XS", 2, u16(5), 0, 0});
  // Odd-length text and private binary values test padding: text gets a space and binary gets a
  // zero byte, each with VL raised to 4.
  ds.ElemList.push_back(TDcmElem{0x00100010, "PN", 3, {'A', '^', 'B'}, 0, 0});
  ds.ElemList.push_back(TDcmElem{0x00091010, "OB", 3, {1, 2, 3}, 0, 0});
  SaveSource s;
  s.DataSet = &ds;
  s.TransferSyntax = 2;
  for (int representation : {0, 1}) {
    s.PixelRepresentation = representation;
    TDcmDataSet copy;
    ASSERT_EQ(BuildSaveDataSet(copy, s, 0, 90, false, 2), 0);
    // Written in ascending tag order.
    ASSERT_EQ(copy.ElemList.size(), 3u);
    // The private (0009,1010) sorts first because group 0009 comes before 0010 and 0028.
    const TDcmElem& privateValue = copy.ElemList[0];
    const TDcmElem& name = copy.ElemList[1];
    const TDcmElem& xs = copy.ElemList[2];
    EXPECT_EQ(xs.Tag, 0x00280106u);
    EXPECT_EQ(xs.VR, representation ? "SS" : "US");
    EXPECT_EQ(name.VF, Bytes({'A', '^', 'B', ' '}));
    EXPECT_EQ(privateValue.Tag, 0x00091010u);
    EXPECT_EQ(privateValue.VF, Bytes({1, 2, 3, 0}));
    EXPECT_EQ(privateValue.VL, 4);
  }
  EXPECT_EQ(ds.ElemList[1].VL, 3);  // the owner's data set is untouched
}

TEST(SaveDataSet, VRsOutsideTheStandardBecomeUN) {
  // Unknown VRs, a lower-case VR and an empty VR become UN. The listed standard VRs, OV, UC, UR
  // and LO, pass through unchanged.
  const std::pair<const char*, const char*> cases[] = {{"DH", "UN"}, {"ZZ", "UN"}, {"", "UN"},
                                                       {"ob", "UN"}, {"OV", "OV"}, {"UC", "UC"},
                                                       {"UR", "UR"}, {"LO", "LO"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    TDcmDataSet ds;
    ds.ElemList.push_back(TDcmElem{0x00080100, in, 6, text("IHE.05"), 0, 0});
    SaveSource s;
    s.DataSet = &ds;
    s.TransferSyntax = 2;
    TDcmDataSet copy;
    ASSERT_EQ(BuildSaveDataSet(copy, s, 0, 90, false, 2), 0);
    EXPECT_EQ(copy.ElemList[0].VR, out);
  }
}

// ---- refusals ----

struct RefusalCase {
  const char* name;
  int target;
  // Damages the freshly loaded two-frame RGB image in one way that must make the save refuse.
  std::function<void(LoadedImage&)> spoil;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must write no bytes and must give a non-empty reason.
TEST_P(RefusalTest, SavesNothing) {
  const ImageSpec spec{"rgb", Kind::Rgb8, 2, 4, 4};
  LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
  GetParam().spoil(image);
  std::string why;
  EXPECT_TRUE(encode(image, saveArgs(GetParam().target), &why).empty());
  EXPECT_FALSE(why.empty());
}

INSTANTIATE_TEST_SUITE_P(
    SaveDataSet, RefusalTest,
    ::testing::Values(
        RefusalCase{"PartialFrameList", 2, [](LoadedImage& i) { i.core.FrameList.pop_back(); }},
        RefusalCase{"NoFramesForRle", 522, [](LoadedImage& i) { i.core.FrameList.clear(); }},
        RefusalCase{"FrameOfWrongSize", 3, [](LoadedImage& i) { i.core.FrameList[1].pop_back(); }},
        RefusalCase{"CurrentFrameOutside", 2,
                    [](LoadedImage& i) {
                      // Frame 0 lies outside the numbering from 1, and the empty list leaves no
                      // frame at all.
                      i.CurrentFrame = 0;
                      i.core.FrameList.clear();
                    }},
        RefusalCase{"UnbalancedSequence", 2,
                    [](LoadedImage& i) {
                      auto& l = i.core.DataSet->ElemList;
                      // Erasing the first sequence delimiter leaves that sequence unclosed.
                      l.erase(std::find_if(l.begin(), l.end(), [](const TDcmElem& e) {
                        return e.Tag == kSequenceDelimitationTag;
                      }));
                    }},
        RefusalCase{"PaletteColourToJpeg", 4,
                    [](LoadedImage& i) { i.Photometric = "PALETTE COLOR"; }},
        RefusalCase{"YbrFramesToJpeg", 4, [](LoadedImage& i) { i.Photometric = "YBR_FULL"; }},
        RefusalCase{"ShortRowsValue", 2,
                    [](LoadedImage& i) {
                      for (auto& e : i.core.DataSet->ElemList)
                        if (e.Tag == kRowsTag) {
                          // Rows keeps its tag but loses its value, so there are fewer bytes than
                          // a US needs.
                          e.VL = 0;
                          e.VF.clear();
                        }
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// With no decoded frames, a target 2 save is refused. A save to 4, the same code the file was made
// with, still succeeds by copying the file's fragments.
TEST(SaveDataSet, UndecodedFramesCanStillBeCopiedAsFragments) {
  const ImageSpec spec{"jpeg", Kind::Gray8, 2, 8, 8};
  LoadedImage image = load(encapsulatedFile(spec, 4));
  image.core.FrameList.clear();  // as after a failed decode
  EXPECT_TRUE(encode(image, saveArgs(2)).empty());
  EXPECT_FALSE(encode(image, saveArgs(4)).empty());
}

// A top-level element of a loaded file, or nullptr.
const TDcmElem* topLevelOf(const LoadedImage& image, uint32_t tag) {
  for (const TDcmElem& e : image.core.DataSet->ElemList)
    if (e.ElemLevel == 0 && e.Tag == tag) return &e;
  return nullptr;
}

// The 16-bit words of an element in the byte order of the file it was read from.
std::vector<int> wordsOf(const LoadedImage& image, const TDcmElem* e, bool isSigned = false) {
  std::vector<int> out;
  if (!e) return out;
  // Transfer syntax 3 is the only one read as big endian here.
  const bool be = image.core.TransferSyntax == 3;
  // A trailing odd byte is left out.
  for (size_t at = 0; at + 2 <= e->VF.size(); at += 2) {
    const uint16_t w = LoadUInt16(e->VF.data() + at, be);
    out.push_back(isSigned ? int(int16_t(w)) : int(w));
  }
  return out;
}

// Overlay planes in the samples' unused bits: saves that keep the samples keep the planes there;
// a lossy save, whose samples hold the stored value alone, writes each plane as Overlay Data
// with the bits of the frames written.
TEST(SaveDataSet, OverlaysInSampleBitsSurviveEverySave) {
  using O = SampleOverlayImage;
  constexpr int kFrames = 3;
  for (Enc enc : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    LoadedImage image = load(sampleOverlayFile(enc, kFrames));
    ASSERT_EQ(image.core.FrameList.size(), size_t(kFrames));
    // With frame 2 current, a current-frame save writes only frame index 1.
    image.CurrentFrame = 2;
    for (int target : {1, 2, 3, 522, 5}) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(std::to_string(int(enc)) + " to " + std::to_string(target) +
                     (current ? " current frame" : " all frames"));
        std::string why;
        // The flags keep file meta, add no group lengths and choose between all frames and the
        // current frame.
        const Bytes saved = encode(image, saveArgs(target, true, false, current), &why);
        ASSERT_TRUE(why.empty()) << why;
        const LoadedImage back = load(saved);
        std::vector<int> written;
        // written lists the 0-based frames the save includes: 0, 1 and 2, or only 1.
        for (int f = 0; f < kFrames; ++f)
          if (!current || f + 1 == image.CurrentFrame) written.push_back(f);
        for (uint16_t group : {uint16_t(0x6000), uint16_t(0x6002)}) {
          SCOPED_TRACE(group);
          auto at = [&](uint16_t element) { return topLevelOf(back, PackTag(group, element)); };
          // Every target except 5 keeps the planes in the sample bits. There is no Overlay Data,
          // and (60xx,0102) keeps 12 for group 6000 and 15 for 6002.
          if (target != 5) {
            EXPECT_EQ(at(0x3000), nullptr);
            EXPECT_EQ(wordsOf(back, at(0x0102)), std::vector<int>{group == 0x6000 ? 12 : 15});
            continue;
          }
          // For target 5 the plane takes the image's rows and columns, origin 1\1, one bit
          // allocated and bit position 0.
          EXPECT_EQ(wordsOf(back, at(0x0010)), std::vector<int>{O::kRows});
          EXPECT_EQ(wordsOf(back, at(0x0011)), std::vector<int>{O::kColumns});
          EXPECT_EQ(wordsOf(back, at(0x0050), true), (std::vector<int>{1, 1}));
          EXPECT_EQ(wordsOf(back, at(0x0100)), std::vector<int>{1});
          EXPECT_EQ(wordsOf(back, at(0x0102)), std::vector<int>{0});
          const TDcmElem* frames = at(0x0015);
          // Number of Frames in Overlay and Image Frame Origin 1 are expected only when more than
          // one frame is written.
          if (written.size() > 1) {
            ASSERT_NE(frames, nullptr);
            EXPECT_EQ(TrimBlanks(std::string(frames->VF.begin(), frames->VF.end())),
                      std::to_string(written.size()));
            EXPECT_EQ(wordsOf(back, at(0x0051)), std::vector<int>{1});
          } else {
            EXPECT_EQ(frames, nullptr);
          }
          const TDcmElem* data = at(0x3000);
          ASSERT_NE(data, nullptr);
          EXPECT_EQ(data->VR, "OW");
          // One bit a pixel, frame after frame, from bit 0 of each byte.
          Bytes bits = data->VF;
          // Big-endian OW words are swapped back so that bit 0 of byte 0 is the first pixel.
          if (back.core.TransferSyntax == 3) SwapUnits(std::span<uint8_t>(bits), 2);
          const size_t pixels = size_t{O::kRows} * O::kColumns;
          // One bit per pixel for each written frame, rounded up to whole 16-bit words. For
          // example, 3 frames of 16 pixels give 48 bits, or 6 bytes.
          ASSERT_EQ(bits.size(), (written.size() * pixels + 15) / 16 * 2);
          size_t bit = 0;
          for (int f : written)
            for (int y = 0; y < O::kRows; ++y)
              for (int x = 0; x < O::kColumns; ++x, ++bit)
                EXPECT_EQ((bits[bit / 8] >> (bit % 8)) & 1, O::inPlane(group, f, x, y) ? 1 : 0)
                    << "frame " << f << " at " << x << "," << y;
        }
        if (target != 5) {  // the samples, overlay bits and all
          // The saved samples must equal the loaded frames byte for byte, taken in the order of
          // written.
          ASSERT_EQ(back.core.FrameList.size(), written.size());
          for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(back.core.FrameList[i], image.core.FrameList[size_t(written[i])]);
        }
      }
    }
  }
}

// A 16-bit grey image file in `enc` of `frames` frames of `size` x `size` pixels, `stored` bits
// stored up to `highBit`, with the elements `overlays` (group 60xx) before its pixels.
Bytes greyOverlayFile(Enc enc, uint16_t size, int frames, uint16_t stored, uint16_t highBit,
                      const Bytes& overlays, const Bytes& pixels) {
  Bytes body = cat({elem(enc, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                    elem(enc, 0x00080018, "UI", uid("1.2.826.0.1.3680043.2.1143.61")),
                    us(enc, 0x00280002, 1), elem(enc, 0x00280004, "CS", text("MONOCHROME2"))});
  // Number of Frames is written only for multi-frame files.
  if (frames > 1) body = cat({body, elem(enc, 0x00280008, "IS", text(std::to_string(frames)))});
  return part10(
      enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
      : enc == Enc::ExplicitLE ? "1.2.840.10008.1.2.1"
                               : "1.2.840.10008.1.2.2",
      cat({body, us(enc, 0x00280010, size), us(enc, 0x00280011, size), us(enc, 0x00280100, 16),
           us(enc, 0x00280101, stored), us(enc, 0x00280102, highBit), us(enc, 0x00280103, 0),
           overlays, elem(enc, 0x7FE00010, "OW", pixels)}));
}

// A 3-frame 4 x 4 image whose overlay plane of its own covers frames 2 and 3 (Image Frame Origin
// 2): overlay frame k has the one pixel 5 k + 1 set.
Bytes framedOverlayFile(Enc enc) {
  const bool be = enc == Enc::ExplicitBE;
  Bytes bits(4, 0);
  for (int k = 0; k < 2; ++k) {
    // Overlay frame k occupies bits 16 k onward, and its set pixel is 5 k + 1. That gives bit 1
    // for k = 0, and bit 22 (byte 2, bit 6) for k = 1.
    const int bit = 16 * k + 5 * k + 1;
    bits[size_t(bit / 8)] |= uint8_t(1 << (bit % 8));
  }
  // The bits are laid out little endian, then swapped within each word for big-endian OW.
  if (be) SwapUnits(std::span<uint8_t>(bits), 2);
  const Bytes overlay =
      cat({us(enc, 0x60000010, 4), us(enc, 0x60000011, 4), elem(enc, 0x60000015, "IS", text("2")),
           elem(enc, 0x60000040, "CS", text("G")),
           elem(enc, 0x60000050, "SS", cat({u16(1, be), u16(1, be)})), us(enc, 0x60000051, 2),
           us(enc, 0x60000100, 1), us(enc, 0x60000102, 0), elem(enc, 0x60003000, "OW", bits)});
  // 12 bits are stored with High Bit 11, and all 2 x 16 x 3 pixel bytes are zero, so the plane
  // exists only as Overlay Data.
  return greyOverlayFile(enc, 4, 3, 12, 11, overlay, Bytes(2 * 16 * 3, 0));
}

// A save of the current frame keeps, of a plane given for several frames, that frame's bits as
// a plane of one frame; a plane that does not cover the frame is left out.
TEST(SaveDataSet, CurrentFrameSaveKeepsThatFramesOverlayBits) {
  for (Enc enc : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    LoadedImage image = load(framedOverlayFile(enc));
    for (int target : {2, 3, 5}) {
      for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(std::to_string(int(enc)) + " to " + std::to_string(target) + " frame " +
                     std::to_string(frame));
        image.CurrentFrame = frame;
        std::string why;
        const LoadedImage back = load(encode(image, saveArgs(target, true, false, true), &why));
        ASSERT_TRUE(why.empty()) << why;
        auto at = [&](uint16_t element) { return topLevelOf(back, PackTag(0x6000, element)); };
        // Frame 1 comes before the plane's origin of 2, so no group 6000 element may be written.
        if (frame == 1) {
          for (const TDcmElem& e : back.core.DataSet->ElemList)
            EXPECT_NE(GroupOfTag(e.Tag), 0x6000) << std::hex << e.Tag;
          continue;
        }
        // The kept plane is a one-frame plane: Number of Frames in Overlay 1 and origin 1.
        const TDcmElem* frames = at(0x0015);
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(TrimBlanks(std::string(frames->VF.begin(), frames->VF.end())), "1");
        EXPECT_EQ(wordsOf(back, at(0x0051)), std::vector<int>{1});
        const TDcmElem* data = at(0x3000);
        ASSERT_NE(data, nullptr);
        Bytes bits = data->VF;
        if (back.core.TransferSyntax == 3) SwapUnits(std::span<uint8_t>(bits), 2);
        Bytes expected(2, 0);
        // Current frame f is overlay frame f - 2, whose pixel is 5 (f - 2) + 1. That is pixel 1
        // for frame 2 and pixel 6 for frame 3, both in byte 0 of the 16-bit word.
        const int pixel = 5 * (frame - 2) + 1;
        expected[size_t(pixel / 8)] = uint8_t(1 << (pixel % 8));
        EXPECT_EQ(bits, expected);
      }
    }
  }
}

// Stored values in the high bits (12 bits stored, High Bit 15): a plane in bit 0 lies outside the
// value and is written as Overlay Data by a lossy save; a group naming bit 12, inside the value,
// is no plane and gets none.
TEST(SaveDataSet, OverlayBelowAStoredValueInTheHighBitsSurvivesALossySave) {
  const Enc le = Enc::ExplicitLE;
  Bytes pixels;
  for (int i = 0; i < 4; ++i) {
    // Stored values 100 to 400 shifted into bits 4 to 15, with bit 0 set for pixels 0 and 3, where
    // i % 3 == 0.
    const Bytes b = u16(uint16_t((100 * (i + 1)) << 4 | (i % 3 == 0 ? 1 : 0)));
    pixels.insert(pixels.end(), b.begin(), b.end());
  }
  const Bytes overlays = cat(
      {us(le, 0x60000010, 2), us(le, 0x60000011, 2), elem(le, 0x60000040, "CS", text("G")),
       us(le, 0x60000100, 16), us(le, 0x60000102, 0), us(le, 0x60020010, 2), us(le, 0x60020011, 2),
       elem(le, 0x60020040, "CS", text("G")), us(le, 0x60020100, 16), us(le, 0x60020102, 12)});
  const Bytes file = greyOverlayFile(le, 2, 1, 12, 15, overlays, pixels);
  std::string why;
  const LoadedImage back = load(encode(load(file), saveArgs(5), &why));
  ASSERT_TRUE(why.empty()) << why;
  const TDcmElem* data = topLevelOf(back, 0x60003000);
  ASSERT_NE(data, nullptr);
  // Pixels 0 and 3 set give 0b1001 in the first byte, padded out to one word.
  EXPECT_EQ(data->VF, (Bytes{0b1001, 0}));
  // Bit 12 falls inside bits 4 to 15, which hold the stored value, so group 6002 gets no Overlay
  // Data.
  EXPECT_EQ(topLevelOf(back, 0x60023000), nullptr);
}

// An image read in implicit VR: the attributes that are US or SS by Pixel Representation are
// written SS for signed samples (at the top level and inside sequences) and US for unsigned
// ones, their values unchanged; an icon image's follow its own Pixel Representation.
TEST(SaveDataSet, PixelValueAttributesOfImplicitSignedImagesAreWrittenSS) {
  for (bool isSigned : {true, false}) {
    const LoadedImage image = load(pixelValueAttributesFile(isSigned));
    for (int target : {2, 3}) {
      SCOPED_TRACE(std::string(isSigned ? "signed" : "unsigned") + " to " + std::to_string(target));
      std::string why;
      const LoadedImage back = load(encode(image, saveArgs(target), &why));
      ASSERT_TRUE(why.empty()) << why;
      // The file's base value is -1000 for signed samples and 1000 for unsigned ones. The two tags
      // tested below are expected to hold that base plus 1500.
      const int low = isSigned ? -1000 : 1000;
      for (uint32_t tag : kPixelValueAttributeTags) {
        SCOPED_TRACE(tag);
        const TDcmElem* e = findElem(*back.core.DataSet, tag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->VR, isSigned ? "SS" : "US");
        const std::vector<int> values = wordsOf(back, e, isSigned);
        ASSERT_FALSE(values.empty());
        const int expected = tag == 0x00280107 || tag == 0x00409211 ? low + 1500 : low;
        // (0028,3002) is checked at its second word, every other tag at its first.
        EXPECT_EQ(values[tag == 0x00283002 ? 1 : 0], expected);
      }
      // Not pixel values: the LUT data stays US.
      EXPECT_EQ(findElem(*back.core.DataSet, 0x00283006)->VR, "US");
      // The icon image is unsigned whatever the image is.
      const auto& list = back.core.DataSet->ElemList;
      const auto icon = std::find_if(list.begin(), list.end(), [](const TDcmElem& e) {
        // Level 2 is an element inside an item of a top-level sequence, where the icon's own XS
        // attribute lies.
        return e.Tag == 0x00280106 && e.ElemLevel == 2;
      });
      ASSERT_NE(icon, list.end());
      EXPECT_EQ(icon->VR, "US");
      EXPECT_EQ(wordsOf(back, &*icon), std::vector<int>{5});
    }
  }
}

TEST(SaveDataSet, BalancedListChecks) {
  auto rec = [](uint32_t tag, const char* vr, int32_t level, int32_t vl = 0) {
    return TDcmElem{tag, vr, vl, {}, level, 0};
  };
  // A sequence with one undefined-length item closed by item and sequence delimiters, followed by
  // encapsulated pixel data with an empty offset table and its delimiter. Each nesting goes one
  // level deeper.
  const std::vector<TDcmElem> good{rec(0x00081140, "SQ", 0, -1),
                                   rec(kItemTag, "", 1, -1),
                                   rec(0x00081150, "UI", 2),
                                   rec(kItemDelimitationTag, "", 2),
                                   rec(kSequenceDelimitationTag, "", 1),
                                   rec(kPixelDataTag, "OB", 0, -1),
                                   rec(kItemTag, "", 1, 0),
                                   rec(kSequenceDelimitationTag, "", 1)};
  EXPECT_TRUE(IsBalancedElemList(good));
  // Dropping any other single element must unbalance the list.
  for (size_t drop = 0; drop < good.size(); ++drop) {
    if (drop == 2 || drop == 6) continue;  // an empty item, or fragments without an offset table
    SCOPED_TRACE(drop);
    auto spoilt = good;
    spoilt.erase(spoilt.begin() + static_cast<ptrdiff_t>(drop));
    EXPECT_FALSE(IsBalancedElemList(spoilt));
  }
  auto wrongLevel = good;
  // An element at the wrong nesting level also fails.
  wrongLevel[2].ElemLevel = 1;
  EXPECT_FALSE(IsBalancedElemList(wrongLevel));
  // An empty list counts as balanced.
  EXPECT_TRUE(IsBalancedElemList(std::vector<TDcmElem>{}));
}

}  // namespace
}  // namespace velmora::dicom
