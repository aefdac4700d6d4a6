// The controller without Qt: the frame switch's display modes, the default meta after every
// reset, the window a load stores, and ClearFrameList / FreeFrameList.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "loader_fixtures.h"
#include "recording_tool_owner.h"
#include "testing/recording_message_sink.h"
#include "tools/core/region_stats.h"
#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"
#include "viewer/core/overlay_text.h"
#include "viewer/core/region_members.h"
#include "viewer/core/window_palette.h"
#include "viewer/core/zoom_control.h"

namespace velmora::viewer::testing {
namespace {

class Controller : public ::testing::Test {
 protected:
  // Every load writes to the same scratch file, image.dcm, replacing the previous contents.
  ViewerResult load(const Bytes& bytes, std::int32_t displayMode = 0) {
    return loadFromFile(c, scratch.write("image.dcm", bytes), displayMode);
  }

  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
};

// Eighteen bytes make three frames of six 8-bit samples. The values 0, 10, ..., 170 make each
// frame's bytes differ.
Bytes threeFrames() {
  ImageSpec s;
  s.frames = "3";
  Bytes pixels(18);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(10 * i);
  return nativeFile(Enc::ExplicitLE, s, pixels);
}

// Modes 0 to 3 are accepted, but only 0 and 1 repaint the screen; 4 and -1 are refused.
TEST_F(Controller, FrameSwitchDisplayModes) {
  struct Case {
    std::int32_t mode;
    bool succeeds;
    bool renders;
  } const cases[] = {{0, true, true},  {1, true, true},   {2, true, false},
                     {3, true, false}, {4, false, false}, {-1, false, false}};
  for (const Case& m : cases) {
    SCOPED_TRACE(m.mode);
    // Reloading before each case starts it on frame 1, so the frame number after the call shows
    // whether the switch took place.
    ASSERT_TRUE(load(threeFrames()));
    const std::vector<std::uint8_t> before(c.view.pixels.screen.bytes().begin(),
                                           c.view.pixels.screen.bytes().end());
    const ViewerResult result = showFrame(c, 3, m.mode);
    EXPECT_EQ(result.succeeded(), m.succeeds);
    // Frames are numbered from 1, so 3 is the last of the three.
    EXPECT_EQ(c.image.CurrentFrame, m.succeeds ? 3 : 1) << "a refused mode changes nothing";
    const bool changed =
        !std::equal(before.begin(), before.end(), c.view.pixels.screen.bytes().begin());
    EXPECT_EQ(changed, m.renders);
  }
}

TEST_F(Controller, EveryResetCreatesTheDefaultFileMeta) {
  // Only the UID is kept; the two flags are filled by the call and then dropped.
  const auto syntax = [this] {
    std::u16string uid;
    bool meta = true, groups = true;
    c.access.GetFileInfo(uid, meta, groups);
    return uid;
  };
  // A new controller, ClearImage and a failed load all leave the same default UID, while a loaded
  // file brings its own.
  EXPECT_EQ(syntax(), u"1.2.840.10008.1.2") << "a new controller";
  ASSERT_TRUE(load(threeFrames()));
  EXPECT_EQ(syntax(), u"1.2.840.10008.1.2.1");
  ClearImage(c);
  EXPECT_EQ(syntax(), u"1.2.840.10008.1.2") << "after ClearImage";
  ASSERT_TRUE(load(threeFrames()));
  // Three bytes are not a readable file; the failed load still resets the meta.
  EXPECT_FALSE(load(Bytes{1, 2, 3}));
  EXPECT_EQ(syntax(), u"1.2.840.10008.1.2") << "after a failed load";
}

// The expected window is in stored values: width / slope and (center - intercept) / slope. Slope 1
// gives (40 + 1024) / 1 = 1064, and slope 0.001 gives 400000 and 1064000. A zero slope falls back
// to the samples 0..5, giving width 5 and center 2.5.
TEST_F(Controller, LoadStoresTheWindowUnclamped) {
  struct Case {
    const char* name;
    const char* slope;
    double width, center;
  } const cases[] = {
      {"slope 1", "1", 400, 1064},
      {"small slope", "0.001", 400000, 1064000},
      {"zero slope: the pixel range", "0", 5, 2.5},
  };
  for (const Case& w : cases) {
    SCOPED_TRACE(w.name);
    ImageSpec s;
    s.bitsAllocated = 16;
    s.bitsStored = 16;
    s.windowCenter = "40";
    s.windowWidth = "400";
    s.intercept = "-1024";
    s.slope = w.slope;
    ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0})));
    const WindowWidthCenter window = GetWindowWidthCenter(c);
    EXPECT_DOUBLE_EQ(window.WindowWidth, w.width);
    EXPECT_DOUBLE_EQ(window.WindowCenter, w.center);
  }
}

