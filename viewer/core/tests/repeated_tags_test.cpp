// A file that gives a top-level tag twice is shown by the tag's first copy, the copy that the
// attribute members describe and that a save keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry_fixture.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/dicom_save.h"
#include "viewer/core/image_loading.h"

namespace velmora::viewer::testing {
namespace {

// Every element and the file's transfer syntax UID use this one encoding, so the two always agree.
constexpr Enc kLe = Enc::ExplicitLE;

Bytes words(std::initializer_list<std::uint16_t> values) {
  Bytes out;
  for (const std::uint16_t v : values) out = cat({out, u16(v)});
  return out;
}

// Builds a sequence with one defined-length item. Its first element holds {count, 0, 8} and its
// second holds the entries, so six entries give {6, 0, 8}.
Bytes voiLutSequence(std::initializer_list<std::uint16_t> entries) {
  const auto count = static_cast<std::uint16_t>(entries.size());
  return definedSeq(kLe, 0x00283010,
                    definedItem(kLe, cat({elem(kLe, 0x00283002, "US", words({count, 0, 8})),
                                          elem(kLe, 0x00283006, "OW", words(entries))})));
}

// One image attribute given once (`first`), twice (`first` then `second`) or by its second copy
// alone, between the elements `before` and `after`.
struct Repeat {
  const char* name;
  ImageSpec spec;
  Bytes before;
  Bytes first;
  Bytes second;
  Bytes after;
};

// In each case the first and second copies produce different pictures, which the test asserts
// before comparing against the file that holds both copies.
std::vector<Repeat> repeats() {
  ImageSpec palette;
  palette.photometric = "PALETTE COLOR";
  // The three descriptors each declare six entries, matching the six words in each channel's data.
  const Bytes descriptors = cat({elem(kLe, 0x00281101, "US", words({6, 0, 16})),
                                 elem(kLe, 0x00281102, "US", words({6, 0, 16})),
                                 elem(kLe, 0x00281103, "US", words({6, 0, 16}))});
  const Bytes green =
      elem(kLe, 0x00281202, "OW", words({0, 0x3000, 0x6000, 0x9000, 0xC000, 0xF000}));
  const Bytes blue =
      elem(kLe, 0x00281203, "OW", words({0xF000, 0xC000, 0x9000, 0x6000, 0x3000, 0}));
  const Bytes red =
      elem(kLe, 0x00281201, "OW", words({0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000}));

  ImageSpec windowed;
  windowed.windowCenter = "2";
  windowed.windowWidth = "4";
  ImageSpec bare;
  const Bytes none;

  const Bytes overlay =
      cat({elem(kLe, 0x60000011, "US", words({3})), elem(kLe, 0x60000050, "SS", words({1, 1})),
           elem(kLe, 0x60000100, "US", words({1})), elem(kLe, 0x60000102, "US", words({0})),
           elem(kLe, 0x60003000, "OW", Bytes{0b00101101, 0})});
  // In the "palette red data" case both red copies follow the descriptors and come before green
  // and blue. In the "palette red descriptor" case only the descriptor repeats ({6, 0, 16} then
  // {6, 3, 16}), and all the data follows it.
  return {
      {"palette red data", palette, descriptors,
       elem(kLe, 0x00281201, "OW", words({0xF000, 0xE000, 0xD000, 0xC000, 0xB000, 0xA000})), red,
       cat({green, blue})},
      {"palette red descriptor", palette, none, elem(kLe, 0x00281101, "US", words({6, 0, 16})),
       elem(kLe, 0x00281101, "US", words({6, 3, 16})),
       cat({elem(kLe, 0x00281102, "US", words({6, 0, 16})),
            elem(kLe, 0x00281103, "US", words({6, 0, 16})), red, green, blue})},
      {"VOI LUT Function", windowed, none, elem(kLe, 0x00281056, "CS", text("SIGMOID")),
       elem(kLe, 0x00281056, "CS", text("LINEAR")), none},
      {"VOI LUT Sequence", bare, none, voiLutSequence({0, 50, 100, 150, 200, 250}),
       voiLutSequence({250, 0, 250, 0, 250, 0}), none},
      {"overlay rows", bare, none, elem(kLe, 0x60000010, "US", words({2})),
       elem(kLe, 0x60000010, "US", words({1})), overlay},
  };
}

// The second controller has its own host, so reloading the saved file shares no state with the
// controller that wrote it.
class RepeatedTags : public ::testing::Test {
 protected:
  // Loads with display mode 0 and returns a copy of the screen bytes. The load check is an EXPECT,
  // so a failed load shows up as a mismatched picture rather than stopping the test.
  std::vector<std::uint8_t> picture(SorvaneController& into, const std::string& path) {
    const ViewerResult loaded = loadFromFile(into, path, 0);
    EXPECT_TRUE(loaded.succeeded()) << loaded.reason();
    const auto bytes = into.view.pixels.screen.bytes();
    return {bytes.begin(), bytes.end()};
  }

  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
  FixedViewHost backHost{{40, 30}};
  SorvaneController back{backHost};
};

TEST_F(RepeatedTags, PictureFollowsTheFirstCopyAsASaveDoes) {
  const Bytes pixels = {0, 1, 2, 3, 4, 5};
  for (const Repeat& r : repeats()) {
    SCOPED_TRACE(r.name);
    // The copies sit between before and after, and Pixel Data always comes last.
    auto file = [&](const std::string& name, const Bytes& copies) {
      return scratch.write(
          name, part10(uidOf(kLe), cat({imageAttributes(kLe, r.spec), r.before, copies, r.after,
                                        elem(kLe, 0x7FE00010, "OB", pixels)})));
    };
    const auto once = picture(c, file("once.dcm", r.first));
    // Without this check, a second copy that rendered the same as the first would make the
    // two-copy comparison prove nothing.
    ASSERT_NE(picture(c, file("second.dcm", r.second)), once) << "the copies must look apart";
    EXPECT_EQ(picture(c, file("twice.dcm", cat({r.first, r.second}))), once);
    // The attribute members describe the first copy.
    const std::uint32_t tag = (std::uint32_t{r.first[1]} << 24) |
                              (std::uint32_t{r.first[0]} << 16) | (std::uint32_t{r.first[3]} << 8) |
                              r.first[2];
    std::u16string vr, syntax;
    std::int32_t length = 0, level = 0;
    ASSERT_GE(c.access.FindByTag(static_cast<std::int32_t>(tag), vr, length, level,
                                 dicom::DataSetAccess::kWholeList),
              0);
    // Sequences are skipped. For other values, the value is the last length bytes of the first
    // copy, because it follows the element header.
    if (vr != u"SQ") {
      std::vector<std::uint8_t> value(static_cast<std::size_t>(length));
      c.access.GetNowData(value, syntax);
      EXPECT_TRUE(std::equal(value.begin(), value.end(), r.first.end() - length));
    }
    const std::string saved = scratch.path("saved.dcm");
    // Saving and then loading into back must give the same picture, which shows the save kept the
    // first copy.
    const ViewerResult result = SaveAsDicom(c, saved, dicom::SaveAsDicomArgs{});
    ASSERT_TRUE(result.succeeded()) << result.reason();
    EXPECT_EQ(picture(back, saved), once);
  }
}

// Pixel Data given twice: the picture is the first copy's, as the attribute members show it and
// dcmj2pnm draws it.
TEST_F(RepeatedTags, PixelDataTwiceShowsTheFirstCopy) {
  ImageSpec spec;
  spec.windowCenter = "128";
  spec.windowWidth = "256";
  const Bytes first = elem(kLe, 0x7FE00010, "OB", {0, 50, 100, 150, 200, 250});
  const Bytes second = elem(kLe, 0x7FE00010, "OB", {250, 200, 150, 100, 50, 0});
  // The copies go directly after the image attributes; nothing else follows them.
  auto file = [&](const std::string& name, const Bytes& copies) {
    return scratch.write(name, part10(uidOf(kLe), cat({imageAttributes(kLe, spec), copies})));
  };
  const auto once = picture(c, file("once.dcm", first));
  ASSERT_NE(picture(c, file("second.dcm", second)), once) << "the copies must look apart";
  EXPECT_EQ(picture(c, file("twice.dcm", cat({first, second}))), once);
  const std::string saved = scratch.path("saved.dcm");
  const ViewerResult result = SaveAsDicom(c, saved, dicom::SaveAsDicomArgs{});
  ASSERT_TRUE(result.succeeded()) << result.reason();
  EXPECT_EQ(picture(back, saved), once);
}

}  // namespace
}  // namespace velmora::viewer::testing
