/*
 * GetCriticalDataElem is checked walking data sets built by hand from elements. These are text
 * values, 16-bit values in either byte order, and undefined-length markers whose levels nest
 * sequences and items. Each case compares the ImageFields the walk fills, its result, the reports
 * passed to the callback, and where it leaves the data set's cursor. Other tests cover null and
 * empty data sets, Photometric defaults derived from bits and samples, and RereadOverlayTexts
 * filling overlay, CT and MR records. A last test covers CachedInt, CachedText and
 * CachedImageAttributes, which answer from ImageFields and OverlayTexts without any data set.
 */
#include "viewer/core/image_attributes.h"

#include <gtest/gtest.h>

#include "dicom/core/dcmelemfun.h"
#include "testing/recording_message_sink.h"

namespace velmora::viewer {
namespace {

using dicom::TDcmDataSet;
using dicom::TDcmElem;
using platform::RecordingMessageSink;
using platform::ScopedMessageSink;

// The value goes in unpadded and VL is its exact length, so cases pass any blanks or separators
// themselves.
TDcmElem textElem(uint32_t tag, const char* vr, std::string value, int32_t level = 0) {
  TDcmElem e;
  e.Tag = tag;
  e.VR = vr;
  e.VF.assign(value.begin(), value.end());
  e.VL = static_cast<int32_t>(e.VF.size());
  e.ElemLevel = level;
  return e;
}

// Two value bytes in the chosen order. The VR can be changed, e.g. to SS for a signed padding
// value.
TDcmElem usElem(uint32_t tag, uint16_t v, bool bigEndian = false, const char* vr = "US",
                int32_t level = 0) {
  TDcmElem e;
  e.Tag = tag;
  e.VR = vr;
  e.VF = bigEndian ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                   : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
  e.VL = 2;
  e.ElemLevel = level;
  return e;
}

// VL −1 marks undefined length. With the well-known item and delimiter tags FFFE,E000, FFFE,E00D
// and FFFE,E0DD, and their levels, these markers wrap elements inside a sequence.
TDcmElem marker(uint32_t tag, int32_t level) {
  TDcmElem e;
  e.Tag = tag;
  e.VL = -1;
  e.ElemLevel = level;
  return e;
}

TDcmDataSet dataSetOf(std::vector<TDcmElem> elems) {
  TDcmDataSet ds;
  ds.ElemList = std::move(elems);
  // The cursor starts at the first element. The walk test moves it before the call.
  ds.SetCurIndex(0);
  return ds;
}

// One attribute value and what the walk makes of it.
struct WalkCase {
  const char* name;
  std::vector<TDcmElem> elems;
  bool bigEndian;
  int result;
  ImageFields expected;  // the fields compared below
  int messages;
};

// Returns default fields with only the lambda's changes, so each case lists just what the walk
// should alter.
ImageFields with(auto&& change) {
  ImageFields f;
  change(f);
  return f;
}

TEST(ImageAttributes, CriticalDataElemWalk) {
  const std::vector<WalkCase> cases = {
      {"16-bit CT attributes, window in rescaled units",
       {usElem(0x00280002, 1), textElem(0x00280004, "CS", "MONOCHROME2 "), usElem(0x00280010, 512),
        usElem(0x00280011, 256), usElem(0x00280100, 16), usElem(0x00280101, 12),
        usElem(0x00280102, 11), usElem(0x00280103, 1), usElem(0x00280120, 0xFC18, false, "SS"),
        textElem(0x00281050, "DS", "40"), textElem(0x00281051, "DS", "400 "),
        textElem(0x00281052, "DS", "-1024 "), textElem(0x00281053, "DS", "1")},
       false,
       0,
       with([](ImageFields& f) {
         // 12 bits stored in 16 allocated, signed, with the blank after MONOCHROME2 trimmed.
         f.Photometric = u"MONOCHROME2", f.Rows = 512, f.Columns = 256, f.BitsAllocated = 16,
         f.BitsStored = 12;
         // The SS padding value 0xFC18 is read as signed −1000 and kept sign-extended to 32 bits
         // as 0xFFFFFC18.
         f.HighBit = 11, f.PixelRepresentation = 1, f.PixelPaddingValue = 0xFFFFFC18u;
         f.WindowCenter = 40, f.WindowWidth = 400, f.RescaleIntercept = -1024;
       }),
       0},
      {"multi-valued window takes the first value, intercept and slope still read",
       {usElem(0x00280100, 16), textElem(0x00281050, "DS", "40\\400"),
        textElem(0x00281051, "DS", " 80 \\1500"), textElem(0x00281052, "DS", "-1000"),
        textElem(0x00281053, "DS", "2.5")},
       false,
       0,
       with([](ImageFields& f) {
         // No Photometric element: with 16 bits and the default samples, MONOCHROME2 is derived.
         // The first of each multi-value is taken after trimming, " 80 " → 80.
         f.BitsAllocated = 16, f.Photometric = u"MONOCHROME2";
         f.WindowCenter = 40, f.WindowWidth = 80, f.RescaleIntercept = -1000, f.RescaleSlope = 2.5;
       }),
       0},
      {"IS number of frames trimmed, big endian US",
       {usElem(0x00280002, 3, true), textElem(0x00280008, "IS", " 12 "),
        usElem(0x00280010, 0x0102, true), usElem(0x00280100, 8, true)},
       true,
       0,
       with([](ImageFields& f) {
         // Read with bigEndian set: the bytes 01 02 give 0x0102 = 258 rows, and 3 samples at 8
         // bits yield RGB.
         f.SamplesPerPixel = 3, f.NumberOfFrames = 12, f.Rows = 0x0102, f.BitsAllocated = 8,
         f.Photometric = u"RGB";
       }),
       0},
      {"rows inside a sequence item are not read",
       {marker(0x00081140, 0), marker(0xFFFEE000, 1), usElem(0x00280010, 64, false, "US", 2),
        marker(0xFFFEE00D, 2), marker(0xFFFEE0DD, 1), usElem(0x00280011, 32)},
       false,
       0,
       with([](ImageFields& f) { f.Columns = 32; }),
       0},
      {"a tag given twice counts by its first copy, the one saves write",
       {usElem(0x00280010, 10), usElem(0x00280010, 20)},
       false,
       0,
       with([](ImageFields& f) { f.Rows = 10; }),
       0},
      {"empty values leave the fields as they were",
       {textElem(0x00281050, "DS", ""), textElem(0x00281051, "DS", "  "),
        textElem(0x00280004, "CS", "")},
       false,
       0,
       ImageFields{},
       0},
      {"smallest from (0028,0108), not (0028,0106)",
       {usElem(0x00280106, 7), usElem(0x00280107, 900), usElem(0x00280108, 3)},
       false,
       0,
       with([](ImageFields& f) { f.LargestPixel = 900, f.SmallestPixel = 3; }),
       0},
      {"an unconvertible value is skipped with the message, later ones are read",
       {usElem(0x00280010, 8), textElem(0x00281050, "DS", "abc"),
        textElem(0x00281052, "DS", "-1024"), textElem(0x00281051, "DS", "40,5"),
        textElem(0x00281053, "DS", "2")},
       false,
       -1,
       with([](ImageFields& f) { f.Rows = 8, f.RescaleIntercept = -1024, f.RescaleSlope = 2; }),
       1},
      {"a US value of one byte cannot be converted",
       {textElem(0x00280010, "US", "x")},
       false,
       -1,
       ImageFields{},
       1},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    TDcmDataSet ds = dataSetOf(c.elems);
    ds.SetCurIndex(ds.Count() - 1);
    ImageFields f;
    std::vector<std::string> reported;
    // Reports arrive only through the callback. The sink check below shows nothing reaches the
    // message sink.
    EXPECT_EQ(GetCriticalDataElem(&ds, c.bigEndian, f,
                                  [&](const std::string& text) { reported.push_back(text); }),
              c.result);
    const ImageFields& e = c.expected;
    EXPECT_EQ(f.SamplesPerPixel, e.SamplesPerPixel);
    EXPECT_EQ(f.Photometric, e.Photometric);
    EXPECT_EQ(f.NumberOfFrames, e.NumberOfFrames);
    EXPECT_EQ(f.Rows, e.Rows);
    EXPECT_EQ(f.Columns, e.Columns);
    EXPECT_EQ(f.BitsAllocated, e.BitsAllocated);
    EXPECT_EQ(f.BitsStored, e.BitsStored);
    EXPECT_EQ(f.HighBit, e.HighBit);
    EXPECT_EQ(f.PixelRepresentation, e.PixelRepresentation);
    EXPECT_EQ(f.PixelPaddingValue, e.PixelPaddingValue);
    EXPECT_EQ(f.LargestPixel, e.LargestPixel);
    EXPECT_EQ(f.SmallestPixel, e.SmallestPixel);
    EXPECT_DOUBLE_EQ(f.WindowCenter, e.WindowCenter);
    EXPECT_DOUBLE_EQ(f.WindowWidth, e.WindowWidth);
    EXPECT_DOUBLE_EQ(f.RescaleIntercept, e.RescaleIntercept);
    EXPECT_DOUBLE_EQ(f.RescaleSlope, e.RescaleSlope);
    EXPECT_TRUE(sink.messages().empty());  // the core shows no box itself
    ASSERT_EQ(static_cast<int>(reported.size()), c.messages);
    if (c.messages) {
      // rfind at position 0 only matches a prefix, so the report must start with the error text.
      EXPECT_EQ(reported[0].rfind(kCriticalDataElemError, 0), 0u) << reported[0];
    }
    if (c.result == 0) {
      EXPECT_EQ(ds.CurIndex, 0);  // element 0 current afterwards
    }
  }
}

// Both unreadable values go into one report, each named with its tag and raw value. Window Width
// between them is still read as 400.
TEST(ImageAttributes, IgnoredAttributesAreNamed) {
  TDcmDataSet ds = dataSetOf({textElem(0x00281050, "DS", "40,5"), textElem(0x00281051, "DS", "400"),
                              textElem(0x00281052, "DS", "abc")});
  ImageFields f;
  std::vector<std::string> reported;
  EXPECT_EQ(GetCriticalDataElem(&ds, false, f,
                                [&](const std::string& text) { reported.push_back(text); }),
            -1);
  EXPECT_EQ(f.WindowWidth, 400.0);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0],
            "Error in GetCriticalDataElem: Window Center (0028,1050) \"40,5\"; Rescale Intercept "
            "(0028,1052) \"abc\" cannot be read and are ignored.");
}

