#pragma once
// What the capture window works with: the video source, the beeper, the crop library, the
// foot switch's port and the list of ports, and the program folder (home of WdmConfig.ini).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/gst_grabber.h"
#include "core/foot_switch.h"
#include "widget/crop_library.h"

namespace velmora::video {

struct CaptureEnvironment {
  std::unique_ptr<Grabber> grabber;
  std::unique_ptr<Beeper> beeper;
  std::unique_ptr<ModemLines> footPort;
  std::function<std::vector<std::string>()> listPorts;
  std::string programFolder;
};

// GStreamer grabber, system beeper, serial port; the folder of the running program.
std::unique_ptr<CaptureEnvironment> makeSystemCaptureEnvironment();

// Beeps recorded instead of played (frequency 0 is a pause).
class RecordingBeeper : public Beeper {
 public:
  struct Tone {
    int frequency;
    int durationMs;
    bool operator==(const Tone&) const = default;
  };
  std::vector<Tone> tones;
  void beep(int frequencyHz, int durationMs) override {
    tones.push_back({frequencyHz, durationMs});
  }
  void pause(int durationMs) override { tones.push_back({0, durationMs}); }
};

}  // namespace velmora::video
