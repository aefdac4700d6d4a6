// Peer check of what a file says about its pixels beyond rescale and window, one table of
// layouts (viewer/core/tests/picture_layouts_reference.py makes them): PALETTE COLOR with 8- and
// 16-bit indices and entries, a first mapped value other than 0, segmented tables and RLE, on
// one and several frames; a VOI LUT without a window; the SIGMOID and LINEAR_EXACT functions;
// overlay planes of their own and in the pixel samples; 8-bit exports (MONOCHROME1, Modality
// LUT, VOI LUT) of the picture shown; Invert of images shown through tables. Pictures against
// DCMTK's dcmj2pnm, or pydicom and numpy where DCMTK has no such option or refuses the file
// (segmented palettes, LINEAR_EXACT), within 2 levels; the value under the mouse and a palette
// index's colour against pydicom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "pnm_file.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "viewer/core/export_members.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/image_transforms.h"

namespace velmora::viewer::testing {
namespace {

using velmora::test::haveTool;
using velmora::test::Pnm;
using velmora::test::readPnm;
using velmora::test::runTool;

const std::string kScript =
    std::string(VELMORA_SOURCE_DIR) + "/viewer/core/tests/picture_layouts_reference.py";
const char* const kPoints = "0,0;5,3;23,15;11,8;17,2;3,12";

struct PictureLayout {
  std::string name;
  int frames = 1;
  std::string peer;  // "dcmj2pnm" or "numpy"
  std::string options;
};

class PictureLayoutsPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("dcmj2pnm") || !haveTool("dcmcrle"))
      VELMORA_SKIP_MISSING("DCMTK's dcmj2pnm and dcmcrle not installed");
    if (runTool("/usr/bin/python3 -c 'import pydicom, numpy'").exitCode != 0)
      VELMORA_SKIP_MISSING("pydicom or numpy not installed");
    const auto made = runTool("/usr/bin/python3 " + velmora::test::quoted(kScript) + " make " +
                              velmora::test::quoted(scratch.path("")));
    ASSERT_EQ(made.exitCode, 0) << made.out;
    std::istringstream lines(made.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      PictureLayout l;
      if (!(words >> l.name >> l.frames >> l.peer)) continue;
      for (std::string option; words >> option;) l.options += option + " ";
      layouts.push_back(l);
    }
    ASSERT_GE(layouts.size(), 21u) << made.out;
  }

  std::string file(const PictureLayout& l) const { return scratch.path(l.name + ".dcm"); }

  // Largest difference between our picture of `frame` and the peer's; 256 when they differ in
  // size or kind, or one is missing.
  int pictureDifference(const PictureLayout& l, int frame) {
    const std::string ours = scratch.path("ours.pnm");
    std::string theirs = scratch.path("theirs.pnm");
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    const auto render = runTool(std::string(SORVANE_RENDER) + " " + velmora::test::quoted(file(l)) +
                                " " + velmora::test::quoted(ours) + " " + std::to_string(frame));
    EXPECT_EQ(render.exitCode, 0) << render.out;
    if (l.peer == "numpy") {
      theirs = scratch.path(l.name + ".ref" + std::to_string(frame) + ".pnm");
    } else {
      const auto peer =
          runTool("dcmj2pnm +F " + std::to_string(frame) + " " + l.options +
                  velmora::test::quoted(file(l)) + " " + velmora::test::quoted(theirs));
      EXPECT_EQ(peer.exitCode, 0) << peer.out;
    }
    return difference(ours, theirs);
  }

  static int difference(const std::string& ours, const std::string& theirs) {
    Pnm a, b;
    if (!readPnm(ours, a) || !readPnm(theirs, b) || a.rgb != b.rgb || a.width != b.width ||
        a.height != b.height)
      return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
      worst = std::max(worst, std::abs(int{a.bytes[i]} - int{b.bytes[i]}));
    return worst;
  }

  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink messages{sink};
  ScratchDir scratch;
  std::vector<PictureLayout> layouts;
};

TEST_F(PictureLayoutsPeer, EveryFrameShowsThePeersPicture) {
  for (const PictureLayout& l : layouts) {
    for (int frame = 1; frame <= l.frames; ++frame) {
      SCOPED_TRACE(l.name + " frame " + std::to_string(frame));
      EXPECT_LE(pictureDifference(l, frame), 2);
    }
  }
}

