// Encapsulated pixel data shared out to frames: a fragment per frame, a frame over several
// fragments by the basic offset table or by JPEG end-of-image markers.
#include "dicom/io/encapsulated_frames.h"

#include <gtest/gtest.h>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// Builds a data set with Rows, a level-0 undefined-length pixel data element, then level-1 items
// for the offset table and each fragment, and closes it with a sequence delimiter. PixelFragments
// returns the table first, so the fragment indices expected below count from 1. The cases trace
// how FrameFragmentIndices shares fragments out to frames: by an offset table with one entry per
// frame, by end-of-image markers, or one fragment per frame.
TDcmDataSet encapsulated(const Bytes& table, const std::vector<Bytes>& fragments) {
  TDcmDataSet ds;
  ds.ElemList.push_back(TDcmElem{0x00280010, "US", 2, Bytes{1, 0}, 0, 0});
  ds.ElemList.push_back(TDcmElem{kPixelDataTag, "OB", -1, {}, 0, 0});
  ds.ElemList.push_back(TDcmElem{kItemTag, "", static_cast<int32_t>(table.size()), table, 1, 0});
  for (const Bytes& f : fragments) {
    ds.ElemList.push_back(TDcmElem{kItemTag, "", static_cast<int32_t>(f.size()), f, 1, 0});
  }
  ds.ElemList.push_back(TDcmElem{kSequenceDelimitationTag, "", 0, {}, 1, 0});
  return ds;
}

// JPEG-like streams: start marker, payload, end marker (an odd one padded with 00).
const Bytes kA1{0xFF, 0xD8, 1, 2}, kA2{3, 4, 0xFF, 0xD9};
const Bytes kB1{0xFF, 0xD8, 5, 6, 7, 8}, kB2{9, 0xFF, 0xD9, 0x00};

// In the offset table case the second frame starts at 8 + 4 + 8 + 4 = 24, just past two items that
// each have an 8-byte header and 4 bytes; with 12 it starts after kA1 alone. With four frames, the
// last fragment kB1 closes frame 2, so frames 3 and 4 get nothing.
TEST(EncapsulatedFrames, FragmentsSharedOutToFrames) {
  struct Case {
    const char* name;
    Bytes table;
    std::vector<Bytes> fragments;
    int frames;
    bool jpeg;
    std::vector<std::vector<size_t>> expected;
  } cases[] = {
      {"one fragment per frame", {}, {kA1, kB1}, 2, true, {{1}, {2}}},
      {"one frame over every fragment", {}, {kA1, kA2, kB1}, 1, true, {{1, 2, 3}}},
      {"offset table",
       cat({u32(0), u32(8 + 4 + 8 + 4)}),
       {kA1, kA2, kB1, kB2},
       2,
       false,
       {{1, 2}, {3, 4}}},
      {"offset table, uneven frames",
       cat({u32(0), u32(8 + 4)}),
       {kA1, kB1, kB2},
       2,
       true,
       {{1}, {2, 3}}},
      {"end-of-image markers", {}, {kA1, kA2, kB1, kB2}, 2, true, {{1, 2}, {3, 4}}},
      {"offset table of the wrong size falls back to the markers",
       u32(0),
       {kA1, kA2, kB1, kB2},
       2,
       true,
       {{1, 2}, {3, 4}}},
      {"frames the fragments cannot fill stay empty",
       {},
       {kA1, kA2, kB1},
       4,
       true,
       {{1, 2}, {3}, {}, {}}},
      {"RLE without an offset table: fragment n is frame n",
       {},
       {kA1, kA2, kB1},
       2,
       false,
       {{1}, {2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDcmDataSet ds = encapsulated(c.table, c.fragments);
    const auto fragments = PixelFragments(ds);
    ASSERT_EQ(fragments.size(), c.fragments.size() + 1);
    EXPECT_EQ(FrameFragmentIndices(fragments, c.frames, c.jpeg), c.expected);
  }
}

TEST(EncapsulatedFrames, AFrameOverSeveralFragmentsIsJoined) {
  const TDcmDataSet ds = encapsulated({}, {kA1, kA2, kB1, kB2});
  const auto first = EncapsulatedFrameBytes(ds, 2, 1, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(Bytes(first->bytes.begin(), first->bytes.end()), cat({kA1, kA2}));
  const TDcmDataSet whole = encapsulated({}, {kA1, kB1});
  const auto single = EncapsulatedFrameBytes(whole, 2, 2, true);
  ASSERT_TRUE(single);
  EXPECT_EQ(Bytes(single->bytes.begin(), single->bytes.end()), kB1);
  EXPECT_TRUE(single->joined.empty());  // one fragment is handed out as it is
  // Frame numbers count from 1 up to the frame count, so 0 and 3 give no result.
  EXPECT_FALSE(EncapsulatedFrameBytes(ds, 2, 3, true));
  EXPECT_FALSE(EncapsulatedFrameBytes(ds, 2, 0, true));
}

}  // namespace
}  // namespace velmora::dicom
