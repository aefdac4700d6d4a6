// Saves of turned and mirrored images against numpy and DCMTK: pydicom reads each saved file and
// numpy finds every pixel at the patient position its source pixel had; dcmdump accepts them.

#include <gtest/gtest.h>

#include <vector>

#include "geometry_fixture.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "viewer/core/dicom_save.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"

namespace velmora::viewer::testing {
namespace {

using velmora::test::quoted;
using velmora::test::runTool;

// Each operation list is applied to a freshly loaded copy, saved under four transfer syntax
// indices, and each file must pass dcmdump; all saved paths then go to one Python run together
// with the source.
TEST(DicomSavePeer, TurnedAndMirroredSavesKeepEveryPixelWhereItWas) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
  using Op = void (*)(SorvaneController&);
  const struct {
    const char* name;
    std::vector<Op> ops;
  } cases[] = {
      {"fliph", {FlipH}},
      {"flipv", {FlipV}},
      {"cw90", {CW90}},
      {"ccw90", {CCW90}},
      {"cw180", {CW180}},
      {"cw90_fliph", {CW90, FlipH}},
      {"flipv_ccw90", {FlipV, CCW90}},
  };
  const std::string source = scratch.write("source.dcm", geometryFile());
  std::string saved;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // Reloading for each case keeps the operations of earlier cases from adding up.
    ASSERT_TRUE(loadFromFile(c, source, 0).succeeded());
    for (Op op : t.ops) op(c);
    for (int target : {1, 2, 3, 522}) {
      const std::string out =
          scratch.path(std::string(t.name) + "_" + std::to_string(target) + ".dcm");
      dicom::SaveAsDicomArgs args;
      args.TranSynIndex = target;
      const ViewerResult result = SaveAsDicom(c, out, args);
      ASSERT_TRUE(result.succeeded()) << result.reason();
      const velmora::test::ToolRun dump = runTool("dcmdump +fo -q " + quoted(out));
      EXPECT_EQ(dump.exitCode, 0) << dump.out;
      // Paths are quoted and joined with spaces to form the script's argument list.
      saved += " " + quoted(out);
    }
  }
  const velmora::test::ToolRun check =
      runTool("/usr/bin/python3 " VIEWER_CORE_TEST_DIR "/saved_geometry_check.py " +
              quoted(source) + saved);
  EXPECT_EQ(check.exitCode, 0) << check.out;
  // The script's report is printed so it appears in the test output.
  std::printf("%s", check.out.c_str());
}

}  // namespace
}  // namespace velmora::viewer::testing