// Region statistics, the histogram and the area's range read the values the display shows:
// bits outside the stored value (overlays kept above it in old files) do not count.
TEST_F(Controller, RegionMeasuresReadTheStoredValueOnly) {
  // With four columns, the overlay bits land on the four samples of the first row: 0x8000 sits
  // above 12 stored bits, and 0xC0 sits above 6. The means are 3600 / 8 = 450 and 230 / 8 = 28.75,
  // which shows the overlay bits are ignored.
  struct Case {
    const char* name;
    std::uint16_t bitsAllocated, bitsStored;
    std::uint16_t overlay;  // set on the first row's samples
    std::vector<int> values;
    const char* mean;
  } const cases[] = {
      {"16 bits, 12 stored",
       16,
       12,
       0x8000,
       {100, 200, 300, 400, 500, 600, 700, 800},
       "Mean: 450.00 "},
      {"8 bits, 6 stored", 8, 6, 0xC0, {10, 20, 30, 40, 50, 60, 5, 15}, "Mean: 28.75 "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ImageSpec s;
    s.columns = 4;
    s.bitsAllocated = k.bitsAllocated;
    s.bitsStored = k.bitsStored;
    Bytes pixels;
    for (std::size_t i = 0; i < k.values.size(); ++i) {
      const int raw = k.values[i] | (i < 4 ? k.overlay : 0);
      pixels.push_back(static_cast<std::uint8_t>(raw & 0xFF));
      if (k.bitsAllocated == 16) pixels.push_back(static_cast<std::uint8_t>(raw >> 8));
    }
    ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, pixels)));
    const ImageRect whole{0, 0, 3, 1};
    const int smallest = *std::min_element(k.values.begin(), k.values.end());
    const int largest = *std::max_element(k.values.begin(), k.values.end());

    tools::TBox box;
    box.X2 = 3, box.Y2 = 1;
    EXPECT_EQ(tools::rectangleStats(box, c.FillGlbParam(), {}).MeanText, k.mean);
    std::vector<std::int32_t> table(65536, 0);
    Histogram histogram;
    ASSERT_TRUE(GetHistoGram(c, whole, table, 1, 65536, histogram));
    // All eight samples fall in the cells below 2^bitsStored, so no sample was counted with its
    // overlay bits.
    EXPECT_EQ(std::accumulate(table.begin(), table.begin() + (1 << k.bitsStored), 0), 8);
    EXPECT_EQ(table[static_cast<std::size_t>(largest)], 1);
    std::int32_t min = -1, max = -1;
    ASSERT_TRUE(GetAreaMinMax(c, whole, min, max));
    EXPECT_EQ(min, smallest);
    EXPECT_EQ(max, largest);
  }
}

// Before a load, zooming, fitting and the frame number all fail. After a load, a zoom of 0 is
// still refused, while 0.00001 with mode 1 is accepted and comes out as 0.0001.
TEST_F(Controller, ZoomMembersFailWithoutAnImage) {
  EXPECT_FALSE(ZoomSetEx(c, 2.0, 0));
  EXPECT_FALSE(SetFitEx(c, 1, 0));
  EXPECT_FALSE(nowFrameNum(c));
  ASSERT_TRUE(load(threeFrames()));
  EXPECT_EQ(nowFrameNum(c).value(), 1);
  EXPECT_FALSE(ZoomSetEx(c, 0.0, 0));
  EXPECT_TRUE(ZoomSetEx(c, 0.00001, 1));
  EXPECT_DOUBLE_EQ(c.geometry().Zoom, 0.0001);
}

// ClearFrameList empties the frames and leaves Pixels null. FreeFrameList also releases the
// capacity and leaves no valid current frame.
TEST_F(Controller, FrameListClearAndFree) {
  ASSERT_TRUE(load(threeFrames()));
  ASSERT_EQ(c.image.frameCount(), 3);
  ClearFrameList(c.image);
  EXPECT_EQ(c.image.frameCount(), 0);
  EXPECT_EQ(c.image.Pixels(), nullptr);
  ASSERT_TRUE(load(threeFrames()));
  FreeFrameList(c.image);
  EXPECT_EQ(c.image.frameCount(), 0);
  EXPECT_EQ(c.image.Core.FrameList.capacity(), 0u);
  EXPECT_FALSE(c.currentFrame().valid());
}

}  // namespace
}  // namespace velmora::viewer::testing

