#pragma once
// The video source of the capture window: devices, live preview, stills from the latest frame,
// recordings. One thread owns a grabber: the one that calls its operations (the user-interface
// thread). Frames arrive on a streaming thread; `setFrameListener` is called there, so the
// listener must only hand over to the owner. Errors the source reports by itself are handed to
// the owner through `setOwnerPost` and dealt with there; `setErrorListener` is called there.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"

namespace velmora::video {

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

struct VideoDevice {
  std::string name;  // as listed to the user
  std::string path;  // /dev/videoN; "" for the test source
  bool testSource = false;
  std::vector<FrameSize> sizes;
  std::vector<std::string> inputs;
  std::vector<std::string> standards;  // empty: no analog decoder
  bool hasTuner = false;
};

// One picture-quality property (brightness ... gain) of a device.
struct QualityProperty {
  bool offered = false;
  int minimum = 0, maximum = 1, step = 1, value = 1, defaultValue = 1;
  bool automatic = false;
  bool automaticOffered = false;
};

enum class Quality {
  Brightness,
  Contrast,
  Hue,
  Saturation,
  Sharpness,
  Gamma,
  ColorEnable,
  WhiteBalance,
  BacklightCompensation,
  Gain
};
inline constexpr int kQualityCount = 10;

// How a recording ended. A failure never deletes what was written: the file is finished with
// end of stream where the pipeline still can, else kept as far as it was written.
struct RecordingEnd {
  std::string file;
  bool failed = false;
  bool kept = false;    // the file holds what was recorded (finished or not)
  std::string message;  // when failed: that it failed, why, and what was kept where
};

class Grabber {
 public:
  virtual ~Grabber() = default;

  virtual std::vector<VideoDevice> devices() = 0;
  // Indexes into devices() and the device's lists; -1 picks the first (or none).
  virtual void setVideoDevice(int index) = 0;
  virtual int videoDevice() const = 0;
  virtual void setVideoSize(int index) = 0;
  virtual void setVideoInput(int index) = 0;
  virtual void setAnalogVideoStandard(int index) = 0;
  virtual std::vector<std::string> videoCompressors() = 0;
  virtual void setVideoCompressor(int index) = 0;
  virtual int videoCompressor() const = 0;

  virtual bool startPreview() = 0;
  virtual void stopPreview() = 0;
  virtual void pausePreview() = 0;
  virtual void resumePreview() = 0;
  virtual bool previewing() const = 0;

  // Records into a new "vg....avi" file in `folder` (MJPEG in AVI) while the preview goes on.
  virtual bool startRecording(const std::string& folder) = 0;
  // Begins to end the recording: end of stream is sent and the file is finished and closed
  // without the caller waiting; the outcome reaches the recording-end listener on the owner's
  // thread, and the preview starts again once the source is free. False when nothing records.
  virtual bool stopRecording() = 0;
  // True from startRecording until stopRecording or a failure begins to end it.
  virtual bool recording() const = 0;
  virtual std::string recordingFile() const = 0;

  // The latest frame, waiting up to `timeoutMs` for a first one.
  virtual std::optional<Frame> currentFrame(int timeoutMs) = 0;
  // Called on a streaming thread after each new frame (or nothing: empty function).
  virtual void setFrameListener(std::function<void()> listener) = 0;
  // How the grabber reaches its owner: `post` runs a task on the owner's thread later (or drops
  // it when the owner is gone). Without it, failures of the source are seen only by lastError()
  // and the operations that meet them, and a recording is ended while stopRecording waits.
  virtual void setOwnerPost(std::function<void(std::function<void()>)> post) { (void)post; }
  // Called on the owner's thread when the source failed by itself while no recording ran (the
  // device went away): the preview has stopped. The argument is lastError().
  virtual void setErrorListener(std::function<void(const std::string&)> listener) = 0;
  // Called on the owner's thread once a recording's file is closed, whether stopRecording or a
  // failure (the device went away, the disk filled up) ended it.
  virtual void setRecordingEndListener(std::function<void(const RecordingEnd&)> listener) = 0;

  virtual QualityProperty quality(Quality property) = 0;
  // Sets the property (clamped to its range); `asDefault` sets its default value too.
  virtual bool setQuality(Quality property, bool automatic, int value, bool asDefault) = 0;

  // The last error the source reported, "" when none.
  virtual std::string lastError() const = 0;
};

}  // namespace velmora::video
