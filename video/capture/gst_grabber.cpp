#include "capture/gst_grabber.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/still_files.h"

namespace velmora::video {
namespace {

constexpr int kStateWaitSeconds = 5;
constexpr int kEndOfStreamWaitMs = 5000;

void initGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default action ends the
// process. Ignored, the write fails with EFBIG instead, which the recording reports like a full
// disk. A handler the program installed itself is left alone.
void keepFileSizeLimitFromKilling() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
      current.sa_handler == SIG_DFL)
    std::signal(SIGXFSZ, SIG_IGN);
}

GstFlowReturn newSample(GstAppSink* sink, gpointer self) {
  static_cast<GstGrabber*>(self)->onSample(GST_ELEMENT(sink));
  return GST_FLOW_OK;
}

// A device path that can stand unquoted in a pipeline description.
bool safeDevicePath(const std::string& path) {
  if (path.rfind("/dev/", 0) != 0) return false;
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
          c == '.'))
      return false;
  return true;
}

// An error message's text, with the last line of its details (the system's reason, such as
// "File too large") when the text does not already say it.
std::string errorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error ? error->message : "stream error";
  std::string details = debug ? debug : "";
  if (error) g_error_free(error);
  g_free(debug);
  size_t lastLine = details.find_last_of('\n');
  if (lastLine != std::string::npos) details.erase(0, lastLine + 1);
  if (!details.empty() && details.find("): ") == std::string::npos &&
      text.find(details) == std::string::npos)
    text += " (" + details + ")";
  return text;
}

std::string busError(GstElement* pipeline, GstClockTime timeout) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
  std::string text;
  if (message) {
    text = errorText(message);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  return text;
}

struct PipelineTag {
  GstGrabber* grabber;
  uint64_t generation;
};

// Sees every message as it is posted, on the posting thread. Errors go to the owner; they and
// the end of stream stay on the bus for the waits of run() and stopRecording. Nothing else is
// wanted, so nothing else is queued (a freeze alone posts about ten state changes).
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      auto* tag = static_cast<PipelineTag*>(data);
      tag->grabber->onPipelineError(tag->generation, errorText(message));
      return GST_BUS_PASS;
    }
    case GST_MESSAGE_EOS:
      return GST_BUS_PASS;
    default:
      gst_message_unref(message);
      return GST_BUS_DROP;
  }
}

}  // namespace

VideoDevice testSourceDevice() {
  VideoDevice device;
  device.name = "videotestsrc";
  device.testSource = true;
  device.sizes = {{768, 576}, {720, 576}, {640, 480}, {320, 240}};
  device.inputs = {"Test pattern"};
  return device;
}

std::vector<VideoDevice> listVideoDevices() {
  initGstreamer();
  std::vector<VideoDevice> devices;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) {
      GstDevice* gstDevice = GST_DEVICE(item->data);
      VideoDevice device;
      gchar* name = gst_device_get_display_name(gstDevice);
      device.name = name ? name : "video";
      g_free(name);
      if (GstStructure* props = gst_device_get_properties(gstDevice)) {
        for (const char* key : {"api.v4l2.path", "device.path"})
          if (const gchar* path = gst_structure_get_string(props, key); path && device.path.empty())
            device.path = path;
        gst_structure_free(props);
      }
      if (GstCaps* caps = gst_device_get_caps(gstDevice)) {
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
          const GstStructure* s = gst_caps_get_structure(caps, i);
          int w = 0, h = 0;
          if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            FrameSize size{w, h};
            if (std::find(device.sizes.begin(), device.sizes.end(), size) == device.sizes.end())
              device.sizes.push_back(size);
          }
        }
        gst_caps_unref(caps);
      }
      device.inputs = {"Camera"};
      if (safeDevicePath(device.path)) devices.push_back(std::move(device));
      gst_object_unref(gstDevice);
    }
    g_list_free(list);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  devices.push_back(testSourceDevice());
  return devices;
}