namespace velmora::viewer::testing {
namespace {

// The transform members on the controller: frames, window, geometry and the shapes' turn.
class Transforms : public Controller {
 protected:
  // Tool calls reach the RecordingToolOwner, which stores each one as a line of text.
  Transforms() { c.attachToolOwner(&tools); }
  RecordingToolOwner tools;
};

// Each shape call carries the columns and rows from before the turn: "3 2" for the first turn and
// "2 3" for the turn back. Turning [1 2 3; 4 5 6] clockwise gives [4 1; 5 2; 6 3].
TEST_F(Transforms, QuarterTurnsTurnShapesWithTheSizeBeforeTheTurn) {
  ImageSpec s;  // 2 rows x 3 columns
  s.frames = "2";
  ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
  tools.calls.clear();
  CW90(c);
  EXPECT_EQ(tools.calls, std::vector<std::string>{"RotateShapesCW90 3 2"});
  EXPECT_EQ(c.image.Fields.Columns, 2);
  EXPECT_EQ(c.image.Fields.Rows, 3);
  EXPECT_EQ(c.image.Core.FrameList[0], (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(c.image.Core.FrameList[1], (std::vector<std::uint8_t>{10, 7, 11, 8, 12, 9}));
  CCW90(c);
  EXPECT_EQ(c.image.Core.FrameList[0], (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  // A horizontal flip, a vertical flip and a half turn together bring the frames back to where
  // they started.
  FlipH(c);
  FlipV(c);
  CW180(c);
  EXPECT_EQ(c.image.Core.FrameList[1], (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(tools.calls, (std::vector<std::string>{"RotateShapesCW90 3 2", "RotateShapesCCW90 2 3",
                                                   "FlipShapesH 3 2", "FlipShapesV 3 2",
                                                   "RotateShapes180 3 2"}));
}

// With 12 stored bits, Invert maps v to 4095 - v on every frame. The center 1000 becomes 3095, the
// width is unchanged, and a second call restores both.
TEST_F(Transforms, InvertMovesTheWindowOncePerCall) {
  ImageSpec s;
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.frames = "3";
  s.windowCenter = "1000";
  s.windowWidth = "200";
  Bytes pixels(36, 0);
  ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, pixels)));
  Invert(c);
  EXPECT_EQ(GetWindowWidthCenter(c).WindowCenter, 3095);
  EXPECT_EQ(GetWindowWidthCenter(c).WindowWidth, 200);
  for (const auto& frame : c.image.Core.FrameList) EXPECT_EQ(frame[0] | (frame[1] << 8), 4095);
  Invert(c);
  EXPECT_EQ(GetWindowWidthCenter(c).WindowCenter, 1000);
  EXPECT_EQ(c.image.Core.FrameList[2], std::vector<std::uint8_t>(12, 0));
  // Invert may leave no call at all, or a calibration load as the last call, but no call on the
  // shapes.
  EXPECT_TRUE(tools.calls.empty() || tools.calls.back().rfind("LoadCalibration", 0) == 0)
      << "Invert does not touch the shapes";
}

// Inverting the lowest signed value leaves a sample whose bits above the stored value no longer
// copy its sign: every frame then shows the stored value alone (as DCMTK reads the saved file),
// whether it was shown before the inversion or not.
TEST_F(Transforms, InvertedFramesShowTheirStoredValueAlike) {
  ImageSpec s;  // 2 rows x 3 columns
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.pixelRepresentation = 1;
  s.frames = "2";
  Bytes pixels;
  for (int frame = 0; frame < 2; ++frame) {
    for (const int value : {-2048, -100, 0, 100, 2047, -1}) {
      pixels.push_back(static_cast<std::uint8_t>(value & 0xFF));
      pixels.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
  }
  ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, pixels)));
  ASSERT_EQ(c.image.CurrentFrame, 1);  // shown before the inversion
  Invert(c);
  // Inverting negates the stored value, so -100 becomes 100 and 2047 becomes -2047. -2048 gives
  // 2048, which does not fit in 12 bits and reads back as -2048.
  const std::int32_t expected[] = {-2048, 100, 0, -100, -2047, 1};
  // Frame 1 was shown before the inversion and frame 2 was not; going back to frame 1 checks that
  // switching frames keeps the same values.
  for (const std::int32_t frame : {1, 2, 1}) {
    ASSERT_TRUE(showFrame(c, frame, 0));
    for (int x = 0; x < 6; ++x) {
      // Slope 1 and intercept 0 return the stored value itself; x % 3 is the column and x / 3 the
      // row.
      EXPECT_EQ(imageValueAt(c.currentFrame(), x % 3, x / 3, 1.0, 0.0), expected[x])
          << "frame " << frame << " sample " << x;
    }
  }
}

TEST_F(Transforms, NothingWithoutAnImage) {
  CW90(c);
  Invert(c);
  FlipH(c);
  EXPECT_TRUE(tools.calls.empty());
  EXPECT_EQ(host.paints, 0);
}

}  // namespace
}  // namespace velmora::viewer::testing

namespace velmora::viewer::testing {
namespace {

TEST_F(Controller, OverlayTexts) {
  ImageSpec s;
  s.frames = "120";
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.modality = "CT";
  s.windowCenter = "40";
  s.windowWidth = "400";
  s.intercept = "-1024";
  s.slope = "1";
  // Each 16-bit frame holds six samples in 3 columns by 2 rows, and there are 120 frames; frame 7
  // is shown with three digits, as "007".
  ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, s, Bytes(2 * 6 * 120, 0))));
  ASSERT_TRUE(showFrame(c, 7, 0));
  ScreenTextLines t = overlayTexts(c);
  EXPECT_EQ(t.topLeft[1], u"Ex: ");
  EXPECT_EQ(t.topLeft[2], u"Se: 0");
  EXPECT_EQ(t.topLeft[5], u"3 x 2");
  EXPECT_EQ(t.topLeft[6], u"Frm: 007/120");
  EXPECT_EQ(t.topRight[1], u"Doe^John");
  EXPECT_EQ(t.window, u"W = 400  L = 40");
  EXPECT_EQ(t.modalityLines,
            (std::vector<std::u16string>{u"KV  0", u"mA  0", u"0.00s", u"Tilt: 0.00"}));

