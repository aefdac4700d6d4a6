// The viewer control through its automation members: loaders and their results, frames, window,
// zoom and geometry, cached attributes, data set access and saving.

#include <sys/stat.h>

#include <QImage>
#include <QProgressBar>
#include <cmath>
#include <filesystem>
#include <functional>

#include "sorvane_fixture.h"
#include "tool_runner.h"
#include "viewer/core/gray_window.h"
#include "viewer/widget/progress_window.h"

// LeakSanitizer reads this hook for its suppressions; leaks reported inside libfontconfig are not
// counted against the tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velmora::viewer::testing {
namespace {

using platform::S_OK;

// Byte i holds i * step truncated to 8 bits; ramp(24, 37) gives 0, 37, 74, … wrapping past 255.
Bytes ramp(size_t n, int step = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step);
  return b;
}

// Low byte first: little16({1, 2}) gives {1, 0, 2, 0}.
Bytes little16(std::initializer_list<uint16_t> values) {
  Bytes b;
  for (uint16_t v : values)
    b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  return b;
}

// Answers false when Qt has no writer for the format, which the load cases turn into a skip.
bool saveQImage(const QImage& image, const std::string& path, const char* format) {
  return image.save(QString::fromStdString(path), format);
}

// ---- loaders and their results ----------------------------------------------------------------

struct LoadCase {
  // Becomes the parameterised test's suffix, so it must be a valid gtest name.
  const char* name;
  // Writes the file and answers its path (empty: the case cannot run here).
  std::function<std::string(SorvaneTest&, ScratchDir&)> make;
  // Passed to LoadFromFile: 0 loads and renders, and 7 is an unknown mode that must fail.
  std::int32_t displayMode;
  std::int32_t res;
  // The value imageType() answers after the load: 0 for DICOM, 1 for BMP, 2 for JPEG, and -1 after
  // a failed load.
  std::int32_t imageType;
  // Expected geometry and depth; a failed load must show 0 x 0.
  std::int32_t width, height, bitsPerPixel;
};

class LoaderResults : public SorvaneTest, public ::testing::WithParamInterface<LoadCase> {};

