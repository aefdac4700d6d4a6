#pragma once
// The association ports on the host's event loop: the user's connection (POSIX in blocking
// mode, QTcpSocket otherwise) with the ARTIM_SCU timer, and the provider's QTcpServer with the
// ARTIM_SCP timer. Socket events reach the machines after the current handler has returned, so a
// machine is never entered twice.

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "assoc/ports.h"
#include "assoc/scp_association.h"
#include "assoc/scu_association.h"
#include "transport/blocking_stream.h"
#include "transport/deadline_timer.h"
#include "transport/peer_connection.h"
#include "ul/pdu_reader.h"

namespace velmora::network {

// The system's error number for a socket error (ECONNREFUSED, ECONNRESET...); never 0.
int32_t socketErrorNumber(QAbstractSocket::SocketError error);

class QtScuPort final : public QObject, public ScuPort {
 public:
  // `handler` wraps every socket and timer event (the control marks them as handlers).
  using Guard = std::function<void(const std::function<void()>&)>;
  explicit QtScuPort(Guard guard);
  void attach(ScuAssociation* machine) { machine_ = machine; }

  platform::Result<void> open(const std::string& host, uint16_t port, bool blocking,
                              int readTimeout, int writeTimeout, uint32_t maxPduLength) override;
  platform::Result<void> send(std::span<const uint8_t> bytes) override;
  platform::Result<void> send(std::span<const std::span<const uint8_t>> parts) override;
  Wait waitPdu(std::vector<uint8_t>& pdu) override;
  void close() override;
  bool isOpen() const override;
  void startArtim() override;
  void stopArtim() override;

 private:
  void readSocket();

  Guard guard_;
  ScuAssociation* machine_ = nullptr;
  bool blocking_ = true;
  unsigned generation_ = 0;  // of the non-blocking connection
  int writeTimeoutMs_ = 30000;
  BlockingStream stream_;
  QTcpSocket socket_;
  PduReader reader_;
  QTimer artim_;
};

// Hands each accepted connection's descriptor to `accepted`.
class DescriptorServer final : public QTcpServer {
 public:
  std::function<void(int descriptor)> accepted;

 protected:
  void incomingConnection(qintptr descriptor) override;
};

class QtScpPort final : public QObject, public ScpPort {
 public:
  using Guard = QtScuPort::Guard;
  explicit QtScpPort(Guard guard);
  ~QtScpPort() override;
  void attach(ScpAssociation* machine) { machine_ = machine; }

  platform::Result<void> listen(uint16_t port) override;
  void stopListening() override;
  void send(int peer, std::span<const uint8_t> bytes) override;
  void close(int peer, int lingerMs) override;
  void serve(int peer) override;
  void startArtim(int milliseconds) override;
  void stopArtim() override;
  void startReadTimer(int milliseconds) override;
  void stopReadTimer() override;
  void startPduTimer(int milliseconds) override;
  void stopPduTimer() override;

  uint16_t serverPort() const { return server_.serverPort(); }

 private:
  struct Peer {
    std::unique_ptr<PeerConnection> connection;
    std::vector<uint8_t> ahead;  // taken while queued, handed over first when served
  };

  void accept(int descriptor);
  void deliver(int peer);
  void takeAhead(Peer& p);
  // Runs `event` once the current handler has returned.
  void later(std::function<void()> event);
  void peerError(int peer, QAbstractSocket::SocketError error);
  void peerGone(int peer);

  Guard guard_;
  ScpAssociation* machine_ = nullptr;
  DescriptorServer server_;
  std::map<int, Peer> peers_;
  int nextPeer_ = 0;
  int served_ = -1;
  QTimer artim_;
  DeadlineTimer readTimer_;
  DeadlineTimer pduTimer_;
  std::vector<uint8_t> readBuffer_;
  bool delivering_ = false;  // readBuffer_ is being handled
  int missed_ = -1;          // the peer whose bytes came while they were
};

}  // namespace velmora::network
