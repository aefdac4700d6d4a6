// File meta information members over the default meta, and the two save stubs.
#include <gtest/gtest.h>

#include "access_fixture.h"
#include "testing/fake_desktop_services.h"

namespace velmora::dicom {
namespace {

// FindMetaElem must report VL 4 and GetNowMetaElem copies the value; the bytes are joined
// little-endian, v[3] widened first because a byte of 0x80 or more shifted by 24 would overflow
// int.
uint32_t groupLength(DataSetAccess& access) {
  std::u16string vr;
  int32_t vl = 0;
  EXPECT_EQ(access.FindMetaElem(0x00020000, vr, vl), 4);
  std::vector<uint8_t> v(4);
  EXPECT_EQ(access.GetNowMetaElem(v), 4);
  return v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
}

// The sum rule, computed independently over the meta list.
uint32_t sumRule(const TFileMeta& meta) {
  // Every element except the group length itself counts its VL plus an 8-byte header, or 12 for
  // OB.
  uint32_t sum = 0;
  for (const TDcmElem& e : meta.ElemList)
    if ((e.Tag & 0xFFFF) != 0) sum += static_cast<uint32_t>(e.VL) + (e.VR == "OB" ? 12 : 8);
  return sum;
}

// With no file read, members answer from the default meta: the transfer syntax is 18 bytes padded
// with a blank, and the group length is 100.
TEST(Meta, FreshAccessAnswersFromTheDefaultMeta) {
  DcmCoreState core;
  DataSetAccess access(core);
  std::u16string vr;
  int32_t vl = 0;
  EXPECT_EQ(access.FindMetaElem(0x00020010, vr, vl), 18);
  EXPECT_EQ(vr, u"UI");
  EXPECT_EQ(vl, 18);
  std::vector<uint8_t> value(18);
  EXPECT_EQ(access.GetNowMetaElem(value), 18);
  EXPECT_EQ(std::string(value.begin(), value.end()), "1.2.840.10008.1.2 ");
  EXPECT_EQ(groupLength(access), 100u);

  // Outputs are primed so the miss is seen to clear vr and set vl to -1.
  vr = u"XX";
  vl = 5;
  EXPECT_EQ(access.FindMetaElem(0x00020017, vr, vl), -1);
  EXPECT_EQ(vr, u"");
  EXPECT_EQ(vl, -1);
  EXPECT_EQ(access.core().FileMeta.CurIndex, 9) << "a miss leaves the cursor on the last";
}

// Odd values gain a blank or a zero, only the first VL bytes are taken, a VF shorter than VL or a
// negative VL fails, and an unknown tag succeeds without change.
TEST(Meta, SetMetaElemPadsAndRecomputesTheGroupLength) {
  struct Case {
    const char* name;
    int32_t tag;
    std::vector<uint8_t> vf;
    int32_t vl;
    bool succeed;
    std::vector<uint8_t> stored;  // the value of `tag` afterwards
  } cases[] = {
      {"SH odd gets a blank", 0x00020013, testing::bytesOf("VELMO"), 5, true,
       testing::bytesOf("VELMO ")},
      {"OB odd gets a zero", 0x00020001, {0x07}, 1, true, {0x07, 0x00}},
      {"UI odd gets a blank", 0x00020002, testing::bytesOf("1.2.3"), 5, true,
       testing::bytesOf("1.2.3 ")},
      {"only the first VL bytes", 0x00020016, testing::bytesOf("STORESCU"), 4, true,
       testing::bytesOf("STOR")},
      {"VF shorter than VL", 0x00020013, testing::bytesOf("AB"), 3, false, {}},
      {"negative VL", 0x00020013, testing::bytesOf("AB"), -2, false, {}},
      {"unknown tag changes nothing", 0x00020017, testing::bytesOf("AB"), 2, true, {}},
      {"negative tag matches nothing", -1, testing::bytesOf("AB"), 2, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState core;
    // A fresh core for each case, so each starts from the default meta.
    DataSetAccess access(core);
    EXPECT_EQ(access.SetMetaElem(c.tag, c.vf, c.vl), c.succeed);
    std::u16string vr;
    int32_t vl = 0;
    int32_t found = access.FindMetaElem(c.tag, vr, vl);
    if (found > 0) {
      std::vector<uint8_t> v(static_cast<size_t>(found));
      access.GetNowMetaElem(v);
      EXPECT_EQ(v, c.stored);
    } else {
      EXPECT_TRUE(c.stored.empty());
    }
    // Even after a failure the stored group length must match the sum rule.
    EXPECT_EQ(groupLength(access), sumRule(access.core().FileMeta));
  }
}

TEST(Meta, GroupLengthCountsEveryLongFormVR) {
  // A file's meta may carry (0002,0102) as UN: it is written with the 12-byte header of the
  // long forms, so it counts 12 like OB.
  DcmCoreState core;
  DataSetAccess access(core);
  // Index 9 holds (0002,0102), the element the set below changes.
  core.FileMeta.ElemList[9].VR = "UN";
  uint8_t v[3] = {1, 2, 3};
  EXPECT_TRUE(access.SetMetaElem(0x00020102, v, 3));
  EXPECT_EQ(core.FileMeta.ElemList[9].VF, (std::vector<uint8_t>{1, 2, 3, 0}));
  EXPECT_EQ(groupLength(access), 104u);  // 100 - 12 + (4 + 12)
}

TEST(Meta, SetMetaElemEndsOnTheLastMetaElement) {
  DcmCoreState core;
  DataSetAccess access(core);
  std::u16string vr;
  int32_t vl;
  access.FindMetaElem(0x00020001, vr, vl);
  uint8_t v[2] = {0, 1};
  EXPECT_TRUE(access.SetMetaElem(0x00020001, v, 2));
  // The cursor FindMetaElem put on (0002,0001) is not kept; the set leaves it on index 9.
  EXPECT_EQ(access.core().FileMeta.CurIndex, 9);
}

TEST(Meta, GetNowMetaElemWithAShortArrayIsAnError) {
  DcmCoreState core;
  DataSetAccess access(core);
  std::u16string vr;
  int32_t vl;
  access.FindMetaElem(0x00020010, vr, vl);
  std::vector<uint8_t> shortArray(17);
  // 17 bytes is one short of the 18-byte value, so the copy throws.
  EXPECT_THROW(access.GetNowMetaElem(shortArray), AccessError);
}

// GetPreamble writes only the first 128 bytes of a larger array, and the default preamble is zero.
// A short preamble is zero-filled to 128, a long one cut to 128, and a short destination gets only
// as many bytes as it holds.
TEST(Meta, PreambleIsAlways128Bytes) {
  DcmCoreState core;
  DataSetAccess access(core);
  std::vector<uint8_t> p(200, 0xEE);
  access.GetPreamble(p);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 128), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(p[128], 0xEE);

  access.SetPreamble(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> got(128, 0xEE);
  access.GetPreamble(got);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(got[3], 0);
  EXPECT_EQ(got[127], 0);

  access.SetPreamble(std::vector<uint8_t>(300, 0x5A));
  EXPECT_EQ(access.core().FileMeta.Preamble.size(), 128u);

  std::vector<uint8_t> shortArray(10, 0xEE);
  access.GetPreamble(shortArray);
  EXPECT_EQ(shortArray, std::vector<uint8_t>(10, 0x5A));
}

TEST(Save, StubsAlwaysAnswerMinusOne) {
  DcmCoreState core;
  DataSetAccess access(core);
  platform::FakeFileDialogs dialogs;
  platform::FakeUrlOpener opener;
  platform::ScopedDesktopServices services(dialogs, opener);
  // SaveDicom with a path asks no dialog, so only the two dialog calls are recorded; both answer
  // -1 whether cancelled or confirmed.
  EXPECT_EQ(access.SaveDicom(u"/tmp/x.dcm"), -1);
  EXPECT_EQ(access.SaveDicomDialog(), -1) << "cancelled";
  dialogs.scriptAnswer("/tmp/x.dcm");
  EXPECT_EQ(access.SaveDicomDialog(), -1) << "confirmed";
  ASSERT_EQ(dialogs.requests().size(), 2u);
  EXPECT_EQ(dialogs.requests()[0].kind, platform::FakeFileDialogs::Kind::Save);
  EXPECT_EQ(dialogs.requests()[0].options.filter, "DICOM文件(*.dcm);;所有文件(*.*)");
}

}  // namespace
}  // namespace velmora::dicom
