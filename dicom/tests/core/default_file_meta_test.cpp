/*
 * Checks the default file meta: ten group-2 elements in a fixed order with an all-zero preamble
 * and a four-byte prefix. Only the group length, version and transfer syntax UID carry values. The
 * tests also check that SetMetaValue keeps the group length in step with the values and refuses
 * tags outside the ten. Finally, they check that resetting the core state rebuilds this default.
 */
#include "dicom/core/default_file_meta.h"

#include <gtest/gtest.h>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcm_tags.h"

namespace velmora::dicom {
namespace {

// Every element is at level 0 and its VL equals its value's size; the UID value is padded with a
// blank to an even length of 18.
TEST(DefaultFileMeta, TenElementsInOrder) {
  const TFileMeta meta = MakeDefaultFileMeta();
  struct Row {
    uint32_t tag;
    const char* vr;
    ByteVector value;
  } rows[] = {
      {0x00020000, "UL", {100, 0, 0, 0}},
      {0x00020001, "OB", {0x00, 0x01}},
      {0x00020002, "UI", {}},
      {0x00020003, "UI", {}},
      {0x00020010, "UI",
       ByteVector{'1', '.', '2', '.', '8', '4', '0', '.', '1', '0', '0', '0', '8', '.', '1', '.',
                  '2', ' '}},
      {0x00020012, "UI", {}},
      {0x00020013, "SH", {}},
      {0x00020016, "AE", {}},
      {0x00020100, "UI", {}},
      {0x00020102, "OB", {}},
  };
  ASSERT_EQ(meta.ElemList.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const TDcmElem& elem = meta.ElemList[i];
    EXPECT_EQ(elem.Tag, rows[i].tag);
    EXPECT_EQ(elem.VR, rows[i].vr);
    EXPECT_EQ(elem.VL, static_cast<int32_t>(rows[i].value.size()));
    EXPECT_EQ(elem.VF, rows[i].value);
    EXPECT_EQ(elem.ElemLevel, 0);
  }
  EXPECT_EQ(meta.CurIndex, 0);
  EXPECT_EQ(meta.ElemList[kMetaTransferSyntaxIndex].Tag, kTransferSyntaxUIDTag);
  EXPECT_EQ(meta.Preamble, (std::array<uint8_t, 128>{}));
  EXPECT_EQ(meta.Prefix, (std::array<uint8_t, 4>{68, 73, 67, 77}));
}

TEST(DefaultFileMeta, GroupLengthFollowsValues) {
  TFileMeta meta = MakeDefaultFileMeta();
  // 100 = 14 for the OB version + 26 for the UID + 12 for the empty OB private information + six
  // empty short-VR elements of 8 bytes each. A 19-character UID padded to 20 adds 2, giving 102;
  // two private information bytes add 2 more, giving 104.
  EXPECT_EQ(MetaGroupLength(meta), 100);
  ASSERT_TRUE(SetMetaValue(meta, kTransferSyntaxUIDTag, PaddedUIDValue("1.2.840.10008.1.2.1")));
  EXPECT_EQ(meta.ElemList[4].VL, 20);
  EXPECT_EQ(meta.ElemList[0].VF, (ByteVector{102, 0, 0, 0}));
  // Private Information is OB: counted with 12 bytes of header.
  ASSERT_TRUE(SetMetaValue(meta, 0x00020102, ByteVector{1, 2}));
  EXPECT_EQ(MetaGroupLength(meta), 104);
  ASSERT_TRUE(SetMetaValue(meta, 0x00020102, ByteVector{}));
  EXPECT_EQ(meta.ElemList[9].VL, 0);
  EXPECT_TRUE(meta.ElemList[9].VF.empty());
  // A tag that is not among the ten is refused with false rather than added.
  EXPECT_FALSE(SetMetaValue(meta, 0x00020017, ByteVector{'A', 'E'}));
}

TEST(DefaultFileMeta, CoreStateResetRebuildsIt) {
  DcmCoreState state;
  state.DataSet = std::make_unique<TDcmDataSet>();
  state.FrameList.push_back(FrameBytes(4, 0));
  state.FileMeta.ElemList.clear();
  state.HasFileMeta = true;
  // ResetCore drops the data set, the frames and the meta flag, and rebuilds the ten default meta
  // elements that were cleared.
  state.ResetCore();
  EXPECT_EQ(state.FileMeta.ElemList.size(), 10u);
  EXPECT_EQ(state.DataSet, nullptr);
  EXPECT_TRUE(state.FrameList.empty());
  EXPECT_FALSE(state.HasFileMeta);

  CreateDefaultFileMeta(state);
  // The state's UID string holds the UID without the padding blank that the meta value carries.
  EXPECT_EQ(state.TransferSyntaxUID, "1.2.840.10008.1.2");
}

}  // namespace
}  // namespace velmora::dicom