TEST(ImageAttributes, FailureLeavesTheCursorOnTheElementRead) {
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  TDcmDataSet ds = dataSetOf(
      {usElem(0x00280010, 8), textElem(0x00281050, "DS", "1\\"), textElem(0x00281051, "DS", "x")});
  ImageFields f;
  // Without a callback the result is still −1. The cursor stays at index 2, the last element
  // walked, instead of returning to 0.
  EXPECT_EQ(GetCriticalDataElem(&ds, false, f), -1);
  EXPECT_EQ(ds.CurIndex, 2);
  // "1\\" is a first value of 1 followed by an empty second one, and is read as 1.
  EXPECT_EQ(f.WindowCenter, 1.0);
}

// Null and empty data sets are refused with −1. ReadCTInfo then leaves the record's earlier values
// alone.
TEST(ImageAttributes, MissingOrEmptyDataSet) {
  ImageFields f;
  TDcmDataSet empty;
  EXPECT_EQ(GetCriticalDataElem(nullptr, false, f), -1);
  EXPECT_EQ(GetCriticalDataElem(&empty, false, f), -1);
  OverlayTexts t;
  EXPECT_EQ(ReadOverlayInfo(nullptr, t), -1);
  TCTInfo ct;
  ct.KVP = u"keep";
  EXPECT_EQ(ReadCTInfo(&empty, ct), -1);
  EXPECT_EQ(ct.KVP, u"keep");
  TMRInfo mr;
  EXPECT_EQ(ReadMRInfo(nullptr, mr), -1);
}

