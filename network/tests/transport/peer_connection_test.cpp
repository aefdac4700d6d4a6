#include "transport/peer_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "qt_test_app.h"

namespace velmora::network {
namespace {

using Clock = std::chrono::steady_clock;

template <typename Done>
bool runUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done() && Clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  return done();
}

// Both ends of a loopback TCP connection: `ours` for the connection under test, `peer` plain.
struct Loopback {
  int ours = -1;
  int peer = -1;
  Loopback() {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(server, 1);
    ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &size);
    peer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(peer, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ours = ::accept(server, nullptr, nullptr);
    ::close(server);
  }
  ~Loopback() {
    if (peer >= 0) ::close(peer);
  }
  // The peer reads, counting into `received`, until our end closes (false after 5 s).
  bool readToTheEnd(size_t& received) {
    ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
    std::vector<uint8_t> buffer(1 << 20);
    return runUntil([&] {
      for (;;) {
        const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
        if (n > 0) received += size_t(n);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
        if (n < 0) return false;
      }
    });
  }
  void closePeer(bool reset) {
    if (reset) {
      const linger now{1, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(peer);
    peer = -1;
  }
};

// What the connection handed out, in order.
struct Log {
  std::vector<std::string> events;
  int readable = 0;
  PeerConnection::Handlers handlers() {
    return {[this] { ++readable; }, [this] { events.push_back("written"); },
            [this](QAbstractSocket::SocketError e) {
              events.push_back(e == QAbstractSocket::RemoteHostClosedError ? "closed by peer"
                                                                           : "failed");
            },
            [this] { events.push_back("closed"); }};
  }
};

// Bytes are read into the caller's buffer; the end of the stream and a reset are both the peer
// closing, handed out once, after the bytes before it.
TEST(NetPeerConnection, ReadsIntoTheCallersBufferThenReportsThePeersEnd) {
  test::qtApp();
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "end of stream");
    Loopback pair;
    Log log;
    PeerConnection connection(pair.ours, log.handlers());
    ASSERT_EQ(::send(pair.peer, "abc", 3, 0), 3);
    ASSERT_TRUE(runUntil([&] { return log.readable == 1; }));
    uint8_t buffer[16] = {};
    EXPECT_EQ(connection.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    EXPECT_EQ(connection.read(buffer, sizeof buffer), 0);  // nothing yet
    pair.closePeer(reset);
    ASSERT_TRUE(runUntil([&] { return log.readable == 2; }));
    EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(log.events, (std::vector<std::string>{"closed by peer", "closed"}));
  }
}

// What a peer does not take is queued, and a close waits for it: the peer reads every byte, then
// the end. An abort drops the queue.
TEST(NetPeerConnection, QueuedBytesGoOutBeforeTheCloseUnlessAborted) {
  test::qtApp();
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "abort" : "close");
    Loopback pair;
    Log log;
    PeerConnection connection(pair.ours, log.handlers());
    const std::vector<uint8_t> bytes(16 << 20, 0x5a);
    connection.write(bytes);
    EXPECT_GT(connection.bytesToWrite(), 0);
    connection.disconnectFromHost();
    EXPECT_TRUE(connection.isOpen());
    if (abort) connection.abort();
    size_t received = 0;
    ASSERT_TRUE(pair.readToTheEnd(received));
    EXPECT_FALSE(connection.isOpen());
    if (abort) {
      EXPECT_LT(received, bytes.size());
      EXPECT_EQ(log.events, (std::vector<std::string>{"closed"}));
    } else {
      EXPECT_EQ(received, bytes.size());
      ASSERT_FALSE(log.events.empty());
      EXPECT_EQ(log.events.back(), "closed");
      EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "closed"), 1);
    }
  }
}

// A peer that ends its sending while our answer is still queued may wait for it: its end is
// reported, and the answer still goes out whole before the close.
TEST(NetPeerConnection, HalfClosedPeerStillGetsWhatIsQueued) {
  test::qtApp();
  Loopback pair;
  Log log;
  PeerConnection connection(pair.ours, log.handlers());
  const std::vector<uint8_t> bytes(16 << 20, 0x5a);
  connection.write(bytes);
  ASSERT_GT(connection.bytesToWrite(), 0);
  ::shutdown(pair.peer, SHUT_WR);
  ASSERT_TRUE(runUntil([&] { return log.readable == 1; }));
  uint8_t buffer[16];
  EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"closed by peer"}));
  connection.disconnectFromHost();  // as the owner does on that report
  size_t received = 0;
  ASSERT_TRUE(pair.readToTheEnd(received));
  EXPECT_EQ(received, bytes.size());
  EXPECT_FALSE(connection.isOpen());
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back(), "closed");
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "closed by peer"), 1);
}

// A write to a peer that has gone ends the connection as a read would, also when the reset was
// already taken from the socket (the write then meets a broken pipe, which must not kill us).
TEST(NetPeerConnection, WriteToAResetPeerEndsTheConnection) {
  test::qtApp();
  for (const bool resetTaken : {false, true}) {
    SCOPED_TRACE(resetTaken ? "reset taken" : "reset pending");
    Loopback pair;
    Log log;
    const int ours = pair.ours;
    PeerConnection connection(ours, log.handlers());
    pair.closePeer(true);
    if (resetTaken) {
      ASSERT_TRUE(runUntil([&] { return log.readable == 1; }));
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(ours, SOL_SOCKET, SO_ERROR, &error, &size);
      EXPECT_EQ(error, ECONNRESET);
    }
    const std::vector<uint8_t> bytes(64 << 10, 1);
    ASSERT_TRUE(runUntil([&] {
      connection.write(bytes);
      return !connection.isOpen();
    }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"closed by peer", "closed"}));
  }
}

}  // namespace
}  // namespace velmora::network
