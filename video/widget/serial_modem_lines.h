#pragma once
// Modem lines of a real serial port through QSerialPort. The switch is read on its lines only:
// data arriving on the port is read and dropped as it comes, so that it cannot pile up.

#include <QSerialPort>
#include <string>
#include <vector>

#include "core/foot_switch.h"

namespace velmora::video {

class SerialModemLines : public ModemLines {
 public:
  SerialModemLines();
  bool open(const std::string& portName) override;
  void close() override { port_.close(); }
  bool isOpen() const override { return port_.isOpen(); }
  std::optional<bool> cts() override;

 private:
  QSerialPort port_;
};

std::vector<std::string> availableSerialPorts();

}  // namespace velmora::video
