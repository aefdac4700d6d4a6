#pragma once
// The foot switch: a switch on a serial port's CTS line, read by polling the modem lines. CTS
// turning on starts a one-shot delay unless one is running; when the delay has passed the first
// trigger only arms the switch, every later one asks for the chosen action. Time is given by the
// caller (milliseconds from any fixed start), so the logic runs without a clock of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::video {

// A serial port's modem lines.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // Opens the port (9600 8N1, DTR and RTS raised); false when it cannot.
  virtual bool open(const std::string& portName) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The CTS line, or nullopt when the port failed (unplugged, I/O error).
  virtual std::optional<bool> cts() = 0;
};

enum class FootEvent { None, Armed, Act, PortError };

class FootSwitch {
 public:
  explicit FootSwitch(int32_t delayMs = 200) : delayMs_(delayMs) {}

  void setDelay(int32_t delayMs) { delayMs_ = delayMs < 0 ? 0 : delayMs; }
  int32_t delay() const { return delayMs_; }
  bool delayRunning() const { return running_; }
  // Triggers since the switch was made (the first one only arms).
  int32_t triggers() const { return triggers_; }
  void stopDelay() { running_ = false; }

  // The CTS line changed to `on` at `nowMs`: on and no delay running starts the delay.
  void ctsChanged(bool on, int64_t nowMs);
  // Armed or Act when the delay has passed by `nowMs` (the delay stops), else None.
  FootEvent due(int64_t nowMs);

  // One poll of the port: reads CTS, feeds a change into ctsChanged, then answers due(). The first
  // reading after the port opened is only the baseline. A failed read answers PortError once; the
  // port is closed and later polls answer None.
  FootEvent poll(ModemLines& lines, int64_t nowMs);

 private:
  int32_t delayMs_;
  bool running_ = false;
  int64_t startedMs_ = 0;
  int32_t triggers_ = 0;
  std::optional<bool> lastCts_;
};

// A scripted port for tests: CTS values by time, failure on demand.
class FakeModemLines : public ModemLines {
 public:
  std::vector<std::string> available = {"/dev/ttyS0"};
  bool failNextRead = false;
  bool ctsLine = false;
  std::string openedName;
  int opens = 0;

  bool open(const std::string& portName) override;
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::optional<bool> cts() override;

 private:
  bool open_ = false;
};

}  // namespace velmora::video
