#pragma once
// The grabber over GStreamer: v4l2src for the devices the device monitor finds, videotestsrc as
// one more device, an appsink keeping the latest frame, recordings as MJPEG in AVI.
//
// Threads: the owner (the thread that calls the operations) alone reads and writes the device
// choice, the device list, the V4L2 controls, the pipeline, its generation, the recording file,
// the last error and the listeners, without locks; recovery from a pipeline's error runs there
// too. The pipeline's streaming threads reach only two shared objects, never the grabber: the
// frame store (the latest frame and the frame listener, under its own mutexes) and the owner
// link (the owner's post function, under its mutex), through which the bus watcher hands each
// error to the owner. A recording is ended on a thread of its own (the ender), which waits for
// the end of the file, then releases the pipeline, and posts both outcomes to the owner; it
// holds only the pipeline and those shared objects, so it may outlive the grabber when a disk
// stalls.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/grabber.h"
#include "capture/v4l2_controls.h"

typedef struct _GstElement GstElement;

namespace velmora::video {

// The devices GStreamer's device monitor lists as video sources, then the test source.
std::vector<VideoDevice> listVideoDevices();
// The test source alone, with its sizes.
VideoDevice testSourceDevice();

class GstGrabber : public Grabber {
 public:
  GstGrabber();
  ~GstGrabber() override;

  std::vector<VideoDevice> devices() override;
  void setVideoDevice(int index) override;
  int videoDevice() const override { return device_; }
  void setVideoSize(int index) override { size_ = index; }
  void setVideoInput(int index) override { input_ = index; }
  void setAnalogVideoStandard(int index) override { standard_ = index; }
  std::vector<std::string> videoCompressors() override { return {"MJPEG"}; }
  void setVideoCompressor(int index) override { compressor_ = index; }
  int videoCompressor() const override { return compressor_; }

  bool startPreview() override;
  void stopPreview() override;
  void pausePreview() override;
  void resumePreview() override;
  bool previewing() const override;

  bool startRecording(const std::string& folder) override;
  bool stopRecording() override;
  bool recording() const override;
  std::string recordingFile() const override;
  // A recording's file is still being finished or its pipeline released.
  bool ending() const { return ending_ != nullptr; }

  std::optional<Frame> currentFrame(int timeoutMs) override;
  void setFrameListener(std::function<void()> listener) override;
  void setOwnerPost(std::function<void(std::function<void()>)> post) override;
  void setErrorListener(std::function<void(const std::string&)> listener) override;
  void setRecordingEndListener(std::function<void(const RecordingEnd&)> listener) override;
  // Frames delivered since the current pipeline started.
  uint64_t frameCount() const;

  QualityProperty quality(Quality property) override;
  bool setQuality(Quality property, bool automatic, int value, bool asDefault) override;

  std::string lastError() const override;

  // Replaces the device list (tests); the test source is always last.
  void setDevices(std::vector<VideoDevice> devices) {
    devices_ = std::move(devices);
    listed_ = true;
  }
  // Replaces the V4L2 control access of the current device (tests).
  void setControlAccess(std::unique_ptr<V4l2ControlAccess> access) {
    controls_ = std::move(access);
  }
  // Elements of recording pipelines (tests): `afterSource` follows the source (one that fails
  // stands for a camera unplugged), `fileWriter` writes the file (a slow one stands for a disk
  // that stalls); the writer's element named "file" takes the file name as "location".
  void setRecordingElements(std::string afterSource, std::string fileWriter) {
    afterSource_ = std::move(afterSource);
    fileWriter_ = std::move(fileWriter);
  }

  // On the owner's thread, from tasks the pipeline's threads and the ender post: an error of
  // pipeline `generation` (`fileBranch`: the recording's own writing failed); how far the
  // ending of a recording has got.
  void recover(uint64_t generation, const std::string& text, bool fileBranch);
  void checkEnding();

  struct FrameStore;
  struct OwnerLink;
  struct Ending;

 private:
  const VideoDevice* currentDevice();
  FrameSize currentSize();
  std::string sourceDescription();
  bool startPreviewPipeline();
  void beginEnding(const std::string& failure, bool fileBranchFailed, bool mayWait = true);
  bool run(const std::string& description);
  void teardown();
  void fail(const std::string& message);

  // The owner's.
  std::vector<VideoDevice> devices_;
  bool listed_ = false;
  int device_ = -1, size_ = -1, input_ = 0, standard_ = 0, compressor_ = 0;
  GstElement* pipeline_ = nullptr;
  uint64_t generation_ = 0;  // counts pipelines started
  std::string recordingFile_;
  std::shared_ptr<Ending> ending_;  // the recording being ended, until its pipeline is released
  bool previewAfterEnding_ = false;
  std::string lastError_;
  std::string afterSource_, fileWriter_ = "filesink name=file";
  std::function<void(const std::string&)> errorListener_;
  std::function<void(const RecordingEnd&)> endListener_;
  std::unique_ptr<V4l2ControlAccess> controls_;
  // Tasks posted to the owner hold it weakly: one that runs after the grabber is gone does nothing.
  std::shared_ptr<GstGrabber*> self_ = std::make_shared<GstGrabber*>(this);

  // Shared with the streaming threads and the ender.
  std::shared_ptr<OwnerLink> link_;
  std::shared_ptr<FrameStore> frames_;
};

// Short tones for the capture window's signals. Tones play one after another on a thread of
// their own; without an audio device they are silent (the sequence is still kept).
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void beep(int frequencyHz, int durationMs) = 0;
  // Silence of `durationMs` between tones.
  virtual void pause(int durationMs) = 0;
};

std::unique_ptr<Beeper> makeSystemBeeper();

}  // namespace velmora::video
