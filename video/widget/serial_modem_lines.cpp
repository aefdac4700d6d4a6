/*
 * Drives a real serial port for the foot switch and assembles the system capture environment. open
 * configures 9600 baud, 8N1 and no flow control, then raises DTR and RTS. cts reports the Clear To
 * Send line, or nullopt when the port is closed or in error. availableSerialPorts lists the
 * system's port names, and makeSystemCaptureEnvironment wires a GstGrabber, the system beeper,
 * this port, that lister and the executable's folder into one owned environment.
 */
#include "widget/serial_modem_lines.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

#include "widget/capture_environment.h"

namespace velmora::video {

namespace {
// What the port may hold between two drains.
constexpr qint64 kReadBuffer = 4096;
}  // namespace

SerialModemLines::SerialModemLines() {
  // Caps what QSerialPort will queue, and the readyRead handler skips whatever arrives.
  port_.setReadBufferSize(kReadBuffer);
  QObject::connect(&port_, &QSerialPort::readyRead, &port_,
                   [this] { port_.skip(port_.bytesAvailable()); });
}

bool SerialModemLines::open(const std::string& portName) {
  // Closing first lets a second open switch to a new port name; an empty name leaves the port
  // closed and returns false.
  port_.close();
  if (portName.empty()) return false;
  port_.setPortName(QString::fromStdString(portName));
  port_.setBaudRate(QSerialPort::Baud9600);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) return false;
  // The output lines are set only after a successful open.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  return true;
}

std::optional<bool> SerialModemLines::cts() {
  if (!port_.isOpen()) return std::nullopt;
  // Unread bytes are dropped here as well, in case readyRead has not run yet.
  port_.skip(port_.bytesAvailable());
  QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  // A pin query that left an error returns nullopt, the same as a closed port.
  if (port_.error() != QSerialPort::NoError) return std::nullopt;
  return bool(pins & QSerialPort::ClearToSendSignal);
}

std::vector<std::string> availableSerialPorts() {
  std::vector<std::string> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    names.push_back(info.portName().toStdString());
  return names;
}

std::unique_ptr<CaptureEnvironment> makeSystemCaptureEnvironment() {
  auto env = std::make_unique<CaptureEnvironment>();
  env->grabber = std::make_unique<GstGrabber>();
  env->beeper = makeSystemBeeper();
  env->footPort = std::make_unique<SerialModemLines>();
  env->listPorts = availableSerialPorts;
  // UTF-8 folder of the running executable.
  env->programFolder = QCoreApplication::applicationDirPath().toStdString();
  return env;
}

}  // namespace velmora::video