const LoadCase kLoadCases[] = {
    {"Dicom8BitGray",
     [](SorvaneTest&, ScratchDir& d) {
       ImageSpec s;
       s.windowCenter = "40";
       s.windowWidth = "400";
       // A 3 x 2 frame from six ramp bytes, with a window in the file.
       return d.write("gray8.dcm", nativeFile(Enc::ExplicitLE, s, ramp(6)));
     },
     0, 0, 0, 3, 2, 8},
    {"Dicom16BitBigEndian",
     [](SorvaneTest&, ScratchDir& d) {
       ImageSpec s;
       s.bitsAllocated = 16;
       s.bitsStored = 12;
       // Six big-endian 16-bit samples, high byte first, 1 to 6.
       return d.write("be16.dcm",
                      nativeFile(Enc::ExplicitBE, s, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}));
     },
     1, 0, 0, 3, 2, 16},
    {"BmpIndexed8",
     [](SorvaneTest&, ScratchDir& d) {
       QImage image(4, 3, QImage::Format_Indexed8);
       image.setColorCount(256);
       for (int i = 0; i < 256; ++i) image.setColor(i, qRgb(i, 0, 255 - i));
       // Every pixel takes palette index 7 of a 256-colour table that is not grey.
       image.fill(7);
       const std::string path = d.path("gray.bmp");
       return saveQImage(image, path, "BMP") ? path : std::string();
     },
     0, 0, 1, 4, 3, 8},
    {"Bmp24",
     [](SorvaneTest&, ScratchDir& d) {
       QImage image(5, 2, QImage::Format_RGB888);
       image.fill(QColor(10, 20, 30));
       const std::string path = d.path("rgb.bmp");
       return saveQImage(image, path, "BMP") ? path : std::string();
     },
     0, 0, 1, 5, 2, 24},
    {"JpegGray",
     [](SorvaneTest&, ScratchDir& d) {
       QImage image(8, 8, QImage::Format_Grayscale8);
       image.fill(100);
       const std::string path = d.path("gray.jpg");
       return saveQImage(image, path, "JPG") ? path : std::string();
     },
     0, 0, 2, 8, 8, 8},
    {"JpegWithExifMarkerIsTakenAsDicom",
     [](SorvaneTest&, ScratchDir& d) {
       // A few header bytes only; the case expects the loader to treat the file as DICOM and fail
       // with Res -1.
       return d.write("exif.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f'});
     },
     0, -1, -1, 0, 0, 0},
    {"MissingFile", [](SorvaneTest&, ScratchDir& d) { return d.path("missing.dcm"); }, 0, -1, -1, 0,
     0, 0},
    {"TruncatedDicom",
     [](SorvaneTest&, ScratchDir& d) {
       Bytes bytes = nativeFile(Enc::ExplicitLE, ImageSpec{}, ramp(6));
       // Cuts the last 20 bytes so the pixel data runs past the end of the file.
       bytes.erase(bytes.end() - 20, bytes.end());
       return d.write("short.dcm", bytes);
     },
     0, -1, -1, 0, 0, 0},
    {"UnknownDisplayModeResets",
     [](SorvaneTest&, ScratchDir& d) {
       return d.write("mode.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, ramp(6)));
     },
     7, -1, -1, 0, 0, 0},
};

TEST_P(LoaderResults, LoadFromFile) {
  const LoadCase& c = GetParam();
  const std::string path = c.make(*this, scratch);
  // An empty path from make means this Qt build cannot write the format.
  if (path.empty()) GTEST_SKIP() << "Qt cannot write this picture format here";
  EXPECT_EQ(loadFile(path, c.displayMode), c.res);
  EXPECT_EQ(imageType(), c.imageType);
  std::int32_t width = -1, height = -1, bits = -1, frame = 0;
  control->get_ImageWidth(&width);
  control->get_ImageHeight(&height);
  control->get_BitsPerpixel(&bits);
  control->GetNowFrameNum(&frame);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  // After a failure the frame number is -1 and the bit depth is not checked; after success the
  // first frame is 1.
  if (c.res == 0) {
    EXPECT_EQ(bits, c.bitsPerPixel);
    EXPECT_EQ(frame, 1);
  } else {
    EXPECT_EQ(frame, -1);
  }
}

// Names each instance by its case, such as Files/LoaderResults.LoadFromFile/BmpIndexed8.
INSTANTIATE_TEST_SUITE_P(Files, LoaderResults, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SorvaneTest, RawLoadersAnswerTheLayoutAndRefuseWithoutTouchingTheImage) {
  // The raw loaders answer 1 for an 8-bit layout and 2 for 24 bits, not 0 as LoadFromFile does.
  EXPECT_EQ(loadRaw(ramp(12), 4, 3, 8, 8), 1);
  EXPECT_EQ(loadRaw(ramp(36), 4, 3, 24, 8), 2);
  // Images loaded from a buffer report type 11; a raw file reports 10 further down.
  EXPECT_EQ(imageType(), 11);

  // 16-bit with 12 bits stored and nothing else: the window spans the stored range.
  EXPECT_EQ(loadRaw(little16({1, 2, 3, 4}), 2, 2, 16, 12), 1);
  double width = 0, center = 0;
  control->GetWindowWidthCenter(&width, &center);
  // With 12 bits stored the stored range is 0 to 4095, so the width is 4095 and the center 4095 /
  // 2 = 2047.5.
  EXPECT_EQ(width, 4095.0);
  EXPECT_EQ(center, 2047.5);

  // Refused calls keep the image.
  EXPECT_EQ(loadRaw(ramp(12), 4, 3, 12, 12), -1);
  // 4 x 2 at 8 bits needs 8 bytes and only 7 are given.
  EXPECT_EQ(loadRaw(ramp(7), 4, 2, 8, 8), -1) << "a buffer shorter than the frame";
  std::int32_t res = 0;
  control->LoadRawBuff(nullptr, 100, 4, 3, 8, 8, 0, 0, 0, 0, &res);
  EXPECT_EQ(res, -1);
  control->LoadRawBuff(ramp(12).data(), -1, 4, 3, 8, 8, 0, 0, 0, 0, &res);
  EXPECT_EQ(res, -1);
  std::int32_t columns = 0, bits = 0;
  control->get_ImageWidth(&columns);
  control->get_BitsPerpixel(&bits);
  // The 2 x 2 16-bit image from the last successful load is still current after all these
  // refusals.
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(bits, 16);

  // A raw file from an offset.
  const std::string path = file("raw.bin", ramp(20));
  // Offset 4, a 4 x 4 frame at 8 bits: it reads the 16 bytes from 4 to 19 of the 20-byte file.
  control->LoadRawFile(u"" + QString::fromStdString(path).toStdU16String(), 4, 4, 4, 8, 8, 0, 0, 0,
                       0, &res);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(imageType(), 10);
  std::intptr_t pixels = 0;
  control->GetPixeldataPointer(&pixels);
  ASSERT_NE(pixels, -1);
  // The first pixel is byte 4 of the ramp, so the offset was honoured.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels)[0], 4);
}

// The buffer loader swaps for any ByteOrder but 0, the file loader only for 1; planar RGB
// becomes interleaved.
TEST_F(SorvaneTest, RawLoadersByteOrderAndPlanesThroughTheControl) {
  const Bytes big = {0x01, 0x02, 0x03, 0x04};
  const std::string path = file("raw16.bin", big);
  const auto firstSample = [this] {
    std::intptr_t address = -1;
    control->GetPixeldataPointer(&address);
    const auto* p = reinterpret_cast<const uint8_t*>(address);
    // Reads the first 16-bit sample little endian; {0x01, 0x02} unswapped gives 0x0201 and swapped
    // gives 0x0102.
    return address == -1 ? -1 : p[0] | (p[1] << 8);
  };
  struct Case {
    bool fromFile;
    int byteOrder;
    int sample;
  };
  // The buffer swaps for byte orders 1 and 2; the file swaps only for 1, so file order 2 keeps
  // 0x0201.
  const Case cases[] = {{false, 0, 0x0201}, {false, 1, 0x0102}, {false, 2, 0x0102},
                        {true, 0, 0x0201},  {true, 1, 0x0102},  {true, 2, 0x0201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fromFile ? "file" : "buffer") + " byte order " +
                 std::to_string(c.byteOrder));
    std::int32_t res = 0;
    if (c.fromFile)
      control->LoadRawFile(QString::fromStdString(path).toStdU16String(), 0, 2, 1, 16, 16,
                           c.byteOrder, 0, 0, 0, &res);
    else
      res = loadRaw(big, 2, 1, 16, 16, c.byteOrder);
    EXPECT_EQ(res, 1);
    EXPECT_EQ(firstSample(), c.sample);
  }

  // Planar RGB (the last argument 1): the red plane 10, 11, then green 20, 21, then blue 30, 31.
  ASSERT_EQ(loadRaw({10, 11, 20, 21, 30, 31}, 2, 1, 24, 8, 0, 1), 2);
  std::intptr_t address = -1;
  control->GetPixeldataPointer(&address);
  ASSERT_NE(address, -1);
  const auto* rgb = reinterpret_cast<const uint8_t*>(address);
  // Interleaved per pixel: pixel 0 is 10, 20, 30 and pixel 1 is 11, 21, 31.
  EXPECT_EQ(Bytes(rgb, rgb + 6), (Bytes{10, 20, 30, 11, 21, 31}));
}

