// A data set built with the access members, encoded as a Part 10 file in explicit VR little
// endian and read back by the reader: the reader's list equals the one that was built.
#include <gtest/gtest.h>

#include "access_fixture.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {
namespace {

using testing::bytesOf;

// Explicit VR little endian: sequences, items and the top-level pixel data with undefined or
// stated lengths and no value; everything else with its value.
void encodeElem(ByteVector& out, size_t& pos, const TDcmElem& e) {
  WriteTagLE(out, pos, e.Tag);
  if (e.VR.empty()) {  // items and delimiters
    // With no VR field, the element is written as the tag and a 32-bit length; an undefined length
    // of -1 becomes 0xFFFFFFFF through the cast.
    WriteUInt32LE(out, pos, static_cast<uint32_t>(e.VL));
    WriteValue(out, pos, e.VR, e.VL, 2, 2, e.VF);
    return;
  }
  WriteVR(out, pos, e.VR);
  // IsLongVR chooses the 4-byte length form, and every other VR gets a 2-byte length.
  if (IsLongVR(e.VR))
    WriteUInt32LE(out, pos, static_cast<uint32_t>(e.VL));
  else
    WriteUInt16LE(out, pos, static_cast<uint16_t>(e.VL));
  // A sequence's content follows as later list entries, and top-level pixel data gets its bytes
  // from FrameList at the end of the file, so neither writes VF here; nested pixel data keeps its
  // value.
  if (e.VR != "SQ" && !(e.Tag == kPixelDataTag && e.ElemLevel == 0))
    WriteValue(out, pos, e.VR, e.VL, 2, 2, e.VF);
}

// The output is the preamble, the prefix, the meta elements, the data set elements and then the
// raw frame bytes; the frames only sit behind the pixel data header when that element is last in
// the list.
ByteVector encodeFile(const DcmCoreState& core) {
  ByteVector out(core.FileMeta.Preamble.begin(), core.FileMeta.Preamble.end());
  out.insert(out.end(), core.FileMeta.Prefix.begin(), core.FileMeta.Prefix.end());
  // pos starts at the current end, so the Write calls continue after the preamble and prefix.
  size_t pos = out.size();
  for (const TDcmElem& e : core.FileMeta.ElemList) encodeElem(out, pos, e);
  for (const TDcmElem& e : core.DataSet->ElemList) encodeElem(out, pos, e);
  for (const auto& frame : core.FrameList) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

TEST(RoundTrip, BuiltSequencesReadBackUnchanged) {
  DcmCoreState core;
  DataSetAccess access(core);
  core.TransferSyntax = kExplicitVRLittleEndian;
  core.TransferSyntaxUID = std::string(kExplicitVRLittleEndianUID);
  // This single 6-byte frame is read back later as the pixel data value.
  core.FrameList = {FrameBytes{1, 2, 3, 4, 5, 6}};
  testing::FakeImage image;
  image.attributes = {1, "MONOCHROME2", 0, 1, 2, 3, 8, 8, 7, 0};
  access.setImageAttributeSource(&image);
  // The read-back later finds pixel data and the element 0x00280002, neither of which the test
  // inserts, so this call must create them.
  access.CreateDcmDataSet();
  const ByteVector ts = PaddedUIDValue(kExplicitVRLittleEndianUID);
  ASSERT_TRUE(access.SetMetaElem(kTransferSyntaxUIDTag, ts, static_cast<int32_t>(ts.size())));
  // The 128-byte preamble is non-zero, so the comparison further down shows that it is kept rather
  // than zeroed.
  const ByteVector preamble(128, 0x5A);
  access.SetPreamble(preamble);

  // Each insert asserts success and prints the tag in hex when it fails.
  auto insert = [&](uint32_t tag, std::u16string vr, ByteVector value = {}) {
    ASSERT_TRUE(
        access.InsertElem(static_cast<int32_t>(tag), vr, static_cast<int32_t>(value.size()), value))
        << std::hex << tag;
  };
  insert(0x00080016, u"UI", bytesOf("1.2.840.10008.5.1.4.1.1.7"));
  insert(0x00100010, u"PN", {0xC4, 0xE3, 0xBA, 0xC3});
  // The next inserts build a sequence: the first item holds two elements and a nested one-item
  // sequence, a second item is empty, and item and sequence delimiters close each level.
  insert(0x00081115, u"SQ");
  insert(kItemTag, u"");
  insert(0x00081150, u"UI", bytesOf("1.2.3"));
  insert(0x00081160, u"IS", bytesOf("7"));
  insert(0x00081199, u"SQ");
  insert(kItemTag, u"");
  insert(0x00081155, u"UI", bytesOf("4.5.6"));
  insert(kItemDelimitationTag, u"");
  insert(kSequenceDelimitationTag, u"");
  insert(kItemDelimitationTag, u"");
  insert(kItemTag, u"");
  insert(kItemDelimitationTag, u"");
  insert(kSequenceDelimitationTag, u"");
  // An empty sequence.
  std::u16string vr;
  int32_t tag = 0, vl = 0, level = 0;
  // The name sits at index 14: the SOP class UID is at 0, the sequence at 1 and its thirteen
  // nested entries at 2..13, because 0x00081115 sorts before 0x00100010.
  ASSERT_EQ(access.FindByTag(0x00100010, vr, vl, level, 0), 14);
  insert(0x00101002, u"SQ");
  insert(kSequenceDelimitationTag, u"");
  // Both new delimiters are in place, so no sequence is left open.
  ASSERT_EQ(access.OpenSeqCount(), 0);

  const ByteVector file = encodeFile(core);
  DcmCoreState read;
  std::string message;
  // A zero result means the parse succeeded; otherwise message holds the reader's text.
  ASSERT_EQ(ParseDicomFile(file, read, {}, &message), 0) << message;
  EXPECT_EQ(read.TransferSyntax, kExplicitVRLittleEndian);
  EXPECT_TRUE(read.HasFileMeta);
  ASSERT_NE(read.DataSet, nullptr);
  // The whole lists must compare equal, element by element, after the encode and the parse.
  EXPECT_EQ(read.DataSet->ElemList, core.DataSet->ElemList);
  EXPECT_EQ(read.FileMeta.ElemList, core.FileMeta.ElemList);
  EXPECT_EQ(read.FileMeta.Preamble, core.FileMeta.Preamble);

  // The members walk what the reader made as they walked the original.
  DataSetAccess readAccess(read);
  ASSERT_NE(readAccess.FindByTag(0x00100010, vr, vl, level, 0), -1);
  std::u16string name;
  // The member returns the 4 GBK bytes as the count and decodes them into two characters.
  EXPECT_EQ(readAccess.GetNowDataAsString(name), 4);
  EXPECT_EQ(name, u"你好");
  ASSERT_EQ(readAccess.FindByTag(0x00081115, vr, vl, level, 0), 1);
  // With mode 1 the walk jumps from the sequence at 1 past its entries 2..13 to the name at 14,
  // then to 15, and then past the delimiter at 16 to 17.
  EXPECT_EQ(readAccess.NextElem(tag, vr, vl, level, 1), 14);
  EXPECT_EQ(readAccess.NextElem(tag, vr, vl, level, 1), 15);
  EXPECT_EQ(static_cast<uint32_t>(tag), 0x00101002u);
  EXPECT_EQ(readAccess.NextElem(tag, vr, vl, level, 1), 17);
  EXPECT_EQ(static_cast<uint32_t>(tag), 0x00280002u);
  ASSERT_NE(readAccess.FindByTag(static_cast<int32_t>(kPixelDataTag), vr, vl, level, 0), -1);
  std::vector<uint8_t> pixels(6);
  std::u16string uid;
  // Pixel data returns the six frame bytes and sets uid to the transfer syntax UID.
  EXPECT_EQ(readAccess.GetNowData(pixels, uid), 6);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(uid, u"1.2.840.10008.1.2.1");
}

}  // namespace
}  // namespace velmora::dicom