GstGrabber::GstGrabber() {
  initGstreamer();
  keepFileSizeLimitFromKilling();
}

GstGrabber::~GstGrabber() {
  setOwnerPost({});
  setFrameListener({});
  if (!recordingFile_.empty()) endRecording();
  teardown();
}

void GstGrabber::setOwnerPost(std::function<void(std::function<void()>)> post) {
  std::lock_guard lock(postMutex_);
  post_ = std::move(post);
}

void GstGrabber::onPipelineError(uint64_t generation, const std::string& text) {
  std::lock_guard lock(postMutex_);
  if (!post_) return;
  post_([self = std::weak_ptr<GstGrabber*>(self_), generation, text] {
    if (std::shared_ptr<GstGrabber*> grabber = self.lock()) (*grabber)->recover(generation, text);
  });
}

// On the owner's thread, an error of the running pipeline: a recording ends (its partial file
// deleted) and the preview starts again; without a recording the pipeline stops. An error of a
// pipeline that is gone already was dealt with by the operation that ended it.
void GstGrabber::recover(uint64_t generation, const std::string& text) {
  if (!pipeline_ || generation != generation_) return;
  if (recordingFile_.empty()) {
    fail(text);
    teardown();
  } else {
    endRecording();
    std::string reason = lastError();
    if (!startPreviewPipeline()) fail(reason + "; " + lastError());
  }
  if (errorListener_) errorListener_(lastError());
}

void GstGrabber::setErrorListener(std::function<void(const std::string&)> listener) {
  errorListener_ = std::move(listener);
}

bool GstGrabber::previewing() const { return pipeline_ != nullptr; }

bool GstGrabber::recording() const { return !recordingFile_.empty(); }

std::string GstGrabber::recordingFile() const { return recordingFile_; }

uint64_t GstGrabber::frameCount() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<VideoDevice> GstGrabber::devices() {
  if (!listed_) {
    devices_ = listVideoDevices();
    listed_ = true;
  }
  return devices_;
}

void GstGrabber::setVideoDevice(int index) {
  device_ = index;
  const VideoDevice* device = currentDevice();
  if (device && !device->testSource)
    controls_ = openV4l2Controls(device->path);
  else
    controls_.reset();
}

const VideoDevice* GstGrabber::currentDevice() {
  devices();
  if (devices_.empty()) return nullptr;
  if (device_ < 0 || device_ >= static_cast<int>(devices_.size())) return &devices_.front();
  return &devices_[device_];
}

FrameSize GstGrabber::currentSize() {
  const VideoDevice* device = currentDevice();
  if (!device || device->sizes.empty()) return {768, 576};
  if (size_ < 0 || size_ >= static_cast<int>(device->sizes.size())) return device->sizes.front();
  return device->sizes[size_];
}

std::string GstGrabber::sourceDescription() {
  const VideoDevice* device = currentDevice();
  FrameSize size = currentSize();
  std::string caps =
      "video/x-raw,width=" + std::to_string(size.width) + ",height=" + std::to_string(size.height);
  if (!device || device->testSource)
    return "videotestsrc is-live=true ! " + caps + ",framerate=25/1";
  return "v4l2src device=" + device->path + " ! decodebin ! videoconvert ! videoscale ! " + caps;
}

bool GstGrabber::run(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) {
    fail(error->message);
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = newSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
  gst_object_unref(sink);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, onBusMessage, new PipelineTag{this, ++generation_},
                           [](gpointer data) { delete static_cast<PipelineTag*>(data); });
  gst_object_unref(bus);
  if (!recordingFile_.empty()) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", recordingFile_.c_str(), nullptr);
    gst_object_unref(file);
  }
  {
    std::lock_guard lock(mutex_);
    frames_ = 0;
  }
  pipeline_ = pipeline;
  GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (ret != GST_STATE_CHANGE_FAILURE)
    ret = gst_element_get_state(pipeline, nullptr, nullptr, kStateWaitSeconds * GST_SECOND);
  std::string error_ = busError(pipeline, 0);
  if (ret == GST_STATE_CHANGE_FAILURE || !error_.empty()) {
    fail(error_.empty() ? "cannot start the video source" : error_);
    teardown();
    return false;
  }
  return true;
}

