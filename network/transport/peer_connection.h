#pragma once
// One accepted TCP connection on the event loop, read straight into the caller's buffer (no copy
// kept on the way). Reads and writes never block: what the system does not take at once is
// queued and sent as the connection allows. Events are handed to the owner's handlers as they
// happen; after `closed` the connection is done.

#include <QAbstractSocket>
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace velmora::network {

class PeerConnection final : public QObject {
 public:
  struct Handlers {
    std::function<void()> readable;  // bytes or the end wait; read() wakes the next one
    std::function<void()> written;   // queued bytes went out
    std::function<void(QAbstractSocket::SocketError)> failed;  // always followed by closed
    std::function<void()> closed;
  };

  // Takes over `descriptor` (a connected stream socket).
  PeerConnection(int descriptor, Handlers handlers);
  // Closes the connection, reporting nothing.
  ~PeerConnection() override;

  // Bytes read (> 0), 0 when none are there yet or the connection is closing, -1 when it has
  // ended (end of stream or an error: failed and closed have been handed out). A peer that ends
  // its stream while bytes are queued for it is reported as failed only: it may still wait for
  // them, and the owner closes the connection.
  int64_t read(uint8_t* into, int64_t size);
  // Sends or queues every byte; a failure ends the connection as read() does.
  void write(std::span<const uint8_t> bytes);
  int64_t bytesToWrite() const { return static_cast<int64_t>(out_.size() - sent_); }
  // Closes once the queued bytes are out (at once when there are none).
  void disconnectFromHost();
  // Closes at once, dropping queued bytes.
  void abort();
  bool isOpen() const { return fd_ >= 0; }

 private:
  void flush();
  void fail(int error);
  void release();

  int fd_;
  Handlers handlers_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  std::vector<uint8_t> out_;
  size_t sent_ = 0;  // of out_
  bool closing_ = false;
  bool peerEnded_ = false;  // reported; the queue still goes out
};

}  // namespace velmora::network
