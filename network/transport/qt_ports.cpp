#include "transport/qt_ports.h"

#include <QHostAddress>
#include <cerrno>

namespace velmora::network {

namespace {

constexpr int kScuArtimMs = 1000;
// Bytes queued in the socket before a non-blocking send waits for them to go out.
constexpr qint64 kSendHighWater = 256 * 1024;
// What the provider takes from a peer's connection ahead of handling it: a queued peer's bytes
// stay in the system's buffers, so TCP holds the peer back.
constexpr qint64 kQueuedReadBuffer = 16 * 1024;
constexpr qint64 kServedReadBuffer = 1024 * 1024;

}  // namespace

int32_t socketErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
      return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
      return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
      return EACCES;
    case QAbstractSocket::SocketResourceError:
      return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
      return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
      return EMSGSIZE;
    case QAbstractSocket::NetworkError:
      return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
      return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return EOPNOTSUPP;
    case QAbstractSocket::TemporaryError:
      return EAGAIN;
    case QAbstractSocket::OperationError:
      return EINVAL;
    default:
      return EIO;  // proxy, TLS and unknown errors
  }
}

// ---- the user's connection --------------------------------------------------------------------

QtScuPort::QtScuPort(Guard guard) : guard_(std::move(guard)) {
  artim_.setSingleShot(true);
  artim_.setInterval(kScuArtimMs);
  connect(&artim_, &QTimer::timeout, this, [this] {
    guard_([this] {
      if (machine_) machine_->onArtim();
    });
  });
  // Socket signals are handled once the current handler has returned, and only when they belong
  // to the connection still open.
  auto later = [this](std::function<void()> handler) {
    QTimer::singleShot(0, this, [this, handler = std::move(handler), generation = generation_] {
      if (generation == generation_ && machine_) guard_(handler);
    });
  };
  connect(&socket_, &QTcpSocket::connected, this,
          [this, later] { later([this] { machine_->onConnected(); }); });
  connect(&socket_, &QTcpSocket::readyRead, this,
          [this, later] { later([this] { readSocket(); }); });
  connect(&socket_, &QTcpSocket::disconnected, this, [this, later] {
    later([this] {
      reader_.reset();
      machine_->onDisconnected();
    });
  });
  connect(&socket_, &QTcpSocket::errorOccurred, this,
          [this, later](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
              return;  // reported as a disconnection
            later([this, error] { machine_->onSocketError(socketErrorNumber(error)); });
          });
}

platform::Result<void> QtScuPort::open(const std::string& host, uint16_t port, bool blocking,
                                       int readTimeout, int writeTimeout, uint32_t maxPduLength) {
  blocking_ = blocking;
  writeTimeoutMs_ = writeTimeout <= 0 ? 0 : writeTimeout * 1000;
  if (blocking) return stream_.open(host, port, readTimeout, writeTimeout, maxPduLength);
  reader_ =
      PduReader({maxPduLength == 0 ? 64u << 20 : std::max<uint32_t>(maxPduLength, 64u << 10)});
  socket_.abort();
  ++generation_;
  socket_.connectToHost(QString::fromStdString(host), port);
  return platform::Result<void>();
}

platform::Result<void> QtScuPort::send(std::span<const uint8_t> bytes) {
  using R = platform::Result<void>;
  if (blocking_) return stream_.send(bytes);
  if (socket_.state() != QAbstractSocket::ConnectedState) return platform::failure("not connected");
  if (socket_.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    return platform::failure("connection lost");
  // Stay in the member until the socket has taken the bytes (bounded by the write time-out).
  while (socket_.bytesToWrite() > kSendHighWater)
    if (!socket_.waitForBytesWritten(writeTimeoutMs_)) return platform::failure("write timed out");
  return R();
}

ScuPort::Wait QtScuPort::waitPdu(std::vector<uint8_t>& pdu) {
  if (!blocking_) return Wait::Closed;
  return stream_.waitPdu(pdu);
}

void QtScuPort::readSocket() {
  const QByteArray bytes = socket_.readAll();
  reader_.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size())));
  const unsigned generation = generation_;
  std::vector<uint8_t> pdu;
  while (generation == generation_) {
    const PduReader::Status status = reader_.next(pdu);
    if (status == PduReader::Status::NeedMore) return;
    if (status == PduReader::Status::Malformed) {
      reader_.reset();
      machine_->onPdu({0});  // judged as an unknown PDU
      return;
    }
    machine_->onPdu(pdu);
  }
}

void QtScuPort::close() {
  stream_.close();
  ++generation_;
  socket_.abort();
  reader_.reset();
}

bool QtScuPort::isOpen() const {
  return blocking_ ? stream_.isOpen() : socket_.state() != QAbstractSocket::UnconnectedState;
}

void QtScuPort::startArtim() { artim_.start(); }
void QtScuPort::stopArtim() { artim_.stop(); }

