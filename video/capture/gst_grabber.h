#pragma once
// The grabber over GStreamer: v4l2src for the devices the device monitor finds, videotestsrc as
// one more device, an appsink keeping the latest frame, recordings as MJPEG in AVI.
//
// Threads: the owner (the thread that calls the operations) alone reads and writes the device
// choice, the device list, the V4L2 controls, the pipeline, its generation, the recording file
// and the error listener, without locks; recovery from a pipeline's error runs there too. The
// pipeline's streaming threads touch only what the mutexes below guard: the bus watcher (a
// synchronous bus handler) sees each error as it is posted and only hands it to the owner
// through the owner's post function (`postMutex_`); the appsink stores the latest frame
// (`mutex_`, which also guards lastError) and calls the frame listener (`listenerMutex_`).
// No two of these mutexes are ever held together.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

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
  void setOwnerPost(std::function<void(std::function<void()>)> post) override;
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
  // Called on the thread that posts an error of pipeline `generation`: hands it to the owner.
  void onPipelineError(uint64_t generation, const std::string& text);

 private:
  const VideoDevice* currentDevice();
  FrameSize currentSize();
  std::string sourceDescription();
  bool startPreviewPipeline();
  bool endRecording();
  bool run(const std::string& description);
  void teardown();
  void fail(const std::string& message);
  void recover(uint64_t generation, const std::string& text);

  // The owner's.
  std::vector<VideoDevice> devices_;
  bool listed_ = false;
  int device_ = -1, size_ = -1, input_ = 0, standard_ = 0, compressor_ = 0;
  GstElement* pipeline_ = nullptr;
  uint64_t generation_ = 0;  // counts pipelines started
  std::string recordingFile_;
  std::function<void(const std::string&)> errorListener_;
  std::unique_ptr<V4l2ControlAccess> controls_;
  // Tasks posted to the owner hold it weakly: one that runs after the grabber is gone does nothing.
  std::shared_ptr<GstGrabber*> self_ = std::make_shared<GstGrabber*>(this);

  std::mutex postMutex_;
  std::function<void(std::function<void()>)> post_;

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
