// The control as a boundary: pointer checks, the result every guarded member answers, the
// failure reason kept for drivers, the default meta of a new control, and the values a host may
// pass for arrays a member does not read.

#include <filesystem>

#include "sorvane_fixture.h"

namespace velmora::viewer::testing {
namespace {

using platform::E_POINTER;
using platform::S_OK;

TEST_F(SorvaneTest, NewControlAnswersTheDefaultTransferSyntax) {
  Variant uid, meta, groups;
  ASSERT_EQ(control->GetFileInfo(&uid, &meta, &groups), S_OK);
  // A control that has loaded nothing still answers a transfer syntax, and reports no file meta
  // information.
  EXPECT_EQ(uid, Variant(std::u16string(u"1.2.840.10008.1.2")));
  EXPECT_EQ(meta, Variant(false));
}

TEST_F(SorvaneTest, ResultArgumentsAreCheckedAndFailuresKeepTheirReason) {
  // A null result pointer is refused with E_POINTER before the member does any work.
  EXPECT_EQ(control->LoadFromFile(u"x.dcm", 0, nullptr), E_POINTER);
  EXPECT_EQ(control->ShowFrameNumEx(1, 0, nullptr), E_POINTER);
  EXPECT_EQ(control->SaveAsDicom(u"x.dcm", 2, false, true, false, 90, 0, nullptr), E_POINTER);

  std::int32_t res = 0;
  // A file that is missing is still S_OK for the call; the failure is reported through res, which
  // becomes -1.
  EXPECT_EQ(control->LoadFromFile(
                QString::fromStdString(scratch.path("missing.dcm")).toStdU16String(), 0, &res),
            S_OK);
  EXPECT_EQ(res, -1);
  // The reason is kept on the control so a driver can read it after the call returns.
  EXPECT_FALSE(sorvane->lastFailureReason().empty());

  ImageSpec s;
  // A successful load returns 0 and must clear the reason left by the failed load above.
  ASSERT_EQ(loadFile(file("in.dcm", nativeFile(Enc::ExplicitLE, s, Bytes(6, 1)))), 0);
  EXPECT_TRUE(sorvane->lastFailureReason().empty()) << "a success clears the reason";
  Variant succeed = true;
  // The folder does not exist, so the writer fails and must leave no file behind.
  const std::string out = scratch.path("no-such-folder/out.dcm");
  ASSERT_EQ(control->SaveAsDicom(QString::fromStdString(out).toStdU16String(), 2, false, true,
                                 false, 90, 0, &succeed),
            S_OK);
  // Starts true so that the check proves the member wrote false, rather than leaving the value as
  // it was.
  EXPECT_EQ(succeed, Variant(false));
  EXPECT_FALSE(sorvane->lastFailureReason().empty()) << "the writer's reason for the driver";
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SorvaneTest, BuildingMembersAcceptUnusedArraysWhereTheyReadNoValue) {
  ASSERT_EQ(loadRaw(Bytes(12, 3), 4, 3, 8, 8), 1);
  // Builds a data set for the raw 4 x 3 image so that InsertElem has somewhere to insert.
  ASSERT_EQ(control->CreateDcmDataSet(), S_OK);
  struct Case {
    const char* name;
    std::int32_t tag;
    const char16_t* vr;
    std::int32_t vl;
    Variant value;
    bool accepted;
  } const cases[] = {
      {"sequence with Null", 0x00081115, u"SQ", 0, VariantNull{}, true},
      {"sequence with an integer", 0x00081199, u"SQ", 0, std::int32_t{0}, true},
      {"empty value with Empty", 0x00080090, u"PN", 0, std::monostate{}, true},
      {"a value to read needs an array", 0x00100020, u"LO", 4, std::int32_t{7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant inserted = false;
    const HRESULT hr = control->InsertElem(c.tag, c.vr, c.vl, c.value, &inserted);
    if (c.accepted) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(inserted, Variant(true));
    } else {
      // A refused insert is reported through the HRESULT; inserted is not checked in that case.
      EXPECT_NE(hr, S_OK);
    }
  }
  Variant succeed = true;
  // A length of 0 means no bytes are read, so Null is enough and the call succeeds.
  ASSERT_EQ(control->SetMetaElem(0x00020016, VariantNull{}, 0, &succeed), S_OK);
  EXPECT_EQ(succeed, Variant(true)) << "an empty meta value reads no bytes";
}

}  // namespace
}  // namespace velmora::viewer::testing
