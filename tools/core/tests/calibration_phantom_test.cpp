// A length drawn across a phantom that pydicom writes with Pixel Spacing 0.5\0.7 (rows 0.5 mm
// apart, columns 0.7 mm wide) reads the analytic length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "dicom/core/dcm_core_state.h"
#include "dicom/io/dcm_reader.h"
#include "temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace velmora::tools {
namespace {

// Writes a 64-row, 80-column CT image to the path given as its first argument. The pixels are all
// zero, 12 bits stored in 16, and Pixel Spacing is [0.5, 0.7]; only the spacing matters to the
// length.
constexpr const char* kPhantomScript = R"(
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = "CT"
ds.Rows, ds.Columns = 64, 80
ds.PixelSpacing = [0.5, 0.7]
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.PixelData = np.zeros((64, 80), dtype=np.uint16).tobytes()
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
)";

class CalibrationPhantom : public ToolFixture {};

TEST_F(CalibrationPhantom, LengthAcrossAKnownPixelSpacing) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/python3");
  const velmora::platform::test::TempDir scratch;
  const std::filesystem::path& dir = scratch.path();
  const std::string script = (dir / "phantom.py").string();
  const std::string file = (dir / "phantom.dcm").string();
  {
    // The script goes to the scratch directory so that python3 can run it from a file.
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kPhantomScript, f);
    std::fclose(f);
  }
  // A non-zero exit fails the test and prints the tool's output.
  const test::ToolRun run =
      test::runTool("/usr/bin/python3 " + test::quoted(script) + " " + test::quoted(file));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  dicom::DcmCoreState state;
  ASSERT_EQ(dicom::LoadDicomFile(file, state), 0);
  ASSERT_NE(state.DataSet, nullptr);
  // 0 means the Pixel Spacing element was read and the tool is now calibrated.
  ASSERT_EQ(tool.LoadCalibration(state.DataSet.get()), 0);

  // Zoom 2 with the view shifted: paint-box points land on fractional image points.
  map = {3.25, 1.5, 10, 20, 2.0};
  view = {10, 20, 160, 128};
  struct Case {
    Point from, to;
  } cases[] = {
      {{21, 31}, {101, 71}}, {{15, 25}, {160, 140}}, {{100, 30}, {30, 130}}, {{40, 40}, {40, 120}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
    // Each case starts from an empty tool, so the first drawn text is this case's label.
    tool.DeleteAllShapes();
    drag(kLengthCode, c.from, c.to);
    ASSERT_EQ(tool.CalLenTool.count(), 1);
    // Screen steps divided by the zoom give image pixels. In the first case dx = 80/2 = 40 and dy
    // = 40/2 = 20, so the length is sqrt(28² + 10²) ≈ 29.73 mm.
    const double dx = (c.to.x - c.from.x) / map.Zoom;
    const double dy = (c.to.y - c.from.y) / map.Zoom;
    const double analytic = std::sqrt((dx * 0.7) * (dx * 0.7) + (dy * 0.5) * (dy * 0.5));
    canvas.calls.clear();
    tool.DrawShapes(canvas, map);
    // A calibrated label ends in "mm", and stod reads the number in front of it.
    const std::string label = canvas.texts().at(0);
    ASSERT_EQ(label.substr(label.size() - 2), "mm");
    // The label has two decimals, so it can differ from the exact value by at most 0.005, which is
    // within the 0.01 allowed.
    EXPECT_NEAR(std::stod(label), analytic, 0.01) << label;
  }
}

}  // namespace
}  // namespace velmora::tools
