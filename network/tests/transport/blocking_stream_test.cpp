// The blocking user's connection: gathered parts reach a slow reader whole and in order, and a
// peer that stops reading fails the send at the write time-out instead of holding it for ever.

#include "transport/blocking_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace velmora::network {
namespace {

using Bytes = std::vector<uint8_t>;

// A listening socket on 127.0.0.1 that accepts one connection.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  int accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
  // Closes the accepted connection with a reset, which ends a send blocked on it.
  void reset() {
    const linger hard{1, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(std::exchange(peer_, -1));
  }

  uint16_t port = 0;

 private:
  int fd_ = -1;
  int peer_ = -1;
};

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed + i / 4096);
  return b;
}

// What a peer receives of `parts` sent in one call, reading 3,000 bytes at a time with `pauseUs`
// before each read.
Bytes sentThrough(std::span<const std::span<const uint8_t>> parts, int pauseUs) {
  Listener listener;
  BlockingStream stream;
  EXPECT_TRUE(stream.open("127.0.0.1", listener.port, 10, 10, 16384).succeeded());
  const int peer = listener.accept();
  if (peer < 0) return {};
  auto received = std::async(std::launch::async, [peer, pauseUs] {
    Bytes got;
    uint8_t buffer[3000];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return got;
      got.insert(got.end(), buffer, buffer + n);
    }
  });
  EXPECT_TRUE(stream.send(parts).succeeded());
  stream.close();  // the peer reads to the end of the stream
  return received.get();
}

TEST(BlockingStream, GatheredPartsReachASlowReaderInOrder) {
  const Bytes head = pattern(12, 1), body = pattern(6 << 20, 2), tail = pattern(7, 3);
  const Bytes empty;
  const std::span<const uint8_t> parts[] = {head, empty, body, tail};
  Bytes expected = head;
  expected.insert(expected.end(), body.begin(), body.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(sentThrough(parts, 200), expected);
}

// A peer with a small maximum PDU length makes a batch of more parts than one system call takes.
TEST(BlockingStream, MorePartsThanOneCallTakesArriveWhole) {
  const Bytes body = pattern(1 << 20, 5);
  std::vector<std::span<const uint8_t>> parts;
  for (size_t pos = 0; pos < body.size();) {
    const size_t n = std::min<size_t>(1 + parts.size() % 300, body.size() - pos);
    parts.push_back(std::span<const uint8_t>(body).subspan(pos, n));
    pos += n;
  }
  ASSERT_GT(parts.size(), 5000u);
  EXPECT_EQ(sentThrough(parts, 0), body);
}

TEST(BlockingStream, PeerThatStopsReadingFailsTheSendAtTheWriteTimeout) {
  Listener listener;
  BlockingStream stream;
  ASSERT_TRUE(stream.open("127.0.0.1", listener.port, 1, 1, 16384).succeeded());
  const int peer = listener.accept();  // never read from
  ASSERT_GE(peer, 0);
  const Bytes big = pattern(64 << 20, 4);
  auto sent = std::async(std::launch::async, [&] {
    const auto start = std::chrono::steady_clock::now();
    const platform::Result<void> r = stream.send(big);
    return std::make_pair(r.succeeded(), std::chrono::steady_clock::now() - start);
  });
  if (sent.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    listener.reset();  // lets the send return
    FAIL() << "the send was still waiting after 20 s";
  }
  const auto [succeeded, took] = sent.get();
  EXPECT_FALSE(succeeded);
  EXPECT_GE(took, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace velmora::network
