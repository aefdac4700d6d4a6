/*
 * Wraps an accepted socket descriptor for the event loop: two QSocketNotifiers report when it can
 * be read or written, and the owner's handlers hear of readable data, progress in writing,
 * failures and the close. A write goes straight to the socket while nothing is queued; what does
 * not fit waits in out_ and is sent from offset sent_ each time the socket can take more.
 * disconnectFromHost closes only once the queue has drained, while abort and failures release at
 * once. release closes the descriptor and empties the queue.
 */
#include "transport/peer_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::network {

PeerConnection::PeerConnection(int descriptor, Handlers handlers)
    : fd_(descriptor),
      handlers_(std::move(handlers)),
      readNotifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)),
      writeNotifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write)) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // The write notifier stays off until bytes are queued, or it would fire for every idle moment
  // the socket is writable.
  writeNotifier_->setEnabled(false);
  // Level-triggered: quiet until the owner has read.
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    readNotifier_->setEnabled(false);
    handlers_.readable();
  });
  connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] { flush(); });
}

PeerConnection::~PeerConnection() { release(); }

void PeerConnection::release() {
  readNotifier_.reset();
  writeNotifier_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  out_.clear();
  sent_ = 0;
  peerEnded_ = false;
}

// The end of the stream and a reset are both the peer closing, as a QTcpSocket reports them.
void PeerConnection::fail(int error) {
  const bool closedByPeer = error == 0 || error == ECONNRESET || error == EPIPE;
  // peerEnded_ means read already reported the failure, so only the close follows.
  const bool reported = peerEnded_;
  release();
  if (!reported)
    handlers_.failed(closedByPeer ? QAbstractSocket::RemoteHostClosedError
                                  : QAbstractSocket::NetworkError);
  handlers_.closed();
}

int64_t PeerConnection::read(uint8_t* into, int64_t size) {
  if (fd_ < 0 || peerEnded_) return -1;
  // While closing, reads report no data but the queued writes still go out.
  if (closing_ || size <= 0) return 0;
  ssize_t n;
  do n = ::recv(fd_, into, static_cast<size_t>(size), 0);
  while (n < 0 && errno == EINTR);
  // Read is rearmed after each read, even one that found nothing, so the owner is told again when
  // data arrives.
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
    readNotifier_->setEnabled(true);
    return n > 0 ? n : 0;
  }
  // E.g. the peer ends its side while an answer is still queued: the end is reported once and
  // flushing goes on.
  if (n == 0 && bytesToWrite() > 0) {
    // Half-closed: the peer may still wait for what is queued, so the owner closes after it.
    peerEnded_ = true;
    handlers_.failed(QAbstractSocket::RemoteHostClosedError);
    return -1;
  }
  // The end of the stream with nothing queued, or a real error, ends the connection at once.
  fail(n == 0 ? 0 : errno);
  return -1;
}

void PeerConnection::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || closing_ || bytes.empty()) return;
  if (bytesToWrite() == 0) {
    ssize_t n;
    do n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno);
    bytes = bytes.subspan(n > 0 ? static_cast<size_t>(n) : 0);
    if (bytes.empty()) return;
  }
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  writeNotifier_->setEnabled(true);
}

void PeerConnection::flush() {
  ssize_t n;
  do n = ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) fail(errno);
    return;
  }
  sent_ += static_cast<size_t>(n);
  if (sent_ < out_.size()) {
    // E.g. 100 bytes queued and 60 sent: the 60 are erased and the remaining 40 start again at
    // offset 0.
    if (sent_ >= out_.size() / 2) {  // drop what went out, now and then
      out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent_));
      sent_ = 0;
    }
    return handlers_.written();
  }
  out_.clear();
  sent_ = 0;
  writeNotifier_->setEnabled(false);
  // A close that waited for the queue completes here, once the last byte is out.
  if (closing_) {
    release();
    return handlers_.closed();
  }
  handlers_.written();
}

void PeerConnection::disconnectFromHost() {
  if (fd_ < 0 || closing_) return;
  closing_ = true;
  readNotifier_->setEnabled(false);
  if (bytesToWrite() > 0) return;
  release();
  handlers_.closed();
}

void PeerConnection::abort() {
  if (fd_ < 0) return;
  release();
  handlers_.closed();
}

}  // namespace velmora::network