// ---- the provider's server --------------------------------------------------------------------

// The read and PDU time-outs are precise (a coarse timer may fire up to 5 % early: a peer is never
// cut before its time-out) and cheap to restart on every read.
QtScpPort::QtScpPort(Guard guard)
    : guard_(std::move(guard)),
      readTimer_([this] {
        guard_([this] {
          if (machine_) machine_->onReadTimeout();
        });
      }),
      pduTimer_([this] {
        guard_([this] {
          if (machine_) machine_->onPduTimeout();
        });
      }) {
  artim_.setSingleShot(true);
  connect(&artim_, &QTimer::timeout, this, [this] {
    guard_([this] {
      if (machine_) machine_->onArtim();
    });
  });
  connect(&server_, &QTcpServer::newConnection, this, &QtScpPort::accept);
}

QtScpPort::~QtScpPort() { stopListening(); }

platform::Result<void> QtScpPort::listen(uint16_t port) {
  if (server_.listen(QHostAddress::Any, port)) return platform::Result<void>();
  return platform::failure(server_.errorString().toStdString());
}

void QtScpPort::stopListening() {
  server_.close();
  for (auto& [id, socket] : peers_) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  peers_.clear();
  served_ = -1;
  artim_.stop();
  readTimer_.stop();
  pduTimer_.stop();
}

void QtScpPort::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    const int peer = nextPeer_++;
    peers_[peer] = socket;
    socket->setReadBufferSize(kQueuedReadBuffer);
    connect(
        socket, &QTcpSocket::readyRead, this, [this, peer] { deliver(peer); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::bytesWritten, this, [this, peer] { deliver(peer); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::disconnected, this,
        [this, peer] {
          auto it = peers_.find(peer);
          if (it == peers_.end()) return;
          it->second->deleteLater();
          peers_.erase(it);
          if (served_ == peer) served_ = -1;
          guard_([this, peer] {
            if (machine_) machine_->onDisconnected(peer);
          });
        },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, this,
        [this, peer](QAbstractSocket::SocketError e) {
          guard_([this, peer, e] {
            if (machine_)
              machine_->onSocketError(peer, socketErrorNumber(e),
                                      e == QAbstractSocket::RemoteHostClosedError);
          });
        },
        Qt::QueuedConnection);
    guard_([this, peer] {
      if (machine_) machine_->onConnected(peer);
    });
  }
}

void QtScpPort::deliver(int peer) {
  if (peer != served_) return;  // waits in its socket until it is served
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  // A peer that does not take its answers is not read from either: TCP holds it back.
  if (it->second->bytesToWrite() > kSendHighWater) return;
  // A handler's own event loop does not read over the bytes still being handled: the outer pass
  // looks for more when it is done.
  if (delivering_) return;
  // Into one kept buffer: a new one per read would be faulted in each time.
  readBuffer_.resize(static_cast<size_t>(kServedReadBuffer));
  const qint64 n = it->second->read(reinterpret_cast<char*>(readBuffer_.data()), kServedReadBuffer);
  if (n <= 0) return;
  delivering_ = true;
  guard_([this, peer, n] {
    if (machine_)
      machine_->onBytes(peer, std::span<const uint8_t>(readBuffer_.data(), static_cast<size_t>(n)));
  });
  delivering_ = false;
  // What did not fit, or came meanwhile, waits for the next pass of the event loop; so does a
  // peer served meanwhile, whose own pass was turned away above.
  const int next = served_;
  if (auto again = peers_.find(next); again != peers_.end() && again->second->bytesAvailable() > 0)
    QTimer::singleShot(0, this, [this, next] { deliver(next); });
}

void QtScpPort::send(int peer, std::span<const uint8_t> bytes) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  it->second->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void QtScpPort::close(int peer, int lingerMs) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  QTcpSocket* socket = it->second;
  socket->disconnectFromHost();  // pending bytes go out first...
  // ...unless the peer does not take them: then the close would never end.
  if (lingerMs > 0 && socket->state() != QAbstractSocket::UnconnectedState)
    QTimer::singleShot(lingerMs, socket, [socket] { socket->abort(); });
}

void QtScpPort::serve(int peer) {
  served_ = peer;
  if (auto it = peers_.find(peer); it != peers_.end())
    it->second->setReadBufferSize(kServedReadBuffer);
  QTimer::singleShot(0, this, [this, peer] { deliver(peer); });
}

void QtScpPort::startArtim(int milliseconds) { artim_.start(milliseconds); }
void QtScpPort::stopArtim() { artim_.stop(); }
void QtScpPort::startReadTimer(int milliseconds) { readTimer_.start(milliseconds); }
void QtScpPort::stopReadTimer() { readTimer_.stop(); }
void QtScpPort::startPduTimer(int milliseconds) { pduTimer_.start(milliseconds); }
void QtScpPort::stopPduTimer() { pduTimer_.stop(); }

}  // namespace velmora::network
