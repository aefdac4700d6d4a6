/*
 * Stands in for a capture backend in the window tests. Each setter only stores its index in a
 * public field the test can read, and previewing and recording are plain flags. Listeners handed
 * in by the code under test are kept, so stopRecording and failBySelf can call them back with a
 * RecordingEnd or an error text. Quality reads and writes go to the control table of the selected
 * device, and table 0 is used while no device is selected.
 */
#pragma once
// A grabber for the window tests: frames made on demand, devices and controls from tables.

#include <memory>

#include "capture/grabber.h"
#include "capture/v4l2_controls.h"
#include "video_test_support.h"

namespace velmora::video::test {

class FakeGrabber : public Grabber {
 public:
  std::vector<VideoDevice> deviceTable;
  // Indexed by device. The constructor sizes it for the single default device, so a test that adds
  // devices needs matching tables, or quality calls on those devices find no table.
  std::vector<FakeV4l2Controls> controlTables;  // one per device
  // -1 means no device or size has been chosen yet; controls() maps device -1 to table 0.
  int device = -1, size = -1, input = 0, standard = 0, compressor = 0;
  bool preview = false, paused = false, record = false, frameAvailable = true;
  int recordings = 0, previewStarts = 0;
  Frame frame = positionFrame(768, 576);
  std::string folder;
  // Returned by lastError until failBySelf replaces it.
  std::string error = "no signal";
  std::function<void(const std::string&)> errorListener;
  std::function<void(const RecordingEnd&)> endListener;

  FakeGrabber() {
    VideoDevice test;
    test.name = "videotestsrc";
    test.testSource = true;
    test.sizes = {{768, 576}, {720, 576}, {640, 480}, {320, 240}};
    test.inputs = {"Test pattern"};
    deviceTable.push_back(test);
    controlTables.resize(1);
  }

  std::vector<VideoDevice> devices() override { return deviceTable; }
  void setVideoDevice(int index) override { device = index; }
  int videoDevice() const override { return device; }
  void setVideoSize(int index) override { size = index; }
  void setVideoInput(int index) override { input = index; }
  void setAnalogVideoStandard(int index) override { standard = index; }
  std::vector<std::string> videoCompressors() override { return {"MJPEG"}; }
  void setVideoCompressor(int index) override { compressor = index; }
  int videoCompressor() const override { return compressor; }
  bool startPreview() override {
    ++previewStarts;
    // Counts every start, including a second start while already previewing, and always succeeds.
    return preview = true;
  }
  void stopPreview() override {
    // A running recording is ended first, so the end listener fires before preview is cleared.
    if (record) stopRecording();
    preview = false;
  }
  void pausePreview() override { paused = true; }
  void resumePreview() override { paused = false; }
  bool previewing() const override { return preview; }
  bool startRecording(const std::string& f) override {
    folder = f;
    ++recordings;
    return record = true;
  }
  // Set: the file cannot be finished after stopRecording (the disk stalls or fills up).
  std::string failOnStop;
  bool stopRecording() override {
    // A second stop returns false and fires no listener.
    if (!record) return false;
    record = false;
    // The file is always vg.avi in the folder given to startRecording; the second field is
    // !failOnStop.empty() and the last is failOnStop's text.
    RecordingEnd end{folder + "/vg.avi", !failOnStop.empty(), true, failOnStop};
    if (endListener) endListener(end);
    return true;
  }
  bool recording() const override { return record; }
  std::string recordingFile() const override { return record ? folder + "/vg.avi" : ""; }
  std::optional<Frame> currentFrame(int) override {
    // Clearing frameAvailable makes the source report no picture.
    if (!frameAvailable) return std::nullopt;
    return frame;
  }
  // The listener is discarded, so this grabber never fires a frame callback.
  void setFrameListener(std::function<void()>) override {}
  void setErrorListener(std::function<void(const std::string&)> listener) override {
    errorListener = std::move(listener);
  }
  void setRecordingEndListener(std::function<void(const RecordingEnd&)> listener) override {
    endListener = std::move(listener);
  }
  // The source fails by itself, as GstGrabber reports it: a recording ends (`message` says so),
  // otherwise the preview stops.
  void failBySelf(const std::string& reason) {
    error = reason;
    if (record) {
      record = false;
      if (endListener) endListener({folder + "/vg.avi", true, true, reason});
    } else {
      preview = false;
      if (errorListener) errorListener(reason);
    }
  }
  FakeV4l2Controls* controls() {
    // Before any device is chosen (-1), table 0 is used; an index past the tables gives nullptr.
    int i = device < 0 ? 0 : device;
    return i < static_cast<int>(controlTables.size()) ? &controlTables[i] : nullptr;
  }
  QualityProperty quality(Quality property) override {
    FakeV4l2Controls* c = controls();
    // With no table, a default-constructed QualityProperty is returned.
    return c ? readQuality(*c, property) : QualityProperty{};
  }
  bool setQuality(Quality property, bool automatic, int value, bool asDefault) override {
    FakeV4l2Controls* c = controls();
    // Returns false without writing anything when there is no table.
    return c && writeQuality(*c, property, automatic, value, asDefault);
  }
  std::string lastError() const override { return error; }
};

}  // namespace velmora::video::test
