// Seeded random walks and edits: whatever a host calls in whatever order, the cursor stays on
// the list and the members answer with results, never with undefined behaviour.
#include <gtest/gtest.h>

#include <random>

#include "access_fixture.h"

namespace velmora::dicom {
namespace {

TEST(RandomEdits, CursorAlwaysStaysOnTheList) {
  // The tag pool mixes ordinary tags with pixel data and the item and delimiter tags, so searches
  // and inserts also land on structural entries.
  const uint32_t tags[] = {0x00080016, 0x00081140, 0x00100010, 0x00280010, 0x00400275,
                           0x7FE00010, 0xFFFEE000, 0xFFFEE00D, 0xFFFEE0DD, 0x00090000};
  // Besides real VRs the pool holds an empty VR, a lower-case "sq" and an unknown three-letter
  // code, so InsertElem also meets malformed input.
  const std::u16string vrs[] = {u"SQ", u"UI", u"US", u"OB", u"PN", u"", u"sq", u"XYZ"};
  testing::RecordingSink messages;
  // Each of the 20 seeds replays the same walk, and SCOPED_TRACE names the failing one.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    DcmCoreState core;
    DataSetAccess access(core);
    core.DataSet = testing::navigationList();
    // Odd seeds pair syntax 2 with the explicit little endian UID, and even seeds pair syntax 3
    // with the big endian UID.
    core.TransferSyntax = seed % 2 ? 2 : 3;
    core.TransferSyntaxUID = seed % 2 ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2.2";
    for (int op = 0; op < 400; ++op) {
      int32_t tag = 0, vl = 0, level = 0;
      std::u16string vr;
      // pick(4) - 1 yields a mode of -1, 0, 1 or 2.
      const int32_t mode = static_cast<int32_t>(pick(4)) - 1;
      // Cases 6 and 7 both fall to default, so inserts are drawn twice as often as any other
      // operation.
      switch (pick(8)) {
        case 0:
          access.NextElem(tag, vr, vl, level, mode);
          break;
        case 1:
          access.PrevElem(tag, vr, vl, level, mode);
          break;
        case 2:
          access.FirstElem(tag, vr, vl, level, mode);
          break;
        case 3:
          access.LastElem(tag, vr, vl, level, mode);
          break;
        case 4:
          access.FindByTag(static_cast<int32_t>(tags[pick(10)]), vr, vl, level, mode);
          break;
        case 5:
          access.RemoveNowElem();
          break;
        default: {
          // Zero to four bytes of 'A', and the stated length always equals the vector size.
          std::vector<uint8_t> value(pick(5), 0x41);
          const int32_t length = static_cast<int32_t>(value.size());
          access.InsertElem(static_cast<int32_t>(tags[pick(10)]), vrs[pick(8)], length, value);
          break;
        }
      }
      // The array holds 0 to 7 bytes, so the readers also get empty and short arrays.
      std::vector<uint8_t> bytes(pick(8));
      std::u16string text;
      int32_t vm = 0;
      AccessValue typed;
      // The results are ignored; only the absence of a crash and the cursor checks below count.
      access.GetNowData(bytes, text);
      access.GetNowDataAsString(text);
      access.GetNowDataAs(static_cast<int32_t>(pick(3)), vm, typed);

      const TDcmDataSet& ds = *core.DataSet;
      // Removals can empty the list, so the cursor bounds are checked only while elements remain.
      if (ds.Count() > 0) {
        ASSERT_GE(ds.CurIndex, 0) << "op " << op;
        ASSERT_LT(ds.CurIndex, ds.Count()) << "op " << op;
      }
      ASSERT_GE(access.OpenSeqCount(), 0);
    }
  }
}

}  // namespace
}  // namespace velmora::dicom
