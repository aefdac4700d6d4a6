/*
 * Checks PlaceGeometry, which rewrites a data set's spatial attributes to match a PixelPlacement
 * of flips and turns. The first test applies each flip and turn to a list holding orientation,
 * spacing and aspect-ratio values, then compares the rewritten values. The second test checks that
 * geometry which cannot follow the pixels throws a SaveError naming the cause, while an untouched
 * placement accepts the same list.
 */
#include "dicom/writer/derived_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dicom/core/dcmelemfun.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {
namespace {

// Pads an odd value with a space so the value length is even, and sets VL from the padded size.
// For example, the seven characters of "0.5\\0.8" become eight bytes with VL 8.
TDcmElem textElem(uint32_t tag, const char* vr, std::string_view value, int32_t level = 0) {
  TDcmElem e{tag, vr, 0, ByteVector(value.begin(), value.end()), level, 0};
  if (e.VF.size() % 2) e.VF.push_back(' ');
  e.VL = static_cast<int32_t>(e.VF.size());
  return e;
}

// Returns the trimmed value of the first level-0 element with the tag. An absent element gives
// "(none)", so a missing attribute fails the comparison instead of matching an empty string.
std::string valueOf(const std::vector<TDcmElem>& list, uint32_t tag) {
  for (const TDcmElem& e : list)
    if (e.ElemLevel == 0 && e.Tag == tag) return TrimBlanks(ElemValueToStr(e));
  return "(none)";
}

// Without an orientation, Patient Orientation turns and mirrors with the pixels, and the
// spacings and aspect ratio are exchanged on a quarter turn.
TEST(PlaceGeometry, PatientOrientationAndSpacingsFollowThePixels) {
  const struct {
    const char* name;
    std::function<void(PixelPlacement&)> change;
    const char* orientation;
    const char* spacing;
  } cases[] = {
      {"FlipH", [](PixelPlacement& p) { p.flipH(5); }, "R\\F", "0.5\\0.8"},
      {"FlipV", [](PixelPlacement& p) { p.flipV(4); }, "L\\H", "0.5\\0.8"},
      {"CW90", [](PixelPlacement& p) { p.turnCW90(4); }, "H\\L", "0.8\\0.5"},
      {"CCW90", [](PixelPlacement& p) { p.turnCCW90(5); }, "F\\R", "0.8\\0.5"},
      {"CW180", [](PixelPlacement& p) { p.turn180(5, 4); }, "R\\H", "0.5\\0.8"},
  };
  // Each case builds a fresh list and a fresh placement, so one transform's rewrite never carries
  // into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TDcmElem> list{
        textElem(0x00181164, "DS", "0.5\\0.8"), textElem(0x00200020, "CS", "L\\F"),
        textElem(0x00280030, "DS", "0.5\\0.8"), textElem(0x00280034, "IS", "5\\8")};
    PixelPlacement p;
    c.change(p);
    PlaceGeometry(list, p);
    EXPECT_EQ(valueOf(list, 0x00200020), c.orientation);
    EXPECT_EQ(valueOf(list, 0x00280030), c.spacing);
    EXPECT_EQ(valueOf(list, 0x00181164), c.spacing);
    // The IS pair 5\8 is expected to swap exactly when the spacings swap, which the cases mark by
    // giving "0.8\\0.5" as the spacing.
    EXPECT_EQ(valueOf(list, 0x00280034), std::string(c.spacing) == "0.5\\0.8" ? "5\\8" : "8\\5");
  }
}

// What cannot be turned with the pixels refuses the save, naming it.
TEST(PlaceGeometry, WhatCannotFollowThePixelsIsRefused) {
  const TDcmElem iop = textElem(0x00200037, "DS", "1\\0\\0\\0\\1\\0");
  const TDcmElem ipp = textElem(0x00200032, "DS", "0\\0\\0");
  const struct {
    const char* name;
    std::vector<TDcmElem> list;
    const char* reason;
  } cases[] = {
      {"position without orientation", {ipp}, "without Image Orientation"},
      {"position without spacing", {ipp, iop}, "without Pixel Spacing"},
      {"orientation in functional groups",
       {TDcmElem{0x52009229, "SQ", -1, {}, 0, 0}, TDcmElem{0xFFFEE000, "", -1, {}, 1, 0},
        textElem(0x00200037, "DS", "1\\0\\0\\0\\1\\0", 2)},
       "inside a sequence"},
      {"overlay", {textElem(0x60003000, "OW", "ab")}, "overlay"},
      {"orientation of five numbers", {textElem(0x00200037, "DS", "1\\0\\0\\0\\1")}, "six numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TDcmElem> list = c.list;
    PixelPlacement p;
    // A horizontal flip makes the placement differ from the default, so PlaceGeometry has to move
    // the geometry with the pixels, and each case's list must make it refuse.
    p.flipH(5);
    try {
      PlaceGeometry(list, p);
      ADD_FAILURE() << "not refused";
    } catch (const SaveError& e) {
      // Only the named cause is searched for in the message, so wording around it can change
      // without breaking the test.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // Unturned pixels keep whatever geometry the data set has.
    list = c.list;
    // The refused call may have changed the list before throwing, which is why it is copied afresh
    // from the case just above.
    EXPECT_NO_THROW(PlaceGeometry(list, PixelPlacement{}));
  }
}

}  // namespace
}  // namespace velmora::dicom