// Without (0028,0004), Photometric comes from bits and samples. 32 bits or 4 samples give no value
// at all.
TEST(ImageAttributes, PhotometricDefaults) {
  struct Case {
    uint16_t bits, samples;
    std::u16string expected;
  } cases[] = {
      {8, 1, u"MONOCHROME2"}, {8, 3, u"RGB"}, {16, 1, u"MONOCHROME2"}, {32, 1, u""}, {8, 4, u""}};
  for (const Case& c : cases) {
    // Traced as bits × 10 + samples, e.g. 83 for 8 bits and 3 samples.
    SCOPED_TRACE(c.bits * 10 + c.samples);
    TDcmDataSet ds = dataSetOf({usElem(0x00280002, c.samples), usElem(0x00280100, c.bits)});
    ImageFields f;
    ASSERT_EQ(GetCriticalDataElem(&ds, false, f), 0);
    EXPECT_EQ(f.Photometric, c.expected);
  }
  TDcmDataSet mono1 =
      dataSetOf({textElem(0x00280004, "CS", "MONOCHROME1 "), usElem(0x00280100, 16)});
  ImageFields f;
  // An explicit MONOCHROME1 is kept, trimmed of its blank.
  ASSERT_EQ(GetCriticalDataElem(&mono1, false, f), 0);
  EXPECT_EQ(f.Photometric, u"MONOCHROME1");
}

