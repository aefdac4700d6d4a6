/*
 * Checks the data dictionary's answers for single tags, for tags that only the first-edition
 * dictionary listed, and for which groups count as known. Two rules these cases pin are relied on
 * by the transfer syntax guess. An element the dictionary does not know, such as a private element
 * or an item or delimiter in group FFFE, answers "UN". Element 0000 of any group answers "UL",
 * even in group 0000, which IsKnownGroup rejects.
 */
#include "dicom/core/dcm_data_dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora::dicom {
namespace {

// Repeating groups resolve only in their FF form: 0x60FF3000 answers OW, but 0x60003000 answers
// UN. XS comes back as it stands, although it is not among the VRs that isStandardVR in the syntax
// guess accepts.
TEST(DcmDataDict, GetVRByTag) {
  struct Case {
    uint32_t tag;
    const char* vr;
  } cases[] = {
      {0x7FE00010, "OW"},
      {0x00280010, "US"},
      {0x00280106, "US"},
      {0x00081140, "SQ"},
      {0x00020010, "UI"},
      {0x00090010, "UN"},
      {0xFFFEE000, "UN"},
      {0xFFFEE00D, "UN"},
      {0xFFFEE0DD, "UN"},
      {0x60003000, "UN"},
      {0x60FF3000, "OW"},
      {0x60FF0050, "SS"},
      {0x50FF3000, "OB"},
      {0x50FF200C, "OB"},
      {0x00280110, "XS"},
      {0x00603004, "XS"},
      {0x00280120, "US"},
      {0x00283006, "US"},
      {0x00000000, "UL"},
      {0x00080000, "UL"},
      {0x7FE00000, "UL"},
      {0x00000100, "US"},
      {0x00020001, "OB"},
      {0x00041200, "UL"},
      {0x00100010, "PN"},
      {0x00080005, "CS"},
      // Newer than the first edition of the standard.
      {0x0040A730, "SQ"},
      {0x00282110, "CS"},
      {0x00189346, "SQ"},
      {0x52009229, "SQ"},
      {0x00720080, "SQ"},
      {0x0040A160, "UT"},
      {0x00080120, "UR"},
      {0x00186060, "FL"},
      {0x7FE00008, "OF"},
      {0x7FE00009, "OD"},
      {0xFFFCFFFC, "OB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag);
    EXPECT_EQ(GetVRByTag(c.tag), c.vr);
  }
}

// The small VR arrays of the first-edition dictionary, in full: tags the current dictionary
// dropped must still answer their VR.
TEST(DcmDataDict, FirstEditionSmallArrays) {
  // Each row is one VR with every first-edition tag listed for it, so a tag later dropped from the
  // current dictionary still has to answer through the first-edition arrays.
  struct Row {
    const char* vr;
    std::vector<uint32_t> tags;
  } rows[] = {
      {"UI",
       {0x00000002, 0x00000003, 0x00001000, 0x00001001, 0x00001012, 0x00020002, 0x00020003,
        0x00020010, 0x00020012, 0x00020100, 0x0020000D, 0x0020000E, 0x00200052, 0x30060024,
        0x300600C2}},
      {"AT", {0x00001005, 0x00280009}},
      {"OB",
       {0x00020001, 0x00020102, 0x003A0122, 0x003A0216, 0x003A0217, 0x003A1000, 0x50FF200C,
        0x50FF3000}},
      {"DT", {0x00080106, 0x00080107, 0x0040A13A}},
      {"AS", {0x00101010}},
      {"SL", {0x00186020, 0x00186022}},
      {"FL", {0x0018605A, 0x00286114}},
      {"FD", {0x00181628, 0x0018602A, 0x0018602C, 0x0018602E, 0x00186034, 0x00186036, 0x00186054}},
      {"XS", {0x00280110, 0x00280111, 0x00603004, 0x00603006}},
      {"OW", {0x00281221, 0x00281222, 0x00281223, 0x60FF3000, 0x7FE00010}},
      {"SS", {0x00286120, 0x60FF0050}},
      {"UT", {0x0040A160}},
      {"UL",
       {0x00000001, 0x00080001, 0x00186016, 0x0040A132, 0x00040000, 0x003A0000, 0x300E0000,
        0x50FF0000, 0x60FF0000}},
  };
  for (const Row& row : rows) {
    for (uint32_t tag : row.tags) {
      // The trace names the VR and tag of a failing row, since one row holds many tags.
      SCOPED_TRACE(testing::Message() << row.vr << " " << std::hex << tag);
      EXPECT_EQ(GetVRByTag(tag), row.vr);
    }
  }
}

// Known groups include odd ones such as 0x0001 to 0x0007 and the FF forms 50FF and 60FF, but not
// group 0000, private groups like 0009 or 0029, the base repeating groups 5000 and 6000, or the
// item groups FFFE and FFFC.
TEST(DcmDataDict, KnownGroups) {
  for (uint16_t group :
       {0x0008, 0x7FE0, 0x0005, 0x0001, 0x0003, 0x0007, 0x0002, 0x50FF, 0x60FF, 0x0022, 0x5200}) {
    EXPECT_TRUE(IsKnownGroup(group)) << std::hex << group;
  }
  for (uint16_t group : {0x0000, 0x0009, 0x6000, 0x5000, 0xFFFE, 0xFFFC, 0x0029, 0x7FE1}) {
    EXPECT_FALSE(IsKnownGroup(group)) << std::hex << group;
  }
  const auto groups = KnownGroups();
  // The ASSERT stops the test before groups[39] is indexed when fewer than 40 groups come back;
  // the list starts at 0x0001 and its fortieth entry is 0x7FE0.
  ASSERT_GE(groups.size(), 40u);
  EXPECT_EQ(groups[0], 0x0001);
  EXPECT_EQ(groups[39], 0x7FE0);
  for (uint16_t group : groups) EXPECT_TRUE(IsKnownGroup(group));
}

}  // namespace
}  // namespace velmora::dicom
