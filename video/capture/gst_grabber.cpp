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
#include "core/tsan_annotations.h"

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

// What the appsink's streaming thread reaches: the latest frame and the frame listener.
struct GstGrabber::FrameStore {
  mutable std::mutex mutex;
  std::condition_variable arrived;
  Frame latest;
  uint64_t count = 0;
  std::mutex listenerMutex;
  std::function<void()> listener;

  void reset() {
    std::lock_guard lock(mutex);
    count = 0;
  }

  void onSample(GstAppSink* sink) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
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
        std::lock_guard lock(mutex);
        latest.width = width;
        latest.height = height;
        latest.rgb.resize(rowBytes * height);
        for (int y = 0; y < height; ++y)
          std::memcpy(latest.pixel(0, y), map.data + stride * y, rowBytes);
        ++count;
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    arrived.notify_all();
    std::lock_guard lock(listenerMutex);
    if (listener) listener();
  }
};

// The way to the owner's thread, shared with the streaming threads and the ender.
struct GstGrabber::OwnerLink {
  std::mutex mutex;
  std::function<void(std::function<void()>)> post;

  // Runs `task` on the owner's thread later; false when no owner takes tasks.
  bool send(std::function<void()> task) {
    std::lock_guard lock(mutex);
    if (!post) return false;
    post(std::move(task));
    return true;
  }
  bool connected() {
    std::lock_guard lock(mutex);
    return static_cast<bool>(post);
  }
};

// A recording being ended: the ender thread fills in the outcome, then releases the pipeline.
struct GstGrabber::Ending {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<RecordingEnd> outcome;
  bool delivered = false;  // the owner's
  bool released = false;
};

namespace {

// Names of the recording branch's elements after the tee: an error there means the file
// cannot be finished, since no end of stream gets through to it any more.
bool fromFileBranch(GstMessage* message) {
  for (GstObject* object = GST_MESSAGE_SRC(message); object; object = GST_OBJECT_PARENT(object)) {
    const char* name = GST_OBJECT_NAME(object);
    if (name &&
        (!std::strcmp(name, "recq") || !std::strcmp(name, "recconv") ||
         !std::strcmp(name, "recenc") || !std::strcmp(name, "mux") || !std::strcmp(name, "file")))
      return true;
  }
  return false;
}

struct PipelineTag {
  std::shared_ptr<GstGrabber::OwnerLink> link;
  std::weak_ptr<GstGrabber*> grabber;
  uint64_t generation;
};

GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
  platform::takeOver(data);
  (*static_cast<std::shared_ptr<GstGrabber::FrameStore>*>(data))->onSample(sink);
  platform::handOver(data);
  return GST_FLOW_OK;
}

// Sees every message as it is posted, on the posting thread. Errors go to the owner; they and
// the end of stream stay on the bus for the waits of run() and the ender. Nothing else is
// wanted, so nothing else is queued (a freeze alone posts about ten state changes).
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      platform::takeOver(data);
      auto* tag = static_cast<PipelineTag*>(data);
      tag->link->send([grabber = tag->grabber, generation = tag->generation,
                       text = errorText(message), fileBranch = fromFileBranch(message)] {
        if (std::shared_ptr<GstGrabber*> owner = grabber.lock())
          (*owner)->recover(generation, text, fileBranch);
      });
      platform::handOver(data);
      return GST_BUS_PASS;
    }
    case GST_MESSAGE_EOS:
      return GST_BUS_PASS;
    default:
      gst_message_unref(message);
      return GST_BUS_DROP;
  }
}

// What the user learns of a recording that failed: why, and what became of its file.
RecordingEnd describeEnd(const std::string& file, const std::string& why, bool finished,
                         bool released) {
  RecordingEnd end;
  end.file = file;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  end.kept = !ec && size > 0;
  if (why.empty()) return end;
  end.failed = true;
  end.message = "recording failed: " + why;
  if (end.kept)
    end.message += finished ? "; the recording up to the failure is kept in " + file
                            : "; what was recorded is kept, unfinished, in " + file;
  else
    end.message += "; nothing was recorded";
  // An empty file is no recording; one still held by a stalled pipeline is left alone.
  if (!end.kept && released && !ec) std::filesystem::remove(file, ec);
  return end;
}