void GstGrabber::teardown() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  // A still after this waits for the next pipeline's frame rather than take the last one again.
  std::lock_guard lock(mutex_);
  frames_ = 0;
}

void GstGrabber::fail(const std::string& message) {
  std::lock_guard lock(mutex_);
  lastError_ = message;
}

std::string GstGrabber::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

bool GstGrabber::startPreview() { return startPreviewPipeline(); }

bool GstGrabber::startPreviewPipeline() {
  if (!recordingFile_.empty()) return true;
  teardown();
  return run(sourceDescription() +
             " ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink max-buffers=1 drop=true "
             "sync=false");
}

void GstGrabber::stopPreview() {
  if (!recordingFile_.empty()) endRecording();
  teardown();
}

void GstGrabber::pausePreview() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void GstGrabber::resumePreview() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

bool GstGrabber::startRecording(const std::string& folder) {
  if (!recordingFile_.empty()) return false;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  std::string file = joinPath(folder, std::string("vg") + stamp + ".avi");
  for (int n = 1; std::filesystem::exists(file); ++n)
    file = joinPath(folder, std::string("vg") + stamp + "_" + std::to_string(n) + ".avi");
  teardown();
  recordingFile_ = file;
  bool ok =
      run(sourceDescription() +
          " ! tee name=t t. ! queue ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink "
          "max-buffers=1 "
          "drop=true sync=false t. ! queue ! videoconvert ! jpegenc ! avimux ! filesink name=file");
  if (!ok) {
    recordingFile_.clear();
    startPreviewPipeline();
  }
  return ok;
}

bool GstGrabber::stopRecording() { return endRecording(); }

bool GstGrabber::endRecording() {
  if (recordingFile_.empty()) return false;
  bool complete = false;
  if (pipeline_) {
    gst_element_send_event(pipeline_, gst_event_new_eos());
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kEndOfStreamWaitMs * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message) {
      complete = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (!complete) fail("recording failed: " + errorText(message));
      gst_message_unref(message);
    } else {
      fail("the recording did not end in time");
    }
    gst_object_unref(bus);
  }
  teardown();
  // A file that was not completed is no recording: it is removed rather than listed.
  std::error_code ec;
  if (!complete && std::filesystem::is_regular_file(recordingFile_, ec) &&
      std::filesystem::remove(recordingFile_, ec))
    fail(lastError() + "; the incomplete file " + recordingFile_ + " was deleted");
  recordingFile_.clear();
  return complete;
}

void GstGrabber::onSample(GstElement* sink) {
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (stride >= rowBytes && map.size >= stride * (height - 1) + rowBytes) {
      std::lock_guard lock(mutex_);
      latest_.width = width;
      latest_.height = height;
      latest_.rgb.resize(rowBytes * height);
      for (int y = 0; y < height; ++y)
        std::memcpy(latest_.pixel(0, y), map.data + stride * y, rowBytes);
      ++frames_;
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  frameArrived_.notify_all();
  std::lock_guard lock(listenerMutex_);
  if (listener_) listener_();
}

std::optional<Frame> GstGrabber::currentFrame(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!frameArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return frames_ > 0; }))
    return std::nullopt;
  return latest_;
}

void GstGrabber::setFrameListener(std::function<void()> listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

QualityProperty GstGrabber::quality(Quality property) {
  if (!controls_) return {};
  return readQuality(*controls_, property);
}

bool GstGrabber::setQuality(Quality property, bool automatic, int value, bool asDefault) {
  if (!controls_) return false;
  return writeQuality(*controls_, property, automatic, value, asDefault);
}

}  // namespace velmora::video
