/*
 * Checks that SaveAsDicom after flips, quarter turns and inversion writes data sets whose
 * geometry, SOP Instance UID and Image Type agree with what was done to the pixels, that a save it
 * cannot place is refused without a file, and that overlay planes survive. Geometry reads Image
 * Position, Image Orientation and Pixel Spacing from top-level elements and maps a pixel centre to
 * patient coordinates. Each saved file is reloaded into a second controller, back, while c still
 * holds the transformed image. Pixel values of the geometry fixture identify their source pixel,
 * so each saved pixel can be traced to where it came from.
 */
#include "viewer/core/dicom_save.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "dicom/core/dcmelemfun.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/tests/support/sample_overlay_file.h"
#include "geometry_fixture.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"

namespace velmora::viewer::testing {
namespace {

using Vec = std::array<double, 3>;

// Only top-level elements (ElemLevel 0) count; an absent tag gives "(none)", which matches no
// expected value.
std::string topText(const dicom::TDcmDataSet& ds, uint32_t tag) {
  for (const dicom::TDcmElem& e : ds.ElemList)
    if (e.ElemLevel == 0 && e.Tag == tag) return dicom::TrimBlanks(dicom::ElemValueToStr(e));
  return "(none)";
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  // Each backslash-separated value is parsed and dereferenced, so every value must be a valid
  // decimal.
  for (std::string v; std::getline(in, v, '\\');) out.push_back(*dicom::ParseDecimalString(v));
  return out;
}

// Where the centre of pixel (column, row) lies in the patient, by the data set's geometry.
struct Geometry {
  Vec position, rowDirection, columnDirection;
  double rowSpacing = 0, columnSpacing = 0;