// The ender: waits (bounded) for the file to end, reports, releases the pipeline, reports again.
void endRecording(GstElement* pipeline, std::string file, std::string failure,
                  bool fileBranchFailed, std::shared_ptr<GstGrabber::Ending> ending,
                  const std::function<void()>& tellOwner) {
  bool finished = false, stalled = false;
  if (!fileBranchFailed) {
    // Here, not on the owner's thread: the source may be stuck pushing into a full queue in
    // front of a stalled disk, and the event waits for it.
    gst_element_send_event(pipeline, gst_event_new_eos());
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndOfStreamWaitMs);
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        stalled = true;
        break;
      }
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(),
          static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (!message) continue;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        finished = true;
        gst_message_unref(message);
        break;
      }
      // A source that failed pushes end of stream after its error: the file is finished then.
      const bool fileBranch = fromFileBranch(message);
      if (failure.empty()) failure = errorText(message);
      gst_message_unref(message);
      if (fileBranch) break;
    }
    gst_object_unref(bus);
  }
  auto publish = [&](RecordingEnd end) {
    {
      std::lock_guard lock(ending->mutex);
      ending->outcome = std::move(end);
    }
    ending->changed.notify_all();
    tellOwner();
  };
  if (stalled) {
    // The disk does not take the data: the owner hears of it now, not when the writes return.
    if (failure.empty())
      failure = "the file did not end within " + std::to_string(kEndOfStreamWaitMs / 1000) + " s";
    publish(describeEnd(file, failure, false, false));
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!stalled) publish(describeEnd(file, failure, finished, true));
  {
    std::lock_guard lock(ending->mutex);
    ending->released = true;
  }
  ending->changed.notify_all();
  tellOwner();
}

}  // namespace

GstGrabber::GstGrabber()
    : link_(std::make_shared<OwnerLink>()), frames_(std::make_shared<FrameStore>()) {
  initGstreamer();
  keepFileSizeLimitFromKilling();
}

GstGrabber::~GstGrabber() {
  setOwnerPost({});
  setFrameListener({});
  errorListener_ = nullptr;
  endListener_ = nullptr;
  if (!recordingFile_.empty()) beginEnding("", false, false);
  teardown();
  // A file being finished gets its time; a pipeline stuck on a stalled disk is left to its
  // ender, which needs nothing of this grabber.
  if (ending_) {
    std::unique_lock lock(ending_->mutex);
    ending_->changed.wait_for(lock, std::chrono::milliseconds(kEndOfStreamWaitMs + 2000),
                              [&] { return ending_->released; });
    const bool released = ending_->released;
    lock.unlock();
    if (released)
      ending_->thread.join();
    else
      ending_->thread.detach();
  }
}

void GstGrabber::setOwnerPost(std::function<void(std::function<void()>)> post) {
  std::lock_guard lock(link_->mutex);
  link_->post = std::move(post);
}

// On the owner's thread, an error of the running pipeline: a recording is ended (what it wrote
// is kept) and the preview starts again once the source is free; without a recording the
// pipeline stops. An error of a pipeline that is gone already was dealt with by the operation
// that ended it.
void GstGrabber::recover(uint64_t generation, const std::string& text, bool fileBranch) {
  if (!pipeline_ || generation != generation_) return;
  if (!recordingFile_.empty()) {
    beginEnding(text, fileBranch);
    return;
  }
  fail(text);
  teardown();
  if (errorListener_) errorListener_(lastError());
}

// The recording's pipeline goes to an ender thread of its own, which finishes the file with end
// of stream where it can and releases the pipeline; the owner hears of both through its post
// function (without one, it waits here).
void GstGrabber::beginEnding(const std::string& failure, bool fileBranchFailed, bool mayWait) {
  GstElement* pipeline = pipeline_;
  pipeline_ = nullptr;
  const std::string file = recordingFile_;
  recordingFile_.clear();
  previewAfterEnding_ = true;
  auto ending = std::make_shared<Ending>();
  ending_ = ending;
  std::function<void()> tellOwner = [link = link_, self = std::weak_ptr<GstGrabber*>(self_)] {
    link->send([self] {
      if (std::shared_ptr<GstGrabber*> grabber = self.lock()) (*grabber)->checkEnding();
    });
  };
  ending->thread = std::thread(endRecording, pipeline, file, failure, fileBranchFailed, ending,
                               std::move(tellOwner));
  if (mayWait && !link_->connected()) {
    // Bounded: a write stuck in the kernel may hold the pipeline for good; the outcome says so
    // and the ender is left to release it.
    std::unique_lock lock(ending->mutex);
    ending->changed.wait_for(lock, std::chrono::milliseconds(kEndOfStreamWaitMs + 2000),
                             [&] { return ending->released; });
    lock.unlock();
    checkEnding();
  }
}

