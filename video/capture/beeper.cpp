/*
 * Plays queued tones and silences on a worker thread with GStreamer. beep and pause only append to
 * a mutex-guarded queue and wake the worker, which takes tones in order and plays each through a
 * one-buffer sine pipeline, blocking until it ends. For a pause, with no audio device, or when
 * playback fails, the worker waits out the duration instead. The destructor drops queued tones and
 * joins the worker; makeSystemBeeper initialises GStreamer once per process before creating a
 * beeper.
 */
#include <gst/gst.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/gst_grabber.h"

namespace velmora::video {
namespace {

// Whether the machine has somewhere to play sound: an ALSA card or a sound server's socket.
bool haveAudioDevice() {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  // Only the first line of the ALSA card list is read; an empty line, or one reporting no
  // soundcards, counts as no card.
  bool alsa = cards && std::getline(cards, first) &&
              first.find("no soundcards") == std::string::npos && !first.empty();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing; a path that cannot be checked
  // counts as absent.
  bool server = runtime && (std::filesystem::exists(std::string(runtime) + "/pulse/native", ec) ||
                            std::filesystem::exists(std::string(runtime) + "/pipewire-0", ec));
  return alsa || server;
}

class GstBeeper : public Beeper {
 public:
  // worker_ is declared last, so every other member is constructed before the thread starts
  // running loop.
  explicit GstBeeper(bool audible) : audible_(audible), worker_([this] { loop(); }) {}
  ~GstBeeper() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Pending tones are dropped, so only the tone being played finishes, bounded by play's
      // timeout.
      queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
  }
  void beep(int frequencyHz, int durationMs) override { push({frequencyHz, durationMs}); }
  void pause(int durationMs) override { push({0, durationMs}); }

 private:
  struct Tone {
    int frequency;
    int durationMs;
  };

  void push(Tone tone) {
    // Zero or negative durations are ignored, so they never reach the worker.
    if (tone.durationMs <= 0) return;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(tone);
    }
    wake_.notify_all();
  }

  void loop() {
    for (;;) {
      Tone tone;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // A stop request wins over any tones still queued.
        if (stopping_) return;
        tone = queue_.front();
        queue_.pop_front();
      }
      // A tone that played has already used up its time; otherwise the duration passes silently,
      // keeping a sequence's timing, and the wait ends early on stop.
      if (tone.frequency > 0 && audible_ && play(tone)) continue;
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(tone.durationMs),
                     [this] { return stopping_; });
    }
  }

  bool play(const Tone& tone) {
    constexpr int kRate = 44100;
    // The whole tone goes in one buffer: 200 ms gives 44100 * 200 / 1000 = 8820 samples.
    int samples = kRate * tone.durationMs / 1000;
    std::ostringstream description;
    description << "audiotestsrc wave=sine volume=0.3 freq=" << tone.frequency
                << " samplesperbuffer=" << samples << " num-buffers=1 ! audio/x-raw,rate=" << kRate
                << " ! autoaudiosink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.str().c_str(), &error);
    if (error) {
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      return false;
    }
    bool played = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (played) {
      GstBus* bus = gst_element_get_bus(pipeline);
      // Blocks until end of stream or an error, for at most the tone's length plus one second.
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, (tone.durationMs + 1000) * GST_MSECOND,
          static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      // An error or a timeout counts as not played, so loop then also waits the tone's duration.
      played = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (message) gst_message_unref(message);
      gst_object_unref(bus);
    }
    // The pipeline is brought to NULL before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return played;
  }

  bool audible_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Tone> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<Beeper> makeSystemBeeper() {
  static std::once_flag once;
  // gst_init runs once, even when beepers are made from several threads.
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
  return std::make_unique<GstBeeper>(haveAudioDevice());
}

}  // namespace velmora::video