  // The changes pile up, because the image is not reset between cases. An exposure of 1500 ms is
  // shown as 1.50 seconds, and the MR TR and TE values round to 500 and 21.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::u16string> lines;
  } const cases[] = {
      {"exposure in milliseconds",
       [&] { c.image.CTInfo.ExposureTime = u"1500"; },
       {u"KV  0", u"mA  0", u"1.50s", u"Tilt: 0.00"}},
      {"a value that is not a number ends the block",
       [&] { c.image.CTInfo.XRayTubeCurrent = u"x"; },
       {u"KV  0"}},
      {"MR",
       [&] {
         c.image.Texts.Modality = u"MR";
         c.image.MRInfo = {u"SE", u"500.4", u"20.6", u"Body"};
       },
       {u"SE", u"TR:  500", u"TE:  21", u"Body"}},
      {"neither", [&] { c.image.Texts.Modality = u"OT"; }, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.change();
    EXPECT_EQ(overlayTexts(c).modalityLines, k.lines);
  }

  // Only the first seven characters are checked: a width of 255.9 shows as 255. A blank series
  // number and an empty instance number leave the label bare.
  c.image.Fields.WindowWidth = 255.9;
  c.image.Texts.SeriesNumber = u" ";
  c.image.Texts.InstanceNumber = u"";
  t = overlayTexts(c);
  EXPECT_EQ(t.window.substr(0, 7), u"W = 255");
  EXPECT_EQ(t.topLeft[2], u"Se: ");
  EXPECT_EQ(t.topLeft[3], u"Im: ");
}

// Native pixel data shorter than the attributes say: what is there is shown, and the control's
// message handler is told.
TEST_F(Controller, ShortPixelDataIsShownAndTold) {
  // Collects each message the controller sends, so every case can count them.
  std::vector<std::string> told;
  c.setMessageHandler([&](const std::string& text) { told.push_back(text); });
  ImageSpec tenFrames;
  tenFrames.frames = "10";
  struct Case {
    const char* name;
    ImageSpec spec;
    std::size_t pixelBytes;
    int frames;
    const char* says;  // nullptr: nothing told
  } const cases[] = {
      {"3 of 10 frames", tenFrames, 18, 3, "3 of 10 frames"},
      {"the last frame's tail missing", ImageSpec{}, 4, 1, "1 of 1 frames"},
      {"whole", ImageSpec{}, 6, 1, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    told.clear();
    Bytes pixels(k.pixelBytes, 9);
    ASSERT_TRUE(load(nativeFile(Enc::ExplicitLE, k.spec, pixels)));
    EXPECT_EQ(c.image.Fields.NumberOfFrames, k.frames);
    EXPECT_EQ(c.image.frameCount(), k.frames);
    if (!k.says) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    // The single message must give both the reason and the counts.
    EXPECT_NE(told[0].find("shorter than the image attributes say"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(k.says), std::string::npos) << told[0];
  }
}

}  // namespace
}  // namespace velmora::viewer::testing