// On the owner's thread: what the ender has got to. The outcome goes to the listener once; when
// the pipeline is released the preview starts again.
void GstGrabber::checkEnding() {
  if (!ending_) return;
  std::shared_ptr<Ending> ending = ending_;
  std::optional<RecordingEnd> outcome;
  bool released;
  {
    std::lock_guard lock(ending->mutex);
    if (ending->outcome && !ending->delivered) {
      outcome = ending->outcome;
      ending->delivered = true;
    }
    released = ending->released;
  }
  if (outcome && outcome->failed) fail(outcome->message);
  if (released) {
    ending->thread.join();
    ending_.reset();
  }
  if (outcome && endListener_) endListener_(*outcome);
  if (released && previewAfterEnding_ && !ending_ && !pipeline_) {
    previewAfterEnding_ = false;
    if (!startPreviewPipeline() && errorListener_) errorListener_(lastError());
  }
}

void GstGrabber::setErrorListener(std::function<void(const std::string&)> listener) {
  errorListener_ = std::move(listener);
}

void GstGrabber::setRecordingEndListener(std::function<void(const RecordingEnd&)> listener) {
  endListener_ = std::move(listener);
}

bool GstGrabber::previewing() const { return pipeline_ != nullptr; }

bool GstGrabber::recording() const { return !recordingFile_.empty(); }

std::string GstGrabber::recordingFile() const { return recordingFile_; }

uint64_t GstGrabber::frameCount() const {
  std::lock_guard lock(frames_->mutex);
  return frames_->count;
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
  auto* store = new std::shared_ptr<FrameStore>(frames_);
  platform::handOver(store);
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, store, [](gpointer data) {
    platform::takeOver(data);
    delete static_cast<std::shared_ptr<FrameStore>*>(data);
  });
  gst_object_unref(sink);
  GstBus* bus = gst_element_get_bus(pipeline);
  auto* tag = new PipelineTag{link_, self_, ++generation_};
  platform::handOver(tag);
  gst_bus_set_sync_handler(bus, onBusMessage, tag, [](gpointer data) {
    platform::takeOver(data);
    delete static_cast<PipelineTag*>(data);
  });
  gst_object_unref(bus);
  if (!recordingFile_.empty()) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", recordingFile_.c_str(), nullptr);
    gst_object_unref(file);
  }
  frames_->reset();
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
  frames_->reset();
}

void GstGrabber::fail(const std::string& message) { lastError_ = message; }

std::string GstGrabber::lastError() const { return lastError_; }

bool GstGrabber::startPreview() {
  if (ending_) {
    previewAfterEnding_ = true;
    return true;
  }
  return startPreviewPipeline();
}

bool GstGrabber::startPreviewPipeline() {
  if (!recordingFile_.empty()) return true;
  teardown();
  return run(sourceDescription() +
             " ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink max-buffers=1 drop=true "
             "sync=false");
}

void GstGrabber::stopPreview() {
  if (!recordingFile_.empty()) beginEnding("", false);
  previewAfterEnding_ = false;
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
  if (ending_) {
    fail("the last recording is still being finished");
    return false;
  }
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
  std::string source = sourceDescription();
  if (!afterSource_.empty()) source += " ! " + afterSource_;
  bool ok = run(source +
                " ! tee name=t t. ! queue ! videoconvert ! video/x-raw,format=BGR ! appsink "
                "name=sink max-buffers=1 drop=true sync=false t. ! queue name=recq ! videoconvert "
                "name=recconv ! jpegenc name=recenc ! avimux name=mux ! " +
                fileWriter_);
  if (!ok) {
    recordingFile_.clear();
    startPreviewPipeline();
  }
  return ok;
}

bool GstGrabber::stopRecording() {
  if (recordingFile_.empty()) return false;
  beginEnding("", false);
  return true;
}

std::optional<Frame> GstGrabber::currentFrame(int timeoutMs) {
  std::unique_lock lock(frames_->mutex);
  if (!frames_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return frames_->count > 0; }))
    return std::nullopt;
  return frames_->latest;
}

void GstGrabber::setFrameListener(std::function<void()> listener) {
  std::lock_guard lock(frames_->listenerMutex);
  frames_->listener = std::move(listener);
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
