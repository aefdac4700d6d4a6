// Peer check over files whose pixel values mean more than their stored samples, made by pydicom
// (viewer/core/tests/value_layouts_reference.py): an enhanced CT whose frames take their rescale
// and window from the functional groups (per frame over shared), a Modality LUT with a first
// mapped value and clamping (over 16-bit and 8-bit samples, signed ones, MONOCHROME1, also after
// Invert), signed bytes with and without a window of the file, a CT and RGB (also planar) and YBR
// colour after Invert. Frame by frame: the value under the mouse, the minimum and maximum, the
// histogram, the rectangle's mean and deviation and the default window against pydicom and numpy;
// the picture against DCMTK's dcmj2pnm at the viewer's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "loader_fixtures.h"
#include "pnm_file.h"
#include "reference_lines.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "tools/core/region_stats.h"
#include "viewer/core/dicom_save.h"
#include "viewer/core/export_members.h"
#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"
#include "viewer/core/mouse_modes.h"
#include "viewer/core/pointer_events.h"
#include "viewer/core/region_members.h"
#include "viewer/core/window_palette.h"

namespace velmora::viewer::testing {
namespace {

using velmora::test::haveTool;
using velmora::test::quoted;
using velmora::test::runTool;

constexpr int kColumns = 12;
constexpr int kRows = 10;
const ImageRect kRect{1, 1, 9, 7};
const int kPoints[][2] = {{0, 0}, {3, 2}, {11, 9}, {5, 1}, {2, 7}};

struct ValueLayout {
  const char* name;
  const char* kind;  // the fixture value_layouts_reference.py makes
  int frames;
  bool invert;       // the values are read after Invert
  bool picture;      // compare the picture with dcmj2pnm
  const char* unit;  // what the statistics texts end with
  // The default window (stored units) of a file that gives none; NaN: not checked here.
  double width = NAN;
  double center = NAN;
};

const ValueLayout kLayouts[] = {
    {"enhanced_ct_per_frame_groups", "enhanced_ct", 3, false, true, " HU"},
    {"modality_lut", "modality_lut", 1, false, true, " "},
    {"modality_lut8", "modality_lut8", 1, false, true, " "},
    {"modality_lut_inverted", "modality_lut", 1, true, false, " "},
    {"modality_lut8_inverted", "modality_lut8", 1, true, false, " "},
    {"signed8_file_window", "signed8", 1, false, true, " "},
    // Over the whole signed range, -128 at the lower edge as 0 is for unsigned bytes.
    {"signed8_no_window", "signed8_plain", 1, false, true, " ", 256.0, -1.0},
    {"ct_inverted", "ct", 1, true, false, " HU"},
    {"enhanced_ct_inverted", "enhanced_ct", 3, true, false, " HU"},
    // Colour shows the grey of the colours before Invert, as gray shows its values.
    {"rgb_inverted", "rgb", 1, true, false, " "},
    {"ybr_full_inverted", "ybr_full", 1, true, false, " "},
    // Tables over signed samples and under MONOCHROME1, planar colour, before and after Invert.
    {"modality_lut_signed", "modality_lut_signed", 1, false, true, " "},
    {"modality_lut_signed_inverted", "modality_lut_signed", 1, true, false, " "},
    {"modality_lut8_signed", "modality_lut8_signed", 1, false, true, " "},
    {"modality_lut8_signed_inverted", "modality_lut8_signed", 1, true, false, " "},
    {"modality_lut_mono1_inverted", "modality_lut_mono1", 1, true, false, " "},
    {"rgb_planar_inverted", "rgb_planar", 1, true, false, " "},
};

void PrintTo(const ValueLayout& layout, std::ostream* os) { *os << layout.name; }

const std::string kScript =
    std::string(VELMORA_SOURCE_DIR) + "/viewer/core/tests/value_layouts_reference.py";

std::map<std::string, std::string> reference(const std::string& file, int frame) {
  return test::referenceLines("/usr/bin/python3 " + quoted(kScript) + " expect " + quoted(file) +
                                  " " + std::to_string(frame),
                              {kRect.Left, kRect.Top, kRect.Right, kRect.Bottom}, kPoints);
}

std::vector<double> numbers(const std::string& text) { return test::listNumbers<double>(text); }

using velmora::test::Pnm;
using velmora::test::readPnm;

// Largest difference between the viewer's picture of `frame` and dcmj2pnm's at the viewer's
// window: stored values without DCMTK's modality transformation (it takes no rescale from the
// functional groups), the table's output through it for a Modality LUT.
int renderDifference(const std::string& file, int frame, bool modalityLut, const ScratchDir& dir) {
  const std::string ours = dir.path("ours.pnm");
  const std::string theirs = dir.path("theirs.pnm");
  const auto render = runTool(std::string(SORVANE_RENDER) + " " + quoted(file) + " " +
                              quoted(ours) + " " + std::to_string(frame));
  EXPECT_EQ(render.exitCode, 0) << render.out;
  double width = 0, center = 0;
  const auto at = render.out.find("window ");
  if (at == std::string::npos) return 256;
  std::sscanf(render.out.c_str() + at, "window %lf %lf", &width, &center);
  char command[256];
  std::snprintf(command, sizeof command, "dcmj2pnm -O %s +F %d +Ww %.17g %.17g ",
                modalityLut ? "+M" : "-M", frame, center, width);
  const auto peer = runTool(command + quoted(file) + " " + quoted(theirs));
  EXPECT_EQ(peer.exitCode, 0) << peer.out;
  Pnm a, b;
  if (!readPnm(ours, a) || !readPnm(theirs, b) || a.bytes.size() != b.bytes.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i)
    worst = std::max(worst, std::abs(int{a.bytes[i]} - int{b.bytes[i]}));
  return worst;
}

class ValueLayoutsPeer : public ::testing::TestWithParam<ValueLayout> {
 protected:
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
  std::vector<std::string> told;  // the control's message boxes
  void SetUp() override {
    c.setMessageHandler([this](const std::string& text) { told.push_back(text); });
  }
  // Makes the fixture `kind` (value_layouts_reference.py) into `file` and loads it.
  void makeAndLoad(const std::string& kind, std::string& file) {
    file = scratch.path(kind + ".dcm");
    const auto made =
        runTool("/usr/bin/python3 " + quoted(kScript) + " make " + kind + " " + test::quoted(file));
    ASSERT_EQ(made.exitCode, 0) << made.out;
    ASSERT_TRUE(loadFromFile(c, file, 0).succeeded());
  }
};

TEST_P(ValueLayoutsPeer, MatchesPydicomNumpyAndDcmtk) {
  if (!haveTool("dcmj2pnm")) VELMORA_SKIP_MISSING("DCMTK's dcmj2pnm not installed");
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  const ValueLayout& layout = GetParam();
  const std::string file = scratch.path(std::string(layout.name) + ".dcm");
  const auto made =
      runTool("/usr/bin/python3 " + quoted(kScript) + " make " + layout.kind + " " + quoted(file));
  ASSERT_EQ(made.exitCode, 0) << made.out;

  ASSERT_TRUE(loadFromFile(c, file, 0).succeeded());
  EXPECT_TRUE(told.empty()) << told.front();
  ASSERT_EQ(c.image.Fields.NumberOfFrames, layout.frames);
  // The stored samples after Invert, in the frame list.
  if (layout.invert) Invert(c);
  for (int frame = 1; frame <= layout.frames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    if (frame > 1) {
      ASSERT_TRUE(showFrame(c, frame, 0).succeeded());
    }
    auto expected = reference(file, frame);
    ASSERT_FALSE(expected["points"].empty());

    // The value under the mouse: the view shows the image at zoom 1, centred.
    const ViewGeometry& g = c.geometry();
    ASSERT_EQ(g.Zoom, 1.0);
    const std::vector<double> want = numbers(expected["points"]);
    for (std::size_t i = 0; i < std::size(kPoints); ++i) {
      const PointerImagePoint p =
          pointerImagePoint(c, g.ViewLeft + kPoints[i][0], g.ViewTop + kPoints[i][1]);
      EXPECT_EQ(p.ImageValue, want[i]) << "value under the mouse at point " << i;
    }

    // The statistics show the values of the picture, also after Invert.
    tools::TBox box;
    box.X1 = kRect.Left;
    box.Y1 = kRect.Top;
    box.X2 = kRect.Right;
    box.Y2 = kRect.Bottom;
    const tools::StatsTexts stats = tools::rectangleStats(box, c.FillGlbParam(), {});
    char mean[64], deviation[64];
    std::snprintf(mean, sizeof mean, "Mean: %s%s", expected["mean"].c_str(), layout.unit);
    std::snprintf(deviation, sizeof deviation, "Std.Dev.: %s%s", expected["stddev"].c_str(),
                  layout.unit);
    EXPECT_EQ(stats.MeanText, mean);
    EXPECT_EQ(stats.StdDevText, deviation);

    if (layout.invert) continue;  // extremes and histogram are of the stored (inverted) samples

    std::int32_t low = 0, high = 0;
    ASSERT_TRUE(GetAreaMinMax(c, kRect, low, high).succeeded());
    EXPECT_EQ(low, std::stol(expected["min"]));
    EXPECT_EQ(high, std::stol(expected["max"]));
    std::vector<std::int32_t> table(65536, 0);
    Histogram h{0, false};
    ASSERT_TRUE(GetHistoGram(c, kRect, table, 1, 65536, h).succeeded());
    const long offset = h.IsSigned ? 32768 : 0;
    std::map<long, long> ours, theirs;
    for (long k = 0; k < 65536; ++k)
      if (table[static_cast<std::size_t>(k)] != 0)
        ours[k - offset] = table[static_cast<std::size_t>(k)];
    std::istringstream bins(expected["histogram"]);
    for (std::string bin; bins >> bin;)
      theirs[std::stol(bin.substr(0, bin.find(':')))] = std::stol(bin.substr(bin.find(':') + 1));
    EXPECT_EQ(ours, theirs) << "histogram";

    // The frame's default window, in stored units: the file's window under the frame's rescale.
    const ImageFields& f = c.image.Fields;
    const std::vector<double> rescale = numbers(expected["rescale"]);
    EXPECT_DOUBLE_EQ(f.RescaleSlope, rescale[0]);
    EXPECT_DOUBLE_EQ(f.RescaleIntercept, rescale[1]);
    if (expected["window"] != "none") {
      const std::vector<double> window = numbers(expected["window"]);
      EXPECT_DOUBLE_EQ(f.WindowWidth, window[0] / rescale[0]);
      EXPECT_DOUBLE_EQ(f.WindowCenter, (window[1] - rescale[1]) / rescale[0]);
    } else if (!std::isnan(layout.width)) {
      EXPECT_EQ(f.WindowWidth, layout.width);
      EXPECT_EQ(f.WindowCenter, layout.center);
    }
    if (layout.picture) {
      EXPECT_LE(renderDifference(file, frame, c.image.Values.lut != nullptr, scratch), 2)
          << "picture";
    }
  }
}

// A save of the shown frame of an enhanced image keeps that frame's per-frame item only, so the
// saved frame reads back with its own rescale and window.
TEST_F(ValueLayoutsPeer, CurrentFrameSaveKeepsThatFramesGroups) {
  if (!haveTool("dcmdump")) VELMORA_SKIP_MISSING("DCMTK's dcmdump not installed");
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  const std::string file = scratch.path("enhanced.dcm");
  ASSERT_EQ(
      runTool("/usr/bin/python3 " + quoted(kScript) + " make enhanced_ct " + quoted(file)).exitCode,
      0);
  ASSERT_TRUE(loadFromFile(c, file, 0).succeeded());
  ASSERT_TRUE(showFrame(c, 2, 0).succeeded());
  const ImageFields shown = c.image.Fields;
  const std::string saved = scratch.path("frame2.dcm");
  dicom::SaveAsDicomArgs args;
  args.IsCurrentFrame = true;
  ASSERT_TRUE(SaveAsDicom(c, saved, args).succeeded());
  const auto dump = runTool("dcmdump +fo -q " + quoted(saved) + " >/dev/null");
  EXPECT_EQ(dump.exitCode, 0) << dump.out;
  EXPECT_TRUE(dump.out.empty()) << dump.out;  // no warning either
  const auto items = runTool(
      "/usr/bin/python3 -c 'import pydicom, sys; ds = pydicom.dcmread(sys.argv[1]); "
      "g = ds.PerFrameFunctionalGroupsSequence; t = g[0].PixelValueTransformationSequence[0]; "
      "print(len(g), float(t.RescaleSlope), float(t.RescaleIntercept), "
      "len(ds.pixel_array.shape))' " +
      quoted(saved));
  EXPECT_EQ(items.out, "1 2.0 -2048.0 2\n");

  ASSERT_TRUE(loadFromFile(c, saved, 0).succeeded());
  EXPECT_EQ(c.image.Fields.RescaleSlope, 2.0);
  EXPECT_EQ(c.image.Fields.RescaleIntercept, -2048.0);
  EXPECT_EQ(c.image.Fields.WindowWidth, shown.WindowWidth);
  EXPECT_EQ(c.image.Fields.WindowCenter, shown.WindowCenter);
}

// A window centre that does not parse is skipped and named; the attributes after it (the rescale)
// are still read, so the values under the mouse stay in HU.
TEST_F(ValueLayoutsPeer, UnreadableWindowLosesOnlyTheWindow) {
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  const std::string good = scratch.path("ct.dcm");
  const std::string bad = scratch.path("bad.dcm");
  for (const auto& [kind, file] : {std::pair{"ct", good}, std::pair{"ct_bad_window", bad}})
    ASSERT_EQ(runTool("/usr/bin/python3 " + quoted(kScript) + " make " + kind + " " + quoted(file))
                  .exitCode,
              0);
  ASSERT_TRUE(loadFromFile(c, bad, 0).succeeded());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(
      told[0],
      "Error in GetCriticalDataElem: Window Center (0028,1050) \"40,5\" cannot be read and is "
      "ignored.");
  EXPECT_EQ(c.image.Fields.RescaleIntercept, -1024.0);
  auto expected = reference(good, 1);
  const std::vector<double> want = numbers(expected["points"]);
  const ViewGeometry& g = c.geometry();
  for (std::size_t i = 0; i < std::size(kPoints); ++i)
    EXPECT_EQ(
        pointerImagePoint(c, g.ViewLeft + kPoints[i][0], g.ViewTop + kPoints[i][1]).ImageValue,
        want[i])
        << "point " << i;
}

// An image windowed in its Modality LUT's output is inverted in those units: the window's centre
// is mirrored over the table's output range, so the picture after Invert is the picture before
// it reversed, and a second Invert gives both back.
TEST_F(ValueLayoutsPeer, InvertOfATableImageReversesThePicture) {
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  for (const char* kind :
       {"modality_lut", "modality_lut8", "modality_lut_signed", "modality_lut_mono1"}) {
    SCOPED_TRACE(kind);
    std::string file;
    ASSERT_NO_FATAL_FAILURE(makeAndLoad(kind, file));
    const std::vector<double> outputs = numbers(reference(file, 1)["lut_range"]);
    ASSERT_EQ(outputs.size(), 2u);
    const WindowWidthCenter before = GetWindowWidthCenter(c);
    const ViewImage shown = renderedFrame(c);
    ASSERT_FALSE(shown.empty());

    Invert(c);
    const WindowWidthCenter inverted = GetWindowWidthCenter(c);
    EXPECT_EQ(inverted.WindowWidth, before.WindowWidth);
    EXPECT_DOUBLE_EQ(inverted.WindowCenter, outputs[0] + outputs[1] - before.WindowCenter);
    const ViewImage reversed = renderedFrame(c);
    ASSERT_EQ(reversed.bytes().size(), shown.bytes().size());
    int worst = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * shown.stride() + x;
        worst = std::max(worst, std::abs(255 - shown.bytes()[at] - reversed.bytes()[at]));
      }
    EXPECT_LE(worst, 1) << "the picture reversed";

    Invert(c);
    EXPECT_EQ(GetWindowWidthCenter(c).WindowWidth, before.WindowWidth);
    EXPECT_EQ(GetWindowWidthCenter(c).WindowCenter, before.WindowCenter);
    const ViewImage again = renderedFrame(c);
    EXPECT_TRUE(std::equal(again.bytes().begin(), again.bytes().end(), shown.bytes().begin(),
                           shown.bytes().end()));
  }
}

// A window taken from an area (SelectBalance, mouse mode 1) of an image windowed in its Modality
// LUT's output spans the outputs of the area's values, also after Invert.
TEST_F(ValueLayoutsPeer, WindowFromAnAreaSpansTheTableOutputs) {
  if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
    VELMORA_SKIP_MISSING("pydicom or numpy not installed");
  for (const char* kind :
       {"modality_lut", "modality_lut8", "modality_lut_signed", "modality_lut8_signed"}) {
    SCOPED_TRACE(kind);
    std::string file;
    ASSERT_NO_FATAL_FAILURE(makeAndLoad(kind, file));
    auto expected = reference(file, 1);
    const std::vector<double> shown = numbers(expected["shown_range"]);
    const std::vector<double> outputs = numbers(expected["lut_range"]);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(outputs.size(), 2u);
    const double width = shown[1] - shown[0];
    // Mouse mode 1: a band dragged over the area with the left button.
    const auto dragBand = [this] {
      putToolIndex(c, 1);
      const ViewGeometry& g = c.geometry();
      PaintBox1MouseDown(c, {g.ViewLeft + kRect.Left, g.ViewTop + kRect.Top, 1});
      const MouseInput end{g.ViewLeft + kRect.Right, g.ViewTop + kRect.Bottom, 0, kNoKeys, true};
      PaintBox1MouseMove(c, end);
      PaintBox1MouseUp(c, {end.X, end.Y, 1}, {});
    };
    for (const double center :
         {shown[0] + width / 2, outputs[0] + outputs[1] - shown[0] - width / 2}) {
      SetWindowWidthCenter(c, 1, 1);
      ASSERT_TRUE(SelectBalance(c, kRect).succeeded());
      EXPECT_EQ(GetWindowWidthCenter(c).WindowWidth, width);
      EXPECT_EQ(GetWindowWidthCenter(c).WindowCenter, center);
      SetWindowWidthCenter(c, 1, 1);
      dragBand();
      EXPECT_EQ(GetWindowWidthCenter(c).WindowWidth, width) << "mouse mode 1";
      EXPECT_EQ(GetWindowWidthCenter(c).WindowCenter, center) << "mouse mode 1";
      // After Invert the picture's outputs are mirrored over the table's output range.
      Invert(c);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ValueLayoutsPeer, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::viewer::testing