  // at() throws when a tag has fewer values than the 3, 6 or 2 read here.
  explicit Geometry(const dicom::TDcmDataSet& ds) {
    const auto ipp = numbers(topText(ds, 0x00200032));
    const auto iop = numbers(topText(ds, 0x00200037));
    const auto spacing = numbers(topText(ds, 0x00280030));
    for (int i = 0; i < 3; ++i) {
      position[i] = ipp.at(i);
      rowDirection[i] = iop.at(i);
      columnDirection[i] = iop.at(3 + i);
    }
    // Pixel Spacing gives the distance between rows first and between columns second.
    rowSpacing = spacing.at(0);
    columnSpacing = spacing.at(1);
  }
  // Column steps go along the row direction by the column spacing: with spacing 0.5\0.8, column 2
  // lies 1.6 along the row direction from the position.
  Vec at(int column, int row) const {
    Vec p;
    for (int i = 0; i < 3; ++i) {
      p[i] = position[i] + column * columnSpacing * rowDirection[i] +
             row * rowSpacing * columnDirection[i];
    }
    return p;
  }
};

class SaveAfterTransforms : public ::testing::Test {
 protected:
  void load(SorvaneController& into, const std::string& path) {
    // A failed ASSERT here returns only from load; the calling test goes on.
    ASSERT_TRUE(loadFromFile(into, path, 0).succeeded());
  }

  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
  FixedViewHost backHost{{40, 30}};
  // A second controller reads the saved file while c keeps the transformed image.
  SorvaneController back{backHost};
};

using Op = void (*)(SorvaneController&);

// Every saved pixel lies where its source pixel (the one with its value) lay, in a new derived
// instance; a quarter turn exchanges the spacings.
TEST_F(SaveAfterTransforms, GeometryFollowsThePixels) {
  const struct {
    const char* name;
    std::vector<Op> ops;
  } cases[] = {
      {"FlipH", {FlipH}},
      {"FlipV", {FlipV}},
      {"CW180", {CW180}},
      {"CW90", {CW90}},
      {"CCW90", {CCW90}},
      {"CW90 FlipH", {CW90, FlipH}},
      {"FlipV CCW90 CW90 CW90", {FlipV, CCW90, CW90, CW90}},
      {"CW90 CW90 CW90 CW90", {CW90, CW90, CW90, CW90}},
  };
  const std::string source = scratch.write("source.dcm", geometryFile());
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    load(c, source);
    const Geometry before(*c.image.Core.DataSet);
    for (Op op : t.ops) op(c);
    const std::string out = scratch.path("saved.dcm");
    const ViewerResult saved = SaveAsDicom(c, out, dicom::SaveAsDicomArgs{});
    ASSERT_TRUE(saved.succeeded()) << saved.reason();
    load(back, out);
    const dicom::TDcmDataSet& ds = *back.image.Core.DataSet;
    const Geometry after(ds);
    const auto& f = back.image.Fields;
    const auto& frame = back.image.Core.FrameList.at(0);
    for (int row = 0; row < f.Rows; ++row) {
      for (int column = 0; column < f.Columns; ++column) {
        // Samples are 16-bit little endian, two bytes per pixel in row-major order.
        const size_t i = 2 * (size_t(row) * f.Columns + column);
        const int value = frame[i] | frame[i + 1] << 8;
        // Value 1 is source pixel (0, 0) and value kGeometryColumns + 1 is (0, 1).
        const int sourceColumn = (value - 1) % kGeometryColumns;
        const int sourceRow = (value - 1) / kGeometryColumns;
        const Vec want = before.at(sourceColumn, sourceRow);
        const Vec got = after.at(column, row);
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(got[k], want[k], 1e-6) << column << "," << row << " value " << value;
      }
    }
    // Four quarter turns bring the pixels back, so that save keeps the source UID and ORIGINAL;
    // every other list gives a new UID and DERIVED.
    const bool identity = std::string(t.name) == "CW90 CW90 CW90 CW90";
    EXPECT_EQ(topText(ds, 0x00080018) == kGeometrySourceUID, identity);
    EXPECT_EQ(topText(ds, 0x00080008),
              identity ? "ORIGINAL\\PRIMARY\\AXIAL" : "DERIVED\\PRIMARY\\AXIAL");
    // The spacings are expected swapped when the row count differs from the source's, that is
    // after an odd number of quarter turns.
    EXPECT_EQ(topText(ds, 0x00280030), f.Rows == kGeometryRows ? "0.5\\0.8" : "0.8\\0.5");
  }
}

// Invert keeps the geometry but makes a new derived instance; a position that cannot be moved
// with the pixels (no orientation) refuses the save of a flipped image and writes nothing.
TEST_F(SaveAfterTransforms, InvertIsDerivedAndUnplaceableGeometryIsRefused) {
  load(c, scratch.write("source.dcm", geometryFile()));
  Invert(c);
  const std::string out = scratch.path("inverted.dcm");
  ASSERT_TRUE(SaveAsDicom(c, out, dicom::SaveAsDicomArgs{}).succeeded());
  load(back, out);
  const dicom::TDcmDataSet& ds = *back.image.Core.DataSet;
  EXPECT_NE(topText(ds, 0x00080018), kGeometrySourceUID);
  EXPECT_EQ(topText(ds, 0x00080008), "DERIVED\\PRIMARY\\AXIAL");
  // Inverting changes only values, so position and orientation are written as they were.
  EXPECT_EQ(topText(ds, 0x00200032), "-100.5\\20.25\\30");
  EXPECT_EQ(topText(ds, 0x00200037), "0.8\\0.6\\0\\0\\0\\-1");

  load(c, scratch.write("no_orientation.dcm", geometryFile(false)));
  FlipH(c);
  const std::string refused = scratch.path("refused.dcm");
  const ViewerResult result = SaveAsDicom(c, refused, dicom::SaveAsDicomArgs{});
  EXPECT_FALSE(result.succeeded());
  EXPECT_NE(result.reason().find("Image Position (Patient) without Image Orientation"),
            std::string::npos)
      << result.reason();
  // A refused save leaves no file at that path.
  EXPECT_FALSE(std::filesystem::exists(refused));
  // Untouched, the same file saves as the same instance.
  load(c, scratch.write("no_orientation.dcm", geometryFile(false)));
  ASSERT_TRUE(SaveAsDicom(c, refused, dicom::SaveAsDicomArgs{}).succeeded());
  load(back, refused);
  EXPECT_EQ(topText(*back.image.Core.DataSet, 0x00080018), kGeometrySourceUID);
}

// Overlay planes in the samples' unused bits show again on the frames of every save, turned
// with the picture: kept in the samples (native, RLE) or written as planes of their own when
// the samples keep only the stored value (lossy JPEG).
TEST_F(SaveAfterTransforms, OverlaysInSampleBitsShowAgainAfterEverySave) {
  const struct {
    const char* name;
    int target;
    bool currentFrame;
    std::vector<Op> ops;
  } cases[] = {
      {"explicit", 2, false, {}},
      {"rle", 522, false, {}},
      {"jpeg", 5, false, {}},
      {"jpeg current frame", 5, true, {}},
      {"explicit turned", 2, false, {CW90}},
      {"jpeg turned", 5, false, {CW90}},
      {"jpeg flipped", 5, true, {FlipV}},
  };
  // The overlay sample file has three frames, each with its own mask in the samples' unused bits.
  const std::string source = scratch.write(
      "overlays.dcm", dicom::testing::sampleOverlayFile(dicom::testing::Enc::ExplicitLE, 3));
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    load(c, source);
    ASSERT_TRUE(showFrame(c, 2, 0).succeeded());
    for (Op op : t.ops) op(c);
    // Masks are taken after the operations, so the expectation is already turned or flipped.
    dicom::FrameBuffers expected = c.image.Presentation.overlayMasks;
    ASSERT_EQ(expected.size(), 3u);
    // A current-frame save keeps only the second mask.
    if (t.currentFrame) expected = {expected[1]};
    dicom::SaveAsDicomArgs args;
    args.TranSynIndex = t.target;
    args.IsCurrentFrame = t.currentFrame;
    const std::string out = scratch.path("saved.dcm");
    const ViewerResult saved = SaveAsDicom(c, out, args);
    ASSERT_TRUE(saved.succeeded()) << saved.reason();
    load(back, out);
    EXPECT_EQ(back.image.Presentation.overlayMasks, expected);
  }
}

}  // namespace
}  // namespace velmora::viewer::testing
