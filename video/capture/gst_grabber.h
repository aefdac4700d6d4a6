#pragma once
// The grabber over GStreamer: v4l2src for the devices the device monitor finds, videotestsrc as
// one more device, an appsink keeping the latest frame, recordings as MJPEG in AVI. A thread of
// its own watches the pipeline's errors as they are posted and recovers from them at once.

#include <atomic>
#include <condition_variable>
#include <deque>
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

  std::optional<Frame> currentFrame(int timeoutMs) override;
  void setFrameListener(std::function<void()> listener) override;
  void setErrorListener(std::function<void(const std::string&)> listener) override;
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

  // Called from the appsink's streaming thread.
  void onSample(GstElement* sink);
  // Called on the thread that posts an error of pipeline `generation`.
  void onPipelineError(uint64_t generation, const std::string& text);

 private:
  const VideoDevice* currentDevice();
  FrameSize currentSize();
  std::string sourceDescription();
  // The unlocked parts of the operations; control_ is held.
  bool startPreviewLocked();
  bool stopRecordingLocked();
  bool run(const std::string& description);
  void teardown();
  void fail(const std::string& message);
  void watchErrors();
  bool recover(uint64_t generation, const std::string& text);

  std::vector<VideoDevice> devices_;
  bool listed_ = false;
  int device_ = -1, size_ = -1, input_ = 0, standard_ = 0, compressor_ = 0;

  // The pipeline and the recording, shared by the caller and the error watcher.
  mutable std::mutex control_;
  GstElement* pipeline_ = nullptr;
  uint64_t generation_ = 0;  // counts pipelines started
  std::string recordingFile_;

  std::mutex errorsMutex_;
  std::condition_variable errorPosted_;
  std::deque<std::pair<uint64_t, std::string>> errors_;
  bool stopWatching_ = false;
  std::mutex errorListenerMutex_;
  std::function<void(const std::string&)> errorListener_;
  std::thread watcher_;
  std::unique_ptr<V4l2ControlAccess> controls_;

  mutable std::mutex mutex_;
  std::condition_variable frameArrived_;
  Frame latest_;
  uint64_t frames_ = 0;
  std::mutex listenerMutex_;
  std::function<void()> listener_;
  std::string lastError_;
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