TEST_F(PictureLayoutsPeer, ValueUnderTheMouseIsPydicomsWithThePaletteColour) {
  std::string command =
      "/usr/bin/python3 " + velmora::test::quoted(kScript) + " values '" + kPoints + "'";
  for (const PictureLayout& l : layouts)
    if (l.name.starts_with("palette") || l.name.starts_with("voi"))
      command += " " + velmora::test::quoted(file(l));
  const auto expected = runTool(command);
  ASSERT_EQ(expected.exitCode, 0) << expected.out;
  std::istringstream lines(expected.out);
  std::string path, point;
  int frame = 0;
  long index = 0, red = 0, green = 0, blue = 0;
  std::string loaded;
  FixedViewHost host{{40, 30}};
  SorvaneController c{host};
  int checked = 0;
  while (lines >> path >> frame >> point >> index >> red >> green >> blue) {
    SCOPED_TRACE(path + " frame " + std::to_string(frame) + " at " + point);
    if (path != loaded) {
      ASSERT_TRUE(loadFromFile(c, path, 0).succeeded());
      loaded = path;
    }
    if (frame != c.image.CurrentFrame) {
      ASSERT_EQ(SelectFrame(c.image, frame), 0);
    }
    const ImageFields& f = c.image.Fields;
    int x = 0, y = 0;
    std::sscanf(point.c_str(), "%d,%d", &x, &y);
    const auto value = static_cast<long>(std::trunc(index * f.RescaleSlope + f.RescaleIntercept));
    EXPECT_EQ(imageValueAt(c.currentFrame(), x, y, f.RescaleSlope, f.RescaleIntercept), value);
    const bool palette = path.find("palette") != std::string::npos;
    ASSERT_EQ(c.image.Presentation.palette.has_value(), palette);
    if (palette) {
      const dicom::Rgb8 colour = c.image.Presentation.palette->colourOf(static_cast<int>(index));
      EXPECT_EQ((std::vector<long>{colour.red, colour.green, colour.blue}),
                (std::vector<long>{red, green, blue}));
    }
    ++checked;
  }
  EXPECT_GE(checked, 100);
}

// The 8-bit exports of SaveImageAs write the picture shown, not the stored bytes, where the two
// differ: MONOCHROME1, a Modality LUT, a VOI LUT. Against dcmj2pnm and against the screen picture.
TEST_F(PictureLayoutsPeer, EightBitExportsShowThePictureShown) {
  for (const char* name : {"monochrome1_8bit", "modality_lut_8bit", "voi_lut_8bit"}) {
    SCOPED_TRACE(name);
    const auto l =
        std::find_if(layouts.begin(), layouts.end(), [&](const auto& x) { return x.name == name; });
    ASSERT_NE(l, layouts.end());
    const std::string shown = scratch.path("shown.pgm");
    ASSERT_EQ(runTool("dcmj2pnm " + l->options + velmora::test::quoted(file(*l)) + " " +
                      velmora::test::quoted(shown))
                  .exitCode,
              0);
    Pnm peer;
    ASSERT_TRUE(readPnm(shown, peer));
    FixedViewHost host{{40, 30}};
    SorvaneController screen{host};
    ASSERT_TRUE(loadFromFile(screen, file(*l), 0).succeeded());
    const ViewImage ours = renderedFrame(screen);
    ASSERT_EQ(ours.width(), peer.width);
    ASSERT_EQ(ours.height(), peer.height);
    // SaveImageAs 1 (BMP) and 2 (JPEG, quality 90: a few levels of coding error on the smooth
    // pictures).
    for (const auto& [type, tolerance] : {std::pair{1, 2}, std::pair{2, 6}}) {
      SCOPED_TRACE("SaveImageAs " + std::to_string(type));
      const std::string out = scratch.path(type == 1 ? "export.bmp" : "export.jpg");
      const auto run = runTool(std::string(SORVANE_EXPORT) + " " + velmora::test::quoted(file(*l)) +
                               " " + velmora::test::quoted(out) + " " + std::to_string(type));
      ASSERT_EQ(run.exitCode, 0) << run.out;
      SorvaneController c{host};
      ASSERT_TRUE(loadFromFile(c, out, 0).succeeded());
      const FrameView frame = c.currentFrame();
      ASSERT_EQ(frame.pixelCount(), peer.bytes.size());
      int worstPeer = 0, worstScreen = 0;
      for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y * peer.width + x);
          worstPeer = std::max(worstPeer, std::abs(int{frame.bytes[i]} - int{peer.bytes[i]}));
          worstScreen = std::max(worstScreen, std::abs(int{frame.bytes[i]} -
                                                       int{ours.bytes()[y * ours.stride() + x]}));
        }
      }
      EXPECT_LE(worstPeer, tolerance) << "against dcmj2pnm";
      EXPECT_LE(worstScreen, tolerance) << "against the screen";
    }
  }
}