TEST(ImageAttributes, OverlayTextsAndModalityValues) {
  TDcmDataSet ds = dataSetOf(
      {textElem(0x00080020, "DA", "20240102"), textElem(0x00080060, "CS", "CT"),
       textElem(0x00081090, "LO", "Model X "), textElem(0x00100010, "PN", "Doe^John "),
       textElem(0x00180060, "DS", "120 "), textElem(0x00181150, "IS", "500"),
       textElem(0x00200011, "IS", " 3"), marker(0x00081140, 0), marker(0xFFFEE000, 1),
       textElem(0x00100020, "LO", "inside", 2), marker(0xFFFEE00D, 2), marker(0xFFFEE0DD, 1)});
  OverlayTexts texts;
  texts.PatientID = u"old";
  TCTInfo ct;
  TMRInfo mr;
  mr.ScanningSequence = u"kept";
  // Values are trimmed. Fields missing from the data set are reset: text to empty, numbers to "0",
  // gantry tilt to "0.00".
  RereadOverlayTexts(&ds, texts, ct, mr);
  EXPECT_EQ(texts.StudyDate, u"20240102");
  EXPECT_EQ(texts.Modality, u"CT");
  EXPECT_EQ(texts.ManufacturerModelName, u"Model X");
  EXPECT_EQ(texts.PatientName, u"Doe^John");
  // Patient ID exists only at level 2, inside the sequence item, so the top-level walk never reads
  // it.
  EXPECT_EQ(texts.PatientID, u"");  // reset, and the value inside the sequence is not read
  EXPECT_EQ(texts.SeriesNumber, u"3");
  EXPECT_EQ(texts.InstanceNumber, u"0");
  EXPECT_EQ(ct.KVP, u"120");
  EXPECT_EQ(ct.ExposureTime, u"500");
  EXPECT_EQ(ct.XRayTubeCurrent, u"0");
  EXPECT_EQ(ct.GantryTilt, u"0.00");
  // With modality CT only the CT record is filled.
  EXPECT_EQ(mr.ScanningSequence, u"kept");  // not MR: the record keeps its values
  EXPECT_EQ(ds.CurIndex, 0);

  // A data set without a study date keeps the earlier one.
  TDcmDataSet mrSet =
      dataSetOf({textElem(0x00080060, "CS", "MR"), textElem(0x00180081, "DS", "15")});
  // The second data set is MR. It fills the MR record, clears the fields it lacks, and keeps the
  // earlier study date and CT values.
  RereadOverlayTexts(&mrSet, texts, ct, mr);
  EXPECT_EQ(texts.StudyDate, u"20240102");
  EXPECT_EQ(texts.PatientName, u"");
  EXPECT_EQ(mr.ScanningSequence, u"");
  EXPECT_EQ(mr.RepetitionTime, u"0");
  EXPECT_EQ(mr.EchoTime, u"15");
  EXPECT_EQ(ct.KVP, u"120");
}

TEST(ImageAttributes, CachedValues) {
  ImageFields f;
  f.Rows = 256, f.Columns = 512, f.SamplesPerPixel = 3, f.PlanarConfiguration = 1,
  f.NumberOfFrames = 4;
  f.BitsAllocated = 8, f.BitsStored = 8, f.HighBit = 7, f.PixelRepresentation = 0,
  f.Photometric = u"RGB";
  OverlayTexts t;
  t.StudyDate = u"20240102";
  t.PatientName = u"王^小明";
  t.ManufacturerModelName = u"not cached";
  struct IntCase {
    uint32_t tag;
    int32_t value;
  } ints[] = {{0x00280002, 3},   {0x00280006, 1},  {0x00280008, 4}, {0x00280010, 256},
              {0x00280011, 512}, {0x00280100, 8},  {0x00280101, 8}, {0x00280102, 7},
              {0x00280103, 0},   {0x00280004, -1}, {0x00280020, -1}};
  // Tags answered from ImageFields give their cached number. A text tag such as (0028,0004) and an
  // uncached tag both give −1.
  for (const IntCase& c : ints) EXPECT_EQ(CachedInt(f, c.tag), c.value) << std::hex << c.tag;
  EXPECT_EQ(CachedText(t, f, 0x00080020), u"20240102");
  EXPECT_EQ(CachedText(t, f, 0x00280004), u"RGB");
  // Tags without a cached text give no value, not an empty string.
  EXPECT_FALSE(CachedText(t, f, 0x00081090).has_value());
  EXPECT_FALSE(CachedText(t, f, 0x00280020).has_value());

  CachedImageAttributes source(f, t);
  EXPECT_EQ(source.cachedText(0x00100010), u"王^小明");
  const dicom::ImageAttributes a = source.imageAttributes();
  EXPECT_EQ(a.Rows, 256);
  EXPECT_EQ(a.Photometric, "RGB");
  // The new value is written through to f, trimmed. So the attributes object works on the fields
  // it was given, not on a snapshot.
  source.setPhotometric("MONOCHROME2 ");
  EXPECT_EQ(f.Photometric, u"MONOCHROME2");
}

}  // namespace
}  // namespace velmora::viewer
