/*
 * Connects a blocking TCP socket to the peer and moves the PDU byte stream over it, every wait
 * bounded by poll. open closes any earlier socket, converts the time-outs to milliseconds and
 * replaces the PDU reader before connecting. send gathers its parts with sendmsg and waits for
 * room whenever the socket's buffer is full. waitPdu first hands out PDUs already buffered in the
 * reader and reads the socket only when more bytes are needed, all against one deadline for the
 * whole wait. close releases the socket and resets the reader, so no bytes of an old connection
 * reach a new one.
 */
#include "transport/blocking_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace velmora::network {

namespace {

// Zero or a negative time-out gives 0, which makes poll return at once; the cap of one day keeps
// 86400 * 1000 within an int, and 30 seconds gives 30000.
int millis(int seconds) { return seconds <= 0 ? 0 : std::min(seconds, 24 * 3600) * 1000; }

int connectTo(const sockaddr* addr, socklen_t len, int family) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr, len) != 0) {
    ::close(fd);
    return -1;
  }
  // Small PDUs go out without waiting to be combined; a failure to set the option is ignored.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

uint32_t readerCap(uint32_t maxPduLength) {
  // 0 allows up to 64 MiB; any other value is raised to at least 64 KiB, so 16384 gives 65536.
  if (maxPduLength == 0) return 64u * 1024u * 1024u;
  return std::max<uint32_t>(maxPduLength, 64u * 1024u);
}

}  // namespace

platform::Result<void> BlockingStream::open(const std::string& host, uint16_t port, int readTimeout,
                                            int writeTimeout, uint32_t maxPduLength) {
  using R = platform::Result<void>;
  close();
  readTimeoutMs_ = millis(readTimeout);
  writeTimeoutMs_ = millis(writeTimeout);
  reader_ = PduReader({readerCap(maxPduLength)});
  // A text with three dots must parse as IPv4; when it does not, open fails without trying a name
  // lookup.
  if (std::count(host.begin(), host.end(), '.') == 3) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
      return platform::failure("not an IPv4 address");
    fd_ = connectTo(reinterpret_cast<sockaddr*>(&addr), sizeof addr, AF_INET);
    return fd_ >= 0 ? R() : platform::failure("cannot connect");
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return platform::failure("host not found");
  // Each resolved address is tried in turn until one connects.
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next)
    fd_ = connectTo(a->ai_addr, a->ai_addrlen, a->ai_family);
  ::freeaddrinfo(found);
  return fd_ >= 0 ? R() : platform::failure("cannot connect");
}

platform::Result<void> BlockingStream::send(std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> parts[] = {bytes};
  return send(parts);
}

platform::Result<void> BlockingStream::send(std::span<const std::span<const uint8_t>> parts) {
  using R = platform::Result<void>;
  std::vector<iovec> io;
  io.reserve(parts.size());
  for (std::span<const uint8_t> part : parts)
    if (!part.empty()) io.push_back(iovec{const_cast<uint8_t*>(part.data()), part.size()});
  size_t next = 0;
  while (next < io.size()) {
    msghdr message{};
    message.msg_iov = io.data() + next;
    // One call takes at most IOV_MAX entries; the rest go in later rounds.
    message.msg_iovlen = std::min<size_t>(io.size() - next, IOV_MAX);
    // Takes what fits in the socket's buffer; a full buffer is waited for up to the time-out.
    const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, writeTimeoutMs_);
      if (ready < 0 && errno == EINTR) continue;
      // With a write time-out of 0 a full buffer fails at once as timed out.
      if (ready <= 0) return platform::failure(ready == 0 ? "write timed out" : "connection lost");
      continue;
    }
    if (n <= 0) return platform::failure("connection lost");
    // Step over what went out; a part sent in part continues from where it stopped.
    size_t done = static_cast<size_t>(n);
    while (next < io.size() && done >= io[next].iov_len) done -= io[next++].iov_len;
    // E.g. parts of 10 and 20 bytes with n = 15: the first is stepped over, done is 5, and the
    // second resumes 5 bytes in with 15 left.
    if (next < io.size()) {
      io[next].iov_base = static_cast<uint8_t*>(io[next].iov_base) + done;
      io[next].iov_len -= done;
    }
  }
  return R();
}

ScuPort::Wait BlockingStream::waitPdu(std::vector<uint8_t>& pdu) {
  using Clock = std::chrono::steady_clock;
  // One deadline spans every read, so partial PDUs arriving slowly cannot stretch the wait past
  // the read time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    switch (reader_.next(pdu)) {
      case PduReader::Status::Pdu:
        return ScuPort::Wait::Pdu;
      case PduReader::Status::Malformed:
        return ScuPort::Wait::Malformed;
      case PduReader::Status::NeedMore:
        break;
    }
    // PDUs already buffered are handed out even after the socket is closed; only then is the wait
    // reported as closed.
    if (fd_ < 0) return ScuPort::Wait::Closed;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ScuPort::Wait::Timeout;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ScuPort::Wait::Closed;
    if (ready == 0) return ScuPort::Wait::Timeout;
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // A read that is interrupted or finds nothing after all goes back to poll against the same
    // deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return ScuPort::Wait::Closed;
    reader_.feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
  }
}

void BlockingStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Resetting the reader drops bytes left from this connection.
  reader_.reset();
}

}  // namespace velmora::network
