// The association request and the C-ECHO and C-STORE commands against DCMTK's storescp,
// sent by a small blocking peer over a socket on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "bytes.h"
#include "dimse/dimse_message.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "ul/pdu_codec.h"
#include "ul/pdu_reader.h"
#include "ul/presentation_context.h"

// posix_spawn takes the environment explicitly, so storescp gets this process's own environment,
// PATH included.
extern char** environ;

namespace velmora::network {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::le16;
using test::le32;

constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";

// Returns the first executable `name` found along PATH, taking the entries in order, or an empty
// string when none is found. With PATH "/usr/local/bin:/usr/bin", it checks /usr/local/bin/name
// and then /usr/bin/name. For the last entry, find returns npos, which min clamps to the string's
// size. An unset PATH searches only /usr/bin.
std::string findTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Binding to port 0 on loopback lets the kernel choose an unused port. getsockname reads that port
// back, and the socket is closed so that storescp can bind the same number.
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Closing the socket on failure matters because SetUp calls this up to 100 times while storescp
// starts, and each failed attempt would otherwise keep a descriptor open.
int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

// A blocking peer: writes whole buffers, reads whole PDUs with a time-out.
class TestPeer {
 public:
  explicit TestPeer(int fd) : fd_(fd) {}
  ~TestPeer() { ::close(fd_); }