// Invert of an image shown through its tables (a VOI LUT without a window, behind a Modality LUT
// too, MONOCHROME1, 8-bit) shows the picture before it reversed, on every frame; a second Invert
// gives the picture back.
TEST_F(PictureLayoutsPeer, InvertOfATableImageReversesThePicture) {
  for (const char* name :
       {"voi_lut_monochrome2_f1", "voi_lut_monochrome2_f2", "voi_lut_monochrome1_f1",
        "voi_lut_after_modality_lut", "voi_lut_8bit", "modality_lut_8bit"}) {
    SCOPED_TRACE(name);
    const auto l =
        std::find_if(layouts.begin(), layouts.end(), [&](const auto& x) { return x.name == name; });
    ASSERT_NE(l, layouts.end());
    FixedViewHost host{{40, 30}};
    SorvaneController c{host};
    ASSERT_TRUE(loadFromFile(c, file(*l), 0).succeeded());
    const auto show = [&](int frame) {
      return l->frames == 1 || showFrame(c, frame, 0).succeeded();
    };
    std::vector<ViewImage> before;
    for (int frame = 1; frame <= l->frames; ++frame) {
      ASSERT_TRUE(show(frame));
      before.push_back(renderedFrame(c));
    }
    ASSERT_TRUE(show(1));
    for (const bool inverted : {true, false}) {
      Invert(c);
      for (int frame = 1; frame <= l->frames; ++frame) {
        SCOPED_TRACE((inverted ? "inverted, frame " : "back, frame ") + std::to_string(frame));
        ASSERT_TRUE(show(frame));
        const ViewImage& shown = before[static_cast<std::size_t>(frame - 1)];
        const ViewImage now = renderedFrame(c);
        ASSERT_EQ(now.bytes().size(), shown.bytes().size());
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
          for (int x = 0; x < shown.width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * shown.stride() + x;
            const int want = inverted ? 255 - shown.bytes()[at] : shown.bytes()[at];
            worst = std::max(worst, std::abs(want - now.bytes()[at]));
          }
        EXPECT_LE(worst, 1);
      }
      ASSERT_TRUE(show(1));
    }
  }
}

TEST_F(PictureLayoutsPeer, OverlaysTurnAndFlipWithTheFrames) {
  const std::string overlay = scratch.path("overlay_planes_monochrome2.dcm");
  const struct {
    const char* peer;
    void (*run)(SorvaneController&);
  } cases[] = {{"+Lh", FlipH}, {"+Lv", FlipV}, {"+Rr", CW90}, {"+Rl", CCW90}, {"+Rtd", CW180}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.peer);
    FixedViewHost host{{40, 30}};
    SorvaneController c{host};
    ASSERT_TRUE(loadFromFile(c, overlay, 0).succeeded());
    t.run(c);
    const ViewImage ours = renderedFrame(c);
    const std::string shown = scratch.path("turned.pgm");
    ASSERT_EQ(runTool(std::string("dcmj2pnm +Ww 127 256 ") + t.peer + " " +
                      velmora::test::quoted(overlay) + " " + velmora::test::quoted(shown))
                  .exitCode,
              0);
    Pnm peer;
    ASSERT_TRUE(readPnm(shown, peer));
    ASSERT_EQ(ours.width(), peer.width);
    ASSERT_EQ(ours.height(), peer.height);
    int worst = 0;
    for (int y = 0; y < peer.height; ++y)
      for (int x = 0; x < peer.width; ++x)
        worst = std::max(worst,
                         std::abs(int{ours.bytes()[y * ours.stride() + x]} -
                                  int{peer.bytes[static_cast<std::size_t>(y * peer.width + x)]}));
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace velmora::viewer::testing