TEST_F(SorvaneTest, WindowFromTheFileInStoredUnitsAndEightBitFixedWindow) {
  ImageSpec s;
  s.bitsAllocated = 16;
  s.bitsStored = 16;
  s.windowCenter = "40\\50";  // multi-valued: the first value is taken
  // The spaces around the width must be trimmed before parsing.
  s.windowWidth = " 400 ";
  s.intercept = "-1024";
  s.slope = "1";
  ASSERT_EQ(loadFile(file("ct.dcm", nativeFile(Enc::ExplicitLE, s, little16({0, 1, 2, 3, 4, 5})))),
            0);
  double width = 0, center = 0;
  control->GetWindowWidthCenter(&width, &center);
  EXPECT_EQ(width, 400.0);
  // The file's center 40 becomes stored units: (40 - (-1024)) / 1 = 1064; the width 400 is
  // unchanged by a slope of 1.
  EXPECT_EQ(center, 1064.0);

  control->SetWindowWidthCenter(10.5f, -3.25f);
  control->GetWindowWidthCenter(&width, &center);
  // A set window is answered exactly as given, even with a negative center.
  EXPECT_EQ(width, 10.5);
  EXPECT_EQ(center, -3.25);
  // Values that cannot reach a LUT build unclamped still render.
  control->SetWindowWidthCenter(std::nanf(""), INFINITY);
  // Only requires that the paint still produces an image; the window values themselves are not
  // checked.
  EXPECT_FALSE(screenshot().isNull());

  ImageSpec eight;
  eight.windowCenter = "10";
  eight.windowWidth = "20";
  ASSERT_EQ(loadFile(file("gray8.dcm", nativeFile(Enc::ExplicitLE, eight, ramp(6)))), 0);
  control->GetWindowWidthCenter(&width, &center);
  // For 8-bit data the window stays at width 256 and center 127, whatever the file holds (here 20
  // and 10).
  EXPECT_EQ(width, 256.0);
  EXPECT_EQ(center, 127.0);
}

TEST_F(SorvaneTest, BigEndianFileDisplaysLikeItsLittleEndianTwin) {
  ImageSpec s;
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  ASSERT_EQ(loadFile(file("le.dcm", nativeFile(Enc::ExplicitLE, s,
                                               little16({100, 900, 1700, 2500, 3300, 4000})))),
            0);
  const QImage little = screenshot();
  ASSERT_EQ(
      loadFile(file("be.dcm", nativeFile(Enc::ExplicitBE, s,
                                         {0, 100, 3, 132, 6, 164, 9, 196, 12, 228, 15, 160}))),
      0);
  // Equal screenshots show that both byte orders decode to the same samples.
  EXPECT_EQ(screenshot(), little);
}

// Records the top-level windows shown, with the range of a progress bar they hold.
class ShownWindows : public QObject {
 public:
  // Returns false so that each event still reaches its widget; the filter only watches.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget && widget->isWindow()) {
      titles.push_back(widget->windowTitle().toStdString());
      // Keeps the range of the first progress bar found in the shown window; maximum stays 0 if
      // there is none.
      if (auto* bar = widget->findChild<QProgressBar*>()) maximum = bar->maximum();
    }
    return false;
  }
  std::vector<std::string> titles;
  int maximum = 0;
};

// ---- frames ------------------------------------------------------------------------------------

TEST_F(SorvaneTest, FramesSwitchWithinTheImageOnly) {
  ImageSpec s;
  s.frames = "3";
  Bytes pixels = ramp(18);
  // Three 3 x 2 frames from 18 ramp bytes, so frame n starts at byte 6 * (n - 1).
  ASSERT_EQ(loadFile(file("frames.dcm", nativeFile(Enc::ExplicitLE, s, pixels))), 0);
  std::int32_t res = 0, frame = 0;
  control->ShowFrameNumEx(3, 0, &res);
  EXPECT_EQ(res, 0);
  control->GetNowFrameNum(&frame);
  EXPECT_EQ(frame, 3);
  std::intptr_t address = 0;
  control->GetPixeldataPointer(&address);
  // Frame 3 starts at byte 12 of the ramp, and the pixel pointer follows the shown frame.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(address)[0], 12);

  // 0 and 4 lie outside frames 1 to 3, and -1 is negative; each is refused and frame 3 stays
  // shown.
  for (int bad : {0, 4, -1}) {
    control->ShowFrameNumEx(bad, 0, &res);
    EXPECT_EQ(res, -1) << bad;
    // ShowFrameNum reports nothing, so the current frame is the only sign that it ignored the
    // call.
    control->ShowFrameNum(bad);
    control->GetNowFrameNum(&frame);
    EXPECT_EQ(frame, 3) << bad;
  }
  control->ShowFrameNum(2);
  control->GetNowFrameNum(&frame);
  EXPECT_EQ(frame, 2);

  ASSERT_EQ(loadRaw(ramp(4), 2, 2, 8, 8), 1);
  control->ShowFrameNumEx(1, 0, &res);
  // Frame 1 of a single-frame image is refused too: switching works only within a multi-frame
  // image.
  EXPECT_EQ(res, -1) << "a single-frame image";
}

