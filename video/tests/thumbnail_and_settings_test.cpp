/*
 * Drives the video widgets and the capture layer: the thumbnail panel's geometry, drawing and
 * hover viewer, the device settings form backed by a FakeGrabber and an INI file, V4L2 control
 * clamping and device listing, and GstGrabber preview and recording on the GStreamer test source.
 * Widget tests call ensureApp first so that a Qt application exists before any widget is built.
 * Recording tests set a file-size limit to make writes fail, then check how the failure, the kept
 * file and the continuing preview are reported, either directly or through tasks posted to the
 * owning thread. Two tests inspect the recorded AVI with gst-discoverer-1.0.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>

#include "capture/gst_grabber.h"
#include "capture/v4l2_controls.h"
#include "core/image_files.h"
#include "fake_grabber.h"
#include "qt_test_app.h"
#include "recording_check.h"
#include "tool_runner.h"
#include "widget/image_panel_vrn.h"
#include "widget/video_set_form_wdm.h"

namespace velmora::video {
namespace {

using test::FakeGrabber;
using test::kMemoryFigures;
using test::kMiB;
using test::processMemory;
using test::TempDir;

void ensureApp() { velmora::test::qtApp(); }

// The picture is scaled to fit the panel with its aspect ratio kept, then centred. For 640×480 in
// 137×137 the height is 137 × 480 / 640 = 102.75, rounded to 103, at y = (137 − 103) / 2 = 17;
// 1000×100 in 100×50 becomes 100×10 at y = 20. A picture of zero width fills the whole panel.
TEST(ThumbnailTest, PictureRectTable) {
  struct Case {
    QSize panel, picture;
    QRect drawn;
  };
  const Case cases[] = {
      {{137, 137}, {640, 480}, {0, 17, 137, 103}}, {{137, 137}, {480, 640}, {17, 0, 103, 137}},
      {{137, 137}, {300, 300}, {0, 0, 137, 137}},  {{137, 137}, {0, 300}, {0, 0, 137, 137}},
      {{100, 50}, {1000, 100}, {0, 20, 100, 10}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TIMagePanelVrn::pictureRect(c.panel, c.picture), c.drawn) << c.picture.width();
}

// Row 60 lies inside the letterboxed picture (y 17 to 119). Columns 1 and 2 there must be blue
// when printing and background otherwise, the centre shows the white picture, and y 5 falls in the
// letterbox bar.
TEST(ThumbnailTest, PrintFrameAndHoverViewer) {
  ensureApp();
  QWidget parent;
  parent.resize(300, 200);
  auto* panel = new TIMagePanelVrn(&parent);
  panel->setGeometry(0, 0, 137, 137);
  panel->setOwnParentColor(false);
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(Qt::white);
  panel->setPicture(picture);
  const QColor background = panel->palette().color(panel->backgroundRole());
  for (bool print : {true, false}) {
    panel->setPrint(print);
    QImage shot = panel->grab().toImage();
    for (int ring = 1; ring < 3; ++ring)
      EXPECT_EQ(shot.pixelColor(ring, 60), print ? QColor(0, 0, 255) : background) << ring;
    EXPECT_EQ(shot.pixelColor(60, 60), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(60, 5), background);  // above the letterboxed picture
  }
  // The parent is shown so that the hover viewer can become visible.
  parent.show();
  // Entering the panel shows the viewer at 400×300 holding the full 640×480 picture, and leaving
  // hides it; once the picture is empty, hovering shows nothing.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(panel, &enter);
  ASSERT_TRUE(panel->viewer()->isVisible());
  EXPECT_EQ(panel->viewer()->geometry(), QRect(0, 0, 400, 300));
  EXPECT_EQ(panel->viewer()->image().size(), QSize(640, 480));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(panel, &leave);
  EXPECT_FALSE(panel->viewer()->isVisible());
  panel->setPicture(QImage());
  QCoreApplication::sendEvent(panel, &enter);
  EXPECT_FALSE(panel->viewer()->isVisible());
}

// A thumbnail is drawn where its picture would be; the hover viewer reads the picture itself
// from the file and lets it go when the mouse leaves.
TEST(ThumbnailTest, AThumbnailStandsForItsPicture) {
  ensureApp();
  TempDir dir;
  const std::string file = dir / "C1.jpg";
  writeJpegFile(file, test::positionFrame(640, 480));
  Thumbnail thumbnail = readThumbnail(QString::fromStdString(file), QSize(137, 137));
  // The thumbnail image is scaled to 137×102, while the source size is kept separately as 640×480.
  EXPECT_EQ(thumbnail.image.size(), QSize(137, 102));
  EXPECT_EQ(thumbnail.pictureSize, QSize(640, 480));
  // A missing file gives a null image rather than an exception.
  EXPECT_TRUE(
      readThumbnail(QString::fromStdString(dir / "none.jpg"), QSize(137, 137)).image.isNull());

  QWidget parent;
  auto* panel = new TIMagePanelVrn(&parent);
  panel->setGeometry(0, 0, 137, 137);
  // With imagepath set, the viewer reads the full picture from the file, and it must drop that
  // picture once the mouse leaves.
  panel->imagepath = QString::fromStdString(file);
  panel->setThumbnail(thumbnail.image, thumbnail.pictureSize);
  EXPECT_EQ(panel->pictureSize(), QSize(640, 480));
  parent.show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(panel, &enter);
  ASSERT_TRUE(panel->viewer()->isVisible());
  EXPECT_EQ(panel->viewer()->image().size(), QSize(640, 480));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(panel, &leave);
  EXPECT_TRUE(panel->viewer()->image().isNull());
}

// Still files that are not what their name says, or that went away after the strip was read.
TEST(ThumbnailTest, StillsThatAreNotJpegsOrWentAway) {
  ensureApp();
  TempDir dir;
  const Frame picture = test::positionFrame(320, 240);
  std::string jpeg = (dir / "whole.jpg");
  writeJpegFile(jpeg, picture);
  // PNG data under a .jpg name must still give a thumbnail at its real size, 320×240.
  ASSERT_TRUE(
      QImage(QString::fromStdString(jpeg)).save(QString::fromStdString(dir / "png.jpg"), "PNG"));
  test::writeBytes(dir / "text.jpg", "not a picture");
  std::string whole = test::readBytes(jpeg);
  // A JPEG cut to 200 bytes must give no thumbnail, not a partial one.
  test::writeBytes(dir / "cut.jpg", whole.substr(0, 200));
  test::writeBytes(dir / "empty.jpg", "");
  struct Case {
    const char* name;
    QSize pictureSize;  // invalid: no thumbnail
  };
  const Case cases[] = {
      {"png.jpg", {320, 240}}, {"text.jpg", {}}, {"cut.jpg", {}}, {"empty.jpg", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Thumbnail t = readThumbnail(QString::fromStdString(dir / c.name), QSize(137, 137));
    EXPECT_EQ(t.pictureSize, c.pictureSize);
    // An invalid pictureSize goes with a null image, whose size is 0×0.
    EXPECT_EQ(t.image.size(), c.pictureSize.isValid() ? QSize(137, 102) : QSize(0, 0));
  }

  // The still is deleted after its thumbnail was read: hovering shows the thumbnail.
  Thumbnail thumbnail = readThumbnail(QString::fromStdString(jpeg), QSize(137, 137));
  ASSERT_FALSE(thumbnail.image.isNull());
  std::filesystem::remove(jpeg);
  QWidget parent;
  auto* panel = new TIMagePanelVrn(&parent);
  panel->setGeometry(0, 0, 137, 137);
  panel->imagepath = QString::fromStdString(jpeg);
  panel->setThumbnail(thumbnail.image, thumbnail.pictureSize);
  parent.show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(panel, &enter);
  ASSERT_TRUE(panel->viewer()->isVisible());
  // With the file gone, the viewer shows the 137×102 thumbnail image instead of nothing.
  EXPECT_EQ(panel->viewer()->image().size(), QSize(137, 102));
}

// A device with three sizes, two standards and a table of V4L2 controls.
FakeGrabber grabberWithCamera() {
  FakeGrabber grabber;
  VideoDevice camera;
  camera.name = "USB Camera";
  camera.path = "/dev/video0";
  camera.sizes = {{640, 480}, {320, 240}, {1280, 720}};
  camera.inputs = {"Camera 1", "S-Video"};
  camera.standards = {"PAL", "NTSC"};
  // Inserted ahead of the test source the fake already lists, so the camera is index 0 and
  // videotestsrc index 1, as the form tests expect.
  grabber.deviceTable.insert(grabber.deviceTable.begin(), camera);
  FakeV4l2Controls controls;
  // The last two numbers are the default and current values, as the quality test shows: brightness
  // defaults to 128 and currently reads 100.
  controls.controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 100};
  controls.controls[V4L2_CID_GAIN] = {0, 100, 5, 10, 20};
  controls.controls[V4L2_CID_AUTOGAIN] = {0, 1, 1, 1, 1};
  grabber.controlTables.insert(grabber.controlTables.begin(), controls);
  return grabber;
}

// Stored indexes are applied as they stand: standard index 1 picks NTSC, and the size index that
// is out of range leaves nothing selected instead of being clamped.
TEST(DeviceSettingsTest, ListsFollowTheDeviceAndStoredIndexes) {
  ensureApp();
  TempDir dir;
  test::writeBytes(dir / "WdmConfig.ini",
                   "[VideoSource]\nDevIndex=0\n[VideoFormat]\nVideoSize=5\nVideoStandard=1\n");
  FakeGrabber grabber = grabberWithCamera();
  grabber.device = 0;
  TVideoSetForm_WDM form(grabber, dir / "WdmConfig.ini");
  form.FormShow();
  EXPECT_EQ(form.CBX_SysDEV->count(), 2);
  EXPECT_EQ(form.CBX_SysDEV->itemText(1), "videotestsrc");
  EXPECT_EQ(form.CBX_VideoSizes->count(), 3);
  EXPECT_EQ(form.CBX_VideoSizes->currentIndex(), -1);  // stored 5 is past the list
  EXPECT_EQ(form.Cbx_VideoStandard->currentText(), "NTSC");
  EXPECT_TRUE(form.Cbx_VideoStandard->isEnabled());
  EXPECT_FALSE(form.Btn_Tv->isEnabled());

  // The test source has no analog decoder: the standard list is disabled and keeps its entries.
  form.CBX_SysDEV->setCurrentIndex(1);
  // The handler is called explicitly after changing the index; it moves the grabber to device 1
  // and refills the sizes with the test source's, 768x576 first.
  form.CBX_SysDEVChange();
  EXPECT_EQ(grabber.device, 1);
  EXPECT_FALSE(form.Cbx_VideoStandard->isEnabled());
  EXPECT_EQ(form.Cbx_VideoStandard->count(), 2);
  EXPECT_EQ(form.CBX_VideoSizes->itemText(0), "768x576");
}

// The INI starts with other compression values. After Button1Click, CompressType, CompressMode and
// RecordingSize read back as 0, 1 and 0, while the device index and the chosen size index 2 are
// stored.
TEST(DeviceSettingsTest, SaveStoresFixedCompressionValues) {
  ensureApp();
  TempDir dir;
  test::writeBytes(dir / "WdmConfig.ini",
                   "[VideoRecord]\nCompressType=3\nCompressMode=0\nRecordingSize=2\n");
  FakeGrabber grabber = grabberWithCamera();
  TVideoSetForm_WDM form(grabber, dir / "WdmConfig.ini");
  form.FormShow();
  form.CBX_VideoSizes->setCurrentIndex(2);
  form.Button1Click();
  WdmSettings saved = ReadWdmSettings(dir / "WdmConfig.ini");
  EXPECT_EQ(saved.DevIndex, 0);
  EXPECT_EQ(saved.VideoSize, 2);
  EXPECT_EQ(saved.CompressType, 0);
  EXPECT_EQ(saved.CompressMode, 1);
  EXPECT_EQ(saved.RecordingSize, 0);
}

// Rows follow the control table. An offered control enables its track bar with the device's range
// and current value, and one with no automatic partner has its check box disabled. An automatic
// control that is on checks the box and disables the bar. A control that is not offered gets a
// disabled bar with range 0..1 set to 1.
TEST(DeviceSettingsTest, QualityRowsFromControlTable) {
  ensureApp();
  TempDir dir;
  FakeGrabber grabber = grabberWithCamera();
  grabber.device = 0;
  TVideoSetForm_WDM form(grabber, dir / "WdmConfig.ini");
  form.FormShow();
  EXPECT_EQ(form.boundOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 9, 8, 6}));
  const auto& brightness = form.row(0);
  EXPECT_TRUE(brightness.tbr->isEnabled());
  EXPECT_EQ(brightness.tbr->maximum(), 255);
  EXPECT_EQ(brightness.tbr->value(), 100);
  EXPECT_FALSE(brightness.chk->isEnabled());  // no automatic switch
  const auto& gain = form.row(9);
  EXPECT_TRUE(gain.chk->isChecked());
  EXPECT_FALSE(gain.tbr->isEnabled());
  const auto& contrast = form.row(1);  // not offered
  EXPECT_FALSE(contrast.tbr->isEnabled());
  EXPECT_EQ(contrast.tbr->minimum(), 0);
  EXPECT_EQ(contrast.tbr->maximum(), 1);
  EXPECT_EQ(contrast.tbr->value(), 1);
  // Loading the form only reads the controls; brightness keeps its current 100.
  EXPECT_TRUE(grabber.controlTables[0].controls[V4L2_CID_BRIGHTNESS].value == 100)
      << "loading sets nothing";

  // Moving a track bar writes the device control at once. ApplyQualityDefault then writes the
  // control's default, 128, and moves the bar to match.
  brightness.tbr->setValue(200);
  EXPECT_EQ(grabber.controlTables[0].controls[V4L2_CID_BRIGHTNESS].value, 200);
  form.ApplyQualityDefault(0);
  EXPECT_EQ(grabber.controlTables[0].controls[V4L2_CID_BRIGHTNESS].value, 128);
  EXPECT_EQ(brightness.tbr->value(), 128);
  // Unchecking automatic gain writes 0 to V4L2_CID_AUTOGAIN and re-enables the gain bar.
  gain.chk->click();  // automatic off: the track bar comes back
  EXPECT_EQ(grabber.controlTables[0].controls[V4L2_CID_AUTOGAIN].value, 0);
  EXPECT_TRUE(gain.tbr->isEnabled());

  // Test source: every row "not offered".
  form.CBX_SysDEV->setCurrentIndex(1);
  form.CBX_SysDEVChange();
  form.LoadQualityRows();
  for (int i = 0; i < kQualityCount; ++i) EXPECT_FALSE(form.row(i).tbr->isEnabled()) << i;
}

// Uses the real GstGrabber, on which the test source is looked up by name. It must list four
// sizes, have its standard list disabled and every quality row disabled at 1, and its index must
// be saved as DevIndex.
TEST(DeviceSettingsTest, DeviceMonitorListsTheTestSource) {
  ensureApp();
  TempDir dir;
  GstGrabber grabber;
  TVideoSetForm_WDM form(grabber, dir / "WdmConfig.ini");
  form.FormShow();
  ASSERT_GE(form.CBX_SysDEV->count(), 1);
  int test = form.CBX_SysDEV->findText("videotestsrc");
  ASSERT_GE(test, 0);
  form.CBX_SysDEV->setCurrentIndex(test);
  form.CBX_SysDEVChange();
  form.LoadQualityRows();
  EXPECT_EQ(form.CBX_VideoSizes->count(), 4);
  EXPECT_FALSE(form.Cbx_VideoStandard->isEnabled());
  for (int i = 0; i < kQualityCount; ++i) {
    EXPECT_FALSE(form.row(i).tbr->isEnabled()) << i;
    EXPECT_EQ(form.row(i).tbr->value(), 1) << i;
  }
  form.Button1Click();
  EXPECT_EQ(ReadWdmSettings(dir / "WdmConfig.ini").DevIndex, test);
}

// The contrast range is 10..50, so 5 stores 10, 40 stays 40 and 99 stores 50. writeQuality returns
// true for an offered control even when the value was clamped, and false for Hue, which the table
// lacks; ColorEnable is likewise not offered.
TEST(V4l2ControlsTest, ValuesAreClampedToTheRange) {
  FakeV4l2Controls controls;
  controls.controls[V4L2_CID_CONTRAST] = {10, 50, 1, 30, 30};
  const std::pair<int, int> cases[] = {{5, 10}, {40, 40}, {99, 50}};
  for (auto [asked, stored] : cases) {
    EXPECT_TRUE(writeQuality(controls, Quality::Contrast, false, asked, false));
    EXPECT_EQ(controls.controls[V4L2_CID_CONTRAST].value, stored) << asked;
  }
  EXPECT_FALSE(writeQuality(controls, Quality::Hue, false, 1, false));
  EXPECT_FALSE(readQuality(controls, Quality::ColorEnable).offered);
}

TEST(V4l2ControlsTest, RealDevicePathsWithoutCameras) {
  TempDir dir;
  EXPECT_TRUE(listVideoNodes(dir.str()).empty());
  for (const char* name : {"video0", "video12", "videox", "vbi0"}) test::writeBytes(dir / name, "");
  // Of the four files only those named video followed by digits are listed; with no argument every
  // listed node lies under /dev/video.
  EXPECT_EQ(listVideoNodes(dir.str()), (std::vector<std::string>{dir / "video0", dir / "video12"}));
  for (const std::string& node : listVideoNodes()) EXPECT_EQ(node.rfind("/dev/video", 0), 0u);
  // Opening a node that does not exist still yields a controls object, one that offers nothing.
  auto missing = openV4l2Controls(dir / "video99");
  EXPECT_FALSE(readQuality(*missing, Quality::Brightness).offered);
  std::vector<VideoDevice> devices = listVideoDevices();
  ASSERT_FALSE(devices.empty());
  // The device list must end with the test source, whose first size is 768×576.
  EXPECT_TRUE(devices.back().testSource);
  EXPECT_EQ(devices.back().sizes.front(), (FrameSize{768, 576}));
}

// The grabber on the test source only, at the size of that index.
void useTestSource(GstGrabber& grabber, int size) {
  // The device list is replaced by the test source alone, so index 0 picks it and the size index
  // chooses among its sizes; 2 gives 640×480 in the next test.
  grabber.setDevices({testSourceDevice()});
  grabber.setVideoDevice(0);
  grabber.setVideoSize(size);
}

TEST(GstGrabberTest, TestSourceDeliversFramesOfTheChosenSize) {
  GstGrabber grabber;
  useTestSource(grabber, 2);
  ASSERT_TRUE(grabber.startPreview()) << grabber.lastError();
  std::optional<Frame> frame = grabber.currentFrame(5000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 640);
  EXPECT_EQ(frame->height, 480);
  // The test source has no V4L2 controls, so brightness is not offered.
  EXPECT_FALSE(grabber.quality(Quality::Brightness).offered);
  grabber.stopPreview();
  EXPECT_FALSE(grabber.previewing());
}

// Closing while recording ends the file properly: a peer reads it as a whole AVI.
TEST(GstGrabberTest, StoppingThePreviewCompletesTheRecording) {
  VELMORA_REQUIRE_TOOLS("gst-discoverer-1.0");
  TempDir dir;
  GstGrabber grabber;
  useTestSource(grabber, 3);
  ASSERT_TRUE(grabber.startPreview());
  ASSERT_TRUE(grabber.startRecording(dir.str())) << grabber.lastError();
  std::string file = grabber.recordingFile();
  EXPECT_EQ(std::filesystem::path(file).parent_path(), dir.path());
  for (int frames = 0; frames < 10; ++frames) ASSERT_TRUE(grabber.currentFrame(2000));
  // Lets frames flow into the file before the preview is closed.
  QTest::qWait(400);
  grabber.stopPreview();
  EXPECT_FALSE(grabber.recording());
  // A clean exit, an AVI container, a seekable file and a duration under ten seconds show the file
  // was properly closed when the preview stopped.
  auto run = velmora::test::runTool("gst-discoverer-1.0 " + velmora::test::quoted(file));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Some frames were written and the length is in the header (a slow, sanitized run records
  // longer than the wait above).
  std::smatch duration;
  // The duration is matched as 0:00:SS.fraction; the next check passes if either the seconds or
  // the fraction is nonzero.
  ASSERT_TRUE(std::regex_search(run.out, duration, std::regex(R"(Duration: 0:00:(\d\d)\.(\d+))")))
      << run.out;
  EXPECT_TRUE(duration[1] != "00" || std::stoll(duration[2]) > 0) << run.out;
  EXPECT_LT(std::stoi(duration[1]), 10) << run.out;
  EXPECT_NE(run.out.find("Audio Video Interleave (AVI)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Seekable: yes"), std::string::npos) << run.out;
}

// A recording whose writes fail (the file may not grow: as on a full disk) says why and keeps
// what was written, unfinished but readable.
TEST(GstGrabberTest, RecordingThatCannotBeWrittenSaysWhyAndIsKept) {
  VELMORA_REQUIRE_TOOLS("gst-discoverer-1.0");
  TempDir dir;
  GstGrabber grabber;
  std::vector<RecordingEnd> ends;
  grabber.setRecordingEndListener([&](const RecordingEnd& end) { ends.push_back(end); });
  useTestSource(grabber, 0);
  ASSERT_TRUE(grabber.startPreview());
  std::string file;
  {
    // The limit holds only inside this block; the test expects 1.5 s of recording at size index 0
    // to exceed 400,000 bytes.
    test::ScopedFileSizeLimit limit(400000);
    ASSERT_TRUE(grabber.startRecording(dir.str())) << grabber.lastError();
    file = grabber.recordingFile();
    QTest::qWait(1500);
    EXPECT_TRUE(grabber.stopRecording());
  }
  ASSERT_EQ(ends.size(), 1u) << "without an owner's post the stop waits for the end";
  EXPECT_TRUE(ends[0].failed);
  EXPECT_TRUE(ends[0].kept);
  EXPECT_EQ(ends[0].file, file);
  const std::string& message = ends[0].message;
  EXPECT_EQ(message.rfind("recording failed: ", 0), 0u) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_NE(message.find("kept, unfinished, in " + file), std::string::npos) << message;
  // The same message is kept as lastError.
  EXPECT_EQ(grabber.lastError(), message);
  std::string peer;
  // A positive duration from discoveredSeconds shows the unfinished file is still readable by a
  // peer.
  EXPECT_GT(test::discoveredSeconds(file, &peer), 0.0) << peer;
  // The preview keeps running after the recording fails.
  EXPECT_TRUE(grabber.previewing());
  EXPECT_TRUE(grabber.currentFrame(2000));
}

// Freezing and unfreezing posts state changes on the pipeline's bus; none of them may stay there.
TEST(GstGrabberTest, FourThousandFreezesKeepMemoryFlat) {
  GstGrabber grabber;
  useTestSource(grabber, 3);
  ASSERT_TRUE(grabber.startPreview()) << grabber.lastError();
  ASSERT_TRUE(grabber.currentFrame(5000));
  auto toggle = [&](int times) {
    for (int i = 0; i < times; ++i) {
      grabber.pausePreview();
      grabber.resumePreview();
    }
  };
  // A first 200 rounds warm up allocations, so the measurement compares steady states.
  toggle(200);
  const int64_t before = processMemory("VmRSS");
  toggle(4000);
  const int64_t after = processMemory("VmRSS");
  std::printf("4,000 freezes: VmRSS %lld -> %lld kB\n", static_cast<long long>(before / 1024),
              static_cast<long long>(after / 1024));
  // The growth is only asserted when kMemoryFigures is set; otherwise the figures are just
  // printed.
  if (kMemoryFigures) {
    EXPECT_LT(after - before, 2 * kMiB);
  }
  EXPECT_TRUE(grabber.previewing());
  EXPECT_TRUE(grabber.currentFrame(2000));
}

// Closing while the disk holds a write for longer than the wait: the close returns after the
// bounded wait rather than waiting for the write.
TEST(GstGrabberTest, StoppingThePreviewOnAStuckDiskReturnsAfterTheWait) {
  TempDir dir;
  GstGrabber grabber;
  useTestSource(grabber, 3);
  // The recording chain is replaced by an identity element that holds each buffer for 25,000,000
  // µs (25 s) before the file sink.
  grabber.setRecordingElements("", "identity sleep-time=25000000 ! filesink name=file");
  ASSERT_TRUE(grabber.startPreview());
  ASSERT_TRUE(grabber.startRecording(dir.str())) << grabber.lastError();
  // The first frame is held in the write from here on.
  QTest::qWait(500);
  const auto pressed = std::chrono::steady_clock::now();
  grabber.stopPreview();
  const auto waited = std::chrono::steady_clock::now() - pressed;
  EXPECT_FALSE(grabber.recording());
  // Returning within 12 s, under half of the 25 s hold, shows the close did not wait for the
  // write.
  EXPECT_LT(waited, std::chrono::seconds(12));
}

// The pipeline's failure is handed to the thread that owns the grabber and dealt with there:
// until the owner runs what was posted, nothing changes behind its back. The recording is ended
// on a thread of its own; its outcome and the restarted preview reach the owner by posts too. A
// task that runs after the grabber is gone does nothing.
TEST(GstGrabberTest, FailuresAreDealtWithOnTheOwnersThread) {
  TempDir dir;
  auto grabber = std::make_unique<GstGrabber>();
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  // Each task the grabber hands over is queued under the mutex instead of run, so the test decides
  // when the owner's work happens.
  grabber->setOwnerPost([&](std::function<void()> task) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(task));
  });
  std::vector<std::pair<std::thread::id, RecordingEnd>> ends;
  grabber->setRecordingEndListener(
      [&](const RecordingEnd& end) { ends.emplace_back(std::this_thread::get_id(), end); });
  std::vector<std::string> errors;
  grabber->setErrorListener([&](const std::string& reason) { errors.push_back(reason); });
  // Polls for a posted task up to 1000 times at 10 ms intervals, about 10 s in all.
  auto waitForPost = [&] {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!posted.empty()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // Swaps the queue out under the lock and runs the tasks unlocked, so any task that posts more
  // lands in the fresh queue.
  auto runPosted = [&] {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex);
      tasks.swap(posted);
    }
    for (auto& task : tasks) task();
  };
  useTestSource(*grabber, 0);
  ASSERT_TRUE(grabber->startPreview());
  test::ScopedFileSizeLimit limit(400000);
  ASSERT_TRUE(grabber->startRecording(dir.str())) << grabber->lastError();
  const std::string file = grabber->recordingFile();
  ASSERT_TRUE(waitForPost()) << "no failure handed over";
  // Until the posted task runs, the grabber still reports recording and no end has been delivered.
  EXPECT_TRUE(grabber->recording());
  EXPECT_TRUE(ends.empty());
  runPosted();
  EXPECT_FALSE(grabber->recording());
  // The ending runs on its own thread and reports back through posts, so posts are run until
  // ending() turns false, for at most 100 rounds.
  for (int i = 0; i < 100 && grabber->ending(); ++i)
    if (waitForPost()) runPosted();
  ASSERT_FALSE(grabber->ending());
  EXPECT_TRUE(grabber->previewing());
  ASSERT_EQ(ends.size(), 1u);
  // The end listener ran on this test thread, the owner's.
  EXPECT_EQ(ends[0].first, std::this_thread::get_id());
  EXPECT_NE(ends[0].second.message.find("File too large"), std::string::npos)
      << ends[0].second.message;
  EXPECT_NE(ends[0].second.message.find("kept, unfinished, in " + file), std::string::npos)
      << ends[0].second.message;
  EXPECT_TRUE(std::filesystem::exists(file));
  // The failure is reported as a recording end, not through the error listener.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(grabber->currentFrame(2000));

  ASSERT_TRUE(grabber->startRecording(dir.str())) << grabber->lastError();
  ASSERT_TRUE(waitForPost());
  // A second recording fails the same way. Destroying the grabber before running its posted task
  // checks that the task then does nothing, so ends stays at one.
  grabber.reset();
  runPosted();
  EXPECT_EQ(ends.size(), 1u);
}

}  // namespace
}  // namespace velmora::video