  // ::send may write only part of the buffer, so it loops until every byte is out. MSG_NOSIGNAL
  // makes a peer that has closed the connection show up as a failed send rather than a SIGPIPE
  // that ends the test run.
  bool send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Bytes already buffered are asked for a PDU first, because one recv can bring more than one
  // PDU. Only when the reader needs more does it wait, for at most 10 s. A time-out, a closed
  // connection, a recv error or a malformed PDU all give nullopt.
  std::optional<Bytes> receive() {
    Bytes pdu;
    for (;;) {
      switch (reader_.next(pdu)) {
        case PduReader::Status::Pdu:
          return pdu;
        case PduReader::Status::Malformed:
          return std::nullopt;
        case PduReader::Status::NeedMore:
          break;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
      uint8_t buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      reader_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    }
  }

 private:
  // The destructor closes this descriptor, so the fixture, which hands over its fd_, never closes
  // it itself.
  int fd_;
  // Keeps partial and surplus bytes between receive calls.
  PduReader reader_;
};

// Implicit VR little endian element of the data set; UIDs are padded with NUL, texts with a
// blank.
Bytes dsElem(uint16_t group, uint16_t element, Bytes value, uint8_t pad = ' ') {
  // DICOM values must have even length, so an odd value gets one pad byte. A 25-character UID
  // becomes 26 bytes ending in NUL, while "OT" stays 2 bytes.
  if (value.size() % 2 != 0) value.push_back(pad);
  // Implicit VR carries no VR field, only tag, 32-bit length and value, all little endian.
  return le16(group) + le16(element) + le32(static_cast<uint32_t>(value.size())) + value;
}

// A small secondary capture image: 200 x 200 8-bit grey, so that it needs several fragments.
Bytes secondaryCapture(const std::string& instanceUid) {
  // At 40000 bytes, the pixel data is larger than the 16384 proposed as the maximum length, which
  // forces several data PDUs.
  Bytes pixels(200 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 251);
  // Elements go in ascending tag order. Pixel data comes last and is already even, so the final
  // 40000 bytes of the encoded set are exactly the pixel values, which the test searches for at
  // the end.
  return dsElem(0x0008, 0x0016, test::text(kSecondaryCapture), 0) +
         dsElem(0x0008, 0x0018, test::text(instanceUid), 0) +
         dsElem(0x0008, 0x0060, test::text("OT")) +
         dsElem(0x0010, 0x0010, test::text("TEST^VELMORA")) +
         dsElem(0x0010, 0x0020, test::text("VM0001")) +
         dsElem(0x0020, 0x000D, test::text(NewInstanceUid()), 0) +
         dsElem(0x0020, 0x000E, test::text(NewInstanceUid()), 0) + dsElem(0x0028, 0x0002, le16(1)) +
         dsElem(0x0028, 0x0004, test::text("MONOCHROME2")) + dsElem(0x0028, 0x0010, le16(200)) +
         dsElem(0x0028, 0x0011, le16(200)) + dsElem(0x0028, 0x0100, le16(8)) +
         dsElem(0x0028, 0x0101, le16(8)) + dsElem(0x0028, 0x0102, le16(7)) +
         dsElem(0x0028, 0x0103, le16(0)) + dsElem(0x7FE0, 0x0010, pixels);
}

class NetStorescpTest : public testing::Test {
 protected:
  // Starts storescp on a fresh port and writes into the scratch folder, then connects; the test
  // body takes over the connected socket.
  void SetUp() override {
    const std::string storescp = findTool("storescp");
    if (storescp.empty()) VELMORA_SKIP_MISSING("storescp not installed");
    port_ = freePort();
    const std::string portText = std::to_string(port_);
    std::vector<std::string> args = {storescp, "--aetitle",   "STORESCP",
                                     "-od",    dir_.string(), portText};
    // The pointers point into `args`, which stays alive until posix_spawn returns, and argv ends
    // with the null that exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, storescp.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // storescp listens only some time after it is spawned, so connecting is retried up to 100
    // times at 50 ms intervals, about 5 s in all.
    for (int i = 0; i < 100 && fd_ < 0; ++i) {
      fd_ = connectTo(port_);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(fd_, 0) << "storescp does not listen on port " << port_;
  }

  // Reaping the child after SIGTERM means no storescp outlives the test or leaves a zombie.
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  platform::test::TempDir scratch_;
  // Declared after scratch_, so it binds to an already-constructed TempDir; reordering these
  // members would break that.
  const fs::path& dir_ = scratch_.path();
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int fd_ = -1;
};

TEST_F(NetStorescpTest, AssociationEchoStoreAndRelease) {
  TestPeer peer(fd_);
  UidTable table;
  table.setOwnAeTitle("VELMORA");
  PresentationContexts contexts;
  SetDefaultContexts(contexts);
  // The SOP class needs a presentation context of its own before the request is built, or there is
  // no context to carry the C-STORE.
  ASSERT_TRUE(SetFileContext(contexts, table, kSecondaryCapture, 1));
  // "STORESCP" matches the --aetitle passed to storescp in SetUp. The 16384 is also used below
  // when fragments are sized.
  const AssociationSettings settings{"STORESCP", "2.25.271828182845904523536", "VELMORA_TEST",
                                     16384};

  // Association.
  const TAssoPdu rq = BuildAssoRq(table, contexts, settings).value();
  ASSERT_TRUE(peer.send(encodeAssoPdu(rq)));
  auto reply = peer.receive();
  ASSERT_TRUE(reply);
  // Checking the PDU type first makes an A-ASSOCIATE-RJ or an abort fail here, plainly, instead of
  // as a decode error.
  ASSERT_EQ(reply->at(0), static_cast<uint8_t>(PduType::AssociateAc));
  TAssoPdu ac;
  ASSERT_EQ(decodeAssoAc(*reply, ac), DecodeStatus::Ok);
  EXPECT_EQ(CheckPresContext(kContextKindEcho, rq, ac, contexts, table), 0);
  ASSERT_EQ(CheckPresContext(kContextKindStore, rq, ac, contexts, table), 0);

  // C-ECHO.
  MessageIdCounter ids;
  TCEchoRqMess echo;
  // The first ID from the counter is 1, which the response must echo back at 707; the C-STORE gets
  // 2 at 726.
  completeCEchoRq(echo, ids.NextMessageId());
  ASSERT_TRUE(peer.send(buildCommandPdu(echo.encode(), FindContextId(rq, kVerificationUid))));
  reply = peer.receive();
  ASSERT_TRUE(reply);
  TDataTfPdu data;
  ASSERT_EQ(decodeDataTf(*reply, data), DecodeStatus::Ok);
  auto command = commandOf(data);
  ASSERT_TRUE(command.succeeded());
  TReceivedMess received;
  EXPECT_EQ(ReadCEchoRsp(*command, received), 0);
  EXPECT_EQ(received.uint16Value(kMessageIdRespondedToTag), 1);

  // C-STORE.
  const std::string instance = NewInstanceUid();
  const Bytes dataSet = secondaryCapture(instance);
  const uint8_t storeContext = FindContextId(rq, kSecondaryCapture);
  TCStoreRqMess store;
  completeCStoreRq(store, kSecondaryCapture, instance, ids.NextMessageId());
  ASSERT_TRUE(peer.send(buildCommandPdu(store.encode(), storeContext)));
  // The command PDU goes first, then the data set, split at a size drawn from the acceptor's
  // maximum length and our own 16384.
  const auto fragments =
      buildDataSetPdus(dataSet, storeContext, FragmentSize(ac.userInfo.maxLength, 16384));
  // More than one fragment shows that the split-and-reassemble path was taken.
  EXPECT_GT(fragments.size(), 1u);
  for (const Bytes& pdu : fragments) ASSERT_TRUE(peer.send(pdu));
  reply = peer.receive();
  ASSERT_TRUE(reply);
  ASSERT_EQ(decodeDataTf(*reply, data), DecodeStatus::Ok);
  command = commandOf(data);
  ASSERT_TRUE(command.succeeded());
  EXPECT_EQ(ReadCStoreRsp(*command, received), 0);
  EXPECT_EQ(received.uint16Value(kMessageIdRespondedToTag), 2);

  // Release.
  ASSERT_TRUE(peer.send(encodeRelease({PduType::ReleaseRq})));
  reply = peer.receive();
  ASSERT_TRUE(reply);
  TReleasePdu release;
  ASSERT_EQ(decodeRelease(*reply, release), DecodeStatus::Ok);
  EXPECT_EQ(release.pduType, PduType::ReleaseRp);

  // storescp wrote the image under its instance UID.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
  // Exactly one file means the C-ECHO stored nothing and the C-STORE stored one image.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].filename().string().find(instance), std::string::npos) << files[0];
  std::ifstream in(files[0], std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("TEST^VELMORA"), std::string::npos);
  // Finding the last 40000 bytes of the sent data set verbatim shows that the fragments arrived
  // whole and in order.
  EXPECT_NE(content.find(std::string(
                reinterpret_cast<const char*>(dataSet.data() + dataSet.size() - 40000), 40000)),
            std::string::npos);
}

}  // namespace
}  // namespace velmora::network
