#include "transport/qt_ports.h"

#include <unistd.h>

#include <QHostAddress>
#include <algorithm>
#include <cerrno>

namespace velmora::network {

namespace {

constexpr int kScuArtimMs = 1000;
// Bytes queued in the socket before a non-blocking send waits for them to go out.
constexpr qint64 kSendHighWater = 256 * 1024;
// What the provider takes from a peer's connection ahead of handling it.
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
  const std::span<const uint8_t> parts[] = {bytes};
  return send(parts);
}

platform::Result<void> QtScuPort::send(std::span<const std::span<const uint8_t>> parts) {
  using R = platform::Result<void>;
  if (blocking_) return stream_.send(parts);
  if (socket_.state() != QAbstractSocket::ConnectedState) return platform::failure("not connected");
  for (std::span<const uint8_t> bytes : parts) {
    if (socket_.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
      return platform::failure("connection lost");
  }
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
  server_.accepted = [this](int descriptor) { accept(descriptor); };
}

QtScpPort::~QtScpPort() { stopListening(); }

platform::Result<void> QtScpPort::listen(uint16_t port) {
  if (server_.listen(QHostAddress::Any, port)) return platform::Result<void>();
  return platform::failure(server_.errorString().toStdString());
}

void QtScpPort::stopListening() {
  server_.close();
  peers_.clear();  // closed, reporting nothing
  served_ = -1;
  artim_.stop();
  readTimer_.stop();
  pduTimer_.stop();
}

void DescriptorServer::incomingConnection(qintptr descriptor) {
  if (accepted)
    accepted(static_cast<int>(descriptor));
  else
    ::close(static_cast<int>(descriptor));
}

void QtScpPort::later(std::function<void()> event) {
  QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
}

void QtScpPort::accept(int descriptor) {
  const int peer = nextPeer_++;
  peers_[peer].connection = std::make_unique<PeerConnection>(
      descriptor,
      PeerConnection::Handlers{[this, peer] { later([this, peer] { deliver(peer); }); },
                               [this, peer] { later([this, peer] { deliver(peer); }); },
                               [this, peer](QAbstractSocket::SocketError e) {
                                 later([this, peer, e] { peerError(peer, e); });
                               },
                               [this, peer] { later([this, peer] { peerGone(peer); }); }});
  guard_([this, peer] {
    if (machine_) machine_->onConnected(peer);
  });
}

void QtScpPort::peerError(int peer, QAbstractSocket::SocketError error) {
  guard_([this, peer, error] {
    if (machine_)
      machine_->onSocketError(peer, socketErrorNumber(error),
                              error == QAbstractSocket::RemoteHostClosedError);
  });
}

void QtScpPort::peerGone(int peer) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  peers_.erase(it);
  if (served_ == peer) served_ = -1;
  guard_([this, peer] {
    if (machine_) machine_->onDisconnected(peer);
  });
}

// A queued peer's first bytes are taken (so its end is seen); the rest stays in the system's
// buffers, so TCP holds the peer back.
void QtScpPort::takeAhead(Peer& p) {
  const size_t had = p.ahead.size();
  if (had >= static_cast<size_t>(kQueuedReadBuffer)) return;
  p.ahead.resize(static_cast<size_t>(kQueuedReadBuffer));
  const int64_t n = p.connection->read(p.ahead.data() + had, kQueuedReadBuffer - int64_t(had));
  p.ahead.resize(had + static_cast<size_t>(std::max<int64_t>(n, 0)));
}

void QtScpPort::deliver(int peer) {
  auto it = peers_.find(peer);
  if (it == peers_.end() || !it->second.connection->isOpen()) return;
  Peer& p = it->second;
  if (peer != served_) return takeAhead(p);
  // A peer that does not take its answers is not read from either: TCP holds it back.
  if (p.connection->bytesToWrite() > kSendHighWater) return;
  // A handler's own event loop does not read over the bytes still being handled: the outer pass
  // looks for more when it is done.
  if (delivering_) {
    missed_ = peer;
    return;
  }
  // Straight into one kept buffer: a new one per read would be faulted in each time.
  readBuffer_.resize(static_cast<size_t>(kServedReadBuffer));
  size_t n = p.ahead.size();
  std::copy(p.ahead.begin(), p.ahead.end(), readBuffer_.begin());
  p.ahead = {};
  const int64_t got =
      p.connection->read(readBuffer_.data() + n, kServedReadBuffer - static_cast<int64_t>(n));
  if (got > 0) n += static_cast<size_t>(got);
  if (n == 0) return;
  delivering_ = true;
  guard_([this, peer, n] {
    if (machine_) machine_->onBytes(peer, std::span<const uint8_t>(readBuffer_.data(), n));
  });
  delivering_ = false;
  if (missed_ != -1) {
    const int again = missed_;
    missed_ = -1;
    later([this, again] { deliver(again); });
  }
}

void QtScpPort::send(int peer, std::span<const uint8_t> bytes) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  it->second.connection->write(bytes);
}

void QtScpPort::close(int peer, int lingerMs) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  PeerConnection* connection = it->second.connection.get();
  connection->disconnectFromHost();  // pending bytes go out first...
  // ...unless the peer does not take them: then the close would never end.
  if (lingerMs > 0 && connection->isOpen())
    QTimer::singleShot(lingerMs, connection, [connection] { connection->abort(); });
}

void QtScpPort::serve(int peer) {
  served_ = peer;
  later([this, peer] { deliver(peer); });
}

void QtScpPort::startArtim(int milliseconds) { artim_.start(milliseconds); }
void QtScpPort::stopArtim() { artim_.stop(); }
void QtScpPort::startReadTimer(int milliseconds) { readTimer_.start(milliseconds); }
void QtScpPort::stopReadTimer() { readTimer_.stop(); }
void QtScpPort::startPduTimer(int milliseconds) { pduTimer_.start(milliseconds); }
void QtScpPort::stopPduTimer() { pduTimer_.stop(); }

}  // namespace velmora::network