TEST_F(SorvaneTest, DisplayModesThatSkipTheRenderKeepTheLastRendering) {
  ImageSpec s;
  s.frames = "2";
  ASSERT_EQ(loadFile(file("two.dcm", nativeFile(Enc::ExplicitLE, s,
                                                {0, 0, 0, 0, 0, 0, 250, 250, 250, 250, 250, 250}))),
            0);
  // The image part of the screen (the overlay text around it follows the frame number).
  const auto viewPart = [this] {
    const ViewGeometry& g = sorvane->geometry();
    return screenshot().copy(g.ViewLeft, g.ViewTop, g.ViewWidth, g.ViewHeight);
  };
  const QImage first = viewPart();
  std::int32_t res = 0;
  // Mode 1 changes the zoom without rendering, so the view is unchanged at zoom 1.
  control->ZoomSetEx(1.0, 1, &res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(viewPart(), first);
  control->ShowFrameNumEx(2, 2, &res);
  EXPECT_EQ(res, 0);
  // Mode 2 makes frame 2 current without drawing it; the next call, in mode 0, draws it.
  EXPECT_EQ(viewPart(), first) << "frame 2 is current but not rendered yet";
  control->ShowFrameNumEx(2, 0, &res);
  EXPECT_NE(viewPart(), first);

  // Loading without rendering (modes 2 and 3) leaves the view unrendered.
  ASSERT_EQ(loadFile(file("one.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, Bytes(6, 200))), 2),
            0);
  const ViewGeometry& g = sorvane->geometry();
  EXPECT_NE(screenshot().pixel(g.ViewLeft, g.ViewTop), qRgb(202, 202, 202));
  control->ZoomSetEx(1.0, 0, &res);
  // Mode 0 renders the loaded image, and the view's corner takes the colour of its pixels of 200.
  EXPECT_EQ(screenshot().pixel(g.ViewLeft, g.ViewTop), qRgb(202, 202, 202));
}

TEST_F(SorvaneTest, CompressedFramesDecodeBehindTheProgressWindowWhichAlwaysCloses) {
  const std::string path = kSamples + "SC_rgb_rle_2frame.dcm";
  // Needs a sample file from outside the repository; the test is skipped when it is not there.
  if (!std::filesystem::exists(path)) VELMORA_SKIP_MISSING("pydicom's sample files not installed");
  ShownWindows shown;
  // Installed on the application so that it sees every top-level window shown during the load.
  qApp->installEventFilter(&shown);
  ASSERT_EQ(loadFile(path), 0);
  qApp->removeEventFilter(&shown);
  // Exactly one window is shown: the progress window, once, not one per frame.
  ASSERT_EQ(shown.titles.size(), 1u);
  EXPECT_EQ(shown.titles[0], "Decode All Frames, Please Wait......");
  // The bar's maximum is the frame count, 2.
  EXPECT_EQ(shown.maximum, 2);
  std::int32_t res = 0, bits = 0;
  control->get_BitsPerpixel(&bits);
  EXPECT_EQ(bits, 24);
  control->ShowFrameNumEx(2, 0, &res);
  EXPECT_EQ(res, 0);
  // After the load the progress window must be hidden again.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle().startsWith("Decode"));

  // A fragment that does not decode: the message, Res -1, and no window left behind.
  ImageSpec s;
  s.frames = "2";
  const std::string broken =
      file("broken.dcm", encapsulatedFile("1.2.840.10008.1.2.5", s, {{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(loadFile(broken), -1);
  ASSERT_FALSE(sink.messages().empty());
  // The failure reaches the user through the message sink; the fixture's sink records the text.
  EXPECT_EQ(sink.messages().back().text, "Can't Decode all images");
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle().startsWith("Decode"));
  std::intptr_t address = 0;
  control->GetPixeldataPointer(&address);
  // A failed decode shows no frame, and the pixel pointer answers -1.
  EXPECT_EQ(address, -1) << "no frame was decoded, so none is shown";
}

TEST_F(SorvaneTest, ProgressWindowLayout) {
  TfrmInfo window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("消息"));
  EXPECT_EQ(window.size(), QSize(405, 57));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(window.isModal());
  // The bar sits inside the 405 x 57 window at this fixed geometry.
  EXPECT_EQ(window.progressbarLoad()->geometry(), QRect(24, 16, 354, 25));
  EXPECT_EQ(window.progressbarLoad()->minimum(), 0);
  EXPECT_EQ(window.progressbarLoad()->maximum(), 100);
}

// ---- zoom and geometry -------------------------------------------------------------------------

TEST_F(SorvaneTest, ZoomMembersAndViewGeometry) {
  // A 400 x 300 client with a 512 x 512 image, so the image is larger than the view at zoom 1.
  sorvane->widget()->resize(400, 300);
  ASSERT_EQ(loadRaw(Bytes(512 * 512, 50), 512, 512, 8, 8), 1);
  const ViewGeometry& g = sorvane->geometry();
  EXPECT_EQ(g.ViewLeft, 0);
  EXPECT_EQ(g.ViewWidth, 400);
  // The image is centred: (512 - 400) / 2 = 56 across and (512 - 300) / 2 = 106 down are hidden on
  // each side.
  EXPECT_DOUBLE_EQ(g.OriginX, 56.0);
  EXPECT_EQ(g.ViewTop, 0);
  EXPECT_EQ(g.ViewHeight, 300);
  EXPECT_DOUBLE_EQ(g.OriginY, 106.0);

  control->ZoomSet(0.5);
  // At zoom 0.5 the image takes 256 x 256 and is centred: (400 - 256) / 2 = 72 and (300 - 256) / 2
  // = 22.
  EXPECT_EQ(g.ViewWidth, 256);
  EXPECT_EQ(g.ViewLeft, 72);
  EXPECT_EQ(g.ViewHeight, 256);
  EXPECT_EQ(g.ViewTop, 22);
  // The whole image fits, so nothing is scrolled off and the origin is 0.
  EXPECT_EQ(g.OriginX, 0.0);

  double zoom = 0;
  std::int32_t res = 0;
  // Zero and negative zooms are refused by both members, and the zoom stays 0.5.
  for (double ignored : {0.0, -1.0}) {
    control->ZoomSet(ignored);
    control->ZoomSetEx(ignored, 0, &res);
    EXPECT_EQ(res, -1);
    control->ZoomGet(&zoom);
    EXPECT_EQ(zoom, 0.5);
  }
  // A very small positive zoom is accepted but raised to the lower limit 0.0001.
  control->ZoomSetEx(0.00001, 0, &res);
  EXPECT_EQ(res, 0);
  control->ZoomGet(&zoom);
  EXPECT_EQ(zoom, 0.0001);

  sorvane->widget()->resize(401, 301);
  // Fit mode 1 after a resize to 401 x 301 fits the height, giving 300 / 512.
  control->SetFitEx(1, 0, &res);
  EXPECT_EQ(res, 0);
  control->ZoomGet(&zoom);
  EXPECT_EQ(zoom, 300.0 / 512.0);
  // Fit mode 2 with render mode 1 answers the same zoom here.
  control->SetFitEx(2, 1, &res);
  control->ZoomGet(&zoom);
  EXPECT_EQ(zoom, 300.0 / 512.0);
  // Fit 0 returns to zoom 1.
  control->SetFit(0);
  control->ZoomGet(&zoom);
  EXPECT_EQ(zoom, 1.0);

  // A resize keeps the zoom and follows the new client size.
  control->ZoomSet(2.0);
  sorvane->widget()->resize(500, 420);
  // Lets the resize event arrive before the geometry is read.
  QApplication::processEvents();
  control->ZoomGet(&zoom);
  EXPECT_EQ(zoom, 2.0);
  EXPECT_EQ(g.ViewWidth, 500);
  // The view follows the new client size because the zoomed image is larger than it.
  EXPECT_EQ(g.ViewHeight, 420);

  // Absurd, infinite and NaN zooms are refused like 0: the zoom stays and the view still paints.
  for (double huge : {1e300, 10000.5, static_cast<double>(INFINITY), std::nan("")}) {
    control->ZoomSet(huge);
    control->ZoomSetEx(huge, 0, &res);
    EXPECT_EQ(res, -1) << huge;
    control->ZoomGet(&zoom);
    EXPECT_EQ(zoom, 2.0) << huge;
    EXPECT_FALSE(screenshot().isNull());
  }
  control->ZoomSetEx(10000.0, 1, &res);
  EXPECT_EQ(res, 0) << "the largest zoom taken";

  // With no image, both fitting and zooming fail with -1.
  control->ClearImage();
  control->SetFitEx(1, 0, &res);
  EXPECT_EQ(res, -1) << "no image";
  control->ZoomSetEx(2.0, 0, &res);
  EXPECT_EQ(res, -1);
}

TEST_F(SorvaneTest, FillGlbParamSnapshotsTheViewAndTheImage) {
  TGlbParam p;
  // Before any load the snapshot holds no size and no pixels.
  sorvane->FillGlbParam(p);
  EXPECT_EQ(p.Columns, 0);
  EXPECT_EQ(p.Rows, 0);
  EXPECT_EQ(p.Pixels, nullptr);

  ImageSpec s;
  s.modality = "CT";
  s.bitsAllocated = 16;
  s.bitsStored = 16;
  s.pixelRepresentation = 1;
  s.intercept = "-1024";
  s.slope = "2";
  ASSERT_EQ(loadFile(file("ct.dcm", nativeFile(Enc::ExplicitLE, s, little16({1, 2, 3, 4, 5, 6})))),
            0);
  control->ZoomSet(4.0);
  sorvane->FillGlbParam(p);
  // The snapshot copies the image's size, depth, sign, rescale and modality as loaded.
  EXPECT_EQ(p.Columns, 3);
  EXPECT_EQ(p.Rows, 2);
  EXPECT_EQ(p.BitsAllocated, 16);
  EXPECT_EQ(p.PixelRepresentation, 1);
  EXPECT_EQ(p.RescaleIntercept, -1024.0);
  EXPECT_EQ(p.RescaleSlope, 2.0);
  EXPECT_EQ(p.Modality, "CT");
  EXPECT_EQ(p.Zoom, 4.0);
  // The view part of the snapshot matches the control's current geometry.
  EXPECT_EQ(p.ViewLeft, sorvane->geometry().ViewLeft);
  ASSERT_NE(p.Pixels, nullptr);
  // 3 x 2 pixels of 2 bytes each give 12 bytes.
  EXPECT_EQ(p.PixelBytes, 12u);
}

// ---- cached attributes and the data set --------------------------------------------------------

TEST_F(SorvaneTest, CachedAttributesAndDataSetAccess) {
  ImageSpec s;
  s.modality = "MR";
  // Rows 2 and columns 3 make the 3 x 2 frame the six ramp bytes fill.
  s.rows = 2;
  s.columns = 3;
  ASSERT_EQ(loadFile(file("mr.dcm", nativeFile(Enc::ExplicitLE, s, ramp(6)))), 0);

  Variant value;
  control->GetValueAsString(0x00080060, &value);
  EXPECT_EQ(value, Variant(std::u16string(u"MR")));
  control->GetValueAsString(0x00280020, &value);
  // An element that is not cached answers Null, not an empty string.
  EXPECT_TRUE(std::holds_alternative<VariantNull>(value));
  std::int32_t number = 0;
  control->GetValueAsInt(0x00280011, &number);
  // Answers the columns, 3, from the cache.
  EXPECT_EQ(number, 3);
  control->GetValueAsInt(0x00280030, &number);
  // An integer the cache cannot give answers -1.
  EXPECT_EQ(number, -1);

  Variant exist, count, tag, vr, vl, level;
  control->DataSetExist(&exist);
  EXPECT_EQ(exist, Variant(true));
  control->GetElemNum(&count);
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(count));
  // The data set holds more elements than this count alone, so only a lower bound is checked.
  EXPECT_GT(std::get<std::int32_t>(count), 8);

  std::int32_t index = 0;
  // FindByTag makes the found element current; the value members below read that element.
  control->FindByTag(0x00280010, &vr, &vl, &level, 0, &index);
  EXPECT_GT(index, 0);
  EXPECT_EQ(vr, Variant(std::u16string(u"US")));
  EXPECT_EQ(vl, Variant(std::int32_t{2}));
  std::int32_t vm = 0, res = 0;
  Variant vf;
  control->GetNowDataAs(0, &vm, &vf, &res);
  EXPECT_EQ(res, 1);
  // The current element read as a number gives 2, the rows of the file, with res 1.
  EXPECT_EQ(vf, Variant(std::int32_t{2}));

  // A failed walk leaves the caller's arguments alone.
  tag = std::u16string(u"untouched");
  control->FindByTag(0x7FE10010, &vr, &vl, &level, 0, &index);
  // A tag that is not in the data set answers -1 and leaves vr as the last successful find set it.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(vr, Variant(std::u16string(u"US")));
  control->FirstElem(&tag, &vr, &vl, &level, 0, &index);
  EXPECT_EQ(index, 0);
  // FirstElem moves to index 0 and replaces the string with an integer tag.
  EXPECT_TRUE(std::holds_alternative<std::int32_t>(tag));

  std::int32_t group = 0x7FE0, element = 0x0010, packed = 0;
  control->MakeTag(&group, &element, &packed);
  // The group goes in the high 16 bits and the element in the low: 0x7FE0 * 65536 + 0x0010 =
  // 2145386512.
  EXPECT_EQ(packed, 2145386512);

  Variant uid, meta, groups;
  control->GetFileInfo(&uid, &meta, &groups);
  EXPECT_EQ(uid, Variant(std::u16string(u"1.2.840.10008.1.2.1")));
  // The file was written with meta information, and its transfer syntax is answered instead of the
  // default.
  EXPECT_EQ(meta, Variant(true));

  // The pixel data element reads the frames.
  control->FindByTag(0x7FE00010, &vr, &vl, &level, 0, &index);
  Variant bytes = std::vector<uint8_t>(4);
  Variant syntax;
  // Reads as many bytes as the array given holds: the first four pixel bytes 0, 1, 2, 3, with res
  // 4.
  control->GetNowData(&bytes, &syntax, &res);
  EXPECT_EQ(res, 4);
  EXPECT_EQ(bytes, Variant(std::vector<uint8_t>{0, 1, 2, 3}));

  // The cache follows the data set only on DicomReDraw.
  control->FindByTag(0x00080060, &vr, &vl, &level, 0, &index);
  Variant inserted;
  control->InsertElem(0x00100010, u"PN", 4, std::vector<uint8_t>{'R', 'o', 'e', '^'}, &inserted);
  EXPECT_EQ(inserted, Variant(true));
  control->GetValueAsString(0x00100010, &value);
  // Until DicomReDraw the cache keeps the value the file was loaded with.
  EXPECT_EQ(value, Variant(std::u16string(u"Doe^John")));
  control->DicomReDraw();
  control->GetValueAsString(0x00100010, &value);
  // After DicomReDraw the cache reads the inserted value.
  EXPECT_EQ(value, Variant(std::u16string(u"Roe^")));

  std::int32_t saved = 0;
  control->SaveDicom(u"anything.dcm", &saved);
  // The test expects -1 from SaveDicom here.
  EXPECT_EQ(saved, -1);

  std::int32_t min = 0, max = 0;
  Variant isSigned;
  control->GetMinMax(&min, &max, &isSigned);
  EXPECT_EQ(min, 0);
  // Over the six ramp samples 0 to 5, unsigned.
  EXPECT_EQ(max, 5);
  EXPECT_EQ(isSigned, Variant(false));

  control->ClearImage();
  control->DataSetExist(&exist);
  EXPECT_EQ(exist, Variant(false));
  std::intptr_t address = 0;
  control->GetPixeldataPointer(&address);
  // ClearImage drops the data set and the pixels: no pointer, type -1, size 0 x 0.
  EXPECT_EQ(address, -1);
  EXPECT_EQ(imageType(), -1);
  std::int32_t width = 1, height = 1;
  control->get_ImageWidth(&width);
  control->get_ImageHeight(&height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);

  // A data set built for a raw image.
  ASSERT_EQ(loadRaw(ramp(12), 4, 3, 8, 8), 1);
  control->CreateDcmDataSet();
  control->GetElemNum(&count);
  // The data set built for a raw image holds exactly 11 elements.
  EXPECT_EQ(count, Variant(std::int32_t{11}));
}

TEST_F(SorvaneTest, SaveAsDicomWritesAFileThatLoadsAndShowsTheSame) {
  ImageSpec s;
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.frames = "2";
  // Two 3 x 2 frames of 16-bit big-endian data with 12 bits stored, so saving must change the byte
  // order and the frame layout correctly.
  ASSERT_EQ(loadFile(file("in.dcm", nativeFile(Enc::ExplicitBE, s, ramp(24, 37)))), 0);
  const QImage before = screenshot();
  const std::string out = scratch.path("out.dcm");
  Variant succeed;
  control->SaveAsDicom(QString::fromStdString(out).toStdU16String(), 2, false, true, false, 90, 0,
                       &succeed);
  // The format, compression and quality arguments are the same as in the boundary test's call.
  EXPECT_EQ(succeed, Variant(true));
  ASSERT_EQ(loadFile(out), 0);
  // The saved file is written, reloaded and shown, and must give a screenshot identical to the
  // original.
  EXPECT_EQ(screenshot(), before);
  std::int32_t frames = 0;
  control->GetValueAsInt(0x00280008, &frames);
  EXPECT_EQ(frames, 2);

  control->ClearImage();
  control->SaveAsDicom(QString::fromStdString(scratch.path("none.dcm")).toStdU16String(), 2, false,
                       true, false, 90, 0, &succeed);
  // With no data set nothing is written and succeed is false.
  EXPECT_EQ(succeed, Variant(false)) << "no data set";
  EXPECT_FALSE(std::filesystem::exists(scratch.path("none.dcm")));
}

TEST_F(SorvaneTest, LoadFromFileDialogLoadsTheChosenFileAndKeepsTheImageWhenCancelled) {
  const std::string path = file("gray.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, ramp(6)));
  // The scripted dialog answers this path once.
  dialogs.scriptAnswer(path);
  std::int32_t res = 0;
  control->LoadFromFileDialog(1, &res);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(dialogs.requests().size(), 1u);
  // The dialog was asked with a filter naming DICOM files.
  EXPECT_NE(dialogs.requests()[0].options.filter.find("DICOM文件 (*.dcm)"), std::string::npos);
  // No answer is scripted now, so the dialog counts as cancelled: res -1 and the DICOM image
  // loaded first stays.
  control->LoadFromFileDialog(1, &res);
  EXPECT_EQ(res, -1);
  EXPECT_EQ(imageType(), 0);
}

TEST_F(SorvaneTest, DicomReDrawKeepsTheStudyDateThatTheDataSetNoLongerHolds) {
  const std::string path = kSamples + "CT_small.dcm";
  if (!std::filesystem::exists(path)) VELMORA_SKIP_MISSING("pydicom's sample files not installed");
  // Needs a sample file from outside the repository; the test is skipped when it is not there.
  ASSERT_EQ(loadFile(path), 0);
  Variant value, vr, vl, level, removed;
  control->GetValueAsString(0x00080020, &value);
  EXPECT_EQ(value, Variant(std::u16string(u"20040119")));
  std::int32_t index = -1;
  control->FindByTag(0x00080020, &vr, &vl, &level, 0, &index);
  ASSERT_GE(index, 0);
  // Removes the element that FindByTag just made current.
  control->RemoveNowElem(&removed);
  EXPECT_EQ(removed, Variant(true));
  control->FindByTag(0x00100010, &vr, &vl, &level, 0, &index);
  ASSERT_GE(index, 0);
  control->RemoveNowElem(&removed);
  // DicomReDraw refreshes the cache from a data set that lacks both removed elements.
  control->DicomReDraw();
  control->GetValueAsString(0x00080020, &value);
  // The study date keeps its old value even though the element is gone.
  EXPECT_EQ(value, Variant(std::u16string(u"20040119")));
  control->GetValueAsString(0x00100010, &value);
  // The removed name is emptied, as are the other texts before they are read again.
  EXPECT_EQ(value, Variant(std::u16string())) << "the other texts are emptied first";
  control->GetValueAsString(0x00080060, &value);
  EXPECT_EQ(value, Variant(std::u16string(u"CT")));

  std::int32_t min = 0, max = 0;
  Variant isSigned;
  control->GetMinMax(&min, &max, &isSigned);
  // This sample has signed pixels.
  EXPECT_EQ(isSigned, Variant(true));
  EXPECT_LE(min, max);
}

// Creation leaves samples per pixel and the frame count 0; every reset gives them 1.
TEST_F(SorvaneTest, CachedIntegersBeforeTheFirstLoadAndAfterClearImage) {
  const auto cachedInt = [this](std::int32_t tag) {
    std::int32_t value = 99;
    control->GetValueAsInt(tag, &value);
    return value;
  };
  // A new control answers 0 for samples per pixel, frames and rows, and 0 bits per pixel.
  EXPECT_EQ(cachedInt(0x00280002), 0);
  EXPECT_EQ(cachedInt(0x00280008), 0);
  EXPECT_EQ(cachedInt(0x00280010), 0);
  std::int32_t bits = 99;
  control->get_BitsPerpixel(&bits);
  EXPECT_EQ(bits, 0);
  control->ClearImage();
  // After ClearImage samples per pixel and the frame count are 1, and no image is left.
  EXPECT_EQ(cachedInt(0x00280002), 1);
  EXPECT_EQ(cachedInt(0x00280008), 1);
  EXPECT_EQ(imageType(), -1);
}

TEST_F(SorvaneTest, FormPropertiesAndStoredValues) {
  std::int32_t index = 0;
  // Index keeps any value, including a negative one.
  control->put_Index(-5);
  control->get_Index(&index);
  EXPECT_EQ(index, -5);
  control->put_Caption(u"查看器");
  std::u16string caption;
  control->get_Caption(&caption);
  EXPECT_EQ(caption, u"查看器");
  OLE_COLOR color = 0;
  control->get_Color(&color);
  // A new control's colours, frame width and tool index are the ones the test checks here.
  EXPECT_EQ(color, kClSilver);
  control->get_ImageFrameColor(&color);
  EXPECT_EQ(color, kClBlue);
  std::int32_t frameWidth = 0, tool = -1;
  control->get_ImageFrameWidth(&frameWidth);
  EXPECT_EQ(frameWidth, 2);
  control->get_ToolIndex(&tool);
  EXPECT_EQ(tool, 0);
  bool flag = false;
  control->put_DoubleBuffered(true);
  control->get_DoubleBuffered(&flag);
  EXPECT_TRUE(flag);
  control->put_Enabled(false);
  control->get_Enabled(&flag);
  EXPECT_FALSE(flag);
}

// Hosts pass Null, Empty or a number for an array they do not use: enough wherever no bytes are
// read (a sequence, an item, a delimiter, a value of length 0); an array is needed elsewhere.
TEST_F(SorvaneTest, UnusedValueArgumentsBuildSequencesAndEmptyValues) {
  ASSERT_EQ(loadFile(file("gray8.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, Bytes(6, 1)))), 0);
  Variant vr, vl, level, inserted;
  std::int32_t index = 0;
  control->FindByTag(0x00280002, &vr, &vl, &level, 0, &index);
  ASSERT_GE(index, 0);
  // The three forms a host may pass for an array it does not use: Empty, Null and the integer 0.
  const std::vector<Variant> unused = {Variant{}, Variant(VariantNull{}), Variant(std::int32_t{0})};
  for (const Variant& none : unused) {
    // A sequence, items, delimiters and a value of length 0 read no bytes, so each form is
    // accepted.
    control->InsertElem(0x00081140, u"SQ", 0, none, &inserted);
    EXPECT_EQ(inserted, Variant(true));
    control->InsertElem(static_cast<std::int32_t>(0xFFFEE000u), u"", 0, none, &inserted);
    EXPECT_EQ(inserted, Variant(true));
    control->InsertElem(0x00081150, u"UI", 0, none, &inserted);  // an empty value
    EXPECT_EQ(inserted, Variant(true));
    control->InsertElem(static_cast<std::int32_t>(0xFFFEE00Du), u"", 0, none, &inserted);
    EXPECT_EQ(inserted, Variant(true));
    control->InsertElem(static_cast<std::int32_t>(0xFFFEE0DDu), u"", 0, none, &inserted);
    EXPECT_EQ(inserted, Variant(true));
    // Bytes are read here: no array, no value.
    EXPECT_NE(control->InsertElem(0x00100020, u"LO", 2, none, &inserted), platform::S_OK);

    Variant succeed;
    // A meta value of length 0 reads nothing and succeeds; length 4 needs an array and fails.
    control->SetMetaElem(0x00020013, none, 0, &succeed);
    EXPECT_EQ(succeed, Variant(true));
    control->SetMetaElem(0x00020013, none, 4, &succeed);
    EXPECT_EQ(succeed, Variant(false));
    // Each round starts from a freshly loaded data set so that the inserts of one round do not
    // affect the next.
    control->DestroyDcmDataSet();
    ASSERT_EQ(loadFile(file("gray8.dcm", nativeFile(Enc::ExplicitLE, ImageSpec{}, Bytes(6, 1)))),
              0);
    // Makes an element current again, as at the start, so that the next round inserts at the same
    // place.
    control->FindByTag(0x00280002, &vr, &vl, &level, 0, &index);
  }
}

// Nothing writes to the pipe: a loader opening it the ordinary way would wait for a writer.
TEST_F(SorvaneTest, LoadFromFileOfANamedPipeFailsAtOnce) {
  // file() writes an empty file and answers its path; the pipe is made beside it under another
  // name.
  const std::string pipe = file("unused", {}) + ".pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Must answer -1 at once instead of blocking while it waits for a writer.
  EXPECT_EQ(loadFile(pipe), -1);
  EXPECT_EQ(imageType(), -1);
}

}  // namespace
}  // namespace velmora::viewer::testing
